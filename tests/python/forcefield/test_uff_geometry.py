"""UFF minimisation from rough hand-drawn geometries ends near the textbook
geometry of small molecules."""

import math

import numpy as np
import pytest

from brevantis import Molecule

HEXAGON = [(math.cos(math.pi / 3 * k), math.sin(math.pi / 3 * k), 0.0) for k in range(6)]

# Start rows in the atom order of Molecule.from_smiles(smiles).with_hydrogens():
# heavy atoms first, then the hydrogens of each heavy atom in turn.
START = {
    "CC": [[0, 0, 0], [1.54, 0, 0],
           [-0.36, 1.03, 0], [-0.36, -0.51, 0.89], [-0.36, -0.51, -0.89],
           [1.90, -1.03, 0], [1.90, 0.51, 0.89], [1.90, 0.51, -0.89]],
    "O": [[0, 0, 0], [0.96, 0, 0], [-0.24, 0.93, 0]],
    "CN": [[0, 0, 0], [1.47, 0, 0],
           [-0.36, 1.03, 0], [-0.36, -0.51, 0.89], [-0.36, -0.51, -0.89],
           [1.81, -0.47, 0.82], [1.81, -0.47, -0.82]],
    "CC(C)=O": [[-1.30, -0.75, 0], [0, 0, 0], [1.30, -0.75, 0], [0, 1.22, 0],
                [-2.15, -0.06, 0], [-1.35, -1.39, 0.89], [-1.35, -1.39, -0.89],
                [2.15, -0.06, 0], [1.35, -1.39, 0.89], [1.35, -1.39, -0.89]],
    "c1ccccc1": [[1.39 * x, 1.39 * y, 0.1 * (-1) ** k] for k, (x, y, _) in enumerate(HEXAGON)]
                + [[2.47 * x, 2.47 * y, 0] for x, y, _ in HEXAGON],
    # Square-planar platinum, ligands puckered out of the plane by turns.
    "Cl[Pt@SP1](Cl)(Cl)Cl": [[2.3, 0, 0.2], [0, 0, 0], [0, 2.3, -0.2], [-2.3, 0, 0.2], [0, -2.3, -0.2]],
}


def optimized(smiles):
    m = Molecule.from_smiles(smiles).with_hydrogens()
    m.add_3d_conformer_(START[smiles])
    before = m.uff_energy_gradient().energy()
    result = m.with_uff_optimized()
    assert result.status_code() == 0 and not result.needs_more()
    assert result.energy() < before
    out = result.molecule()
    return out, out.coordinates_3d()


def bond_lengths(m, xyz, elements):
    lengths = []
    for b in m.bonds():
        pair = sorted((m.atom(b.begin()).atomic_number(), m.atom(b.end()).atomic_number()))
        if pair == sorted(elements):
            lengths.append(float(np.linalg.norm(xyz[b.begin()] - xyz[b.end()])))
    assert lengths
    return lengths


def angles_at(m, xyz, centre):
    ends = [b.end() if b.begin() == centre else b.begin() for b in m.bonds() if centre in (b.begin(), b.end())]
    out = []
    for i in range(len(ends)):
        for k in range(i + 1, len(ends)):
            u, v = xyz[ends[i]] - xyz[centre], xyz[ends[k]] - xyz[centre]
            out.append(math.degrees(math.acos(np.dot(u, v) / np.linalg.norm(u) / np.linalg.norm(v))))
    return out


@pytest.mark.parametrize("smiles, elements, low, high", [
    ("CC", (6, 6), 1.51, 1.55),
    ("CC", (6, 1), 1.08, 1.12),
    ("c1ccccc1", (6, 6), 1.37, 1.42),
    ("c1ccccc1", (6, 1), 1.08, 1.12),
    ("O", (8, 1), 0.94, 1.00),
    ("CN", (6, 7), 1.42, 1.50),
    ("CN", (7, 1), 1.00, 1.06),
    ("CC(C)=O", (6, 8), 1.19, 1.25),
    ("CC(C)=O", (6, 6), 1.47, 1.53),
], ids=["ethane C-C", "ethane C-H", "benzene C-C", "benzene C-H", "water O-H", "methylamine C-N",
        "methylamine N-H", "acetone C=O", "acetone C-C"])
def test_bond_lengths(smiles, elements, low, high):
    m, xyz = optimized(smiles)
    for length in bond_lengths(m, xyz, elements):
        assert low <= length <= high


@pytest.mark.parametrize("smiles, centre, low, high", [
    ("CC", 0, 105, 114),
    ("CN", 0, 105, 114),
    ("CN", 1, 100, 114),
    ("O", 0, 100, 110),
    ("c1ccccc1", 0, 118, 122),
    ("CC(C)=O", 1, 115, 125),
], ids=["ethane carbon", "methylamine carbon", "methylamine nitrogen", "water", "benzene carbon",
        "acetone carbonyl carbon"])
def test_angles(smiles, centre, low, high):
    m, xyz = optimized(smiles)
    for angle in angles_at(m, xyz, centre):
        assert low <= angle <= high


def test_square_planar_centre_keeps_its_trans_ligands_opposite():
    m, xyz = optimized("Cl[Pt@SP1](Cl)(Cl)Cl")
    angles = sorted(angles_at(m, xyz, 1))
    assert all(88 <= a <= 92 for a in angles[:4])
    assert all(a >= 178 for a in angles[4:])


def test_benzene_stays_flat():
    _, xyz = optimized("c1ccccc1")
    centred = xyz - xyz.mean(axis=0)
    assert np.linalg.svd(centred, compute_uv=False)[2] < 1e-3


def test_hydrogen_on_its_carbon_is_moved_off():
    # Coincident bonded atoms give a finite energy and minimise to the usual
    # geometry instead of spreading NaN.
    rows = [list(r) for r in START["CC"]]
    rows[7] = rows[1]
    m = Molecule.from_smiles("CC").with_hydrogens()
    m.add_3d_conformer_(rows)
    start = m.uff_energy_gradient()
    assert math.isfinite(start.energy()) and all(math.isfinite(g) for g in start.gradient())
    result = m.with_uff_optimized()
    assert result.status_code() == 0
    out = result.molecule()
    assert 1.08 <= float(np.linalg.norm(out.coordinates_3d()[7] - out.coordinates_3d()[1])) <= 1.12
    assert result.energy() == pytest.approx(optimized("CC")[0].uff_energy_gradient().energy(), abs=1e-3)
