#!/usr/bin/env python3
"""Write the table of the module's names in the order the import adds them,
which tests/python/module/test_module_order.py checks `__all__` against.

Run by hand when the documented assembly changes, then commit the output:

    scripts/gen_module_order_table.py --body FILE#HEADING \
        --areas FILE#HEADING --aliases FILE#HEADING \
        > tests/python/module/module_order.json

Each FILE#HEADING names a Markdown file and the heading (the text after "# ")
of the section to read:
- --body: the numbered steps of the module body; the steps that "Add these"
  names give the names the body adds itself;
- --areas: the numbered list of registration functions
  ("N. `python::register_x`: classes `A`, `B`; exception class `C`; ...");
  of each ";"-separated part only those that name classes, exception
  classes, functions or objects built in Python terms add names (accessors,
  snippets, constants and properties add none);
- --aliases: the alias table, whose first column names the module-level
  aliases the configuration projection appends, in table order.
"""

import argparse
import json
import re
import sys

from markdown_sections import section

ADDING_PART = re.compile(r"^(?:Python-built )?(?:classes|class|exception classes|exception class|functions|function|"
                         r"enumerations|enumeration|read-only map|named tuple)\b")
AREA = re.compile(r"^(\d+)\. `python::(register_[a-z0-9_]+)`[^:]*: (.*)$")


def names_of(part):
    return re.findall(r"`([A-Za-z_][A-Za-z0-9_]*)`", part)


def body_names(text):
    names = []
    for line in text.splitlines():
        m = re.match(r"^\d+\. Add (?:these .*?: (.*)\.|`(\w+)` = .*)$", line)
        if m:
            names += names_of(m.group(1)) if m.group(1) else [m.group(2)]
    return names


def areas(text):
    out = []
    for line in text.splitlines():
        m = AREA.match(line)
        if not m:
            continue
        assert int(m.group(1)) == len(out) + 1, line
        names = []
        for part in m.group(3).rstrip(".").split("; "):
            if ADDING_PART.match(part):
                names += names_of(part)
        out.append({"function": m.group(2), "names": names})
    return out


def aliases(text):
    rows = []
    for line in text.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 3 and re.fullmatch(r"[a-z_0-9]+", cells[0]) and re.fullmatch(r"[A-Z]\w*\.\w+", cells[1]):
            rows.append(cells[0])
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--body", required=True)
    parser.add_argument("--areas", required=True)
    parser.add_argument("--aliases", required=True)
    args = parser.parse_args()
    table = {"body": body_names(section(args.body)), "areas": areas(section(args.areas)),
             "aliases": aliases(section(args.aliases))}
    json.dump(table, sys.stdout, indent=1)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
