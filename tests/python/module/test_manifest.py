import pytest

import brevantis

FEATURES = [
    "cap-transforms", "cap-hashing", "cap-stereoisomers", "cap-reaction", "cap-alignment", "cap-conformer",
    "cap-tautomer", "cap-forcefields", "cap-fingerprints", "cap-sanitize", "cap-kekulize", "cap-aromaticity",
    "cap-valence", "cap-radicals", "cap-rings", "cap-stereo", "cap-hydrogens", "cap-depict",
]
NOT_APPLICABLE = [
    "with_atom_property", "with_2d_coordinate_block_with_params", "with_3d_coordinates_with_params",
    "with_added_3d_conformer_with_params", "with_only_3d_conformer_with_params", "with_cleared_3d_conformers",
]


def test_feature_iteration_yields_each_feature_once():
    it = brevantis.feature_specs()
    assert iter(it) is it
    features = list(it)
    assert [f.name for f in features] == FEATURES
    assert {f.category for f in features} == {"chemistry", "coordinates", "forcefields", "fingerprints"}
    assert all(f.docs.endswith(".") for f in features)
    assert next(it, None) is None and next(it, None) is None


@pytest.mark.parametrize("name, found", [("cap-rings", True), ("CAP-RINGS", False), (" cap-rings", False),
                                         ("rings", False)])
def test_feature_lookup_is_exact(name, found):
    f = brevantis.feature_spec(name=name)
    assert (f is not None) == found
    if found:
        assert f.category == "chemistry"


def test_matrices_follow_the_declarations():
    methods = [s.method for s in brevantis.operation_specs()]
    assert len(methods) == 46
    support = brevantis.support_matrix()
    assert [e.operation.method for e in support] == methods
    assert [e.operation.method for e in brevantis.operation_invariant_matrix()] == methods
    parity = brevantis.parity_matrix()
    assert len(parity) == 40 and all(p.reference_version is None for p in parity)
    assert [m for m in methods if brevantis.operation_parity(m) is None] == NOT_APPLICABLE
    assert all(brevantis.operation_invariant(m) is not None for m in methods)
    by_method = {e.operation.method: e.feature.name for e in support}
    assert all(by_method[p.operation.method] == p.feature.name for p in parity)


def test_declaration_views():
    assert brevantis.operation_spec("with_atom_property").method == brevantis.operation_specs()[0].method
    assert brevantis.operation_spec("sanitize") is None
    assert brevantis.operation_spec(method="sanitize_with_params").status.kind == "Experimental"
    status = brevantis.operation_spec("with_atom_property").status
    assert (status.kind, status.reference, status.explanation) == ("Native", None, None)
    spec = brevantis.operation_spec("with_assigned_valence_with_params")
    assert list(spec.access.items()) == [("read", 1), ("write", 8)]
    assert list(spec.derived_effects.items()) == [
        ("invalidate", 0), ("operation_defined", 0), ("preserve", 17), ("recompute", 4)]
    assert spec.semantic_preconditions == 0 and spec.requires_mapping in ("None", "Identity", "Required",
                                                                           "Reconstruction")
    assert brevantis.operation_parity("run").profile == "reaction_runner_reference_multiple_inputs"
    assert brevantis.operation_invariant("with_atom_property").profile == "atom_user_property"
    assert brevantis.version() == brevantis.__version__ == "0.5.1-rc.4"


def test_parity_policy_members():
    P = brevantis.ParityPolicy
    assert brevantis.operation_spec("run").parity is P.RequiredNow
    assert P.RequiredNow == 2 and int(P.RequiredWhenSupported) == 1 and P.NotApplicable != "not_applicable"
    assert repr(P.NotApplicable) == "ParityPolicy.NotApplicable"
    assert [t for t, _ in P._enum_string_values] == ["not_applicable", "required_when_supported", "required_now"]
    with pytest.raises(TypeError):
        P.RequiredNow < P.NotApplicable
    with pytest.raises(TypeError):
        hash(P.RequiredNow)


def test_manifest_values_are_read_only_identity_objects():
    a, b = brevantis.feature_spec("cap-rings"), brevantis.feature_spec("cap-rings")
    assert a is not b and a != b and hash(a) != hash(b)
    with pytest.raises(AttributeError):
        a.name = "x"
    for cls in (brevantis.FeatureSpec, brevantis.ParityPolicy, brevantis.MoleculeOpSpec):
        with pytest.raises(TypeError):
            cls()
    for bad in (lambda: brevantis.feature_spec(1), lambda: brevantis.operation_spec()):
        with pytest.raises(TypeError):
            bad()
