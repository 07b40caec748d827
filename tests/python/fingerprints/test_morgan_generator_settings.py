import gc
import json

import pytest

import brevantis
from brevantis import (
    AtomPairAtomInvariantsGenerator,
    MorganAtomInvariantsGenerator,
    MorganBondInvariantsGenerator,
    MorganFingerprintGenerator,
    MorganParams,
    MorganSettings,
    Molecule,
)

DEFAULT_INFO = (
    "Common arguments : countSimulation=0 fpSize=2048 bitsPerFeature=1 includeChirality=0 --- "
    "MorganArguments onlyNonzeroInvariants=0 radius=3 --- MorganEnvironmentGenerator --- "
    "MorganInvariantGenerator includeRingMembership=1 --- MorganInvariantGenerator useBondTypes=1 useChirality=0"
)

# Double, triple and aromatic bonds, so that bond types change the environments.
MOLECULES = ["C=CC#N", "c1ccccc1C(=O)O", "CC(C)=NO"]


def bits(generator, smiles=MOLECULES):
    return [fp.on_bits() for fp in generator.fingerprints([Molecule.from_smiles(s) for s in smiles])]


def bond_member(generator):
    return json.loads(generator.to_json())["bondInvariantsGenerator"]


def test_bond_invariants_provider():
    flags = MorganBondInvariantsGenerator()
    assert (flags.use_bond_types, flags.include_chirality) == (True, False)
    assert type(MorganBondInvariantsGenerator.new(use_bond_types=False)) is MorganBondInvariantsGenerator
    assert MorganBondInvariantsGenerator.__doc__ == (
        "Immutable explicit bond-provider flags, captured independently of live settings."
    )

    # Without a provider the options' flags are taken; a provider overrides
    # them, while the view's params still report the options.
    no_types = MorganParams(use_bond_types=False)
    plain = MorganFingerprintGenerator(params=no_types)
    overridden = MorganFingerprintGenerator(params=no_types, bond_invariants=MorganBondInvariantsGenerator())
    assert bond_member(plain) == {"type": "MorganBondInvGenerator", "useBondTypes": "false", "useChirality": "false"}
    assert bond_member(overridden)["useBondTypes"] == "true"
    assert plain.settings().params().use_bond_types is False
    assert overridden.settings().params().use_bond_types is False
    assert bits(overridden) == bits(MorganFingerprintGenerator())
    assert bits(plain) != bits(overridden)
    chiral = MorganFingerprintGenerator(bond_invariants=MorganBondInvariantsGenerator(include_chirality=True))
    assert bond_member(chiral)["useChirality"] == "true"
    assert "useBondTypes=1 useChirality=1" in chiral.info_string()

    # The generator keeps its own copy of the flags.
    flags = MorganBondInvariantsGenerator(use_bond_types=False)
    generator = MorganFingerprintGenerator.new(bond_invariants=flags)
    flags.use_bond_types = True
    assert flags.use_bond_types is True
    assert bond_member(generator)["useBondTypes"] == "false"

    with pytest.raises(TypeError) as e:
        flags.use_bond_types = 1
    assert "while processing 'value'" in e.value.__notes__
    assert flags.use_bond_types is True
    with pytest.raises(TypeError) as e:
        MorganFingerprintGenerator(bond_invariants=MorganParams())
    assert e.value.__notes__ == ["while processing 'bond_invariants'"]
    with pytest.raises(TypeError):
        MorganBondInvariantsGenerator(True)


def test_description_and_text_form():
    generator = MorganFingerprintGenerator()
    assert generator.info_string() == DEFAULT_INFO
    assert repr(generator) == f"MorganFingerprintGenerator({DEFAULT_INFO})"
    assert MorganFingerprintGenerator.__text_signature__ == "(*, params=None, atom_invariants=None, bond_invariants=None)"
    assert MorganFingerprintGenerator.__doc__ == (
        "Reusable Morgan fingerprint generator. settings() is a live view; later edits affect subsequent calls, "
        "not previously returned fingerprints."
    )

    cases = [
        (MorganAtomInvariantsGenerator.atom_pair(AtomPairAtomInvariantsGenerator(include_chirality=True)),
         "AtomPairInvariantGenerator topologicalTorsionCorrection=0 --- "),
        (MorganAtomInvariantsGenerator.features(), "MorganFeatureInvariantGenerator --- "),
        (MorganAtomInvariantsGenerator.features([]), "MorganFeatureInvariantGenerator --- "),
        (MorganAtomInvariantsGenerator.connectivity(False), "MorganInvariantGenerator includeRingMembership=0 --- "),
    ]
    for provider, part in cases:
        text = MorganFingerprintGenerator(atom_invariants=provider).info_string()
        assert f"MorganEnvironmentGenerator --- {part}MorganInvariantGenerator useBondTypes" in text

    options = MorganParams(radius=2, fp_size=64, bits_per_feature=3, count_simulation=True,
                           include_chirality=True, only_nonzero_invariants=True)
    assert MorganFingerprintGenerator(params=options).info_string().startswith(
        "Common arguments : countSimulation=1 fpSize=64 bitsPerFeature=3 includeChirality=1 --- "
        "MorganArguments onlyNonzeroInvariants=1 radius=2 --- "
    )

    document = json.loads(generator.to_json())
    del document["atomInvariantsGenerator"], document["bondInvariantsGenerator"]
    bare = MorganFingerprintGenerator.from_json(json.dumps(document))
    assert bare.info_string().endswith("No atom invariants generator --- No bond invariants generator")
    assert "atomInvariantsGenerator" not in bare.to_json() and "bondInvariantsGenerator" not in bare.to_json()


def test_settings_views_share_the_generator():
    generator = MorganFingerprintGenerator(params=MorganParams(radius=2))
    first, second = generator.settings(), generator.settings()
    assert type(first) is MorganSettings and first is not second
    assert first.radius == 2
    second.radius = 3
    assert first.radius == 3 and "radius=3" in generator.info_string()
    assert bits(generator) == bits(MorganFingerprintGenerator())
    first.set_radius(1)
    assert second.radius == 1 and bits(generator) == bits(MorganFingerprintGenerator(params=MorganParams(radius=1)))

    # The common chirality flag only: the bond invariants keep theirs.
    first.set_include_chirality(True)
    document = json.loads(generator.to_json())
    assert document["fingerprintArguments"]["includeChirality"] == "true"
    assert document["bondInvariantsGenerator"]["useChirality"] == "false"

    view = generator.settings()
    for name, value, default in (
        ("fp_size", 0, 2048), ("bits_per_feature", 0, 1), ("count_bounds", [4, 1, 4], [1, 2, 4, 8]),
        ("count_simulation", True, False), ("only_nonzero_invariants", True, False),
        ("include_redundant_environments", True, False),
    ):
        getattr(view, "set_" + name)(value=value)
        assert getattr(second, name) == value
        setattr(second, name, default)
        assert getattr(view, name) == default
    view.count_bounds = ()
    assert view.count_bounds == [] and '"countBounds":""' in generator.to_json()
    bounds = view.count_bounds
    bounds.append(3)
    assert view.count_bounds == []

    # params: an independent copy of the live settings and the options.
    built = MorganFingerprintGenerator(params=MorganParams(include_ring_membership=False, count_bounds=[2]))
    snapshot = built.settings().params()
    assert type(snapshot) is MorganParams
    assert (snapshot.radius, snapshot.count_bounds, snapshot.include_ring_membership) == (3, [2], False)
    snapshot.radius = 9
    assert built.settings().radius == 3


def test_settings_view_refusals_change_nothing():
    view = MorganFingerprintGenerator().settings()
    cases = [
        (lambda: view.set_radius(-1), OverflowError, "number too small to fit in target type"),
        (lambda: view.set_fp_size(2**32), OverflowError, "number too large to fit in target type"),
        (lambda: view.set_count_simulation(1), TypeError, "'int' object is not an instance of 'bool'"),
        (lambda: view.set_count_bounds("12"), TypeError, None),
        (lambda: setattr(view, "count_bounds", None), TypeError, None),
        (lambda: setattr(view, "radius", 2.0), TypeError, None),
        (lambda: setattr(view, "include_chirality", 0), TypeError, None),
    ]
    for call, error, message in cases:
        with pytest.raises(error) as e:
            call()
        assert e.value.__notes__ == ["while processing 'value'"]
        if message is not None:
            assert str(e.value) == message
    assert (view.radius, view.fp_size, view.count_bounds, view.count_simulation) == (3, 2048, [1, 2, 4, 8], False)

    with pytest.raises(AttributeError):
        view.radii = 2
    with pytest.raises(AttributeError, match="^property has no deleter$"):
        del view.radius
    with pytest.raises(TypeError):
        MorganSettings()
    with pytest.raises(TypeError):
        view.set_radius()


def test_construction_checks_and_views_outliving_the_generator():
    with pytest.raises(brevantis.MorganReadError) as e:
        MorganFingerprintGenerator(params=MorganParams(bits_per_feature=0))
    assert str(e.value) == "Morgan generation failed: Morgan fingerprint error: pre-condition violation: " \
                           "numBitsPerFeature must be >0"
    with pytest.raises(brevantis.MorganReadError, match="bad count bounds provided$"):
        MorganFingerprintGenerator(params=MorganParams(count_simulation=True, count_bounds=[]))

    # The view accepts what construction refuses; the next run reports it.
    generator = MorganFingerprintGenerator()
    view = generator.settings()
    view.set_count_bounds([])
    view.count_simulation = True
    with pytest.raises(brevantis.MorganReadError):
        bits(generator)

    del generator
    gc.collect()
    view.radius = 1
    assert view.radius == 1 and view.params().radius == 1


def test_feature_patterns_held_by_a_writer():
    query = brevantis.parse_smarts("[#8]")
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$") as e:
        brevantis._binding_borrow_probe(query, True, lambda: MorganAtomInvariantsGenerator.features([query]))
    assert not getattr(e.value, "__notes__", None)
    # Conversion faults of the sequence itself still name the argument.
    with pytest.raises(TypeError) as e:
        MorganAtomInvariantsGenerator.features([query, 5])
    assert e.value.__notes__ == ["while processing 'patterns'"]


def test_options_description_and_count_bounds():
    assert MorganParams().info_string() == "MorganArguments onlyNonzeroInvariants=0 radius=3"
    assert MorganParams(radius=2, only_nonzero_invariants=True, fp_size=8).info_string() == (
        "MorganArguments onlyNonzeroInvariants=1 radius=2"
    )
    # The thresholds are never absent: None stands for the default four.
    assert MorganParams().count_bounds == MorganParams(count_bounds=None).count_bounds == [1, 2, 4, 8]
    options = MorganParams(count_bounds=(3, 1, 3))
    assert options.count_bounds == [3, 1, 3]
    options.count_bounds = None
    assert options.count_bounds == [1, 2, 4, 8]
    options.count_bounds = []
    assert options.count_bounds == [] and options.with_json(options.to_json()).count_bounds == []


def test_invariant_selections_compare_by_form():
    from brevantis import MorganInvariants

    connectivity, features = MorganInvariants.connectivity(), MorganInvariants.features()
    assert connectivity == MorganInvariants.connectivity() and features == MorganInvariants.features()
    assert connectivity != features and not connectivity == features
    assert (connectivity == "connectivity") is False
    for refused in (lambda: connectivity < features, lambda: hash(connectivity), lambda: MorganInvariants(),
                    lambda: MorganInvariants.features(1)):
        with pytest.raises(TypeError):
            refused()


def test_call_selections():
    from brevantis import MorganCallParams

    names = ("from_atoms", "ignore_atoms", "custom_atom_invariants", "custom_bond_invariants", "conformer_id")
    values = lambda p: tuple(getattr(p, n) for n in names)  # noqa: E731
    assert values(MorganCallParams()) == (None, None, None, None, -1)
    given = dict(from_atoms=(3, 1, 3), ignore_atoms=[], custom_atom_invariants=range(2), conformer_id=-5)
    made = MorganCallParams.new(**given)
    assert values(made) == values(MorganCallParams(**given)) == ([3, 1, 3], [], [0, 1], None, -5)

    assert type(made) is MorganCallParams
    for keyword, value, error in (("conformer_id", None, TypeError), ("conformer_id", 2**31, OverflowError),
                                  ("ignore_atoms", "12", TypeError), ("from_atoms", [1, -1], OverflowError)):
        with pytest.raises(error) as e:
            MorganCallParams.new(**{keyword: value})
        assert e.value.__notes__ == [f"while processing '{keyword}'"]
    with pytest.raises(TypeError):
        MorganCallParams([1])
