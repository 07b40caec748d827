"""Throughput of three public calls with their defaults, and a digest of
their results, so that two builds can be compared in one run.

Jobs:
  crippen  `Molecule.crippen_descriptors()` on the first 20,000 molecules of
           tests/data/muv.smi (parsed beforehand, each molecule asked once
           per round, fresh copies per round). Molecules per second.
  screen   `Molecule.has_substruct_match(query)` for the 20 queries of
           search_python.py on the first 5,000 molecules, parsed beforehand.
           Pairs per second.
  mcs      `maximum_common_substructure_with_params([a, b], params)` with
           default parameters but a 10 s time limit on 100 pairs of similar molecules: each of the first
           molecules paired with its nearest neighbour by Morgan Tanimoto
           among the first 1,000. Total seconds, slowest pair, pairs at the
           limit. With SPEED_JOBS_DETAIL=FILE, each pair's result is
           written to FILE.

Usage:
  speed_jobs.py JOB [LIMIT]                    one measurement of the
                                               installed module
  speed_jobs.py JOB --compare BASE_DIR [--cpu N] [--rounds R]
      runs the module found in BASE_DIR (a directory holding a built
      brevantis extension) and the installed one in turns, each pinned with
      `taskset -c N`, and reports both figures and whether their digests
      agree.
"""

import argparse
import hashlib
import os
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
DATA = HERE.parent / "tests" / "data" / "muv.smi"


def read_smiles(limit):
    from brevantis import Molecule

    out = []
    with DATA.open() as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            try:
                Molecule.from_smiles(fields[0])
            except Exception:
                continue
            out.append(fields[0])
            if len(out) == limit:
                break
    return out


def job_crippen(limit):
    from brevantis import Molecule

    smiles = read_smiles(limit or 20000)
    digest = hashlib.sha256()
    best = float("inf")
    for round_ in range(3):
        molecules = [Molecule.from_smiles(s) for s in smiles]
        start = time.process_time()
        values = [m.crippen_descriptors() for m in molecules]
        best = min(best, time.process_time() - start)
        if round_ == 0:
            for v in values:
                digest.update(f"{v.logp!r} {v.molar_refractivity!r}\n".encode())
    return f"{len(smiles) / best:,.0f} molecules/s", digest.hexdigest()


def job_screen(limit):
    from brevantis import Molecule, parse_smarts

    sys.path.insert(0, str(HERE))
    from search_python import QUERIES

    molecules = [Molecule.from_smiles(s) for s in read_smiles(limit or 5000)]
    queries = [parse_smarts(q) for q in QUERIES]
    digest = hashlib.sha256()
    best = float("inf")
    for round_ in range(3):
        start = time.process_time()
        hits = [m.has_substruct_match(q) for m in molecules for q in queries]
        best = min(best, time.process_time() - start)
        if round_ == 0:
            digest.update(bytes(hits))
    return f"{len(molecules) * len(queries) / best:,.0f} pairs/s", digest.hexdigest()


def similar_pairs(smiles, count):
    from brevantis import Molecule

    molecules = [Molecule.from_smiles(s) for s in smiles]
    fps = [m.fingerprint_morgan() for m in molecules]
    pairs = []
    for i in range(count):
        best, best_j = -1.0, None
        for j in range(len(fps)):
            if j != i:
                sim = fps[i].tanimoto(fps[j])
                if sim > best:
                    best, best_j = sim, j
        pairs.append((i, best_j))
    return molecules, pairs


def job_mcs(limit):
    from brevantis import McsParameters, maximum_common_substructure_with_params

    molecules, pairs = similar_pairs(read_smiles(1000), limit or 100)
    params = McsParameters()
    params.timeout = 10
    digest = hashlib.sha256()
    total = slowest = 0.0
    at_limit = 0
    details = []
    for i, j in pairs:
        start = time.process_time()
        result = maximum_common_substructure_with_params([molecules[i], molecules[j]], params)
        spent = time.process_time() - start
        total += spent
        slowest = max(slowest, spent)
        if not result.completed:
            at_limit += 1
        line = f"{result.atom_count} {result.bond_count} {result.smarts}\n"
        digest.update(line.encode())
        details.append(f"{i} {j} {result.completed} {spent:.4f} {line}")
    if os.environ.get("SPEED_JOBS_DETAIL"):
        Path(os.environ["SPEED_JOBS_DETAIL"]).write_text("".join(details))
    return f"total {total:.2f} s, slowest {slowest:.2f} s, at the limit {at_limit}", digest.hexdigest()


JOBS = {"crippen": job_crippen, "screen": job_screen, "mcs": job_mcs}


def compare(args):
    env_base = dict(os.environ, PYTHONPATH=str(Path(args.compare).resolve()))
    env_head = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    command = ["taskset", "-c", str(args.cpu), sys.executable, __file__, args.job]
    if args.limit:
        command.append(str(args.limit))
    digests = {}
    for _ in range(args.rounds):
        for name, env in (("base", env_base), ("head", env_head)):
            out = subprocess.run(command, env=env, check=True, capture_output=True, text=True).stdout
            figure, digest = out.strip().rsplit("\n", 1)[-1].split(" | ")
            digests.setdefault(name, set()).add(digest)
            print(f"{name}: {figure}", flush=True)
    same = digests["base"] == digests["head"] and len(digests["head"]) == 1
    print("results identical" if same else f"results DIFFER: {digests}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("job", choices=sorted(JOBS))
    parser.add_argument("limit", nargs="?", type=int, default=0)
    parser.add_argument("--compare")
    parser.add_argument("--cpu", type=int, default=3)
    parser.add_argument("--rounds", type=int, default=2)
    args = parser.parse_args()
    if args.compare:
        compare(args)
        return
    figure, digest = JOBS[args.job](args.limit)
    print(f"{figure} | {digest}")


if __name__ == "__main__":
    main()
