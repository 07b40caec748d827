"""InChI and InChIKey throughput through the public calls, on one core.

Reads the first 5,000 molecules of tests/data/muv.smi with
`Molecule.from_smiles` beforehand, then times `Molecule.to_inchi()` and
`Molecule.to_inchi_key()` with their defaults over all of them, best of five
rounds, in molecules per second of the process's CPU time (on a machine
shared with other work, CPU time varies less than wall time).

    python bench/inchi_throughput.py              # the installed module
    python bench/inchi_throughput.py DIR [DIR...] # modules built elsewhere

With folders, each holds a built module (brevantis*.so); the modules run in
turns, one round each in a fresh interpreter, so that load from other
processes touches them alike, and the figures of later folders are also
given relative to the first.
"""

import json
import os
import subprocess
import sys
import time
from pathlib import Path

DATA = Path(__file__).resolve().parent.parent / "tests" / "data" / "muv.smi"
COUNT = 5000
ROUNDS = 5


def one_round():
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
    from brevantis import Molecule

    lines = [line.split()[0] for line in DATA.read_text().splitlines()[:COUNT] if line.strip()]
    molecules = [Molecule.from_smiles(s) for s in lines]
    for m in molecules[:200]:  # warm the tables and the allocator
        m.to_inchi()
    times = {}
    for name in ("to_inchi", "to_inchi_key"):
        start = time.process_time()
        for m in molecules:
            getattr(m, name)()
        times[name] = len(molecules) / (time.process_time() - start)
    return times


def run_round(folder):
    env = dict(os.environ)
    if folder is not None:
        env["PYTHONPATH"] = str(folder)
    out = subprocess.check_output([sys.executable, __file__, "--round"], env=env, text=True)
    return json.loads(out)


def main():
    if sys.argv[1:] == ["--round"]:
        print(json.dumps(one_round()))
        return
    folders = [Path(a).resolve() for a in sys.argv[1:]] or [None]
    best = [{} for _ in folders]
    for _ in range(ROUNDS):
        for i, folder in enumerate(folders):
            for name, rate in run_round(folder).items():
                best[i][name] = max(best[i].get(name, 0.0), rate)
    print(f"molecules: first {COUNT} of muv.smi, one core, best of {ROUNDS} rounds")
    for i, folder in enumerate(folders):
        label = "installed module" if folder is None else str(folder)
        print(label)
        for name, rate in best[i].items():
            ratio = f"  ({rate / best[0][name]:.2f} x the first)" if i > 0 else ""
            print(f"  {name:13s} {rate:9,.0f} molecules/s{ratio}")


if __name__ == "__main__":
    main()
