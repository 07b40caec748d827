import numpy as np
import pytest

import brevantis
from brevantis import (
    AromaticityModel,
    AromaticityParams,
    KekulizeParams,
    Molecule,
    RingSearchParams,
    SanitizeOperations,
    SanitizeParams,
    SmilesParseParams,
    StructureTagParams,
    ValenceModel,
    ValenceParams,
)


def raw(smiles):
    return Molecule.from_smiles_with_params(smiles, SmilesParseParams(sanitize=False, remove_hs=False))


def flags(m):
    return [a.is_aromatic() for a in m.atoms()]


def test_copy_forms_return_new_molecules_and_leave_the_source():
    source = raw("C1=CC=CC=C1")
    before = source.to_smiles()
    for result in (
        source.sanitize_with_params(SanitizeParams()),
        source.with_assigned_aromaticity(),
        source.with_assigned_aromaticity_with_params(AromaticityParams(model="simple")),
    ):
        assert isinstance(result, Molecule) and result is not source
        assert flags(result) == [True] * 6
    assert flags(source) == [False] * 6
    assert source.to_smiles() == before


def test_in_place_forms_change_the_receiver_only():
    m = raw("C1=CC=CC=C1")
    earlier = raw("C1=CC=CC=C1")
    assert m.sanitize_() is None
    assert flags(m) == [True] * 6
    assert m.to_smiles() == Molecule.from_smiles("c1ccccc1").to_smiles()
    assert flags(earlier) == [False] * 6


@pytest.mark.parametrize(
    "call",
    [
        lambda m: m.sanitize_(),
        lambda m: m.sanitize_with_params_(SanitizeParams()),
        lambda m: m.assign_valence_(),
        lambda m: m.assign_valence_with_params_(ValenceParams(strict=True)),
    ],
    ids=["sanitize_", "sanitize_with_params_", "assign_valence_", "assign_valence_with_params_"],
)
def test_failed_in_place_operation_leaves_the_receiver_unchanged(call):
    m = raw("CC(C)(C)(C)(C)C")
    before = [(a.atomic_number(), a.explicit_hydrogens()) for a in m.atoms()], m.to_smiles()
    with pytest.raises(brevantis.OperationError) as info:
        call(m)
    assert info.value.domain == "operation"
    assert info.value.kind in ("Sanitize", "Valence")
    assert isinstance(info.value.__cause__, (brevantis.SanitizeError, brevantis.ValenceError))
    assert ([(a.atomic_number(), a.explicit_hydrogens()) for a in m.atoms()], m.to_smiles()) == before


def test_sanitize_returns_the_sanitized_copy_and_leaves_the_receiver():
    m = raw("C1=CC=CC=C1O")
    before = m.to_smiles()
    done = m.sanitize()
    assert done.to_smiles() == m.sanitize_with_params(SanitizeParams()).to_smiles() == "Oc1ccccc1"
    assert m.to_smiles() == before != done.to_smiles()
    with pytest.raises(brevantis.OperationError) as info:
        raw("CC(C)(C)(C)(C)C").sanitize()
    assert info.value.kind == "Sanitize"


def test_sanitize_failure_chains_the_failing_stage():
    with pytest.raises(brevantis.OperationError) as info:
        raw("CC(C)(C)(C)(C)C").sanitize_with_params(SanitizeParams())
    error = info.value
    assert error.kind == "Sanitize"
    assert str(error).startswith("sanitization failed: ")
    cause = error.__cause__
    assert (cause.domain, cause.kind) == ("sanitize", "Properties")
    assert str(error) == "sanitization failed: " + str(cause)
    assert isinstance(cause.__cause__, ValueError)


def test_custom_aromaticity_is_refused_with_its_reason():
    m = raw("C1=CC=CC=C1")
    with pytest.raises(brevantis.OperationError) as info:
        m.assign_aromaticity_with_params_(AromaticityParams(model=AromaticityModel.Custom))
    assert info.value.kind == "Aromaticity"
    assert str(info.value.__cause__).endswith(
        "custom aromaticity requires a human-approved cross-language callback contract"
    )
    assert flags(m) == [False] * 6


def test_option_object_of_the_wrong_class_names_the_argument():
    m = raw("CC")
    with pytest.raises(TypeError) as info:
        m.sanitize_with_params(ValenceParams())
    assert str(info.value) == "'ValenceParams' object is not an instance of 'SanitizeParams'"
    assert info.value.__notes__ == ["while processing 'params'"]
    m.sanitize_()


@pytest.mark.parametrize(
    "cls, defaults",
    [
        (SanitizeParams, {"operations": SanitizeOperations.ALL}),
        (ValenceParams, {"model": ValenceModel.Conventional, "strict": True}),
        (AromaticityParams, {"model": AromaticityModel.Standard}),
        (KekulizeParams, {"mark_atoms_bonds": True, "canonical": True, "max_backtracks": 100}),
        (RingSearchParams, {"include_dative_bonds": False, "include_hydrogen_bonds": False}),
        (StructureTagParams, {"conformer_id": -1, "replace_existing_tags": True}),
    ],
)
def test_option_defaults(cls, defaults):
    params = cls()
    assert {name: getattr(params, name) for name in defaults} == defaults


def test_sanitize_params_take_stage_flags_and_none_selects_every_stage():
    params = SanitizeParams(operations=SanitizeOperations.CLEANUP)
    assert params.operations.bits() == 1
    params.operations = None
    assert params.operations == SanitizeOperations.ALL and params.operations is not SanitizeOperations.ALL
    assert SanitizeParams(operations=None).operations.bits() == 0x0FFFFFFF
    with pytest.raises(TypeError):
        params.operations = 1
    assert params.operations.bits() == 0x0FFFFFFF


def test_sanitize_operations_flags():
    ops = SanitizeOperations
    assert ops.from_bits(0) == ops.NONE and ops.from_bits(4095).bits() == 4095
    assert ops.from_bits(268435455) == ops.ALL
    for bits, unknown in [(4096, 0x1000), (268435454, 0x0FFFF000)]:
        with pytest.raises(brevantis.SanitizeError) as info:
            ops.from_bits(bits)
        assert (info.value.kind, info.value.bits, info.value.unknown_bits) == ("InvalidOperations", bits, unknown)
        assert str(info.value) == f"invalid sanitize operation bits 0x{bits:08x}; unknown bits 0x{unknown:08x}"
    for bad, error in [(-1, OverflowError), (2**32, OverflowError), (1.0, TypeError)]:
        with pytest.raises(error):
            ops.from_bits(bad)
    assert not ops.ALL.contains(ops.NONE) and not ops.NONE.contains(ops.NONE)
    assert ops.ALL.contains(ops.CLEANUP) and not ops.CLEANUP.contains(ops.CLEANUP | ops.KEKULIZE)
    assert (ops.ALL & ops.CLEANUP) == ops.CLEANUP and (ops.ALL | ops.CLEANUP) == ops.ALL
    for combine in (lambda: ops.CLEANUP & 1, lambda: 1 | ops.CLEANUP, lambda: hash(ops.CLEANUP), lambda: ops()):
        with pytest.raises(TypeError):
            combine()
    assert ops.CLEANUP != 1 and ops.NONE.is_empty() and bool(ops.NONE)
    with pytest.raises(TypeError):
        ops.ALL.contains(1)


def test_model_fields_take_members_or_text_names():
    params = AromaticityParams(model="mdl")
    assert params.model is AromaticityModel.Mdl
    params.model = "mmff_94"
    assert params.model is AromaticityModel.Mmff94 and int(params.model) == 3
    assert repr(AromaticityModel.Custom) == "AromaticityModel.Custom" and int(AromaticityModel.Custom) == 4
    assert [text for text, _ in AromaticityModel._enum_string_values] == [
        "standard", "simple", "mdl", "mmff_94", "custom"]
    assert ValenceParams(model="conventional", strict=False).strict is False
    cases = [
        (lambda: AromaticityParams(model="mmff94"), ValueError,
         'invalid AromaticityModel string "mmff94"; expected one of: standard, simple, mdl, mmff_94, custom'),
        (lambda: AromaticityParams(model=None), TypeError, "expected AromaticityModel or str"),
        (lambda: AromaticityParams(model=3), TypeError, "expected AromaticityModel or str"),
        (lambda: AromaticityParams(model=ValenceModel.Conventional), TypeError, "expected AromaticityModel or str"),
        (lambda: ValenceParams(model="standard"), ValueError,
         'invalid ValenceModel string "standard"; expected one of: conventional'),
    ]
    for make, error, message in cases:
        with pytest.raises(error) as info:
            make()
        assert str(info.value) == message
    with pytest.raises(ValueError):
        params.model = "Mdl"
    assert params.model is AromaticityModel.Mmff94


def test_kekulize_params_validate_their_fields():
    assert KekulizeParams(max_backtracks=0).max_backtracks == 0
    assert KekulizeParams(max_backtracks=4294967295).max_backtracks == 4294967295
    for kwargs, error in [({"max_backtracks": -1}, OverflowError), ({"max_backtracks": 4294967296}, OverflowError),
                          ({"max_backtracks": 1.5}, TypeError), ({"canonical": 1}, TypeError)]:
        with pytest.raises(error):
            KekulizeParams(**kwargs)
    with pytest.raises(TypeError):
        KekulizeParams(False)
    params = KekulizeParams()
    with pytest.raises(OverflowError):
        params.max_backtracks = 4294967296
    assert params.max_backtracks == 100


def bond_orders(m):
    return [int(b.order()) for b in m.bonds()]


def test_kekulization_forms_agree_and_only_the_in_place_form_changes_the_receiver():
    source = Molecule.from_smiles("c1ccccc1O")
    copy = source.with_kekulized_bonds()
    assert copy.to_smiles() == source.with_kekulized_bonds_with_params(KekulizeParams()).to_smiles()
    assert not any(a.is_aromatic() for a in copy.atoms())
    assert bond_orders(copy).count(2) == 3
    assert all(a.is_aromatic() for a in list(source.atoms())[:6])
    kept = source.with_kekulized_bonds_with_params(KekulizeParams(mark_atoms_bonds=False))
    assert all(a.is_aromatic() for a in list(kept.atoms())[:6])
    assert source.kekulize_bonds_() is None
    assert source.to_smiles() == copy.to_smiles()


def test_kekulization_failure_leaves_the_receiver_unchanged():
    m = Molecule.from_smiles_with_params("c1cccc1", SmilesParseParams(sanitize=False))
    before = bond_orders(m)
    with pytest.raises(brevantis.OperationError) as info:
        m.kekulize_bonds_()
    assert info.value.kind == "Kekulize"
    assert str(info.value).startswith("kekulization failed: ")
    assert bond_orders(m) == before


def test_radicals_and_rings():
    m = raw("[CH2]C")
    assert [a.radical_electrons() for a in m.with_assigned_radicals().atoms()] == [1, 0]
    assert [a.radical_electrons() for a in m.atoms()] == [0, 0]
    assert m.assign_radicals_() is None
    assert [a.radical_electrons() for a in m.atoms()] == [1, 0]
    ring = raw("C1CC1C")
    assert ring.with_assigned_rings().num_atoms() == 4
    assert ring.assign_rings_() is None
    assert ring.__class__.with_assigned_rings.__text_signature__ == "($self)"
def metadata_rows(m, recalculate=True):
    return [(r.degree(), r.explicit_valence(), r.implicit_hydrogens(), r.total_hydrogens(), r.total_valence())
            for r in m.atom_metadata(recalculate)]


def test_valence_forms_agree():
    m = raw("CC(=O)[O-]")
    a = m.with_assigned_valence()
    b = m.with_assigned_valence_with_params(ValenceParams())
    assert metadata_rows(a, False) == metadata_rows(b, False)
    m.assign_valence_()
    assert metadata_rows(m, False) == metadata_rows(a, False)


def test_atom_metadata_rows():
    m = raw("CC(=O)[O-]")
    assert metadata_rows(m) == [
        (1, 1, 3, 3, 4),
        (3, 4, 0, 0, 4),
        (1, 2, 0, 0, 2),
        (1, 1, 0, 0, 1),
    ]
    with pytest.raises(brevantis.ValenceError) as info:
        m.atom_metadata(recalculate=False)
    assert str(info.value) == "explicit valence is not available for atom 0"
    assert (info.value.domain, info.value.kind, info.value.atom) == ("valence", "ExplicitValenceCacheNotInitialized", 0)
    assert Molecule.new().atom_metadata(False) == []


@pytest.mark.parametrize(
    "smiles, atom, expected",
    [
        ("*", 0, False),
        ("[*+3]", 0, False),
        ("[H+2]", 0, True),
        ("[H-2]", 0, True),
        ("[H+]", 0, False),
        ("[Na+]", 0, True),
        ("[K+]", 0, True),
        ("[NH4+]", 0, False),
        ("[Cl-]", 0, False),
        ("CC(C)(C)(C)C", 1, True),
        ("CC", 0, False),
    ],
)
def test_has_valence_violation(smiles, atom, expected):
    assert raw(smiles).has_valence_violation(atom) is expected


def test_has_valence_violation_out_of_range():
    with pytest.raises(brevantis.ValenceError) as info:
        raw("CC").has_valence_violation(2)
    assert (info.value.kind, info.value.atom, info.value.atom_count) == ("AtomOutOfRange", 2, 2)
    with pytest.raises(OverflowError):
        raw("CC").has_valence_violation(-1)


def test_ring_families_and_chiral_tags_forms():
    m = Molecule.from_smiles("C1CC2CCC1CC2")
    assert m.with_assigned_ring_families().to_smiles() == m.to_smiles()
    assert m.with_assigned_ring_families_with_params(RingSearchParams(include_hydrogen_bonds=True)).num_atoms() == 8
    assert m.assign_ring_families_() is None
    chiral = Molecule.from_smiles("F[C@H](Cl)Br")
    # No 3D conformer: the tags stay as they are.
    assert chiral.with_chiral_tags_from_structure().to_smiles() == chiral.to_smiles()
    assert chiral.with_chiral_tags_from_structure_with_params(StructureTagParams(conformer_id=0)).to_smiles() == (
        chiral.to_smiles()
    )
    assert chiral.assign_chiral_tags_from_structure_() is None


@pytest.mark.parametrize(
    "atom, key, kind, attrs",
    [
        (0, "", "ReservedAtomPropertyKey", {"key": ""}),
        (9, "_private", "ReservedAtomPropertyKey", {"key": "_private"}),
        (0, "molAtomMapNumber", "ReservedAtomPropertyKey", {"key": "molAtomMapNumber"}),
        (0, "dummyLabel", "ReservedAtomPropertyKey", {"key": "dummyLabel"}),
        (2, "label", "AtomPropertyIndex", {"atom_index": 2, "atom_count": 2}),
    ],
)
def test_atom_property_errors(atom, key, kind, attrs):
    m = Molecule.from_smiles("CC")
    for call in (m.with_atom_property, m.set_atom_property_):
        with pytest.raises(brevantis.OperationError) as info:
            call(atom, key, 1)
        assert (info.value.domain, info.value.kind) == ("operation", kind)
        assert {name: getattr(info.value, name) for name in attrs} == attrs
        assert info.value.__cause__ is None
    assert hasattr(info.value, "key") == (kind == "ReservedAtomPropertyKey")


@pytest.mark.parametrize("value", [True, -5, 2**31, 1.5, "text", ["a", "b"], [1, -2], []])
def test_atom_property_values(value):
    m = Molecule.from_smiles("CC")
    assert isinstance(m.with_atom_property(1, "label", value), Molecule)
    assert m.set_atom_property_(1, "label", value) is None


@pytest.mark.parametrize(
    "value, exc", [(2**32, OverflowError), (-(2**31) - 1, OverflowError), ([1, "a"], TypeError), ({}, TypeError)]
)
def test_atom_property_bad_values(value, exc):
    with pytest.raises(exc) as info:
        Molecule.from_smiles("CC").with_atom_property(0, "label", value)
    assert info.value.__notes__ == ["while processing 'value'"]


def test_coordinate_edits_return_molecules_and_report_bad_rows():
    from brevantis import Coordinate2DInputParams, Coordinate3DInputParams, Replace3DCoordinatesParams

    m = Molecule.from_smiles("CCO")
    rows = [[0.0, 0.0, 0.0], [1.5, 0.0, 0.0], [2.0, 1.0, 0]]
    with_3d = m.with_added_3d_conformer(rows)
    assert isinstance(with_3d, Molecule)
    assert with_3d.with_3d_coordinates_with_params(rows, Replace3DCoordinatesParams(conformer_id=0)).num_atoms() == 3
    assert m.with_only_3d_conformer_with_params(rows, Coordinate3DInputParams(is_3d=False)).num_atoms() == 3
    assert m.with_2d_coordinate_block([[0, 0], [1, 0], [2, 0]]).num_atoms() == 3
    assert with_3d.clear_3d_conformers_() is None
    with pytest.raises(brevantis.OperationError) as info:
        m.with_3d_coordinates(rows)
    assert info.value.kind == "CoordinateInput"
    assert str(info.value) == "coordinate input error: no 3D conformer with id 0; 0 conformers stored"
    cause = info.value.__cause__
    assert (type(cause), cause.domain, cause.kind) == (brevantis.CoordinateInputError, "coordinate_input", "ConformerNotFound")
    with pytest.raises(brevantis.CoordinateInputError, match=r"row count mismatch: expected 3, got 2"):
        m.add_3d_conformer_(rows[:2])
    assert m.num_3d_conformers() == 0
    with pytest.raises(brevantis.OperationError, match=r"z_policy='error'"):
        m.set_2d_coordinates_with_params_(rows, Coordinate2DInputParams(z_policy="error"))


@pytest.mark.parametrize("method, rows, kind, message", [
    ("with_added_3d_conformer", np.zeros((2, 3)), "RowCount", "3D coordinates row count mismatch: expected 3, got 2"),
    ("set_3d_coordinates_", [[0.0, 0.0, 0.0]] * 4, "RowCount", "3D coordinates row count mismatch: expected 3, got 4"),
    ("with_only_3d_conformer", np.zeros((3, 2)), "Shape",
     "3D coordinates must have shape (num_atoms, 3); row 0 has 2 columns"),
    ("with_2d_coordinate_block", np.zeros((3, 4)), "Shape",
     "2D coordinates must have shape (num_atoms, 2 or 3); row 0 has 4 columns"),
])
def test_rows_that_do_not_fit_are_refused_before_the_operation(method, rows, kind, message):
    m = Molecule.from_smiles("CCO").with_added_3d_conformer(np.zeros((3, 3)))
    with pytest.raises(brevantis.CoordinateInputError) as refused:
        getattr(m, method)(rows)
    assert (refused.value.domain, refused.value.kind, str(refused.value)) == ("coordinate_input", kind, message)
    assert m.num_3d_conformers() == 1 and not m.has_2d_coordinates()


def test_rows_that_are_no_numeric_table_are_a_type_error():
    with pytest.raises(TypeError, match="^3D coordinates must be a 2D numeric array: ") as refused:
        Molecule.from_smiles("CCO").with_added_3d_conformer([[0, 0, 0], [1, 0], [2, 0, 0]])
    assert refused.value.__notes__ == ["while processing 'coordinates'"]


def test_z_policy_members_names_and_refusals():
    from brevantis import Coordinate2DInputParams, CoordinateZPolicy

    assert Coordinate2DInputParams().z_policy is CoordinateZPolicy.Ignore
    assert Coordinate2DInputParams(z_policy="require_zero").z_policy is CoordinateZPolicy.RequireZero
    assert CoordinateZPolicy.from_name("error") is CoordinateZPolicy.Error
    # The parser lets ASCII letters differ in case; an argument given as text does not.
    assert CoordinateZPolicy.from_name("Require_ZERO") is CoordinateZPolicy.RequireZero
    assert [(text, int(member)) for text, member in CoordinateZPolicy._enum_string_values] == [
        ("ignore", 0), ("require_zero", 1), ("error", 2)]
    with pytest.raises(ValueError) as refused:
        Coordinate2DInputParams(z_policy="sideways")
    assert str(refused.value) == (
        'invalid CoordinateZPolicy string "sideways"; expected one of: ignore, require_zero, error')
    assert refused.value.__notes__ == ["while processing 'z_policy'"]
    with pytest.raises(ValueError, match='"Error"'):
        Coordinate2DInputParams(z_policy="Error")
    with pytest.raises(brevantis.CoordinateInputError) as info:
        CoordinateZPolicy.from_name("Error ")
    e = info.value
    assert (str(e), e.kind, e.value) == (
        "unsupported z_policy 'Error ', expected one of: ignore, require_zero, error", "UnknownZPolicy", "Error ")


def test_atom_position_edits():
    from brevantis import AtomPositionParams

    m = Molecule.from_smiles("CCO").with_added_3d_conformer([[0, 0, 0], [1.5, 0, 0], [2, 1, 0]])
    assert isinstance(m.with_atom_position(1, (1.0, 2.0, 3.0)), Molecule)
    assert m.set_atom_position_with_params_(0, [0.5, 0.5, 0.5], AtomPositionParams(conformer_id=0)) is None
    with pytest.raises(brevantis.OperationError) as info:
        m.with_atom_position(3, (0.0, 0.0, 0.0))
    assert (info.value.kind, str(info.value)) == (
        "Transform",
        "coordinate transform failed: atom 3 in role atom is out of range for 3 atoms",
    )
    assert type(info.value.__cause__) is brevantis.TransformError
    with pytest.raises(brevantis.OperationError, match="3D conformer id 7 was not found"):
        m.set_atom_position_with_params_(0, (0, 0, 0), AtomPositionParams(conformer_id=7))
    with pytest.raises(ValueError, match=r"expected a sequence of length 3 \(got 2\)") as info:
        m.with_atom_position(0, (0.0, 0.0))
    assert info.value.__notes__ == ["while processing 'position'"]


class IndexCalling:
    """An atom index whose conversion calls back into the molecule."""

    def __init__(self, call):
        self.call = call

    def __index__(self):
        self.call()
        return 0


@pytest.mark.parametrize(
    "method, reentry, message",
    [
        ("set_atom_property_", lambda m: m.num_atoms(), "Already mutably borrowed"),
        ("with_atom_property", lambda m: m.sanitize_(), "Already borrowed"),
    ],
)
def test_receiver_borrow_holds_during_argument_conversion(method, reentry, message):
    m = Molecule.from_smiles("CC")
    with pytest.raises(RuntimeError, match=message) as info:
        getattr(m, method)(IndexCalling(lambda: reentry(m)), "label", 1)
    assert info.value.__notes__ == ["while processing 'atom'"]
    # Every borrow was released.
    m.set_atom_property_(0, "label", 1)
    assert m.num_atoms() == 2


def test_chiral_tags_follow_the_conformer_handedness():
    rows = [[1, 1, 1], [0, 0, 0], [1, -1, -1], [-1, 1, -1]]
    mirrored = [[-x, y, z] for x, y, z in rows]
    tags = []
    for conformer in (rows, mirrored):
        m = Molecule.from_smiles("FC(Cl)Br")
        m.add_3d_conformer_(conformer)
        assert m.atom(1).chiral_tag_name() == "CHI_UNSPECIFIED"
        tags.append(m.with_chiral_tags_from_structure().atom(1).chiral_tag_name())
        assert m.atom(1).chiral_tag_name() == "CHI_UNSPECIFIED"
    assert sorted(tags) == ["CHI_TETRAHEDRAL_CCW", "CHI_TETRAHEDRAL_CW"]
    with pytest.raises(brevantis.OperationError) as info:
        m.with_chiral_tags_from_structure_with_params(StructureTagParams(conformer_id=5))
    assert info.value.kind == "Stereo"


def test_signatures_and_positional_arguments():
    assert ValenceParams.__text_signature__ == "(model=..., strict=True)"
    assert AromaticityParams.__text_signature__ == "(model=...)"
    assert SanitizeParams.__text_signature__ == "(operations=None)"
    assert KekulizeParams.__text_signature__ == "(*, mark_atoms_bonds=True, canonical=True, max_backtracks=100)"
    params = ValenceParams("conventional", False)
    assert (params.model, params.strict) == (ValenceModel.Conventional, False)
    assert AromaticityParams("mdl").model is AromaticityModel.Mdl
    assert SanitizeParams(SanitizeOperations.KEKULIZE).operations.bits() == 8
    for positional in (lambda: KekulizeParams(False), lambda: RingSearchParams(True)):
        with pytest.raises(TypeError):
            positional()


@pytest.mark.parametrize("method, doc", [
    ("num_atoms", "Number of atoms in the graph or selected structure."),
    ("num_bonds", "Number of bonds in the graph."),
    ("with_2d_coordinate_block", "Apply to a new molecule and return the result: store caller-supplied "
     "atom-ordered 2D coordinates. The source molecule is unchanged."),
    ("set_3d_coordinates_", "In place, replace coordinates of the selected stored 3D conformer. Copy-on-write "
     "isolates other molecule values; errors do not commit partial changes."),
    ("with_added_3d_conformer", "Apply to a new molecule and return the result: append a conformer using "
     "caller-supplied atom-ordered 3D coordinates. The source molecule is unchanged."),
    ("set_only_3d_conformer_", "In place, replace the 3D conformer collection with one caller-supplied "
     "conformer. Copy-on-write isolates other molecule values; errors do not commit partial changes."),
    ("with_cleared_3d_conformers", "Apply to a new molecule and return the result: remove all stored 3D "
     "conformers while retaining the separate 2D state. The source molecule is unchanged."),
    ("with_atom_position", "Apply to a new molecule and return the result: replace the position of one atom in "
     "the selected stored conformer. The source molecule is unchanged."),
    ("set_atom_position_", "Replace the requested atom position in place using the selected stored conformer; "
     "invalid input raises an error before commit."),
    ("set_atom_position_with_params_", "Replace the requested atom position in place using the selected stored "
     "conformer; invalid input raises an error before commit."),
    ("with_3d_coordinates_with_params", "Apply to a new molecule and return the result: replace coordinates of the "
     "selected stored 3D conformer. The source molecule is unchanged."),
])
def test_graph_and_coordinate_docstrings(method, doc):
    assert getattr(Molecule, method).__doc__ == doc


@pytest.mark.parametrize("rows", [
    [[0.5, 1, -2.0], [3, 4.25, 5], [6.0, 7.0, 8.0]],
    ((0.5, 1, -2.0), (3, 4.25, 5), (6.0, 7.0, 8.0)),
    [[0.5, True, -2.0], [3, 4.25, 5], [6.0, 7.0, 8.0]],
    [np.array([0.5, 1, -2.0]), [3, 4.25, 5], [6.0, 7.0, 8.0]],
    np.array([[0.5, 1, -2], [3, 4.25, 5], [6, 7, 8]], dtype=np.float32),
    np.array([[0.5, 1, -2], [3, 4.25, 5], [6, 7, 8]])[:, ::-1][:, ::-1],
])
def test_plain_rows_read_as_the_array_reader_reads_them(rows):
    expected = np.array([[0.5, 1, -2], [3, 4.25, 5], [6, 7, 8]])
    added = Molecule.from_smiles("CCO").with_added_3d_conformer(rows)
    assert added.coordinates_3d().tolist() == expected.tolist()
