#!/usr/bin/env python3
"""Prints, for every line of the SMILES files read with the defaults, the
ring counts and the ring membership the molecule reports, one line each, so
that two builds can be compared with diff. A line that fails prints its
error's class name.

    scripts/ring_digest.py OUT [SMILES_FILE ...]
    (default files: the test collections)

Membership is read through ring queries: the atoms in a ring, in two or more
rings, in three-, five- and six-membered rings, and the ring bonds.
"""

import sys
from pathlib import Path

from brevantis import Molecule, QueryGraph

ROOT = Path(__file__).resolve().parent.parent
DEFAULT = [ROOT / "tests" / "data" / "muv.smi", ROOT / "tests" / "data" / "hiv.smi"]

COUNTS = ["num_rings", "num_aromatic_rings", "num_aliphatic_rings", "num_saturated_rings"]
QUERIES = ["[R]", "[R2]", "[R3]", "[r3]", "[r5]", "[r6]", "[x3]", "*@*"]


def matched(molecule, query):
    seen = set()
    for match in molecule.substruct_matches(query):
        seen.add(tuple(sorted(match.atom_mapping())))
    return sorted(seen)


def line_digest(text, queries):
    try:
        molecule = Molecule.from_smiles(text)
    except Exception as error:  # noqa: BLE001 - the kind is the digest
        return type(error).__name__
    fields = []
    for name in COUNTS:
        try:
            fields.append(str(getattr(molecule, name)()))
        except Exception as error:  # noqa: BLE001
            fields.append(type(error).__name__)
    for query in queries:
        try:
            fields.append(",".join("-".join(map(str, m)) for m in matched(molecule, query)))
        except Exception as error:  # noqa: BLE001
            fields.append(type(error).__name__)
    return "\t".join(fields)


def main():
    out = Path(sys.argv[1])
    files = [Path(p) for p in sys.argv[2:]] or DEFAULT
    queries = [QueryGraph.from_smarts(q) for q in QUERIES]
    with out.open("w") as sink:
        for path in files:
            for number, line in enumerate(path.read_text().splitlines(), 1):
                text = line.split()[0] if line.split() else ""
                sink.write(f"{path.name}:{number}\t{line_digest(text, queries)}\n")


if __name__ == "__main__":
    main()
