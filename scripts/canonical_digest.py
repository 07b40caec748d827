#!/usr/bin/env python3
"""Prints the canonical SMILES of the user's round trip (from_smiles, then
to_smiles, both with their defaults) for every line of the SMILES files and
for a set of generated large molecules, one line each, so that two builds can
be compared with diff. A line that fails prints its error's class name.

Usage: canonical_digest.py [--no-large] [SMILES_FILE ...]
       (default files: the test collections)
"""

import random
import sys
from pathlib import Path

from brevantis import Molecule

ROOT = Path(__file__).resolve().parent.parent
DEFAULT = [ROOT / "tests" / "data" / "muv.smi", ROOT / "tests" / "data" / "hiv.smi"]


def label(j):
    return str(j) if j < 10 else f"%{j}" if j < 100 else f"%({j})"


def acene_by_rows(k):
    s = "c1ccc2" + "".join("cc" + label(j) for j in range(3, k + 1)) + "cccc"
    return s + "".join("c" + label(j) + "c" for j in range(k, 1, -1)) + "1"


def acene_by_rungs(k):
    s, open_ = "c1ccc2c(c1)", 2
    for _ in range(3, k + 1):
        other = 3 - open_
        s += f"cc{other}c(c{open_})"
        open_ = other
    return s + f"cccc{open_}"


def graph_smiles(n, edges, symbol="C"):
    """SMILES of a connected graph on atoms 0..n-1 by a depth-first walk."""
    adjacent = [[] for _ in range(n)]
    for a, b in edges:
        adjacent[a].append(b)
        adjacent[b].append(a)
    seen = [False] * n
    free, open_at = [], {}
    out = []
    next_label = [1]

    def take():
        if free:
            return free.pop()
        next_label[0] += 1
        return next_label[0] - 1

    stack = [(0, -1)]
    # An iterative walk: the first visit writes the atom and the closures.
    order, parent, tree = [], [-1] * n, set()
    while stack:
        atom, up = stack.pop()
        if seen[atom]:
            continue
        seen[atom] = True
        parent[atom] = up
        order.append(atom)
        if up >= 0:
            tree.add((min(atom, up), max(atom, up)))
        for v in reversed(adjacent[atom]):
            if not seen[v]:
                stack.append((v, atom))
    children = [[] for _ in range(n)]
    for atom in order[1:]:
        children[parent[atom]].append(atom)
    position = {a: i for i, a in enumerate(order)}
    ring_edges = [(a, b) for a, b in edges if (min(a, b), max(a, b)) not in tree]

    closures = [[] for _ in range(n)]
    for a, b in ring_edges:
        first, second = (a, b) if position[a] < position[b] else (b, a)
        closures[first].append(("open", (first, second)))
        closures[second].append(("close", (first, second)))

    def walk(atom):
        # Chains are long: follow single children without recursing.
        while True:
            write_one(atom)
            kids = children[atom]
            if len(kids) != 1:
                for i, child in enumerate(kids):
                    if i < len(kids) - 1:
                        out.append("(")
                        walk(child)
                        out.append(")")
                    else:
                        walk(child)
                return
            atom = kids[0]

    def write_one(atom):
        out.append(symbol)
        released = []
        for kind, edge in sorted(closures[atom], key=lambda c: c[0] != "close"):
            if kind == "close":
                j = open_at.pop(edge)
                out.append(label(j))
                released.append(j)  # not reopened on this atom
            else:
                j = take()
                open_at[edge] = j
                out.append(label(j))
        free.extend(released)

    sys.setrecursionlimit(100000)
    walk(0)
    return "".join(out)


def grid_polymer(side, seed, extra=0.3):
    """A random 2D network: a random spanning tree of a side x side grid
    plus a share of the other grid bonds."""
    rng = random.Random(seed)
    n = side * side
    cells = lambda r, c: r * side + c
    grid = [(cells(r, c), cells(r, c + 1)) for r in range(side) for c in range(side - 1)]
    grid += [(cells(r, c), cells(r + 1, c)) for r in range(side - 1) for c in range(side)]
    rng.shuffle(grid)
    root = list(range(n))

    def find(x):
        while root[x] != x:
            root[x] = root[root[x]]
            x = root[x]
        return x

    edges = []
    for a, b in grid:
        ra, rb = find(a), find(b)
        if ra != rb:
            root[ra] = rb
            edges.append((a, b))
        elif rng.random() < extra:
            edges.append((a, b))
    return graph_smiles(n, edges)


def peptide(residues, seed):
    rng = random.Random(seed)
    sides = ["C", "CC(C)C", "CO", "CC(=O)O", "CCCCN", "Cc1ccccc1", "CC(N)=O", "Cc1c[nH]c2ccccc12", "CS", "CCSC"]
    s = "N"
    for _ in range(residues):
        s += f"C({rng.choice(sides)})C(=O)N"
    return s + "CC(=O)O"


def large_molecules():
    for k in (50, 100, 200, 400):
        yield f"acene rows {k}", acene_by_rows(k)
        yield f"acene rungs {k}", acene_by_rungs(k)
    for n in (2048, 2500, 5000, 10000):
        yield f"alkane {n}", "C" * n
    yield "branched chain", "C(C)" * 1500 + "N" + "C(CC)" * 1200
    yield "star", "C" + "".join("(" + "C" * 700 + ")" for _ in range(4))
    yield "unequal star", "C(" + "C" * 900 + ")(" + "C" * 901 + ")(" + "C" * 902 + ")O"
    for side, seed in ((48, 1), (64, 2), (72, 3)):
        yield f"grid {side} seed {seed}", grid_polymer(side, seed)
    yield "tree grid", grid_polymer(60, 4, extra=0.0)
    yield "peptide 1000", peptide(1000, 5)
    yield "cyclic chain", "C1" + "C" * 4000 + "C1"


def main(argv):
    large = "--no-large" not in argv
    files = [Path(a) for a in argv if a != "--no-large"] or DEFAULT
    out = sys.stdout
    for path in files:
        for line in path.read_text().splitlines():
            text = line.split()[0] if line.split() else ""
            try:
                out.write(Molecule.from_smiles(text).to_smiles() + "\n")
            except Exception as e:  # the error's class is part of the digest
                out.write(f"! {type(e).__name__}\n")
    if large:
        for name, text in large_molecules():
            try:
                out.write(f"{name}: {Molecule.from_smiles(text).to_smiles()}\n")
            except Exception as e:
                out.write(f"{name}: ! {type(e).__name__}\n")


if __name__ == "__main__":
    main(sys.argv[1:])
