"""Peak memory of reading and writing one very long SMILES.

For a molecule of n atoms (n = 1 Mi and 5 Mi by default) it reports, in a
fresh interpreter per size: the peak resident memory `Molecule.from_smiles`
adds per input byte, what the molecule it made holds per atom, and the peak
`to_smiles()` adds per atom beyond the molecule (its output included). Peaks
are the kernel's high-water mark, reset before each call. The molecule is a
chain "C" * n unless `--shape` names another: one ring, a branched chain
"CC(C)" repeated, a chain whose atoms each carry a decalin, or
cyclopropanes joined by two-atom chains. For shapes
other than the chain the written text's digest is printed, so that two
builds' outputs compare.

    python bench/long_smiles_memory.py [--shape SHAPE] [MIB ...]
    python bench/long_smiles_memory.py --compare DIR [--shape SHAPE] [MIB ...]
        # the module installed in DIR (put first on the module path) and
        # this interpreter's own, in turns, in one run
"""

import gc
import hashlib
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


# Each shape's text for about n atoms.
SHAPES = {
    "chain": lambda n: "C" * n,
    "ring": lambda n: "C1" + "C" * (n - 2) + "C1",
    "branched": lambda n: "CC(C)" * (n // 3),
    "decalins": lambda n: "C(C1CCC2CCCCC2C1)" * (n // 11),
    "cyclopropanes": lambda n: "C1CC1CC" * (n // 5),
}


def measure(shape, n):
    from brevantis import Molecule

    text = SHAPES[shape](n)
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
    out = m.to_smiles()
    write_peak = status("VmHWM:")
    if shape == "chain" and out != text:
        raise SystemExit("to_smiles changed the chain")
    digest = hashlib.sha256(out.encode()).hexdigest()[:16]
    print((parse_peak - before) / len(text), (held - before) / atoms, (write_peak - held) / atoms, digest)


def main():
    args = sys.argv[1:]
    if args[:1] == ["--measure"]:
        measure(args[1], int(args[2]))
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
        if shape not in SHAPES:
            raise SystemExit(f"unknown shape {shape!r}; one of {', '.join(SHAPES)}")
        args = args[2:]
    for mib in [float(a) for a in args] or [1.0, 5.0]:
        n = int(mib * (1 << 20))
        for name, env in envs:
            out = subprocess.check_output([sys.executable, __file__, "--measure", shape, str(n)], text=True, env=env)
            parse, held, write, digest = out.split()
            parse, held, write = float(parse), float(held), float(write)
            written = "" if shape == "chain" else f", written {digest}"
            print(
                f"{name}{shape} {mib:g} Mi: from_smiles peak {parse:6.1f} B per input byte, molecule {held:6.1f} B per atom, "
                f"to_smiles peak {write:6.1f} B per atom beyond the molecule{written}",
                flush=True,
            )


if __name__ == "__main__":
    main()
