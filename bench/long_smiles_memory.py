"""Peak memory of reading and writing one very long SMILES.

For a chain "C" * n (n = 1 MiB and 5 MiB by default) it reports, in a
fresh interpreter per size: the peak resident memory `Molecule.from_smiles`
adds per input byte, what the molecule it made holds per atom, and the peak
`to_smiles()` adds per atom beyond the molecule (its output included). Peaks
are the kernel's high-water mark, reset before each call. `--shape` reads n
bytes of another long molecule instead: three-membered rings or decalins
joined by two-atom chains.

    python bench/long_smiles_memory.py [--shape SHAPE] [MIB ...]
    python bench/long_smiles_memory.py --compare DIR [--shape SHAPE] [MIB ...]
        # the module installed in DIR (put first on the module path) and
        # this interpreter's own, in turns, in one run
"""

import gc
import os
import subprocess
import sys
from pathlib import Path


def status(key):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key):
                return int(line.split()[1]) * 1024
    raise KeyError(key)


def reset_peak():
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")


# The repeated unit of each shape; every unit closes its rings.
SHAPES = {"chain": "C", "cyclopropanes": "C1CC1CC", "decalins": "C1CCC2CCCCC2C1CC"}


def measure(n, shape):
    from brevantis import Molecule

    unit = SHAPES[shape]
    text = unit * (n // len(unit))
    atoms = text.count("C")
    Molecule.from_smiles("CCO").to_smiles()
    gc.collect()
    reset_peak()
    before = status("VmRSS:")
    m = Molecule.from_smiles(text)
    parse_peak = status("VmHWM:")
    gc.collect()
    reset_peak()
    held = status("VmRSS:")
    try:
        out = m.to_smiles()
    except ValueError:
        # A writer may refuse a shape (too many rings open at once): its
        # peak is then not reported.
        out = None
    write_peak = status("VmHWM:")
    if shape == "chain" and out != text:
        raise SystemExit("to_smiles changed the chain")
    write = (write_peak - held) / atoms if out is not None else float("nan")
    print((parse_peak - before) / len(text), (held - before) / atoms, write)


def main():
    args = sys.argv[1:]
    if args[:1] == ["--measure"]:
        measure(int(args[1]), args[2])
        return
    envs = [("", None)]
    if args[:1] == ["--compare"]:
        base = dict(os.environ, PYTHONPATH=str(Path(args[1]).resolve()))
        head = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        envs = [("base ", base), ("head ", head)]
        args = args[2:]
    shape = "chain"
    if args[:1] == ["--shape"]:
        shape = args[1]
        args = args[2:]
    if shape not in SHAPES:
        raise SystemExit(f"unknown shape {shape!r}; one of {', '.join(SHAPES)}")
    for mib in [float(a) for a in args] or [1.0, 5.0]:
        n = int(mib * (1 << 20))
        for name, env in envs:
            out = subprocess.check_output([sys.executable, __file__, "--measure", str(n), shape], text=True, env=env)
            parse, held, write = map(float, out.split())
            print(
                f"{name}{shape} {mib:g} MiB: from_smiles peak {parse:6.1f} B per input byte, molecule {held:6.1f} B per atom, "
                f"to_smiles peak {write:6.1f} B per atom beyond the molecule",
                flush=True,
            )


if __name__ == "__main__":
    main()
