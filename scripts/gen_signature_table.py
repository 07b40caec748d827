#!/usr/bin/env python3
"""Write the table of expected text signatures and docstrings that
tests/python/module/test_signatures.py checks the installed module against.

Run by hand when the documented interface changes, then commit the output.
The sections the committed table is read from are named by headings of the
interface documents, which the tree does not quote; they are kept outside it,
with the notes on the work that asked for the table, as a file of options,
one a line (SOURCES below):

    scripts/gen_signature_table.py --documents DIR @SOURCES \
        > tests/python/module/signatures.json

where DIR is the directory of the interface documents. The options are:

    scripts/gen_signature_table.py [--documents DIR] --molecule FILE#HEADING [--molecule ...] \
        --fingerprints FILE#HEADING --functions FILE#HEADING \
        --registration FILE#HEADING [--registration ...] --classes FILE [FILE ...] \
        [--methods 'Molecule*,Atom' FILE#HEADING ...] [--aliases FILE#HEADING] \
        [--exceptions FILE#HEADING] [--omit NAME ...]

Each FILE#HEADING names a Markdown file and the heading (the text after "# ")
of the section to read; a relative FILE is read from the --documents
directory. In an @FILE of options, each line is split as a shell would split
it, and "#" starts a comment.

The table is read from the Markdown documents of the interface:
- method tables with a "text signature" column and quoted signatures
  ("to_mol($self)"); the methods belong to `Molecule`;
- docstring tables (a row of backticked names and a quoted text), where a
  row "the same, followed by" a quoted text appends to the row above, and a
  `_with_params` twin repeats the plain text unless its own row says
  otherwise;
- the module-level function table, whose docstrings are checked by their
  first sentence;
- the fingerprint methods, whose docstrings follow one stated template;
- for each --methods section, the method tables with a signature column or
  of methods said to take no argument, and the signatures and docstrings the
  running text states, each for the class the nearest lines name;
- the class docstrings that running text in the --classes files quotes;
- the class constructor forms quoted anywhere in the --classes files, for
  the classes the --registration sections add
  ("SmilesParseParams(*, sanitize=True, ...)"); quoted forms holding "{}"
  are representations, not constructors, and are skipped. A form that
  elides a default with "..." is kept as "signature_elided": the test takes
  each "..." for any default text. Where a class is quoted with several
  forms and one alone marks keyword-only parameters, that one is its
  constructor; other classes with several forms are listed on standard
  error and left out;
- for each --methods section, also the forms the interface documents state
  in running prose, each read by a reader of its own (argument columns,
  docstring and description columns, first sentences with their stated
  endings, copy and in-place action patterns, documented list items and
  member paragraphs, families sharing one parameter list, role twins,
  members two classes share, qualified member tables, attribute tables of
  several classes, property texts and their setters, static presets,
  accessor tables with their method doc lists, attributes given by
  reference to the table above, field tables whose rows name their class or
  stand for the classes whose constructors take the field, and the class doc
  a section states without naming the class it is about, tables with a
  column per class, cells giving a signature and its doc side by side,
  field tables with a column of attribute documentation, list items giving
  several members one doc or one sentence with words put in, member cells
  giving their text signature, class docs described piece by piece after the
  text signature, option classes' docs stated as a first sentence and the
  paragraph every option class ends with, attribute docs given by field name
  for the classes whose items list those fields, a member one paragraph gives
  several classes, doc cells that refer to another member's doc, and named
  tuple classes with the docs the standard library gives them);
- module attributes that an --aliases section names as other callables,
  with their target's row;
- the class docstrings running text quotes beside the class's name in the
  other ways it does ('`X` (documentation "...")', 'Class doc of `X`:',
  lists of name and text pairs, quoted lines below the class), as the whole
  doc or, where more follows, as its beginning;
- the static `new` of a class whose item lists it among its members, with
  the class's parameter list;
- methods a list item names qualified by their class, with their docs in
  the same order;
- members documented as having the docstrings of the members of the same
  names of another class, with that class's rows;
- the native exception classes an --exceptions section lists, with their
  base class and either the docstring its table quotes or the form it states
  for the others ("doc_form": one sentence ending in a full stop that names
  no accessor);
- for each --methods section, also properties or accessor methods that
  several classes are given one per field, documented by one template with
  the field name in place of the braces; field tables with a "meaning"
  column that opens with the quoted doc (or reads "as in `X`"); docs given
  to a member named with its class ('`X.name` (docstring "...")'); member
  tables with a quoted signature and a behaviour cell ending in its doc;
  list items of members "with parameter `p`", which give the signature;
  class forms listed one per item with their class sentences and the docs
  of their static `new` given as lists in the same order; a class the text
  says embedded Python source defines, with its base, class documentation
  and documented methods, and the accessor methods a table places on
  classes, documented by the accessor template; field tables whose class
  column gives each class as its text signature; methods "the class also
  has", with their arguments and docs in parentheses;
- --omit leaves out a row whose documented text the module deliberately
  words otherwise.

--lacking TABLE writes no table: it lists the public names of the installed
module (its classes and functions, and the methods and attributes each class
defines) that TABLE has no row for, leaving out the --omit names:

    scripts/gen_signature_table.py --documents DIR @SOURCES \
        --lacking tests/python/module/signatures.json
"""

import argparse
import json
import pathlib
import re
import shlex
import sys

from markdown_sections import section

SIGNATURE = re.compile(r'"([a-z_][a-z0-9_]*)\(([^"]*)\)"')
DOC_ROW = re.compile(r'^\| ((?:`[a-z_0-9]+`(?:, )?)+) \| (.*) \|$')


def unquote(cell):
    m = re.match(r'^"(.*?)"(?:\s|$)', cell)
    return m.group(1).replace("\\n", "\n") if m else None


def molecule_methods(part):
    """Signatures and docstrings of the Molecule methods of one part."""
    out = {}
    for line in part.splitlines():
        if not line.startswith("|"):
            continue
        for name, args in SIGNATURE.findall(line):
            if args.startswith("$self") or " | static |" in line or "| static" in line:
                out.setdefault(name, {})["signature"] = f"({args})"
    docs = {}
    previous = None
    for line in part.splitlines():
        m = DOC_ROW.match(line)
        if not m:
            continue
        names = re.findall(r"`([a-z_0-9]+)`", m.group(1))
        cell = m.group(2)
        text = unquote(cell)
        if text is None and cell.startswith('the same, followed by "') and previous is not None:
            text = previous + re.match(r'the same, followed by "(.*)"', cell).group(1)
        if text is None:
            continue
        if " (with " in cell and "in place of" in cell:
            # "... MOL ..." (with "SDF" in place of "MOL" for `write_sdf`)
            sub = re.search(r'\(with "([^"]+)" in place of "([^"]+)" for `([a-z_0-9]+)`\)', cell)
            for n in names:
                docs[n] = text.replace(sub.group(2), sub.group(1)) if sub and n == sub.group(3) else text
        else:
            for n in names:
                docs[n] = text
        previous = text
    return out, docs


def two_line_text(cell):
    """A quoted text, or two joined by a line break where the cell says
    '"first" and, on a second line, "second"'."""
    m = re.match(r'^"([^"]*)" and, on a second line, "([^"]*)"', cell) or \
        re.fullmatch(r'"([^"]*)" and "([^"]*)", on two lines', cell)
    return f"{m.group(1)}\n{m.group(2)}" if m else unquote(cell)


def with_params_docs(docs, signatures, appended):
    """A _with_params form repeats its plain twin's text, or appends the
    configuration sentence where the part says so."""
    for name in signatures:
        if name in docs or not name.endswith("_with_params"):
            continue
        plain = name[: -len("_with_params")]
        if plain in docs:
            docs[name] = docs[plain] + (" Uses the supplied configuration object." if plain in appended else "")


def fingerprint_docs(signatures):
    kinds = [("morgan", "morgan"), ("atom_pair", "atom pair"), ("topological_torsion", "topological torsion"),
             ("topological", "topological"), ("layered", "layered"), ("pattern", "pattern"), ("maccs", "maccs"),
             ("avalon", "avalon")]
    outputs = [("_sparse_count", "sparse feature counts"), ("_count", "folded feature counts"),
               ("_sparse", "sparse feature bits"), ("", "fixed-width bit fingerprints")]
    docs = {}
    for name in signatures:
        if name.startswith("topological_torsion_ids"):
            docs[name] = ("Return feature identifiers for the enumerated topological torsion paths using the "
                          "supplied atom-count/options.")
            if name.endswith("_with_params"):
                docs[name] += " Uses the supplied configuration object."
            continue
        rest = name[len("fingerprint_"):]
        for key, word in kinds:
            if rest.startswith(key):
                tail = rest[len(key):]
                break
        legacy = "_legacy" in tail
        output_part = tail.replace("_with_params", "").replace("_with_output", "").replace("_legacy", "").replace(
            "_raw", "")
        phrase = dict(outputs)[output_part]
        ending = "."
        if "_with_output" in tail:
            ending = "; include the requested atom/bit environment metadata."
        elif legacy:
            ending = " using the torsion-vector entry point."
        docs[name] = f"Compute {word} {phrase} for this molecule without changing its graph or coordinates{ending}"
    return docs


def module_functions(part):
    out = {}
    for line in part.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 5 or not cells[0].startswith("`"):
            continue
        name = cells[0].strip("`")
        sig = re.match(r"`([a-z_0-9]+)\((.*)\)`", cells[2])
        if not sig:
            continue
        entry = {"signature": f"({sig.group(2)})"}
        first = unquote(cells[4])
        if first:
            entry["doc_begins"] = first
        out[name] = entry
    return out


FORM = re.compile(r'["`]([a-z_][a-z0-9_]*)\(([^"`]*)\)["`]')


def table_rows(part):
    """Each table of PART as the (up to two) lines that lead to it, the
    nearest last, its lower-cased header cells and its rows."""
    lines = part.splitlines()
    for i, line in enumerate(lines[:-1]):
        if not (line.startswith("|") and lines[i + 1].startswith("|---")):
            continue
        lead = [x for x in lines[max(0, i - 8):i] if x.strip() and not x.startswith("|")][-2:] or [""]
        header = [c.strip().lower() for c in line.strip().strip("|").split("|")]
        rows = []
        for row in lines[i + 2:]:
            if not row.startswith("|"):
                break
            rows.append([c.strip() for c in row.strip().strip("|").split("|")])
        yield lead, header, rows


def list_openers(part):
    """For each table of PART, in order, the paragraph that opens the list
    the table stands in (the nearest line before it that is neither a list
    item, an indented line, nor a table row), or "" for a table outside a
    list."""
    lines = part.splitlines()
    for i, line in enumerate(lines[:-1]):
        if not (line.startswith("|") and lines[i + 1].startswith("|---")):
            continue
        before = [x for x in lines[:i] if x.strip() and not x.startswith("|")]
        opener = ""
        if before and LIST_ITEM.match(before[-1]):
            opener = next((x for x in reversed(before) if not LIST_ITEM.match(x) and not x.startswith(" ")), "")
        yield opener


def class_headings(part):
    """For each table of PART, in order, the class of the nearest line
    before it that is a class's heading of its own ("`X`:"), or None."""
    lines = part.splitlines()
    heading = None
    for i, line in enumerate(lines[:-1]):
        m = re.fullmatch(r"`([A-Z][A-Za-z0-9]*)`:", line)
        if m:
            heading = m.group(1)
        if line.startswith("|") and lines[i + 1].startswith("|---"):
            yield heading


MODULE_LEVEL = re.compile(r"(?:^|\s)(?:Module functions|Module-level functions)")


def table_owners(lead, owners):
    """The classes a method table belongs to: those of OWNERS that the line
    nearest the table names, else those the line before it names, else the
    first of OWNERS."""
    for line in reversed(lead):
        named = [n for n in dict.fromkeys(re.findall(r"`([A-Z][A-Za-z0-9]*)`", line)) if n in owners]
        if named:
            return named
        if line.startswith("Every member takes no argument besides the receiver"):
            break
    return owners[:1]


def listed_docs(part):
    """Docstrings listed under a "Docstring texts" line as
    "- `name`, `other`: "text"", and the sentence a `_with_params` form
    appends to its plain form's text where that line says so."""
    docs, appended, listing = {}, None, False
    for line in part.splitlines():
        if re.match(r"Docstrings?( texts)? \((the text )?after the (text )?signature", line):
            listing = True
            m = re.search(r'each `_with_params` form has the text of its plain form followed by "([^"]*)"', line)
            appended = m.group(1) if m else None
            continue
        m = re.match(r'^- ((?:`[a-z_0-9]+`(?:, )?)+): (".*)$', line) if listing else None
        if m:
            text = unquote(m.group(2))
            if text is not None:
                for name in re.findall(r"`([a-z_0-9]+)`", m.group(1)):
                    docs[name] = text
        elif listing and line.strip() and not line.startswith("-"):
            listing = False
    return docs, appended


ACCESSORS_WITHOUT_ARGUMENTS = re.compile(r"[Ee]very accessor is a method without arguments|"
                                         r"[Aa]ll accessors are methods taking no argument|"
                                         r"[Ee]very (?:member|method below) takes no argument|"
                                         r"[Aa]ll members below take no arguments")


def method_tables(part, owners):
    """Text signatures and docstrings from the method tables of one part: a
    table with a "signature" column (or a name column headed "... (text
    signature)") gives each quoted form it holds to its owner (see
    table_owner), or to the class a qualified name in the row names
    ("`Molecule.to_builder`"); a column headed "docstring" or "doc" with a
    quoted text gives the docstring of a row that holds one form, a "first
    sentence" column its beginning; docstrings listed under the tables fill
    in the rest."""
    out = {}
    # A section that says so of all its accessors.
    accessors_only = bool(ACCESSORS_WITHOUT_ARGUMENTS.search(part))
    for lead, header, rows in table_rows(part):
        forms_at = [i for i, h in enumerate(header) if "signature" in h and "class" not in h]
        doc_at = [i for i, h in enumerate(header) if h.startswith("doc") and "phrase" not in h]
        begins_at = [i for i, h in enumerate(header) if h.startswith("first sentence") or h.startswith("first paragraph")]
        # "Every method takes no argument": each row's method has the form "name($self)",
        # but for those the line excepts ("all ... without arguments except `write_report`").
        no_arguments = bool(accessors_only or re.search(r"takes? no arguments?|taking no argument|without arguments",
                                                        lead[-1])) \
            and header[0] in ("method", "member", "accessor", "methods") and not any("argument" in h for h in header)
        excepted = set(re.findall(r"(?:without arguments|no arguments?) except `([a-z_0-9]+)`", lead[-1]))
        if not forms_at and not no_arguments:
            continue
        table_classes = table_owners(lead, owners)
        for cells in rows:
            if len(cells) != len(header):
                continue
            qualified = re.match(r"`([A-Z][A-Za-z0-9]*)\.[a-z_0-9]+`", cells[0])
            if not qualified and (MODULE_LEVEL.search(" ".join(lead)) or any("module function" in c for c in cells)):
                prefixes = [""]
            else:
                prefixes = [f"{c}." for c in ([qualified.group(1)] if qualified else table_classes)]
            forms = [f for i in forms_at for f in FORM.findall(cells[i])]
            if no_arguments and not forms:
                forms = [(n, "$self") for n in re.findall(r"^`([a-z][a-z_0-9]*)`$", cells[0]) if n not in excepted]
            for prefix in prefixes:
                for name, args in forms:
                    out.setdefault(f"{prefix}{name}", {})["signature"] = f"({args})"
                if len({n for n, _ in forms}) != 1:
                    continue
                key = f"{prefix}{forms[0][0]}"
                for i in doc_at:
                    text = two_line_text(cells[i])
                    if text is None:
                        continue
                    # '"Update this setting. " followed by ...' gives only the beginning.
                    whole = re.fullmatch(r'"[^"]*"(?: and, on a second line, "[^"]*")?', cells[i])
                    out[key]["doc" if whole else "doc_begins"] = text
                for i in begins_at:
                    text = unquote(cells[i])
                    if text is not None:
                        out[key]["doc_begins"] = text
    docs, appended = listed_docs(part)
    for key, row in out.items():
        name = key.split(".")[-1]
        plain = name[: -len("_with_params")] if name.endswith("_with_params") else None
        if "doc" in row:
            continue
        if name in docs:
            row["doc"] = docs[name]
        elif plain in docs and appended:
            row["doc"] = docs[plain] + appended
    return out


ARGUMENT_NAME = re.compile(r"`([a-z_][a-z0-9_]*)`(?:\s*\(([^()]*(?:\([^()]*\))?[^()]*)\))?")
DEFAULT = re.compile(r"(?:^|,\s*)(?:default\s+)?`?(False|True|None|-?\d+(?:\.\d+)?)`?$")


def argument_list(cell):
    """The parameters an "Arguments" cell names ("none", "`force`",
    "`only_heavy`: bool, `force`: bool", "`x` (bool, default `False`)"), as
    text-signature parameters, or None where the cell names no parameter by
    name ("bool", "unsigned 32-bit")."""
    if cell.startswith("none"):
        return []
    params = []
    for part in re.split(r"[;,]\s*(?=`[a-z_])", cell):
        m = ARGUMENT_NAME.match(part.strip())
        if not m:
            return None
        default = DEFAULT.search(m.group(2) or "")
        params.append(f"{m.group(1)}={default.group(1)}" if default else m.group(1))
    return params


def argument_tables(part, owners):
    """Text signatures from method tables with an "Arguments" column and no
    signature column: a row names one method ("`num_rings`") or a pair
    ("`chi_0_v` / `chi_0_v_with_params`") whose argument lists the cell
    separates by a semicolon ("none; `force`"); every argument the cell names
    is a positional-or-keyword parameter, in the cell's order."""
    out = {}
    for lead, header, rows in table_rows(part):
        args_at = [i for i, h in enumerate(header) if h.startswith("argument")]
        if header[0] not in ("method", "methods") or not args_at or any("signature" in h for h in header):
            continue
        prefix = f"{table_owners(lead, owners)[0]}."
        for cells in rows:
            if len(cells) != len(header):
                continue
            names = re.findall(r"`([a-z_][a-z0-9_]*)`", cells[0])
            if not names or re.sub(r"`[a-z_0-9]+`|\s|/", "", cells[0]):
                continue
            cell = cells[args_at[0]]
            lists = [cell]
            if len(names) > 1:
                lists = cell.split("; ")
                if len(lists) != len(names):
                    continue
            for name, text in zip(names, lists):
                params = argument_list(text.strip())
                if params is not None:
                    out[f"{prefix}{name}"] = {"signature": "(" + ", ".join(["$self"] + params) + ")"}
    return out


NAME_COLUMNS = ("method", "methods", "member", "accessor", "attribute", "field", "property", "class", "object")
# Columns naming the classes a table documents.
CLASS_COLUMNS = ("class", "object")
# Columns that quote a docstring: the whole text, or its first part.
WHOLE_DOC_COLUMN = re.compile(r"^(?:doc|doc text|docstring|documentation|attribute doc|class doc(?:string)?|docstring sentence|"
                              r"doc string|docstring text|doc text of the getter|docstring of the getter|class docstring|"
                              r"text signature and docstring|text signature and doc)"
                              r"(?: \(exactly\)| text| after the signature(?: line)?| \(`__doc__`\))?$")
DOC_BEGINNING_COLUMN = re.compile(r"^(?:first sentence|opening clause|first paragraph(?: of the docstring)?|"
                                  r"documentation begins|first documentation sentence|first sentence or whole doc|"
                                  r"first line of the class doc)$")


def doc_columns(header, lead=("",)):
    """The column of a table that quotes docstrings and whether it holds
    them whole, or None; a "Description" column holds them where the line
    before the table says it gives docstring descriptions."""
    for i, h in enumerate(header[1:], 1):
        if WHOLE_DOC_COLUMN.match(h) or (h == "description" and lead[-1].startswith("Docstring description")):
            return i, True
        if DOC_BEGINNING_COLUMN.match(h):
            return i, False
    return None


def docstring_tables(part, owners, default=None):
    """Docstrings from tables that name methods, attributes or classes in
    their first column (or a class and one of its members in the first two)
    and quote the text in a docstring column: a quoted text that fills its
    cell is the whole docstring, one followed by more words (or a column of
    first sentences) its beginning; a doc quoting words of its own stands
    unquoted. The members belong to the class the line before the table
    names, or else to DEFAULT; a table of classes gives the class
    docstrings."""
    out = {}
    for (lead, header, rows), opener, heading in zip(table_rows(part), list_openers(part), class_headings(part)):
        if header[0] == "#":
            # A numbered table: the number column says nothing of the member.
            header, rows = header[1:], [cells[1:] for cells in rows]
        if header[0] not in NAME_COLUMNS or "classes" in header:
            # A table naming the classes of each row is read by multi_class_attributes.
            continue
        found = doc_columns(header, lead)
        if not found:
            continue
        doc_at, whole_column = found
        member_of_row = header[0] == "class" and len(header) > 2 and (
            header[1].split()[0] in set(NAME_COLUMNS) - set(CLASS_COLUMNS) or header[1].startswith("keyword / attribute"))
        # Members go to the class the line before the table names (the one it opens with, else the first);
        # a table whose line names none goes to DEFAULT or is left out.
        named = [n for n in re.findall(r"`([A-Z][A-Za-z0-9]*)`", lead[-1]) if n in owners]
        if not named and LIST_ITEM.match(lead[-1]) and len(lead) > 1:
            # A table under a list item belongs to the class of the paragraph that opens the list.
            named = [n for n in re.findall(r"`([A-Z][A-Za-z0-9]*)`", lead[-2]) if n in owners]
        if not named and len(lead) > 1 and re.match(r"(?:Its|Their) ", lead[-1]):
            # "Its members are ...": the class of the line before.
            named = [n for n in re.findall(r"`([A-Z][A-Za-z0-9]*)`", lead[-2]) if n in owners][:1]
        if not named and opener:
            named = [n for n in re.findall(r"`([A-Z][A-Za-z0-9]*)`", opener) if n in owners][:1]
        if not named and not default and len(owners) == 1:
            # A section about one class.
            named = owners
        if not named and not default and titled_subject(part, owners):
            # A table the text gives no class for documents the class the section's title names.
            named = [titled_subject(part, owners)]
        if not named and not default and heading in owners:
            # A table the text gives no other class for documents the class whose heading line is above it.
            named = [heading]
        if header[0] not in CLASS_COLUMNS and not named and not default:
            continue
        classes = []
        for cells in rows:
            if len(cells) != len(header):
                continue
            if member_of_row:
                # A row with an empty class cell goes on with the class above it.
                classes = re.findall(r"`([A-Z][A-Za-z0-9]*)`", cells[0]) or (classes if cells[0] == "" else [])
            text = two_line_text(cells[doc_at])
            # A doc that quotes words of its own is written without quotes around it.
            quoting = re.fullmatch(r'[A-Z][^"`|]*(?:"[^"]*"[^"`|]*)+\.', cells[doc_at])
            if text is None and not quoting:
                continue
            text = text if text is not None else cells[doc_at]
            whole = whole_column and (quoting or re.fullmatch(r'"[^"]*"(?: and, on a second line, "[^"]*"|'
                                                              r' and "[^"]*", on two lines)?', cells[doc_at]))
            twin_adds = re.search(r'each `_with_params` form adds "([^"]*)" to the text of its parameterless twin',
                                  lead[-1])
            if member_of_row:
                keys = [f"{c}.{n}" for c in classes for n in re.findall(r"`([a-z_][a-z0-9_]*)(?:\(\))?`", cells[1])]
            elif header[0] in CLASS_COLUMNS:
                keys = re.findall(r"^`([A-Z][A-Za-z0-9]*)`$", cells[0])
            else:
                names = re.findall(r"`([a-z_][a-z0-9_]*)`", cells[0])
                # A name cell may mark its attribute "(read-only)".
                if re.sub(r"`[a-z_0-9]+`|\(read-only\)|[\s,/]|and", "", cells[0]):
                    continue
                keys = [f"{named[0] if named else default}.{n}" for n in names]
            # A class doc quoted whole begins with the class's text signature.
            quoted_form = re.match(r"([A-Z][A-Za-z0-9]*)\((.*?)\)\n--\n\n", text, re.S)
            for key in keys:
                if twin_adds and key.endswith("_with_params"):
                    out.setdefault(key, {})["doc" if whole else "doc_begins"] = text + twin_adds.group(1)
                elif quoted_form and quoted_form.group(1) == key:
                    out.setdefault(key, {})["signature"] = "(" + quoted_form.group(2).replace('\\"', '"') + ")"
                    out[key]["doc" if whole else "doc_begins"] = text[quoted_form.end():].replace('\\"', '"')
                elif not re.match(r"[A-Z][A-Za-z0-9]*\(", text):
                    stated = stated_form(key.rpartition(".")[2], text)
                    if not whole:
                        stated["doc_begins"] = stated.pop("doc")
                    out.setdefault(key, {}).update(stated)
    return out


DOCUMENTED_ITEM = re.compile(r"^\s*(?:[-*]|\d+\.) (Static method |Constructor |Class method |(?:[Rr]ead-only )?[Aa]ttribute )?"
                             r"`([a-z_][a-z0-9_]*)(?:\(([^`]*)\))?`"
                             r"(?::|,| \(| is| takes| returns| with parameters? )")
# "`from_bits` with parameter `bits`, a static method, doc "..."": the item's parameters, in order.
ITEM_PARAMETERS = re.compile(r"((?:`[a-z_][a-z0-9_]*`(?:, | and )?)+)(, a static method)?, doc ")
# A paragraph of its own for one member ("`params`: a new ... Documentation: "..."").
MEMBER_PARAGRAPH = re.compile(r"^()`([a-z_][a-z0-9_]*)`()?: ")
ITEM_DOC = re.compile(r'(?:[Dd]ocumentation(?: text)?:?|Getter doc|, doc|\(doc|documented as) "((?:[^"\\]|\\.)*)"|'
                      # A doc that quotes words of its own, unquoted: "(its doc text reads: ... "MMFF94" ....)".
                      r'\(its doc text reads: ([A-Z](?:[^"();]|"[^"]*")*\.)\)')


def documented_items(part, owners):
    """Members described one per list item ("2. Static method `new(*,
    params=None)`: ... Documentation: "..."", "4. `to_json`: a `str` ...
    Documentation: "...""): the docstring the item quotes and, for a static
    method, the text signature it writes; each goes to the class of OWNERS
    that the paragraph leading to the list names first, and an item whose
    paragraph names none is left out."""
    out = {}
    lead = ""
    for line in part.splitlines():
        if not line.strip() or line.startswith("|"):
            continue
        if not LIST_ITEM.match(line) and not MEMBER_PARAGRAPH.match(line):
            # An indented line goes on with the item above it; a paragraph that names no class goes on
            # with the class of the one before.
            if not line.startswith(" ") and re.search(r"`[A-Z][A-Za-z0-9]*`", line):
                lead = line
            continue
        m = DOCUMENTED_ITEM.match(line) or MEMBER_PARAGRAPH.match(line)
        # "- `name($self)` ("..."): ...": the doc in parentheses right after the name.
        doc = (m and m.group(0).endswith(" (") and re.match(r'"((?:[^"\\]|\\.)*)"\)', line[m.end():])) \
            or ITEM_DOC.search(line)
        if not m or not doc or m.group(1) == "Constructor ":
            continue
        named = [n for n in re.findall(r"`([A-Z][A-Za-z0-9]*)`", lead) if n in owners]
        if not named:
            continue
        row = out.setdefault(f"{named[0]}.{m.group(2)}", {})
        parameters = ITEM_PARAMETERS.match(line, m.end()) if m.group(0).endswith(" with parameter ") or \
            m.group(0).endswith(" with parameters ") else None
        if parameters:
            names = re.findall(r"`([a-z_][a-z0-9_]*)`", parameters.group(1))
            row["signature"] = "(" + ", ".join(names if parameters.group(2) else ["$self"] + names) + ")"
        elif m.group(1) == "Static method " and m.group(3) is not None:
            row["signature"] = f"({m.group(3)})"
        elif m.group(3) is not None and m.group(3).startswith("$self"):
            row["signature"] = f"({m.group(3)})"
        row["doc"] = unescaped(doc.group(1) if doc.group(1) is not None else doc.group(2))
    return out


def family_forms(part, owners, default=None):
    """A form stated once for a family ("The bit form has the text signature
    "fingerprint_morgan_with_generator($self, generator, ...)"; the other
    three have the same parameter list"): every method the section names
    that shares the form's name up to "_with_" and after it has the same
    parameters. Where the paragraph gives the docstrings as one template
    with one phrase per form ('..., "Compute morgan fixed-width bit
    fingerprints ...", with "fixed-width bit fingerprints", "folded feature
    counts", ... for the four forms'), the i-th method of the section's
    table takes the i-th phrase."""
    out = {}
    for line in part.splitlines():
        m = re.search(r'[Tt]ext signature(?: of the bit form)?:? "([a-z_][a-z0-9_]*)\(([^"]*)\)"[^.]*?;'
                      r' the others? (?:three |\w+ )?have the same parameter list', line)
        if not m:
            continue
        head, _, tail = m.group(1).partition("_with_")
        family = re.compile(rf"^{re.escape(head)}(?:_[a-z0-9]+)*_with_{re.escape(tail)}$")
        names = list(dict.fromkeys(n for n in re.findall(r"`(?:[A-Z][A-Za-z0-9]*\.)?([a-z_][a-z0-9_]*)`", part)
                                   if family.match(n)))
        names = [m.group(1)] + [n for n in names if n != m.group(1)]
        template = re.search(r'template, "([^"]*)", with ((?:"[^"]*"(?:, | and )?)+) for the', line)
        phrases = re.findall(r'"([^"]*)"', template.group(2)) if template else []
        owner = (default or owners[0])
        for i, name in enumerate(names):
            row = out.setdefault(f"{owner}.{name}", {"signature": f"({m.group(2)})"})
            if len(phrases) == len(names) and phrases[0] in template.group(1):
                row["doc"] = template.group(1).replace(phrases[0], phrases[i])
    return out


# '`X.name` (docstring "...")' in running text, or an item '- `X.name`, read-only attribute, doc "..."'.
QUALIFIED_DOC = re.compile(r'`([A-Z][A-Za-z0-9]*)\.([a-z_][a-z0-9_]*)` \((?:docstring |doc )?"([^"]*)"\)|'
                           r'^\s*- `([A-Z][A-Za-z0-9]*)\.([a-z_][a-z0-9_]*)`, [^"`]*?\bdoc "([^"]*)"', re.M)


def qualified_member_docs(part, owners):
    """Docstrings the text gives a member it names qualified by its class,
    in parentheses after the name or in a list item of its own."""
    out = {}
    for m in QUALIFIED_DOC.finditer(part):
        cls, name, doc = m.group(1, 2, 3) if m.group(1) else m.group(4, 5, 6)
        if cls in owners:
            out[f"{cls}.{name}"] = {"doc": doc}
    return out


def meaning_field_tables(part, owners, table):
    """Field tables ("| field | ... | meaning |", the last column perhaps
    headed "meaning (attribute doc text)") that follow a line naming
    their class: a meaning cell that opens with a quoted sentence gives the
    attribute's docstring (the words after it only explain), one reading
    "as in `X`" the docstring of the field of the same name of `X`, as this
    section or TABLE has it."""
    out = {}
    for lead, header, rows in table_rows(part):
        # "meaning", "meaning (attribute doc text)", "meaning (from the attribute documentation)"
        if header[0] != "field" or not re.fullmatch(r"meaning(?: \((?:from )?the attribute doc\w*\)| \(attribute doc text\))?",
                                                     header[-1]):
            continue
        named = [n for n in re.findall(r"`([A-Z][A-Za-z0-9]*)`", lead[-1]) if n in owners]
        if not named:
            continue
        for cells in rows:
            field = re.fullmatch(r"`?([a-z_][a-z0-9_]*)`?", cells[0])
            if len(cells) != len(header) or not field:
                continue
            quoted = re.match(r'"([^"]*\.)"', cells[-1])
            same = re.fullmatch(r"as in `([A-Z][A-Za-z0-9]*)`", cells[-1])
            if quoted:
                out[f"{named[0]}.{field.group(1)}"] = {"doc": quoted.group(1)}
            elif same:
                source = out.get(f"{same.group(1)}.{field.group(1)}") or table.get(f"{same.group(1)}.{field.group(1)}")
                if source and "doc" in source:
                    out[f"{named[0]}.{field.group(1)}"] = {"doc": source["doc"]}
    return out


# "installs read-only properties on `A` and `B` (`x`, `y`) and on `C` (`y`), each ..., with the docstring
# "The {} context ..." (the field name with underscores shown as spaces)"
FIELD_TEMPLATE = re.compile(r'properties on (.*?), each [^"]*?with the docstring "([^"]*\{\}[^"]*)" '
                            r'\(the field name with underscores shown as spaces\)')
CLASS_FIELDS = re.compile(r"((?:`[A-Z][A-Za-z0-9]*`(?: and )?)+) \(((?:`[a-z_][a-z0-9_]*`(?:, )?)+)\)")
# '... with the docstring "Return the {} context ..." (the name with underscores shown as spaces) ...
# installs these as methods on ...: `a` and `b` on `X` (...); `c` on `Y` and `Z` (...).'
ACCESSOR_TEMPLATE = re.compile(r'with the docstring "([^"]*\{\}[^"]*)" \(the name with underscores shown as spaces\)'
                               r'[^:]*: (.*?)\.(?: |$)', re.M)
FIELDS_ON = re.compile(r"((?:`[a-z_][a-z0-9_]*`(?:, | and )?)+) on ((?:`[A-Z][A-Za-z0-9]*`(?: and )?)+)")


def field_template_docs(part, owners):
    """Properties or accessor methods given to several classes, one per
    field the text lists for each class (properties "on `A` (`x`, `y`)",
    methods "`x` and `y` on `A`"), whose docstring is one template with the
    field name (its underscores shown as spaces) in place of the braces."""
    found = []
    for m in FIELD_TEMPLATE.finditer(part):
        found += [(fields.group(1), fields.group(2), m.group(2)) for fields in CLASS_FIELDS.finditer(m.group(1))]
    for m in ACCESSOR_TEMPLATE.finditer(part):
        found += [(fields.group(2), fields.group(1), m.group(1)) for fields in FIELDS_ON.finditer(m.group(2))]
    out = {}
    for classes, fields, template in found:
        for cls in re.findall(r"`([A-Z][A-Za-z0-9]*)`", classes):
            if cls in owners:
                for field in re.findall(r"`([a-z_][a-z0-9_]*)`", fields):
                    out[f"{cls}.{field}"] = {"doc": template.replace("{}", field.replace("_", " "))}
    return out


def role_twins(part, table):
    """Families stated for one role and given for the others by a word in
    place of another ("The product and agent methods have the same text
    signatures and doc texts with "product" or "agent" in place of
    "reactant"."): each row of TABLE whose name holds the word gets a twin
    per other word, its name, signature and docstring rewritten."""
    out = {}
    for m in re.finditer(r'have the same text signatures and doc texts with ((?:"[a-z]+"(?: or |, )?)+) in place of '
                         r'"([a-z]+)"', part):
        words, word = re.findall(r'"([a-z]+)"', m.group(1)), m.group(2)
        stated = {n for n in re.findall(r"`([a-z_][a-z0-9_]*)`", part) if word in n}
        for key, row in table.items():
            owner, _, name = key.rpartition(".")
            if name not in stated:
                continue
            for other in words:
                out[f"{owner}.{name.replace(word, other)}"] = {k: v.replace(word, other) for k, v in row.items()}
    return out


def aliases(part, table):
    """Module attributes that are other callables under a second name (an
    alias table "| name | Python target | ..."): each alias has its target's
    row."""
    out = {}
    for lead, header, rows in table_rows(part):
        if header[:2] != ["name", "python target"]:
            continue
        for cells in rows:
            if cells[1] in table:
                out[cells[0]] = dict(table[cells[1]])
    return out


RANGE = re.compile(r"`([a-z_]+?)(\d+)` to `\1(\d+)`")


def ranged_names(text):
    """Method names given as a numbered range ("`slogp_vsa_1` to
    `slogp_vsa_12`"), each with its number."""
    return [(f"{m.group(1)}{k}", k) for m in RANGE.finditer(text)
            for k in range(int(m.group(2)), int(m.group(3)) + 1)]


def receiver_only_sections(part, owners, default=None):
    """A section whose methods all take the receiver alone ("Every method
    takes no argument besides the molecule (its text signature is the method
    name followed by "($self)" ...)"): each method its tables name, or a
    numbered range names, has the signature "($self)". Where the text gives
    the docstrings of a numbered range by one example ('"Return bin 3 of
    ..." for `slogp_vsa_3`'), every member has that text with its own
    number; where it lists one sentence per row of the first table and a
    closing paragraph ('one sentence ..., then "..." as its own paragraph;
    the sentences are "...", "..." and "..."'), each row has its sentence
    and the paragraph."""
    if not re.search(r'takes? no argument besides the \w+ \(its text signature is the method name followed by '
                     r'"\(\$self\)"', part):
        return {}
    owner = default or owners[0]
    out = {}
    first_table = None
    for lead, header, rows in table_rows(part):
        names = [re.findall(rf"`(?:{owner}\.)?([a-z_][a-z0-9_]*)`", cells[0]) for cells in rows]
        names = [n[0] for n in names if len(n) == 1]
        if "method" in header[0]:
            first_table = first_table or names
            for name in names:
                out[f"{owner}.{name}"] = {"signature": "($self)"}
    for name, _ in ranged_names(part):
        out[f"{owner}.{name}"] = {"signature": "($self)"}
    for m in re.finditer(r'"([^"]*?)(\d+)([^"]*)" for `([a-z_]+?)(\d+)`', part):
        if m.group(2) != m.group(5):
            continue
        for name, k in ranged_names(part):
            if name.startswith(m.group(4)) and re.fullmatch(r"\d+", name[len(m.group(4)):]):
                out[f"{owner}.{name}"]["doc"] = f"{m.group(1)}{k}{m.group(3)}"
    listed = re.search(r'then "([^"]*)" as its own paragraph; the sentences are ((?:"[^"]*"(?:, | and )?)+)', part)
    if listed and first_table:
        sentences = re.findall(r'"([^"]*)"', listed.group(2))
        if len(sentences) == len(first_table):
            for name, sentence in zip(first_table, sentences):
                out[f"{owner}.{name}"]["doc"] = f"{sentence}\n\n{listed.group(1)}"
    return out


COPY_FORM = "Apply to a new molecule and return the result: {}. The source molecule is unchanged."
IN_PLACE_FORM = "In place, {}. Copy-on-write isolates other molecule values; errors do not commit partial changes."
OPTION_OBJECT_SENTENCE = " Uses the supplied configuration object."


def action_pattern_doc(name, action):
    """The docstring of a copy or in-place method ("..._" is in place) built
    from its action phrase; a form that takes an option object adds the
    configuration sentence."""
    text = (IN_PLACE_FORM if name.endswith("_") else COPY_FORM).format(action)
    return text + (OPTION_OBJECT_SENTENCE if re.search(r"_with_(?:params|options)_?$", name) else "")


def sentence_docs(part, owners, default=None):
    """Docstrings of the methods given by tables of their first part and a
    rule for the rest: a row 'pattern with the action "..."' follows the
    copy and in-place patterns (action_pattern_doc); a "First sentence" table
    after a line saying that each description 'ends with the sentence "..."
    after an empty line' (or 'ends with an empty line and "..."', for every
    method 'but the two hash methods', say) and that the `_with_params` forms
    add a sentence after their first one; an "Opening clause" table after a
    line saying that each clause is 'followed by "..."'. A cell 'two lines:
    "..." and "..."' is a text of two lines and takes no ending."""
    owner = default or owners[0]
    out = {}
    for lead, header, rows in table_rows(part):
        if header[0] not in ("method", "methods") or len(header) != 2:
            continue
        rule = lead[-1]
        ending = re.search(r'ends with (?:the sentence "([^"]*)" after an empty line|an empty line and "([^"]*)")', rule)
        ending = "\n\n" + (ending.group(1) or ending.group(2)) if ending else ""
        excepted = re.search(r"every method but the (?:\w+ )?(\w+) methods", rule)
        added = re.search(r'`_with_params` forms add "([^"]*)" after their first sentence', rule)
        added_to = dict((n, t) for n, t in re.findall(r'`([a-z_0-9]+)` adds "([^"]*)" to its first sentence', rule))
        clause = re.search(r'a clause that names what is counted followed by "([^"]*)"', rule)
        for cells in rows:
            names = re.findall(r"`([a-z_][a-z0-9_]*)`", cells[0])
            action = re.match(r'pattern with the action "([^"]*)"$', cells[1])
            if action and header[1] in ("description", "action phrase"):
                for name in names:
                    out[f"{owner}.{name}"] = {"doc": action_pattern_doc(name, action.group(1))}
                continue
            two_lines = re.fullmatch(r'two lines: "([^"]*)" and "([^"]*)"', cells[1])
            text = unquote(cells[1]) if re.fullmatch(r'"[^"]*"', cells[1]) else None
            if header[1] == "opening clause" and clause and text is not None:
                for name in names:
                    out[f"{owner}.{name}"] = {"doc": text + clause.group(1)}
            elif header[1] == "first sentence" and (ending or added or added_to):
                for name in names:
                    if two_lines:
                        out[f"{owner}.{name}"] = {"doc": f"{two_lines.group(1)}\n{two_lines.group(2)}"}
                        continue
                    if text is None:
                        continue
                    extra = added_to.get(name) or (added.group(1) if added and name.endswith("_with_params") else "")
                    tail = "" if excepted and excepted.group(1) in name else ending
                    out[f"{owner}.{name}"] = {"doc": text + extra + tail}
    return out


def setting_tables(part, owners):
    """Setting methods of a settings view, one table row each with the
    argument `value` ("| method | argument `value` ... |" or "| method |
    `value` | ... |"): each has the signature "($self, value)" and belongs
    to the class the lines before the table name. Their docstring is a
    stated opening ('documentation is "Update the owning generator setting.
    " followed by a sentence about the field: "..." (radius), ...' or
    'Documentation: "..." followed by a blank and the sentence in the last
    column') followed by the row's sentence."""
    out = {}
    lines = part.splitlines()
    for lead, header, rows in table_rows(part):
        if header[0] != "method" or not re.match(r"(?:argument )?`value`", header[1]):
            continue
        named = [n for line in reversed(lead) for n in re.findall(r"`([A-Z][A-Za-z0-9]*)`", line) if n in owners]
        if not named:
            continue
        opening = re.search(r'Documentation: "([^"]*)" followed by a blank and the sentence in the last column',
                            " ".join(lead))
        for cells in rows:
            name = re.fullmatch(r"`(set_[a-z0-9_]+)`", cells[0])
            if not name:
                continue
            row = out[f"{named[0]}.{name.group(1)}"] = {"signature": "($self, value)"}
            sentence = unquote(cells[-1]) if opening else None
            if sentence is not None:
                row["doc"] = f"{opening.group(1)} {sentence}"
        # The opening and the sentences in the paragraph after the table.
        for line in lines:
            m = re.search(r'documentation is "([^"]*)" followed by a sentence about the field: (.*)$', line)
            if not m:
                continue
            for sentence, field in re.findall(r'"([^"]*)" \(([a-z_0-9]+)\)', m.group(2)):
                key = f"{named[0]}.set_{field}"
                if key in out:
                    out[key]["doc"] = m.group(1) + sentence
    return out


CELL_FORM = re.compile(r"`([a-z_][a-z0-9_]*)\((\$self[^`]*)\)`")


def cell_forms(part, owners, default=None):
    """Methods written as their text signature in the first column of a
    table ("`write_sdf($self, path, format=None)`"), each for the class the
    line before the table names (else DEFAULT, else the first of OWNERS);
    where that line says the plain forms take no argument ("Plain forms take
    no argument (text signature `name($self)`)"), a bare name in the same
    cell ("`fingerprint_morgan_list`; `..._with_params($self, ...)`") has the
    signature "($self)"."""
    out = {}
    for lead, header, rows in table_rows(part):
        named = [n for n in re.findall(r"`([A-Z][A-Za-z0-9]*)`", lead[-1]) if n in owners]
        owner = named[0] if named else default or owners[0]
        plain = bool(re.search(r"Plain forms take no argument \(text signature `name\(\$self\)`\)", lead[-1]))
        found = doc_columns(header, lead)
        for cells in rows:
            forms = CELL_FORM.findall(cells[0])
            for name, args in forms:
                out[f"{owner}.{name}"] = {"signature": f"({args})"}
            # "`from_on_bits` (static method), signature "from_on_bits(n_bits, on_bits)"" with its docstring.
            stated = re.fullmatch(r'`([a-z_][a-z0-9_]*)`(?: \(static method\))?, signature "\1\(([^"]*)\)"', cells[0])
            if stated:
                row = out[f"{owner}.{stated.group(1)}"] = {"signature": f"({stated.group(2)})"}
                if found and found[1] and re.fullmatch(r'"[^"]*"', cells[found[0]]):
                    row["doc"] = unquote(cells[found[0]])
            # "`num_models`, `num_chains`" with '"num_models($self)" and so on': one parameter list for all.
            shared = len(cells) > 1 and re.fullmatch(r'"[a-z_][a-z0-9_]*\(([^"]*)\)" and so on', cells[1])
            if shared:
                for name in re.findall(r"`([a-z_][a-z0-9_]*)`", cells[0]):
                    out[f"{owner}.{name}"] = {"signature": f"({shared.group(1)})"}
            if plain and forms:
                for name in re.findall(r"`([a-z_][a-z0-9_]*)`", cells[0]):
                    out[f"{owner}.{name}"] = {"signature": "($self)"}
    return out


def shared_members(part, owners):
    """Members that two classes share, stated once ("All eight are instance
    methods with the same text signature, for example
    `fingerprints($self, molecules, *, num_threads=1)` ... The docstrings,
    shared by both classes:" and a table of docstrings): each member of the
    table, for each of the first two of OWNERS, has the example's parameter
    list and its quoted docstring."""
    out = {}
    for lead, header, rows in table_rows(part):
        text = " ".join(lead)
        if "shared by both classes" not in text:
            continue
        example = re.search(r"with the same text signature, for example `[a-z_][a-z0-9_]*\((\$self[^`]*)\)`", text)
        for cells in rows:
            name = re.fullmatch(r"`([a-z_][a-z0-9_]*)`", cells[0])
            doc = unquote(cells[1]) if re.fullmatch(r'"[^"]*"', cells[1]) else None
            if not name:
                continue
            for owner in owners[:2]:
                row = out[f"{owner}.{name.group(1)}"] = {}
                if example:
                    row["signature"] = f"({example.group(1)})"
                if doc is not None:
                    row["doc"] = doc
    return out


def stated_form(name, text):
    """A docstring quoted with its signature line ("coordinates($self)\\n--\\n\\nReturn ..."), split into
    the row's signature and docstring; a text without that line is the docstring alone."""
    m = re.match(rf"{re.escape(name)}\((.*?)\)\n--\n\n", text, re.S)
    if not m:
        return {"doc": text}
    return {"signature": "(" + m.group(1).replace('\\"', '"') + ")", "doc": text[m.end():].replace('\\"', '"')}


def qualified_tables(part, owners):
    """Tables whose first column names each member with its class
    ("`AlignmentResult.rmsd`", "`DenseMatrix.get`, arguments `row` and
    `column`") and whose docstring column quotes the text; the text
    signatures listed after such a table ('The text signatures are
    "rmsd($self)", ... and "get($self, row, column)".') go to the members of
    that name."""
    out = {}
    for lead, header, rows in table_rows(part):
        found = doc_columns(header, lead)
        keys_of = {}
        for cells in rows:
            # A static constructor may be named like a class ("`AltLocRequest.Exact`").
            m = re.match(r"`([A-Z][A-Za-z0-9]*)\.([A-Za-z_][A-Za-z0-9_]*)`", cells[0])
            if not m or m.group(1) not in owners:
                continue
            key = f"{m.group(1)}.{m.group(2)}"
            keys_of.setdefault(m.group(2), []).append(key)
            if found and re.fullmatch(r'"[^"]*"', cells[found[0]]):
                stated = stated_form(m.group(2), unquote(cells[found[0]]))
                if not found[1]:
                    stated["doc_begins"] = stated.pop("doc")
                out.setdefault(key, {}).update(stated)
        for m in re.finditer(r'The text signatures are ((?:"[a-z_][a-z0-9_]*\([^"]*\)"(?:, | and )?)+)', part):
            for name, args in FORM.findall(m.group(1)):
                for key in keys_of.get(name, []):
                    out.setdefault(key, {})["signature"] = f"({args})"
    return out


def argument_free_members(part, owners):
    """Members said to take no argument: static presets given by a table
    after "Static presets (no arguments; each returns a new `X`)"; a class paragraph
    saying "It has ten static methods without arguments, called on the
    class" followed by a table of "`version()`" rows (signature "()"), and
    a list item saying "`symbol`, `branch_count` ... are methods without
    arguments" (signature "($self)"); each for the class that opens the
    paragraph ("`AtomPairsParameters`. Class documentation: ...")."""
    out = {}
    lead = ""
    lines = part.splitlines()
    # "Static presets (no arguments; each returns a new `EmbedParams`):" and a "| preset | doc text |" table.
    for table_lead, header, rows in table_rows(part):
        preset = re.match(r"Static presets \(no arguments; each returns a new `([A-Z][A-Za-z0-9]*)`\)", table_lead[-1])
        if preset and preset.group(1) in owners and header[:2] == ["preset", "doc text"]:
            for cells in rows:
                name = re.fullmatch(r"`([a-z_][a-z0-9_]*)`", cells[0])
                if name:
                    out[f"{preset.group(1)}.{name.group(1)}"] = {"signature": "()"} | (
                        {"doc": unquote(cells[1])} if re.fullmatch(r'"[^"]*"', cells[1]) else {})
    for i, line in enumerate(lines):
        if line.strip() and not LIST_ITEM.match(line) and not line.startswith("|") and not line.startswith(" "):
            lead = line
        subject = re.match(r"`([A-Z][A-Za-z0-9]*)`\.", lead)
        if not subject or subject.group(1) not in owners:
            continue
        owner = subject.group(1)
        if line is lead and re.search(r"static methods without arguments, called on the class", line):
            for row in lines[i + 1:]:
                if row.strip() and not row.startswith("|"):
                    break
                m = re.match(r"^\| `([a-z_][a-z0-9_]*)\(\)` \|", row)
                if m:
                    out[f"{owner}.{m.group(1)}"] = {"signature": "()"}
        m = re.match(r"^\s*[-*] ((?:`[a-z_][a-z0-9_]*`(?:, | and )?)+) are methods without arguments", line)
        if m:
            for name in re.findall(r"`([a-z_][a-z0-9_]*)`", m.group(1)):
                out[f"{owner}.{name}"] = {"signature": "($self)"}
    return out


def fields_by_class(part):
    """The attributes each class has, from a "| class | fields |" table."""
    out = {}
    for lead, header, rows in table_rows(part):
        if header[:2] == ["class", "fields"]:
            for cells in rows:
                cls = re.fullmatch(r"`([A-Z][A-Za-z0-9]*)`", cells[0])
                if cls:
                    out[cls.group(1)] = re.findall(r"`([a-z_][a-z0-9_]*)`", cells[1])
    return out


# One quoted text, which may itself quote single words ('"... normally "MMFF94" or "MMFF94s"."').
QUOTING_WORDS = re.compile(r'"((?:[^"]|(?<= )"[^" ]+")*)"')


def multi_class_attributes(part, owners):
    """Attribute tables that serve several classes: a "classes" column
    naming them (backticked names, "all three" for every class of the
    section's "| class | fields |" table, or letters the line before the
    table defines: "C stands for `CoordinateRmsdParameters`, A for ..."),
    or, where that line says attributes of the same name behave alike in
    every class that has them, the classes whose fields table lists the
    attribute."""
    out = {}
    fields = fields_by_class(part)
    for lead, header, rows in table_rows(part):
        found = doc_columns(header, lead)
        if header[0] != "attribute" or not found:
            continue
        text = " ".join(lead)
        letters = dict(re.findall(r"\b([A-Z]) (?:stands )?for `([A-Z][A-Za-z0-9]*)`", text))
        alike = re.search(r"Attributes of the same name behave (?:alike|the same) in every class that has them", text)
        classes_at = header.index("classes") if "classes" in header else None
        if classes_at is None and not alike:
            continue
        for cells in rows:
            name = re.fullmatch(r"`([a-z_][a-z0-9_]*)`", cells[0])
            text = QUOTING_WORDS.fullmatch(cells[found[0]])
            if not name or not text:
                continue
            if classes_at is not None:
                cell = cells[classes_at]
                classes = re.findall(r"`([A-Z][A-Za-z0-9]*)`", cell) or \
                    [letters[c] for c in re.findall(r"\b([A-Z])\b", cell) if c in letters]
                if re.fullmatch(r"all \w+", cell):
                    classes = list(fields)
            else:
                classes = [c for c, names in fields.items() if name.group(1) in names]
            for cls in classes:
                if cls in owners:
                    out[f"{cls}.{name.group(1)}"] = {"doc" if found[1] else "doc_begins": text.group(1)}
    return out


def quoted_block_docs(part, owners):
    """Class docstrings given as a quoted paragraph of their own after a
    line that announces them ("*The class.* Name "Molecule", ... Its
    docstring (no text signature line) is:", "`X` (docstring "..."; no
    constructor)")."""
    out = {}
    lines = part.splitlines()
    for i, line in enumerate(lines):
        m = re.search(r'`([A-Z][A-Za-z0-9]*)` \(docstring "((?:[^"\\]|\\.)*)"[;)]', line)
        if m and m.group(1) in owners:
            out[m.group(1)] = {"doc": m.group(2).replace("\\n", "\n")}
        if not re.search(r"[Ii]ts docstring(?: \(no text signature line\))? is:$", line):
            continue
        name = re.search(r'Name "([A-Z][A-Za-z0-9]*)"', line) or re.search(r"`([A-Z][A-Za-z0-9]*)`", line)
        block = next((x for x in lines[i + 1:] if x.strip()), "")
        if name and name.group(1) in owners and re.fullmatch(r'"(?:[^"\\]|\\.)*"', block):
            out[name.group(1)] = {"doc": block[1:-1].replace("\\n", "\n").replace('\\"', '"')}
    return out


def property_text_tables(part, owners):
    """Field tables whose quoted meanings are the properties' docstrings,
    where the line after the table says so ("The quoted texts are the doc
    texts of the properties of the same names."); the one-argument setters
    and copy methods of those properties, listed in running text ("The
    in-place setters are `set_a`, `set_b`; the copy methods are `with_a`,
    ..."), take the signature and the doc opening of their table row ('the
    six in-place setters | "set_a($self, value)" and likewise | ... |
    "Update this configuration setting. " followed by the property's doc
    text'). All belong to the section's first class."""
    out = {}
    owner = owners[0]
    lines = part.splitlines()
    docs = {}
    for i, line in enumerate(lines[:-1]):
        if not (line.startswith("|") and lines[i + 1].startswith("|---")):
            continue
        end = next((j for j in range(i + 2, len(lines)) if not lines[j].startswith("|")), len(lines))
        after = next((x for x in lines[end:] if x.strip()), "")
        if not after.startswith("The quoted texts are the doc texts of the properties of the same names."):
            continue
        for row in lines[i + 2:end]:
            cells = [c.strip() for c in row.strip().strip("|").split("|")]
            name = re.fullmatch(r"`([a-z_][a-z0-9_]*)`", cells[0])
            if name and re.fullmatch(r'"[^"]*"', cells[-1]):
                docs[name.group(1)] = unquote(cells[-1])
                out[f"{owner}.{name.group(1)}"] = {"doc": docs[name.group(1)]}
    groups = {}
    for m in re.finditer(r"[Tt]he ([a-z -]+?) are ((?:`[a-z_][a-z0-9_]*`(?:, | and )?)+)", part):
        groups[m.group(1)] = re.findall(r"`([a-z_][a-z0-9_]*)`", m.group(2))
    for lead, header, rows in table_rows(part):
        for cells in rows:
            m = re.fullmatch(r"the \w+ (.+)", cells[0])
            form = re.fullmatch(r'"[a-z_][a-z0-9_]*\((\$self[^"]*)\)" and likewise', cells[1]) if len(cells) > 1 else None
            opening = re.fullmatch(r'"([^"]*)" followed by the property\'s doc text', cells[-1])
            if not (m and form and m.group(1) in groups):
                continue
            for name in groups[m.group(1)]:
                row = out[f"{owner}.{name}"] = {"signature": f"({form.group(1)})"}
                field = re.sub(r"^(?:set|with)_", "", name)
                if opening and field in docs:
                    row["doc"] = opening.group(1) + docs[field]
    return out


def same_as_table_above(part, owners, table):
    """Attributes given by reference to the table before them ("Attributes
    of `TopologicalTorsionCallParams`: `from_atoms`, ... with the kinds and
    docstrings of the table above."): each has the row of the attribute of
    that name of the class the table above is for."""
    out = {}
    lines = part.splitlines()
    for i, line in enumerate(lines):
        m = re.match(r"Attributes of `([A-Z][A-Za-z0-9]*)`: ((?:`[a-z_][a-z0-9_]*`(?:, | and )?)+),? with the kinds and "
                     r"docstrings of the table above", line)
        if not m or m.group(1) not in owners:
            continue
        above = next((x for x in reversed(lines[:i]) if x.strip() and not x.startswith("|")), "")
        source = re.match(r"Attributes of `([A-Z][A-Za-z0-9]*)`", above)
        if not source:
            continue
        for name in re.findall(r"`([a-z_][a-z0-9_]*)`", m.group(2)):
            row = table.get(f"{source.group(1)}.{name}")
            if row:
                out[f"{m.group(1)}.{name}"] = dict(row)
    return out


def method_doc_lists(part, owners):
    """Accessor methods given by a table of classes and their methods ("| class
    | method | returns |", a class named once for its rows, after a line
    saying every accessor is a method without arguments) or by a table of one
    class's methods ("`MmffProperties` (...). All accessors are methods" and
    "| method | result |", a row "`atom_type` (`atom_index`)" taking that
    argument), with their docstrings listed after the table ("Method doc
    texts: `energy` "...", `gradient` "..."", each for every class of the
    table that has the method)."""
    out = {}
    lines = part.splitlines()
    for (lead, header, rows), end in zip(table_rows(part), table_ends(part)):
        members = []
        found = doc_columns(header, lead)
        if header[:2] == ["class", "method"] and re.search(r"every accessor is a method without arguments|"
                                                            r"[Aa]ll accessors are methods taking no argument", lead[-1]):
            # A row for "both" stands for the two classes the other rows name.
            named = list(dict.fromkeys(n for cells in rows for n in re.findall(r"`([A-Z][A-Za-z0-9]*)`", cells[0])))
            classes = []
            for cells in rows:
                classes = re.findall(r"`([A-Z][A-Za-z0-9]*)`", cells[0]) or \
                    (named if cells[0] == "both" and len(named) == 2 else classes if cells[0] == "" else [])
                name = re.fullmatch(r"`([a-z_][a-z0-9_]*)`", cells[1])
                doc = cells[found[0]] if found and found[1] and len(cells) == len(header) else ""
                for cls in classes:
                    if cls in owners and name:
                        members.append((cls, name.group(1), []))
                        if re.fullmatch(r'"[^"]*"', doc):
                            out[f"{cls}.{name.group(1)}"] = {"doc": unquote(doc)}
        subject = re.match(r"`([A-Z][A-Za-z0-9]*)` \(.*All accessors are methods", lead[-1])
        if subject and subject.group(1) in owners and header[0] == "method":
            for cells in rows:
                m = re.fullmatch(r"`([a-z_][a-z0-9_]*)`((?: \(`[a-z_][a-z0-9_]*`\))?)", cells[0])
                if m:
                    members.append((subject.group(1), m.group(1), re.findall(r"`([a-z_][a-z0-9_]*)`", m.group(2))))
        if not members:
            continue
        after = next((x for x in lines[end:] if x.strip()), "")
        docs = dict(re.findall(r'`([a-z_][a-z0-9_]*)` "([^"]*)"', after)) if after.startswith("Method doc texts:") else {}
        for cls, name, args in members:
            row = out.setdefault(f"{cls}.{name}", {})
            row["signature"] = "(" + ", ".join(["$self"] + args) + ")"
            if name in docs:
                row["doc"] = docs[name]
    return out


def table_ends(part):
    """For each table of PART, in order, the index of the first line after it."""
    lines = part.splitlines()
    for i, line in enumerate(lines[:-1]):
        if line.startswith("|") and lines[i + 1].startswith("|---"):
            yield next((j for j in range(i + 2, len(lines)) if not lines[j].startswith("|")), len(lines))


def parenthesised_attribute_docs(files, classes):
    """Attribute docstrings written in parentheses after the attribute's
    name, in a list item or paragraph that opens with its class ("- Result class
    `CrippenTotals`: `logp` ("Wildman-Crippen octanol/water log partition
    coefficient.") and `molar_refractivity` ("...")"), or after its type
    ("`chains` (`int`, documentation "...")"); each attribute goes to the
    nearest class named before it on the line."""
    out = {}
    for file in files:
        for line in pathlib.Path(file).read_text().splitlines():
            # A list item or a paragraph that opens with its class.
            if not re.match(r"^(?:\s*[-*] (?:Result class |Python result classes[^:]*: )?)?`[A-Z][A-Za-z0-9]*`", line):
                continue
            cls = None
            # The doc may follow the attribute's type: "`chains` (`int`, documentation "...")".
            for m in re.finditer(r'`([A-Z][A-Za-z0-9]*)`|`([a-z_][a-z0-9_]*)` \((?:`[^`]*`, (?:documentation )?)?"([^"]*)"\)',
                                 line):
                if m.group(1):
                    cls = m.group(1)
                elif cls in classes:
                    out.setdefault(f"{cls}.{m.group(2)}", set()).add(m.group(3))
    # A name quoted with two different texts is left out.
    return {k: {"doc": v.pop()} for k, v in out.items() if len(v) == 1}


PROSE_SIGNATURE = re.compile(r'[Tt]ext signatures?:? (?:is |are |being )?((?:["`][a-z_][a-z0-9_]*\([^"`]*\)["`](?:,? (?:and |or )?)?)+)')
PROSE_DOC = re.compile(r'(?:[Dd]ocumentation|\bdoc(?:string)?)(?: text)?:? (".*)$')
LIST_ITEM = re.compile(r"^\s*(?:[-*]|\d+\.) ")
# The class a paragraph or list item is about: the one it opens with ("`X` is ...", "- A `X` object holds ...").
OPENING_CLASS = re.compile(r"^(?:\s*(?:[-*]|\d+\.) )?(?:(?:A|An|The) )?`([A-Z][A-Za-z0-9]*)` ")


def prose_forms(part, owners, default=None):
    """Text signatures stated in running text ('static method `new`, text
    signature "new(*, params=None)", documentation "..."'): each goes to the
    first of OWNERS that the paragraph leading to it names, or to the module
    where that paragraph speaks of a module function; a form whose owner is
    not named goes to DEFAULT, or is left out. A documentation text on the same line is the
    docstring of a line that states one form."""
    out = {}
    lead = ""
    for line in part.splitlines():
        if not line.strip() or line.startswith("|"):
            continue
        if not LIST_ITEM.match(line):
            lead = line
        forms = [f for m in PROSE_SIGNATURE.finditer(line) for f in FORM.findall(m.group(1))]
        # "name($self)" written for every plain form of a family is a pattern, not a method.
        forms = [f for f in forms if f[0] != "name" or "`name`" in line]
        if not forms or re.search(r"each text signature is", line):
            continue
        scope = lead if LIST_ITEM.match(line) else line[:line.find("text signature")]
        line_owners = owners
        qualified = re.findall(r"`([A-Z][A-Za-z0-9]*)\.([a-z_0-9]+)`", line)
        if len(forms) == 1 and (forms[0][0] in {n for _, n in qualified}):
            cls = next(c for c, n in qualified if n == forms[0][0])
            scope = f"`{cls}`"
            line_owners = owners + [cls]
        if re.search(r"module function|function of the (?:extension )?module", scope, re.I):
            prefix = ""
        else:
            named = [n for n in dict.fromkeys(re.findall(r"`([A-Z][A-Za-z0-9]*)`", scope)) if n in line_owners]
            # Else the default owner, or the one class of a section about one class.
            fallback = default or (owners[0] if len(owners) == 1 else None)
            if not named:
                # Only methods fall to the fallback owner; a static form names its class.
                forms = [f for f in forms if f[1].startswith("$self")] if fallback else []
                if not forms:
                    continue
            prefix = f"{(named or [fallback])[0]}."
        for name, args in forms:
            out.setdefault(f"{prefix}{name}", {}).setdefault("signature", f"({args})")
        doc = PROSE_DOC.search(line[line.find("text signature"):])
        if doc and len({n for n, _ in forms}) == 1:
            text = unquote(doc.group(1))
            whole = re.match(r'"[^"]*"(?:[.;,)]|$)', doc.group(1))
            if text is not None:
                out[f"{prefix}{forms[0][0]}"]["doc" if whole and not re.match(r'"[^"]*" followed', doc.group(1))
                                               else "doc_begins"] = text
    return out


CLASS_FORM = re.compile(r'"([A-Z][A-Za-z0-9]*)\(([^"]*?)\)(\\n--\\n\\n((?:[^"\\]|\\.)*))?"')
# Words that mark the quoted forms of a line as a value's text
# representation rather than its class's constructor, unless the sentence
# that leads to the form calls it a signature.
REPRESENTATION = re.compile(r"\b(?:repr|representation|debug|shows|example|returns|reads|constant text|gives?)\b|\bstr\(",
                            re.I)
SIGNATURE_WORD = re.compile(r"signature|constructor|at their defaults", re.I)


def registered_classes(part):
    """The classes the registration section adds ("classes `A`, `B`")."""
    names = set()
    for m in re.finditer(r"(?<!exception )\bclass(?:es)?\b[^`;]{0,40}?((?:`[A-Za-z0-9]+`(?:, )?)+)", part):
        names.update(re.findall(r"`([A-Za-z0-9]+)`", m.group(1)))
    return names


def class_constructors(files, classes=None):
    forms, docs = {}, {}
    for file in files:
        for line in pathlib.Path(file).read_text().splitlines():
            for m in CLASS_FORM.finditer(line):
                name, args, with_doc, doc = m.groups()
                # "=false" is how a value's text shows a flag; a Python signature writes False.
                if "{" in args or re.search(r"=(?:true|false)\b", args) or (classes is not None and name not in classes):
                    continue
                before = re.split(r"\. (?=[A-Z`])", line[:m.start()])[-1]
                if not with_doc and REPRESENTATION.search(line) and not SIGNATURE_WORD.search(before):
                    continue
                forms.setdefault(name, set()).add(f"({args})")
                if with_doc:
                    docs.setdefault(name, set()).add(doc.replace("\\n", "\n").replace('\\"', '"'))
    out = {}
    for name, found in sorted(forms.items()):
        starred = [f for f in found if f.startswith("(*") or ", *," in f]
        if len(found) > 1 and len(starred) == 1:
            # A representation restating the values beside the constructor.
            found = set(starred)
        if len(found) > 1:
            print(f"{name}: {len(found)} different forms: {sorted(found)}", file=sys.stderr)
            continue
        (form,) = found
        out[name] = {"signature_elided": form} if "..." in form else {"signature": form}
        if len(docs.get(name, ())) == 1:
            (out[name]["doc"],) = docs[name]
        elif name in docs:
            print(f"{name}: {len(docs[name])} different docstrings", file=sys.stderr)
    return out


CLASS_DOC = re.compile(r'(?:[Cc]lass (?:doc(?:string|umentation)?)(?: text| string)?(?: \(no text signature\))?'
                       r'(?: is| reads)?:?|documented as|the documentation calls it an?|is the documented) "((?:[^"\\]|\\.)*)"')


def class_docs(files, classes):
    """The first text of each class docstring that running text quotes
    ('`X` ... class doc "..."', 'Class documentation: "..."'), for the class
    its sentence names first, or, for a line that opens with the class doc,
    the one the paragraph before names first, or the class a paragraph opens
    with ("`X` is ..."); a class doc whose class is not named so is left
    out. Kept as the beginning of the docstring: the option classes'
    docstrings go on with the common paragraph."""
    found = {}
    for file in files:
        lead = previous = ""
        # The class the latest paragraph opening with one is about, within one section.
        topic = None
        for line in pathlib.Path(file).read_text().splitlines():
            if line.startswith("# "):
                topic = None
            if line.strip() and not LIST_ITEM.match(line) and not line.startswith("|"):
                previous, lead = lead, line
                topic = OPENING_CLASS.match(line).group(1) if OPENING_CLASS.match(line) else topic
            start = 0
            for m in CLASS_DOC.finditer(line):
                sentence = re.split(r"\. (?=[A-Z`*])", line[start:m.start()])[-1]
                named = [n for n in re.findall(r'`([A-Z][A-Za-z0-9]*)`|"([A-Z][A-Za-z0-9]*)\(', sentence)
                         for n in n if n in classes]
                if not named and re.sub(r"^- ", "", line).startswith(m.group(0)[:5]):
                    # A line of its own opening with the class doc: the paragraph before names the class.
                    named = [n for n in re.findall(r"`([A-Z][A-Za-z0-9]*)`", previous if lead == line else lead)
                             if n in classes]
                subject = OPENING_CLASS.match(line)
                if not named and subject and subject.group(1) in classes:
                    named = [subject.group(1)]
                if not named and topic in classes and line[:m.start()].endswith("The "):
                    # "The class doc text is ...": the class the paragraphs are about.
                    named = [topic]
                start = m.end()
                text = m.group(1).replace("\\n", "\n").replace('\\"', '"')
                # A quoted signature or the shared "Declared values: " lead is not the class's own text.
                if named and not re.match(r"[A-Z][A-Za-z0-9]*\(", text) and text != "Declared values: ":
                    found.setdefault(named[0], set()).add(text)
    out = {}
    for name, texts in found.items():
        if len(texts) == 1:
            out[name] = texts.pop()
        else:
            print(f"{name}: {len(texts)} different class docs: {sorted(texts)}", file=sys.stderr)
    return out


def constructor_parameters(part, owners):
    """The parameter names of each owner's constructor form quoted in PART."""
    found = {}
    for m in re.finditer(r'"([A-Z][A-Za-z0-9]*)\(([^"]*)\)"', part):
        if m.group(1) in owners:
            arguments = m.group(2)
            while re.search(r"\([^()]*\)", arguments):
                # A default that is itself a call names no parameter of this class.
                arguments = re.sub(r"\([^()]*\)", "", arguments)
            found.setdefault(m.group(1), set()).update(
                re.findall(r"(?:^|, )(?:\*, )?([a-z_][a-z0-9_]*)(?==|,|$)", arguments))
    return found


# Counts the text writes in words ("three classes").
NUMBER_WORDS = {"two": 2, "three": 3, "four": 4, "five": 5, "six": 6}


def shared_field_rows(part, owners):
    """Field documentation tables whose rows name their class ("`C.field`")
    or stand for every class of the section whose constructor takes that
    field ("`n_jobs` (three classes)", "`width`, `height`" with the two
    texts in order, '"A" and "B"'). A row standing for several classes is
    kept only when the count it states matches the constructors found."""
    parameters = constructor_parameters(part, owners)
    out = {}
    for lead, header, rows in table_rows(part):
        if header[0] not in NAME_COLUMNS or not doc_columns(header, lead):
            continue
        doc_at, _ = doc_columns(header, lead)
        for cells in rows:
            if len(cells) != len(header):
                continue
            texts = re.fullmatch(r'"([^"]*)"(?: and "([^"]*)")?', cells[doc_at])
            if not texts:
                continue
            texts = [t for t in texts.groups() if t is not None]
            own = re.fullmatch(r"`([A-Z][A-Za-z0-9]*)\.([a-z_][a-z0-9_]*)`", cells[0])
            if own and own.group(1) in owners:
                if len(texts) == 1:
                    out[f"{own.group(1)}.{own.group(2)}"] = {"doc": texts[0]}
                continue
            shared = re.fullmatch(r"((?:`[a-z_][a-z0-9_]*`(?:, )?)+)(?: \(([a-z]+) classes\))?", cells[0])
            if not shared:
                continue
            names = re.findall(r"`([a-z_][a-z0-9_]*)`", shared.group(1))
            if len(texts) not in (1, len(names)):
                continue
            for index, name in enumerate(names):
                classes = sorted(c for c, params in parameters.items() if name in params)
                stated = NUMBER_WORDS.get(shared.group(2))
                if not classes or (stated and stated != len(classes)) or (not stated and len(classes) > 1):
                    continue
                for cls in classes:
                    out.setdefault(f"{cls}.{name}", {"doc": texts[index if len(texts) > 1 else 0]})
    return out


QUOTED = r'"((?:[^"\\]|\\.)*)"'
# "`X` ... class doc reads "..."", "`X`, doc text "..."", "`X` (documentation "...""
NAMED_DOC = re.compile(r"`([A-Z][A-Za-z0-9]*)`([^`\"]{0,80}?\b(?:doc|docstring|documentation)(?: text| string)?"
                       r"(?: reads| is| opens with(?: the [a-z ]+?)?)?):?,? " + QUOTED)
# "Class doc of `X`: "..."", "The class doc of `X` opens with "..." and that of `Y` with "...""
DOC_OF = re.compile(r"(?:[Cc]lass doc(?:string)?|that) of `([A-Z][A-Za-z0-9]*)`(: | opens with | with )" + QUOTED)
# "Class docstrings: `A` "..."; `B` "...""
PAIR_LEAD = re.compile(r"[Cc]lass doc(?:s|strings|umentation texts| texts)\b[^:\"]*: ")
PAIR = re.compile(r"`([A-Z][A-Za-z0-9]*)` " + QUOTED)
# "- `X`: "..."": a list item of a class and its doc
LIST_NAMED = re.compile(r"^- `([A-Z][A-Za-z0-9]*)`: " + QUOTED)
# "Class `X`, doc (four lines, the second empty):" and the quoted lines below it
LINES_DOC = re.compile(r"^Class `([A-Z][A-Za-z0-9]*)`, doc \([a-z]+ lines[^)]*\):$")
# The quoted text is only the start of the doc: more follows it, or the lead says it opens the doc.
GOES_ON = re.compile(r"^\s*(?:,\s*)?(?:and |then )?(?:followed by|an empty line|then|, then)")
OPENS = re.compile(r"\b(?:opens|begins|first (?:line|paragraph))\b")


def unescaped(text):
    return text.replace("\\n", "\n").replace('\\"', '"')


# A class doc stated without naming its class: "The class doc text is "..."", "- Class documentation: "...""
UNNAMED_CLASS_DOC = re.compile(r"(?:^(?:- )?|\. )(?:The class (?:doc(?:string)?(?: text)?|documentation(?: string)?) is"
                               r"|Class doc(?: text)?:|Class documentation(?: string)?:) " + QUOTED)


def class_column_tables(part, owners):
    """Tables with one column per class ("| | `A` | `B` |", "| method |
    `A` | `B` |"): a row "class docstring" gives each class its doc, a row
    "`m` docstring" or "`m`" the doc of each class's member `m`, "the same"
    repeating the column before. A member the section's signature table
    lists takes that signature on each class of the columns."""
    signatures = {}
    for lead, header, rows in table_rows(part):
        if header[0] in NAME_COLUMNS and "text signature" in header:
            at = header.index("text signature")
            for cells in rows:
                m = re.fullmatch(r'"([a-z_][a-z0-9_]*)\((.*)\)"', cells[at]) if len(cells) == len(header) else None
                if m:
                    signatures[m.group(1)] = f"({m.group(2)})"
    out = {}
    for lead, header, rows in table_rows(part):
        if (header[0] and header[0] not in NAME_COLUMNS) or len(header) < 3:
            continue
        # table_rows lower-cases the header; take the class names from the source line.
        line = next((x for x in part.splitlines() if x.startswith("|") and
                     [c.strip().lower() for c in x.strip().strip("|").split("|")] == header), "")
        classes = [re.fullmatch(r"`([A-Z][A-Za-z0-9]*)`", c.strip()) for c in line.strip().strip("|").split("|")[1:]]
        if not all(classes) or not {c.group(1) for c in classes} <= set(owners):
            continue
        for cells in rows:
            member = re.fullmatch(r"(?:class|`([a-z_][a-z0-9_]*)`)(?: docstring)?", cells[0])
            if not member or len(cells) != len(header) or (not header[0]) != cells[0].endswith("docstring"):
                continue
            text = None
            for cls, cell in zip(classes, cells[1:]):
                quoted = re.fullmatch(r'"([^"]*)"', cell)
                text = quoted.group(1) if quoted else (text if cell == "the same" else None)
                if text is not None:
                    key = cls.group(1) + (f".{member.group(1)}" if member.group(1) else "")
                    out[key] = {"doc": text}
                    if member.group(1) in signatures:
                        out[key]["signature"] = signatures[member.group(1)]
    return out


# "The three option classes share one further doc paragraph, placed after ...: "..."",
# "Each option-class doc continues, after its first sentence, with "\n\n...""
OPTION_PARAGRAPH = re.compile(r"(?:[Tt]he (\w+) option classes share one further doc paragraph[^:\"]*: |"
                              r"Each option-class doc continues,? after its first sentence,? with )" + QUOTED)
# A class doc cell: the doc's first sentence, perhaps after the class's text signature
# ('text signature "X(a=1)", then "..."', '"X(a=1)", then "..."').
SIGNED_DOC_CELL = re.compile(r'(?:(?:text signature )?"([A-Z][A-Za-z0-9]*)\(([^"]*)\)", then )?' + QUOTED)


def option_class_docs(part, owners):
    """Class docs of option classes given in a class doc table as their
    first sentence, where the section says every option class's doc goes on
    with one paragraph: each option class of the table (one whose cell or
    the section quotes its constructor form) has the sentence followed by
    that paragraph, and the text signature its cell quotes. A stated number
    of option classes must match those found."""
    stated = OPTION_PARAGRAPH.search(part)
    if not stated:
        return {}
    paragraph = unescaped(stated.group(2))
    if not paragraph.startswith("\n"):
        paragraph = "\n\n" + paragraph
    # A quoted form showing values ("X(a={})") is a representation, not a constructor.
    constructed = {m.group(1) for m in re.finditer(r'"([A-Z][A-Za-z0-9]*)\(([^"{]*)\)"', part)}
    out = {}
    for lead, header, rows in table_rows(part):
        found = doc_columns(header, lead)
        if len(header) != 2 or header[0] not in CLASS_COLUMNS or not found:
            continue
        for cells in rows:
            cls = re.fullmatch(r"`([A-Z][A-Za-z0-9]*)`", cells[0])
            cell = SIGNED_DOC_CELL.fullmatch(cells[found[0]]) if len(cells) == len(header) else None
            if not cls or not cell or cls.group(1) not in owners or cell.group(1) not in (None, cls.group(1)):
                continue
            if cell.group(1) is None and cls.group(1) not in constructed:
                continue
            row = out[cls.group(1)] = {"doc": unescaped(cell.group(3)) + paragraph}
            if cell.group(1):
                row["signature_elided" if "..." in cell.group(2) else "signature"] = f"({cell.group(2)})"
    if stated.group(1) and NUMBER_WORDS.get(stated.group(1)) != len(out):
        return {}
    return out


# A class doc described piece by piece after its text signature ("The class doc is the text signature
# `X(a=1)`, a line "--", an empty line, "..." and the paragraph common to the option classes ("..." and
# "..." on two lines)."), or with the signature quoted as a paragraph of its own between "Class doc: the
# text signature" and the paragraph "then the line "--", an empty line and ...".
DESCRIBED_DOC = re.compile(r'(?:(?:^|\. )The class doc is the text signature `([A-Z][A-Za-z0-9]*)\(([^`]*)\)`(.*?)\.?|'
                           r'^Class doc: the text signature\n\n"([A-Z][A-Za-z0-9]*)\(([^"]*)\)"\n\nthen (.*?)\.?)$', re.M)
# Only the doc's beginning described, after an item of the class's text signature ("- `X(a=1)`: ... The class
# doc begins with that text signature, then the line "..." and ..."), the line "--" and an empty line implied.
DESCRIBED_BEGINNING = re.compile(r'^- `([A-Z][A-Za-z0-9]*)\(([^`]*)\)`: .*?\bThe class doc begins with that text signature, '
                                 r'then (.*?)\.?$', re.M)
DOC_PIECE = re.compile(r'(?P<separator>(?:a|the) line "--")|(?P<empty>an empty line)|the line "(?P<line>[^"]*)"|'
                       r'the (?:\w+ )?lines (?P<lines>(?:"[^"]*"(?:,? and |, )?)+)|'
                       r'the paragraph common to the option classes \((?P<common>"[^"]*" and "[^"]*") on two lines\)|'
                       r'"(?P<quoted>[^"]*)"')
# What may stand between the pieces: joining words, a remark in parentheses, the prose's introduction.
BETWEEN_PIECES = re.compile(r"(?:,|\band\b|\s|\([^\"()]*\)|this prose[^:\"]*:)*")


def described_lines(description):
    """The lines a description of a doc gives, piece by piece, and whether
    every piece of it is one this reads."""
    lines, end = [], 0
    for piece in DOC_PIECE.finditer(description):
        if not BETWEEN_PIECES.fullmatch(description[end:piece.start()]):
            break
        end = piece.end()
        if piece.group("separator"):
            lines.append("--")
        elif piece.group("empty"):
            lines.append("")
        elif piece.group("common"):
            # A paragraph of its own: an empty line before it.
            lines += ([""] if lines and lines[-1] else []) + re.findall(r'"([^"]*)"', piece.group("common"))
        else:
            lines += re.findall(r'"([^"]*)"', piece.group("lines")) if piece.group("lines") else \
                [piece.group("line") if piece.group("line") is not None else piece.group("quoted")]
    return lines, bool(BETWEEN_PIECES.fullmatch(description[end:]))


def described_class_docs(part, owners):
    """Class docs the text describes piece by piece after the class's text
    signature (the line "--", an empty line, quoted lines, "the three lines
    "...", "..." and "..."", the paragraph common to the option classes):
    the signature and the doc the pieces make, where every piece of the
    description is one of these; where the text describes only how the doc
    begins, the lines up to the first piece it does not quote."""
    out = {}
    for m in DESCRIBED_DOC.finditer(part):
        cls, args, rest = m.group(1, 2, 3) if m.group(1) else m.group(4, 5, 6)
        lines, complete = described_lines(rest)
        if cls in owners and complete and lines[:2] == ["--", ""]:
            out[cls] = {"signature": f"({args})", "doc": "\n".join(lines[2:])}
    for m in DESCRIBED_BEGINNING.finditer(part):
        lines, _ = described_lines(m.group(3))
        if m.group(1) in owners and lines:
            out[m.group(1)] = {"signature": f"({m.group(2)})", "doc_begins": "\n".join(lines)}
    return out


# "- `X`: a (64-bit float), b (optional ...), c (boolean)."
CLASS_FIELD_ITEM = re.compile(r"^[ \t]*- `([A-Z][A-Za-z0-9]*)`: (.*)$", re.M)
# 'attribute doc texts: `a` "...", `b` "..."' and "- a: ... (doc "...")."
FIELD_DOC_LIST = re.compile(r'attribute doc texts: ((?:`[a-z_][a-z0-9_]*` "[^"]*"(?:, )?)+)')
FIELD_DOC_ITEM = re.compile(r'^[ \t]*- ([a-z_][a-z0-9_]*): [^"\n]*\(doc "([^"]*)"\)', re.M)


def listed_field_docs(part, owners):
    """Attribute docs given by field name alone, in a list of attribute doc
    texts or a list item per field ending '(doc "...")', for each class whose
    list item names its fields ("- `X`: a (64-bit float), b, c (boolean).")."""
    docs = dict(FIELD_DOC_ITEM.findall(part))
    for m in FIELD_DOC_LIST.finditer(part):
        docs.update(re.findall(r'`([a-z_][a-z0-9_]*)` "([^"]*)"', m.group(1)))
    out = {}
    for m in CLASS_FIELD_ITEM.finditer(part):
        if m.group(1) not in owners:
            continue
        # The item's first sentence, without the kinds in parentheses.
        fields = re.split(r"\. (?=[A-Z])", m.group(2))[0]
        while re.search(r"\([^()]*\)", fields):
            fields = re.sub(r"\([^()]*\)", "", fields)
        for name in re.findall(r"(?:^|, )([a-z_][a-z0-9_]*)\b", fields):
            if name in docs:
                out[f"{m.group(1)}.{name}"] = {"doc": docs[name]}
    return out


# "`id`, shared by `A`, `B` and `C`, docstring "...": ..."
SHARED_MEMBER = re.compile(r'^`([a-z_][a-z0-9_]*)`, shared by ((?:`[A-Z][A-Za-z0-9]*`(?:,? and |, )?)+), '
                           r'docstring "([^"]*)"', re.M)


def shared_member_docs(part, owners):
    """A member a paragraph gives several classes at once, with its
    docstring, for each of them; in a section whose members all take no
    argument, with the signature "($self)"."""
    out = {}
    no_arguments = ACCESSORS_WITHOUT_ARGUMENTS.search(part)
    for m in SHARED_MEMBER.finditer(part):
        for cls in re.findall(r"`([A-Z][A-Za-z0-9]*)`", m.group(2)):
            if cls in owners:
                out[f"{cls}.{m.group(1)}"] = ({"signature": "($self)"} if no_arguments else {}) | {"doc": m.group(3)}
    return out


def docs_by_reference(part, owners, table):
    """Members whose doc cell refers to another member ("as for
    `ResidueInfo.code`", or "as for `BioAtomRow`" for its member of the same
    name): the doc that TABLE holds for that member, for the class the line
    before the table names."""
    out = {}
    for lead, header, rows in table_rows(part):
        found = doc_columns(header, lead)
        named = [n for n in re.findall(r"`([A-Z][A-Za-z0-9]*)`", lead[-1]) if n in owners]
        if header[0] not in NAME_COLUMNS or not found or not named:
            continue
        for cells in rows:
            name = re.match(r"`([a-z_][a-z0-9_]*)`", cells[0])
            source = re.fullmatch(r"as for `([A-Z][A-Za-z0-9]*)(?:\.([a-z_][a-z0-9_]*))?`", cells[found[0]]) \
                if len(cells) == len(header) else None
            if not name or not source:
                continue
            row = table.get(f"{source.group(1)}.{source.group(2) or name.group(1)}", {})
            if "doc" in row:
                out[f"{named[0]}.{name.group(1)}"] = {"doc": row["doc"]}
    return out


NAMED_TUPLE = re.compile(r'`([A-Z][A-Za-z0-9]*)` is a named tuple class made by `namedtuple` of the standard module '
                         r'`collections`, with the type name "\1", the fields ((?:`[a-z_][a-z0-9_]*`(?:,? and |, )?)+)')


def named_tuple_classes(part, owners):
    """Classes the text says the standard library's `namedtuple` makes, with
    the docs that function gives: the class doc is its name and fields in
    call form, and each field is "Alias for field number N"."""
    out = {}
    for m in NAMED_TUPLE.finditer(part):
        if m.group(1) not in owners:
            continue
        fields = re.findall(r"`([a-z_][a-z0-9_]*)`", m.group(2))
        out[m.group(1)] = {"doc": f"{m.group(1)}({', '.join(fields)})"}
        for number, field in enumerate(fields):
            out[f"{m.group(1)}.{field}"] = {"doc": f"Alias for field number {number}"}
    return out


def titled_subject(part, owners):
    """The one owner the section's title names ("Part N: MorganParams attributes")."""
    title = part.split("\n", 1)[0]
    named = [o for o in owners if re.search(rf"\b{o}\b", title)]
    # A title of several things ("... classes and the X enumeration") is not about X alone.
    return named[0] if len(named) == 1 and not re.search(r"\b(?:classes|and)\b", title) else None


def section_subject(part, owners):
    """The owner a section is about: the one its first paragraph opens with."""
    subject = re.search(r"^`([A-Z][A-Za-z0-9]*)` ", part.split("**Purpose and setting**", 1)[-1], re.M)
    return subject.group(1) if subject and subject.group(1) in owners else None


def signature_and_doc_cells(part, owners):
    """Method tables whose cell gives the text signature and the doc side by
    side ('"energy($self)"; "Evaluate ..."'), "\\n" standing for a line
    break, for the owner the line before the table names, or the one the
    section is about."""
    out = {}
    for lead, header, rows in table_rows(part):
        if header[0] not in NAME_COLUMNS:
            continue
        named = [n for n in re.findall(r"`([A-Z][A-Za-z0-9]*)`", lead[-1]) if n in owners]
        owner = named[0] if named else (owners[0] if len(owners) == 1 else section_subject(part, owners))
        if not owner:
            continue
        for cells in rows:
            name = re.fullmatch(r"`([a-z_][a-z0-9_]*)`", cells[0])
            for column, cell in zip(header[1:], cells[1:]):
                m = re.fullmatch(r'"([a-z_][a-z0-9_]*)\((.*?)\)"[;,] "((?:[^"\\]|\\.)*)"', cell)
                if name and m and m.group(1) == name.group(1):
                    out[f"{owner}.{m.group(1)}"] = {"signature": f"({m.group(2)})", "doc": unescaped(m.group(3))}
                # In a "text signature / doc" column an attribute has its doc alone.
                alone = re.fullmatch(r'"((?:[^"\\]|\\.)*)"', cell)
                if name and alone and column == "text signature / doc" and not re.match(r"[a-z_]+\(", alone.group(1)):
                    out[f"{owner}.{name.group(1)}"] = {"doc": unescaped(alone.group(1))}
    return out


def plain_field_tables(part, owners):
    """Field tables with a column of attribute documentation ("meaning
    (attribute docstring)"), naming each field with or without backquotes,
    for the owner the line before the table names."""
    out = {}
    for lead, header, rows in table_rows(part):
        at = next((i for i, h in enumerate(header)
                   if re.fullmatch(r"meaning \(attribute (?:documentation|docstring|doc text)\)", h)), None)
        if header[0] not in ("field", "keyword") or at is None:
            continue
        named = [n for n in re.findall(r"`([A-Z][A-Za-z0-9]*)`", lead[-1]) if n in owners]
        if not named:
            continue
        for cells in rows:
            text = re.fullmatch(r'"([^"]*)"', cells[at]) if len(cells) == len(header) else None
            name = re.fullmatch(r"`?([a-z_][a-z0-9_]*)`?", cells[0])
            if text and name:
                out[f"{named[0]}.{name.group(1)}"] = {"doc": text.group(1)}
    return out


def item_documentation(part, owners):
    """List items of a one-class section documenting several members at
    once: 'Static methods `new` and `default`: ... Documentation of both:
    "..."', and 'Documentation: "S" (`m`), and the same sentence with "b",
    "c" in place of "a" for the other N', which gives the item's other
    members, in the order it names them, the sentence with their words."""
    owner = owners[0] if len(owners) == 1 else section_subject(part, owners)
    out = {}
    if not owner:
        return out
    for line in part.splitlines():
        if not LIST_ITEM.match(line):
            continue
        head = line.split(":", 1)[0]
        names = re.findall(r"`([a-z_][a-z0-9_]*)`", head)
        both = re.search(r'Documentation of (?:both|all \w+|each): "([^"]*)"', line)
        if both and names:
            for name in names:
                out[f"{owner}.{name}"] = {"doc": both.group(1)}
        varied = re.search(r'Documentation: "([^"]*)" \(`([a-z_][a-z0-9_]*)`\), and the same sentence with '
                           r'((?:"[^"]*"(?:, | or | and )?)+) in place of "([^"]*)" for the other', line)
        if varied and varied.group(2) in names:
            sentence, first, words, original = varied.groups()
            others = [n for n in names if n != first]
            words = re.findall(r'"([^"]*)"', words)
            if len(words) == len(others) and original in sentence:
                out[f"{owner}.{first}"] = {"doc": sentence}
                for name, word in zip(others, words):
                    out[f"{owner}.{name}"] = {"doc": sentence.replace(original, word)}
    return out


def signed_member_tables(part, owners):
    """Member tables whose first cell gives the name and its text signature
    ('static method `from_bits_retain`, text signature "from_bits_retain(bits)"'),
    with a quoted documentation column, for every owner the line before the
    table names ("Flag classes, `A` and `B` alike:")."""
    out = {}
    for lead, header, rows in table_rows(part):
        if header[0] not in NAME_COLUMNS or "documentation" not in header:
            continue
        at = header.index("documentation")
        classes = [n for n in re.findall(r"`([A-Z][A-Za-z0-9]*)`", lead[-1]) if n in owners]
        for cells in rows:
            if len(cells) != len(header):
                continue
            m = re.fullmatch(r'(?:static method )?`([a-z_][a-z0-9_]*)`, text signature "([a-z_][a-z0-9_]*)\((.*)\)"',
                             cells[0])
            text = re.fullmatch(r'"([^"]*)"', cells[at])
            if m and text and m.group(1) == m.group(2):
                for cls in classes:
                    out[f"{cls}.{m.group(1)}"] = {"signature": f"({m.group(3)})", "doc": text.group(1)}
    return out


# A list of class forms ('- "A(x=1)"'), then 'The class sentences are "...", "..." and "..."' and
# '`new`'s docstring is "...", "..." or "..."', one text per listed class in its order.
LISTED_FORM = re.compile(r'^- "([A-Z][A-Za-z0-9]*)\(([^"]*)\)"', re.M)
CLASS_SENTENCES = re.compile(r'[Tt]he class sentences are ((?:"[^"]*"(?:, | and )?)+)')
NEW_DOCS = re.compile(r'`new`\'s docstring is ((?:"[^"]*"(?:, | or )?)+)')


def listed_class_forms(part, owners):
    """Classes whose text signatures the section lists one per item, with
    the first sentence of each class doc and the doc of its static `new`
    (which takes the class's parameters) given as lists in the same order."""
    forms = [(m.group(1), m.group(2)) for m in LISTED_FORM.finditer(part)]
    sentences = CLASS_SENTENCES.search(part)
    new_docs = NEW_DOCS.search(part)
    out = {}
    if not forms or not sentences or not new_docs:
        return out
    sentences = re.findall(r'"([^"]*)"', sentences.group(1))
    new_docs = re.findall(r'"([^"]*)"', new_docs.group(1))
    if not len(forms) == len(sentences) == len(new_docs):
        return out
    for (cls, args), sentence, new_doc in zip(forms, sentences, new_docs):
        if cls in owners:
            form = {"signature_elided" if "..." in args else "signature": f"({args})"}
            out[cls] = dict(form, doc_begins=sentence)
            out[f"{cls}.new"] = dict(form, doc=new_doc)
    return out


# 'It ... sets on `read`: `__doc__` = "Return the {} context ..." with `name`, its underscores replaced by spaces'
ACCESSOR_DOC = re.compile(r'`__doc__` = "([^"]*\{\}[^"]*)" with `name`, its underscores replaced by spaces')
# 'defines one class, `X`, derived from `B`:', its items 'class documentation: "..."' and '`m(self)`, documented "..."'
DEFINED_CLASS = re.compile(r"defines one class, `([A-Z][A-Za-z0-9]*)`, derived from `([A-Za-z]+)`:$")


def defined_in_python(part, owners):
    """What the text says a piece of Python source defines: a class with its
    base, its class documentation and the documented methods its items
    list; and the accessor methods a table places on classes ("| Class |
    Method | Returns the attribute |"), documented by the accessor template
    with the method's name (underscores as spaces) in place of the braces."""
    out = {}
    lines = part.splitlines()
    for i, line in enumerate(lines):
        m = DEFINED_CLASS.search(line)
        if not m or m.group(1) not in owners:
            continue
        cls = m.group(1)
        out[cls] = {"base": m.group(2)}
        for item in lines[i + 1:]:
            if not item.startswith("   - "):
                break
            doc = re.match(r'\s+- class documentation: "([^"]*)"', item)
            method = re.match(r'\s+- `([a-z_][a-z0-9_]*)\(self[^`]*\)`, documented "([^"]*)"', item)
            if doc:
                out[cls]["doc"] = doc.group(1)
            elif method:
                out[f"{cls}.{method.group(1)}"] = {"doc": method.group(2)}
    template = ACCESSOR_DOC.search(part)
    for lead, header, rows in table_rows(part) if template else ():
        if header != ["class", "method", "returns the attribute"]:
            continue
        for cells in rows:
            cls, name = re.fullmatch(r"`([A-Z][A-Za-z0-9]*)`", cells[0]), re.fullmatch(r"`([a-z_][a-z0-9_]*)`", cells[1])
            if cls and name and cls.group(1) in owners:
                out[f"{cls.group(1)}.{name.group(1)}"] = {
                    "doc": template.group(1).replace("{}", name.group(1).replace("_", " "))}
    return out


def signature_field_tables(part, owners):
    """Field tables whose first column gives each class as its quoted text
    signature ("| class and text signature | field | ... | attribute doc |"),
    the rows below with an empty first cell going on with that class; the
    doc column gives each field's attribute docstring."""
    out = {}
    for lead, header, rows in table_rows(part):
        found = doc_columns(header, lead)
        if header[0] != "class and text signature" or not found:
            continue
        cls = None
        for cells in rows:
            if len(cells) != len(header):
                continue
            form = re.match(r'"([A-Z][A-Za-z0-9]*)\(', cells[0])
            cls = form.group(1) if form else (cls if cells[0] == "" else None)
            field = re.fullmatch(r"`([a-z_][a-z0-9_]*)`", cells[1])
            text = unquote(cells[found[0]])
            if cls in owners and field and text is not None:
                whole = found[1] and re.fullmatch(r'"[^"]*"', cells[found[0]])
                out[f"{cls}.{field.group(1)}"] = {"doc" if whole else "doc_begins": text}
    return out


# "The class also has `info_string` without arguments ("..."), ... and `with_json`, taking one argument `json` ("...")."
MEMBER_WITH_ARGUMENTS = re.compile(r'`([a-z_][a-z0-9_]*)`(?: without arguments|, taking one argument `([a-z_][a-z0-9_]*)`) '
                                   r'\("([^"]*)"\)')


def class_also_has(part, owners):
    """Methods a sentence gives the section's one class ("The class also has
    `a` without arguments ("..."), `b`, taking one argument `x` ("...")"),
    each with its arguments and the doc in parentheses."""
    out = {}
    if len(owners) != 1:
        return out
    for line in part.splitlines():
        at = line.find("The class also has ")
        if at < 0:
            continue
        for m in MEMBER_WITH_ARGUMENTS.finditer(line, at):
            arguments = ", ".join(["$self"] + ([m.group(2)] if m.group(2) else []))
            out[f"{owners[0]}.{m.group(1)}"] = {"signature": f"({arguments})", "doc": m.group(3)}
    return out


def behaviour_tables(part, owners):
    """Member tables ("| member | behaviour |") after a line naming their
    class, whose member cell is a quoted text signature and whose behaviour
    cell ends with the member's doc ('...; doc "..."')."""
    out = {}
    for lead, header, rows in table_rows(part):
        if header != ["member", "behaviour"]:
            continue
        classes = [n for n in re.findall(r"`([A-Z][A-Za-z0-9]*)`", lead[-1]) if n in owners][:1]
        for cells in rows:
            form = re.fullmatch(r'"([a-z_][a-z0-9_]*)\(([^"]*)\)"', cells[0])
            doc = re.search(r'; doc "([^"]*)"$', cells[-1])
            if len(cells) == len(header) and form and doc:
                for cls in classes:
                    out[f"{cls}.{form.group(1)}"] = {"signature": f"({form.group(2)})", "doc": doc.group(1)}
    return out


def section_subject_docs(part, owners):
    """The class doc a section states without naming a class, for the class
    the section is about: the owner its first paragraph opens with."""
    subject = section_subject(part, owners)
    if not subject:
        return {}
    texts, lead = set(), ""
    for line in part.splitlines():
        if line.strip() and not LIST_ITEM.match(line) and not line.startswith("|"):
            lead = line
        # A list under a paragraph naming another class describes that class.
        if LIST_ITEM.match(line) and set(re.findall(r"`([A-Z][A-Za-z0-9]*)`", lead)) & (set(owners) - {subject}):
            continue
        # So does a paragraph or item that opens with another class.
        opening = OPENING_CLASS.match(line)
        if opening and opening.group(1) in set(owners) - {subject}:
            continue
        for m in UNNAMED_CLASS_DOC.finditer(line):
            texts.add(("doc_begins" if GOES_ON.match(line[m.end():]) else "doc", unescaped(m.group(1))))
    if len(texts) != 1:
        return {}
    ((key, text),) = texts
    return {subject: {key: text}}


def named_class_docs(files, classes):
    """Class docstrings that running text quotes beside the class's own
    name: '`X` (documentation "...")', '`X`, doc text "..."', 'Class doc of
    `X`: "..."', a 'Class docstrings: `A` "..."; `B` "..."' list, and a class
    doc given as quoted lines below 'Class `X`, doc (N lines ...):', an
    empty line between paragraphs. A text that more text follows (", an
    empty line and ...", "followed by") or that the lead says the doc opens
    with is kept as the doc's beginning."""
    found = {}

    def add(name, text, rest, lead=""):
        if name not in classes or re.match(r"[A-Z][A-Za-z0-9]*\(", text):
            return
        key = "doc_begins" if GOES_ON.match(rest) or OPENS.search(lead) else "doc"
        found.setdefault(name, set()).add((key, unescaped(text)))

    for file in files:
        lines = pathlib.Path(file).read_text().splitlines()
        for number, line in enumerate(lines):
            for m in NAMED_DOC.finditer(line):
                # A member's doc ("the attribute doc", "method doc") is not the class's.
                if not re.search(r"attribute|method|field|getter|property|member|the doc of", m.group(2)):
                    add(m.group(1), m.group(3), line[m.end():], m.group(2))
            opens = False
            for m in DOC_OF.finditer(line):
                opens = opens or m.group(2) == " opens with "
                add(m.group(1), m.group(3), line[m.end():], "opens" if opens and m.group(2) != ": " else "")
            item = LIST_NAMED.match(line)
            if item:
                add(item.group(1), item.group(2), line[item.end():])
            before = lines[number - 2] if number > 1 else ""
            announced = re.search(r"\bdoc(?:string)?\b.*\bis:$", before)
            # "`X` is a Python class ... Its docstring (with "\n" standing for a line break):"
            remarked = re.search(r"\b[Ii]ts doc(?:string)? \([^()]*\):$", before) and OPENING_CLASS.match(before)
            if re.fullmatch(QUOTED, line) and not lines[number - 1].strip() and (announced or remarked):
                # A paragraph of one quoted text that the paragraph before announces ("its docstring is:").
                named = [remarked.group(1)] if remarked else \
                    [n for n in re.findall(r"`([A-Z][A-Za-z0-9]*)`", before) if n in classes]
                if named:
                    add(named[0], line[1:-1], "")
            lead = PAIR_LEAD.search(line)
            if lead:
                for m in PAIR.finditer(line, lead.end()):
                    add(m.group(1), m.group(2), line[m.end():])
            block = LINES_DOC.match(line)
            if block:
                paragraphs, current = [], []
                for below in lines[number + 1:]:
                    if re.fullmatch(QUOTED, below):
                        current.append(unescaped(below[1:-1]))
                    elif not below.strip() and current:
                        paragraphs.append("\n".join(current))
                        current = []
                    elif below.strip():
                        break
                paragraphs.append("\n".join(current))
                found.setdefault(block.group(1), set()).add(("doc", "\n\n".join(p for p in paragraphs if p)))
    out = {}
    for name, texts in found.items():
        if len(texts) == 1:
            ((key, text),) = texts
            out[name] = {key: text}
        else:
            print(f"{name}: {len(texts)} different named class docs: {sorted(texts)}", file=sys.stderr)
    return out


# "`X` methods ...: `a`, `b`, with the same docstrings as the `Y` methods of those names."
# "Attributes of `X`: `a` (...), `b` ... with the same ... doc texts as the attributes of the same names of `Y`."
SAME_NAMED = (re.compile(r"^`([A-Z][A-Za-z0-9]*)` methods\b[^:]*: (.*?),? with the same docstrings as the "
                         r"`([A-Z][A-Za-z0-9]*)` methods of those names"),
              re.compile(r"^Attributes of `([A-Z][A-Za-z0-9]*)`: (.*?) with the same [^.]*?doc texts as the "
                         r"attributes of the same names of `([A-Z][A-Za-z0-9]*)`"))


def same_named_members(files, table):
    """Members documented by reference to the members of the same names of
    another class, with that class's docstrings from TABLE."""
    out = {}
    for file in files:
        for line in pathlib.Path(file).read_text().splitlines():
            for form in SAME_NAMED:
                m = form.match(line)
                if not m:
                    continue
                for name in re.findall(r"`([a-z_][a-z0-9_]*)`", m.group(2)):
                    source = table.get(f"{m.group(3)}.{name}", {})
                    if "doc" in source:
                        out[f"{m.group(1)}.{name}"] = {"doc": source["doc"]}
    return out


# "- `C`: docstring "C(...)\n--\n\n...". ... Members: the two attributes and `new`."
MEMBERS_WITH_NEW = re.compile(r'^- `([A-Z][A-Za-z0-9]*)`: docstring "([A-Z][A-Za-z0-9]*)\((.*?)\)\\n--\\n\\n.*'
                              r'\bMembers: [^.]*`new`')


def static_new_signatures(files):
    """The static method `new` a class's item lists among its members takes
    the parameter list of the class's own text signature."""
    out = {}
    for file in files:
        for line in pathlib.Path(file).read_text().splitlines():
            m = MEMBERS_WITH_NEW.match(line)
            if m and m.group(1) == m.group(2):
                out[f"{m.group(1)}.new"] = {"signature": f"({m.group(3)})"}
    return out


# "- `C.a`, `C.b`, `C.c` (one argument `json`): methods of `C` documented "A", "B" and "C"."
DOCUMENTED_METHODS = re.compile(r'^- ((?:`[A-Z][A-Za-z0-9]*\.[a-z_][a-z0-9_]*`(?: \([^)]*\))?(?:, | and )?)+): '
                                r'methods of `([A-Z][A-Za-z0-9]*)` documented ((?:"[^"]*"(?:, | and )?)+)')


def documented_method_lists(files):
    """Methods a list item names qualified by their class, with their docs
    given in the same order."""
    out = {}
    for file in files:
        for line in pathlib.Path(file).read_text().splitlines():
            m = DOCUMENTED_METHODS.match(line)
            if not m:
                continue
            names = re.findall(r"`([A-Z][A-Za-z0-9]*)\.([a-z_][a-z0-9_]*)`", m.group(1))
            docs = re.findall(r'"([^"]*)"', m.group(3))
            if len(names) == len(docs) and all(cls == m.group(2) for cls, _ in names):
                for (cls, name), doc in zip(names, docs):
                    out[f"{cls}.{name}"] = {"doc": doc}
    return out


def exception_classes(part):
    """The module's native exception classes: every class the grouped lists
    name, with its base and docstring from the table of telling rows, and
    otherwise the stated common base and the stated form of the other docs
    (one sentence ending in a full stop, naming no accessor)."""
    lists = re.search(r"^The classes, grouped by.*?\n((?:- .*\n)+)", part, re.M).group(1)
    names = re.findall(r"`([A-Z][A-Za-z0-9]*)`", lists)
    common = re.search(r"Base: `([A-Za-z]+)` for \d+ classes", part).group(1)
    told = {}
    for line in part.splitlines():
        m = re.match(r'^\| `([A-Z][A-Za-z0-9]*)` \| `([A-Za-z]+)` \| "(.*)" \|$', line)
        if m:
            told[m.group(1)] = {"base": m.group(2), "doc": m.group(3)}
    return {name: told.get(name, {"base": common, "doc_form": "sentence"}) for name in names}


def merge(table, rows):
    """Add what ROWS state to TABLE where an earlier reader has not stated
    that part of the row (its signature, its docstring) already."""
    for name, row in rows.items():
        entry = table.setdefault(name, {})
        for key in ("signature", "signature_elided"):
            if key in row and not {"signature", "signature_elided"} & entry.keys():
                entry[key] = row[key]
        for key in ("doc", "doc_begins"):
            if key in row and not {"doc", "doc_begins"} & entry.keys():
                entry[key] = row[key]


# What a member of a class is, by the type of the object its class holds;
# a member of another type (an enumeration value, a constant) is data, not a
# callable the table describes.
MEMBER_KINDS = {"method_descriptor": "method", "classmethod_descriptor": "class method",
                "classmethod": "class method", "staticmethod": "static method", "function": "method",
                "_ShortForm": "method", "property": "attribute", "getset_descriptor": "attribute",
                "member_descriptor": "attribute", "_tuplegetter": "named-tuple field"}


def public_names(module):
    """The public classes and functions of MODULE's `__all__`, and the
    public methods and attributes each class defines itself, with their
    kinds."""
    for name in module.__all__:
        value = getattr(module, name)
        if name.startswith("_") or not callable(value):
            continue
        if not isinstance(value, type):
            yield name, "function"
            continue
        yield name, "exception class" if issubclass(value, BaseException) else "class"
        for member, held in vars(value).items():
            if not member.startswith("_") and type(held).__name__ in MEMBER_KINDS:
                yield f"{name}.{member}", MEMBER_KINDS[type(held).__name__]


def list_lacking(table_path, omitted):
    """Print each public name of the installed module that the table at
    TABLE_PATH has no row for (but those left out on purpose), with its
    kind, and how many there are of each kind."""
    import brevantis

    table = json.loads(table_path.read_text())
    lacking = [(name, kind) for name, kind in public_names(brevantis) if name not in table and name not in omitted]
    for name, kind in lacking:
        print(f"{kind}\t{name}")
    counts = {}
    for _, kind in lacking:
        counts[kind] = counts.get(kind, 0) + 1
    summary = ", ".join(f"{n} {kind}" for kind, n in sorted(counts.items(), key=lambda item: -item[1]))
    print(f"{len(lacking)} public names without a row: {summary}", file=sys.stderr)


def in_documents(args):
    """Resolve the relative FILE of every location option against the
    --documents directory."""
    def located(location):
        file, mark, heading = location.partition("#")
        return f"{args.documents / file}{mark}{heading}"
    for name in ("molecule", "registration", "aliases", "classes"):
        setattr(args, name, [located(x) for x in getattr(args, name)])
    for name in ("fingerprints", "functions", "exceptions"):
        if getattr(args, name):
            setattr(args, name, located(getattr(args, name)))
    args.methods = [(owner, located(location)) for owner, location in args.methods]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0], fromfile_prefix_chars="@")
    parser.convert_arg_line_to_args = lambda line: shlex.split(line, comments=True)
    parser.add_argument("--documents", type=pathlib.Path, default=pathlib.Path("."),
                        help="the directory relative FILE names are read from")
    parser.add_argument("--molecule", action="append", default=[], help="sections of Molecule methods")
    parser.add_argument("--fingerprints", help="the section of the fingerprint methods")
    parser.add_argument("--functions", help="the section of the module-level functions")
    parser.add_argument("--classes", nargs="*", default=[], help="files quoting class constructor forms")
    parser.add_argument("--methods", nargs=2, action="append", default=[], metavar=("CLASSES", "FILE#HEADING"),
                        help="a section whose method tables give the methods of the comma-separated CLASSES; "
                             "a starred class owns the forms the text states without naming a class")
    parser.add_argument("--aliases", action="append", default=[],
                        help="sections whose alias tables name module attributes that are other callables")
    parser.add_argument("--omit", action="append", default=[], metavar="NAME",
                        help="a row to leave out: a documented text the module deliberately words otherwise")
    parser.add_argument("--exceptions", help="the section describing the module's native exception classes")
    parser.add_argument("--registration", action="append", default=[],
                        help="sections listing the classes the module adds")
    parser.add_argument("--lacking", type=pathlib.Path, metavar="TABLE",
                        help="list the public names of the installed module that TABLE has no row for "
                             "(but the --omit names), instead of writing a table")
    args = parser.parse_args()
    if args.lacking:
        list_lacking(args.lacking, set(args.omit))
        return
    in_documents(args)
    table = {}
    appended = {"from_mol", "from_sdf", "to_mol", "to_sdf", "to_sdf_2d", "to_sdf_3d"}
    for location in args.molecule:
        signatures, docs = molecule_methods(section(location))
        with_params_docs(docs, signatures, appended)
        for name, entry in signatures.items():
            row = dict(entry)
            if name in docs:
                row["doc"] = docs[name]
            table[f"Molecule.{name}"] = row
    if args.fingerprints:
        signatures, _ = molecule_methods(section(args.fingerprints))
        for name, doc in fingerprint_docs(signatures).items():
            table[f"Molecule.{name}"] = dict(signatures[name], doc=doc)
    for owner, location in args.methods:
        # "Molecule*,Atom": the starred class also owns the forms the text states without naming a class.
        owners = owner.replace("*", "").split(",")
        default = next((o.rstrip("*") for o in owner.split(",") if o.endswith("*")), None)
        for name, row in method_tables(section(location), owners).items():
            table.setdefault(name, row)
        for name, row in prose_forms(section(location), owners, default).items():
            table.setdefault(name, row)
        for reader in (property_text_tables, argument_tables, documented_items, setting_tables):
            merge(table, reader(section(location), owners))
        # Each reader finds one shape of statement; a row the readers before it
        # gave is merged with, not replaced, so the order is the readers'.
        for reader in (
            lambda text, owners: sentence_docs(text, owners, default),
            lambda text, owners: cell_forms(text, owners, default),
            shared_members,
            qualified_tables,
            argument_free_members,
            multi_class_attributes,
            shared_field_rows,
            section_subject_docs,
            class_column_tables,
            signature_and_doc_cells,
            plain_field_tables,
            item_documentation,
            signed_member_tables,
            quoted_block_docs,
            method_doc_lists,
            option_class_docs,
            described_class_docs,
            listed_field_docs,
            shared_member_docs,
            named_tuple_classes,
            lambda text, owners: docstring_tables(text, owners, default),
            lambda text, owners: family_forms(text, owners, default),
            lambda text, owners: receiver_only_sections(text, owners, default),
            lambda text, owners: role_twins(text, table),
            lambda text, owners: same_as_table_above(text, owners, table),
            lambda text, owners: docs_by_reference(text, owners, table),
            field_template_docs,
            lambda text, owners: meaning_field_tables(text, owners, table),
            qualified_member_docs,
            behaviour_tables,
            listed_class_forms,
            signature_field_tables,
            class_also_has,
        ):
            merge(table, reader(section(location), owners))
        for name, row in defined_in_python(section(location), owners).items():
            merge(table, {name: row})
            if "base" in row:
                table[name].setdefault("base", row["base"])
    if args.functions:
        table.update(module_functions(section(args.functions)))
    for location in args.aliases:
        merge(table, aliases(section(location), table))
    registered = set().union(*(registered_classes(section(r)) for r in args.registration)) or None
    for name, row in class_constructors(args.classes, registered).items():
        # A quoted constructor form states the class's own signature, over what a section reader took for
        # it; a doc that section stated stays unless the form quotes one.
        entry = table.setdefault(name, {})
        for keys in (("signature", "signature_elided"), ("doc", "doc_begins")):
            if keys[0] in row or keys[1] in row:
                for key in keys:
                    entry.pop(key, None)
        entry.update(row)
    merge(table, parenthesised_attribute_docs(args.classes, registered or set()))
    for name, text in class_docs(args.classes, registered or set()).items():
        row = table.setdefault(name, {})
        if "doc" not in row:
            row.setdefault("doc_begins", text)
    merge(table, named_class_docs(args.classes, registered or set()))
    merge(table, same_named_members(args.classes, table))
    merge(table, static_new_signatures(args.classes))
    merge(table, documented_method_lists(args.classes))
    if args.exceptions:
        for name, row in exception_classes(section(args.exceptions)).items():
            entry = table.setdefault(name, {})
            entry["base"] = row["base"]
            if not {"doc", "doc_begins"} & entry.keys():
                entry.update({k: v for k, v in row.items() if k != "base"})
    for name in args.omit:
        table.pop(name, None)
    json.dump(dict(sorted(table.items())), sys.stdout, indent=1, ensure_ascii=False)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
