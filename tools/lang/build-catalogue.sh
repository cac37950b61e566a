#!/bin/sh
# Compiles the Japanese interface texts resources/lang/ja.po into the catalogue resources/lang/ja.mo
# that the program loads for Japanese. Run from anywhere; needs msgfmt (gettext).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
msgfmt --check --output-file="$root/resources/lang/ja.mo" "$root/resources/lang/ja.po"
