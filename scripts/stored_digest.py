#!/usr/bin/env python3
"""Prints one SHA-1 per data set over what a molecule read from SMILES keeps:
its native archive bytes, its pickle, its molecule property listing (values,
computed names) and the SMILES of the archive read back, so that two builds
can be compared: a change to how molecules are stored must leave every digest
unchanged.

Usage: stored_digest.py [SMILES_FILE ...]
       (default files: the test collections)
"""

import hashlib
import pickle
import sys
from pathlib import Path

import brevantis
from brevantis import Molecule

ROOT = Path(__file__).resolve().parent.parent
DEFAULT = [ROOT / "tests" / "data" / "muv.smi", ROOT / "tests" / "data" / "hiv.smi"]


def listing(m):
    p = m.properties()
    values = [(key, str(value.kind()), brevantis.property_value_to_text(value))
              for key, value in p.props().items()]
    return repr((values, p.computed_prop_names(), p.sdf_data_fields()))


def digest(path):
    parts = {name: hashlib.sha1() for name in ("binary", "pickle", "listing", "reread")}
    for line in path.read_text().splitlines():
        if not line.strip():
            continue
        try:
            m = Molecule.from_smiles(line.split()[0])
        except brevantis.SmilesError as exc:
            for h in parts.values():
                h.update(f"!{type(exc).__name__}\n".encode())
            continue
        data = m.to_binary()
        parts["binary"].update(data)
        parts["pickle"].update(pickle.dumps(m))
        parts["listing"].update(listing(m).encode())
        parts["reread"].update(Molecule.from_binary(data).to_cx_smiles().encode())
    return {name: h.hexdigest() for name, h in parts.items()}


def main():
    files = [Path(f) for f in sys.argv[1:]] or DEFAULT
    for path in files:
        for name, value in digest(path).items():
            print(f"{path.name}\t{name}\t{value}")


if __name__ == "__main__":
    main()
