"""Memory per molecule held in Python.

Reads the first 20,000 lines of tests/data/muv.smi, then holds every
`Molecule.from_smiles` result in a list, with its default Morgan fingerprint
(`fingerprint_morgan()`) beside it or without. Reports the process RSS
before and after and the bytes per held molecule. Each case runs in a fresh
interpreter, so that one case's freed memory does not serve the next.

    python bench/held_molecules.py             # both cases
    python bench/held_molecules.py --digest    # digest of the results
    python bench/held_molecules.py --compare DIR
        # both cases for the module installed in DIR (put first on the
        # module path, e.g. a copy of an earlier build's package) and for
        # this interpreter's own, in turns, in one run

`--digest` prints a SHA-256 over the canonical SMILES and the fingerprint's
on bits of every molecule: a change that only shrinks what a molecule holds
leaves it unchanged (compare with bench/data/held_molecules.digest).
"""

import gc
import hashlib
import os
import subprocess
import sys
from pathlib import Path

DATA = Path(__file__).resolve().parent.parent / "tests" / "data" / "muv.smi"
DIGEST = Path(__file__).resolve().parent / "data" / "held_molecules.digest"
COUNT = 20_000


def lines():
    with open(DATA) as f:
        return [line.split()[0] for _, line in zip(range(COUNT), f) if line.strip()]


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def hold(texts, with_fingerprints):
    from brevantis import Molecule

    held = []
    for s in texts:
        m = Molecule.from_smiles(s)
        held.append((m, m.fingerprint_morgan()) if with_fingerprints else m)
    return held


def measure(with_fingerprints):
    import brevantis  # noqa: F401  (the module's own memory counts before)

    texts = lines()
    # One molecule made and dropped first, so that the tables read on first
    # use are not counted per molecule.
    hold(texts[:1], with_fingerprints)
    gc.collect()
    before = rss_bytes()
    held = hold(texts, with_fingerprints)
    gc.collect()
    after = rss_bytes()
    print(f"{len(held)} {before} {after}")


def digest():
    from brevantis import Molecule

    h = hashlib.sha256()
    for s in lines():
        m = Molecule.from_smiles(s)
        h.update(m.to_smiles().encode())
        h.update(b"\t")
        h.update(",".join(map(str, m.fingerprint_morgan().on_bits())).encode())
        h.update(b"\n")
    return h.hexdigest()


def main():
    if sys.argv[1:2] == ["--measure"]:
        measure(sys.argv[2] == "fp")
        return
    if sys.argv[1:2] == ["--digest"]:
        d = digest()
        expected = DIGEST.read_text().strip() if DIGEST.exists() else None
        print(d, "(matches)" if d == expected else f"(differs from {expected})")
        sys.exit(0 if d == expected else 1)
    envs = [("", None)]
    if sys.argv[1:2] == ["--compare"]:
        base = dict(os.environ, PYTHONPATH=str(Path(sys.argv[2]).resolve()))
        head = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        envs = [("base ", base), ("head ", head)]
    for label, arg in (("molecules and fingerprints", "fp"), ("molecules only", "mol")):
        for name, env in envs:
            out = subprocess.check_output([sys.executable, __file__, "--measure", arg], text=True, env=env)
            n, before, after = map(int, out.split())
            print(
                f"{name}{label:28s} {n} held: RSS {before / 2**20:7.1f} MB -> {after / 2**20:7.1f} MB, "
                f"{(after - before) / n:8.0f} bytes per molecule",
                flush=True,
            )


if __name__ == "__main__":
    main()
