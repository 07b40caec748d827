import math

import pytest

import brevantis
from brevantis import AtomSpec, BondSpec, Element, Molecule, MoleculeBuilder

C = Element.from_symbol("C")


def three_carbons():
    b = MoleculeBuilder.new()
    for _ in range(3):
        b.add_atom(AtomSpec(C))
    return b


def operation_error(call):
    with pytest.raises(brevantis.OperationError) as info:
        call()
    return info.value


# ---- AtomSpec and BondSpec ----


def test_atom_spec_repr():
    assert repr(AtomSpec(C)) == "AtomSpec(element='C')"
    assert repr(AtomSpec.new(Element.from_atomic_number(0))) == "AtomSpec(element='*')"


@pytest.mark.parametrize(
    "method, value, exc",
    [
        ("with_formal_charge", -128, None),
        ("with_formal_charge", 127, None),
        ("with_formal_charge", 128, OverflowError),
        ("with_isotope", 65535, None),
        ("with_isotope", 65536, OverflowError),
        ("with_no_implicit", True, None),
        ("with_no_implicit", 1, TypeError),
        ("with_atom_map", -1, OverflowError),
        ("with_explicit_hydrogens", 256, OverflowError),
    ],
)
def test_atom_spec_value_ranges(method, value, exc):
    spec = AtomSpec(C)
    if exc is None:
        assert isinstance(getattr(spec, method)(value), AtomSpec)
    else:
        with pytest.raises(exc) as info:
            getattr(spec, method)(value)
        assert info.value.__notes__ == ["while processing 'value'"]


@pytest.mark.parametrize("element", ["C", 6, None])
def test_atom_spec_needs_an_element(element):
    with pytest.raises(TypeError) as info:
        AtomSpec(element)
    assert info.value.__notes__ == ["while processing 'element'"]


def test_atom_spec_fields_reach_the_atom():
    spec = AtomSpec(C)
    b = MoleculeBuilder.new()
    b.add_atom(spec.with_formal_charge(-1).with_explicit_hydrogens(3).with_no_implicit(True))
    b.add_atom(spec.with_isotope(13).with_isotope(0).with_atom_map(0))
    b.add_atom(spec.with_isotope(13))
    b.add_atom(spec)
    a = b.atoms()
    assert (a[0].formal_charge(), a[0].explicit_hydrogens(), a[0].no_implicit()) == (-1, 3, True)
    assert (a[1].isotope(), a[1].atom_map()) == (None, 0)
    assert a[2].isotope() == 13
    assert (a[3].formal_charge(), a[3].isotope(), a[3].atom_map()) == (0, None, None)


@pytest.mark.parametrize("order", [1, "single", "Single", "SINGLE"])
def test_bond_spec_orders(order):
    assert repr(BondSpec(0, 1, order)) == "BondSpec(begin=0, end=1, order='SINGLE')"
    assert repr(BondSpec.new(0, 1, order)) == "BondSpec(begin=0, end=1, order='SINGLE')"


@pytest.mark.parametrize(
    "order, exc, message",
    [
        (22, ValueError, "invalid BondOrder code: 22"),
        (-1, ValueError, "invalid BondOrder code: -1"),
        (2**70, ValueError, f"invalid BondOrder code: {2**70}"),
        ("singel", ValueError, "invalid BondOrder string: singel"),
        (1.0, TypeError, "expected BondOrder, str or integer code"),
        (None, TypeError, "expected BondOrder, str or integer code"),
    ],
)
def test_bond_spec_bad_orders(order, exc, message):
    with pytest.raises(exc) as info:
        BondSpec(0, 1, order)
    assert str(info.value) == message
    assert info.value.__notes__ == ["while processing 'order'"]


def test_bond_spec_endpoints_are_unsigned():
    with pytest.raises(OverflowError) as info:
        BondSpec(-1, 1, 1)
    assert info.value.__notes__ == ["while processing 'begin'"]
    assert repr(BondSpec(2, 2, 1)) == "BondSpec(begin=2, end=2, order='SINGLE')"


# ---- MoleculeBuilder ----


def test_new_builder():
    assert repr(MoleculeBuilder.new()) == "MoleculeBuilder(num_atoms=0, num_bonds=0)"
    with pytest.raises(TypeError):
        MoleculeBuilder()


def test_atoms_get_consecutive_indices():
    b = MoleculeBuilder.new()
    assert [b.add_atom(AtomSpec(C)) for _ in range(3)] == [0, 1, 2]
    assert [b.degree(i) for i in range(3)] == [0, 0, 0]
    assert b.neighbor_bonds(1) == []


@pytest.mark.parametrize(
    "begin, end, message",
    [
        (1, 0, "bond 1-0 already exists"),
        (0, 1, "bond 0-1 already exists"),
        (2, 2, "invalid edited topology: bond 1 is a self-loop on atom 2"),
        (0, 5, "atom 5 is out of range for 3 atoms"),
        (5, 0, "atom 5 is out of range for 3 atoms"),
    ],
)
def test_refused_bonds_change_nothing(begin, end, message):
    b = three_carbons()
    assert b.add_bond(BondSpec(0, 1, 1)) == 0
    e = operation_error(lambda: b.add_bond(BondSpec(begin, end, 1)))
    assert (e.domain, e.kind, str(e)) == ("operation", "InvalidTopologyEdit", message)
    assert repr(b) == "MoleculeBuilder(num_atoms=3, num_bonds=1)"


@pytest.mark.parametrize("begin, end", [(2**32 + 2, 1), (1, 2**32 + 2), (2**64 - 1, 0)])
def test_indices_past_the_id_range_are_refused_not_wrapped(begin, end):
    b = three_carbons()
    e = operation_error(lambda: b.add_bond(BondSpec(begin, end, 1)))
    assert (e.domain, e.kind) == ("operation", "InvalidTopologyEdit")
    assert "out of range for 3 atoms" in str(e)
    assert repr(b) == "MoleculeBuilder(num_atoms=3, num_bonds=0)"


def test_aromatic_bonds_mark_their_atoms():
    b = three_carbons()
    b.add_bond(BondSpec(0, 1, "AROMATIC"))
    b.add_bond(BondSpec(1, 2, 1))
    b.set_bond_order(1, 12)
    assert [a.is_aromatic() for a in b.atoms()] == [True, True, False]
    assert [(x.is_aromatic(), x.order_code()) for x in b.bonds()] == [(True, 12), (False, 12)]


@pytest.mark.parametrize("order", ["double", "DOUBLE", 2])
def test_set_bond_order(order):
    b = three_carbons()
    b.add_bond(BondSpec(0, 1, 1))
    b.set_bond_order(0, order)
    assert b.bonds()[0].order_code() == 2


@pytest.mark.parametrize(
    "bond, order, exc, message",
    [
        (0, 22, ValueError, "invalid BondOrder code: 22"),
        (0, -1, ValueError, "invalid BondOrder code: -1"),
        (0, 1.5, TypeError, "expected BondOrder, str or integer code"),
        (3, 1, brevantis.OperationError, "bond 3 is out of range for 1 bonds"),
    ],
)
def test_set_bond_order_failures(bond, order, exc, message):
    b = three_carbons()
    b.add_bond(BondSpec(0, 1, 1))
    with pytest.raises(exc) as info:
        b.set_bond_order(bond, order)
    assert str(info.value) == message
    assert b.bonds()[0].order_code() == 1


def test_remove_bond_between_atoms_renumbers():
    b = three_carbons()
    b.add_bond(BondSpec(0, 1, 1))
    b.add_bond(BondSpec(1, 2, 2))
    assert b.remove_bond_between_atoms(1, 0) is True
    assert b.remove_bond_between_atoms(1, 0) is False
    assert b.remove_bond_between_atoms(1, 1) is False
    assert [(x.id(), x.begin(), x.end(), x.order_code()) for x in b.bonds()] == [(0, 1, 2, 2)]
    e = operation_error(lambda: b.remove_bond_between_atoms(0, 3))
    assert (e.kind, str(e)) == ("InvalidTopologyEdit", "atom 3 is out of range for 3 atoms")


def test_queries():
    b = three_carbons()
    b.add_bond(BondSpec(0, 1, 1))
    b.add_bond(BondSpec(2, 1, 1))
    assert (b.degree(1), b.neighbor_bonds(1)) == (2, [0, 1])
    assert b.bond_between_atoms(1, 2) == 1
    assert b.bond_between_atoms(0, 2) is None
    for call in (lambda: b.degree(3), lambda: b.neighbor_bonds(3), lambda: b.bond_between_atoms(0, 3)):
        e = operation_error(call)
        assert (e.kind, str(e)) == ("InvalidTopologyEdit", "atom 3 is out of range for 3 atoms")


def test_set_atom_formal_charge():
    b = three_carbons()
    b.set_atom_formal_charge(2, -1)
    assert [a.formal_charge() for a in b.atoms()] == [0, 0, -1]
    e = operation_error(lambda: b.set_atom_formal_charge(3, 1))
    assert e.kind == "InvalidTopologyEdit"
    with pytest.raises(OverflowError):
        b.set_atom_formal_charge(0, 128)


def test_builder_atoms_carry_no_valence():
    b = three_carbons()
    b.add_bond(BondSpec(0, 1, 1))
    first = b.atoms()[0]
    assert first.degree() == b.degree(0) == 1
    with pytest.raises(brevantis.ValenceError) as info:
        first.explicit_valence()
    assert str(info.value) == "explicit valence is not available for atom 0"


def test_conformer_ids_per_dimension():
    b = three_carbons()
    rows2 = [[0.0, 0.0], [1.0, 0.0], [2.0, 0.0]]
    rows3 = [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [2.0, 0.0, 0.0]]
    assert (b.add_2d_conformer(rows2), b.add_2d_conformer(rows2), b.add_3d_conformer(rows3)) == (0, 1, 0)


@pytest.mark.parametrize(
    "rows, exc, message",
    [
        ([[0.0, 0.0, 0.0]] * 3, ValueError, "expected a sequence of length 2 (got 3)"),
        ([[0.0, 0.0]] * 2, brevantis.OperationError, "2D conformer 0 has 2 coordinate rows, expected 3"),
        (
            [[0.0, 0.0], [0.0, math.nan], [0.0, 0.0]],
            brevantis.OperationError,
            "2D conformer 0 atom row 1 has a non-finite y coordinate",
        ),
    ],
)
def test_conformer_failures(rows, exc, message):
    b = three_carbons()
    with pytest.raises(exc) as info:
        b.add_2d_conformer(rows)
    assert str(info.value) == message
    if exc is brevantis.OperationError:
        assert info.value.kind == "InvalidCoordinates"


def test_add_conformer_refuses_text():
    with pytest.raises(TypeError):
        three_carbons().add_2d_conformer("abc")


@pytest.mark.parametrize(
    "rows, kind, message, attrs",
    [
        ([[0.0, 0.0]] * 2, "RowCount", "2D coordinates row count mismatch: expected 3, got 2",
         {"dimension": "2D", "expected": 3, "actual": 2}),
        ([[0.0, 0.0, 0.0]] * 3, "Shape", "2D coordinates must have shape (num_atoms, 2); row 0 has 3 columns",
         {"dimension": "2D", "row": 0, "columns": 3, "expected_columns": "2"}),
        ([[0.0, 0.0], [0.0], [0.0, 0.0]], "Shape",
         "2D coordinates must have shape (num_atoms, 2 or 3); row 1 has 1 columns",
         {"row": 1, "columns": 1, "expected_columns": "2 or 3"}),
    ],
)
def test_set_2d_coordinates_input_errors(rows, kind, message, attrs):
    with pytest.raises(brevantis.CoordinateInputError) as info:
        three_carbons().set_2d_coordinates(rows)
    e = info.value
    assert (e.domain, e.kind, str(e), e.__cause__) == ("coordinate_input", kind, message, None)
    for name, value in attrs.items():
        assert getattr(e, name) == value


def test_set_2d_coordinates_replaces_every_2d_conformer():
    b = three_carbons()
    rows = [[0.0, 0.0], [1.0, 0.0], [2.0, 0.0]]
    b.add_2d_conformer(rows)
    b.add_2d_conformer(rows)
    b.set_2d_coordinates(rows)
    assert b.add_2d_conformer(rows) == 1
    e = operation_error(lambda: b.set_2d_coordinates([[0.0, 0.0], [math.inf, 0.0], [0.0, 0.0]]))
    assert str(e) == "2D conformer 0 atom row 1 has a non-finite x coordinate"


def test_with_property_and_data_fields_copy_the_builder():
    b = MoleculeBuilder.new()
    e = operation_error(lambda: b.with_property("", "x"))
    assert (e.kind, str(e)) == ("InvalidProperty", "property key must not be empty")
    named = b.with_name("ethane").with_property("a", "1").with_property("b", "2").with_property("a", "3")
    m = named.build()
    assert m.property("a").as_string() == "3"
    assert m.property("b").as_string() == "2"
    assert b.build().property("a") is None


def test_property_value_kind_mismatch():
    v = MoleculeBuilder.new().with_property("a", "x").build().property("a")
    assert v.kind() == 0
    assert brevantis.property_value_to_text(v) == "x"
    with pytest.raises(brevantis.PropertyValueError) as info:
        v.as_int()
    e = info.value
    assert (str(e), e.domain, e.kind, e.__cause__) == (
        "property value has kind String, expected Int", "property", "KindMismatch", None)
    for accessor in ("as_uint", "as_int_vector", "as_double", "as_bool"):
        with pytest.raises(brevantis.PropertyValueError):
            getattr(v, accessor)()


def test_build_gives_independent_molecules():
    b = three_carbons()
    b.add_bond(BondSpec(0, 1, 2))
    first = b.build()
    second = b.build()
    b.add_bond(BondSpec(1, 2, 1))
    assert (first.num_atoms(), first.num_bonds(), second.num_bonds()) == (3, 1, 1)
    assert first.to_smiles() == "C.C=C"


def test_to_builder_round_trip_leaves_the_source_alone():
    m = Molecule.from_smiles("CCO")
    b = m.to_builder()
    b.add_atom(AtomSpec(Element.from_symbol("N")))
    b.add_bond(BondSpec(2, 3, 1))
    assert b.build().to_smiles() == "CCON"
    assert m.num_atoms() == 3
    assert m.to_builder().build().to_smiles() == m.to_smiles()


def test_parts_round_trip_through_detached_blocks():
    m = Molecule.from_smiles("CC(=O)O")
    b = MoleculeBuilder.new()
    topology, properties = m.topology(), m.properties()
    rebuilt = Molecule.from_parts(topology, b.coordinates(), properties)
    assert repr(rebuilt) == repr(m)
    assert rebuilt.to_smiles() == m.to_smiles()
    assert [a.atomic_number() for a in topology.atoms] == [6, 6, 8, 8]
    assert len(topology.bonds) == 3 and topology.stereo_groups == [] and topology.substance_groups == []
    with pytest.raises(brevantis.ValenceError):
        topology.atoms[0].explicit_valence()
    again = MoleculeBuilder.from_parts(topology, b.coordinates(), properties)
    assert repr(again) == "MoleculeBuilder(num_atoms=4, num_bonds=3)"


def test_from_parts_checks_argument_classes():
    m = Molecule.from_smiles("C")
    with pytest.raises(TypeError) as info:
        Molecule.from_parts(m.properties(), MoleculeBuilder.new().coordinates(), m.properties())
    assert info.value.__notes__ == ["while processing 'topology'"]


TWO_D, THREE_D = brevantis.CoordinateDimension.TwoD, brevantis.CoordinateDimension.ThreeD


@pytest.mark.parametrize("conformers, dim", [((), None), ((3,), THREE_D), ((2,), TWO_D), ((2, 3), THREE_D)])
def test_source_dimension_is_filled_in(conformers, dim):
    b = MoleculeBuilder.new()
    b.add_atom(AtomSpec(C))
    for d in conformers:
        (b.add_2d_conformer if d == 2 else b.add_3d_conformer)([[0.0] * d])
    coordinates = b.coordinates()
    assert coordinates.source_coordinate_dim is None
    m = Molecule.from_parts(b.build().topology(), coordinates, b.properties())
    assert m.to_builder().coordinates().source_coordinate_dim is dim
    assert b.build().to_builder().coordinates().source_coordinate_dim is dim


def test_conformer_order_is_recorded():
    b = MoleculeBuilder.new()
    b.add_atom(AtomSpec(C))
    b.add_3d_conformer([[0.0, 0.0, 0.0]])
    b.add_2d_conformer([[0.0, 0.0]])
    order = b.coordinates().source_conformer_order
    assert order == [THREE_D, TWO_D] and order[0] is THREE_D
    b.set_2d_coordinates([[1.0, 1.0]])
    assert b.coordinates().source_conformer_order == [THREE_D, TWO_D]


def test_numpy_coordinates():
    np = pytest.importorskip("numpy")
    b = three_carbons()
    b.set_2d_coordinates(np.zeros((3, 2)))
    assert b.add_2d_conformer(np.ones((3, 2))) == 1
    assert b.add_3d_conformer(np.ones((3, 3), dtype=np.float32)) == 0
    with pytest.raises(brevantis.CoordinateInputError) as info:
        b.set_2d_coordinates(np.zeros((3, 3)))
    assert info.value.kind == "Shape"
