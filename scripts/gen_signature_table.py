#!/usr/bin/env python3
"""Write the table of expected text signatures and docstrings that
tests/python/module/test_signatures.py checks the installed module against.

Run by hand when the documented interface changes, then commit the output:

    scripts/gen_signature_table.py --molecule FILE#HEADING [--molecule ...] \
        --fingerprints FILE#HEADING --functions FILE#HEADING \
        > tests/python/module/signatures.json

Each FILE#HEADING names a Markdown file and the heading (the text after "# ")
of the section to read.

The table is read from the Markdown documents of the interface:
- method tables with a "text signature" column and quoted signatures
  ("to_mol($self)"); the methods belong to `Molecule`;
- docstring tables (a row of backticked names and a quoted text), where a
  row "the same, followed by" a quoted text appends to the row above, and a
  `_with_params` twin repeats the plain text unless its own row says
  otherwise;
- the module-level function table, whose docstrings are checked by their
  first sentence;
- the fingerprint methods, whose docstrings follow one stated template.
"""

import argparse
import json
import pathlib
import re
import sys

SIGNATURE = re.compile(r'"([a-z_][a-z0-9_]*)\(([^"]*)\)"')
DOC_ROW = re.compile(r'^\| ((?:`[a-z_0-9]+`(?:, )?)+) \| (.*) \|$')


def section(location):
    file, _, heading = location.partition("#")
    text = pathlib.Path(file).read_text()
    start = text.index(f"# {heading}")
    end = text.find("\n# ", start + 1)
    return text[start:end if end >= 0 else len(text)]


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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--molecule", action="append", default=[], help="sections of Molecule methods")
    parser.add_argument("--fingerprints", help="the section of the fingerprint methods")
    parser.add_argument("--functions", help="the section of the module-level functions")
    args = parser.parse_args()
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
    if args.functions:
        table.update(module_functions(section(args.functions)))
    json.dump(dict(sorted(table.items())), sys.stdout, indent=1, ensure_ascii=False)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
