#!/usr/bin/env python3
"""Embeds molecules of a SMILES file with the defaults and checks the result.

Usage: embed_round_trip.py FILE [COUNT]

For each of the first COUNT lines (default 300): hydrogens added, one 3D
conformer embedded with the defaults, written as a MOL block and read back
(stereo then comes from the 3D coordinates). The read-back molecule must
keep every stereo element the input specifies; an element the input leaves
open takes whatever the coordinates give. So its canonical SMILES must be
that of the input or, when the input leaves stereo open, that of one of the
input's stereoisomers that complete it. Prints the share that embeds and
the share that round-trips, and the first failures of each kind.
"""
import sys
import time

import brevantis as bv


def main() -> int:
    path = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    lines = [line.split()[0] for line in open(path) if line.strip()][:count]
    embedded = same = 0
    failures, mismatches = [], []
    start = time.perf_counter()
    for smiles in lines:
        molecule = bv.Molecule.from_smiles(smiles)
        expected = {isomer.to_smiles() for isomer in molecule.enumerate_stereoisomers_with_options(
            bv.StereoisomerOptions(max_isomers=4096))}
        try:
            conformer = molecule.with_hydrogens().with_3d_conformer()
        except bv.OperationError as error:
            failures.append((smiles, str(error)))
            continue
        if conformer.num_3d_conformers() != 1:
            failures.append((smiles, "no conformer"))
            continue
        embedded += 1
        back = bv.Molecule.from_mol(conformer.to_mol()).to_smiles()
        if back in expected:
            same += 1
        else:
            mismatches.append((smiles, molecule.to_smiles(), back))
    seconds = time.perf_counter() - start
    n = len(lines)
    print(f"embedded {embedded}/{n} ({100 * embedded / n:.1f}%), round trip {same}/{n} ({100 * same / n:.1f}%), "
          f"{seconds:.1f} s")
    for smiles, why in failures[:10]:
        print("failed:", smiles, why)
    for smiles, expected, back in mismatches[:10]:
        print("differs:", smiles, expected, back)
    return 0


if __name__ == "__main__":
    sys.exit(main())
