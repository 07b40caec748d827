import pytest

import brevantis
from brevantis import Molecule


def test_atoms_in_graph_order():
    m = Molecule.from_smiles("C[C@H](N)C(=O)[O-]")
    atoms = m.atoms()
    assert [a.id() for a in atoms] == list(range(6))
    assert [a.atomic_number() for a in atoms] == [6, 6, 7, 6, 8, 8]
    assert [a.formal_charge() for a in atoms] == [0, 0, 0, 0, 0, -1]
    assert [a.degree() for a in atoms] == [1, 3, 1, 3, 1, 1]
    assert atoms[1].chiral_tag_name() in ("CHI_TETRAHEDRAL_CW", "CHI_TETRAHEDRAL_CCW")
    assert atoms[1].chiral_tag_code() in (1, 2)
    assert repr(atoms[5]) == "Atom(id=5, atomic_number=8, formal_charge=-1)"


def test_atom_flags_and_optional_fields():
    m = Molecule.from_smiles("[13CH3:7]c1ccccc1")
    a = m.atom(0)
    assert (a.isotope(), a.atom_map(), a.is_aromatic()) == (13, 7, False)
    assert m.atom(1).is_aromatic()
    assert Molecule.from_smiles("CC").atom(0).isotope() is None
    assert Molecule.from_smiles("CC").atom(0).atom_map() is None


def test_out_of_range_indices_give_none():
    m = Molecule.from_smiles("CCO")
    assert m.atom(3) is None
    assert m.bond(2) is None


@pytest.mark.parametrize("value, exc", [(-1, OverflowError), ("0", TypeError)])
def test_bad_indices_name_the_argument(value, exc):
    m = Molecule.from_smiles("CCO")
    with pytest.raises(exc) as info:
        m.atom(value)
    assert info.value.__notes__ == ["while processing 'atom_id'"]


def test_bonds():
    m = Molecule.from_smiles("C=CC#N")
    bonds = m.bonds()
    assert [(b.begin(), b.end(), b.order_name(), b.order_code()) for b in bonds] == [
        (0, 1, "DOUBLE", 2),
        (1, 2, "SINGLE", 1),
        (2, 3, "TRIPLE", 3),
    ]
    assert repr(bonds[0]) == "Bond(id=0, begin=0, end=1, order=DOUBLE)"
    assert bonds[0].direction_name() == "NONE" and bonds[0].stereo_name() == "STEREONONE"
    assert bonds[1].is_conjugated()
    benzene = Molecule.from_smiles("c1ccccc1")
    assert all(b.is_aromatic() and b.order_name() == "AROMATIC" for b in benzene.bonds())


def test_views_are_snapshots_without_constructors():
    m = Molecule.from_smiles("CO")
    a = m.atom(1)
    del m
    assert a.atomic_number() == 8
    for cls in (brevantis.Atom, brevantis.Bond):
        with pytest.raises(TypeError):
            cls()
    assert brevantis.Atom.degree.__text_signature__ == "($self)"
