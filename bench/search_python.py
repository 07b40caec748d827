"""Substructure screening as a Python user writes it.

The 20 queries of the C++ screening benchmark, parsed once from SMARTS, each
asked of every molecule with `Molecule.has_substruct_match(query)` (default
options) over the first molecules of tests/data/muv.smi, read beforehand,
molecule by molecule as the C++ benchmark goes. Prints query-molecule pairs
per second (CPU time of this process), beside a loop of the same calls to
`Molecule.num_atoms()`, the floor any method call pays. The two loops take
turns on chunks of 500 molecules, each chunk three times, and the best time
of each on each chunk counts, so that load from other processes touches both
alike.

Usage: search_python.py [MOLECULES]   (default 20000)
"""

import sys
import time
from pathlib import Path

from brevantis import Molecule, parse_smarts

DATA = Path(__file__).resolve().parent.parent / "tests" / "data" / "muv.smi"
ROUNDS = 3
CHUNK = 500

QUERIES = [
    "c",
    "[#7]",
    "[OX2H]",
    "[F,Cl,Br,I]",
    "[#7;R]",
    "[r5]",
    "C=O",
    "C#N",
    "c-,:Cl",
    "[#6]@[#6]",
    "C(=O)-,:N",
    "C(=O)-,:O",
    "S(=O)=O",
    "[CX4]-,:[OX2]-,:[CX4]",
    "[NX3;H2]",
    "c1ccccc1",
    "c1ccncc1",
    "[$(C=O)]",
    "[N;$(N-C=O)]",
    "[c;$(c-O)]n",
]


def read_molecules(limit):
    molecules = []
    with DATA.open() as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            try:
                molecules.append(Molecule.from_smiles(fields[0]))
            except Exception:
                continue
            if len(molecules) == limit:
                break
    return molecules


def search_loop(molecules, queries):
    start = time.process_time()
    found = 0
    for m in molecules:
        for q in queries:
            if m.has_substruct_match(q):
                found += 1
    return time.process_time() - start, found


def floor_loop(molecules, queries):
    start = time.process_time()
    for m in molecules:
        for _ in queries:
            m.num_atoms()
    return time.process_time() - start


def main():
    limit = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
    molecules = read_molecules(limit)
    queries = [parse_smarts(q) for q in QUERIES]
    search_loop(molecules[:CHUNK], queries)  # warm caches and the allocator
    total = floor = 0.0
    hits = 0
    for start in range(0, len(molecules), CHUNK):
        chunk = molecules[start : start + CHUNK]
        best = best_floor = float("inf")
        for _ in range(ROUNDS):
            t, found = search_loop(chunk, queries)
            best = min(best, t)
            best_floor = min(best_floor, floor_loop(chunk, queries))
        total += best
        floor += best_floor
        hits += found
    pairs = len(molecules) * len(queries)
    print(f"molecules: {len(molecules)}, queries: {len(queries)}, hits: {hits}")
    print(f"Molecule.has_substruct_match(query): {pairs / total:,.0f} pairs/s")
    print(f"Molecule.num_atoms() (call floor):   {pairs / floor:,.0f} calls/s")


if __name__ == "__main__":
    main()
