import pytest

import brevantis
from brevantis import CipLabelOptions, Molecule


def codes(m):
    atoms = {a: m.atom_property_string(a, "_CIPCode") for a in range(m.num_atoms())}
    bonds = {b: m.bond_property_string(b, "_CIPCode") for b in range(m.num_bonds())}
    return {k: v for k, v in atoms.items() if v}, {k: v for k, v in bonds.items() if v}


def test_copy_and_in_place_forms_label_the_same_way():
    source = Molecule.from_smiles("C/C=C/[C@@H](O)C(=O)O")
    copied = source.with_cip_labels()
    assert codes(copied) == codes(source.with_cip_labels_with_options(CipLabelOptions()))
    assert copied.atom_property_string(3, "_CIPNeighborOrder") is not None
    assert copied.cip_computed() and not source.cip_computed()
    source.assign_cip_labels_()
    assert codes(source) == codes(copied)
    assert codes(source)[0] == {3: "R"}


def test_selected_atoms_only_and_no_completion_mark():
    m = Molecule.from_smiles("C[C@@H](O)[C@H](O)[C@@H](O)C")
    labelled = m.with_cip_labels_with_options(CipLabelOptions(atoms=[1]))
    assert codes(labelled)[0][1] == "R" and codes(labelled)[0].get(3) == codes(m)[0].get(3)
    assert not labelled.cip_computed()


def test_options_record():
    o = CipLabelOptions()
    assert (o.atoms, o.bonds, o.max_recursive_iterations) == (None, None, 0)
    o = CipLabelOptions(atoms=[2, 2, 0], bonds=[], max_recursive_iterations=5)
    assert (o.atoms, o.bonds, o.max_recursive_iterations) == ([2, 2, 0], [], 5)
    with pytest.raises(TypeError):
        Molecule.from_smiles("C").with_cip_labels_with_options(object())


@pytest.mark.parametrize(
    "options, text",
    [
        (CipLabelOptions(atoms=[6]), "CIPLabeler atom index 6 is out of range for 6 atoms"),
        (CipLabelOptions(bonds=[0, 9]), "CIPLabeler bond index 9 is out of range for 5 bonds"),
        (CipLabelOptions(max_recursive_iterations=1), "Max Iterations Exceeded in CIP label calculation"),
    ],
)
def test_failures_leave_the_receiver_unchanged(options, text):
    m = Molecule.from_smiles("C[C@@H](O)[C@H](O)C")
    before = m.to_smiles(), codes(m)
    with pytest.raises(brevantis.OperationError) as info:
        m.assign_cip_labels_with_options_(options)
    assert str(info.value) == "CIP label assignment failed: " + text
    assert (m.to_smiles(), codes(m)) == before
