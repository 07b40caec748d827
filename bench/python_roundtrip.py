"""The SMILES round trip from Python beside the same calls made in C++.

Times `Molecule.from_smiles(s).to_smiles()` over tests/data/muv.smi on one
core, and, in the same run, the C++ loop of
`Molecule::from_smiles_with_params` + `to_smiles_with_params` with default
parameters (brevantis._native_smiles_roundtrip). The two sides take turns on
chunks of 500 lines, each chunk three times, and the best time of each side on
each chunk counts, so that load from other processes touches both alike.
Also times `import brevantis` in a fresh interpreter.
"""

import subprocess
import sys
import time
from pathlib import Path

import brevantis
from brevantis import Molecule, SmilesError, SmilesWriteError

DATA = Path(__file__).resolve().parent.parent / "tests" / "data" / "muv.smi"
ROUNDS = 3
CHUNK = 500


def python_loop(lines):
    start = time.perf_counter()
    for s in lines:
        try:
            Molecule.from_smiles(s).to_smiles()
        except (SmilesError, SmilesWriteError):
            pass
    return time.perf_counter() - start


def import_time():
    code = "import time; t = time.perf_counter(); import brevantis; print(time.perf_counter() - t)"
    runs = [float(subprocess.check_output([sys.executable, "-c", code], text=True)) for _ in range(5)]
    return min(runs)


def main():
    lines = [line.split()[0] for line in DATA.read_text().splitlines() if line.strip()]
    if len(sys.argv) > 1:
        lines = lines[: int(sys.argv[1])]
    python_loop(lines[:CHUNK])  # warm the element tables and the allocator
    best_py = best_cpp = 0.0
    for start in range(0, len(lines), CHUNK):
        chunk = lines[start : start + CHUNK]
        cpp = py = float("inf")
        for _ in range(ROUNDS):
            cpp = min(cpp, brevantis._native_smiles_roundtrip(chunk)[1])
            py = min(py, python_loop(chunk))
        best_cpp += cpp
        best_py += py
    n = len(lines)
    print(f"molecules: {n}")
    print(f"C++ from_smiles_with_params + to_smiles_with_params: {n / best_cpp:,.0f} molecules/s")
    print(f"Python Molecule.from_smiles(s).to_smiles():          {n / best_py:,.0f} molecules/s")
    print(f"Python throughput / C++ throughput: {best_cpp / best_py:.1%}")
    print(f"import brevantis: {import_time() * 1000:.1f} ms")


if __name__ == "__main__":
    main()
