import itertools

import pytest

from brevantis import AromaticityModel, AromaticityParams, Molecule, SanitizeParams

# The perception operations, each as its copy form and its in-place form.
OPERATIONS = {
    "sanitize": (lambda m: m.sanitize_with_params(SanitizeParams()), lambda m: m.sanitize_()),
    "aromaticity": (lambda m: m.with_assigned_aromaticity(), lambda m: m.assign_aromaticity_()),
    "kekulize": (lambda m: m.with_kekulized_bonds(), lambda m: m.kekulize_bonds_()),
    "valence": (lambda m: m.with_assigned_valence(), lambda m: m.assign_valence_()),
    "radicals": (lambda m: m.with_assigned_radicals(), lambda m: m.assign_radicals_()),
    "rings": (lambda m: m.with_assigned_rings(), lambda m: m.assign_rings_()),
    "ring_families": (lambda m: m.with_assigned_ring_families(), lambda m: m.assign_ring_families_()),
    "add_hydrogens": (lambda m: m.with_hydrogens(), lambda m: m.add_hydrogens_()),
    "remove_hydrogens": (lambda m: m.without_hydrogens(), lambda m: m.remove_hydrogens_()),
}


def cached_valences(m):
    return [(r.explicit_valence(), r.implicit_hydrogens()) for r in m.atom_metadata(False)]


def state(m):
    return m.to_cx_smiles(), cached_valences(m), m.fingerprint_morgan().on_bits()


def outcome(smiles, steps, in_place):
    m = Molecule.from_smiles(smiles)
    try:
        for step in steps:
            copy, change = OPERATIONS[step]
            if in_place:
                assert change(m) is None
            else:
                m = copy(m)
        return "done", state(m)
    except Exception as e:  # the two forms must fail alike
        return "failed", type(e).__name__, str(e)


@pytest.mark.parametrize("smiles", ["CCO", "Oc1ccccc1", "[CH2]C(=O)[O-]"])
def test_every_four_step_sequence_works_in_both_forms(smiles):
    failed = []
    for steps in itertools.product(OPERATIONS, repeat=4):
        copied = outcome(smiles, steps, in_place=False)
        assert outcome(smiles, steps, in_place=True) == copied, steps
        if copied[0] == "failed":
            failed.append((steps, copied))
    assert failed == []


@pytest.mark.parametrize("model", [AromaticityModel.Standard, AromaticityModel.Mmff94, AromaticityModel.Mdl])
@pytest.mark.parametrize("smiles", ["C1=CNC=C1", "Cn1cnc2c1c(=O)n(C)c(=O)n2C", "CCO"])
def test_aromaticity_keeps_every_atoms_hydrogens(smiles, model):
    fresh = Molecule.from_smiles(smiles)
    m = Molecule.from_smiles(smiles)
    m.assign_aromaticity_with_params_(AromaticityParams(model=model))
    assert [r.total_hydrogens() for r in m.atom_metadata(False)] == [
        r.total_hydrogens() for r in fresh.atom_metadata(False)
    ]
    assert m.with_hydrogens().num_atoms() == fresh.with_hydrogens().num_atoms()
    # Another model may flag other bonds aromatic, which the fingerprint reads.
    bits = m.fingerprint_morgan().on_bits()
    if model == AromaticityModel.Standard:
        assert bits == fresh.fingerprint_morgan().on_bits()
