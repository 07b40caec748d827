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
    assert repr(atoms[5]) == (
        "Atom(id=5, atomic_number=8, formal_charge=-1, chiral_tag='CHI_UNSPECIFIED', isotope=None, "
        "is_aromatic=false, degree=1)"
    )
    assert str(atoms[0]) == repr(atoms[0])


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
    assert repr(bonds[0]) == "Bond(id=0, begin=0, end=1, order='DOUBLE', direction='NONE', stereo='STEREONONE')"
    assert bonds[0].stereo_atoms() is None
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


def test_atom_repr_with_isotope_and_aromatic_flag():
    a = Molecule.from_smiles("[13cH]1ccccc1").atom(0)
    assert repr(a) == (
        "Atom(id=0, atomic_number=6, formal_charge=0, chiral_tag='CHI_UNSPECIFIED', isotope=13, "
        "is_aromatic=true, degree=2)"
    )
    assert a.element() == brevantis.Element.from_symbol("C")


def test_valence_metadata():
    m = Molecule.from_smiles("CC(=O)[O-]")
    a = m.atoms()
    assert [(x.explicit_valence(), x.implicit_hydrogens(), x.total_hydrogens(), x.total_valence()) for x in a] == [
        (1, 3, 3, 4),
        (4, 0, 0, 4),
        (2, 0, 0, 2),
        (1, 0, 0, 1),
    ]
    rows = m.atom_metadata()
    assert [(r.degree(), r.explicit_valence(), r.total_valence()) for r in rows] == [
        (1, 1, 4), (3, 4, 4), (1, 2, 2), (1, 1, 1)]
    assert m.atom(0).total_hydrogens() == 3


def test_no_implicit_atoms_have_no_implicit_hydrogens():
    a = Molecule.from_smiles("[CH2]").atom(0)
    assert (a.no_implicit(), a.implicit_hydrogens(), a.total_hydrogens()) == (True, 0, 2)


def test_failed_valence_is_kept_by_every_view():
    params = brevantis.SmilesParseParams(sanitize=False, remove_hs=False)
    m = Molecule.from_smiles_with_params("C(C)(C)(C)(C)C", params)
    atoms = m.atoms()
    assert atoms[0].degree() == 5 and atoms[0].atomic_number() == 6
    for _ in range(2):
        with pytest.raises(brevantis.ValenceError):
            atoms[1].explicit_valence()
    with pytest.raises(brevantis.ValenceError):
        m.atom_metadata()


def test_metadata_without_recalculation_needs_a_cache():
    params = brevantis.SmilesParseParams(sanitize=False, remove_hs=False)
    m = Molecule.from_smiles_with_params("CC", params)
    with pytest.raises(brevantis.ValenceError) as info:
        m.atom_metadata(recalculate=False)
    e = info.value
    assert (e.kind, e.atom, str(e)) == (
        "ExplicitValenceCacheNotInitialized", 0, "explicit valence is not available for atom 0")
    assert Molecule.new().atom_metadata(False) == []
    assert Molecule.new().atoms() == [] and Molecule.new().bonds() == []


def test_views_are_snapshots_of_in_place_changes():
    m = Molecule.from_smiles("CC")
    before = m.atom(0)
    m.set_atom_property_(0, "note", 1)
    assert m.atom_property(0, "note") == 1
    assert before.atomic_number() == 6


def test_cip_annotations_absent():
    m = Molecule.from_smiles("CC")
    assert (m.atom(0).cip_neighbor_order(), m.atom(0).cip_rank(), m.bond(0).cip_neighbor_order()) == (None,) * 3


@pytest.mark.parametrize(
    "enum_name, read, code",
    [
        ("ChiralTag", lambda m: m.atom(1).chiral_tag(), 1),
        ("Hybridization", lambda m: m.atom(0).hybridization(), 4),
        ("BondOrder", lambda m: m.bond(0).order(), 1),
        ("BondDirection", lambda m: m.bond(0).direction(), 0),
        ("BondStereo", lambda m: m.bond(0).stereo(), 0),
    ],
)
def test_enumeration_accessors_call_the_module_enumeration(monkeypatch, enum_name, read, code):
    m = Molecule.from_smiles("C[C@@H](N)O")
    calls = []
    monkeypatch.setattr(brevantis, enum_name, lambda value: calls.append(value) or ("member", value), raising=False)
    assert read(m) == ("member", code)
    assert calls == [code]


def test_enumeration_accessor_failures_propagate(monkeypatch):
    def refuse(value):
        raise LookupError(value)

    monkeypatch.setattr(brevantis, "BondOrder", refuse, raising=False)
    with pytest.raises(LookupError):
        Molecule.from_smiles("CC").bond(0).order()


def test_cip_descriptor_absent():
    m = Molecule.from_smiles("CC")
    assert m.atom(0).cip_descriptor() is None and m.bond(0).cip_descriptor() is None


def record_with_items(items):
    """A two-atom SDF record (C-O) followed by the given data items."""
    head = (
        "x\n     test\n\n"
        "  2  1  0  0  0  0  0  0  0  0999 V2000\n"
        "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
        "    1.0000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
        "  1  2  1  0\nM  END\n"
    )
    return head + "".join(f">  <{name}>\n{value}\n\n" for name, value in items) + "$$$$\n"


@pytest.mark.parametrize(
    "item, read, expected",
    [
        (("atom.prop._CIPCode", "R s"), lambda m: [m.atom(i).cip_descriptor().value for i in (0, 1)], ["R", "s"]),
        (("bond.prop._CIPCode", "Z"), lambda m: m.bond(0).cip_descriptor().value, "Z"),
        (("atom.prop._CIPNeighborOrder", "[3,1,2] n/a"), lambda m: m.atom(0).cip_neighbor_order(), [3, 1, 2]),
    ],
)
def test_stored_cip_annotations_read_back(item, read, expected):
    assert read(Molecule.from_sdf(record_with_items([item]))) == expected


@pytest.mark.parametrize(
    "item, read, kind, message",
    [
        (("atom.prop._CIPCode", "RS n/a"), lambda m: m.atom(0).cip_descriptor(), "InvalidStoredDescriptor",
         "invalid stored modern CIP descriptor PropertyText([82, 83])"),
        (("atom.iprop._CIPCode", "1 n/a"), lambda m: m.atom(0).cip_descriptor(), "Property",
         "property value has kind Int, expected String"),
        (("atom.prop._CIPNeighborOrder", "x n/a"), lambda m: m.atom(0).cip_neighbor_order(), "InvalidNeighborOrder",
         "invalid stored CIP neighbor order PropertyText([120]): "),
        (("atom.dprop._CIPNeighborOrder", "1.5 n/a"), lambda m: m.atom(0).cip_neighbor_order(), "Property",
         "property value has kind Double, expected IntVector"),
    ],
)
def test_unreadable_stored_cip_annotations(item, read, kind, message):
    m = Molecule.from_sdf(record_with_items([item]))
    with pytest.raises(brevantis.CipDescriptorError) as info:
        read(m)
    assert (info.value.domain, info.value.kind) == ("cip", kind)
    assert str(info.value).startswith(message)
