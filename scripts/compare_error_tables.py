#!/usr/bin/env python3
"""Compare the error types declared in src/**/*errors.toml with the variant
tables of a set of Markdown documents.

Run by hand, not by the build or the tests:

    scripts/compare_error_tables.py DOCS_DIR [--type NAME] [--all]

A Markdown table belongs to the type named by the last line that begins with
**`Name`** above it; a table whose header has a "Variant" column lists that
type's variants in declaration order. Messages are compared after every
placeholder loses its name ("{0}", "{field}", "{cause}" become "{}", "{id:?}"
becomes "{:?}"); a message described as the inner one ("the inner message",
"see-through") is not compared, since a declaration may spell the inner text
out. The report lists, per type: a type the tables have and
the TOML does not, variants missing or extra or in another order, and
messages that differ. Where two documents give a type different tables, both
are listed with their places.
"""

import argparse
import pathlib
import re
import sys
import tomllib

ROOT = pathlib.Path(__file__).resolve().parent.parent
HEADER = re.compile(r"^\*\*`([A-Za-z0-9_]+)`\*\*")
PLACEHOLDER = re.compile(r"\{[A-Za-z0-9_.]*(:[^}]*)?\}")
INNER = ("inner message", "see-through", "inner error's message", "cause's message", "the message of the inner",
         "inner value's message", "held error's message", "wrapped error's message")


def normalise(text):
    return PLACEHOLDER.sub(lambda m: "{" + (m.group(1) or "") + "}", text.strip())


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def doc_message(cell):
    """The message a table cell gives, normalised; None where it gives none
    that can be compared."""
    prefix = re.match(r'^prefix "([^"]*)"', cell)
    if prefix:
        return normalise(prefix.group(1) + "{}")
    quoted = re.search(r'"((?:[^"\\]|\\.)*)"', cell)
    if quoted and not cell.lstrip().startswith(("the ", "as ", "see ")):
        return normalise(quoted.group(1))
    if any(marker in cell for marker in INNER):
        return "{}"
    if quoted:
        return normalise(quoted.group(1))
    return None


def read_docs(directory):
    """{type: [(place, [(variant, message or None)])]} in document order."""
    found = {}
    for path in sorted(pathlib.Path(directory).glob("*.md")):
        lines = path.read_text().splitlines()
        owner = None
        i = 0
        while i < len(lines):
            line = lines[i]
            header = HEADER.match(line)
            if header:
                owner = header.group(1)
            if owner and line.startswith("|") and i + 1 < len(lines) and lines[i + 1].startswith("|---"):
                head = cells(line)
                if "Variant" in head:
                    vcol = head.index("Variant")
                    mcol = head.index("Message") if "Message" in head else None
                    rows = []
                    j = i + 2
                    while j < len(lines) and lines[j].startswith("|"):
                        row = cells(lines[j])
                        name = re.search(r"`([A-Za-z0-9_]+)`", row[vcol]) if vcol < len(row) else None
                        if name:
                            message = doc_message(row[mcol]) if mcol is not None and mcol < len(row) else None
                            rows.append((name.group(1), message))
                        j += 1
                    if rows:
                        found.setdefault(owner, []).append((f"{path.name}:{i + 1}", rows))
                    i = j
                    continue
            i += 1
    return found


def toml_message(variant):
    if "message_fn" in variant:
        return None
    if "message" in variant:
        return normalise(variant["message"])
    return None


def read_toml():
    """{type: (file, [(variant, message or None)])}"""
    found = {}
    for path in sorted(ROOT.glob("src/**/*errors.toml")):
        table = tomllib.loads(path.read_text())
        for error in table.get("error", []):
            rows = [(v["name"], toml_message(v)) for v in error.get("variants", [])]
            found[error["name"]] = (str(path.relative_to(ROOT)), rows)
    return found


def compare(name, doc_rows, ours):
    lines = []
    doc_names = [v for v, _ in doc_rows]
    our_names = [v for v, _ in ours]
    missing = [v for v in doc_names if v not in our_names]
    extra = [v for v in our_names if v not in doc_names]
    if missing:
        lines.append(f"  missing variants: {', '.join(missing)}")
    if extra:
        lines.append(f"  variants the tables do not have: {', '.join(extra)}")
    common_doc = [v for v in doc_names if v in our_names]
    common_ours = [v for v in our_names if v in doc_names]
    if common_doc != common_ours:
        lines.append(f"  order differs: tables {common_doc} / ours {common_ours}")
    our_messages = dict(ours)
    for variant, message in doc_rows:
        if variant not in our_messages or message is None:
            continue
        mine = our_messages[variant]
        if mine is None:
            continue
        if message != mine and message != "{}":
            lines.append(f"  {variant}: message {mine!r} where the table gives {message!r}")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("docs")
    parser.add_argument("--type", action="append", help="only these types")
    parser.add_argument("--all", action="store_true", help="also list types that agree")
    args = parser.parse_args()
    docs = read_docs(args.docs)
    ours = read_toml()
    agree = differ = 0
    for name in sorted(docs):
        if args.type and name not in args.type:
            continue
        tables = docs[name]
        distinct = {tuple(rows) for _, rows in tables}
        report = []
        if len(distinct) > 1:
            report.append("  the documents disagree: " + "; ".join(place for place, _ in tables))
        if name not in ours:
            report.append(f"  not declared (tables at {', '.join(p for p, _ in tables)})")
        else:
            for place, rows in tables:
                diffs = compare(name, rows, ours[name][1])
                if diffs:
                    report.append(f"  against {place} ({ours[name][0]}):")
                    report.extend("  " + d for d in diffs)
        if report:
            differ += 1
            print(name)
            print("\n".join(report))
        else:
            agree += 1
            if args.all:
                print(f"{name}: agrees")
    print(f"\n{agree} types agree, {differ} differ", file=sys.stderr)


if __name__ == "__main__":
    main()
