#!/usr/bin/env python3
"""Writes the first molecules of a SMILES file as InChI, reads each InChI back
into a molecule and writes that again: the two InChIs must agree. Reports how
many agreed, differed or failed to read, and lists the differences.

With --digest FILE, also writes one line per molecule (line number, first
InChI, second InChI or the error's kind and detail), so that two builds can be
compared with diff.

Usage: inchi_round_trip.py [--count N] [--digest FILE] [SMILES_FILE]
       (default: the first 3000 molecules of the test collection muv.smi)
"""

import argparse
from pathlib import Path

from brevantis import InchiError, Molecule

ROOT = Path(__file__).resolve().parent.parent
DEFAULT = ROOT / "tests" / "data" / "muv.smi"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("smiles", nargs="?", type=Path, default=DEFAULT)
    parser.add_argument("--count", type=int, default=3000)
    parser.add_argument("--digest", type=Path)
    parser.add_argument("--show", type=int, default=20, help="differences to print")
    args = parser.parse_args()
    digest = args.digest.open("w") if args.digest else None
    same = differ = failed = skipped = 0
    shown = 0
    lines = args.smiles.read_text().splitlines()[: args.count]
    for number, line in enumerate(lines, 1):
        text = line.split()[0] if line.split() else ""
        try:
            first = Molecule.from_smiles(text).to_inchi()
        except Exception:
            skipped += 1
            continue
        try:
            second = Molecule.from_inchi(first).to_inchi()
        except InchiError as error:
            failed += 1
            second = str(error)
        else:
            if second == first:
                same += 1
            else:
                differ += 1
        if second != first and shown < args.show:
            shown += 1
            print(f"{number}: {text}\n  {first}\n  {second}")
        if digest:
            digest.write(f"{number} {first} {second}\n")
    print(f"{same} agree, {differ} differ, {failed} fail to read, {skipped} not written")
    return 0 if differ == failed == 0 else 1


if __name__ == "__main__":
    raise SystemExit(main())
