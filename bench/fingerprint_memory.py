"""Peak memory per atom of each fingerprint kind on large molecules.

For each shape (a carbon chain, a ladder of fused four-rings, a chain of
spiro-joined three-rings, many separate three-rings) at two sizes, it runs
each fingerprint kind once in a fresh interpreter and prints the peak
resident memory the call adds beyond the molecule it reads, in bytes per
atom. A kind whose memory grows linearly shows about the same figure at both
sizes; one that grows with the square of the atom count shows a figure that
grows with the size. The peak is the kernel's high-water mark, reset just
before the call. A measurement still running after five minutes is stopped.

    python bench/fingerprint_memory.py [--scale F] [KIND ...]
        # sizes multiplied by F (default 1); kinds: morgan, atom_pair,
        # torsion, path, linear_path (branched_paths off), path_atom_bits,
        # linear_path_atom_bits (with the per-atom bits), layered,
        # linear_layered, pattern, avalon (default: all)
    python bench/fingerprint_memory.py --compare DIR [--scale F] [KIND ...]
        # the module installed in DIR (put first on the module path) and
        # this interpreter's own, side by side
"""

import gc
import os
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from process_memory import reset_peak, status  # noqa: E402


def ladder(n):
    # Atoms zigzag along two rails (top, bottom, bottom, top, ...); the walk
    # holds the rungs and every other rail bond, each ring closure adds a
    # rail bond between atoms three steps apart, so at most two are open.
    parts = []
    for p in range(n):
        label = ""
        if p >= 3 and (p - 3) % 2 == 0:
            label += "1" if (p - 3) % 4 == 0 else "2"
        if p % 2 == 0 and p + 3 < n:
            label += "1" if p % 4 == 0 else "2"
        parts.append("C" + label)
    return "".join(parts)


def spiro(n):
    # Three-rings sharing one atom with the next: two atoms per ring.
    rings = max(1, (n - 1) // 2)
    return "C1" + "".join("CC12" if i % 2 == 0 else "CC21" for i in range(rings - 1)) + (
        "CC1" if rings % 2 == 1 else "CC2"
    )


# Each shape's text for about n atoms.
SHAPES = {
    "chain": lambda n: "C" * n,
    "fused_ladder": ladder,
    "spiro_chain": spiro,
    "cyclopropanes": lambda n: ".".join(["C1CC1"] * (n // 3)),
}

SIZES = {
    "chain": (10_000, 40_000),
    "fused_ladder": (10_000, 40_000),
    "spiro_chain": (10_000, 40_000),
    "cyclopropanes": (30_000, 120_000),
}

def path_atom_bits(branched):
    # Per-atom bits alone: an output of a few bits per atom, whatever the
    # number of paths behind it.
    def run(m):
        from brevantis import TopologicalFingerprintOutputRequest, TopologicalFingerprintParams

        result = m.fingerprint_topological_with_output_with_params(
            TopologicalFingerprintParams(branched_paths=branched), TopologicalFingerprintOutputRequest(atom_bits=True)
        )
        result.atom_bits()
        return result.fingerprint().on_bits()

    return run


def linear_path(m):
    from brevantis import TopologicalFingerprintParams

    return m.fingerprint_topological_with_params(TopologicalFingerprintParams(branched_paths=False)).on_bits()


def linear_layered(m):
    from brevantis import LayeredFingerprintParams

    return m.fingerprint_layered_with_params(LayeredFingerprintParams(branched_paths=False)).on_bits()


KINDS = {
    "morgan": lambda m: m.fingerprint_morgan().on_bits(),
    "atom_pair": lambda m: m.fingerprint_atom_pair().on_bits(),
    "torsion": lambda m: m.fingerprint_topological_torsion().on_bits(),
    "path": lambda m: m.fingerprint_topological().on_bits(),
    "linear_path": linear_path,
    "path_atom_bits": path_atom_bits(True),
    "linear_path_atom_bits": path_atom_bits(False),
    "layered": lambda m: m.fingerprint_layered().on_bits(),
    "linear_layered": linear_layered,
    "pattern": lambda m: m.fingerprint_pattern().on_bits(),
    "avalon": lambda m: m.fingerprint_avalon().on_bits(),
}


def measure(kind, shape, n):
    from brevantis import Molecule

    m = Molecule.from_smiles(SHAPES[shape](n))
    atoms = m.num_atoms()
    KINDS[kind](Molecule.from_smiles("CCO"))
    gc.collect()
    reset_peak()
    held = status("VmRSS:")
    try:
        bits = len(KINDS[kind](m))
    except MemoryError:
        print("MemoryError")
        return
    peak = status("VmHWM:") - held
    print(f"{peak / atoms:.0f} {peak / 2**20:.1f} {bits}")


def run(env, kind, shape, n):
    try:
        out = subprocess.run(
            [sys.executable, __file__, "--measure", kind, shape, str(n)],
            env=env,
            capture_output=True,
            text=True,
            timeout=TIMEOUT,
        )
    except subprocess.TimeoutExpired:
        return f"over {TIMEOUT} s"
    if out.returncode != 0:
        return f"failed ({out.returncode})"
    fields = out.stdout.split()
    if fields[0] == "MemoryError":
        return "MemoryError"
    return f"{fields[0]:>7} B/atom {fields[1]:>8} MB {fields[2]:>5} bits"


# A measurement whose time grows faster than its memory is cut short.
TIMEOUT = 300


def main():
    args = sys.argv[1:]
    if args[:1] == ["--measure"]:
        measure(args[1], args[2], int(args[3]))
        return
    envs = [("", dict(os.environ))]
    if args[:1] == ["--compare"]:
        base = dict(os.environ, PYTHONPATH=str(Path(args[1]).resolve()))
        envs = [("base", base), ("this", dict(os.environ))]
        args = args[2:]
    scale = 1.0
    if args[:1] == ["--scale"]:
        scale = float(args[1])
        args = args[2:]
    kinds = args or list(KINDS)
    for kind in kinds:
        for shape, sizes in SIZES.items():
            for size in sizes:
                n = max(10, int(size * scale))
                for name, env in envs:
                    label = f"{kind:<10} {shape:<14} {n:>7}" + (f" {name}" if name else "")
                    print(f"{label}  {run(env, kind, shape, n)}", flush=True)


if __name__ == "__main__":
    main()
