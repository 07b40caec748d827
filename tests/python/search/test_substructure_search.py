import pytest

import brevantis
from brevantis import (
    CompiledQuery,
    MatchResult,
    Molecule,
    SmartsWriteParams,
    SmilesWriteParams,
    SubstructMatchParams,
    compile_query,
    parse_smarts,
)

ETHANOL = "CCO"
BENZOIC_ACID = "OC(=O)c1ccccc1"
METHYLAMMONIUM = "C[NH3+]"
ACETATE = "CC(=O)[O-]"
METHYLCYCLOHEXANE = "C1CCCCC1C"


def atom_maps(results):
    return sorted(tuple(m.atom_mapping()) for m in results)


@pytest.mark.parametrize(
    "smarts, smiles, expected",
    [
        # aromatic and aliphatic
        ("c", BENZOIC_ACID, [(3,), (4,), (5,), (6,), (7,), (8,)]),
        ("C", BENZOIC_ACID, [(1,)]),
        ("[#6]", ETHANOL, [(0,), (1,)]),
        ("[Cl]", ETHANOL, []),
        # charges
        ("[N+]", METHYLAMMONIUM, [(1,)]),
        ("[O-]", ACETATE, [(3,)]),
        ("[O-]", BENZOIC_ACID, []),
        ("[+0]", METHYLAMMONIUM, [(0,)]),
        # hydrogen counts
        ("[OH]", ETHANOL, [(2,)]),
        ("[OH]", BENZOIC_ACID, [(0,)]),
        ("[CH2]", ETHANOL, [(1,)]),
        ("[NH3]", METHYLAMMONIUM, [(1,)]),
        # ring membership and ring size
        ("[R]", METHYLCYCLOHEXANE, [(0,), (1,), (2,), (3,), (4,), (5,)]),
        ("[r6]", METHYLCYCLOHEXANE, [(0,), (1,), (2,), (3,), (4,), (5,)]),
        ("[r5]", METHYLCYCLOHEXANE, []),
        ("[C;!R]", METHYLCYCLOHEXANE, [(6,)]),
        ("[R0]", BENZOIC_ACID, [(0,), (1,), (2,)]),
        # degree and total connections
        ("[D3]", METHYLCYCLOHEXANE, [(5,)]),
        ("[D1]", METHYLCYCLOHEXANE, [(6,)]),
        ("[X4]", ETHANOL, [(0,), (1,)]),
        ("[X2]", ETHANOL, [(2,)]),
        # bonds
        ("C=O", ACETATE, [(1, 2)]),
        ("C-O", ETHANOL, [(1, 2)]),
        ("C~O", ACETATE, [(1, 2), (1, 3)]),
        ("C(=O)O", BENZOIC_ACID, [(1, 2, 0)]),
        ("c-C", BENZOIC_ACID, [(3, 1)]),
        # recursive queries
        ("[$(CO)]", ETHANOL, [(1,)]),
        ("[C;$(C=O)]", ACETATE, [(1,)]),
        ("[$([OH]C=O)]", BENZOIC_ACID, [(0,)]),
        ("[$(C=O)]-[$([O-])]", ACETATE, [(1, 3)]),
        ("[!$(C=O);#6]", ACETATE, [(0,)]),
    ],
)
def test_query_table(smarts, smiles, expected):
    query = parse_smarts(smarts)
    molecule = Molecule.from_smiles(smiles)
    assert atom_maps(molecule.substruct_matches(query)) == expected
    assert molecule.has_substruct_match(query) == bool(expected)
    first = molecule.substruct_match(query)
    assert (first is None) == (not expected)
    if first is not None:
        assert tuple(first.atom_mapping()) in expected
    assert atom_maps(molecule.substruct_matches_compiled(compile_query(query))) == expected
    with_params = molecule.substruct_matches_with_params(query, SubstructMatchParams())
    assert atom_maps(with_params) == expected


def test_chirality_counts_only_when_asked():
    query = parse_smarts("N[C@@H](C)C(=O)O")
    same = Molecule.from_smiles("N[C@@H](C)C(=O)O")
    mirror = Molecule.from_smiles("N[C@H](C)C(=O)O")
    chiral = SubstructMatchParams(use_chirality=True)
    for molecule in (same, mirror):
        assert atom_maps(molecule.substruct_matches(query)) == [(0, 1, 2, 3, 4, 5)]
    assert same.has_substruct_match_with_params(query, chiral)
    assert not mirror.has_substruct_match_with_params(query, chiral)
    assert mirror.substruct_match_with_params(query, chiral) is None


# Each molecule with a stereoisomer of opposite configuration.
STEREO_PAIRS = [
    ("F[C@@H](Cl)Br", "F[C@H](Cl)Br"),
    ("C[C@](F)(Cl)Br", "C[C@@](F)(Cl)Br"),
    ("C[C@H]1CCCCO1", "C[C@@H]1CCCCO1"),
    ("F/C=C/Cl", "F/C=C\\Cl"),
    ("C1CCC/C=C\\CC1", "C1CCC/C=C/CC1"),
    ("O/N=C1C(=C\\c2ccccc2)/N2CCC/1CC2", "O\\N=C1C(=C/c2ccccc2)/N2CCC/1CC2"),
]


@pytest.mark.parametrize("smiles, other", STEREO_PAIRS)
def test_stereo_query_matches_every_writing_of_its_configuration(smiles, other):
    molecule = Molecule.from_smiles(smiles)
    opposite = Molecule.from_smiles(other)
    chiral = SubstructMatchParams(use_chirality=True)
    texts = [smiles]
    for root in range(molecule.num_atoms()):
        texts.append(molecule.to_smarts_with_params(SmartsWriteParams(rooted_at_atom=root)))
        texts.append(molecule.to_smiles_with_params(SmilesWriteParams(rooted_at_atom=root)))
    for text in texts:
        query = parse_smarts(text)
        assert molecule.has_substruct_match_with_params(query, chiral), text
        assert not opposite.has_substruct_match_with_params(query, chiral), text
        assert opposite.has_substruct_match(query), text


# Unspecified, specified and non-stereocentre targets under the chirality
# primitives, with chirality taken into account.
CHIRALITY_CASES = [
    ("[C;!@](F)(Cl)Br", "FC(Cl)Br", {}, True),
    ("[C;!@](F)(Cl)Br", "F[C@H](Cl)Br", {}, False),
    ("[C;!@@](F)(Cl)Br", "F[C@@H](Cl)Br", {}, False),
    ("[C;!@@](F)(Cl)Br", "F[C@H](Cl)Br", {}, False),
    ("[CH3;!@]", "CC", {}, True),
    ("[C;!@;!@@](F)(Cl)Br", "FC(Cl)Br", {}, True),
    ("[C;!!@](F)(Cl)Br", "FC(Cl)Br", {}, False),
    ("[C@H](F)(Cl)Br", "F[C@H](Cl)Br", {}, False),
    ("[C@H](F)(Cl)Br", "F[C@@H](Cl)Br", {}, True),
    ("[C@H](F)(Cl)Br", "FC(Cl)Br", {}, False),
    ("[C@H](F)(Cl)Br", "FC(Cl)Br", {"specified_stereo_query_matches_unspecified": True}, True),
    ("[C;!@](F)(Cl)Br", "[C@H](F)(Cl)Br", {"specified_stereo_query_matches_unspecified": True}, False),
]


@pytest.mark.parametrize("smarts, smiles, options, expected", CHIRALITY_CASES)
def test_chirality_primitives(smarts, smiles, options, expected):
    params = SubstructMatchParams(use_chirality=True, **options)
    query = parse_smarts(smarts)
    molecule = Molecule.from_smiles(smiles)
    assert molecule.has_substruct_match_with_params(query, params) == expected


# Counts taken as drawn: "s" asks for the drawn number of heavy neighbours,
# "rb" for the drawn number of ring bonds.
AS_DRAWN_CASES = [
    ("CC(C)C |s:1:*|", "CC(C)C", [(0, 1, 2, 3)]),
    ("CC(C)C |s:1:*|", "CC(C)CC", [(0, 1, 2, 3)]),
    ("CC(C)C |s:1:*|", "CC(C)(C)C", []),
    ("CC |s:0:*|", "CCC", [(0, 1), (1, 2)]),
    ("C1CC1 |rb:0:*,1:*,2:*|", "C1CC1", [(0, 1, 2)]),
    # Every three-membered ring of bicyclobutane holds two atoms with three ring bonds.
    ("C1CC1 |rb:0:*,1:*,2:*|", "C1C2C1C2", []),
    ("C1CC1 |rb:0:*|", "C1C2C1C2", [(0, 1, 2), (1, 2, 3)]),
    ("CC1CC1 |rb:0:*|", "CC1CC1", [(0, 1, 2, 3)]),
    ("CC1CC1 |rb:0:*|", "C1CC12CC2", []),
]


@pytest.mark.parametrize("smarts, smiles, expected", AS_DRAWN_CASES)
def test_counts_taken_as_drawn(smarts, smiles, expected):
    query = parse_smarts(smarts)
    molecule = Molecule.from_smiles(smiles)
    for found in (molecule.substruct_matches(query), molecule.substruct_matches_compiled(compile_query(query))):
        assert sorted(tuple(sorted(m.atom_mapping())) for m in found) == expected


def test_match_limits_and_uniquify():
    ethane = Molecule.from_smiles("CC")
    query = parse_smarts("CC")
    assert len(ethane.substruct_matches(query)) == 1
    both = ethane.substruct_matches_with_params(query, SubstructMatchParams(uniquify=False))
    assert atom_maps(both) == [(0, 1), (1, 0)]
    hexane = Molecule.from_smiles("CCCCCC")
    limited = hexane.substruct_matches_with_params(parse_smarts("C"), SubstructMatchParams(max_matches=2))
    assert len(limited) == 2
    assert len(hexane.substruct_matches(parse_smarts("C"), max_matches=3)) == 3
    with pytest.raises(TypeError, match="mutually exclusive"):
        hexane.substruct_matches(parse_smarts("C"), params=SubstructMatchParams(), max_matches=3)


def test_match_result_values():
    molecule = Molecule.from_smiles(BENZOIC_ACID)
    match = molecule.substruct_match(parse_smarts("C(=O)O"))
    assert match.atom_mapping() == [1, 2, 0]
    assert match.bond_mapping() == [1, 0]
    assert match.atom_pairs() == [(0, 1), (1, 2), (2, 0)]
    assert repr(match) == "MatchResult(atom_mapping=[1, 2, 0], bond_mapping=[1, 0])"
    match.atom_mapping().append(7)
    assert match.atom_mapping() == [1, 2, 0]


@pytest.mark.parametrize(
    "smarts, order",
    [("CCO", [1, 0, 2]), ("CC.O", [0, 1, 2]), ("CCCC", [0, 3, 1, 2]), ("C(C)(C)C", [0, 1, 2, 3]), ("C", [0]), ("", [])],
)
def test_compiled_query_order(smarts, order):
    compiled = compile_query(parse_smarts(smarts))
    assert compiled.atom_order() == order
    assert compiled.num_atoms() == len(order)


def test_compiled_query_is_a_private_copy():
    source = parse_smarts("CCO ethanol")
    compiled = compile_query(source)
    assert repr(compiled) == "CompiledQuery(atoms=3, bonds=2)"
    assert compiled.num_bonds() == 2
    first, second = compiled.query(), compiled.query()
    assert first is not second and first is not source
    assert (first.num_atoms(), first.num_bonds(), first.name()) == (3, 2, "ethanol")
    for smiles in (ETHANOL, "OCCO", "CC"):
        assert atom_maps(Molecule.from_smiles(smiles).substruct_matches_compiled(compiled)) == atom_maps(
            Molecule.from_smiles(smiles).substruct_matches(source)
        )


@pytest.mark.parametrize("bad", ["CCO", None, 5])
def test_query_arguments_must_be_query_objects(bad):
    molecule = Molecule.from_smiles(ETHANOL)
    with pytest.raises(TypeError):
        compile_query(bad)
    with pytest.raises(TypeError):
        molecule.has_substruct_match(bad)
    with pytest.raises(TypeError):
        molecule.substruct_matches_compiled(parse_smarts("C") if bad is None else bad)
    with pytest.raises(TypeError):
        molecule.substruct_matches_with_params(parse_smarts("C"), bad)


@pytest.mark.parametrize("cls", [CompiledQuery, MatchResult])
def test_result_classes_are_not_constructible(cls):
    with pytest.raises(TypeError):
        cls()


def test_option_defaults():
    p = SubstructMatchParams()
    assert (p.max_matches, p.uniquify, p.recursion_possible, p.max_recursive_matches, p.num_threads) == (
        1000,
        True,
        True,
        1000,
        1,
    )
    assert not any(
        getattr(p, name)
        for name in (
            "use_chirality",
            "use_enhanced_stereo",
            "specified_stereo_query_matches_unspecified",
            "use_query_query_matches",
            "aromatic_matches_conjugated",
            "aromatic_matches_single_or_double",
            "extra_atom_check_overrides_default_check",
            "extra_bond_check_overrides_default_check",
            "use_generic_matchers",
        )
    )
    assert (p.atom_properties, p.bond_properties) == ([], [])


@pytest.mark.parametrize(
    "kwargs, exc, note",
    [
        ({"max_matches": -1}, OverflowError, "max_matches"),
        ({"max_matches": 2**64}, OverflowError, "max_matches"),
        ({"max_matches": 1.5}, TypeError, "max_matches"),
        ({"num_threads": 2**31}, OverflowError, "num_threads"),
        ({"uniquify": 1}, TypeError, "uniquify"),
        ({"atom_properties": "abc"}, TypeError, "atom_properties"),
        ({"atom_properties": [1]}, TypeError, "atom_properties"),
    ],
)
def test_option_validation(kwargs, exc, note):
    with pytest.raises(exc) as info:
        SubstructMatchParams(**kwargs)
    assert info.value.__notes__ == [f"while processing '{note}'"]


MATCH_DEFAULT_TEXT = (
    "SubstructMatchParams { max_matches: 1000, uniquify: true, use_chirality: false, use_enhanced_stereo: false, "
    "specified_stereo_query_matches_unspecified: false, use_query_query_matches: false, recursion_possible: true, "
    "max_recursive_matches: 1000, num_threads: 1, aromatic_matches_conjugated: false, "
    "aromatic_matches_single_or_double: false, atom_properties: [], bond_properties: [], extra_atom_check: false, "
    "extra_atom_check_overrides_default_check: false, extra_bond_check: false, "
    "extra_bond_check_overrides_default_check: false, use_generic_matchers: false, extra_final_check: false }"
)


def test_option_texts_show_the_record():
    assert repr(SubstructMatchParams()) == f"SubstructMatchParams({MATCH_DEFAULT_TEXT})"
    # A set filter shows as true, whatever it is, and changes nothing else.
    for name, field in [("atom_match", "extra_atom_check"), ("bond_match", "extra_bond_check"),
                        ("final_match", "extra_final_check")]:
        filtered = SubstructMatchParams(**{name: bool})
        assert repr(filtered) == repr(SubstructMatchParams()).replace(f"{field}: false", f"{field}: true")
        setattr(filtered, name, None)
        assert repr(filtered) == repr(SubstructMatchParams())
    p = SubstructMatchParams(max_matches=0, num_threads=-2)
    p.atom_properties.append("x")
    text = repr(p)
    assert "max_matches: 0," in text and "num_threads: -2," in text and 'atom_properties: ["x"],' in text
    assert repr(SmartsWriteParams()) == (
        "SmartsWriteParams(SmartsWriteParams { include_atom_maps: true, isomeric_smiles: true, "
        "include_dative_bonds: true, rooted_at_atom: None })")
    assert repr(SmartsWriteParams(rooted_at_atom=0)).endswith("rooted_at_atom: Some(0) })")

    def shown():
        try:
            return repr(p)
        except RuntimeError as refused:
            return str(refused)

    assert brevantis._binding_borrow_probe(p, True, shown) == "Already mutably borrowed"


@pytest.mark.parametrize("item, shown", [
    ("a b", "a b"),
    ("\x01\x7f", "\\u{1}\\u{7f}"),  # ASCII controls
    ("\x85", "\\u{85}"),  # a C1 control
    ("t\tq\"s\\", "t\\tq\\\"s\\\\"),
    ("\u00e9\u4e2d\U0001f600", "\u00e9\u4e2d\U0001f600"),  # printable letters and symbols stay
    ("e\u0301", "e\\u{301}"),  # a combining mark
    ("\u20dd", "\\u{20dd}"),  # an enclosing mark
    ("\u0370", "\u0370"),  # the letter just past the combining diacritics
    ("\u200b\u00ad", "\\u{200b}\\u{ad}"),  # format characters
    ("\u00a0\u2028", "\\u{a0}\\u{2028}"),  # separators other than the space
    ("\ue000\u0378", "\\u{e000}\\u{378}"),  # private use, unassigned
])
def test_option_text_escapes_what_cannot_be_read_on_screen(item, shown):
    assert f'atom_properties: ["{shown}"],' in repr(SubstructMatchParams(atom_properties=[item]))


def test_option_values_round_trip():
    p = SubstructMatchParams(max_matches=18446744073709551615, num_threads=-1, atom_properties=("a", "a", ""))
    assert (p.max_matches, p.num_threads, p.atom_properties) == (18446744073709551615, -1, ["a", "a", ""])
    with pytest.raises(AttributeError, match="SubstructMatchParams: unknown configuration field 'foo'"):
        p.foo = 1


def test_exception_classes():
    assert issubclass(brevantis.SubstructMatchError, Exception)
    assert issubclass(brevantis.QueryCompileError, ValueError)


def test_screens_kept_with_a_molecule_answer_only_for_its_own_atoms():
    # A search keeps the searched molecule's element counts with it; copies
    # made by edits share its other caches but must be counted afresh.
    ethanol = Molecule.from_smiles(ETHANOL)
    hydrogen = parse_smarts("[#1]")
    assert not ethanol.has_substruct_match(hydrogen)
    with_hydrogens = ethanol.with_hydrogens()
    assert with_hydrogens.has_substruct_match(hydrogen)
    assert not ethanol.has_substruct_match(hydrogen)
    assert with_hydrogens.without_hydrogens().has_substruct_match(hydrogen) is False


def test_a_query_object_answers_every_molecule_as_a_fresh_one():
    # A query object keeps its compiled form from its first search on: later
    # searches, of other molecules and with callbacks between them, answer
    # as a freshly parsed query does, and callbacks are asked as often.
    smiles = (ETHANOL, BENZOIC_ACID, METHYLAMMONIUM, ACETATE, METHYLCYCLOHEXANE)
    molecules = [Molecule.from_smiles(s) for s in smiles]
    for smarts in ("[#6]", "C=O", "[$(C=O)]", "c1ccccc1", "[C;R]-[#6]"):
        kept = parse_smarts(smarts)
        for molecule in molecules:
            fresh = parse_smarts(smarts)
            assert atom_maps(molecule.substruct_matches(kept)) == atom_maps(molecule.substruct_matches(fresh))
            assert molecule.has_substruct_match(kept) == molecule.has_substruct_match(fresh)
            calls = {"kept": 0, "fresh": 0}

            def counting(name):
                def atom_match(query_atom, target_atom):
                    calls[name] += 1
                    return True

                return SubstructMatchParams(atom_match=atom_match)

            assert molecule.has_substruct_match_with_params(kept, counting("kept")) == molecule.has_substruct_match(
                fresh
            )
            molecule.has_substruct_match_with_params(fresh, counting("fresh"))
            assert calls["kept"] == calls["fresh"]
