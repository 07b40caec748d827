"""Peak memory of the 2D layout on large molecules that crowd it.

For each shape (a chain of spiro-joined three-rings, which the layout folds
onto itself, a ladder of fused four-rings and a carbon chain) at each size,
it lays the molecule out once in a fresh interpreter and prints the peak
resident memory the call adds beyond the molecule, in MB and in bytes per
atom, and the time it took. Memory that grows linearly shows about the same
bytes per atom at every size. A measurement still running after five
minutes is stopped.

    python bench/layout_memory.py [--sizes 1000,2000,4000,8000] [SHAPE ...]
        # shapes: spiro_chain, fused_ladder, chain (default: spiro_chain)
"""

import gc
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from fingerprint_memory import SHAPES  # noqa: E402
from process_memory import reset_peak, status  # noqa: E402

TIMEOUT = 300


def measure(shape, n):
    from brevantis import Molecule

    m = Molecule.from_smiles(SHAPES[shape](n))
    Molecule.from_smiles("C1CC12CC2").with_2d_coordinates()
    gc.collect()
    reset_peak()
    held = status("VmRSS:")
    start = time.perf_counter()
    m.with_2d_coordinates()
    seconds = time.perf_counter() - start
    peak = status("VmHWM:") - held
    print(f"{peak / 2**20:8.1f} MB {peak / m.num_atoms():8.0f} B/atom {seconds:8.1f} s")


def main():
    args = sys.argv[1:]
    if args[:1] == ["--measure"]:
        measure(args[1], int(args[2]))
        return
    sizes = [1000, 2000, 4000, 8000]
    if args[:1] == ["--sizes"]:
        sizes = [int(s) for s in args[1].split(",")]
        args = args[2:]
    for shape in args or ["spiro_chain"]:
        for n in sizes:
            try:
                out = subprocess.run(
                    [sys.executable, __file__, "--measure", shape, str(n)],
                    capture_output=True,
                    text=True,
                    timeout=TIMEOUT,
                )
                result = out.stdout.strip() if out.returncode == 0 else f"failed ({out.returncode})"
            except subprocess.TimeoutExpired:
                result = f"over {TIMEOUT} s"
            print(f"{shape:<14} {n:>7}  {result}", flush=True)


if __name__ == "__main__":
    main()
