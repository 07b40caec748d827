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
out. With --causes, the cause rules are compared too, as one of three rules: none,
the held error itself, or the held error's own cause (a see-through or
transparent variant); a hand-written cause is not compared. A "Source:"
sentence after a table (reported / transparent / nothing, by variant names,
numbers or "the others") gives the rules of that table; the Cause column is
read only where no Source sentence is given, since in tables followed by one
it names the held type alone. A line naming
`OtherType` with "variants in declaration order" hands the tables below it to
that type (a record's cause enumeration is often tabled under the record's
header). A see-through rule around a held type none of whose variants reports a
cause has the effect of none, and the two are taken as one. A type declared twice with one `type_name` (two forms under one name) is
compared with whichever of its forms differs least. The report lists, per type: a type the tables have and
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


SOURCE = re.compile(r"(?:^|[.:] |^- )Source: (.*)$")
NUMBERS = re.compile(r"\bvariants? ((?:\d+(?:-\d+| to \d+)?(?:, | and |,? and )?)+)")


def variant_numbers(text):
    """The variant indexes a clause names ("variants 2, 4-9 and 11", "0 to 4")."""
    found = set()
    for group in NUMBERS.finditer(text):
        for part in re.split(r", | and |,? and ", group.group(1)):
            part = part.strip()
            span = re.fullmatch(r"(\d+)(?:-| to )(\d+)", part)
            if span:
                found.update(range(int(span.group(1)), int(span.group(2)) + 1))
            elif part.isdigit():
                found.add(int(part))
    return found


def clause_rule(clause):
    """"through", "none" or "held": the rule one clause of a Source sentence gives."""
    lowered = clause.lower()
    if "pass" in lowered or "own source" in lowered:
        return "through"
    if re.search(r"\bnone\b|\bnothing\b|no source", lowered):
        return "none"
    return "held"


def source_rules(text, names):
    """{variant: rule} from the first sentence of a Source line; variants it
    does not reach are None. `names` are the table's variants in order."""
    sentence = re.split(r"\.(?: |$)", text, maxsplit=1)[0]
    sentence = re.sub(r"\([^()]*\)", "", sentence)
    rules = {}
    others = []
    for clause in sentence.split(";"):
        rule = clause_rule(clause)
        named = {n for n in re.findall(r"`([A-Za-z0-9_]+)`", clause) if n in names}
        named |= {names[i] for i in variant_numbers(clause) if i < len(names)}
        for name in named:
            rules.setdefault(name, rule)
        if re.search(r"\bothers?\b|without a cause", clause.lower()) or not named:
            others.append(rule)
    for name in names:
        if name not in rules and others:
            rules[name] = others[0]
    return rules


def source_line(lines, start):
    """The Source sentence after a table that ends before `start`, up to the
    next table or type header; None where there is none."""
    for line in lines[start:]:
        if HEADER.match(line) or line.startswith("|") or line.startswith("#"):
            return None
        found = SOURCE.search(line)
        if found:
            return found.group(1)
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
                    source = source_line(lines, j)
                    if source is not None and rows:
                        rules = source_rules(source, [v for v, _, _ in rows])
                        # A row that holds nothing reports nothing, whatever the sentence says of "every variant".
                        rows = [(v, m, "none" if c == "none" else rules.get(v)) for v, m, c in rows]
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


def held_type(variant, error_names):
    """The error type a variant holds as its cause, or None."""
    fields = dict(field_types(variant))
    rule = variant.get("cause", "")
    field = rule.split(".")[0] if rule not in ("", "none", "inner", "inner_cause") else ("0" if "tuple" in variant else "source")
    held = fields.get(field)
    return held if held in error_names else None


SILENT = set()  # types none of whose declared variants reports a cause
HELD = {}  # (type, variant) -> the error type the variant holds


def read_toml():
    """{type: [(file, [(variant, message or None, cause or None)])]}: by the
    name a type reports, every form declared under it."""
    tables = [(path, tomllib.loads(path.read_text())) for path in sorted(ROOT.glob("src/**/*errors.toml"))]
    error_names = {e["name"] for _, table in tables for e in table.get("error", [])}
    found = {}
    for path, table in tables:
        for error in table.get("error", []):
            variants = error.get("variants", []) + error.get("variant", [])
            if not variants:  # a record: tabled as one variant of the type's own name
                variants = [dict(error, name=error["name"])]
            rows = [(v["name"], toml_message(v), toml_cause(v, error_names)) for v in variants]
            if all(cause == "none" for _, _, cause in rows):
                SILENT.add(error.get("type_name", error["name"]))
                SILENT.add(error["name"])
            for v in variants:
                HELD[(error["name"], v["name"])] = held_type(v, error_names)
            place = str(path.relative_to(ROOT))
            found.setdefault(error.get("type_name", error["name"]), []).append((place, rows))
            if "type_name" in error:
                found.setdefault(error["name"], []).append((place, rows))
    return found


def same_effect(name, variant, a, b):
    """Whether two cause rules of one variant give the same chain."""
    return a == b or ({a, b} == {"through", "none"} and HELD.get((name, variant)) in SILENT)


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
        if causes and cause is not None and our_causes[variant] is not None \
                and not same_effect(name, variant, cause, our_causes[variant]):
            lines.append(f"  {variant}: cause {our_causes[variant]} where the table gives {cause}")
    return lines


def disagreements(tables, causes):
    """Where the tables of one type differ: each variant whose row is not the
    same in all of them, with the row each table gives."""
    width = 3 if causes else 2
    keyed = [(place, {r[0]: r[1:width] for r in rows}) for place, rows in tables]
    names = list(dict.fromkeys(v for _, rows in keyed for v in rows))
    lines = []
    for variant in names:
        seen = [(place, rows.get(variant)) for place, rows in keyed]
        if len({repr(row) for _, row in seen}) > 1:
            lines.append(f"    {variant}: " + "; ".join(f"{place} {'absent' if row is None else list(row)}"
                                                    for place, row in seen))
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
            report.extend(disagreements(tables, args.causes))
        if name not in ours:
            report.append(f"  not declared (tables at {', '.join(p for p, _ in tables)})")
        else:
            for place, rows in tables:
                where, diffs = min(((form, compare(name, rows, form_rows, args.causes)) for form, form_rows in ours[name]),
                                   key=lambda found: len(found[1]))
                if diffs:
                    report.append(f"  against {place} ({where}):")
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
