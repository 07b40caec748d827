import math

import pytest

import brevantis
from brevantis import Molecule, RotatableBondsOptions

ETHANOL, BENZENE, ASPIRIN = "CCO", "c1ccccc1", "CC(=O)Oc1ccccc1C(=O)O"
CAFFEINE, PARACETAMOL = "Cn1cnc2c1c(=O)n(C)c(=O)n2C", "CC(=O)Nc1ccc(O)cc1"


def mol(smiles, keep_hydrogens=False):
    if keep_hydrogens:
        return Molecule.from_smiles_with_params(smiles, brevantis.SmilesParseParams(remove_hs=False))
    return Molecule.from_smiles(smiles)


# formula, average weight, TPSA, SMARTS acceptors/donors, Lipinski acceptors/donors,
# rotatable bonds, rings, aromatic rings
KNOWN = [
    (ETHANOL, "C2H6O", 46.069, 20.23, 1, 1, 1, 1, 0, 0, 0),
    (BENZENE, "C6H6", 78.114, 0.0, 0, 0, 0, 0, 0, 1, 1),
    (ASPIRIN, "C9H8O4", 180.159, 63.6, 3, 1, 4, 1, 2, 1, 1),
    (CAFFEINE, "C8H10N4O2", 194.194, 61.82, 3, 0, 6, 0, 0, 2, 2),
    (PARACETAMOL, "C8H9NO2", 151.165, 49.33, 2, 2, 3, 2, 1, 1, 1),
]


@pytest.mark.parametrize("smiles, formula, mw, tpsa, hba, hbd, lhba, lhbd, rot, rings, arom", KNOWN)
def test_well_known_molecules(smiles, formula, mw, tpsa, hba, hbd, lhba, lhbd, rot, rings, arom):
    m = mol(smiles)
    assert m.molecular_formula() == formula
    assert m.molecular_weight() == pytest.approx(mw, abs=1e-3)
    assert m.tpsa() == pytest.approx(tpsa, abs=1e-9)
    assert (m.num_hba(), m.num_hbd(), m.lipinski_hba(), m.lipinski_hbd()) == (hba, hbd, lhba, lhbd)
    assert (m.num_rotatable_bonds(), m.num_rings(), m.num_aromatic_rings()) == (rot, rings, arom)


# Wildman-Crippen logP and MR, Labute ASA and QED of molecules whose values are published.
@pytest.mark.parametrize("smiles, logp, mr, qed", [
    (ETHANOL, -0.0014, 12.7598, 0.4068),
    (BENZENE, 1.6866, 26.442, 0.4426),
    (ASPIRIN, 1.3101, 44.7103, 0.5501),
    (CAFFEINE, -1.0293, 51.196, 0.5385),
    (PARACETAMOL, 1.3506, 41.4105, 0.5950),
    ("c1ccncc1", 1.0816, 24.237, None),
    ("CC#N", 0.52988, None, None),
    ("CCN(CC)CC", 1.3481, None, None),
    ("O", -0.8247, None, None),
])
def test_crippen_and_qed(smiles, logp, mr, qed):
    m = mol(smiles)
    totals = m.crippen_descriptors()
    assert totals.logp == pytest.approx(logp, abs=1e-4)
    if mr is not None:
        assert totals.molar_refractivity == pytest.approx(mr, abs=1e-4)
    if qed is not None:
        assert m.qed() == pytest.approx(qed, abs=1e-4)


def test_labute_asa_of_small_molecules():
    assert mol(BENZENE).labute_asa() == pytest.approx(37.4314, abs=1e-4)
    assert mol(ETHANOL).labute_asa() == pytest.approx(19.8984, abs=1e-4)
    parts = mol(ETHANOL).labute_asa_contributions()
    assert isinstance(parts, brevantis.LabuteAsaContributions)
    assert len(parts.atom_contributions) == 3
    assert parts.asa == pytest.approx(sum(parts.atom_contributions) + parts.hydrogen_contribution)
    # Two bonded atoms without radius shade nothing; the overlap formula would divide by zero.
    dummies = mol("**")
    assert dummies.labute_asa_with_params(False, True) == dummies.labute_asa_with_params(True, True) == 0.0


@pytest.mark.parametrize("smiles, plain, separate, abbreviated", [
    ("[Cl-]", "Cl-", "Cl-", "Cl-"),
    ("[NH4+]", "H4N+", "H4N+", "H4N+"),
    ("[Ca+2].[Cl-]", "CaCl+", "CaCl+", "CaCl+"),
    ("[Fe+2]", "Fe+2", "Fe+2", "Fe+2"),
    ("[13CH4]", "CH4", "[13C]H4", "[13C]H4"),
    ("[2H]C", "CH4", "CH3[2H]", "CH3D"),
    ("[3H]C", "CH4", "CH3[3H]", "CH3T"),
    ("[H]C([H])([H])[H]", "CH4", "CH4", "CH4"),
    ("*CCl", "CH2*Cl", "CH2*Cl", "CH2*Cl"),
    ("ClC(Cl)Cl", "CHCl3", "CHCl3", "CHCl3"),
])
def test_molecular_formula(smiles, plain, separate, abbreviated):
    m = mol(smiles)
    assert m.molecular_formula() == m.molecular_formula_with_params(False, False) == plain
    assert m.molecular_formula_with_params(True, False) == separate
    assert m.molecular_formula_with_params(True, True) == abbreviated


def test_weights():
    water = mol("O")
    assert water.molecular_weight_with_params(True) == pytest.approx(15.999)
    assert water.exact_molecular_weight() == pytest.approx(18.010565, abs=1e-6)
    assert mol("C").molecular_weight_with_params(True) == pytest.approx(12.011)
    neutral, cation = mol("CN").exact_molecular_weight(), mol("C[NH3+]").exact_molecular_weight()
    assert cation - neutral == pytest.approx(1.007825032 - 0.00054857991, abs=1e-9)
    assert mol("[13CH4]").exact_molecular_weight() == pytest.approx(13.00335484 + 4 * 1.007825032, abs=1e-6)


@pytest.mark.parametrize("smiles, plain, with_sp", [
    ("O", 31.5, 31.5),  # no heavy neighbour: the oxygen fallback
    ("C1CO1", 12.53, 12.53),
    ("COC", 9.23, 9.23),
    ("CS", 0.0, 38.8),
    ("C[N+](C)(C)C", 0.0, 0.0),
    ("CC", 0.0, 0.0),
    ("[H]N([H])C", 26.02, 26.02),  # hydrogens as atoms count in H, not in D
    ("CP(C)C", 0.0, 13.59),
])
def test_tpsa(smiles, plain, with_sp):
    m = mol(smiles, keep_hydrogens=True)
    assert m.tpsa() == pytest.approx(plain)
    assert m.tpsa_with_params(True, False) == pytest.approx(with_sp)
    assert m.tpsa_with_params(False, False) == pytest.approx(plain)


@pytest.mark.parametrize("smiles, non_strict, strict, linkages", [
    ("CC", 0, 0, 0),
    ("CCCC", 1, 1, 1),
    ("CCC(F)(F)F", 1, 0, 1),
    ("CC(=O)NC", 1, 0, 0),
    ("CNC(=O)NC", 2, 0, 1),  # the two amide matches share the carbonyl
    ("c1ccccc1-c1ccccc1", 1, 1, 0),  # ring atoms count as the hindering neighbours
    ("CCC#N", 0, 0, 0),
])
def test_rotatable_bond_definitions(smiles, non_strict, strict, linkages):
    m = mol(smiles)
    assert m.num_rotatable_bonds_with_params(RotatableBondsOptions.NonStrict) == non_strict
    assert m.num_rotatable_bonds_with_params("strict") == strict
    assert m.num_rotatable_bonds_with_params(RotatableBondsOptions.StrictLinkages) == linkages
    assert m.num_rotatable_bonds() == m.num_rotatable_bonds_with_params(RotatableBondsOptions.Default) == strict


def test_rotatable_options_argument_errors():
    m = mol("CCCC")
    with pytest.raises(ValueError, match='invalid RotatableBondsOptions string "Strict"; expected one of'):
        m.num_rotatable_bonds_with_params("Strict")
    with pytest.raises(TypeError, match="expected RotatableBondsOptions or str") as info:
        m.num_rotatable_bonds_with_params(2)
    assert info.value.__notes__ == ["while processing 'params'"]


@pytest.mark.parametrize("smiles, counts", [
    # all, hetero, aromatic, aliphatic, saturated, aromatic hetero, aromatic carbo,
    # aliphatic hetero, aliphatic carbo, saturated hetero, saturated carbo
    (BENZENE, (1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0)),
    ("c1ccncc1", (1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0)),
    ("C1CCCCC1", (1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 1)),
    ("C1=CCCCC1", (1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0)),
    ("C1CCNCC1", (1, 1, 0, 1, 1, 0, 0, 1, 0, 1, 0)),
    ("C1CC*CC1", (1, 1, 0, 1, 1, 0, 0, 1, 0, 1, 0)),
    ("c1ccc2c(c1)CCCC2", (2, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0)),
])
def test_ring_counts(smiles, counts):
    m = mol(smiles)
    got = (m.num_rings(), m.num_heterocycles(), m.num_aromatic_rings(), m.num_aliphatic_rings(),
           m.num_saturated_rings(), m.num_aromatic_heterocycles(), m.num_aromatic_carbocycles(),
           m.num_aliphatic_heterocycles(), m.num_aliphatic_carbocycles(), m.num_saturated_heterocycles(),
           m.num_saturated_carbocycles())
    assert got == counts


@pytest.mark.parametrize("smiles, spiro, bridgehead", [
    ("C1CCC2(CC1)CCCC2", 1, 0),
    ("C1CC2CCC1C2", 0, 2),
    ("c1ccc2ccccc2c1", 0, 0),
    ("CCO", 0, 0),
])
def test_spiro_and_bridgehead_atoms(smiles, spiro, bridgehead):
    m = mol(smiles)
    assert (m.num_spiro_atoms(), m.num_bridgehead_atoms()) == (spiro, bridgehead)


def test_other_counts():
    assert mol("[2H]C").num_heavy_atoms() == 1
    assert mol("*[H]").num_heavy_atoms() == 0
    assert mol(ASPIRIN).num_heteroatoms() == 4 and mol("CCCC").num_heteroatoms() == 0
    assert mol("[NH4+]").lipinski_hbd() == 4 and mol("CC(=O)O").lipinski_hbd() == 1
    assert mol("CC(=O)NC").num_amide_bonds() == 1
    assert mol("C").fraction_csp3() == 1.0 and mol(BENZENE).fraction_csp3() == 0.0 and mol("O").fraction_csp3() == 0.0
    assert mol("[H]C([H])([H])C", True).fraction_csp3() == 1.0
    chiral = mol("C[C@H](N)O")
    assert chiral.num_atom_stereo_centers() == 1 and chiral.num_unspecified_atom_stereo_centers() == 0
    open_centre = mol("CC(N)O")
    assert open_centre.num_atom_stereo_centers() == 1 and open_centre.num_unspecified_atom_stereo_centers() == 1


def test_degree_chi_indices():
    assert mol("[H]C([H])([H])[H]", True).chi_0() == pytest.approx(4.5)
    assert mol("C").chi_0() == 0.0 and mol("C").chi_1() == 0.0
    assert mol("CC").chi_1() == 1.0
    assert mol("CCC").chi_1() == pytest.approx(2 * math.sqrt(0.5))
    assert Molecule.new().chi_0() == 0.0


def test_weighted_chi_indices():
    m = mol(ETHANOL)
    # Weights 1 (CH3), 1/sqrt(2) (CH2) and 1/sqrt(5) (OH) for both kinds.
    w = [1.0, 1 / math.sqrt(2), 1 / math.sqrt(5)]
    assert m.chi_0_n() == m.chi_0_v() == pytest.approx(sum(w))
    assert m.chi_1_n() == pytest.approx(w[0] * w[1] + w[1] * w[2])
    assert m.chi_2_v() == m.chi_n_v(2) == m.chi_2_v_with_params(True) == pytest.approx(w[0] * w[1] * w[2])
    assert m.chi_3_n() == 0.0 and m.chi_n_n(100) == 0.0
    methane = mol("C")
    assert methane.chi_0_n() == 0.0  # four outer electrons, four hydrogens
    chloro = mol("CCl")
    assert chloro.chi_0_v() == pytest.approx(1 / math.sqrt(1) + 3 / math.sqrt(7))
    with pytest.raises(OverflowError, match="number too small to fit in target type") as info:
        m.chi_n_n(-1)
    assert info.value.__notes__ == ["while processing 'order'"]
    with pytest.raises(TypeError):
        m.chi_0_v_with_params(1)


@pytest.mark.parametrize("smiles, k1, k2, k3, phi", [
    ("CC", 2.0, 0.0, 0.0, 0.0),
    ("CCC", 3.0, 2.0, 0.0, 2.0),
    ("CCCC", 4.0, 3.0, 2.0, 3.0),
    ("CCCCC", 5.0, 4.0, 4.0, 4.0),
    ("C", 0.0, 0.0, 0.0, 0.0),
    # No heavy atom: phi would divide zero by zero.
    ("[H][H]", 0.0, 0.0, 0.0, 0.0),
    ("**", 0.0, 0.0, 0.0, 0.0),
])
def test_kappa_and_phi_of_alkanes(smiles, k1, k2, k3, phi):
    m = mol(smiles)
    assert (m.kappa_1(), m.kappa_2(), m.kappa_3(), m.phi()) == pytest.approx((k1, k2, k3, phi))


def test_hall_kier_alpha():
    assert mol(BENZENE).hall_kier_alpha() == pytest.approx(-0.78)
    alpha, rows = mol("*C=O").hall_kier_alpha_with_contributions()
    assert rows == pytest.approx([0.0, -0.13, -0.20]) and alpha == sum(rows) == mol("*C=O").hall_kier_alpha()
    assert Molecule.new().hall_kier_alpha_with_contributions() == (0.0, [])
    assert mol("[H][H]", True).kappa_1() == 0.0
    assert mol("[H]C([H])([H])C([H])([H])[H]", True).kappa_1() == pytest.approx(2 / 49)


def test_vsa_bins():
    m = mol(PARACETAMOL)
    slogp, smr = m.slogp_vsa(), m.smr_vsa()
    assert len(slogp) == 12 and len(smr) == 10
    assert sum(slogp) == pytest.approx(sum(m.labute_asa_contributions().atom_contributions))
    for k in range(1, 13):
        assert getattr(m, f"slogp_vsa_{k}")() == slogp[k - 1]
    for k in range(1, 11):
        assert getattr(m, f"smr_vsa_{k}")() == smr[k - 1]
    assert len(m.slogp_vsa_with_params([0.0], False)) == 2 and len(m.smr_vsa_with_params([], False)) == 1
    assert m.slogp_vsa_with_params(None, False) == slogp
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        m.slogp_vsa_with_params("0.1", False)
    # A logP of exactly zero (the CH of a benzene ring has 0.1581; an iodoarene carbon has 0) lands above the edge.
    iodo = mol("Ic1ccccc1")
    assert iodo.slogp_vsa_4() > 0.0


def test_mqns():
    benzene = mol(BENZENE).mqns()
    assert len(benzene) == 42
    assert (benzene[0], benzene[11], benzene[15], benzene[16], benzene[29], benzene[35], benzene[21]) == (6, 6, 3, 3, 6, 1, 0)
    furan = mol("c1ccoc1").mqns()
    assert (furan[15], furan[16], furan[10], furan[34]) == (3, 2, 1, 1)
    pyridine = mol("c1ccncc1").mqns()
    assert (pyridine[8], pyridine[19], pyridine[20]) == (1, 1, 1)
    quaternary = mol("C[N+](C)(C)C").mqns()
    assert (quaternary[19], quaternary[20], quaternary[24]) == (0, 0, 1)
    m = mol(ASPIRIN)
    assert m.mqns(True) == m.mqns(False) == m.mqns(force=False) == m.mqns()
    with pytest.raises(TypeError):
        m.mqns(1)
