#!/usr/bin/env python3
"""Prints, for every line of the SMILES files, what reading it leaves in the
property stores: the molecule's properties and computed names, then per atom
and per bond the keys that reading may write, read back through the property
API, and the stereo fields they go with. Two builds are compared with diff.

Usage: property_digest.py OUT [SMILES_FILE ...]
       (default files: the test collections)
"""

import sys
from pathlib import Path

import brevantis
from brevantis import Molecule

ROOT = Path(__file__).resolve().parent.parent
DEFAULT = [ROOT / "tests" / "data" / "muv.smi", ROOT / "tests" / "data" / "hiv.smi"]

ATOM_KEYS = ["_CIPRank", "_CIPCode", "_ChiralityPossible", "_ringStereochemCand", "_ringStereoAtoms",
             "_UnknownStereo", "_chiralPermutation", "_brokenChirality", "_CIPNeighborOrder",
             "_ChiralAtomRank", "_CanonicalRankingNumber"]
BOND_KEYS = ["_CIPCode", "_UnknownStereo", "_MolFileBondCfg", "_cxsmilesBondIdx"]


def describe(text):
    try:
        m = Molecule.from_smiles(text)
    except brevantis.SmilesError as exc:
        return f"!{type(exc).__name__}"
    props = m.properties()
    stored = sorted(props.props().items())
    fields = [";".join(f"{k}={v.kind()}:{brevantis.property_value_to_text(v)}" for k, v in stored),
              ",".join(props.computed_prop_names())]
    for i in range(m.num_atoms()):
        values = [m.atom_property_string(i, k) for k in ATOM_KEYS]
        fields.append("a%d:%s" % (i, ",".join("" if v is None else v for v in values)))
    for j in range(m.num_bonds()):
        values = [m.bond_property_string(j, k) for k in BOND_KEYS]
        fields.append("b%d:%s" % (j, ",".join("" if v is None else v for v in values)))
    return "\t".join(fields)


def main():
    out = Path(sys.argv[1])
    files = [Path(f) for f in sys.argv[2:]] or DEFAULT
    with out.open("w") as sink:
        for path in files:
            for number, line in enumerate(path.read_text().splitlines(), 1):
                if line.strip():
                    sink.write(f"{path.name}:{number}\t{describe(line.split()[0])}\n")


if __name__ == "__main__":
    main()
