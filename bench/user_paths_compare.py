"""The user paths of two builds side by side, on one pinned core.

Times, with default parameters, `Molecule.from_smiles(s).to_smiles()`, SDF
reading (`Molecule.from_sdf`) and writing (`to_sdf`) of the same molecules
with 2D coordinates, `fingerprint_morgan()`, and substructure search
(`has_substruct_match` of ten SMARTS queries) over the first molecules of
muv.smi. Each build runs in its own interpreter (PYTHONPATH set to the
directory holding its module); the two take turns, several times, and the
best time of each path and build counts, so that load from other processes
touches both alike.

Usage: user_paths_compare.py HEAD_DIR NEW_DIR [--core N] [--molecules N] [--turns N]
"""

import json
import os
import subprocess
import sys
import time
from pathlib import Path

DATA = Path("/work/shared/data/muv.smi")
QUERIES = ["c1ccccc1", "[#7;R]", "C(=O)-,:N", "[OX2H]", "[F,Cl,Br,I]", "S(=O)=O", "[r5]", "C#N",
           "[$(C=O)]", "[c;$(c-O)]n"]


def worker(count):
    from brevantis import Molecule, parse_smarts

    lines = [line.split()[0] for line in DATA.read_text().splitlines()[:count] if line.strip()]
    molecules = []
    for s in lines:
        try:
            molecules.append(Molecule.from_smiles(s))
        except ValueError:
            pass
    laid = [m.with_2d_coordinates() for m in molecules]
    sdf = [m.to_sdf() for m in laid]
    queries = [parse_smarts(q) for q in QUERIES]

    def smiles():
        for s in lines:
            try:
                Molecule.from_smiles(s).to_smiles()
            except ValueError:
                pass

    def sdf_read():
        for t in sdf:
            Molecule.from_sdf(t)

    def sdf_write():
        for m in laid:
            m.to_sdf()

    def morgan():
        for m in molecules:
            m.fingerprint_morgan()

    def search():
        for m in molecules:
            for q in queries:
                m.has_substruct_match(q)

    out = {}
    for name, run in [("from_smiles+to_smiles", smiles), ("sdf read", sdf_read), ("sdf write", sdf_write),
                      ("morgan", morgan), ("substructure", search)]:
        run()  # warm
        best = float("inf")
        for _ in range(3):
            start = time.process_time()
            run()
            best = min(best, time.process_time() - start)
        out[name] = best
    out["molecules"] = len(lines)
    print(json.dumps(out))


def main():
    args = sys.argv[1:]
    if args and args[0] == "--worker":
        worker(int(args[1]))
        return
    known = {"--core", "--molecules", "--turns"}
    options = dict(zip(args[2::2], args[3::2]))
    if len(args) < 2 or args[0].startswith("-") or args[1].startswith("-") or len(args) % 2 or set(options) - known:
        sys.exit(__doc__.strip().splitlines()[-1])
    head, new = args[0], args[1]
    core, count, turns = options.get("--core", "3"), options.get("--molecules", "3000"), int(options.get("--turns", "3"))
    best = {head: {}, new: {}}
    for _ in range(turns):
        for build in (head, new):
            env = dict(os.environ, PYTHONPATH=build)
            text = subprocess.check_output(["taskset", "-c", core, sys.executable, __file__, "--worker", count],
                                           env=env, text=True)
            for name, seconds in json.loads(text).items():
                best[build][name] = min(best[build].get(name, float("inf")), seconds)
    n = best[head].pop("molecules")
    best[new].pop("molecules")
    print(f"{n} molecules, best of {turns} turns x 3 runs, core {core}")
    print(f"{'path':24} {'head s':>9} {'new s':>9} {'new/head':>9}")
    for name, seconds in best[head].items():
        mine = best[new][name]
        print(f"{name:24} {seconds:9.3f} {mine:9.3f} {mine / seconds:9.1%}")


if __name__ == "__main__":
    main()
