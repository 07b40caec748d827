import pytest

import brevantis
from brevantis import (
    AtomPairAtomInvariantsGenerator,
    AtomPairFingerprintParams,
    AtomPairParams,
    LegacyTopologicalTorsionParams,
    Molecule,
    MorganFingerprintParams,
    MorganInvariants,
    MorganParams,
    TopologicalTorsionCallParams,
    TopologicalTorsionFingerprintGenerator,
    TopologicalTorsionFingerprintParams,
    TopologicalTorsionParams,
)


def pair_id(distance, a, b):
    return distance | (min(a, b) << 5) | (max(a, b) << 14)


def torsion_id(*codes):
    return sum(c << (9 * i) for i, c in enumerate(codes))


# Ethanol's atom codes: 33 and 34 for the carbons, 97 for the oxygen.
ETHANOL = {pair_id(1, 33, 34): 1, pair_id(1, 34, 97): 1, pair_id(2, 33, 97): 1}


def test_atom_pairs_from_python():
    assert AtomPairParams().count_bounds == AtomPairParams(count_bounds=None).count_bounds == [1, 2, 4, 8]
    assert AtomPairParams(count_bounds=[]).count_bounds == []
    ethanol = Molecule.from_smiles("CCO")
    counts = ethanol.fingerprint_atom_pair_sparse_count()
    assert counts.nonzero_elements() == ETHANOL
    exact = AtomPairFingerprintParams(generator=AtomPairParams(min_distance=2, max_distance=2))
    assert ethanol.fingerprint_atom_pair_sparse_count_with_params(exact, None).nonzero_elements() == {pair_id(2, 33, 97): 1}
    assert ethanol.fingerprint_atom_pair().n_bits() == 2048
    assert len(ethanol.fingerprint_atom_pair_count().nonzero_elements()) == 3
    ignored = AtomPairFingerprintParams(ignore_atoms=[0, 1, 2])
    assert ethanol.fingerprint_atom_pair_with_params(ignored, None).on_bits() == []
    corrected = AtomPairFingerprintParams(
        atom_invariants_generator=AtomPairAtomInvariantsGenerator(topological_torsion_correction=True)
    )
    assert set(ethanol.fingerprint_atom_pair_sparse_count_with_params(corrected, None).nonzero_elements()) == {
        pair_id(1, 31, 32), pair_id(1, 32, 95), pair_id(2, 31, 95)
    }


@pytest.mark.parametrize(
    "params, message",
    [
        (AtomPairParams(min_distance=5, max_distance=4), "pre-condition violation: bad distances provided"),
        (AtomPairParams(count_bounds=[], bits_per_feature=0), "pre-condition violation: bad count bounds provided"),
        (AtomPairParams(bits_per_feature=0), "pre-condition violation: numBitsPerFeature must be >0"),
    ],
)
def test_atom_pair_errors(params, message):
    with pytest.raises(brevantis.AtomPairReadError) as e:
        Molecule.from_smiles("CCO").fingerprint_atom_pair_with_params(AtomPairFingerprintParams(generator=params), None)
    assert e.value.kind == "Generator"
    assert str(e.value) == "AtomPair generation failed: " + message


def test_torsions_from_python():
    butane = Molecule.from_smiles("CCCC")
    assert butane.fingerprint_topological_torsion_sparse_count().nonzero_elements() == {torsion_id(32, 32, 32, 32): 1}
    assert butane.topological_torsion_ids() == [torsion_id(32, 32, 32, 32)]
    assert butane.fingerprint_topological_torsion_sparse_count_legacy().nonzero_elements() == {
        torsion_id(32, 32, 32, 32): 1
    }
    assert len(butane.fingerprint_topological_torsion_legacy().on_bits()) == 1
    assert len(butane.fingerprint_topological_torsion().on_bits()) == 1
    none = TopologicalTorsionFingerprintParams(from_atoms=[])
    assert butane.fingerprint_topological_torsion_count_with_params(none, None).nonzero_elements() == {}
    five = TopologicalTorsionFingerprintParams(generator=TopologicalTorsionParams(torsion_atom_count=5))
    assert butane.fingerprint_topological_torsion_sparse_count_with_params(five, None).nonzero_elements() == {}
    with pytest.raises(brevantis.TopologicalTorsionReadError) as e:
        butane.fingerprint_topological_torsion_legacy_with_params(LegacyTopologicalTorsionParams(bits_per_entry=0))
    assert str(e.value) == (
        "Topological Torsion generation failed: invalid fingerprint arguments: "
        "legacy topological torsion nBitsPerEntry must be greater than zero"
    )


LEGACY_FIELDS = ("torsion_atom_count", "include_chirality", "fp_size", "bits_per_entry", "from_atoms",
                 "ignore_atoms", "custom_atom_invariants")


@pytest.mark.parametrize(
    "keywords",
    [{}, {"fp_size": 1, "bits_per_entry": 0, "from_atoms": []},
     {"torsion_atom_count": 5, "include_chirality": True, "ignore_atoms": (2, 0), "custom_atom_invariants": [7]}],
    ids=["defaults", "edge values and an empty selection", "every other field"],
)
def test_legacy_torsion_params_new_is_the_constructor(keywords):
    made, called = LegacyTopologicalTorsionParams.new(**keywords), LegacyTopologicalTorsionParams(**keywords)
    assert type(made) is LegacyTopologicalTorsionParams
    assert [getattr(made, f) for f in LEGACY_FIELDS] == [getattr(called, f) for f in LEGACY_FIELDS]
    with pytest.raises(TypeError):
        LegacyTopologicalTorsionParams.new(4)


@pytest.mark.parametrize("keywords", [{"fp_size": -1}, {"include_chirality": 2}, {"from_atoms": "ab"}])
def test_legacy_torsion_params_new_refuses_what_the_constructor_refuses(keywords):
    errors = []
    for make in (LegacyTopologicalTorsionParams, LegacyTopologicalTorsionParams.new):
        with pytest.raises((TypeError, OverflowError)) as e:
            make(**keywords)
        errors.append((type(e.value), str(e.value)))
    assert errors[0] == errors[1]


def test_torsion_generator_and_live_settings():
    generator = TopologicalTorsionFingerprintGenerator()
    assert generator.info_string() == (
        "Common arguments : countSimulation=1 fpSize=2048 bitsPerFeature=1 includeChirality=0 --- "
        "TopologicalTorsionArguments torsionAtomCount=4 onlyShortestPaths=0 --- TopologicalTorsionEnvGenerator --- "
        "AtomPairInvariantGenerator topologicalTorsionCorrection=1 --- No bond invariants generator"
    )
    view, other = generator.settings(), generator.settings()
    assert repr(view) == (
        "TopologicalTorsionSettings(torsion_atom_count=4, fp_size=2048, count_simulation=true, "
        "include_chirality=false, only_shortest_paths=false)"
    )
    before = view.params()
    view.set_fp_size(1024)
    assert other.params().fp_size == 1024 and before.fp_size == 2048
    assert "fpSize=1024" in repr(generator)
    view.torsion_atom_count = 5
    view.count_bounds = [1, 3]
    assert (other.torsion_atom_count, other.count_bounds, other.fp_size) == (5, [1, 3], 1024)
    for name, value, error in (("count_simulation", 1, TypeError), ("fp_size", -1, OverflowError),
                               ("count_bounds", None, TypeError)):
        with pytest.raises(error):
            setattr(view, name, value)
    assert (view.count_simulation, view.fp_size, view.count_bounds) == (True, 1024, [1, 3])
    with pytest.raises(AttributeError, match="^property has no deleter$"):
        del view.fp_size
    assert view.fp_size == 1024
    view.torsion_atom_count = 4
    butane = Molecule.from_smiles("CCCC")
    assert butane.fingerprint_topological_torsion_with_generator(generator).n_bits() == 1024
    calls = TopologicalTorsionCallParams(from_atoms=[1])
    assert butane.fingerprint_topological_torsion_sparse_count_with_generator(generator, params=calls).nonzero_elements() == {}

    with pytest.raises(brevantis.TopologicalTorsionReadError) as e:
        TopologicalTorsionFingerprintGenerator(params=TopologicalTorsionParams(count_bounds=[]))
    assert str(e.value) == "Topological Torsion generation failed: pre-condition violation: bad count bounds provided"
    with pytest.raises(TypeError):
        TopologicalTorsionFingerprintGenerator(params=TopologicalTorsionFingerprintParams())
    with pytest.raises(TypeError):
        brevantis.TopologicalTorsionSettings()


def test_torsion_bulk_runs_in_input_order():
    smiles = ["CCCCO", "c1ccccc1OC", "CC(=O)Nc1ccccc1", "C1CCCCC1N", "O=C(O)CCCl"] * 4
    molecules = [Molecule.from_smiles(s) for s in smiles]
    generator = TopologicalTorsionFingerprintGenerator(params=TopologicalTorsionParams(fp_size=512))
    single = [m.fingerprint_topological_torsion_with_generator(generator).on_bits() for m in molecules]
    counts = [m.fingerprint_topological_torsion_sparse_count().nonzero_elements() for m in molecules]
    for threads in (1, 3, 0):
        assert [fp.on_bits() for fp in generator.fingerprints(molecules, num_threads=threads)] == single
        assert [c.nonzero_elements() for c in generator.sparse_counts(molecules, num_threads=threads)] == counts
    assert generator.counts([]) == []
    assert [None if c is None else c.nonzero_elements() for c in generator.sparse_counts([None, molecules[0]])] == [
        None,
        counts[0],
    ]


def test_morgan_on_feature_invariants():
    phenol = Molecule.from_smiles("Oc1ccccc1")
    params = MorganFingerprintParams(generator=MorganParams(radius=0), invariants=MorganInvariants.features())
    # Radius 0 leaves the invariants: donor and acceptor oxygen, aromatic carbons.
    assert phenol.fingerprint_morgan_sparse_count_with_params(params, None).nonzero_elements() == {3: 1, 4: 6}


def test_path_score_matches_the_torsion_ids():
    butane = Molecule.from_smiles("CCCC")
    key = torsion_id(32, 32, 32, 32)
    assert butane.topological_torsion_path_score([0, 1, 2, 3], 4) == key
    assert butane.topological_torsion_path_score([3, 2, 1, 0, 99], 4) == key
    assert butane.topological_torsion_path_score([0], 1) == 32
    assert butane.topological_torsion_path_score([0, 1], 2, [5, 9, 9, 9]) == torsion_id(4, 8)
    with pytest.raises(brevantis.TopologicalTorsionPathScoreError) as e:
        butane.topological_torsion_path_score([0, 1], 3)
    assert (str(e.value), e.value.kind, e.value.actual, e.value.required) == (
        "path must contain at least size atom indices", "ShortPath", 2, 3)
    with pytest.raises(brevantis.TopologicalTorsionPathScoreError) as e:
        butane.topological_torsion_path_score([0, 1], 2, [0, 2, 2, 2])
    assert (e.value.kind, e.value.code, e.value.subtract) == ("AtomCodeUnderflow", 0, 1)
    with pytest.raises(brevantis.TopologicalTorsionPathScoreError, match="size must be greater than zero"):
        butane.topological_torsion_path_score([0], 0)
    # An index outside the molecule is an IndexError, not the family class.
    with pytest.raises(IndexError) as e:
        butane.topological_torsion_path_score([0, 1, 2, 7], 4)
    assert not isinstance(e.value, brevantis.TopologicalTorsionPathScoreError)
    assert (str(e.value), e.value.domain, e.value.kind, e.value.index, e.value.atom_count) == (
        "atom index 7 is out of range", "Fingerprint", "AtomIndexOutOfRange", 7, 4)
    chain = Molecule.from_smiles("C" * 10)
    with pytest.raises(brevantis.TopologicalTorsionPathScoreError) as e:
        chain.topological_torsion_path_score(list(range(10)), 9)
    assert e.value.kind == "PackedCode"


def test_atom_codes_one_at_a_time():
    assert brevantis.AtomPairsParameters.code_size() == 9
    assert brevantis.AtomPairsParameters.version() == "1.1.0"
    assert brevantis.AtomPairsParameters.atom_types()[-1] == 0
    assert brevantis.AtomPairsParameters.num_atom_pair_fingerprint_bits() == 23
    m = Molecule.from_smiles("F[C@](Cl)(Br)I")
    assert m.with_atom_pair_atom_code(1).code == 4 | (1 << 5)
    labelled = m.with_atom_pair_atom_code(1, include_chirality=True, use_legacy_stereo_perception=False)
    assert labelled.code == 4 | (1 << 5) | (2 << 9)
    assert labelled.molecule.to_smiles() == m.to_smiles()
    assert m.with_atom_pair_atom_code(1, branch_subtract=9).code == 1 << 5
    with pytest.raises(brevantis.OperationError, match="atom 5 is out of range for 5 atoms"):
        m.with_atom_pair_atom_code(5)


ETHANOL_3D = """ethanol
  brevanti01012600003D

  3  2  0  0  0  0  0  0  0  0999 V2000
    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    1.5400    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    4.6000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0
  1  2  1  0
  2  3  1  0
M  END
"""


def test_atom_pairs_at_truncated_3d_distances():
    stretched = Molecule.from_mol(ETHANOL_3D)
    in_space = AtomPairFingerprintParams(generator=AtomPairParams(use_2d=False))
    assert stretched.fingerprint_atom_pair_sparse_count_with_params(in_space, None).nonzero_elements() == {
        pair_id(1, 33, 34): 1, pair_id(3, 34, 97): 1, pair_id(4, 33, 97): 1
    }
    with pytest.raises(brevantis.AtomPairReadError, match="no 3D conformer is available"):
        Molecule.from_smiles("CCO").fingerprint_atom_pair_with_params(in_space, None)
    missing = AtomPairFingerprintParams(generator=AtomPairParams(use_2d=False), conformer_id=7)
    with pytest.raises(brevantis.AtomPairReadError, match="3D conformer id 7 was not found"):
        stretched.fingerprint_atom_pair_with_params(missing, None)


ATOM_PAIR_DEFAULTS_JSON = (
    '{"type":"AtomPairArguments","use2D":"true","minDistance":"1","maxDistance":"30","countSimulation":"true",'
    '"fpSize":"2048","numBitsPerFeature":"1","includeChirality":"false","countBounds":["1","2","4","8"]}'
)
TORSION_ARGUMENTS_JSON = (
    '{"type":"TopologicalTorsionArguments","torsionAtomCount":"4","onlyShortestPaths":"false",'
    '"countSimulation":"true","fpSize":"2048","numBitsPerFeature":"1","includeChirality":"false",'
    '"countBounds":["1","2","4","8"]}'
)


def fields(params, names):
    return tuple(getattr(params, n) for n in names)


def test_pair_and_torsion_settings_describe_themselves():
    assert AtomPairParams().info_string() == "AtomPairArguments use2D=1 minDistance=1 maxDistance=30"
    assert AtomPairParams(use_2d=False, min_distance=2, max_distance=7).info_string() == (
        "AtomPairArguments use2D=0 minDistance=2 maxDistance=7")
    torsions = TopologicalTorsionParams(torsion_atom_count=5, only_shortest_paths=True)
    assert TopologicalTorsionParams().info_string() == "TopologicalTorsionArguments torsionAtomCount=4 onlyShortestPaths=0"
    assert torsions.info_string() == "TopologicalTorsionArguments torsionAtomCount=5 onlyShortestPaths=1"
    assert f" --- {torsions.info_string()} --- " in TopologicalTorsionFingerprintGenerator(params=torsions).info_string()
    codes = AtomPairAtomInvariantsGenerator(include_chirality=True)
    assert codes.info_string() == "AtomPairInvariantGenerator topologicalTorsionCorrection=0"
    assert repr(codes) == "AtomPairAtomInvariantsGenerator(AtomPairInvariantGenerator topologicalTorsionCorrection=0)"
    assert repr(AtomPairAtomInvariantsGenerator(topological_torsion_correction=True)).endswith("=1)")
    assert AtomPairAtomInvariantsGenerator().to_json() == (
        '{"type":"AtomPairAtomInvGenerator","includeChirality":"false","topologicalTorsionCorrection":"false"}')


@pytest.mark.parametrize("cls, defaults, names", [
    (AtomPairParams, ATOM_PAIR_DEFAULTS_JSON,
     ("use_2d", "min_distance", "max_distance", "count_simulation", "fp_size", "bits_per_feature",
      "include_chirality", "count_bounds")),
    (TopologicalTorsionParams, TORSION_ARGUMENTS_JSON,
     ("torsion_atom_count", "only_shortest_paths", "count_simulation", "fp_size", "bits_per_feature",
      "include_chirality", "count_bounds")),
    (MorganParams,
     '{"type":"MorganArguments","onlyNonzeroInvariants":"false","radius":"3","countSimulation":"false",'
     '"fpSize":"2048","numBitsPerFeature":"1","includeChirality":"false","countBounds":["1","2","4","8"]}',
     ("radius", "only_nonzero_invariants", "use_bond_types", "include_ring_membership",
      "include_redundant_environments", "count_simulation", "fp_size", "bits_per_feature", "include_chirality",
      "count_bounds")),
])
def test_pair_and_torsion_params_json(cls, defaults, names):
    assert cls().to_json() == defaults
    changed = cls(fp_size=512, include_chirality=True, count_bounds=[])
    assert '"countBounds":""' in changed.to_json()
    again = cls().with_json(changed.to_json())
    assert fields(again, names) == fields(changed, names) and again.count_bounds == []
    # A blank text changes nothing; an object without bounds empties them.
    assert fields(changed.with_json("  \n"), names) == fields(changed, names)
    assert cls().with_json("{}").count_bounds == []
    assert cls().with_json('{"fpSize":1024,"countBounds":["3"]}').fp_size == 1024
    receiver = cls()
    receiver.with_json('{"fpSize":"64"}')
    assert receiver.fp_size == 2048
    with pytest.raises(brevantis.FingerprintJsonError) as e:
        cls().with_json('{"countBounds":["1","x"]}')
    assert e.value.kind == "Invalid" and "countBounds entry" in str(e.value)
    with pytest.raises(brevantis.FingerprintJsonError) as e:
        cls().with_json("{")
    assert e.value.kind == "Parse"


def test_atom_pair_json_reads_literals_and_names_bad_keys():
    assert AtomPairParams().with_json('{"use2D":false}').use_2d is False
    assert AtomPairParams().with_json('{"use2D":"false"}').use_2d is False
    with pytest.raises(brevantis.FingerprintJsonError, match="minDistance"):
        AtomPairParams().with_json('{"minDistance":"x"}')


def test_torsion_generator_json_round_trip():
    generator = TopologicalTorsionFingerprintGenerator()
    text = generator.to_json()
    assert text == (
        '{"name":"FingerprintGenerator","fingerprintArguments":' + TORSION_ARGUMENTS_JSON +
        ',"atomEnvironmentGenerator":{"type":"TopologicalTorsionEnvGenerator"},"atomInvariantsGenerator":'
        '{"type":"AtomPairAtomInvGenerator","includeChirality":"false","topologicalTorsionCorrection":"true"}}')
    again = TopologicalTorsionFingerprintGenerator.from_json(text)
    assert again.to_json() == text
    molecule = Molecule.from_smiles("CC(C)CCOc1ccccc1")
    assert (again.fingerprints([molecule])[0].on_bits()
            == molecule.fingerprint_topological_torsion_with_generator(generator).on_bits())

    # Without atom codes and with settings the constructor would refuse.
    bare = ('{"fingerprintArguments":{"type":"TopologicalTorsionArguments","numBitsPerFeature":"0"},'
            '"atomEnvironmentGenerator":{"type":"TopologicalTorsionEnvGenerator"}}')
    restored = TopologicalTorsionFingerprintGenerator.from_json(bare)
    assert "No atom invariants generator" in restored.info_string()
    assert '"countBounds":""' in restored.to_json() and "atomInvariantsGenerator" not in restored.to_json()


@pytest.mark.parametrize("text, kind, message", [
    ("{", "Parse", None),
    ('{"atomEnvironmentGenerator":{}}', "Invalid", "missing FingerprintArguments node in JSON"),
    ('{"fingerprintArguments":{}}', "Invalid", "missing AtomEnvironmentGenerator node in JSON"),
    ('{"fingerprintArguments":{},"atomEnvironmentGenerator":{}}', "Invalid",
     "FingerprintArguments type not specified in JSON"),
    ('{"fingerprintArguments":{"type":"MorganArguments"},"atomEnvironmentGenerator":{}}', "Invalid",
     "JSON does not describe a Topological Torsion fingerprint generator"),
    ('{"fingerprintArguments":{"type":"TopologicalTorsionArguments"},"atomEnvironmentGenerator":{"type":"X"}}',
     "UnsupportedComponent", "unsupported source generator component atomEnvironmentGenerator: X"),
    ('{"fingerprintArguments":{"type":"TopologicalTorsionArguments"},'
     '"atomEnvironmentGenerator":{"type":"TopologicalTorsionEnvGenerator"},"atomInvariantsGenerator":{}}',
     "Invalid", "AtomInvariantsGenerator type not specified in JSON"),
    ('{"fingerprintArguments":{"type":"TopologicalTorsionArguments"},'
     '"atomEnvironmentGenerator":{"type":"TopologicalTorsionEnvGenerator"},'
     '"bondInvariantsGenerator":{"type":"MorganBondInvGenerator"}}',
     "UnsupportedComponent", "unsupported source generator component bondInvariantsGenerator: MorganBondInvGenerator"),
])
def test_torsion_generator_json_faults(text, kind, message):
    # The generator reports a document it cannot read as its own error,
    # caused by the JSON error.
    with pytest.raises(brevantis.TopologicalTorsionReadError) as e:
        TopologicalTorsionFingerprintGenerator.from_json(text)
    assert e.value.kind == "Generator"
    cause = e.value.__cause__
    while cause is not None and not isinstance(cause, brevantis.FingerprintJsonError):
        cause = cause.__cause__
    assert cause is not None and cause.kind == kind
    if message is not None:
        assert str(e.value) == "Topological Torsion generation failed: " + message
