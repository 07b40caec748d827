import pytest

import brevantis
from brevantis import (
    Fingerprint,
    LayeredFingerprintLayers,
    LayeredFingerprintParams,
    MaccsFingerprintParams,
    Molecule,
    PatternFingerprintParams,
    QueryGraph,
    TopologicalFingerprintOutputRequest,
    TopologicalFingerprintParams,
)


def within(sub, sup):
    return set(sub.on_bits()) <= set(sup.on_bits())


def test_option_defaults_and_signatures():
    p = TopologicalFingerprintParams()
    assert (p.min_path, p.max_path, p.fp_size, p.num_bits_per_feature, p.use_hs, p.target_density) == (
        1, 7, 2048, 2, True, 0.0)
    assert (p.min_size, p.branched_paths, p.use_bond_order, p.atom_invariants, p.from_atoms) == (
        128, True, True, None, None)
    assert LayeredFingerprintParams().layers == 4294967295
    assert (PatternFingerprintParams().n_bits, PatternFingerprintParams().tautomeric) == (2048, False)
    assert MaccsFingerprintParams().n_bits == 166
    assert TopologicalFingerprintParams.__text_signature__ == (
        "(*, min_path=1, max_path=7, fp_size=2048, num_bits_per_feature=2, use_hs=True, target_density=0.0, "
        "min_size=128, branched_paths=True, use_bond_order=True, atom_invariants=None, from_atoms=None)")
    p.from_atoms = (3, 1, 2)
    assert p.from_atoms == [3, 1, 2]
    with pytest.raises(OverflowError, match="number too small to fit in target type"):
        p.min_path = -1
    assert p.min_path == 1
    with pytest.raises(TypeError):
        p.use_hs = 1
    assert LayeredFingerprintLayers.from_bits_retain(4294967295).bits() == 4294967295


def test_no_argument_forms_equal_the_defaults():
    m = Molecule.from_smiles("CC(=O)Nc1ccccc1")
    pairs = [
        (m.fingerprint_topological(), m.fingerprint_topological_with_params(TopologicalFingerprintParams())),
        (m.fingerprint_layered(), m.fingerprint_layered_with_params(LayeredFingerprintParams())),
        (m.fingerprint_pattern(), m.fingerprint_pattern_with_params(PatternFingerprintParams())),
        (m.fingerprint_maccs(), m.fingerprint_maccs_with_params(MaccsFingerprintParams())),
    ]
    for a, b in pairs:
        assert a.on_bits() == b.on_bits() and a.n_bits() == b.n_bits()
    assert [fp.n_bits() for fp, _ in pairs] == [2048, 2048, 2048, 166]
    assert m.fingerprint_maccs_raw().n_bits() == 167
    assert m.fingerprint_maccs().on_bits() == [b - 1 for b in m.fingerprint_maccs_raw().on_bits()]


def test_topological_outputs():
    m = Molecule.from_smiles("OCCc1ccccc1")
    r = m.fingerprint_topological_with_output()
    assert repr(r) == "TopologicalFingerprintResult(n_bits=2048, has_atom_bits=false, has_bit_info=false)"
    assert r.fingerprint().on_bits() == m.fingerprint_topological().on_bits()
    with pytest.raises(brevantis.TopologicalFingerprintError) as e:
        r.atom_bits()
    assert (e.value.kind, e.value.field, e.value.domain) == ("OutputNotRequested", "atom_bits", "Fingerprint")
    assert str(e.value) == "topological atom_bits output was not requested for this fingerprint result"

    full = m.fingerprint_topological_with_output_with_params(
        TopologicalFingerprintParams(), TopologicalFingerprintOutputRequest(atom_bits=True, bit_info=True))
    info = full.bit_info()
    assert list(info) == sorted(info) == full.fingerprint().on_bits()
    assert all(isinstance(path, list) for paths in info.values() for path in paths)
    assert len(full.atom_bits()) == m.num_atoms()

    # The record of the two outputs alone is a read-only result Python cannot make.
    output = brevantis.TopologicalFingerprintOutput
    with pytest.raises(TypeError):
        output()
    assert output.__doc__ == "Typed provenance returned by the source ``atomBits`` and ``bitInfo`` outputs."
    assert output.bit_info.__doc__.startswith("Map from fingerprint bit indices")
    assert output.atom_bits.__doc__.startswith("Atom-indexed fingerprint bit participation")


@pytest.mark.parametrize(
    "params, error, reason",
    [
        (TopologicalFingerprintParams(min_path=0), brevantis.TopologicalFingerprintError, "minPath==0"),
        (TopologicalFingerprintParams(min_path=3, max_path=2), brevantis.TopologicalFingerprintError,
         "maxPath<minPath"),
        (TopologicalFingerprintParams(from_atoms=[9]), brevantis.TopologicalFingerprintError,
         "fromAtoms contains atom index out of range"),
        (LayeredFingerprintParams(fp_size=0), brevantis.LayeredFingerprintError, "fpSize==0"),
        (LayeredFingerprintParams(atom_counts=[0]), brevantis.LayeredFingerprintError, "bad atomCounts size"),
        (LayeredFingerprintParams(set_only_bits=Fingerprint.from_on_bits(64, [])), brevantis.LayeredFingerprintError,
         "bad setOnlyBits size"),
    ],
)
def test_invalid_options(params, error, reason):
    m = Molecule.from_smiles("CCO")
    method = (m.fingerprint_topological_with_params if isinstance(params, TopologicalFingerprintParams)
              else m.fingerprint_layered_with_params)
    with pytest.raises(error) as e:
        method(params)
    assert (e.value.kind, e.value.reason, str(e.value)) == ("InvalidArguments", reason, reason)


def test_layered_counts_and_other_errors():
    m = Molecule.from_smiles("CCO")
    params = LayeredFingerprintParams(atom_counts=[0, 0, 0, 7])
    r = m.fingerprint_layered_with_output_with_params(params)
    assert r.atom_counts()[3] == 7 and min(r.atom_counts()[:3]) > 0
    assert params.atom_counts == [0, 0, 0, 7]
    assert m.fingerprint_layered_with_output().atom_counts() is None
    assert repr(m.fingerprint_layered_with_output()) == "LayeredFingerprintResult(n_bits=2048, has_atom_counts=false)"

    with pytest.raises(brevantis.PatternFingerprintError, match="fingerprint requires n_bits > 0"):
        m.fingerprint_pattern_with_params(PatternFingerprintParams(n_bits=0))
    with pytest.raises(brevantis.MaccsFingerprintError) as e:
        m.fingerprint_maccs_with_params(MaccsFingerprintParams(n_bits=167))
    assert (e.value.kind, e.value.option) == ("UnsupportedOption", "MaccsFingerprintParams.n_bits")


def test_query_functions_screen_their_molecules():
    query = QueryGraph.from_smarts("c1ccccc1C(=O)[N,O]")
    molecules = [Molecule.from_smiles(s) for s in ("O=C(N)c1ccccc1", "CC(=O)Oc1ccccc1C(=O)O", "c1ccccc1C(=O)NC")]
    pattern = brevantis.fingerprint_pattern_query(query)
    assert pattern.on_bits() == brevantis.fingerprint_pattern_query_with_params(
        query, PatternFingerprintParams()).on_bits()
    layered = brevantis.fingerprint_layered_query_with_params(query, LayeredFingerprintParams())
    path = brevantis.fingerprint_topological_query_with_params(query, TopologicalFingerprintParams())
    assert path.on_bits() and layered.on_bits() and pattern.on_bits()
    for m in molecules:
        assert within(pattern, m.fingerprint_pattern())
        assert within(layered, m.fingerprint_layered())
        assert within(path, m.fingerprint_topological())
    out = brevantis.fingerprint_topological_query_with_output_with_params(
        query, TopologicalFingerprintParams(), TopologicalFingerprintOutputRequest())
    assert out.fingerprint().on_bits() == path.on_bits()
    with pytest.raises(TypeError):
        brevantis.fingerprint_pattern_query(molecules[0])
    with pytest.raises(brevantis.LayeredFingerprintError):
        brevantis.fingerprint_layered_query_with_params(query, LayeredFingerprintParams(max_path=0))


def test_molecular_hash():
    assert Molecule.from_smiles("C").molecular_hash() == 8533227747970767565
    a = Molecule.from_smiles("OCC(N)c1ccccc1")
    b = Molecule.from_smiles("c1ccc(cc1)C(N)CO")
    assert a.molecular_hash() == b.molecular_hash()
    assert a.molecular_hash_with_ranks(list(range(a.num_atoms()))) != a.molecular_hash()
    with pytest.raises(brevantis.MoleculeHashError) as e:
        a.molecular_hash_with_ranks([0, 1])
    assert (e.value.kind, e.value.actual, e.value.atom_count, e.value.domain) == (
        "RankCount", 2, a.num_atoms(), "molecular_hash")
    with pytest.raises(brevantis.MoleculeHashError, match="cannot hash an empty molecule"):
        Molecule.from_smiles("").molecular_hash()


@pytest.mark.parametrize("smiles", [
    "CSc1s[s+]c(SC)c1-c1ccccc1",  # ring sulfurs the ranking ties, one charged
    "CN(C)C(=S)SC(=S)N(C)C",
    "O=C(O)C1S[Bi](SC(C(=O)O)C(S[Bi]2SC(C(=O)O)C(C(=O)O)S2)C(=O)O)SC1C(=O)O",
])
def test_molecular_hash_does_not_follow_the_atom_order(smiles):
    molecule = Molecule.from_smiles(smiles)
    orders = molecule.to_random_smiles(12, 1)
    assert {Molecule.from_smiles(text).molecular_hash() for text in orders} == {molecule.molecular_hash()}
    # Caller ranks that tie every atom leave only the atoms themselves to order the fold.
    tied = {Molecule.from_smiles(text).molecular_hash_with_ranks([0] * molecule.num_atoms()) for text in orders}
    assert len(tied) == 1


def test_generator_json_round_trip():
    from brevantis import MorganFingerprintGenerator, MorganParams

    generator = MorganFingerprintGenerator(params=MorganParams(radius=2, fp_size=1024))
    text = generator.to_json()
    back = MorganFingerprintGenerator.from_json(text)
    assert back.to_json() == text
    m = Molecule.from_smiles("CC(=O)Nc1ccccc1")
    assert back.fingerprints([m])[0].on_bits() == generator.fingerprints([m])[0].on_bits()
    with pytest.raises(brevantis.MorganReadError, match="missing atomEnvironmentGenerator node in JSON"):
        MorganFingerprintGenerator.from_json('{"fingerprintArguments":{"type":"MorganArguments"}}')
    with pytest.raises(brevantis.MorganReadError, match="at line 1 column"):
        MorganFingerprintGenerator.from_json("{")

    params = MorganParams(radius=4)
    assert params.to_json().startswith('{"type":"MorganArguments","onlyNonzeroInvariants":"false","radius":"4"')
    updated = params.with_json('{"fpSize":512,"countBounds":""}')
    assert (updated.radius, updated.fp_size, updated.count_bounds, params.fp_size) == (4, 512, [], 2048)
    with pytest.raises(brevantis.FingerprintJsonError) as e:
        params.with_json('{"radius":"abc"}')
    assert str(e.value) == "radius must be a 32-bit integer" and e.value.kind == "Invalid"


def test_explain_path_score():
    score = 32 + 73 * 2**9 + 98 * 2**18 + 511 * 2**27
    assert brevantis.explain_path_score(score) == (("C", 1, 0), ("N", 3, 1), ("O", 4, 0), ("*", 8, 3))
    assert brevantis.explain_path_score(score, 2) == (("C", 1, 0), ("N", 2, 1))
    assert brevantis.explain_path_score(score, size=6)[3:] == (("*", 9, 3), ("B", 2, 0), ("B", 1, 0))
    assert brevantis.explain_path_score(0, 0) == ()
    full = brevantis.explain_path_score(2**64 - 1, 9)
    assert full[0] == ("*", 8, 3) and full[1:7] == (("*", 9, 3),) * 6
    assert full[7:] == (("B", 3, 0), ("B", 1, 0))
    for bad in (-1, 2**64):
        with pytest.raises(OverflowError):
            brevantis.explain_path_score(bad)


def test_path_lengths_past_the_bond_count_change_nothing():
    # A length bound far beyond any molecule's bond count neither fails nor
    # costs memory for the lengths no path can have.
    m = Molecule.from_smiles("OC(=O)c1ccccc1N")
    for branched in (True, False):
        limit = TopologicalFingerprintParams(max_path=m.num_bonds(), branched_paths=branched)
        huge = TopologicalFingerprintParams(max_path=2**32 - 1, branched_paths=branched)
        assert m.fingerprint_topological_with_params(huge).on_bits() == \
            m.fingerprint_topological_with_params(limit).on_bits()
    layered = LayeredFingerprintParams(max_path=2**32 - 1)
    assert m.fingerprint_layered_with_params(layered).on_bits() == \
        m.fingerprint_layered_with_params(LayeredFingerprintParams(max_path=m.num_bonds())).on_bits()


@pytest.mark.parametrize("text", ["{", '{"radius": ]}', "[" * 10001 + "]" * 10001], ids=["open", "bad", "deep"])
def test_a_refused_settings_text_carries_the_readers_error_as_cause(text):
    with pytest.raises(brevantis.MorganReadError) as info:
        brevantis.MorganFingerprintGenerator.from_json(text)
    document = info.value.__cause__.__cause__
    assert (type(document), document.kind) == (brevantis.FingerprintJsonError, "Parse")
    reader = document.__cause__
    assert reader is not None and str(reader) == str(document)
    assert reader.__cause__ is None
