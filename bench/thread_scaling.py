"""How the batch calls scale with their worker count.

Each call runs through the public Python interface with its defaults except
the worker count, on the first N molecules of a SMILES file, and reports the
best of a few repeats for every worker count, and its speed-up over one
worker. The worker counts take turns within each repeat, so that a change
in the machine's load reaches all of them alike. Beside each figure stands
the time the call's threads spent waiting for a processor in that best
repeat: on a quiet machine it is near zero, and where it is not, another
busy process, not the call, held the speed-up down. Beside it stands the
processor time all the call's threads used, as a multiple of the time one
worker used: what the call does beyond one worker's work (a shared
allocator, memory traffic) shows there whatever the load. The load average
is printed too.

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


def thread_clocks():
    """Each thread's time on a processor and waiting for one, in seconds."""
    out = {}
    for tid in os.listdir("/proc/self/task"):
        try:
            with open(f"/proc/self/task/{tid}/schedstat") as f:
                run, wait, _ = f.read().split()
        except OSError:
            continue
        out[tid] = (int(run) / 1e9, int(wait) / 1e9)
    return out


def timed(call):
    """The call's wall time, the time its threads waited for a processor and
    the time they ran on one (both None where the system does not keep that
    record)."""
    before = thread_clocks()
    start = time.perf_counter()
    result = call()
    seconds = time.perf_counter() - start
    after = thread_clocks()
    # Freeing the result is the caller's later business, not the call's.
    del result
    if not after:
        return seconds, None, None
    waited = sum(w - before.get(tid, (0.0, 0.0))[1] for tid, (_, w) in after.items())
    ran = sum(r - before.get(tid, (0.0, 0.0))[0] for tid, (r, _) in after.items())
    return seconds, waited, ran


def best_of_in_turns(repeats, jobs, call):
    best = {}
    for _ in range(repeats):
        for n in jobs:
            seconds, waited, ran = timed(lambda: call(n))
            if n not in best or seconds < best[n][0]:
                best[n] = (seconds, waited, ran)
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
        # Once first, so that no turn pays for starting the pool's threads.
        for n in jobs:
            call(n)
        best = best_of_in_turns(args.repeats, jobs, call)
        base, _, base_ran = best[jobs[0]]

        def cell(n):
            seconds, waited, ran = best[n]
            wait = "" if waited is None else f", waited {waited * 1000:6.1f} ms"
            work = "" if not base_ran else f", cpu {ran / base_ran:4.2f}"
            return f"{n}: {seconds * 1000:8.1f} ms ({base / seconds:4.2f}x{wait}{work})"

        print(f"{name:40s} " + "  ".join(cell(n) for n in jobs))
    print(f"load average after {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
