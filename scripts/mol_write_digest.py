#!/usr/bin/env python3
"""Hashes the MOL and SDF text the writer gives for every molecule of the
SMILES files, so that two builds can be compared byte for byte with diff.

Each molecule is written in these forms: the default MOL block (laid out for
its stereo), the V3000 block, the SDF record, the block of the molecule read
back from the default block (so written from stored 2D coordinates), the
same coordinates lifted to a 3D conformer (parities), and the aromatic form
without coordinates or stereo. One line per molecule holds a short hash of
each text, or the class name of the error; the last line hashes them all.

Usage: mol_write_digest.py [--limit N] [--jobs N] OUT [SMILES_FILE ...]
       (default files: the test collections; lines are hashed on N processes,
       3 by default, and written in file order)
"""

import hashlib
import multiprocessing
import sys
from pathlib import Path

from brevantis import MolBlockWriteParams, Molecule, SdfFormat

ROOT = Path(__file__).resolve().parent.parent
DEFAULT = [ROOT / "tests" / "data" / "muv.smi", ROOT / "tests" / "data" / "hiv.smi"]

V3000 = MolBlockWriteParams(format=SdfFormat.V3000)
AROMATIC = MolBlockWriteParams(kekulize=False, include_stereo=False, include_coordinates=False)


def lifted(block):
    """The block's 2D points with a deterministic z, as one 3D conformer."""
    lines = block.split("\n")
    count = int(lines[3][:3])
    points = []
    for i, line in enumerate(lines[4:4 + count]):
        points.append([float(line[0:10]), float(line[10:20]), ((i * 7) % 5 - 2) * 0.35])
    return points


def forms(mol):
    block = mol.to_mol()
    yield block
    yield mol.to_mol_with_params(V3000)
    yield mol.to_sdf()
    drawn = Molecule.from_mol(block)
    yield drawn.to_mol()
    yield Molecule.from_smiles(mol.to_smiles()).with_added_3d_conformer(lifted(block)).to_mol()
    yield mol.to_mol_with_params(AROMATIC)


def digest_line(mol):
    parts = []
    try:
        for text in forms(mol):
            parts.append(hashlib.sha1(text.encode()).hexdigest()[:12])
    except Exception as error:  # a writer failure is part of the digest
        parts.append(type(error).__name__)
    return " ".join(parts)


def entry(item):
    label, text = item
    try:
        mol = Molecule.from_smiles(text)
    except Exception:
        return ""
    return f"{label} {digest_line(mol)}\n"


def items(paths, limit):
    for path in paths:
        for number, line in enumerate(path.read_text().splitlines(), 1):
            if limit is not None and number > limit:
                break
            fields = line.split()
            if fields:
                yield f"{path.name}:{number}", fields[0]


def main(argv):
    args = argv[1:]
    options = {"--limit": None, "--jobs": 3}
    while args[:1] and args[0] in options and len(args) >= 2:
        options[args[0]] = int(args[1])
        args = args[2:]
    if not args:
        print(__doc__)
        return 2
    out_path, paths = Path(args[0]), [Path(a) for a in args[1:]] or DEFAULT
    total = hashlib.sha1()
    with out_path.open("w") as out, multiprocessing.Pool(options["--jobs"]) as pool:
        for line in pool.imap(entry, items(paths, options["--limit"]), chunksize=64):
            total.update(line.encode())
            out.write(line)
        out.write(f"all {total.hexdigest()}\n")
    print(total.hexdigest())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
