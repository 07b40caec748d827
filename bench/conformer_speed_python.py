"""Conformers per second of `with_3d_conformers` with its defaults, as a Python user calls it.

The first MOLECULES lines of tests/data/muv.smi that parse, with hydrogens;
each gets CONFORMERS conformers in one call with default parameters. The
CPU time of those calls gives conformers per second.

Usage: conformer_speed_python.py [--molecules N] [--conformers C] [--rounds R] [MODULE_DIR ...]

Without a MODULE_DIR the installed module is measured. With several (each a
directory holding a built `brevantis` module), the builds take turns, each
ROUNDS times, every run in a fresh process; the best run of each build
counts, so that load from other processes touches all alike. The report
gives each build's rate and its ratio to the first build's.
"""

import argparse
import subprocess
import sys
import time
from pathlib import Path

DATA = Path(__file__).resolve().parent.parent / "tests" / "data" / "muv.smi"


def run(limit, conformers):
    from brevantis import Molecule

    molecules = []
    with DATA.open() as f:
        for line in f:
            if len(molecules) == limit:
                break
            fields = line.split()
            if not fields:
                continue
            try:
                molecules.append(Molecule.from_smiles(fields[0]).with_hydrogens())
            except Exception:
                continue
    made = 0
    begin = time.process_time()
    for m in molecules:
        try:
            made += m.with_3d_conformers(conformers).num_3d_conformers()
        except Exception:
            continue
    seconds = time.process_time() - begin
    print(made, seconds)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--molecules", type=int, default=200)
    parser.add_argument("--conformers", type=int, default=10)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--worker", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("modules", nargs="*")
    args = parser.parse_args()
    if args.worker:
        run(args.molecules, args.conformers)
        return 0
    builds = args.modules or [None]
    best = {b: None for b in builds}
    for _ in range(args.rounds):
        for build in builds:
            env = None
            if build is not None:
                import os

                env = dict(os.environ, PYTHONPATH=str(Path(build).resolve()))
            out = subprocess.run([sys.executable, __file__, "--worker", "--molecules", str(args.molecules),
                                  "--conformers", str(args.conformers)],
                                 capture_output=True, text=True, check=True, env=env).stdout.split()
            made, seconds = int(out[0]), float(out[1])
            if best[build] is None or seconds < best[build][1]:
                best[build] = (made, seconds)
    first = None
    for build in builds:
        made, seconds = best[build]
        rate = made / seconds
        first = first or rate
        print(f"{build or 'installed'}: {made} conformers, {rate:.1f} conformers/s (CPU), {rate / first:.3f} of the first")
    return 0


if __name__ == "__main__":
    sys.exit(main())
