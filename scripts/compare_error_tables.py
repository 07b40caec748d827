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
out. With --causes, a table's Cause column is compared too, as one of three rules: none,
the held error itself, or the held error's own cause (a see-through or
transparent variant); a hand-written cause is not compared. A line naming
`OtherType` with "variants in declaration order" hands the tables below it to
that type (a record's cause enumeration is often tabled under the record's
header). The report lists, per type: a type the tables have and
the TOML does not, variants missing or extra or in another order, and
messages and causes that differ. Where two documents give a type different tables, both
are listed with their places.
"""

import argparse
import pathlib
import re
import sys
import tomllib

ROOT = pathlib.Path(__file__).resolve().parent.parent
HEADER = re.compile(r"^\*\*`([A-Za-z0-9_]+)`(?: [a-z ]+)?\*\*")
# "`UffEvaluationCause`, variants in declaration order" inside a paragraph.
HANDOVER = re.compile(r"`([A-Za-z0-9_]+)`, (?:tuple )?variants in declaration order")
PLACEHOLDER = re.compile(r"\{[A-Za-z0-9_.]*(:[^}]*)?\}")
INNER = ("inner message", "see-through", "inner error's message", "cause's message", "the message of the inner",
         "inner value's message", "held error's message", "wrapped error's message")


def normalise(text):
    return PLACEHOLDER.sub(lambda m: "{" + (m.group(1) or "") + "}", text.strip())


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


# Prose after a quoted message that says how its placeholders print ("the id
# in diagnostic form", "masks in lower-case hexadecimal").
FORM_PROSE = ("diagnostic form", "debug form", "hexadecimal", "some(")


def bare(text):
    """A normalised message without its format specs."""
    return re.sub(r"\{:[^}]*\}", "{}", text)


class Prose(str):
    """A message whose placeholder forms the cell gives in prose: compared
    without format specs."""


def doc_message(cell):
    """The message a table cell gives, normalised; None where it gives none
    that can be compared. A Prose value where the cell describes the forms of
    its placeholders in words."""
    message = quoted_message(cell)
    if message is not None:
        first = re.search(r'"((?:[^"\\]|\\.)*)"', cell)
        tail = cell[first.end():].lower() if first else ""
        if any(marker in tail for marker in FORM_PROSE):
            return Prose(message)
    return message


def quoted_message(cell):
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


def doc_cause(cell):
    """The cause rule a table cell gives: "none", "held", "through", or None
    where the cell says something else."""
    text = cell.strip().strip("*").lower()
    if text in ("none", "—", "-", "", "no cause"):
        return "none"
    if any(m in text for m in ("inner error's cause", "transparent", "inner error's own cause",
                               "cause of the inner", "held error's cause", "its own cause")):
        return "through"
    if any(m in text for m in ("the inner error", "reported", "the held error", "the wrapped error", "the i/o error")):
        return "held"
    if re.fullmatch(r"`[a-z_]+`", text):
        return "held"
    return None


def read_docs(directory):
    """{type: [(place, [(variant, message or None, cause or None)])]} in
    document order."""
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
            handover = HANDOVER.search(line)
            if handover and not line.startswith("|"):
                owner = handover.group(1)
            if owner and line.startswith("|") and i + 1 < len(lines) and lines[i + 1].startswith("|---"):
                head = cells(line)
                if "Variant" in head:
                    # A table of two "Variant" columns runs down the first, then the second.
                    vcols = [k for k, h in enumerate(head) if h == "Variant"]
                    mcol = head.index("Message") if "Message" in head else None
                    ccol = head.index("Cause") if "Cause" in head else None
                    columns = [[] for _ in vcols]
                    j = i + 2
                    while j < len(lines) and lines[j].startswith("|"):
                        row = cells(lines[j])
                        for column, vcol in zip(columns, vcols):
                            name = re.search(r"`([A-Za-z0-9_]+)`", row[vcol]) if vcol < len(row) else None
                            if name:
                                message = doc_message(row[mcol]) if mcol is not None and mcol < len(row) else None
                                cause = doc_cause(row[ccol]) if ccol is not None and ccol < len(row) else None
                                column.append((name.group(1), message, cause))
                        j += 1
                    rows = [r for column in columns for r in column]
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


def field_types(variant):
    if "tuple" in variant:
        return [("0", t.strip()) for t in variant["tuple"].split(",")]
    if "fields" in variant:
        return [tuple(s.strip() for s in f.split(":", 1)) for f in variant["fields"].split(",") if ":" in f]
    return []


def toml_cause(variant, error_names):
    """The cause rule of a declared variant, as doc_cause names them; None for
    a hand-written one."""
    if "cause_fn" in variant:
        return None
    fields = dict(field_types(variant))
    rule = variant.get("cause")
    if rule is None:
        if "tuple" in variant and fields.get("0") in error_names:
            return "held"
        if fields.get("source") in error_names:
            return "held"
        return "none"
    if rule == "none":
        return "none"
    if rule == "inner_cause" or rule.endswith(".cause"):
        return "through"
    return "held"


def read_toml():
    """{type: (file, [(variant, message or None, cause or None)])}"""
    tables = [(path, tomllib.loads(path.read_text())) for path in sorted(ROOT.glob("src/**/*errors.toml"))]
    error_names = {e["name"] for _, table in tables for e in table.get("error", [])}
    found = {}
    for path, table in tables:
        for error in table.get("error", []):
            variants = error.get("variants", []) + error.get("variant", [])
            if not variants:  # a record: tabled as one variant of the type's own name
                variants = [dict(error, name=error["name"])]
            rows = [(v["name"], toml_message(v), toml_cause(v, error_names)) for v in variants]
            found[error["name"]] = (str(path.relative_to(ROOT)), rows)
    return found


def compare(name, doc_rows, ours, causes=False):
    lines = []
    doc_names = [v for v, _, _ in doc_rows]
    our_names = [v for v, _, _ in ours]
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
    our_messages = {v: m for v, m, _ in ours}
    our_causes = {v: c for v, _, c in ours}
    for variant, message, cause in doc_rows:
        if variant not in our_messages:
            continue
        mine = our_messages[variant]
        if isinstance(message, Prose) and mine is not None:
            mine_cmp, message_cmp = bare(mine), bare(message)
        else:
            mine_cmp, message_cmp = mine, message
        if message is not None and mine is not None and message_cmp != mine_cmp and message != "{}":
            lines.append(f"  {variant}: message {mine!r} where the table gives {message!r}")
        if causes and cause is not None and our_causes[variant] is not None and cause != our_causes[variant]:
            lines.append(f"  {variant}: cause {our_causes[variant]} where the table gives {cause}")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("docs")
    parser.add_argument("--type", action="append", help="only these types")
    parser.add_argument("--all", action="store_true", help="also list types that agree")
    parser.add_argument("--causes", action="store_true", help="also compare the cause rules")
    args = parser.parse_args()
    docs = read_docs(args.docs)
    ours = read_toml()
    agree = differ = 0
    for name in sorted(docs):
        if args.type and name not in args.type:
            continue
        tables = docs[name]
        distinct = {tuple(r[:2] if not args.causes else r for r in rows) for _, rows in tables}
        report = []
        if len(distinct) > 1:
            report.append("  the documents disagree: " + "; ".join(place for place, _ in tables))
        if name not in ours:
            report.append(f"  not declared (tables at {', '.join(p for p, _ in tables)})")
        else:
            for place, rows in tables:
                diffs = compare(name, rows, ours[name][1], args.causes)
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
