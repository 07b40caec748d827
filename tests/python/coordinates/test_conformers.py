"""Stored coordinates from Python: the Molecule reading methods, the conformer
value classes and the conformer lists of a detached coordinate block."""

import numpy as np
import pytest

import brevantis
from brevantis import (AtomSpec, Conformer2D, Conformer3D, Coordinate3DInputParams, CoordinateBlock, Element,
                       Molecule, MoleculeBuilder, TopologyBlock)

TWO_D, THREE_D = brevantis.CoordinateDimension.TwoD, brevantis.CoordinateDimension.ThreeD
ROWS = [[0.0, 0.0, 0.0], [1.5, 0.0, 0.0], [2.0, 1.2, 0.0]]


def ethanol_with(*conformers):
    m = Molecule.from_smiles("CCO")
    for rows in conformers:
        m.add_3d_conformer_(rows)
    return m


def test_a_molecule_without_conformers_reads_nothing():
    m = Molecule.from_smiles("CCO")
    with pytest.raises(brevantis.Coordinate3DReadError) as info:
        m.coordinates_3d()
    e = info.value
    assert isinstance(e, ValueError)
    assert str(e) == "no 3D conformer present with ID 0 (0 stored)"
    assert (e.domain, e.kind, e.conformer_id, e.count, e.__cause__) == (
        "coordinate_read", "ConformerNotFound", 0, 0, None)
    assert m.coordinates_2d() is None and m.has_2d_coordinates() is False
    assert m.conformers_3d() == [] and m.num_3d_conformers() == 0


def test_conformers_are_found_by_their_stored_id():
    shifted = [[x + 10.0, y, z] for x, y, z in ROWS]
    m = ethanol_with(ROWS, shifted)
    assert m.num_3d_conformers() == 2
    second = m.coordinates_3d(conformer_id=1)
    assert second.dtype == np.float64 and second.shape == (3, 3) and second.flags.c_contiguous
    assert second.tolist() == shifted
    assert m.coordinates_3d().tolist() == ROWS
    assert [c.id() for c in m.conformers_3d()] == [0, 1]
    assert m.conformers_3d()[1].coordinates().tolist() == shifted
    with pytest.raises(brevantis.Coordinate3DReadError) as info:
        m.coordinates_3d(7)
    assert str(info.value) == "no 3D conformer present with ID 7 (2 stored)"
    assert (info.value.conformer_id, info.value.count) == (7, 2)


@pytest.mark.parametrize("value, error", [(None, TypeError), ("0", TypeError), (-1, OverflowError),
                                          (2**64, OverflowError)])
def test_conformer_id_conversion(value, error):
    with pytest.raises(error) as info:
        ethanol_with(ROWS).coordinates_3d(value)
    assert info.value.__notes__ == ["while processing 'conformer_id'"]


def test_results_are_copies_both_ways():
    m = ethanol_with(ROWS)
    array = m.coordinates_3d()
    array[0, 0] = 99.0
    m.conformers_3d()[0].coordinates()[0, 0] = 99.0
    assert m.coordinates_3d()[0, 0] == 0.0
    conformer = m.conformers_3d()[0]
    m.set_3d_coordinates_([[5.0, 5.0, 5.0]] * 3)
    assert conformer.coordinates().tolist() == ROWS and array[1].tolist() == [1.5, 0.0, 0.0]
    assert conformer.coordinates() is not conformer.coordinates()


def test_in_place_additions_answer_the_new_id():
    m = Molecule.from_smiles("CCO")
    assert [m.add_3d_conformer_(ROWS) for _ in range(3)] == [0, 1, 2]
    assert m.add_3d_conformer_with_params_(ROWS, Coordinate3DInputParams(is_3d=False)) == 3
    m.set_2d_coordinates_([[0.0, 0.0]] * 3)
    assert m.set_only_3d_conformer_(ROWS) == 0
    assert m.num_3d_conformers() == 1 and m.has_2d_coordinates()
    assert m.set_only_3d_conformer_with_params_(ROWS, Coordinate3DInputParams(is_3d=False)) == 0


def test_a_flat_3d_conformer_is_still_listed_and_read():
    flat = Coordinate3DInputParams(is_3d=False)
    m = Molecule.from_smiles("CCO").with_only_3d_conformer_with_params(ROWS, flat)
    (conformer,) = m.conformers_3d()
    assert conformer.is_3d() is False and conformer.props() == {}
    assert m.coordinates_3d().tolist() == ROWS and m.num_3d_conformers() == 1


def test_2d_and_3d_collections_never_stand_in_for_each_other():
    layout = [[0.0, 1.0, 0.0], [1.0, 2.0, 0.0], [2.0, 3.0, 0.0]]
    flat = Molecule.from_smiles("CCO").with_2d_coordinate_block(layout)
    rows = flat.coordinates_2d()
    assert rows.dtype == np.float64 and rows.tolist() == [[0.0, 1.0], [1.0, 2.0], [2.0, 3.0]]
    assert flat.has_2d_coordinates() and flat.num_3d_conformers() == 0
    with pytest.raises(brevantis.Coordinate3DReadError):
        flat.coordinates_3d()
    only_3d = ethanol_with(ROWS)
    assert only_3d.coordinates_2d() is None and not only_3d.has_2d_coordinates()


def test_a_molecule_without_atoms_has_empty_rows():
    m = Molecule.new()
    assert m.add_3d_conformer_(np.zeros((0, 3))) == 0
    assert m.coordinates_3d().shape == (0, 3) and m.conformers_3d()[0].coordinates().shape == (0, 3)


def test_methods_wait_for_an_exclusive_borrow():
    m = ethanol_with(ROWS)
    with pytest.raises(RuntimeError, match="Already mutably borrowed"):
        brevantis._binding_borrow_probe(m, True, m.num_3d_conformers)


def three_carbons():
    b = MoleculeBuilder.new()
    for _ in range(3):
        b.add_atom(AtomSpec(Element.from_symbol("C")))
    return b


def test_a_coordinate_block_lists_its_conformers_in_storage_order():
    b = three_carbons()
    b.add_3d_conformer(ROWS)
    b.add_2d_conformer([[0.0, 0.0], [1.0, 0.0], [2.0, 0.5]])
    b.add_2d_conformer([[0.0, 1.0], [1.0, 1.0], [2.0, 1.5]])
    block = b.coordinates()
    two_d = block.conformers_2d
    assert [type(c) for c in two_d] == [Conformer2D, Conformer2D] and [c.id() for c in two_d] == [0, 1]
    assert two_d[1].coordinates() == [[0.0, 1.0], [1.0, 1.0], [2.0, 1.5]] and two_d[0].props() == {}
    (three_d,) = block.conformers_3d
    assert three_d.coordinates().tolist() == ROWS and three_d.is_3d()
    order = block.source_conformer_order
    assert order == [THREE_D, TWO_D, TWO_D] and order[0] is THREE_D and order[1] is TWO_D
    assert block.conformers_2d is not two_d and block.conformers_2d[0] is not two_d[0]
    two_d.clear()
    assert len(block.conformers_2d) == 2


def test_an_empty_block_and_a_flat_conformer():
    block = MoleculeBuilder.new().coordinates()
    assert (block.conformers_2d, block.conformers_3d, block.source_conformer_order) == ([], [], None)
    b = MoleculeBuilder.new()
    b.add_atom(AtomSpec(Element.from_symbol("C")))
    b.add_2d_conformer([[1.0, 2.0]])
    (conformer,) = b.coordinates().conformers_2d
    assert conformer.coordinates() == [[1.0, 2.0]]


@pytest.mark.parametrize("cls", [Conformer2D, Conformer3D, CoordinateBlock, TopologyBlock])
def test_the_stored_views_cannot_be_made_or_changed_from_python(cls):
    with pytest.raises(TypeError):
        cls()
    block = MoleculeBuilder.new().coordinates()
    with pytest.raises(AttributeError):
        block.conformers_3d = []
