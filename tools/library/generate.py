#!/usr/bin/env python3
"""Writes the block library resources/include/default.json (English) and default-ja.json (Japanese)
from the table in blocks.py.

Checks before writing: every built-in name of builtins.txt has a row and every "@" row is a built-in,
ids are unique, both labels of a row hold the same slots, every call in a library block's body names
a row, and every id of the graded block lists in Classes/foundation/KDAllowedBlocks.cpp has a row.
The hide level of a row comes from those lists: 0 for the lesson and advanced blocks, 1 for the
teacher blocks, 2 for everything else.

Usage: python3 tools/library/generate.py [--check]   (--check: fail when the files are out of date)
"""
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)

import blocks  # noqa: E402

OUTPUTS = {"en": "resources/include/default.json", "ja": "resources/include/default-ja.json"}
SLOT = re.compile(r"\{([^}]*)\}")


class TableError(Exception):
    pass


def builtin_names():
    with open(os.path.join(HERE, "builtins.txt"), encoding="utf-8") as names:
        return [line.strip() for line in names if line.strip()]


def allowed_lists():
    """(lesson and advanced ids, teacher ids) as KDAllowedBlocks lists them."""
    with open(os.path.join(ROOT, "Classes/foundation/KDAllowedBlocks.cpp"), encoding="utf-8") as source:
        text = source.read()

    def array(name):
        match = re.search(name + r"\[\] = \{(.*?)\n\};", text, re.S)
        if not match:
            raise TableError("KDAllowedBlocks.cpp has no list " + name)
        return re.findall(r'"([^"]*)"', match.group(1))

    return array("kGradedBlocks") + array("kAdvancedBlocks"), array("kTeacherBlocks")


def resolve(id, rows):
    """The row an id names: itself, or the built-in "@" + id."""
    if id in rows:
        return rows[id]
    if not id.startswith("@") and "@" + id in rows:
        return rows["@" + id]
    return None


def parse_label(label):
    """The parts of a label: ("label", text), ("slot", name) and ("add", None), in row order."""
    parts = []
    position = 0
    for match in SLOT.finditer(label):
        text = label[position:match.start()].strip()
        if text:
            parts.append(("label", text))
        name = match.group(1)
        parts.append(("add", None) if name == "+" else ("slot", name))
        position = match.end()
    text = label[position:].strip()
    if text:
        parts.append(("label", text))
    return parts


def check_row(row):
    arg_names = list(row.args)
    for language, label in (("en", row.en), ("ja", row.ja)):
        parts = parse_label(label)
        slots = [name for kind, name in parts if kind == "slot"]
        if sorted(slots) != sorted(arg_names) or len(set(slots)) != len(slots):
            raise TableError("%s: the %s label's slots %s differ from the inputs %s" % (row.id, language, slots,
                                                                                       arg_names))
        adds = [kind for kind, _ in parts if kind == "add"]
        if len(adds) > 1:
            raise TableError("%s: more than one + part" % row.id)
        if adds and any(kind == "slot" for kind, _ in parts[[k for k, _ in parts].index("add"):]):
            raise TableError("%s: a slot after the + part" % row.id)


def input_entries(row, language):
    entries = []
    for kind, name in parse_label(row.en if language == "en" else row.ja):
        if kind == "label":
            entries.append({"type": "inLabel", "value": name})
        elif kind == "add":
            entries.append({"type": "addValue", "value": row.add, "scale": "2.0"})
        else:
            arg = row.args[name]
            entry = {"type": "inValue", "value": "$_" + name, "label": name, "picker": arg.picker,
                     "default": arg.default if language == "en" else arg.default_ja}
            if arg.picker == "select":
                entry["options"] = {key: (en if language == "en" else ja) for key, en, ja in arg.options}
            entries.append(entry)
    if row.else_labels:
        entries.append({"type": "inLabelElse", "value": row.else_labels[0 if language == "en" else 1]})
    return entries


def argument_order(row, language):
    """Row position of each argument, in the order the operation takes them; empty when they agree."""
    shown = [name for kind, name in parse_label(row.en if language == "en" else row.ja) if kind == "slot"]
    order = [shown.index(name) for name in row.args]
    return [] if order == list(range(len(order))) else [str(position) for position in order]


def call_record(call):
    return {"call": call.name,
            "callArgs": [call_record(arg) if isinstance(arg, blocks.Call) else arg for arg in call.args]}


def body_calls(calls):
    for call in calls:
        yield call
        yield from body_calls([arg for arg in call.args if isinstance(arg, blocks.Call)])


def definition_record(row, language, hide_level):
    attributes = {"blockType": row.block_type, "definitionId": row.id, "group": row.group}
    if hide_level:
        attributes["hideLevel"] = hide_level
    if row.block_type == "defineVariable":
        attributes["label"] = row.label[0 if language == "en" else 1]
        return {"attributes": attributes}
    order = argument_order(row, language)
    if order:
        attributes["argumentOrder"] = order
    record = {"attributes": attributes, "input": input_entries(row, language)}
    if row.body is not None:
        record["program"] = [call_record(call) for call in row.body]
    return record


def build():
    rows = {}
    for row in blocks.TABLE:
        if row.id in rows:
            raise TableError("%s: two rows" % row.id)
        check_row(row)
        rows[row.id] = row

    names = builtin_names()
    if len(set(names)) != len(names):
        raise TableError("builtins.txt repeats a name")
    missing = [name for name in names if name not in rows]
    unknown = [id for id in rows if id.startswith("@") and id not in names]
    if missing or unknown:
        raise TableError("built-ins without a row: %s; rows that are no built-in: %s" % (missing, unknown))

    for row in rows.values():
        if row.id.startswith("@") and row.body is not None:
            raise TableError("%s: a built-in has no body" % row.id)
        if not row.id.startswith(("@", "~", "$", "define")) and row.body is None:
            raise TableError("%s: a library block needs a body" % row.id)
        for call in body_calls(row.body or []):
            if not resolve(call.name, rows):
                raise TableError("%s: its body calls %s, which has no row" % (row.id, call.name))

    offered, teacher = allowed_lists()
    hide_levels = {}
    for level, ids in ((1, teacher), (0, offered)):
        for id in ids:
            row = resolve(id, rows)
            if not row:
                raise TableError("the allowed block %s has no row" % id)
            hide_levels[row.id] = level

    return {language: [definition_record(row, language, hide_levels.get(row.id, 2)) for row in blocks.TABLE]
            for language in OUTPUTS}


def render(records):
    lines = [json.dumps(record, ensure_ascii=False, sort_keys=True, separators=(",", ":")) for record in records]
    return "[\n" + ",\n".join(lines) + "\n]\n"


def main(argv):
    try:
        documents = build()
    except TableError as error:
        print("generate.py: " + str(error), file=sys.stderr)
        return 1
    stale = []
    for language, path in OUTPUTS.items():
        full = os.path.join(ROOT, path)
        text = render(documents[language])
        if "--check" in argv:
            current = open(full, encoding="utf-8").read() if os.path.exists(full) else None
            if current != text:
                stale.append(path)
            continue
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)
    if stale:
        print("generate.py: out of date: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
