#!/usr/bin/env bash
# Installs the Debian 12 packages Kodara builds and tests with, only those that are missing.
# Non-interactive and idempotent: a machine that has everything returns at once.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config gettext lld clang libclang-rt-dev
  libx11-dev libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libfontconfig-dev libpng-dev libcairo2-dev
  libopenal-dev libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev libx264-dev
  libstk-dev libcurl4-openssl-dev ca-certificates libchipmunk-dev nlohmann-json3-dev libminizip-dev
  liburiparser-dev libqrcodegencpp-dev libsqlite3-dev libssl-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev
  fonts-mplus sox ffmpeg xvfb xauth
  xdotool x11-utils imagemagick python3 zbar-tools xclip
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
