import numpy
import pytest

import brevantis
from brevantis import (
    Fingerprint,
    FingerprintAdditionalOutput,
    MorganFingerprintParams,
    MorganInvariants,
    MorganParams,
    Molecule,
    SparseCountFingerprint32,
)


def test_fingerprint_values():
    fp = Fingerprint.from_on_bits(70, [0, 64, 69, 64])
    assert fp.on_bits() == [0, 64, 69]
    assert len(fp) == fp.n_bits() == 70
    assert repr(fp) == "Fingerprint(n_bits=70)"
    array = fp.to_numpy()
    assert array.dtype == numpy.uint8 and array.shape == (70,)
    assert list(numpy.flatnonzero(array)) == [0, 64, 69]
    array[1] = 1
    assert fp.on_bits() == [0, 64, 69]
    assert Fingerprint.from_on_bits(0, []).to_numpy().shape == (0,)


@pytest.mark.parametrize(
    "a, b, expected",
    [([1, 2, 3], [2, 3, 4], 0.5), ([], [], 0.0), ([], [1], 0.0), ([5], [5], 1.0)],
)
def test_tanimoto(a, b, expected):
    assert Fingerprint.from_on_bits(8, a).tanimoto(Fingerprint.from_on_bits(8, b)) == expected


def test_value_errors():
    with pytest.raises(brevantis.FingerprintError) as e:
        Fingerprint.from_on_bits(8, [9, 20, 8])
    assert str(e.value) == "fingerprint index 9 is outside vector length 8"
    assert (e.value.kind, e.value.index, e.value.size, e.value.domain) == ("SparseIndexOutOfRange", 9, 8, "fingerprints")
    with pytest.raises(brevantis.FingerprintError) as e:
        Fingerprint.from_on_bits(1024, []).tanimoto(Fingerprint.from_on_bits(2048, []))
    assert (e.value.kind, e.value.left, e.value.right) == ("BitLengthMismatch", 1024, 2048)
    counts = SparseCountFingerprint32.new(10)
    counts.set_value(3, 2)
    assert counts.nonzero_elements() == {3: 2} and counts.value(4) == 0
    with pytest.raises(brevantis.FingerprintError):
        counts.value(10)


def test_morgan_as_a_new_user_would():
    molecules = [Molecule.from_smiles(s) for s in ["CCO", "CCN", "c1ccccc1O"]]
    params = MorganFingerprintParams(generator=MorganParams(radius=2, fp_size=1024))
    fps = [m.fingerprint_morgan_with_params(params, None) for m in molecules]
    matrix = numpy.stack([fp.to_numpy() for fp in fps])
    assert matrix.shape == (3, 1024)
    assert fps[0].tanimoto(fps[0]) == 1.0
    assert 0.0 < fps[0].tanimoto(fps[1]) < 1.0
    assert molecules[0].fingerprint_morgan().n_bits() == 2048

    output = FingerprintAdditionalOutput()
    output.allocate_bit_info_map()
    output.allocate_atom_counts()
    fp = molecules[0].fingerprint_morgan_with_params(params, output)
    info = output.bit_info_map()
    assert sorted(info) == fp.on_bits()
    assert (0, 0) in [env for envs in info.values() for env in envs]
    assert len(output.atom_counts()) == 3
    assert repr(output).startswith("FingerprintAdditionalOutput(atom_to_bits=false, bit_info_map=true")


def test_morgan_forms_and_errors():
    m = Molecule.from_smiles("CC")
    params = MorganFingerprintParams(generator=MorganParams(radius=2))
    counts = m.fingerprint_morgan_sparse_count_with_params(params, None)
    assert counts.nonzero_elements() == {2246728737: 2, 3545175291: 1}
    assert m.fingerprint_morgan_count().nonzero_elements() == {2246728737 % 2048: 2, 3545175291 % 2048: 1}
    assert m.fingerprint_morgan_sparse().n_bits() == 4294967295
    assert MorganFingerprintParams().invariants is not None
    MorganFingerprintParams(invariants=MorganInvariants.connectivity())

    with pytest.raises(brevantis.MorganReadError) as e:
        m.fingerprint_morgan_with_params(MorganFingerprintParams(generator=MorganParams(bits_per_feature=0)), None)
    assert e.value.kind == "Generator"
    assert str(e.value) == (
        "Morgan generation failed: Morgan fingerprint error: pre-condition violation: numBitsPerFeature must be >0"
    )
    with pytest.raises(brevantis.MorganReadError):
        m.fingerprint_morgan_with_params(MorganFingerprintParams(from_atoms=[2]), None)
    with pytest.raises(TypeError):
        m.fingerprint_morgan_with_params(params, 5)


def test_generator_runs_lists_in_input_order():
    smiles = ["CCO", "c1ccccc1O", "CC(=O)Nc1ccccc1", "C1CCCCC1N", "O=C(O)CCl"] * 4
    molecules = [Molecule.from_smiles(s) for s in smiles]
    generator = brevantis.MorganFingerprintGenerator(params=MorganParams(radius=2))
    single = [
        m.fingerprint_morgan_with_params(MorganFingerprintParams(generator=MorganParams(radius=2)), None).on_bits()
        for m in molecules
    ]
    for threads in (1, 2, 0):
        assert [fp.on_bits() for fp in generator.fingerprints(molecules, num_threads=threads)] == single
    with pytest.raises(TypeError):
        generator.fingerprints(molecules, 2)
    # The dense bits come as one batch, rows in input order; its width is
    # that of the first present row, 0 when there is none.
    empty = generator.fingerprints([])
    assert isinstance(empty, brevantis.FingerprintBatch)
    assert repr(empty) == "FingerprintBatch(rows=0, n_bits=0)"
    assert repr(generator.fingerprints([None, molecules[0]])) == "FingerprintBatch(rows=2, n_bits=2048)"
    # A None in the list answers None in its place, the others as before.
    gapped = molecules[:2] + [None] + molecules[2:4]
    for threads in (1, 4):
        bits = generator.fingerprints(gapped, num_threads=threads)
        assert bits[2] is None
        assert [fp.on_bits() for fp in list(bits[:2]) + list(bits[3:])] == single[:4]
        assert generator.sparse_counts(gapped, num_threads=threads)[2] is None
    assert numpy.stack([fp.to_numpy() for fp in generator.fingerprints(molecules)]).shape == (20, 2048)
    assert [c.nonzero_elements() for c in generator.sparse_counts(molecules[:2], num_threads=2)] == [
        m.fingerprint_morgan_sparse_count_with_params(MorganFingerprintParams(generator=MorganParams(radius=2)), None)
        .nonzero_elements()
        for m in molecules[:2]
    ]


@pytest.mark.parametrize("generator_class", ["MorganFingerprintGenerator", "TopologicalTorsionFingerprintGenerator"])
@pytest.mark.parametrize(
    "molecules, message",
    [
        ("CCO", None),
        ((m for m in []), "'generator' object is not an instance of 'Sequence'"),
        ({Molecule.from_smiles("C"): 1}, "'dict' object is not an instance of 'Sequence'"),
        (None, "'None' is not an instance of 'Sequence'"),
        ([Molecule.from_smiles("C"), 3], "'int' object is not an instance of 'Molecule'"),
    ],
    ids=["text", "generator", "dict", "none", "bad-item"],
)
def test_bulk_runs_take_only_sequences_of_molecules(generator_class, molecules, message):
    generator = getattr(brevantis, generator_class)()
    for method in (generator.fingerprints, generator.counts, generator.sparse_fingerprints, generator.sparse_counts):
        with pytest.raises(TypeError) as e:
            method(molecules)
        if message is not None:
            assert str(e.value) == message
        assert e.value.__notes__ == ["while processing 'molecules'"]
    assert isinstance(generator.fingerprints((Molecule.from_smiles("C"),)), brevantis.FingerprintBatch)


def test_feature_pattern_invariants():
    from brevantis import MorganAtomInvariantsGenerator, MorganFingerprintGenerator, parse_smarts

    molecules = [Molecule.from_smiles(s) for s in ("c1ccccc1O", "CC(=O)O", "NCCCl")]
    params = MorganParams(radius=1)

    def bits(atom_invariants):
        generator = MorganFingerprintGenerator(params=params, atom_invariants=atom_invariants)
        return [fp.on_bits() for fp in generator.fingerprints(molecules)]

    # None and no argument name the built-in patterns, the same as the
    # feature choice of a single call.
    builtin = bits(MorganAtomInvariantsGenerator.features())
    assert builtin == bits(MorganAtomInvariantsGenerator.features(None))
    assert builtin == [
        m.fingerprint_morgan_with_params(
            MorganFingerprintParams(generator=params, invariants=MorganInvariants.features())
        , None).on_bits()
        for m in molecules
    ]
    assert builtin != bits(MorganAtomInvariantsGenerator.connectivity())
    assert bits(None) == bits(MorganAtomInvariantsGenerator.connectivity())
    assert bits(MorganAtomInvariantsGenerator.connectivity(False)) == bits(
        MorganAtomInvariantsGenerator.connectivity(include_ring_membership=False)
    )

    # Own patterns: a halogen pattern tells the chloride's carbon chain
    # apart only through the chlorine; an empty list gives every atom 0.
    halogen = parse_smarts("[Cl]")
    own = bits(MorganAtomInvariantsGenerator.features([halogen]))
    assert own != builtin and own != bits(MorganAtomInvariantsGenerator.features([]))
    assert own == bits(MorganAtomInvariantsGenerator.features(patterns=(halogen,)))

    for bad, note in (("[Cl]", "patterns"), ([halogen, 5], "patterns"), (7, "patterns")):
        with pytest.raises(TypeError) as e:
            MorganAtomInvariantsGenerator.features(bad)
        assert any(note in n for n in getattr(e.value, "__notes__", [])), e.value
    with pytest.raises(TypeError):
        MorganAtomInvariantsGenerator()
    with pytest.raises(TypeError):
        MorganAtomInvariantsGenerator.atom_pair()
    with pytest.raises(TypeError):
        MorganFingerprintGenerator(atom_invariants=MorganInvariants.features())


def test_feature_patterns_in_generator_json():
    from brevantis import MorganAtomInvariantsGenerator, MorganFingerprintGenerator, parse_smarts

    def member(generator):
        text = generator.to_json()
        start = text.index('"atomInvariantsGenerator"')
        return text[start:text.index("}", start) + 1]

    own = MorganFingerprintGenerator(
        atom_invariants=MorganAtomInvariantsGenerator.features([parse_smarts("[#8]"), parse_smarts("C/C=C/C")])
    )
    assert member(own) == (
        '"atomInvariantsGenerator":{"type":"MorganFeatureAtomInvGenerator",'
        '"patternSMARTS":["[#8]","C\\/C=C\\/C"]}'
    )
    back = MorganFingerprintGenerator.from_json(own.to_json())
    assert back.to_json() == own.to_json()
    molecules = [Molecule.from_smiles("CC=CCO")]
    assert [f.on_bits() for f in back.fingerprints(molecules)] == [f.on_bits() for f in own.fingerprints(molecules)]

    empty = MorganFingerprintGenerator(atom_invariants=MorganAtomInvariantsGenerator.features([]))
    assert member(empty).endswith('"patternSMARTS":""}')
    builtin = MorganFingerprintGenerator(atom_invariants=MorganAtomInvariantsGenerator.features())
    assert member(builtin) == '"atomInvariantsGenerator":{"type":"MorganFeatureAtomInvGenerator"}'

    # A syntax fault drops its pattern; the rest are kept.
    text = own.to_json().replace('"[#8]"', '"[C"')
    assert '"patternSMARTS":["C\\/C=C\\/C"]' in MorganFingerprintGenerator.from_json(text).to_json()


def test_generator_runs_report_an_unprepared_molecule_before_failing_computations():
    # An empty folded width fails every prepared molecule's computation; the
    # molecule straight from the builder, without valences and last in the
    # list, still decides the error, whatever the thread count.
    builder = brevantis.MoleculeBuilder.new()
    for symbol in "CCO":
        builder.add_atom(brevantis.AtomSpec(brevantis.Element.from_symbol(symbol)))
    molecules = [Molecule.from_smiles(s) for s in ("CCO", "c1ccccc1O", "CC(=O)N")] + [builder.build()]
    morgan = brevantis.MorganFingerprintGenerator()
    morgan.settings().set_fp_size(0)
    torsion = brevantis.TopologicalTorsionFingerprintGenerator()
    torsion.settings().set_fp_size(0)
    for generator, prefix, error in ((morgan, "Morgan", brevantis.MorganReadError),
                                     (torsion, "Topological Torsion", brevantis.TopologicalTorsionReadError)):
        for threads in (1, 2, 4, -2147483648):
            with pytest.raises(error) as e:
                generator.fingerprints(molecules, num_threads=threads)
            assert str(e.value) == (
                f"{prefix} preparation failed: Fingerprint preparation requires a valid prepared valence assignment"
            ), threads
        with pytest.raises(error) as e:
            generator.counts(molecules[:3], num_threads=2)
        assert str(e.value).startswith(f"{prefix} generation failed: ")


@pytest.mark.parametrize(
    "method, params",
    [(f"fingerprint_{kind}{form}_with_params", cls) for kind, cls in
     [("morgan", brevantis.MorganFingerprintParams), ("atom_pair", brevantis.AtomPairFingerprintParams),
      ("topological_torsion", brevantis.TopologicalTorsionFingerprintParams)]
     for form in ["", "_count", "_sparse", "_sparse_count"]],
)
def test_the_collector_argument_is_required_but_may_be_none(method, params):
    mol = Molecule.from_smiles("CCOc1ccccc1")
    call = getattr(mol, method)
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'additional_output'"):
        call(params())
    value = (lambda fp: fp.on_bits()) if "count" not in method else (lambda fp: fp.nonzero_elements())
    assert value(call(params(), None)) == value(call(params=params(), additional_output=None))
    assert call.__text_signature__ == "($self, params, additional_output)"


def test_torsion_ids_take_the_atom_count():
    mol = Molecule.from_smiles("CCCCC")
    with pytest.raises(TypeError, match="torsion_atom_count"):
        mol.topological_torsion_ids_with_params()
    assert mol.topological_torsion_ids_with_params(4) == mol.topological_torsion_ids()
    assert len(mol.topological_torsion_ids_with_params(5)) == 1
