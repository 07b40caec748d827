"""How the batch calls scale with their worker count.

Each call runs through the public Python interface with its defaults except
the worker count, on the first N molecules of a SMILES file. The worker
counts take turns within each repeat, so that a change in the machine's
load or speed reaches all of them alike, and every count is reported by its
best, median and worst repeat, with the speed-up over one worker from the
best and from the median repeats.

Beside the best repeat of each count stand:
- waited: the time the call's threads spent ready but waiting for a
  processor (another busy process held the speed-up down);
- cpu: the processor time all the call's threads used, as a multiple of the
  time one worker used; what the call does beyond one worker's work (a
  shared allocator, memory traffic), and processors that run slower when
  all of them are busy, show there whatever the load;
- faults: the page faults of the median repeat;
- for one worker, the processors its best and worst repeats ran on.

Processors of a virtual machine need not run at one speed: a processor
whose physical core also runs other work is slower. So the same fixed loop
is timed alone on each processor the run may use, before and after the
calls, and its time on each is printed: when they differ much, one
worker's time depends on which processor it gets, and the speed-up moves
with it from run to run. The time the host took from those
processors (steal) is printed too.

With --control, the largest worker count is also compared with as many
separate processes, each doing its share of the list with one worker, all
started at once: the same work on the same processors with nothing shared
inside one process. Threads near that figure, in time and in processor
time (cpu), are held back by the machine, not by the call.

    python bench/thread_scaling.py SMILES_FILE [--count N] [--jobs 1,8] [--repeats 7] [--control]
"""

import argparse
import multiprocessing
import os
import resource
import statistics
import subprocess
import sys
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


def current_processor():
    """The processor the calling thread last ran on."""
    with open("/proc/thread-self/stat") as f:
        return int(f.read().rsplit(")", 1)[1].split()[36])


def minor_faults():
    return resource.getrusage(resource.RUSAGE_SELF).ru_minflt


class Turn:
    """One timed call: its wall time, the time its threads waited for a
    processor and ran on one (None where the system keeps no such record),
    and its page faults."""

    def __init__(self, call):
        before = thread_clocks()
        faults = minor_faults()
        start = time.perf_counter()
        result = call()
        self.seconds = time.perf_counter() - start
        self.faults = minor_faults() - faults
        self.processor = current_processor()
        after = thread_clocks()
        # Freeing the result is the caller's later business, not the call's.
        del result
        self.waited = self.ran = None
        if after:
            self.waited = sum(w - before.get(tid, (0.0, 0.0))[1] for tid, (_, w) in after.items())
            self.ran = sum(r - before.get(tid, (0.0, 0.0))[0] for tid, (r, _) in after.items())


def turns_in_order(repeats, jobs, call):
    turns = {n: [] for n in jobs}
    for _ in range(repeats):
        for n in jobs:
            turns[n].append(Turn(lambda: call(n)))
    return turns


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


# ---- the processors' own speed ----

SPIN = "import time\nt = time.process_time()\nx = 0\nfor i in range(1_500_000): x += i * i & 7\nprint(time.process_time() - t)"


def spin_alone(cpu):
    """The processor time of a fixed interpreter loop pinned to `cpu`."""
    out = subprocess.run(["taskset", "-c", str(cpu), sys.executable, "-c", SPIN], capture_output=True, text=True)
    return float(out.stdout)


def processor_speeds(cpus):
    times = {cpu: spin_alone(cpu) for cpu in cpus}
    each = " ".join(f"{cpu}:{t * 1000:.0f}" for cpu, t in times.items())
    return f"fixed loop alone, ms by processor: {each} (slowest / fastest {max(times.values()) / min(times.values()):.2f})"


def steal_seconds(cpus):
    """The time the host gave the processors `cpus` to other work."""
    ticks = os.sysconf("SC_CLK_TCK")
    total = 0
    with open("/proc/stat") as f:
        for line in f:
            name, *fields = line.split()
            if name.startswith("cpu") and name[3:].isdigit() and int(name[3:]) in cpus and len(fields) > 7:
                total += int(fields[7])
    return total / ticks


# ---- separate processes doing the same work ----

def share_worker(path, count, name, share, shares, start, finished, repeats):
    smiles = read_smiles(path, count)[share::shares]
    call = calls(smiles)[name]
    call(1)
    start.wait()  # ready
    for _ in range(repeats):
        start.wait()
        turn = Turn(lambda: call(1))
        # The clock is the system's, so the parent can read the end against
        # its own start, the processes' wake-up included as a worker's is.
        finished.put((time.perf_counter(), turn.ran))


class Processes:
    """`shares` processes, each running `name` with one worker over its share
    of the list whenever `turn` is called; a turn lasts from its start until
    the slowest is done, and its processor time is theirs added up."""

    def __init__(self, path, count, name, shares, repeats):
        context = multiprocessing.get_context("spawn")
        self.shares = shares
        self.start = context.Barrier(shares + 1)
        self.finished = context.Queue()
        self.processes = [
            context.Process(target=share_worker,
                            args=(path, count, name, k, shares, self.start, self.finished, repeats))
            for k in range(shares)
        ]
        for p in self.processes:
            p.start()
        # All set up before any turn, so that their parsing is in no one's time.
        self.start.wait()

    def turn(self):
        start = time.perf_counter()
        self.start.wait()
        done = [self.finished.get() for _ in range(self.shares)]
        ran = None if None in (r for _, r in done) else sum(r for _, r in done)
        return max(end for end, _ in done) - start, ran

    def close(self):
        for p in self.processes:
            p.join()


# ---- report ----

def summary(seconds):
    ordered = sorted(seconds)
    return ordered[0], statistics.median(ordered), ordered[-1]


def cell(n, turns, base):
    best_turn = min(turns, key=lambda t: t.seconds)
    best, median, worst = summary([t.seconds for t in turns])
    base_best, base_median, _ = summary([t.seconds for t in base])
    base_ran = min(base, key=lambda t: t.seconds).ran
    extra = ""
    if best_turn.waited is not None:
        extra += f", waited {best_turn.waited * 1000:.1f} ms"
    if base_ran:
        extra += f", cpu {best_turn.ran / base_ran:.2f}"
    extra += f", faults {statistics.median(t.faults for t in turns):.0f}"
    if n == 1:
        worst_turn = max(turns, key=lambda t: t.seconds)
        extra += f", best on processor {best_turn.processor}, worst on {worst_turn.processor}"
    return (f"  {n:3d} workers: best {best * 1000:7.1f} ms, median {median * 1000:7.1f}, worst {worst * 1000:7.1f}"
            f" | speed-up {base_best / best:4.2f}x best, {base_median / median:4.2f}x median{extra}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("smiles", help="a SMILES file, one molecule a line (the SMILES first)")
    parser.add_argument("--count", type=int, default=20000)
    parser.add_argument("--jobs", default="1,8")
    parser.add_argument("--repeats", type=int, default=7)
    parser.add_argument("--control", action="store_true",
                        help="also time as many separate one-worker processes as the largest worker count")
    args = parser.parse_args()
    jobs = [int(j) for j in args.jobs.split(",")]
    cpus = sorted(os.sched_getaffinity(0))
    smiles = read_smiles(args.smiles, args.count)
    print(f"{len(smiles)} molecules, processors {cpus[0]}-{cpus[-1]} ({len(cpus)}), "
          f"load average {os.getloadavg()[0]:.1f}")
    print("before: " + processor_speeds(cpus))
    steal = steal_seconds(cpus)
    for name, call in calls(smiles).items():
        # Once first, so that no turn pays for starting the pool's threads.
        for n in jobs:
            call(n)
        processes = Processes(args.smiles, args.count, name, max(jobs), args.repeats) if args.control else None
        turns = {n: [] for n in jobs}
        control = []
        for _ in range(args.repeats):
            for n, t in turns_in_order(1, jobs, call).items():
                turns[n] += t
            if processes:
                control.append(processes.turn())
        if processes:
            processes.close()
        print(name)
        for n in jobs:
            print(cell(n, turns[n], turns[jobs[0]]))
        if control:
            best, median, worst = summary([s for s, _ in control])
            threads_best, threads_median, _ = summary([t.seconds for t in turns[max(jobs)]])
            best_ran = min(control)[1]
            base_ran = min(turns[jobs[0]], key=lambda t: t.seconds).ran
            cpu = f", cpu {best_ran / base_ran:.2f}" if best_ran and base_ran else ""
            print(f"  {max(jobs):3d} processes: best {best * 1000:7.1f} ms, median {median * 1000:7.1f}, "
                  f"worst {worst * 1000:7.1f} | threads take {threads_best / best:4.2f} of their best time, "
                  f"{threads_median / median:4.2f} of their median{cpu}")
    print("after: " + processor_speeds(cpus))
    print(f"steal {steal_seconds(cpus) - steal:.2f} s over the calls, load average after {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
