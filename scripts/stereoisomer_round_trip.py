"""Enumerates up to --cap stereoisomers of every molecule of SMILES files that has a possible stereo element.

Reports the molecules whose enumeration fails and the isomers whose SMILES
does not read back to itself. Usage: stereoisomer_round_trip.py [--cap N]
[--jobs N] FILE..."""

import argparse
import sys
from multiprocessing import Pool

from brevantis import Molecule, StereoisomerOptions


def check(args):
    line, cap = args
    fields = line.split()
    if not fields:
        return None
    try:
        molecule = Molecule.from_smiles(fields[0])
    except Exception:
        return None
    if len(molecule.potential_stereo()) == 0:
        return ("plain", [])
    problems = []
    try:
        isomers = [m.to_smiles() for m in molecule.enumerate_stereoisomers_with_options(StereoisomerOptions(max_isomers=cap))]
    except Exception as e:
        return ("error", [f"{fields[0]}\t{type(e).__name__}: {e}"])
    for text in isomers:
        again = Molecule.from_smiles(text).to_smiles()
        if again != text:
            problems.append(f"{fields[0]}\t{text}\t{again}")
    return ("mismatch" if problems else "ok", problems, len(isomers))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cap", type=int, default=8)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("files", nargs="+")
    options = parser.parse_args()
    for path in options.files:
        lines = open(path).read().splitlines()
        counts = {"plain": 0, "ok": 0, "error": 0, "mismatch": 0}
        isomers = 0
        with Pool(options.jobs) as pool:
            for result in pool.imap(check, ((line, options.cap) for line in lines), chunksize=64):
                if result is None:
                    continue
                counts[result[0]] += 1
                if len(result) > 2:
                    isomers += result[2]
                for problem in result[1]:
                    print(problem)
        print(f"{path}: {counts}, {isomers} isomers", file=sys.stderr)


if __name__ == "__main__":
    main()
