"""MMFF94 minimisation as a Python user writes it.

The first MOLECULES lines of tests/data/muv.smi that parse, with hydrogens
added, each embedded once (one 3D conformer, random seed 42) and pickled
into a temporary directory before any clock starts. Then
`Molecule.with_mmff_optimized()` (default options) runs on every molecule
and the CPU time of those calls gives molecules per second. The final
energies (`mmff_energy_gradient()` of each result, outside the clock) are
kept so that two builds can be compared.

Usage: mmff_python.py [--molecules N] [--rounds R] [MODULE_DIR ...]

Without a MODULE_DIR the installed module is measured. With several (each a
directory holding a built `brevantis` module), each build runs in its own
worker process on the same embedded molecules, and the builds take turns on
chunks of 25 molecules, each chunk ROUNDS times; the best time of each build
on each chunk counts, so that load from other processes touches all alike. The report gives each build's rate, its ratio to the first
build, and the largest difference of its final energies from the first
build's.
"""

import argparse
import os
import pickle
import subprocess
import sys
import tempfile
import time
from pathlib import Path

DATA = Path(__file__).resolve().parent.parent / "tests" / "data" / "muv.smi"
SEED = 42
CHUNK = 25


def embed(limit, out):
    from brevantis import EmbedParams, Molecule

    molecules = []
    with DATA.open() as f:
        for line in f:
            if len(molecules) == limit:
                break
            fields = line.split()
            if not fields:
                continue
            try:
                m = Molecule.from_smiles(fields[0]).with_hydrogens()
                params = EmbedParams()
                params.random_seed = SEED
                molecules.append(m.with_3d_conformer_with_params(params))
            except Exception:
                continue
    with open(out, "wb") as f:
        pickle.dump(molecules, f)


def worker(molecules_file):
    """Serves "CHUNK START END" (prints the CPU seconds of optimising those
    molecules) and "ENERGIES FILE" (pickles the final energies of every
    molecule optimised so far, with the count of those that stopped at the
    iteration limit) on standard input."""
    with open(molecules_file, "rb") as f:
        molecules = pickle.load(f)
    results = {}
    for line in sys.stdin:
        command, *fields = line.split()
        if command == "CHUNK":
            start, end = int(fields[0]), int(fields[1])
            begin = time.process_time()
            for i in range(start, end):
                results[i] = molecules[i].with_mmff_optimized()
            print(time.process_time() - begin, flush=True)
        elif command == "ENERGIES":
            ordered = [results[i] for i in sorted(results)]
            with open(fields[0], "wb") as f:
                pickle.dump({"energies": [r.molecule().mmff_energy_gradient().energy() for r in ordered],
                             "unconverged": sum(1 for r in ordered if r.needs_more())}, f)
            print("done", flush=True)


def environment(module_dir):
    env = dict(os.environ)
    if module_dir:
        env["PYTHONPATH"] = module_dir + os.pathsep + env.get("PYTHONPATH", "")
    return env


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--molecules", type=int, default=500)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--embed", help=argparse.SUPPRESS)
    parser.add_argument("--worker", help=argparse.SUPPRESS)
    parser.add_argument("modules", nargs="*")
    args = parser.parse_args()
    if args.embed:
        return embed(args.molecules, args.embed)
    if args.worker:
        return worker(args.worker)

    builds = args.modules or [""]
    with tempfile.TemporaryDirectory() as tmp:
        molecules_file = os.path.join(tmp, "embedded.pickle")
        subprocess.run([sys.executable, __file__, "--molecules", str(args.molecules), "--embed", molecules_file],
                       check=True, env=environment(builds[0]))
        with open(molecules_file, "rb") as f:
            count = len(pickle.load(f))
        workers = [subprocess.Popen([sys.executable, __file__, "--worker", molecules_file], stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, text=True, env=environment(b)) for b in builds]

        def ask(w, line):
            w.stdin.write(line + "\n")
            w.stdin.flush()
            return w.stdout.readline().strip()

        # The builds take turns on each chunk, each chunk several times; the
        # best time of each build on each chunk counts.
        seconds = [0.0] * len(builds)
        for start in range(0, count, CHUNK):
            end = min(count, start + CHUNK)
            best = [None] * len(builds)
            for _ in range(args.rounds):
                for b, w in enumerate(workers):
                    t = float(ask(w, f"CHUNK {start} {end}"))
                    best[b] = t if best[b] is None else min(best[b], t)
            for b in range(len(builds)):
                seconds[b] += best[b]
        runs = []
        for b, w in enumerate(workers):
            out = os.path.join(tmp, f"energies{b}.pickle")
            ask(w, f"ENERGIES {out}")
            w.stdin.close()
            w.wait()
            with open(out, "rb") as f:
                runs.append(pickle.load(f))
    first = runs[0]
    print(f"with_mmff_optimized on {count} embedded muv molecules with hydrogens, "
          f"best of {args.rounds} per chunk of {CHUNK}")
    for module_dir, run, s in zip(builds, runs, seconds):
        diff = max((abs(a - b) for a, b in zip(first["energies"], run["energies"])), default=0.0)
        same = sum(1 for a, b in zip(first["energies"], run["energies"]) if a == b)
        print(f"  {module_dir or 'installed'}: {count / s:8.1f} molecules/s  x{seconds[0] / s:.2f}  "
              f"unconverged {run['unconverged']}  max |dE| {diff:.3g} kcal/mol  identical {same}/{count}")


if __name__ == "__main__":
    main()
