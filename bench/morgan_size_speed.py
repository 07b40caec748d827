"""Morgan speed by molecule size, two builds side by side.

Times Morgan bits (`fingerprint_morgan()`) and counts
(`fingerprint_morgan_count()`) over three sets: the hiv molecules of more
than 64 bonds, the first 20,000 hiv molecules, and the muv set. Each round
runs the module installed in DIR (put first on the module path) and this
interpreter's own, each in a fresh interpreter, in turn; the best of the
rounds is printed per figure, in milliseconds per pass over the set.

    python bench/morgan_size_speed.py [--compare DIR] [--rounds N]
"""

import json
import os
import subprocess
import sys
import time
from pathlib import Path

DATA = Path(__file__).resolve().parent.parent / "tests" / "data"


def read(path, limit=None):
    import brevantis

    molecules = []
    with path.open() as lines:
        for i, line in enumerate(lines):
            if limit is not None and i == limit:
                break
            try:
                molecules.append(brevantis.Molecule.from_smiles(line.split()[0]))
            except (ValueError, IndexError):
                pass
    return molecules


def timed(molecules, call):
    start = time.perf_counter()
    for m in molecules:
        call(m)
    return (time.perf_counter() - start) * 1000


def measure():
    hiv = read(DATA / "hiv.smi")
    sets = {
        "hiv past 64 bonds": [m for m in hiv if m.num_bonds() > 64],
        "hiv first 20,000": read(DATA / "hiv.smi", 20000),
        "muv": read(DATA / "muv.smi"),
    }
    figures = {}
    for name, molecules in sets.items():
        figures[f"{name} ({len(molecules)}) bits"] = timed(molecules, lambda m: m.fingerprint_morgan())
        figures[f"{name} ({len(molecules)}) counts"] = timed(molecules, lambda m: m.fingerprint_morgan_count())
    print(json.dumps(figures))


def run(path_first):
    env = dict(os.environ)
    if path_first:
        env["PYTHONPATH"] = path_first + os.pathsep + env.get("PYTHONPATH", "")
    out = subprocess.run([sys.executable, __file__, "--measure"], env=env, check=True, capture_output=True, text=True)
    return json.loads(out.stdout)


def main():
    args = sys.argv[1:]
    if args == ["--measure"]:
        return measure()
    compare = args[args.index("--compare") + 1] if "--compare" in args else None
    rounds = int(args[args.index("--rounds") + 1]) if "--rounds" in args else 5
    builds = ([("before", compare)] if compare else []) + [("after", None)]
    best = {name: {} for name, _ in builds}
    for _ in range(rounds):
        for name, path in builds:
            for key, ms in run(path).items():
                best[name][key] = min(ms, best[name].get(key, ms))
    keys = list(best["after"])
    print(f"{'':40}" + "".join(f"{name:>12}" for name, _ in builds))
    for key in keys:
        print(f"{key:40}" + "".join(f"{best[name][key]:12.1f}" for name, _ in builds))


if __name__ == "__main__":
    main()
