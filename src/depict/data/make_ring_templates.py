#!/usr/bin/env python3
"""Writes ring_templates.txt, the ring-system drawings the 2D layout can use.

Run by hand (python3 make_ring_templates.py) after changing a system below;
the build embeds the text it writes and never runs this script.

Each system is given as a skeleton SMILES (atoms, ring-closure digits and
branches; the letters only name atoms, templates match any element). A
drawing is made for an outer cycle of the system: the cycle is put on a
regular polygon, the other atoms at the barycentres of their neighbours (a
drawing without crossings whenever the cycle bounds a face), and the whole
is then relaxed towards bonds of one length and angles of at least 120
degrees, refusing any step that would make two bonds cross. Atoms drawn
inside the outline take a degree primitive, so that the template is only
used where they carry no substituent (which would have to be drawn across
a bond); other drawings of the same system, with other outer cycles, follow
it in the table for the molecules it does not fit.

A line of the table: the SMARTS, one space, and "|(x,y,;x,y,;...)|" with
the atom coordinates in SMARTS atom order.
"""

import math
import os
import sys

BOND = 1.5
BOND_WEIGHT = 3.0
# Two-connected atoms stay visibly bent: a drawing reads an atom between
# two bonds in line (beyond about 162 degrees) as a linear centre and
# labels it.
STRAIGHTEST = math.radians(150.0)
# The least distance of such an atom from the line through its neighbours.
BEND_HEIGHT = BOND * math.cos(STRAIGHTEST / 2)
ANGLE_DISTANCE = BOND * math.sqrt(3.0)  # the 1-3 distance of a 120 degree angle

# (name, skeleton SMILES, drawings). A drawing is None for the best outer
# cycle, a set of skeleton atom indices that the outer cycle must hold, an
# outer cycle with given coordinates, or ("free", atoms): the best outer
# cycle with these atoms taking substituents although drawn inside (where
# the face around them leaves room).
SYSTEMS = [
    ("bicyclo[2.1.1]hexane", "C1CC2CC1C2", [None]),
    ("bicyclo[2.2.1]heptane (norbornane)", "C1CC2CCC1C2", [None]),
    # Camphor and its kin carry substituents on the one-atom bridge.
    ("bicyclo[2.2.1]heptane, bridge outside (camphor)", "C1CC2CCC1C2", [{6}]),
    ("bicyclo[2.2.2]octane", "C1CC2CCC1CC2", [None]),
    ("1-azabicyclo[2.2.2]octane (quinuclidine)", "C1CN2CCC1CC2", [None]),
    ("bicyclo[3.2.1]octane (nortropane)", "C1CC2CCC(C1)C2", [None]),
    # Tropanes carry their N-substituent on the one-atom bridge.
    ("bicyclo[3.2.1]octane, bridge outside (tropane)", "C1CC2CCC(C1)N2", [{7}]),
    ("bicyclo[3.3.1]nonane", "C1CC2CCCC(C1)C2", [None, {8}]),
    ("bicyclo[3.2.2]nonane", "C1CC2CCC(C1)CC2", [None]),
    ("bicyclo[3.3.2]decane", "C1CC2CCCC(C1)CC2", [None]),
    ("bicyclo[4.2.1]nonane", "C1CCC2CCC(C1)C2", [None, {8}]),
    ("adamantane", "C1C2CC3CC1CC(C2)C3", [None]),
    ("noradamantane", "C1C2CC3CC1C(C2)C3", [None]),
    # Every face of diamantane is a six-ring, so eight of its fourteen atoms
    # lie inside any outline. The relaxation crowds them; this drawing has
    # the mirror symmetry of the cage: the central ring with the upper
    # bridgehead's three arms inside it, the lower bridgehead's arms round it.
    ("diamantane", "C1C2CC3C4C1C5CC(C4)CC3C5C2",
     [((8, 7, 6, 12, 11, 10), [(1.199, -1.178), (0.0, -0.624), (-1.199, -1.178), (-1.056, -0.081), (0.0, 0.461),
                               (1.056, -0.081), (2.211, -1.569), (1.964, 0.896), (0.0, 2.404), (0.403, 1.428),
                               (-1.964, 0.896), (-2.211, -1.569), (0.0, -2.682), (-0.222, -1.65)])]),
    ("twistane", "C12CC3CCC1CC3CC2", [None]),
    # A square in a square: no relaxation keeps the spokes from turning
    # along the sides, so the drawing is given.
    ("cubane", "C12C3C4C1C5C2C3C45", [((0, 1, 2, 3), [(-1.5, 1.5), (-1.5, -1.5), (1.5, -1.5), (1.5, 1.5),
                                                     (0.65, 0.65), (-0.65, 0.65), (-0.65, -0.65), (0.65, -0.65)])]),
    ("prismane", "C12C3C1C4C2C34", [None]),
    ("tricyclo[2.2.1.0(2,6)]heptane (nortricyclene)", "C12C3CC(C2)CC13", [None]),
    # Most morphinans carry a substituent on N, which the first drawing keeps
    # inside. With N on the outline some ring has to lie inside the others:
    # here the unsubstituted cyclohexane sits inside the loop of the N bridge.
    ("morphinan", "c1ccc2c(c1)CC3NCCC24CCCCC34",
     [None, ((0, 1, 2, 3, 11, 10, 9, 8, 7, 6, 4, 5),
             [(-3.549, 0.719), (-3.406, 2.213), (-2.038, 2.831), (-0.822, 1.952), (-0.874, 0.259), (-2.325, -0.149),
              (0.052, -1.155), (1.979, -1.16), (3.926, -0.34), (4.025, 1.772), (2.82, 3.509), (0.877, 2.674),
              (1.972, 2.344), (2.838, 1.596), (3.036, 0.468), (1.888, 0.265), (0.779, 0.563)])]),
    ("4,5-epoxymorphinan", "c1cc2CC3NCCC45C(CCCC34)Oc(c1)c25", [None]),
    # Taxanes carry substituents nearly everywhere, two methyls on the
    # one-atom bridge among them: that bridge is drawn inside and keeps them.
    ("taxane core (tricyclo[9.3.1.0(3,8)]pentadecane)", "C12CC3CCCCC3CCC(C1)CCC2", [None, {11}, ("free", {11})]),
]


def parse_skeleton(smiles):
    """Atoms and bonds of a skeleton SMILES (letters, digits, branches)."""
    atoms = 0
    bonds = []
    open_rings = {}
    branch = []
    previous = None
    for ch in smiles:
        if ch.isalpha():
            if previous is not None:
                bonds.append((previous, atoms))
            previous = atoms
            atoms += 1
        elif ch.isdigit():
            if ch in open_rings:
                bonds.append((open_rings.pop(ch), previous))
            else:
                open_rings[ch] = previous
        elif ch == "(":
            branch.append(previous)
        elif ch == ")":
            previous = branch.pop()
        else:
            raise ValueError(f"unexpected {ch!r} in {smiles}")
    if open_rings or branch:
        raise ValueError(f"unclosed ring or branch in {smiles}")
    adjacency = [[] for _ in range(atoms)]
    for a, b in bonds:
        adjacency[a].append(b)
        adjacency[b].append(a)
    return atoms, bonds, adjacency


def simple_cycles(n, adjacency):
    """Every simple cycle once, as an atom list starting at its smallest atom."""
    cycles = set()
    for start in range(n):
        stack = [(start, [start])]
        while stack:
            atom, path = stack.pop()
            for b in adjacency[atom]:
                if b == start and len(path) >= 3:
                    cycle = tuple(path)
                    if cycle[1] < cycle[-1]:
                        cycles.add(cycle)
                elif b > start and b not in path:
                    stack.append((b, path + [b]))
    return sorted(cycles, key=lambda c: (-len(c), c))


def segments_cross(p, q, r, s):
    """Whether segments pq and rs cross at a point inside both."""
    def orient(a, b, c):
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
    d1, d2 = orient(r, s, p), orient(r, s, q)
    d3, d4 = orient(p, q, r), orient(p, q, s)
    return d1 * d2 < 0 and d3 * d4 < 0


def crossings(coords, bonds):
    count = 0
    for i, (a, b) in enumerate(bonds):
        for c, d in bonds[i + 1:]:
            if len({a, b, c, d}) == 4 and segments_cross(coords[a], coords[b], coords[c], coords[d]):
                count += 1
    return count


def barycentric_drawing(n, adjacency, outer, scale):
    """The outer cycle on a regular polygon with sides of `scale` bonds,
    every other atom at the mean of its neighbours."""
    k = len(outer)
    radius = BOND / (2 * math.sin(math.pi / k)) * scale
    coords = [[0.0, 0.0] for _ in range(n)]
    for i, a in enumerate(outer):
        angle = math.pi / 2 + 2 * math.pi * i / k
        coords[a] = [radius * math.cos(angle), radius * math.sin(angle)]
    inner = [a for a in range(n) if a not in outer]
    for _ in range(2000):
        for a in inner:
            coords[a] = [sum(coords[b][0] for b in adjacency[a]) / len(adjacency[a]),
                         sum(coords[b][1] for b in adjacency[a]) / len(adjacency[a])]
    # A small turn of each inner atom breaks the symmetry that would keep
    # chains of two-connected atoms on straight lines.
    for i, a in enumerate(inner):
        coords[a][0] += 0.01 * math.cos(1.0 + 2.3 * i)
        coords[a][1] += 0.01 * math.sin(1.0 + 2.3 * i)
    return coords


def graph_distances(n, adjacency):
    table = []
    for start in range(n):
        dist = [None] * n
        dist[start] = 0
        queue = [start]
        for atom in queue:
            for b in adjacency[atom]:
                if dist[b] is None:
                    dist[b] = dist[atom] + 1
                    queue.append(b)
        table.append(dist)
    return table


def point_segment(p, a, b):
    """Distance of p from segment ab and the segment parameter of its foot."""
    dx, dy = b[0] - a[0], b[1] - a[1]
    t = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy or 1e-12)
    t = max(0.0, min(1.0, t))
    foot = (a[0] + t * dx, a[1] + t * dy)
    return math.dist(p, foot), t, foot


def valid(coords, bonds):
    """No two bonds cross and no atom lies on a bond of other atoms."""
    if crossings(coords, bonds):
        return False
    for atom in range(len(coords)):
        for a, b in bonds:
            if atom not in (a, b) and point_segment(coords[atom], coords[a], coords[b])[0] < 0.3:
                return False
    return True


def energy_and_gradient(coords, bonds, pairs13, far_pairs, bent_pairs=()):
    energy = 0.0
    grad = [[0.0, 0.0] for _ in coords]

    def spring(a, b, target, weight, only_short):
        nonlocal energy
        dx = coords[a][0] - coords[b][0]
        dy = coords[a][1] - coords[b][1]
        d = math.hypot(dx, dy) or 1e-9
        diff = d - target
        if only_short and diff >= 0:
            return
        energy += weight * diff * diff
        g = 2 * weight * diff / d
        grad[a][0] += g * dx
        grad[a][1] += g * dy
        grad[b][0] -= g * dx
        grad[b][1] -= g * dy

    for a, b in bonds:
        spring(a, b, BOND, BOND_WEIGHT, False)
    for a, b in pairs13:
        spring(a, b, ANGLE_DISTANCE, 1.0, True)
    for a, b in far_pairs:
        spring(a, b, 2.0, 1.0, True)
    for atom, (a, b) in bent_pairs:
        h, t, foot = point_segment(coords[atom], coords[a], coords[b])
        if h >= BEND_HEIGHT:
            continue
        if h > 1e-9:
            ux, uy = (coords[atom][0] - foot[0]) / h, (coords[atom][1] - foot[1]) / h
        else:
            dx, dy = coords[b][0] - coords[a][0], coords[b][1] - coords[a][1]
            length = math.hypot(dx, dy) or 1.0
            ux, uy = -dy / length, dx / length
        diff = BEND_HEIGHT - h
        energy += 10.0 * diff * diff
        g = 20.0 * diff
        grad[atom][0] -= g * ux
        grad[atom][1] -= g * uy
        grad[a][0] += g * ux * 0.5
        grad[a][1] += g * uy * 0.5
        grad[b][0] += g * ux * 0.5
        grad[b][1] += g * uy * 0.5
    # Atoms keep away from the bonds of other atoms.
    for atom in range(len(coords)):
        for a, b in bonds:
            if atom in (a, b):
                continue
            d, t, foot = point_segment(coords[atom], coords[a], coords[b])
            if d >= 1.0:
                continue
            diff = d - 1.0
            energy += 2.0 * diff * diff
            g = 4.0 * diff / (d or 1e-9)
            vx, vy = coords[atom][0] - foot[0], coords[atom][1] - foot[1]
            grad[atom][0] += g * vx
            grad[atom][1] += g * vy
            grad[a][0] -= g * vx * (1 - t)
            grad[a][1] -= g * vy * (1 - t)
            grad[b][0] -= g * vx * t
            grad[b][1] -= g * vy * t
    return energy, grad


def relax(coords, bonds, adjacency, bend=True):
    n = len(coords)
    dist = graph_distances(n, adjacency)
    pairs13 = [(a, b) for a in range(n) for b in range(a + 1, n) if dist[a][b] == 2]
    far_pairs = [(a, b) for a in range(n) for b in range(a + 1, n) if dist[a][b] > 2]
    bent_pairs = [(a, tuple(adjacency[a])) for a in range(n) if bend and len(adjacency[a]) == 2]
    energy, grad = energy_and_gradient(coords, bonds, pairs13, far_pairs, bent_pairs)
    step = 0.01
    for _ in range(4000):
        trial = [[c[0] - step * g[0], c[1] - step * g[1]] for c, g in zip(coords, grad)]
        trial_energy, trial_grad = energy_and_gradient(trial, bonds, pairs13, far_pairs, bent_pairs)
        if trial_energy < energy and crossings(trial, bonds) == 0:
            coords, energy, grad = trial, trial_energy, trial_grad
            step = min(step * 1.2, 0.05)
        else:
            step *= 0.5
            if step < 1e-7:
                break
    return coords


def quality(coords, bonds, adjacency):
    lengths = [math.dist(coords[a], coords[b]) for a, b in bonds]
    n = len(coords)
    bonded = set(bonds) | {(b, a) for a, b in bonds}
    closest = min((math.dist(coords[a], coords[b]) for a in range(n) for b in range(a + 1, n)
                   if (a, b) not in bonded), default=float("inf"))
    smallest_angle = math.pi
    straightest = 0.0
    for a in range(n):
        for i, b in enumerate(adjacency[a]):
            for c in adjacency[a][i + 1:]:
                u = (coords[b][0] - coords[a][0], coords[b][1] - coords[a][1])
                v = (coords[c][0] - coords[a][0], coords[c][1] - coords[a][1])
                cos = (u[0] * v[0] + u[1] * v[1]) / (math.hypot(*u) * math.hypot(*v))
                angle = math.acos(max(-1.0, min(1.0, cos)))
                smallest_angle = min(smallest_angle, angle)
                if len(adjacency[a]) == 2:
                    straightest = max(straightest, angle)
    return min(lengths), max(lengths), closest, math.degrees(smallest_angle), math.degrees(straightest)


def draw(n, bonds, adjacency, required):
    """The best drawing over the outer cycles that hold `required`; where
    keeping every two-connected atom bent crowds the drawing, without that."""
    for bend in (True, False):
        best = draw_with(n, bonds, adjacency, required, bend)
        if best is not None:
            return best[1:]
    raise ValueError("no outer cycle gives a drawing without crossings")


def draw_with(n, bonds, adjacency, required, bend):
    best = None
    for outer, scale in ((c, s) for c in simple_cycles(n, adjacency) for s in (1.6, 2.2)):
        if required and not required <= set(outer):
            continue
        coords = barycentric_drawing(n, adjacency, outer, scale)
        if crossings(coords, bonds):
            continue  # not a face of the system
        coords = relax(coords, bonds, adjacency, bend)
        if not valid(coords, bonds):
            continue
        low, high, closest, angle, straightest = quality(coords, bonds, adjacency)
        # Bent two-connected atoms and even bonds first, then fewer atoms
        # inside the outline, then the most even bonds and the widest angles.
        spread = max(high / BOND, BOND / low)
        score = (straightest > 155.0, spread > 1.3, n - len(outer), round(spread, 2), -round(angle))
        if best is None or score < best[0]:
            best = (score, outer, coords, (low, high, closest, angle, straightest))
    return best


def smarts_order(n, adjacency):
    """Depth-first tree from atom 0: preorder, children and ring closures."""
    order, children, parent = [], [[] for _ in range(n)], [None] * n
    seen = [False] * n
    stack = [(0, None)]
    while stack:
        atom, up = stack.pop()
        if seen[atom]:
            continue
        seen[atom] = True
        parent[atom] = up
        order.append(atom)
        if up is not None:
            children[up].append(atom)
        for b in reversed(adjacency[atom]):
            if not seen[b]:
                stack.append((b, atom))
    return order, children, parent


def write_smarts(n, bonds, adjacency, tokens):
    """The SMARTS text and the atoms in its atom order."""
    order, children, parent = smarts_order(n, adjacency)
    position = {a: i for i, a in enumerate(order)}
    tree = {(a, p) for a, p in enumerate(parent) if p is not None}
    closures = [tuple(sorted((a, b), key=position.get)) for a, b in bonds
                if (a, b) not in tree and (b, a) not in tree]
    opens = {a: [] for a in range(n)}
    closes = {a: [] for a in range(n)}
    for first, last in sorted(closures, key=lambda c: (position[c[0]], position[c[1]])):
        opens[first].append(last)
        closes[last].append(first)
    digit_of = {}
    free = list(range(1, 8))
    out = []
    # Explicit stack: the atom to write next, or a literal parenthesis.
    stack = [(order[0], False)]
    while stack:
        item, bonded = stack.pop()
        if isinstance(item, str):
            out.append(item)
            continue
        atom = item
        if bonded:
            out.append("~")
        out.append(tokens[atom])
        for other in closes[atom]:
            digit = digit_of.pop((other, atom))
            out.append(f"~{digit}")
            free.append(digit)
            free.sort()
        for other in opens[atom]:
            if not free:
                raise ValueError("more than seven ring closures open at once")
            digit = free.pop(0)
            digit_of[(atom, other)] = digit
            out.append(str(digit))
        kids = children[atom]
        pending = []
        for kid in kids[:-1]:
            pending += ["(", (kid, True), ")"]
        if kids:
            pending.append((kids[-1], True))
        for entry in reversed(pending):
            stack.append(entry if isinstance(entry, tuple) else (entry, False))
    return "".join(out), order


def number(value):
    text = f"{value:.4f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def template_line(n, bonds, adjacency, outer, coords):
    outer_set = set(outer)
    tokens = []
    for a in range(n):
        if a in outer_set:
            tokens.append("[!#200]")
        else:
            tokens.append(f"[!#200&D{len(adjacency[a])}]")
    smarts, order = write_smarts(n, bonds, adjacency, tokens)
    cx = ";".join(f"{number(coords[a][0])},{number(coords[a][1])}," for a in order)
    return f"{smarts} |({cx})|"


def centred(coords):
    cx = sum(c[0] for c in coords) / len(coords)
    cy = sum(c[1] for c in coords) / len(coords)
    return [[c[0] - cx, c[1] - cy] for c in coords]


def main():
    lines = []
    for name, smiles, drawings in SYSTEMS:
        n, bonds, adjacency = parse_skeleton(smiles)
        for required in drawings:
            free = set()
            if isinstance(required, tuple) and required[0] == "free":
                free, required = required[1], None
            if isinstance(required, tuple):
                outer, coords = required
                low, high, closest, angle, straightest = quality(coords, bonds, adjacency)
                if not valid(coords, bonds):
                    raise ValueError(f"the given drawing of {name} has crossing bonds")
            else:
                outer, coords, (low, high, closest, angle, straightest) = draw(n, bonds, adjacency, required)
            coords = centred(coords)
            lines.append(template_line(n, bonds, adjacency, set(outer) | free, coords))
            print(f"{name}: {n} atoms, {n - len(outer)} inside; bonds {low:.3f}-{high:.3f}, "
                  f"closest non-bonded {closest:.3f}, angles {angle:.1f}-{straightest:.1f}", file=sys.stderr)
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ring_templates.txt")
    with open(target, "w", encoding="ascii", newline="\n") as f:
        f.write("".join(line + "\n" for line in lines))
    print(f"{len(lines)} templates written to {target}", file=sys.stderr)


if __name__ == "__main__":
    main()
