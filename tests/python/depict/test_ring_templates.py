"""2D layouts that take bridged and caged ring systems from the ring templates."""

import math

import pytest

from brevantis import Coordinate2DParams, Molecule

TEMPLATES = Coordinate2DParams(use_ring_templates=True)


def layout(smiles, params=TEMPLATES):
    m = Molecule.from_smiles(smiles).with_2d_coordinates_with_params(params)
    return m, m.coordinates_2d().tolist()


def bonds(m):
    return [(b.begin(), b.end()) for b in m.bonds()]


def in_ring(m, a, b):
    """Whether bond a-b closes a ring: b is reached from a without it."""
    seen, todo = {a}, [a]
    while todo:
        x = todo.pop()
        for p, q in bonds(m):
            if {p, q} == {a, b} or x not in (p, q):
                continue
            y = q if x == p else p
            if y not in seen:
                seen.add(y)
                todo.append(y)
    return b in seen


def crossing_pairs(m, xy):
    def orient(a, b, c):
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
    out = []
    bs = bonds(m)
    for i, (a, b) in enumerate(bs):
        for c, d in bs[i + 1:]:
            if len({a, b, c, d}) < 4:
                continue
            p, q, r, s = xy[a], xy[b], xy[c], xy[d]
            if orient(r, s, p) * orient(r, s, q) < 0 and orient(p, q, r) * orient(p, q, s) < 0:
                out.append(((a, b), (c, d)))
    return out


def inside(point, polygon):
    """Whether `point` lies inside the polygon (even-odd rule)."""
    x, y = point
    hit = False
    for (x0, y0), (x1, y1) in zip(polygon, polygon[1:] + polygon[:1]):
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            hit = not hit
    return hit


@pytest.mark.parametrize("name, smiles", [
    ("adamantane", "C1C2CC3CC1CC(C2)C3"),
    ("memantine", "CC12CC3CC(C)(C1)CC(N)(C3)C2"),
    ("diamantane", "C1C2CC3C4C1C5CC(C4)CC3C5C2"),
    ("norbornane", "C1CC2CCC1C2"),
    ("bicyclo[2.2.2]octane", "C1CC2CCC1CC2"),
    ("cubane", "C12C3C4C1C5C2C3C45"),
    ("twistane", "C12CC3CCC1CC3CC2"),
    ("quinuclidine", "C1CN2CCC1CC2"),
    ("tropane", "CN1C2CCCC1CC2"),
    ("cocaine", "CN1C2CCC1C(C(C2)OC(=O)c3ccccc3)C(=O)OC"),
    ("morphinan", "c1ccc2c(c1)CC3NCCC24CCCCC34"),
    ("N-methylmorphinan", "CN1CCC23CCCCC2C1Cc1ccccc13"),
    ("dextromethorphan", "COc1ccc2c(c1)[C@@]13CCCC[C@@H]1[C@H](C2)N(C)CC3"),
    ("camphor", "CC1(C)C2CCC1(C)C(=O)C2"),
    ("taxane", "C12CC3C(C)CCCC3(C)CCC(C1(C)C)C(C)CC2"),
])
def test_bridged_and_caged_systems_are_drawn_without_crossing_bonds(name, smiles):
    m, xy = layout(smiles)
    assert crossing_pairs(m, xy) == []


@pytest.mark.parametrize("smiles, bridge, ring", [
    # The N-methyl bridge of a tropane and the dimethyl bridge of camphor
    # stay outside the rings they span, their substituents outside too.
    ("CN1C2CCC(C1CC2)", 1, [2, 3, 4, 5, 6]),
    ("CN1C2CCC1C(C(C2)OC(=O)c3ccccc3)C(=O)OC", 1, [2, 3, 4, 5, 6, 7, 8]),
    ("CC1(C)C2CCC1(C)C(=O)C2", 1, [3, 4, 5, 6, 8, 10]),
    # The N of a morphinan with its methyl stays out of the rings round it.
    ("CN1CCC23CCCCC2C1Cc1ccccc13", 1, [10, 11, 12, 17, 4, 9]),
    ("CN1CCC23CCCCC2C1Cc1ccccc13", 1, [4, 5, 6, 7, 8, 9]),
])
def test_substituted_bridges_are_drawn_outside_their_rings(smiles, bridge, ring):
    m, xy = layout(smiles)
    outline = [xy[a] for a in ring]
    assert not inside(xy[bridge], outline)
    assert not inside(xy[0], outline)
    # No substituent is squeezed into a ring and shortened there (a bond
    # next to a template atom is as long as the template bond it follows).
    for a, b in bonds(m):
        if not in_ring(m, a, b):
            assert math.dist(xy[a], xy[b]) > 1.2, (a, b)


def test_without_templates_the_layout_is_unchanged():
    smiles = "CN1C2CCC1C(C(C2)OC(=O)c3ccccc3)C(=O)OC"
    plain = Molecule.from_smiles(smiles).with_2d_coordinates().coordinates_2d().tolist()
    assert layout(smiles, Coordinate2DParams())[1] == plain
    assert layout(smiles)[1] != plain


def test_systems_without_a_template_fall_back_to_polygons():
    m, xy = layout("c1ccc2ccccc2c1")
    assert xy == Molecule.from_smiles("c1ccc2ccccc2c1").with_2d_coordinates().coordinates_2d().tolist()
