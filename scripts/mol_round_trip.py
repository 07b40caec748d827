#!/usr/bin/env python3
"""Writes every molecule of the SMILES files as V2000 and V3000 MOL blocks and
SDF records with a data item, reads them back and compares canonical SMILES
and data. Molecules are taken without stereo, since none can be drawn
without coordinates.

With --digest FILE, also writes what each record read back to (canonical
SMILES and data item, or the error's class name), one line per block, so that
two builds can be compared with diff.

Usage: mol_round_trip.py [--digest FILE] [SMILES_FILE ...]
       (default files: the test collections)
"""

import sys
from pathlib import Path

import brevantis
from brevantis import MolBlockWriteParams, Molecule, SdfFormat, SmilesWriteParams

ROOT = Path(__file__).resolve().parent.parent
DEFAULT = [ROOT / "tests" / "data" / "muv.smi", ROOT / "tests" / "data" / "hiv.smi"]


def round_trip(path, digest=None):
    flat = SmilesWriteParams(isomeric_smiles=False)
    formats = {"V2000": MolBlockWriteParams(format=SdfFormat.V2000),
               "V3000": MolBlockWriteParams(format=SdfFormat.V3000)}
    read = failures = skipped = 0
    for number, line in enumerate(path.read_text().splitlines(), 1):
        text = line.split()[0] if line.split() else ""
        if not text:
            continue
        try:
            mol = Molecule.from_smiles(Molecule.from_smiles(text).to_smiles_with_params(flat))
        except Exception:
            skipped += 1
            continue
        expected = mol.to_smiles()
        for name, params in formats.items():
            read += 1
            try:
                back = Molecule.from_mol(mol.to_mol_with_params(params))
                record = brevantis.SdfRecord.from_sdf(
                    mol.to_mol_with_params(params) + f"> <line>\n{number}\n\n$$$$\n")
                ok = back.to_smiles() == expected and record.data_field("line") == str(number)
                if digest:
                    digest.write(f"{path.name}:{number} {name} {record.molecule().to_smiles()} "
                                 f"{record.data_field('line')}\n")
            except Exception as error:  # every reader and writer failure is reported
                ok = False
                print(f"{path.name}:{number} {name}: {error}")
                if digest:
                    digest.write(f"{path.name}:{number} {name} {type(error).__name__}\n")
            if not ok:
                failures += 1
                print(f"{path.name}:{number} {name}: {text} read back differently")
    print(f"{path.name}: {read} blocks read, {failures} differ, {skipped} lines not read as SMILES")
    return failures


def main(argv):
    args = argv[1:]
    digest = None
    if args[:1] == ["--digest"] and len(args) >= 2:
        digest = open(args[1], "w")
        args = args[2:]
    paths = [Path(a) for a in args] or DEFAULT
    failed = sum(round_trip(p, digest) for p in paths)
    if digest:
        digest.close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
