"""Rigid alignment and RMSD from Python: the option and result classes and
the Molecule methods that compare and align 3D conformers."""

import math

import numpy as np
import pytest

import brevantis
from brevantis import (AlignmentAtomMap, AlignmentParameters, AllConformerRmsdParameters, BestAlignmentParameters,
                       ConformerAlignmentParameters, CoordinateRmsdParameters, Molecule)

# An irregular ring of six: no rotation maps it onto itself, so a relabelling
# of its atoms can only be undone by the atom map.
HEXAGON = [[r * math.cos(k * math.pi / 3), r * math.sin(k * math.pi / 3), z]
           for k, (r, z) in enumerate(zip([1.39, 1.5, 1.3, 1.45, 1.35, 1.42], [0, 0.1, -0.05, 0, 0.08, -0.1]))]
# Distinct, non-planar positions for small molecules.
SPREAD = [[math.cos(1.1 * i) + 0.1 * i, math.sin(1.1 * i), 0.3 * i - 0.05 * i * i] for i in range(8)]


def moved(rows, angle=0.7, shift=(2.0, -1.0, 0.5)):
    c, s = math.cos(angle), math.sin(angle)
    return [[c * x - s * y + shift[0], s * x + c * y + shift[1], z + shift[2]] for x, y, z in rows]


def with_conformers(smiles, *conformers):
    m = Molecule.from_smiles(smiles)
    for rows in conformers:
        m.add_3d_conformer_(rows)
    return m


def rows_of(m, conformer_id=0):
    return m.coordinates_3d(conformer_id).tolist()


def close(a, b, tol=1e-6):
    return all(abs(x - y) < tol for ra, rb in zip(a, b) for x, y in zip(ra, rb))


# ---- option classes ----

DEFAULTS = [
    (AlignmentParameters, [("probe_conformer_id", -1), ("reference_conformer_id", -1), ("atom_map", None),
                           ("weights", None), ("reflect", False), ("max_iterations", 50)]),
    (BestAlignmentParameters, [("probe_conformer_id", -1), ("reference_conformer_id", -1), ("atom_maps", []),
                               ("weights", None), ("reflect", False), ("max_iterations", 50),
                               ("max_matches", 1000000), ("symmetrize_conjugated_terminal_groups", True),
                               ("ignore_hydrogens", True), ("num_threads", 1)]),
    (CoordinateRmsdParameters, [("probe_conformer_id", -1), ("reference_conformer_id", -1), ("atom_maps", []),
                                ("weights", None), ("max_matches", 1000000),
                                ("symmetrize_conjugated_terminal_groups", True)]),
    (AllConformerRmsdParameters, [("atom_maps", []), ("weights", None), ("max_matches", 1000000),
                                  ("symmetrize_conjugated_terminal_groups", True), ("ignore_hydrogens", True),
                                  ("num_threads", 1)]),
    (ConformerAlignmentParameters, [("atom_indices", None), ("conformer_ids", None), ("weights", None),
                                    ("reflect", False), ("max_iterations", 50)]),
]


@pytest.mark.parametrize("cls, fields", DEFAULTS, ids=lambda v: getattr(v, "__name__", ""))
def test_defaults_read_back_from_both_constructors(cls, fields):
    for made in (cls(), cls.new()):
        assert [(name, getattr(made, name)) for name, _ in fields] == fields
    # Every parameter may also be given by position.
    positional = cls(*[value for _, value in fields])
    assert [getattr(positional, name) for name, _ in fields] == [value for _, value in fields]


def test_signatures_and_docs():
    assert AlignmentParameters.__text_signature__ == (
        "(probe_conformer_id=..., reference_conformer_id=..., atom_map=None, weights=None, reflect=False, "
        "max_iterations=50)")
    assert AlignmentParameters.__doc__.startswith(
        "Writable configuration for molecular alignment with explicit atom mapping.")
    assert CoordinateRmsdParameters.__text_signature__ == (
        "(probe_conformer_id=..., reference_conformer_id=..., atom_maps=None, weights=None, max_matches=1000000, "
        "symmetrize_conjugated_terminal_groups=True)")
    assert AllConformerRmsdParameters.new.__text_signature__ == (
        "(atom_maps=None, weights=None, max_matches=1000000, symmetrize_conjugated_terminal_groups=True, "
        "ignore_hydrogens=True, num_threads=1)")
    assert AlignmentAtomMap.__text_signature__ == "(probe_atom, reference_atom)"
    assert Molecule.best_rmsd_to.__text_signature__ == "($self, reference, params=None)"
    assert Molecule.best_rmsd_to_with_params.__doc__.endswith(" Uses the supplied configuration object.")


def test_atom_map_values():
    pair = AlignmentAtomMap(12, 7)
    assert repr(pair) == "AlignmentAtomMap(probe_atom=12, reference_atom=7)"
    assert (AlignmentAtomMap.new(3, reference_atom=0).probe_atom, pair.reference_atom) == (3, 7)
    assert AlignmentAtomMap(1, 2) != AlignmentAtomMap(1, 2)
    pair.probe_atom = 4
    assert pair.probe_atom == 4
    with pytest.raises(OverflowError) as info:
        pair.reference_atom = -1
    assert info.value.__notes__ == ["while processing 'reference_atom'"]
    with pytest.raises(TypeError, match="reference_atom"):
        AlignmentAtomMap.new(1)
    with pytest.raises(AttributeError):
        pair.other = 1
    with pytest.raises(TypeError):
        type("Sub", (AlignmentAtomMap,), {})


def test_maps_are_copied_in_and_out():
    given = AlignmentAtomMap(0, 1)
    params = AlignmentParameters(atom_map=[given])
    given.probe_atom = 5
    [stored] = params.atom_map
    assert (stored.probe_atom, stored.reference_atom) == (0, 1)
    assert AlignmentParameters(atom_map=[]).atom_map == []
    best = BestAlignmentParameters(atom_maps=[[AlignmentAtomMap(2, 3)]])
    assert [[(p.probe_atom, p.reference_atom) for p in m] for m in best.atom_maps] == [[(2, 3)]]
    best.atom_maps = None
    assert best.atom_maps == []


@pytest.mark.parametrize("make, error, text, note", [
    (lambda: AlignmentParameters(atom_map=[(0, 1)]), TypeError,
     "'tuple' object is not an instance of 'AlignmentAtomMap'", "atom_map"),
    (lambda: BestAlignmentParameters(atom_maps=[AlignmentAtomMap(0, 1)]), TypeError,
     "'AlignmentAtomMap' object is not an instance of 'Sequence'", "atom_maps"),
    (lambda: BestAlignmentParameters(max_matches=2**31), OverflowError, "number too large to fit in target type",
     "max_matches"),
    (lambda: ConformerAlignmentParameters(max_iterations=-1), OverflowError,
     "number too small to fit in target type", "max_iterations"),
    (lambda: ConformerAlignmentParameters(reflect=1), TypeError, "'int' object is not an instance of 'bool'",
     "reflect"),
    (lambda: ConformerAlignmentParameters(atom_indices=[1.0]), TypeError, None, "atom_indices"),
    (lambda: AlignmentParameters(weights="1"), TypeError, None, "weights"),
])
def test_constructor_conversion_failures_name_the_parameter(make, error, text, note):
    with pytest.raises(error) as info:
        make()
    if text is not None:
        assert str(info.value) == text
    assert info.value.__notes__ == [f"while processing '{note}'"]


def test_assignment_styles():
    # Rebuild setters report the value; direct setters their attribute.
    best = BestAlignmentParameters(reflect=True, num_threads=3)
    with pytest.raises(OverflowError) as info:
        best.max_iterations = -1
    assert info.value.__notes__ == ["while processing 'value'"]
    assert best.max_iterations == 50
    best.weights = [1, 2.5]
    assert (best.weights, best.reflect, best.num_threads) == ([1.0, 2.5], True, 3)
    plain = AlignmentParameters()
    with pytest.raises(OverflowError) as info:
        plain.max_iterations = 2**32
    assert info.value.__notes__ == ["while processing 'max_iterations'"]
    plain.reflect = np.bool_(True)
    assert plain.reflect is True
    conformers = ConformerAlignmentParameters()
    conformers.atom_indices = np.array([0, 2], dtype=np.int64)
    conformers.weights = np.array([1.0, 0.5])
    assert (conformers.atom_indices, conformers.weights) == ([0, 2], [1.0, 0.5])
    with pytest.raises(AttributeError, match="unknown configuration field 'weigths'"):
        conformers.weigths = [1.0]
    # Values are stored without judging them.
    odd = BestAlignmentParameters(max_matches=-5, num_threads=0, weights=[float("nan"), -1.0])
    assert odd.max_matches == -5 and odd.num_threads == 0 and odd.weights[1] == -1.0


def test_configuration_replace_swaps_whole_records():
    a, b = CoordinateRmsdParameters(max_matches=7), CoordinateRmsdParameters(probe_conformer_id=3)
    a._configuration_replace(b)
    assert (a.probe_conformer_id, a.max_matches, b.probe_conformer_id, b.max_matches) == (3, 1000000, -1, 7)
    with pytest.raises(TypeError) as info:
        a._configuration_replace(AllConformerRmsdParameters())
    assert str(info.value) == (
        "'AllConformerRmsdParameters' object is not an instance of 'CoordinateRmsdParameters'")


def test_result_classes_cannot_be_built_directly():
    for cls in (brevantis.AlignmentResult, brevantis.AlignmentTransform, brevantis.ConformerRmsd,
                brevantis.ConformerAlignmentReport):
        with pytest.raises(TypeError):
            cls()


# ---- methods ----

def test_best_rmsd_sees_symmetry_that_a_fixed_map_does_not():
    reference = with_conformers("c1ccccc1", HEXAGON)
    probe = with_conformers("c1ccccc1", moved(HEXAGON[1:] + HEXAGON[:1]))
    assert probe.best_rmsd_to(reference) == pytest.approx(0, abs=1e-6)
    assert probe.best_rmsd_to(reference) == probe.best_rmsd_to_with_params(reference, BestAlignmentParameters())
    identity = [[AlignmentAtomMap(i, i) for i in range(6)]]
    assert probe.best_rmsd_to(reference, BestAlignmentParameters(atom_maps=identity)) > 0.1
    result = probe.best_alignment_to(reference, BestAlignmentParameters(num_threads=4))
    assert repr(result).startswith("AlignmentResult(rmsd=") and repr(result).endswith(", mapped_atoms=6)")
    assert len(result.atom_map()) == 6
    assert result.transform().matrix()[3] == [0.0, 0.0, 0.0, 1.0]
    assert repr(result.transform()) == "AlignmentTransform(matrix=4x4)"
    # Without fitting, the moved copy is far away; a molecule against itself is not.
    assert probe.coordinate_rmsd_to(reference) > 1.0
    assert reference.coordinate_rmsd_to(reference) == 0.0


# Acetate, with the charge on the last oxygen.
ACETATE_MOL = """acetate
  hand-written

  4  3  0  0  0  0  0  0  0  0999 V2000
   -0.2000    0.4000    0.3000 C   0  0  0  0  0  0  0  0  0  0  0  0
    1.5200    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    2.1500    1.0900    0.1000 O   0  0  0  0  0  0  0  0  0  0  0  0
    2.1500   -1.0900   -0.1000 O   0  5  0  0  0  0  0  0  0  0  0  0
  1  2  1  0
  2  3  2  0
  2  4  1  0
M  END
"""


def test_terminal_groups_are_symmetrized_for_candidate_maps():
    reference = Molecule.from_mol(ACETATE_MOL)
    rows = rows_of(reference)
    probe = Molecule.from_mol(ACETATE_MOL)
    # The probe's oxygens sit where the reference's other oxygen is.
    probe.add_3d_conformer_(moved([rows[0], rows[1], rows[3], rows[2]]))
    params = BestAlignmentParameters(probe_conformer_id=1)
    assert probe.best_rmsd_to(reference, params) == pytest.approx(0, abs=1e-6)
    params.symmetrize_conjugated_terminal_groups = False
    assert probe.best_rmsd_to(reference, params) > 0.1


def test_alignment_transform_and_its_application_agree():
    rows = SPREAD[:4]
    reference = with_conformers("CC(=O)N", moved(rows))
    probe = with_conformers("CC(=O)N", rows)
    result = probe.alignment_transform_to(reference)
    assert result.rmsd() == pytest.approx(0, abs=1e-7)
    assert [(p.probe_atom, p.reference_atom) for p in result.atom_map()] == [(i, i) for i in range(4)]
    m = result.transform().matrix()
    expected = [[sum(m[i][k] * p[k] for k in range(3)) + m[i][3] for i in range(3)] for p in rows]
    aligned, again = probe.with_alignment_to(reference)
    assert close(rows_of(aligned), expected) and close(rows_of(aligned), rows_of(reference))
    assert rows_of(probe) == rows  # the copy form leaves the source alone
    assert again.rmsd() == result.rmsd()
    in_place = probe.align_to_(reference)
    assert close(rows_of(probe), expected) and in_place.rmsd() == result.rmsd()


def test_weights_follow_the_map_or_the_probe_atoms():
    probe = with_conformers("CCO", SPREAD[:3])
    reference = with_conformers("CCO", moved(SPREAD[:3]))
    assert probe.alignment_transform_to(reference, AlignmentParameters(weights=[1, 1, 1])).rmsd() < 1e-6
    assert probe.alignment_transform_to(reference, AlignmentParameters(weights=[])).rmsd() < 1e-6
    with pytest.raises(brevantis.AlignmentError) as info:
        probe.alignment_transform_to(reference, AlignmentParameters(weights=[1, 1]))
    e = info.value
    assert (e.domain, e.kind, e.map_len, e.weight_len) == ("alignment", "WeightCountMismatch", 3, 2)
    assert str(e) == "alignment has 3 mapped atoms but 2 weights"
    best = BestAlignmentParameters(atom_maps=[[AlignmentAtomMap(0, 0), AlignmentAtomMap(1, 1)]], weights=[1, 1, 1])
    with pytest.raises(brevantis.AlignmentError) as info:
        probe.best_rmsd_to(reference, best)
    assert (info.value.map_len, info.value.weight_len) == (2, 3)
    with pytest.raises(brevantis.AlignmentError) as info:
        probe.best_rmsd_to(reference, BestAlignmentParameters(weights=[1, 0, 1]))
    assert (info.value.kind, info.value.index) == ("NonPositiveWeight", 1)


def test_coordinate_rmsd_divides_by_the_pair_count():
    probe = with_conformers("CO", [[0, 0, 0], [1, 0, 0]])
    reference = with_conformers("CO", [[1, 0, 0], [1, 2, 0]])
    one_map = [[AlignmentAtomMap(0, 0), AlignmentAtomMap(1, 1)]]
    assert probe.coordinate_rmsd_to(reference, CoordinateRmsdParameters(atom_maps=one_map)) == math.sqrt(2.5)
    weighted = CoordinateRmsdParameters(atom_maps=one_map, weights=[2.0, 2.0])
    assert probe.coordinate_rmsd_to_with_params(reference, weighted) == math.sqrt(5.0)
    with pytest.raises(brevantis.AlignmentError, match="alignment atom map is empty"):
        probe.coordinate_rmsd_to(reference, CoordinateRmsdParameters(atom_maps=one_map + [[]]))


@pytest.mark.parametrize("call, kind, attributes", [
    (lambda p, r: p.best_rmsd_to(Molecule.from_smiles("CCO"), None), "NoConformers", {}),
    (lambda p, r: p.alignment_transform_to(r, AlignmentParameters(reference_conformer_id=4)), "ConformerNotFound",
     {"id": 4}),
    (lambda p, r: p.alignment_transform_to(r, AlignmentParameters(atom_map=[AlignmentAtomMap(7, 0)])),
     "ProbeAtomOutOfRange", {"index": 7, "atom_count": 3}),
    (lambda p, r: p.best_rmsd_to(with_conformers("CCC", SPREAD[:3])), "NoSubstructureMatch", {}),
])
def test_alignment_errors_carry_their_fields(call, kind, attributes):
    probe = with_conformers("CCO", SPREAD[:3])
    reference = with_conformers("CCO", moved(SPREAD[:3]))
    with pytest.raises(brevantis.AlignmentError) as info:
        call(probe, reference)
    assert isinstance(info.value, ValueError)
    assert info.value.kind == kind
    for name, value in attributes.items():
        assert getattr(info.value, name) == value


def test_argument_checks():
    probe = with_conformers("CCO", SPREAD[:3])
    with pytest.raises(TypeError) as info:
        probe.alignment_transform_to_with_params(probe, None)
    assert info.value.__notes__ == ["while processing 'params'"]
    with pytest.raises(TypeError) as info:
        probe.alignment_transform_to(probe, BestAlignmentParameters())
    assert info.value.__notes__ == ["while processing 'params'"]
    with pytest.raises(TypeError) as info:
        probe.with_alignment_to("CCO")
    assert info.value.__notes__ == ["while processing 'reference'"]
    with pytest.raises(TypeError) as info:
        probe.align_to_(42)
    assert str(info.value) == "'int' object is not an instance of 'Molecule'"
    assert not getattr(info.value, "__notes__", None)


def test_align_to_itself_uses_a_snapshot():
    m = with_conformers("CCO", SPREAD[:3], moved(SPREAD[:3]))
    result = m.align_to_(m, AlignmentParameters(probe_conformer_id=1, reference_conformer_id=0))
    assert result.rmsd() == pytest.approx(0, abs=1e-6)
    assert close(rows_of(m, 1), SPREAD[:3])


def test_conformer_alignment_copy_and_in_place():
    bent = moved(SPREAD[:5])
    bent[4][0] += 0.3
    m = with_conformers("CC(C)CO", SPREAD[:5], moved(SPREAD[:5]), bent)
    aligned, report = m.with_aligned_conformers()
    assert repr(report) == "ConformerAlignmentReport(rmsds=2)"
    first, second = report.rmsds()
    assert first == pytest.approx(0, abs=1e-6) and second > 0.01
    assert rows_of(aligned, 0) == SPREAD[:5] and close(rows_of(aligned, 1), SPREAD[:5])
    assert rows_of(m, 1) == moved(SPREAD[:5])
    assert m.align_conformers_(ConformerAlignmentParameters(conformer_ids=[2, 1])).rmsds()[0] > 0.01
    assert close(rows_of(m, 1), bent, tol=0.5) and rows_of(m, 2) == bent
    single = with_conformers("CCO", SPREAD[:3])
    assert single.with_aligned_conformers()[1].rmsds() == []
    assert Molecule.from_smiles("CCO").with_aligned_conformers()[1].rmsds() == []


def test_failed_operations_leave_the_molecule_unchanged():
    m = with_conformers("CCO", SPREAD[:3], moved(SPREAD[:3]))
    before = [rows_of(m, 0), rows_of(m, 1)]
    with pytest.raises(brevantis.OperationError) as info:
        m.align_conformers_(ConformerAlignmentParameters(conformer_ids=[7]))
    assert info.value.kind == "Alignment"
    cause = info.value.__cause__
    assert isinstance(cause, brevantis.AlignmentError) and (cause.kind, cause.id) == ("ConformerNotFound", 7)
    with pytest.raises(brevantis.OperationError):
        m.align_to_(Molecule.from_smiles("CCO"))
    assert [rows_of(m, 0), rows_of(m, 1)] == before


def test_all_conformer_pairs_in_order_for_any_thread_count():
    rows = SPREAD[:5]
    bent = [list(r) for r in rows]
    bent[4][1] += 0.8
    m = with_conformers("CC(C)(C)O", rows, moved(rows), bent)
    pairs = m.all_conformer_best_rmsds()
    assert [(p.probe_conformer_id(), p.reference_conformer_id()) for p in pairs] == [(1, 0), (2, 0), (2, 1)]
    assert pairs[0].rmsd() == pytest.approx(0, abs=1e-6)
    assert repr(pairs[1]).startswith("ConformerRmsd(probe_conformer_id=2, reference_conformer_id=0, rmsd=")
    values = [p.rmsd() for p in pairs]
    for threads in (2, 4, 64, 0, -1):
        again = m.all_conformer_best_rmsds_with_params(AllConformerRmsdParameters(num_threads=threads))
        assert [p.rmsd() for p in again] == values
    with pytest.raises(brevantis.AlignmentError) as info:
        m.all_conformer_best_rmsds(AllConformerRmsdParameters(num_threads=-2**31))
    assert info.value.kind == "ThreadSelection"
    assert str(info.value) == "a worker count of -2147483648 has no negation"
    assert with_conformers("CCO", SPREAD[:3]).all_conformer_best_rmsds() == []


@pytest.mark.parametrize("cls", [AlignmentParameters, BestAlignmentParameters, CoordinateRmsdParameters,
                                 AllConformerRmsdParameters, ConformerAlignmentParameters])
def test_option_class_protocol(cls):
    p = cls()
    assert p._configuration_replace(p) is None
    with pytest.raises(AttributeError):
        del p.weights
    assert p.weights is None
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    # A list read through the attribute writes back whole, or not at all.
    p.weights = [1.0]
    p.weights.append(2)
    assert p.weights == [1.0, 2.0]
    with pytest.raises(TypeError):
        p.weights.append("x")
    assert p.weights == [1.0, 2.0]
