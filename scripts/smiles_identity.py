#!/usr/bin/env python3
"""Writes every SMILES writer form of every line of the data sets, for
comparing two builds: a change meant to keep the output must leave the file
unchanged.

    scripts/smiles_identity.py OUT [FILES...]
    diff OUT.before OUT.after

Each line of OUT holds the data set's line number and, tab-separated, the
outputs of the writer forms below, or the error kind where reading or
writing fails. The atoms' stored ranks and labels follow, since stereo
finalisation writes them and the writers read them.
"""

import sys
from pathlib import Path

import brevantis
from brevantis import Molecule, SmilesWriteParams

ROOT = Path(__file__).resolve().parent.parent
DEFAULT = [ROOT / "tests" / "data" / "muv.smi", ROOT / "tests" / "data" / "hiv.smi"]

FORMS = [
    {},
    {"canonical": False},
    {"kekule": True},
    {"isomeric_smiles": False},
    {"all_bonds_explicit": True, "all_hydrogens_explicit": True},
    {"canonical": False, "kekule": True, "isomeric_smiles": False},
    {"rooted_at_atom": 0},
]
ATOM_KEYS = ["_CIPRank", "_CIPCode", "_ChiralityPossible"]


def guarded(call):
    try:
        return str(call())
    except (brevantis.SmilesError, brevantis.SmilesWriteError) as exc:
        return f"!{type(exc).__name__}"


def describe(line):
    try:
        m = Molecule.from_smiles(line)
    except brevantis.SmilesError as exc:
        return [f"!{type(exc).__name__}"]
    fields = [guarded(lambda p=p: m.to_smiles_with_params(SmilesWriteParams(**p))) for p in FORMS]
    fields.append(guarded(m.to_cx_smiles))
    for key in ATOM_KEYS:
        fields.append(",".join(str(m.atom_property(i, key)) for i in range(m.num_atoms())))
    return fields


def main():
    out = Path(sys.argv[1])
    files = [Path(f) for f in sys.argv[2:]] or DEFAULT
    with out.open("w") as sink:
        for path in files:
            for number, text in enumerate(path.read_text().splitlines(), 1):
                if not text.strip():
                    continue
                fields = describe(text.split()[0])
                sink.write(f"{path.name}:{number}\t" + "\t".join(fields) + "\n")


if __name__ == "__main__":
    main()
