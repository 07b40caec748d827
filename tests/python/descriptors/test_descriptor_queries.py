import pytest

import brevantis
from brevantis import AtomSpec, Element, Molecule, MoleculeBuilder

VALENCE_MESSAGE = ("descriptor query requires a prepared valence assignment; the molecule has no valid cached "
                   "assignment")
RINGS_MESSAGE = "ring query requires initialized ring state; the molecule has no valid cached ring assignment"


def built(symbols):
    """A molecule straight from the builder: no valence, no rings."""
    b = MoleculeBuilder.new()
    for s in symbols:
        b.add_atom(AtomSpec(Element.from_symbol(s)))
    return b.build()


CACHED = ["tpsa", "labute_asa", "labute_asa_contributions", "crippen_descriptors", "slogp_vsa", "smr_vsa",
          "slogp_vsa_3", "smr_vsa_10", "num_rotatable_bonds", "qed", "mqns", "num_hba", "num_amide_bonds"]


@pytest.mark.parametrize("method", CACHED + ["chi_0_v", "chi_3_n", "lipinski_hbd", "num_hbd", "fraction_csp3",
                                             "num_atom_stereo_centers", "total_atom_count"])
def test_queries_without_prepared_valence(method):
    with pytest.raises(brevantis.DescriptorReadError) as info:
        getattr(built("CCO"), method)()
    e = info.value
    assert isinstance(e, ValueError)
    assert (str(e), e.domain, e.kind, e.__cause__) == (VALENCE_MESSAGE, "descriptors", "MissingPreparedValence", None)


@pytest.mark.parametrize("method", CACHED)
def test_queries_without_rings(method):
    m = built("CCO").with_assigned_valence()
    with pytest.raises(brevantis.DescriptorReadError) as info:
        getattr(m, method)()
    assert (str(info.value), info.value.kind) == (RINGS_MESSAGE, "MissingInitializedRings")


@pytest.mark.parametrize("text, expected", [
    ("CCO", 9),              # implicit hydrogens counted
    ("[2H]C([2H])=O", 4),    # hydrogen atoms of the graph count once, as atoms
    ("[CH2]C", 7),           # a radical centre keeps only its written hydrogens
    ("[Na+].[Cl-]", 2),
    ("", 0),
])
def test_total_atom_count_adds_every_hydrogen_to_the_graph_atoms(text, expected):
    assert Molecule.from_smiles(text).total_atom_count() == expected


def test_total_atom_count_needs_no_rings():
    assert built("CCO").with_assigned_valence().total_atom_count() == 13


def test_what_needs_no_rings_or_no_valence():
    m = built("CCO").with_assigned_valence()
    assert m.chi_2_n() == 0.0 and m.num_hbd() == 0 and m.lipinski_hbd() == 2
    with pytest.raises(brevantis.DescriptorReadError, match="ring query requires"):
        m.num_rings()
    assert m.num_aromatic_rings() == 0 and m.num_saturated_carbocycles() == 0
    bare = built("CCO")
    assert bare.molecular_formula() == "C2H10O" and bare.num_heteroatoms() == 1 and bare.lipinski_hba() == 1
    assert bare.num_heavy_atoms() == 3 and bare.num_spiro_atoms() == 0


def test_cached_values_are_reused_and_force_recomputes():
    m = Molecule.from_smiles("CC(=O)Nc1ccc(O)cc1")
    first = m.labute_asa()
    assert m.labute_asa() == first == m.labute_asa_contributions().asa
    assert m.labute_asa_with_params(True, True) == first
    # A cached total serves a call with the other flag until forced.
    assert m.labute_asa_with_params(False, False) == first
    assert m.labute_asa_with_params(False, True) < first
    crippen = m.crippen_descriptors()
    assert crippen is not m.crippen_descriptors()
    assert isinstance(crippen.logp, float) and isinstance(crippen.molar_refractivity, float)
    assert m.crippen_descriptors_with_params(False, False).logp == crippen.logp
    assert m.tpsa_with_params(True, False) == m.tpsa() == pytest.approx(49.33)


def test_qed_neither_reads_nor_fills_the_cache():
    m = Molecule.from_smiles("CCO")
    m.qed()
    # Had qed stored its hydrogen-including totals here, this call would return them.
    without_h = m.crippen_descriptors_with_params(False, False)
    assert without_h.logp != Molecule.from_smiles("CCO").crippen_descriptors().logp


def test_algorithm_failures_chain_a_descriptor_error():
    m = Molecule.from_smiles("[300C]")
    for method in (m.molecular_weight, m.exact_molecular_weight):
        with pytest.raises(brevantis.DescriptorReadError) as info:
            method()
        e = info.value
        assert (str(e), e.domain, e.kind) == ("descriptor query failed", "descriptors", "Algorithm")
        cause = e.__cause__
        assert isinstance(cause, brevantis.DescriptorError)
        assert (cause.domain, cause.kind, cause.function, cause.detail) == (
            "descriptors", "Unsupported", method.__name__, "unknown isotope 300 for element 6")
        assert str(cause) == f"descriptor `{method.__name__}` cannot evaluate this topology: unknown isotope 300 for element 6"
        assert cause.__cause__ is None
    assert m.molecular_formula_with_params(True, False) == "[300C]"


def test_docstrings_and_signatures():
    assert Molecule.mqns.__text_signature__ == "($self, force=False)"
    assert Molecule.chi_n_v_with_params.__text_signature__ == "($self, order, force)"
    assert Molecule.tpsa_with_params.__doc__.endswith(
        "inclusion policy. Uses the explicit arguments shown in the signature.\n\nThis is a read-only molecular "
        "query; the source graph and coordinates are unchanged.")
    assert Molecule.smr_vsa_10.__doc__ == (
        "Return bin 10 of the molar-refractivity-weighted accessible-surface-area descriptor.")
    assert Molecule.chi_3_v.__doc__ == ("Return the 3th-order valence-weighted Chi molecular connectivity index. "
                                        "Requires prepared valence; does not change the graph.")
    assert Molecule.num_saturated_rings.__doc__ == (
        "Return the number of fully saturated rings; use the current perceived ring state without modifying the "
        "graph.")
