"""Maximum common substructure of two builds side by side, pair by pair.

The pairs are those of the `mcs` job of speed_jobs.py: each of the first
molecules of the screening file with its nearest neighbour by Morgan
Tanimoto among the first 1,000. Each build runs in a worker process of its
own interpreter, both pinned to one core; the driver hands every pair to
the two workers in turn (alternating which goes first), so that both see
the same machine state. Each pair's time is the least of its rounds.

Reports the total of each build and their ratio, every pair that the
second build runs more than 10% slower than the first, and every pair whose
result (atom count, bond count, SMARTS, completed flag) differs.

Usage:
  mcs_compare.py BASE_PYTHON HEAD_PYTHON [--pairs N] [--rounds R] [--cpu N]
                 [--timeout S] [--detail FILE]
"""

import argparse
import json
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent


def worker(timeout):
    from brevantis import McsParameters, Molecule, maximum_common_substructure_with_params

    params = McsParameters()
    params.timeout = timeout
    for line in sys.stdin:
        a, b = json.loads(line)
        pair = [Molecule.from_smiles(a), Molecule.from_smiles(b)]
        start = time.process_time()
        r = maximum_common_substructure_with_params(pair, params)
        spent = time.process_time() - start
        print(json.dumps([spent, r.atom_count, r.bond_count, r.smarts, r.completed]), flush=True)


def pair_smiles(python, count):
    code = (
        "import json, sys; sys.path.insert(0, %r)\n"
        "from speed_jobs import read_smiles, similar_pairs\n"
        "smiles = read_smiles(1000)\n"
        "_, pairs = similar_pairs(smiles, %d)\n"
        "print(json.dumps([[smiles[i], smiles[j]] for i, j in pairs]))\n"
    ) % (str(HERE), count)
    return json.loads(subprocess.run([python, "-c", code], check=True, capture_output=True, text=True).stdout)


def start_worker(python, cpu, timeout):
    return subprocess.Popen(
        ["taskset", "-c", str(cpu), python, __file__, "--worker", "--timeout", str(timeout)],
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        text=True,
    )


def ask(proc, pair):
    proc.stdin.write(json.dumps(pair) + "\n")
    proc.stdin.flush()
    return json.loads(proc.stdout.readline())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("base", nargs="?")
    parser.add_argument("head", nargs="?")
    parser.add_argument("--worker", action="store_true")
    parser.add_argument("--pairs", type=int, default=100)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--cpu", type=int, default=2)
    parser.add_argument("--timeout", type=int, default=0)
    parser.add_argument("--detail")
    args = parser.parse_args()
    if args.worker:
        worker(args.timeout)
        return

    pairs = pair_smiles(args.base, args.pairs)
    procs = {name: start_worker(py, args.cpu, args.timeout) for name, py in (("base", args.base), ("head", args.head))}
    best = {name: [float("inf")] * len(pairs) for name in procs}
    results = {name: [None] * len(pairs) for name in procs}
    for round_ in range(args.rounds):
        for k, pair in enumerate(pairs):
            order = ("base", "head") if (k + round_) % 2 == 0 else ("head", "base")
            for name in order:
                spent, *result = ask(procs[name], pair)
                best[name][k] = min(best[name][k], spent)
                results[name][k] = result
    for p in procs.values():
        p.stdin.close()
        p.wait()

    total = {name: sum(times) for name, times in best.items()}
    print(f"base total {total['base']:.3f} s, head total {total['head']:.3f} s, "
          f"head/base {total['head'] / total['base']:.3f}")
    slower = [k for k in range(len(pairs)) if best["head"][k] > 1.10 * best["base"][k]]
    print(f"pairs slower by more than 10%: {len(slower)}")
    for k in slower:
        print(f"  pair {k}: base {best['base'][k]:.5f} s, head {best['head'][k]:.5f} s")
    differ = [k for k in range(len(pairs)) if results["base"][k] != results["head"][k]]
    print(f"results that differ: {len(differ)}")
    for k in differ:
        print(f"  pair {k}: base {results['base'][k]}, head {results['head'][k]}")
    if args.detail:
        with open(args.detail, "w") as f:
            for k, pair in enumerate(pairs):
                f.write(f"{k} {best['base'][k]:.5f} {best['head'][k]:.5f} "
                        f"{json.dumps(results['base'][k])} {json.dumps(results['head'][k])} {pair[0]} {pair[1]}\n")


if __name__ == "__main__":
    main()
