import random
import threading
import time

import pytest

import brevantis
from brevantis import Molecule, StereoisomerOptions, StereoisomerRandomSource


def canon(smiles):
    return Molecule.from_smiles(smiles).to_smiles()


def isomer_smiles(iterator):
    return [m.to_smiles() for m in iterator]


# (input, count, hand-written stereoisomers when all are enumerated uniquely)
ISOMER_TABLE = [
    ("CCO", 1, ["CCO"]),
    ("CC(O)CC", 2, ["C[C@H](O)CC", "C[C@@H](O)CC"]),
    # Four configurations, three molecules: the meso form (written here with
    # like marks along the chain) and the two enantiomers.
    (
        "OC(=O)C(O)C(O)C(=O)O",
        4,
        [
            "OC(=O)[C@H](O)[C@H](O)C(=O)O",
            "OC(=O)[C@H](O)[C@@H](O)C(=O)O",
            "OC(=O)[C@@H](O)[C@H](O)C(=O)O",
        ],
    ),
    ("CC(Br)C(Br)C", 4, ["C[C@H](Br)[C@H](Br)C", "C[C@H](Br)[C@@H](Br)C", "C[C@@H](Br)[C@H](Br)C"]),
    (
        "CC=CC(C)O",
        4,
        ["C/C=C/[C@H](C)O", "C/C=C/[C@@H](C)O", "C/C=C\\[C@H](C)O", "C/C=C\\[C@@H](C)O"],
    ),
    ("CC1CCC(C)CC1", 4, ["C[C@H]1CC[C@@H](C)CC1", "C[C@H]1CC[C@H](C)CC1"]),
    ("CC1CC1C", 4, ["C[C@H]1C[C@H]1C", "C[C@H]1C[C@@H]1C", "C[C@@H]1C[C@H]1C"]),
    # The NH of an imine or amidine has no atom to refer cis and trans to;
    # an N-substituted imine has.
    ("CC(=N)c1ccccc1", 1, ["CC(=N)c1ccccc1"]),
    ("NC(=N)c1ccccc1", 1, ["NC(=N)c1ccccc1"]),
    ("CC(=NC)c1ccccc1", 2, ["C/C(=N/C)c1ccccc1", "C/C(=N\\C)c1ccccc1"]),
    # A double bond leaving a ring between two like ring neighbours is
    # stereogenic only with the centre across the ring, and that centre only
    # with it: four configurations, two enantiomers.
    ("CC=C1CCC(C)CC1", 4, ["C/C=C1/CC[C@H](C)CC1", "C/C=C1\\CC[C@H](C)CC1"]),
    ("CC1CCC(=NO)CC1", 4, ["C[C@H]1CC/C(=N/O)CC1", "C[C@H]1CC/C(=N\\O)CC1"]),
    ("CC=C1CC(C)C1", 4, ["C/C=C1/C[C@H](C)C1", "C/C=C1\\C[C@H](C)C1"]),
    # Two such bonds across a ring are stereogenic only together. Taking the
    # ring as flat, both double bonds lie in its plane, which is then a
    # mirror plane of either isomer: no enantiomers, but two diastereomers,
    # the two substituents on the same ring branch or on opposite ones (four
    # configurations, each molecule reached by swapping both sides at once).
    ("CC=C1CCC(=CC)CC1", 4, ["C/C=C1/CC/C(=C/C)CC1", "C/C=C1/CC/C(=C\\C)CC1"]),
    ("CC=C1CC(=CC)C1", 4, ["C/C=C1/C/C(=C/C)C1", "C/C=C1/C/C(=C\\C)C1"]),
    ("ON=C1CCC(=NO)CC1", 4, ["O/N=C1/CC/C(=N/O)CC1", "O/N=C1/CC/C(=N\\O)CC1"]),
    ("ON=C1CCC(=CC)CC1", 4, ["O/N=C1/CC/C(=C/C)CC1", "O/N=C1/CC/C(=C\\C)CC1"]),
    # Unlike ends: the pair's texts must not depend on which end the atom
    # order reaches first.
    ("CC=C1CC(F)(F)C(=CC)C(F)(F)C1", 4, ["C/C=C1/CC(F)(F)/C(=C/C)C(F)(F)C1", "C/C=C1/CC(F)(F)/C(=C\\C)C(F)(F)C1"]),
    # The far end's two substituents differ: sides are told against one.
    ("ClC(C)=C1CCC(=CC)CC1", 4, ["C/C=C1/CC/C(=C(/C)Cl)CC1", "C/C=C1/CC/C(=C(\\C)Cl)CC1"]),
    # Across an odd ring, or off the opposite place, each is a centre alone.
    (
        "CC=C1CCCC(C)C1",
        4,
        ["C/C=C1/CCC[C@H](C)C1", "C/C=C1/CCC[C@@H](C)C1", "C/C=C1\\CCC[C@H](C)C1", "C/C=C1\\CCC[C@@H](C)C1"],
    ),
    # Three-coordinate phosphorus is a centre while pyramidal; at a double
    # bond it is planar and only the P=N bond varies.
    ("CCP(C)c1ccccc1", 2, ["CC[P@](C)c1ccccc1", "CC[P@@](C)c1ccccc1"]),
    ("CO[P+]([O-])=NC", 2, ["C/N=[P+](/[O-])OC", "C/N=[P+](\\[O-])OC"]),
]


@pytest.mark.parametrize("smiles,count,expected", ISOMER_TABLE)
def test_isomers_and_counts(smiles, count, expected):
    m = Molecule.from_smiles(smiles)
    assert m.stereoisomer_count() == count
    it = m.enumerate_stereoisomers()
    got = isomer_smiles(it)
    assert len(got) == len(set(got))
    assert set(got) == {canon(s) for s in expected}
    assert it.yielded_count == len(got)
    assert it.next() is None
    assert m.to_smiles() == canon(smiles)


@pytest.mark.parametrize(
    "smiles",
    [
        # Bridgehead amine nitrogens, held by a ring fused across them, that
        # the smallest rings alone do not show as bridgeheads.
        "C1C2CC3C1C1CN3C21",
        "CCC1CC2CC3c4[nH]c5ccccc5c4CCN(C2)C13",
        "CCC1CC2CN3CCc4c([nH]c5ccccc45)C(C(=O)OC)(C2)C13",
    ],
)
def test_held_nitrogen_marks_read_back_whatever_the_atom_order(smiles):
    texts = isomer_smiles(Molecule.from_smiles(smiles).enumerate_stereoisomers())
    assert any("[N@" in text for text in texts)
    for text in texts:
        again = Molecule.from_smiles(text)
        assert again.to_smiles() == text
        assert {canon(r) for r in again.to_random_smiles(12, 3)} == {text}


@pytest.mark.parametrize("smiles", [row[0] for row in ISOMER_TABLE])
def test_isomers_read_back_whatever_the_atom_order(smiles):
    for isomer in Molecule.from_smiles(smiles).enumerate_stereoisomers():
        text = isomer.to_smiles()
        again = Molecule.from_smiles(text)
        assert again.to_smiles() == text
        assert {canon(r) for r in again.to_random_smiles(12, 3)} == {text}


@pytest.mark.parametrize(
    "same_branch,other_spelling,opposite_branches,one_marked",
    [
        (
            "C/C=C1/CC/C(=C/C)CC1",
            "C/C=C1\\CC/C(=C\\C)CC1",
            "C/C=C1/CC/C(=C\\C)CC1",
            "C/C=C1/CCC(=CC)CC1",
        ),
        ("C/C=C1/C/C(=C/C)C1", "C/C=C1\\C/C(=C\\C)C1", "C/C=C1/C/C(=C\\C)C1", "C/C=C1/CC(=CC)C1"),
    ],
)
def test_ylidene_pairs_across_a_ring(same_branch, other_spelling, opposite_branches, one_marked):
    # Both methyls on the ring-closure branch, and both on the branch
    # written first: one molecule, one canonical text.
    assert canon(same_branch) == canon(other_spelling)
    assert canon(same_branch) != canon(opposite_branches)
    # A bond whose partner across the ring is unmarked has no stereo.
    assert "/" not in canon(one_marked) and "\\" not in canon(one_marked)


def test_unique_drops_repeated_texts():
    # Ring stereo of 1,4-dimethylcyclohexane: four configurations, two
    # distinct molecules (cis and trans).
    m = Molecule.from_smiles("CC1CCC(C)CC1")
    every = isomer_smiles(m.enumerate_stereoisomers_with_options(StereoisomerOptions(unique=False)))
    assert len(every) == 4
    assert len(set(every)) == 2


def test_only_unassigned_keeps_given_centres():
    m = Molecule.from_smiles("C[C@H](O)C(O)CC")
    assert m.stereoisomer_count() == 2
    kept = isomer_smiles(m.enumerate_stereoisomers())
    assert set(kept) == {canon("C[C@H](O)[C@H](O)CC"), canon("C[C@H](O)[C@@H](O)CC")}
    every = StereoisomerOptions(only_unassigned=False)
    assert m.stereoisomer_count_with_options(every) == 4
    assert len(isomer_smiles(m.enumerate_stereoisomers_with_options(every))) == 4


def test_stereo_groups_vary_as_units():
    m = Molecule.from_smiles("C[C@H](O)[C@@H](O)CC |&1:1,3|")
    assert m.stereoisomer_count() == 2
    got = set(isomer_smiles(m.enumerate_stereoisomers()))
    assert got == {canon("C[C@H](O)[C@@H](O)CC"), canon("C[C@@H](O)[C@H](O)CC")}
    only_groups = StereoisomerOptions(only_stereo_groups=True)
    assert m.stereoisomer_count_with_options(only_groups) == 2


def test_max_isomers_samples_reproducibly():
    m = Molecule.from_smiles("CC(O)C(O)C(O)C(O)C")
    opts = StereoisomerOptions(max_isomers=3, random_source=7)
    first = isomer_smiles(m.enumerate_stereoisomers_with_options(opts))
    assert len(first) == 3
    assert first == isomer_smiles(m.enumerate_stereoisomers_with_options(opts))
    # The native seeded generator draws exactly the bits Python's does.
    seeded = StereoisomerOptions(max_isomers=3, random_source=StereoisomerRandomSource.from_integer_seed(7))
    assert isomer_smiles(m.enumerate_stereoisomers_with_options(seeded)) == first
    generator = StereoisomerOptions(max_isomers=3, random_source=random.Random(7))
    assert isomer_smiles(m.enumerate_stereoisomers_with_options(generator)) == first
    big_seed = StereoisomerRandomSource.from_integer_seed(-(2**100 + 5))
    assert isomer_smiles(
        m.enumerate_stereoisomers_with_options(StereoisomerOptions(max_isomers=3, random_source=big_seed))
    ) == isomer_smiles(
        m.enumerate_stereoisomers_with_options(StereoisomerOptions(max_isomers=3, random_source=2**100 + 5))
    )
    # Without a source the seed is Python's hash of the sorted (degree,
    # atomic number) pairs.
    pairs = sorted((m.atom(i).degree(), m.atom(i).atomic_number()) for i in range(m.num_atoms()))
    hashed = StereoisomerOptions(max_isomers=3, random_source=hash(tuple(pairs)))
    default = isomer_smiles(m.enumerate_stereoisomers_with_options(StereoisomerOptions(max_isomers=3)))
    assert default == isomer_smiles(m.enumerate_stereoisomers_with_options(hashed))


def test_random_bits_callbacks():
    m = Molecule.from_smiles("CC(O)C(O)C(O)CC")
    opts = StereoisomerOptions(max_isomers=2)
    # A source that repeats itself ends the enumeration instead of looping.
    stuck = list(m.enumerate_stereoisomers_with_random_bits(opts, lambda n: 0))
    assert len(stuck) == 1
    # Values wider than asked for choose by their low bits.
    wide = list(m.enumerate_stereoisomers_with_random_bits(opts, lambda n: 1 << 40))
    assert len(wide) == 1

    def failing(n):
        raise ValueError("no bits today")

    with pytest.raises(brevantis.EnumerationRunError) as raised:
        next(iter(m.enumerate_stereoisomers_with_random_bits(opts, failing)))
    chain = raised.value
    while chain.__cause__ is not None:
        chain = chain.__cause__
    assert isinstance(chain, ValueError)
    assert "random bit source failed for 3 centers: ValueError: no bits today" in str(raised.value)

    it = m.enumerate_stereoisomers_with_options(
        StereoisomerOptions(max_isomers=2, random_source=StereoisomerRandomSource.from_random_bits(lambda n: -1))
    )
    with pytest.raises(brevantis.EnumerationRunError):
        it.next()
    assert it.next() is None


def test_the_iterator_is_refused_to_its_own_random_source():
    m = Molecule.from_smiles("CC(O)C(O)C(O)CC")
    seen = []

    def reentrant(n):
        for step in (lambda: next(it), lambda: it.yielded_count, lambda: repr(it)):
            try:
                step()
            except RuntimeError as e:
                seen.append(str(e))
        return 5

    it = m.enumerate_stereoisomers_with_random_bits(StereoisomerOptions(max_isomers=2), reentrant)
    assert it.next() is not None
    assert seen == ["Already borrowed", "Already mutably borrowed", "Already mutably borrowed"]


POISONED = "poisoned lock: another task failed inside"


def lock_failure_fields(e):
    return (type(e), str(e), e.domain, e.kind, e.context, e.reason)


def lock_failure(context):
    return (
        RuntimeError,
        f"stereoisomer binding lock poisoned during {context}: {POISONED}",
        "stereoisomers",
        "BindingLockPoisoned",
        context,
        POISONED,
    )


def test_a_poisoned_iterator_lock_is_reported():
    it = Molecule.from_smiles("CC(O)C(O)C(O)CC").enumerate_stereoisomers()
    assert it.next() is not None
    brevantis._stereoisomer_poison_lock_probe(it)
    for step, context in [
        (it.next, "iterator.next"),
        (lambda: next(it), "iterator.next"),
        (lambda: it.yielded_count, "iterator.yielded_count"),
        (lambda: repr(it), "iterator.yielded_count"),
    ]:
        with pytest.raises(RuntimeError) as raised:
            step()
        assert lock_failure_fields(raised.value) == lock_failure(context)
        assert raised.value.__cause__ is None


def test_a_poisoned_source_slot_keeps_the_callables_exception():
    def failing(n):
        raise ValueError("no bits today")

    source = StereoisomerRandomSource.from_random_bits(failing)
    brevantis._stereoisomer_poison_lock_probe(source)
    m = Molecule.from_smiles("CC(O)C(O)C(O)CC")
    it = m.enumerate_stereoisomers_with_options(StereoisomerOptions(max_isomers=2, random_source=source))
    with pytest.raises(brevantis.EnumerationRunError) as raised:
        it.next()
    assert str(raised.value).endswith(
        "random bit source failed for 3 centers: " + lock_failure("callback exception capture")[1]
    )
    chain = [raised.value]
    while chain[-1].__cause__ is not None:
        chain.append(chain[-1].__cause__)
    retrieval, capture, original = chain[-3:]
    assert lock_failure_fields(retrieval) == lock_failure("callback exception retrieval")
    assert lock_failure_fields(capture) == lock_failure("callback exception capture")
    assert isinstance(original, ValueError)
    with pytest.raises(TypeError):
        brevantis._stereoisomer_poison_lock_probe(StereoisomerRandomSource.from_integer_seed(1))


def test_a_shared_source_serves_threads():
    # The callable lets the interpreter go while it sleeps, so the other
    # thread meets the source busy.
    def slow(n):
        time.sleep(0.01)
        return random.getrandbits(n)

    opts = StereoisomerOptions(max_isomers=3, random_source=StereoisomerRandomSource.from_random_bits(slow))
    m = Molecule.from_smiles("CC(O)C(O)C(O)C(O)C")
    counts = []

    def run():
        counts.append(len(list(m.enumerate_stereoisomers_with_options(opts))))

    threads = [threading.Thread(target=run, daemon=True) for _ in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=30)
    assert not any(t.is_alive() for t in threads)
    assert counts == [3, 3]


@pytest.mark.parametrize("make", [StereoisomerOptions, brevantis.PotentialStereoParams])
def test_option_texts_are_refused_while_the_object_is_exclusively_borrowed(make):
    options = make()

    def shown():
        try:
            return repr(options)
        except RuntimeError as refused:
            return str(refused)

    assert brevantis._binding_borrow_probe(options, True, shown) == "Already mutably borrowed"
    assert brevantis._binding_borrow_probe(options, False, shown) == repr(options)


def test_options_and_sources_display():
    assert repr(StereoisomerOptions.default()) == repr(StereoisomerOptions())
    assert repr(StereoisomerOptions()) == (
        "StereoisomerOptions(try_embedding=false, only_unassigned=true, max_isomers=1024, "
        "random_source=None, unique=true, only_stereo_groups=false)"
    )
    assert repr(StereoisomerRandomSource.from_integer_seed(-7)) == "StereoisomerRandomSource(IntegerSeed(-7))"
    big = StereoisomerRandomSource.from_integer_seed(2**100)
    assert repr(big) == f"StereoisomerRandomSource(IntegerSeed({2**100}))"
    assert repr(StereoisomerRandomSource.from_random_bits(len)) == "StereoisomerRandomSource(RandomBits(..))"
    with pytest.raises(TypeError):
        StereoisomerRandomSource.from_integer_seed(1.5)


@pytest.mark.parametrize("smiles, plain, embeddable", [
    ("CC(O)CC", 2, 2),
    ("CC=CC", 2, 2),
    ("CC1CCC(C)CC1", 2, 2),
    # the bridgeheads of a bicycle can only be cis to each other
    ("CC1(C)C2CCC1(C)C(=O)C2", 4, 2),
    # memantine: its cage leaves no real centre
    ("CC12CC3CC(C)(C1)CC(N)(C3)C2", 8, 1),
], ids=["secondary alcohol", "alkene", "ring cis/trans", "camphor", "memantine"])
def test_embedding_drops_isomers_no_conformer_can_hold(smiles, plain, embeddable):
    m = Molecule.from_smiles(smiles)
    assert len(list(m.enumerate_stereoisomers())) == plain
    isomers = list(m.enumerate_stereoisomers_with_options(StereoisomerOptions(try_embedding=True)))
    assert len(isomers) == embeddable
    for isomer in isomers:
        # the embedded conformer holds the isomer's own atoms, hydrogens left out
        assert isomer.num_3d_conformers() == 1
        assert len(isomer.conformers_3d()[0].coordinates()) == isomer.num_atoms()


def test_embedded_isomers_do_not_depend_on_the_run():
    options = StereoisomerOptions(try_embedding=True)
    runs = [[(i.to_smiles(), i.conformers_3d()[0].coordinates().tolist())
             for i in Molecule.from_smiles("CC1(C)C2CCC1(C)C(=O)C2").enumerate_stereoisomers_with_options(options)]
            for _ in range(2)]
    assert runs[0] == runs[1]


def test_outputs_carry_stereo_marks():
    m = Molecule.from_smiles("CC(O)CC")
    for isomer in m.enumerate_stereoisomers():
        assert isomer.tetrahedral_stereo()[0].center == 1
        assert isomer.property("_StereochemDone").as_bool()
        assert isomer.properties().is_prop_computed("_StereochemDone")
        assert isomer.property("_MolFileChiralFlag").as_string() == "1"
    # Without anything to vary the one output is the molecule itself, with
    # stored CIP labels dropped.
    labelled = Molecule.from_smiles("C[C@H](O)CC").with_cip_labels()
    (single,) = list(labelled.enumerate_stereoisomers())
    assert single.property("_MolFileChiralFlag") is None
    assert single.atom_property(1, "_CIPCode") is None
    assert labelled.atom_property(1, "_CIPCode") is not None


@pytest.mark.parametrize(
    "smiles,expected",
    [
        ("CCO", []),
        # Neighbours 0, 2, 3 in row order and the hydrogen: listed with the
        # hydrogen last, in the order that keeps the handedness, even where
        # putting it third would give a smaller list ([0, 2, None, 3]).
        ("C[C@H](O)CC", [(1, [0, 2, 3, None])]),
        ("C[C@@H](O)CC", [(1, [0, 3, 2, None])]),
        ("O[C@](F)(Cl)Br", [(1, [0, 2, 3, 4])]),
        ("O[C@@](F)(Cl)Br", [(1, [0, 2, 4, 3])]),
        ("F[C@H](Cl)Br", [(1, [0, 2, 3, None])]),
    ],
)
def test_tetrahedral_stereo(smiles, expected):
    got = Molecule.from_smiles(smiles).tetrahedral_stereo()
    assert [(r.center, r.ligands) for r in got] == expected


@pytest.mark.parametrize(
    "smiles,expected",
    [
        ("CCO", []),
        # Three identical neighbours: a tagged atom is no centre.
        ("C[C@H](C)C", []),
        ("CC(O)CC", [("atom", 1, "atom_tetrahedral", "unspecified")]),
        ("C[C@H](O)CC", [("atom", 1, "atom_tetrahedral", "specified")]),
        ("CC=CC", [("bond", 1, "bond_double", "unspecified")]),
        ("C/C=C/C", [("bond", 1, "bond_double", "specified")]),
        ("CC=C(C)C", []),
        # Ring stereo: each carbon's ring neighbours tie, the ring explains it.
        (
            "CC1CCC(C)CC1",
            [("atom", 1, "atom_tetrahedral", "unspecified"), ("atom", 4, "atom_tetrahedral", "unspecified")],
        ),
        ("CC1CCCCC1", []),
    ],
)
def test_potential_stereo_rows(smiles, expected):
    result = Molecule.from_smiles(smiles).potential_stereo()
    rows = [(r.centered_on.kind, r.centered_on.index, str(r.stereo_type), str(r.specified)) for r in result.stereo]
    assert rows == expected
    assert len(result) == len(expected)
    assert result.cleaned_molecule is None


def test_potential_stereo_descriptor_follows_ranks():
    # Neighbours in row order 0 (C), 2 (O), 3 (CC): ranks put them in another
    # order, so one of the two tags reads the other way round.
    cw = Molecule.from_smiles("C[C@@H](O)CC").potential_stereo().stereo[0]
    ccw = Molecule.from_smiles("C[C@H](O)CC").potential_stereo().stereo[0]
    assert {str(cw.descriptor), str(ccw.descriptor)} == {"tetrahedral_clockwise", "tetrahedral_counterclockwise"}
    assert cw.controlling_atoms == [0, 2, 3]
    assert repr(cw).startswith("PotentialStereoInfo(stereo_type='atom_tetrahedral', specified='specified', "
                               "centered_on=PotentialStereoCenter(kind='atom', index=1)")


@pytest.mark.parametrize(
    "smiles, relations",
    [
        ("C[C@H]1CC[C@@H](C)CC1", [(1, 4, True), (4, 1, True)]),
        ("C[C@H]1CC[C@H](C)CC1", [(1, 4, False), (4, 1, False)]),
        # Three centres of one ring: every pair is related, none to itself.
        (
            "C[C@H]1C[C@H](C)C[C@@H](C)C1",
            [(1, 3, False), (1, 6, True), (3, 1, False), (3, 6, False), (6, 1, True), (6, 3, False)],
        ),
    ],
)
def test_ring_centres_are_related_pairwise(smiles, relations):
    found = Molecule.from_smiles(smiles).potential_stereo().ring_relations
    assert [(r.atom, r.other, r.same_orientation) for r in found] == relations


def test_potential_stereo_cleaning():
    m = Molecule.from_smiles("C[C@H](C)C")
    params = brevantis.PotentialStereoParams(clean=True)
    assert repr(params) == "PotentialStereoParams(clean=true, flag_possible=true, allow_nontetrahedral=true)"
    cleaned = m.potential_stereo_with_params(params).cleaned_molecule
    assert cleaned.to_smiles() == canon("CC(C)C")
    assert repr(Molecule.from_smiles("CCO").potential_stereo()) == "PotentialStereoResult(records=0)"
    unflagged = brevantis.PotentialStereoParams(flag_possible=False)
    assert len(Molecule.from_smiles("CC(O)CC").potential_stereo_with_params(unflagged)) == 0


@pytest.mark.parametrize(
    "smiles,include,expected",
    [
        ("CCO", True, []),
        ("CC(O)CC", False, []),
        ("CC(O)CC", True, [(1, "?")]),
        ("C[C@H](O)CC", False, [(1, "S")]),
        ("C[C@@H](O)CC", False, [(1, "R")]),
        ("C[C@@H](O)C(O)CC", True, [(1, "R"), (3, "?")]),
    ],
)
def test_find_chiral_centers(smiles, include, expected):
    m = Molecule.from_smiles(smiles)
    assert m.find_chiral_centers(include_unassigned=include) == expected
    assert not m.cip_computed()
