"""Peak memory of reading and writing one very long SMILES.

For a chain "C" * n (n = 1 MiB and 5 MiB by default) it reports, in a
fresh interpreter per size: the peak resident memory `Molecule.from_smiles`
adds per input byte, what the molecule it made holds per atom, and the peak
`to_smiles()` adds per atom beyond the molecule (its output included). Peaks
are the kernel's high-water mark, reset before each call.

    python bench/long_smiles_memory.py [MIB ...]
    python bench/long_smiles_memory.py --compare DIR [MIB ...]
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


def measure(n):
    from brevantis import Molecule

    text = "C" * n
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
    if out != text:
        raise SystemExit("to_smiles changed the chain")
    print((parse_peak - before) / n, (held - before) / n, (write_peak - held) / n)


def main():
    args = sys.argv[1:]
    if args[:1] == ["--measure"]:
        measure(int(args[1]))
        return
    envs = [("", None)]
    if args[:1] == ["--compare"]:
        base = dict(os.environ, PYTHONPATH=str(Path(args[1]).resolve()))
        head = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        envs = [("base ", base), ("head ", head)]
        args = args[2:]
    for mib in [float(a) for a in args] or [1.0, 5.0]:
        n = int(mib * (1 << 20))
        for name, env in envs:
            out = subprocess.check_output([sys.executable, __file__, "--measure", str(n)], text=True, env=env)
            parse, held, write = map(float, out.split())
            print(
                f"{name}{mib:g} MiB: from_smiles peak {parse:6.1f} B per input byte, molecule {held:6.1f} B per atom, "
                f"to_smiles peak {write:6.1f} B per atom beyond the molecule",
                flush=True,
            )


if __name__ == "__main__":
    main()
