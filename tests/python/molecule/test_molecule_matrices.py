import pytest

import brevantis
from brevantis import (
    AtomSpec,
    BondSpec,
    DenseMatrix,
    DistanceMatrix3dParams,
    DistanceMatrixParams,
    Element,
    Molecule,
    MoleculeBuilder,
    RingSearchParams,
)

FAR = 1e8


def entries(matrix):
    n = matrix.dimension()
    return [[matrix.get(i, j) for j in range(n)] for i in range(n)]


@pytest.mark.parametrize(
    "smiles, params, pairs",
    [
        ("[Na+].[Cl-]", DistanceMatrixParams(), {(0, 0): 0.0, (0, 1): FAR, (1, 0): FAR}),
        ("CCC", DistanceMatrixParams(), {(0, 2): 2.0, (2, 0): 2.0}),
        ("CC=CC", DistanceMatrixParams(), {(0, 3): 3.0}),
        ("CC=CC", DistanceMatrixParams(use_bond_order=True), {(0, 3): 2.5, (1, 2): 0.5}),
        ("CC#C", DistanceMatrixParams(use_bond_order=True), {(1, 2): pytest.approx(1 / 3)}),
        ("c1ccccc1", DistanceMatrixParams(use_bond_order=True), {(0, 1): pytest.approx(1 / 1.5), (0, 3): 2.0}),
        ("CO", DistanceMatrixParams(use_atom_weights=True), {(0, 0): 1.0, (1, 1): 0.75, (0, 1): 1.0}),
    ],
    ids=["no_path", "chain", "unweighted", "double_bond", "triple_bond", "aromatic", "atom_weights"],
)
def test_graph_distances(smiles, params, pairs):
    matrix = Molecule.from_smiles(smiles).distance_matrix_with_params(params)
    assert isinstance(matrix, DenseMatrix)
    assert {pair: matrix.get(*pair) for pair in pairs} == pairs
    assert matrix.values() == [v for row in entries(matrix) for v in row]


def test_matrix_shape_and_bounds():
    matrix = Molecule.from_smiles("CCO").distance_matrix()
    assert matrix.dimension() == 3 and len(matrix.values()) == 9
    assert entries(matrix) == [[0.0, 1.0, 2.0], [1.0, 0.0, 1.0], [2.0, 1.0, 0.0]]
    assert matrix.get(3, 0) is None and matrix.get(0, 3) is None
    empty = Molecule.from_smiles("").distance_matrix()
    assert (empty.dimension(), empty.values()) == (0, [])
    with pytest.raises(TypeError):
        DenseMatrix()


def test_short_forms_take_keywords():
    m = Molecule.from_smiles("CC=CC")
    assert m.distance_matrix(use_bond_order=True).get(0, 3) == 2.5
    assert m.distance_matrix().get(0, 3) == 3.0


def test_unsupported_bond_order_fails_only_when_orders_count():
    carbon = Element.from_symbol("C")
    builder = MoleculeBuilder.new()
    builder.add_atom(AtomSpec(carbon))
    builder.add_atom(AtomSpec(carbon))
    builder.add_bond(BondSpec(0, 1, "OTHER"))
    m = builder.build()
    assert m.distance_matrix().get(0, 1) == 1.0
    with pytest.raises(brevantis.MatrixError) as info:
        m.distance_matrix_with_params(DistanceMatrixParams(use_bond_order=True))
    e = info.value
    assert (e.domain, e.kind, e.bond) == ("matrices", "UnsupportedBondOrder", 0)
    assert e.order is brevantis.BondOrder.OTHER
    assert str(e).startswith("bond 0 has source-unsupported matrix bond order ")


def test_conformer_distances():
    m = Molecule.from_smiles("CCO").with_added_3d_conformer([[0, 0, 0], [3, 4, 0], [3, 4, 12]])
    assert entries(m.distance_matrix_3d()) == [[0.0, 5.0, 13.0], [5.0, 0.0, 12.0], [13.0, 12.0, 0.0]]
    weighted = m.distance_matrix_3d_with_params(DistanceMatrix3dParams(conformer_id=0, use_atom_weights=True))
    assert [weighted.get(i, i) for i in range(3)] == [1.0, 1.0, 0.75]


@pytest.mark.parametrize(
    "call, kind, message",
    [
        (lambda m: m.distance_matrix_3d(), "No3dConformer", "no 3D conformer is available"),
        (lambda m: m.distance_matrix_3d_with_params(DistanceMatrix3dParams(conformer_id=7)), "ConformerNotFound",
         "3D conformer id 7 was not found"),
    ],
    ids=["none_stored", "unknown_id"],
)
def test_conformer_errors(call, kind, message):
    with pytest.raises(brevantis.MatrixError) as info:
        call(Molecule.from_smiles("CCO"))
    assert (info.value.domain, info.value.kind, str(info.value)) == ("matrices", kind, message)
    assert isinstance(info.value, ValueError)


def test_option_classes():
    assert (DistanceMatrixParams().use_bond_order, DistanceMatrixParams().use_atom_weights) == (False, False)
    params = DistanceMatrix3dParams()
    assert (params.conformer_id, params.use_atom_weights) == (None, False)
    params.conformer_id = 0
    params.use_atom_weights = True
    assert (params.conformer_id, params.use_atom_weights) == (0, True)
    with pytest.raises(OverflowError):
        params.conformer_id = -1
    with pytest.raises(TypeError):
        params.conformer_id = 2.0
    assert params.conformer_id == 0
    flags = DistanceMatrixParams(use_atom_weights=True)
    with pytest.raises(TypeError) as info:
        flags.use_bond_order = 1
    assert info.value.__notes__ == ["while processing 'value'"]
    assert (flags.use_bond_order, flags.use_atom_weights) == (False, True)
    with pytest.raises(TypeError):
        DistanceMatrixParams(True)
    assert DistanceMatrixParams.__text_signature__ == "(*, use_bond_order=False, use_atom_weights=False)"
    assert DistanceMatrix3dParams.__text_signature__ == "(*, conformer_id=None, use_atom_weights=False)"


def test_ring_search_params():
    params = RingSearchParams()
    params.include_hydrogen_bonds = True
    assert (params.include_dative_bonds, params.include_hydrogen_bonds) == (False, True)
    with pytest.raises(AttributeError, match="RingSearchParams: unknown configuration field 'include_dative_bond'"):
        params.include_dative_bond = True
    assert RingSearchParams() != RingSearchParams()
    assert type(params).include_hydrogen_bonds.__doc__ == "Whether hydrogen bonds participate in ring search."
