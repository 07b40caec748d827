import numpy as np
import pytest

import brevantis as bv


def bounds_of(smiles, keep_hydrogens=False):
    params = bv.SmilesParseParams(remove_hs=not keep_hydrogens)
    return bv.Molecule.from_smiles_with_params(smiles, params).dg_bounds_matrix()


def lower(a, i, j):
    return a[max(i, j), min(i, j)]


def upper(a, i, j):
    return a[min(i, j), max(i, j)]


def assert_consistent(a):
    n = a.shape[0]
    assert a.dtype == np.float64 and a.shape == (n, n)
    assert np.all(np.diag(a) == 0)
    above = np.triu_indices(n, 1)
    assert np.all(a[above] >= a.T[above]), "a lower bound above its upper bound"


def test_bond_bounds_are_uff_rest_lengths():
    # C_3-C_3: twice the UFF radius 0.757, within 0.01.
    a = bounds_of("CC")
    assert_consistent(a)
    assert upper(a, 0, 1) == pytest.approx(1.524) and lower(a, 0, 1) == pytest.approx(1.504)


def test_n_methylacetamide_is_held_trans():
    # C0 N1 H2 C3 C4 O5: the methyls trans, the N-H trans to the oxygen.
    a = bounds_of("CN([H])C(C)=O", keep_hydrogens=True)
    assert_consistent(a)
    trans_pairs, cis_pairs = [(0, 4), (2, 5)], [(0, 5), (2, 4)]
    for i, j in trans_pairs:
        assert lower(a, i, j) > 3.1, (i, j)
    for i, j in cis_pairs:
        assert upper(a, i, j) < 2.95, (i, j)
    for i, j in trans_pairs + cis_pairs:
        assert upper(a, i, j) - lower(a, i, j) < 0.25, (i, j)


def test_ring_bounds():
    benzene = bounds_of("c1ccccc1")
    assert_consistent(benzene)
    bonds = [(k, (k + 1) % 6) for k in range(6)]
    assert len({(upper(benzene, i, j), lower(benzene, i, j)) for i, j in bonds}) == 1
    bond = (upper(benzene, 0, 1) + lower(benzene, 0, 1)) / 2
    # Planar: the para pair sits near twice the bond length, in a narrow window.
    para = (upper(benzene, 0, 3) + lower(benzene, 0, 3)) / 2
    assert para == pytest.approx(2 * bond, abs=0.05)
    assert upper(benzene, 0, 3) - lower(benzene, 0, 3) < 0.25
    # A puckered ring leaves its 1-4 pairs a wide range.
    cyclohexane = bounds_of("C1CCCCC1")
    assert_consistent(cyclohexane)
    assert upper(cyclohexane, 0, 3) - lower(cyclohexane, 0, 3) > 1.0


def test_atoms_joined_by_nothing_are_bounded_below_only():
    a = bounds_of("[Na+].[Cl-]")
    assert a[0, 1] == 1000.0 and 3.0 < a[1, 0] < 1000.0


def cause_chain(error):
    chain = []
    while error is not None:
        chain.append((type(error), str(error)))
        error = error.__cause__
    return chain


# The conformer operation's error, then the preparation error it reports;
# that one is transparent: it shows the held error's message and passes on
# the held error's own cause, which these failures do not have.
@pytest.mark.parametrize("smiles, sanitize, message", [
    ("", True, "molecule has no atoms"),
    ("CC(C)(C)(C)(C)C", False, "Explicit valence for atom # 1 C, 6, is greater than permitted"),
], ids=["no atoms", "valence"])
def test_preparation_failures(smiles, sanitize, message):
    m = bv.Molecule.from_smiles_with_params(smiles, bv.SmilesParseParams(sanitize=sanitize))
    with pytest.raises(ValueError) as caught:
        m.dg_bounds_matrix()
    assert cause_chain(caught.value) == [(ValueError, message), (ValueError, message)]


def test_call_conventions():
    m = bv.Molecule.from_smiles("CCO")
    with pytest.raises(TypeError, match="takes 0 positional arguments"):
        m.dg_bounds_matrix(1)
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        bv._binding_borrow_probe(m, True, m.dg_bounds_matrix)
    assert m.dg_bounds_matrix().shape == (3, 3)
