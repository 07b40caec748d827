#!/usr/bin/env python3
"""Compares the module's standard InChI with what the vendored InChI library
gives for the same structures through its own MOL reader.

Each of the first N molecules of a SMILES file (default 2,000 of
tests/data/hiv.smi) gets 2D coordinates and is written as a MOL block, which
then is the structure both sides read: the module with `Molecule.from_mol`
and `Molecule.to_inchi()`, the library with its own `MakeINCHIFromMolfileText`,
which goes through none of the module's InChI adapter. The library comes from the build tree: its static
library is linked into a shared one with that entry exported.

    python3 scripts/inchi_compare.py [--count N] [--smiles FILE] [--engine LIB.a]

Run it with the interpreter the module is installed for.
"""

import argparse
import ctypes
import subprocess
import sys
import tempfile
from pathlib import Path

from brevantis import InchiError, Molecule

ROOT = Path(__file__).resolve().parent.parent


class InchiOutput(ctypes.Structure):
    _fields_ = [(name, ctypes.c_char_p) for name in ("szInChI", "szAuxInfo", "szMessage", "szLog")]


def load_engine(archive: Path, folder: Path):
    shared = folder / "libinchi_reference.so"
    subprocess.run(
        ["cc", "-shared", "-o", str(shared), "-Wl,--whole-archive", str(archive), "-Wl,--no-whole-archive", "-lm"],
        check=True,
    )
    engine = ctypes.CDLL(str(shared))
    engine.MakeINCHIFromMolfileText.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.POINTER(InchiOutput)]
    engine.FreeINCHI.argtypes = [ctypes.POINTER(InchiOutput)]
    return engine


def reference_inchi(engine, mol_block: str):
    out = InchiOutput()
    options = ctypes.create_string_buffer(b"")
    engine.MakeINCHIFromMolfileText(mol_block.encode(), options, ctypes.byref(out))
    text = out.szInChI.decode() if out.szInChI else None
    engine.FreeINCHI(ctypes.byref(out))
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--smiles", type=Path, default=ROOT / "tests" / "data" / "hiv.smi")
    parser.add_argument("--engine", type=Path, default=ROOT / "build" / "third_party" / "inchi" / "libbrevantis_inchi_engine.a")
    parser.add_argument("--show", type=int, default=10, help="differences to print")
    args = parser.parse_args()

    lines = [line.split()[0] for line in args.smiles.read_text().splitlines() if line.strip()]
    same = differ = skipped = 0
    shown = 0
    with tempfile.TemporaryDirectory() as folder:
        engine = load_engine(args.engine, Path(folder))
        for smiles in lines[: args.count]:
            try:
                mol_block = Molecule.from_smiles(smiles).with_2d_coordinates().to_mol()
                molecule = Molecule.from_mol(mol_block)
            except Exception:  # not a structure both sides can take: counted, not compared
                skipped += 1
                continue
            reference = reference_inchi(engine, mol_block)
            try:
                ours = molecule.to_inchi()
            except InchiError:
                ours = None
            if ours == reference:
                same += 1
                continue
            differ += 1
            if shown < args.show:
                shown += 1
                print(f"{smiles}\n  module:  {ours}\n  library: {reference}")
    compared = same + differ
    print(f"compared {compared} molecules of {args.smiles.name} ({skipped} skipped): "
          f"{same} the same ({same / max(compared, 1):.2%}), {differ} different")
    return 0 if differ == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
