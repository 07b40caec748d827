"""Generated 2D layouts from Python: Coordinate2DParams and the Molecule
methods that store a layout as a 2D conformer."""

import math

import numpy as np
import pytest

import brevantis
from brevantis import Coordinate2DParams, Molecule

SIGNATURE = ("Coordinate2DParams(coordinate_map=None, *, canonical_orientation=False, clear_existing_2d=True, "
             "flips_per_sample=0, samples=0, sample_seed=0, permute_degree_four=False, force_builtin=False, "
             "use_ring_templates=False, use_path_angle_expansion=True)")
DEFAULTS = {"coordinate_map": {}, "canonical_orientation": False, "clear_existing_2d": True, "flips_per_sample": 0,
            "samples": 0, "sample_seed": 0, "permute_degree_four": False, "force_builtin": False,
            "use_ring_templates": False, "use_path_angle_expansion": True}
COPY_DOC = ("Apply to a new molecule and return the result: generate and store 2D drawing coordinates. "
            "The source molecule is unchanged.")
IN_PLACE_DOC = ("In place, generate and store 2D drawing coordinates. Copy-on-write isolates other molecule values; "
                "errors do not commit partial changes.")


def bond_lengths(m):
    xy = m.coordinates_2d()
    return [math.dist(xy[b.begin()], xy[b.end()]) for b in m.bonds()]


def propanol_with_stored_coordinates():
    m = Molecule.from_smiles("CCCO")
    m.add_3d_conformer_([[0.0, 0.0, 0.0], [1.5, 0.0, 0.0], [2.0, 1.2, 0.3], [3.4, 1.3, 0.1]])
    m.set_2d_coordinates_([[9.0, 9.0], [10.0, 9.0], [11.0, 9.0], [12.0, 9.0]])
    return m


@pytest.mark.parametrize("smiles", ["C", "CCO", "c1ccccc1", "c1ccc2ccccc2c1", "CC(C)(C)C(=O)O", "C1CCC2(CC1)CCCC2",
                                    "C/C=C/C", "CC.[Na+].[Cl-]"])
def test_every_bond_is_about_one_and_a_half_long(smiles):
    m = Molecule.from_smiles(smiles).with_2d_coordinates()
    xy = m.coordinates_2d()
    assert xy.shape == (m.num_atoms(), 2) and np.isfinite(xy).all()
    assert all(abs(d - 1.5) < 0.1 for d in bond_lengths(m)), bond_lengths(m)


def test_copy_forms_leave_the_source_and_in_place_forms_change_only_the_receiver():
    source = Molecule.from_smiles("c1ccccc1O")
    assert source.with_2d_coordinates().has_2d_coordinates()
    assert source.with_2d_coordinates_with_params(Coordinate2DParams()).has_2d_coordinates()
    assert not source.has_2d_coordinates()
    other = Molecule.from_smiles("c1ccccc1O")
    shared = other.with_2d_coordinates_with_params(Coordinate2DParams(clear_existing_2d=False))
    assert other.add_2d_coordinates_() is None and other.has_2d_coordinates()
    before = shared.coordinates_2d().copy()
    assert shared.add_2d_coordinates_with_params_(params=Coordinate2DParams(sample_seed=3)) is None
    assert not source.has_2d_coordinates() and shared.coordinates_2d().tolist() == before.tolist()


def three_d(m):
    return [(c.id(), c.coordinates().tolist()) for c in m.conformers_3d()]


def test_clearing_or_keeping_earlier_layouts_never_touches_3d_conformers():
    m = propanol_with_stored_coordinates()
    stored, before_3d = m.coordinates_2d().tolist(), three_d(m)
    cleared = m.with_2d_coordinates()
    assert cleared.coordinates_2d().tolist() != stored and three_d(cleared) == before_3d
    kept = m.with_2d_coordinates_with_params(Coordinate2DParams(clear_existing_2d=False))
    assert kept.coordinates_2d().tolist() == stored and three_d(kept) == before_3d
    assert m.add_2d_coordinates_with_params_(Coordinate2DParams(clear_existing_2d=False)) is None
    assert m.coordinates_2d().tolist() == stored
    m.add_2d_coordinates_()
    assert m.coordinates_2d().tolist() == cleared.coordinates_2d().tolist() and three_d(m) == before_3d


def test_a_coordinate_map_fixes_the_listed_atoms():
    fixed = {0: (10.0, -3.0), 1: [11.5, -3.0]}
    m = Molecule.from_smiles("CCCO").with_2d_coordinates_with_params(Coordinate2DParams(fixed))
    xy = m.coordinates_2d()
    assert xy[0] == pytest.approx([10.0, -3.0], abs=1e-6) and xy[1] == pytest.approx([11.5, -3.0], abs=1e-6)
    assert all(abs(d - 1.5) < 0.1 for d in bond_lengths(m))


def test_seeded_sampling_is_reproducible():
    params = Coordinate2DParams(samples=20, flips_per_sample=4, sample_seed=11, permute_degree_four=True)
    mol = Molecule.from_smiles("CC(C)(C)c1ccc(cc1)C(C)(CC)Cc1ccccc1C(C)(C)C")
    first = mol.with_2d_coordinates_with_params(params).coordinates_2d()
    second = mol.with_2d_coordinates_with_params(params).coordinates_2d()
    assert first.tolist() == second.tolist()


@pytest.mark.parametrize("params, message, inner_type", [
    (Coordinate2DParams({7: (0.0, 0.0)}), "fragment layout failed: atom 7 is out of range for 6 atoms",
     brevantis.Coordinate2DLayoutError),
])
def test_layout_failures_are_operation_errors_with_their_cause_chain(params, message, inner_type):
    m = Molecule.from_smiles("c1ccccc1")
    for call in (lambda: m.with_2d_coordinates_with_params(params),
                 lambda: m.add_2d_coordinates_with_params_(params)):
        with pytest.raises(brevantis.OperationError) as info:
            call()
        e = info.value
        assert (e.domain, e.kind, str(e)) == ("operation", "Coordinate2D", "2D coordinate generation failed: " + message)
        cause = e.__cause__
        assert type(cause) is brevantis.Coordinate2DError and str(cause) == message
        assert type(cause.__cause__) is inner_type and message.endswith(str(cause.__cause__))
    assert not m.has_2d_coordinates()


@pytest.mark.parametrize("name", ["with_2d_coordinates_with_params", "add_2d_coordinates_with_params_"])
@pytest.mark.parametrize("bad", [None, {}, "params"])
def test_params_must_be_a_parameter_object(name, bad):
    with pytest.raises(TypeError, match="params"):
        getattr(Molecule.from_smiles("CC"), name)(bad)


@pytest.mark.parametrize("name, signature, doc", [
    ("with_2d_coordinates", "($self)", COPY_DOC),
    ("with_2d_coordinates_with_params", "($self, params)", COPY_DOC),
    ("add_2d_coordinates_", "($self)", IN_PLACE_DOC),
    ("add_2d_coordinates_with_params_", "($self, params)", IN_PLACE_DOC),
])
def test_method_signatures_and_docstrings(name, signature, doc):
    method = getattr(Molecule, name)
    assert method.__text_signature__ == signature and method.__doc__.startswith(doc)


def test_parameter_defaults_signature_and_class_doc():
    p = Coordinate2DParams()
    assert {name: getattr(p, name) for name in DEFAULTS} == DEFAULTS
    assert Coordinate2DParams.__doc__.splitlines()[:4] == [
        "Writable configuration for 2D coordinate generation.", "",
        "Set fields in the constructor or assign them afterward. Omitted values use the",
        "documented constructor defaults; invalid assignments leave the previous value unchanged."]
    assert Coordinate2DParams.__text_signature__ == SIGNATURE.removeprefix("Coordinate2DParams")
    with pytest.raises(TypeError):
        Coordinate2DParams({}, False)
    q = Coordinate2DParams(coordinate_map=None, sample_seed=-5, samples=2**32 - 1)
    assert (q.coordinate_map, q.sample_seed, q.samples) == ({}, -5, 2**32 - 1)


def test_the_coordinate_map_reads_back_normalised():
    p = Coordinate2DParams({np.int64(5): np.array([1, 2]), 2: (0.5, 3), True: [1e300, -0.0]})
    assert p.coordinate_map == {1: [1e300, -0.0], 2: [0.5, 3.0], 5: [1.0, 2.0]}
    assert list(p.coordinate_map) == [1, 2, 5]
    p.coordinate_map = {3: (1, 1), np.int32(3): (2, 2)}
    assert p.coordinate_map == {3: [2.0, 2.0]}
    p.coordinate_map = None
    assert p.coordinate_map == {}


@pytest.mark.parametrize("field, value, error, message", [
    ("coordinate_map", [(0, (0.0, 0.0))], TypeError, "'list' object is not an instance of 'dict'"),
    ("coordinate_map", {0: 1.5}, TypeError, "'float' object is not an instance of 'Sequence'"),
    ("coordinate_map", {0: None}, TypeError, "'None' is not an instance of 'Sequence'"),
    ("coordinate_map", {0: (1.0, 2.0, 3.0)}, ValueError, "expected a sequence of length 2 (got 3)"),
    ("coordinate_map", {-1: (1.0, 2.0)}, OverflowError, None),
    ("coordinate_map", {"0": (1.0, 2.0)}, TypeError, None),
    ("coordinate_map", {0: (1.0, None)}, TypeError, None),
    ("samples", -1, OverflowError, None),
    ("flips_per_sample", 2**32, OverflowError, None),
    ("sample_seed", 2**31, OverflowError, None),
    ("canonical_orientation", 1, TypeError, None),
])
def test_refused_values_name_the_argument_and_keep_the_old_value(field, value, error, message):
    with pytest.raises(error) as info:
        Coordinate2DParams(**{field: value})
    assert info.value.__notes__ == [f"while processing '{field}'"]
    if message is not None:
        assert str(info.value) == message
    p = Coordinate2DParams({4: (1.0, 1.0)}, samples=3, sample_seed=-2)
    before = {name: getattr(p, name) for name in DEFAULTS}
    with pytest.raises(error) as info:
        setattr(p, field, value)
    assert info.value.__notes__ == ["while processing 'value'"]
    assert {name: getattr(p, name) for name in DEFAULTS} == before


def test_values_are_stored_without_judging_their_meaning():
    p = Coordinate2DParams({2**64 - 1: (math.nan, math.inf)}, samples=0, flips_per_sample=5, sample_seed=-9)
    (x, y), = p.coordinate_map.values()
    assert math.isnan(x) and y == math.inf and (p.samples, p.flips_per_sample) == (0, 5)


def test_configuration_replace_exchanges_whole_records():
    a, b = Coordinate2DParams({1: (1.0, 2.0)}, samples=4), Coordinate2DParams(canonical_orientation=True)
    a._configuration_replace(b)
    assert (a.coordinate_map, a.samples, a.canonical_orientation) == ({}, 0, True)
    assert (b.coordinate_map, b.samples, b.canonical_orientation) == ({1: [1.0, 2.0]}, 4, False)
    with pytest.raises(TypeError, match="'dict' object is not an instance of 'Coordinate2DParams'"):
        a._configuration_replace({})


def test_short_forms_take_the_parameter_fields_as_keywords():
    m = Molecule.from_smiles("CCO")
    assert m.with_2d_coordinates(coordinate_map={0: (5.0, 5.0)}).coordinates_2d()[0].tolist() == [5.0, 5.0]
    m.add_2d_coordinates_(use_ring_templates=True)
    assert m.has_2d_coordinates()
