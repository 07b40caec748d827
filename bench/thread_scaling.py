"""How the batch calls scale with their worker count.

Each call runs through the public Python interface with its defaults except
the worker count, on the first N molecules of a SMILES file, and reports the
best of a few repeats for every worker count, and its speed-up over one
worker. The machine's load average is printed beside the figures, since
another busy process shrinks the speed-up.

    python bench/thread_scaling.py SMILES_FILE [--count N] [--jobs 1,8] [--repeats 3]
"""

import argparse
import os
import time

import brevantis as bv


def read_smiles(path, count):
    out = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if fields:
                out.append(fields[0])
            if len(out) == count:
                break
    return out


def best_of(repeats, call):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        result = call()
        best = min(best, time.perf_counter() - start)
        # Freeing the result is the caller's later business, not the call's.
        del result
    return best


def calls(smiles):
    batch = bv.MoleculeBatch.from_smiles_list(smiles, errors="keep")
    molecules = [m for m in batch.to_list() if m is not None]
    generator = bv.MorganFingerprintGenerator()
    options = bv.MorganFingerprintParams()
    return {
        "from_smiles_list": lambda n: bv.MoleculeBatch.from_smiles_list(smiles, errors="keep", n_jobs=n),
        "to_smiles_list": lambda n: batch.to_smiles_list(n_jobs=n),
        "fingerprint_morgan_list_with_params":
            lambda n: batch.fingerprint_morgan_list_with_params(options, bv.BatchQueryParams(n_jobs=n)),
        "MorganFingerprintGenerator.fingerprints": lambda n: generator.fingerprints(molecules, num_threads=n),
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("smiles", help="a SMILES file, one molecule a line (the SMILES first)")
    parser.add_argument("--count", type=int, default=20000)
    parser.add_argument("--jobs", default="1,8")
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    jobs = [int(j) for j in args.jobs.split(",")]
    smiles = read_smiles(args.smiles, args.count)
    print(f"{len(smiles)} molecules, {os.cpu_count()} processors, load average {os.getloadavg()[0]:.1f}")
    for name, call in calls(smiles).items():
        seconds = {n: best_of(args.repeats, lambda: call(n)) for n in jobs}
        base = seconds[jobs[0]]
        row = "  ".join(f"{n}: {s * 1000:8.1f} ms ({base / s:4.2f}x)" for n, s in seconds.items())
        print(f"{name:40s} {row}")
    print(f"load average after {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
