"""How long `import brevantis` takes in a fresh interpreter, and where it goes.

Each run starts a new interpreter, which reports three figures: loading the
shared library with its dependencies and static initialisers (a `dlopen` of
the extension file, before the import), the module body (the import itself,
once the library is loaded) and, from a second fresh interpreter, the whole
import as a user meets it. Prints the median and the spread over the runs (wall clock, and the
process's CPU time, which other processes disturb less),
the threads alive after the import, and the machine's load average so that
figures taken on a busy machine can be told apart.

    python bench/import_time.py [runs]
"""

import os
import statistics
import subprocess
import sys

WHOLE = """
import time
t, c = time.perf_counter(), time.process_time()
import brevantis
print(time.perf_counter() - t, time.process_time() - c)
"""

SPLIT = """
import ctypes, importlib.util, os, threading, time
spec = importlib.util.find_spec("brevantis")
t = time.perf_counter()
ctypes.CDLL(spec.origin, mode=os.RTLD_NOW | os.RTLD_LOCAL)
t1 = time.perf_counter()
import brevantis
t2 = time.perf_counter()
print(t1 - t, t2 - t1, threading.active_count(), len(os.listdir("/proc/self/task")))
"""


def run(code):
    return subprocess.check_output([sys.executable, "-c", code], text=True).split()


def describe(name, values):
    ms = sorted(v * 1000 for v in values)
    print(f"{name:<28} median {statistics.median(ms):7.1f} ms   min {ms[0]:7.1f}   max {ms[-1]:7.1f}")


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    run(WHOLE)  # warm the page cache
    whole, cpu, load, body, threads = [], [], [], [], set()
    for _ in range(runs):
        out = run(WHOLE)
        whole.append(float(out[0]))
        cpu.append(float(out[1]))
        out = run(SPLIT)
        load.append(float(out[0]))
        body.append(float(out[1]))
        threads.add((int(out[2]), int(out[3])))
    print(f"runs: {runs}   load average: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    describe("import brevantis", whole)
    describe("  of it CPU time", cpu)
    describe("  shared library load", load)
    describe("  module body", body)
    print("threads after import (Python, OS):", ", ".join(f"{p}, {o}" for p, o in sorted(threads)))


if __name__ == "__main__":
    main()
