#!/usr/bin/env python3
"""Times Molecule.from_smiles on large fused ring systems of growing size,
so that the growth of ring perception with the ring count can be read off
(near linear: each doubling about doubles the time).

Shapes: linear acenes written rung by rung and written along one edge and
back; a chain of fused cyclohexanes (decalin-like); a zigzag chain of
benzene rings (phenanthrene-like); a strip of hexagons three rings wide.

    bench/fused_ring_growth.py [SIZE ...]   (ring counts, default 1000 2000 4000 8000)
"""

import sys
import time

from brevantis import Molecule


def label(j):
    if j < 10:
        return str(j)
    if j < 100:
        return f"%{j}"
    return f"%({j})"


def acene(k, atom="c"):
    """Rung by rung: c1ccc2c(c1)cc1c(c2)cc2c(c1)..."""
    s = "c1ccc2c(c1)"
    open_ = 2
    for _ in range(3, k + 1):
        other = 3 - open_
        s += f"cc{other}c(c{open_})"
        open_ = other
    s += f"cccc{open_}"
    return s.replace("c", atom)


def acene_by_rows(k):
    """Along one edge of the ladder and back along the other."""
    s = "c1ccc2" + "".join("cc" + label(j) for j in range(3, k + 1)) + "cccc"
    s += "".join("c" + label(j) + "c" for j in range(k, 1, -1))
    return s + "1"


def graph_smiles(n, edges, atom):
    """A depth-first SMILES of a connected graph, ring labels reused."""
    adjacent = [[] for _ in range(n)]
    for a, b in edges:
        adjacent[a].append(b)
        adjacent[b].append(a)
    parent = [None] * n
    order = []
    seen = [False] * n
    stack = [(0, -1)]
    while stack:
        v, up = stack.pop()
        if seen[v]:
            continue
        seen[v] = True
        parent[v] = up
        order.append(v)
        for w in reversed(adjacent[v]):
            if not seen[w]:
                stack.append((w, v))
    position = [0] * n
    for i, v in enumerate(order):
        position[v] = i
    children = [[] for _ in range(n)]
    for v in order[1:]:
        children[parent[v]].append(v)
    opens = [[] for _ in range(n)]
    closes = [[] for _ in range(n)]
    for e, (a, b) in enumerate(edges):
        if parent[a] == b or parent[b] == a:
            continue
        if position[a] > position[b]:
            a, b = b, a
        opens[a].append(e)
        closes[b].append(e)
    label_of = {}
    free = []
    next_label = 1
    out = []
    work = [(0, 0)]
    while work:
        v, kind = work.pop()
        if kind == 1:
            out.append(")")
            continue
        if kind == 2:
            out.append("(")
        out.append(atom)
        released = []
        for e in closes[v]:
            out.append(label(label_of[e]))
            released.append(label_of[e])
        for e in opens[v]:
            if free:
                j = free.pop()
            else:
                j = next_label
                next_label += 1
            label_of[e] = j
            out.append(label(j))
        free.extend(released)
        kids = children[v]
        if kids:
            work.append((kids[-1], 0))
            for c in reversed(kids[:-1]):
                work.append((-1, 1))
                work.append((c, 2))
    return "".join(out)


def hexagon_strip(k, rows):
    """A brick-wall strip of hexagons `rows` rings high and about k / rows long."""
    cols = 2 * (k // rows) + 2
    node = lambda r, c: r * cols + c
    edges = []
    for r in range(rows + 1):
        for c in range(cols - 1):
            edges.append((node(r, c), node(r, c + 1)))
        if r < rows:
            for c in range(cols):
                if (r + c) % 2 == 0:
                    edges.append((node(r, c), node(r + 1, c)))
    return (rows + 1) * cols, edges


def phenacene(k):
    """A zigzag chain of six-rings, each fused to the next two bonds round
    from where it was fused to the one before, on alternate sides."""
    ring = list(range(6))
    edges = [(ring[j], ring[(j + 1) % 6]) for j in range(6)]
    n = 6
    for i in range(1, k):
        at = 2 if i % 2 else 4
        a, b = ring[at], ring[(at + 1) % 6]
        new = list(range(n, n + 4))
        n += 4
        ring = [b, a] + new
        edges += [(a, new[0]), (new[0], new[1]), (new[1], new[2]), (new[2], new[3]), (new[3], b)]
    return n, edges


SHAPES = {
    "acene": lambda k: acene(k),
    "acene_by_rows": acene_by_rows,
    "decalin_chain": lambda k: acene(k, "C"),
    "phenacene": lambda k: graph_smiles(*phenacene(k), "C"),
    "hexagon_strip3": lambda k: graph_smiles(*hexagon_strip(k, 3), "C"),
}


def main():
    sizes = [int(a) for a in sys.argv[1:]] or [1000, 2000, 4000, 8000]
    for name, make in SHAPES.items():
        times = []
        for k in sizes:
            text = make(k)
            start = time.perf_counter()
            m = Molecule.from_smiles(text)
            times.append(time.perf_counter() - start)
            del m
        print(f"{name:16s}" + "".join(f"  k={k}: {t:7.3f} s" for k, t in zip(sizes, times)), flush=True)


if __name__ == "__main__":
    main()
