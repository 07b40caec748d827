import pytest

import brevantis
from brevantis import QueryGraph, SmartsParseParams, parse_smarts, parse_smarts_with_params


@pytest.mark.parametrize(
    "text, atoms, bonds",
    [
        ("CCO", 3, 2),
        ("c1ccccc1", 6, 6),
        ("[C;H1,H2](=O)[O-]", 3, 2),
        ("[$(CO)]-[$(CN)]", 2, 1),
        ("C.C", 2, 0),
        ("", 0, 0),
    ],
)
def test_counts_and_both_entry_points_agree(text, atoms, bonds):
    graph = parse_smarts(text)
    assert (graph.num_atoms(), graph.num_bonds(), len(graph)) == (atoms, bonds, atoms)
    assert repr(graph) == f"QueryGraph(atoms={atoms}, bonds={bonds})"
    other = QueryGraph.from_smarts(text)
    assert (other.num_atoms(), other.num_bonds(), other.name()) == (atoms, bonds, graph.name())
    assert other is not graph and other != graph


@pytest.mark.parametrize(
    "text, kind, message",
    [
        ("C(C", "UnexpectedEnd", "unexpected end of SMARTS: expected close parenthesis"),
        ("[C", "UnclosedBracket", "unclosed bracket at position 0"),
        ("C?", "UnexpectedCharacter", "unexpected source byte 0x3f at position 1: unexpected character in SMARTS string"),
        ("[C&&N]", "InvalidAtomPrimitive", "invalid atom primitive at position 2: operator '&' has no left operand"),
        ("C1CC", "Parse", "SMARTS parse error: unclosed ring"),
        ("C11", "SelfRingClosure", "SMARTS parse error: duplicated ring closure 1 bonds atom 0 to itself"),
    ],
)
def test_malformed_texts_raise_with_kind_and_message(text, kind, message):
    with pytest.raises(brevantis.SmartsParseError) as caught:
        parse_smarts(text)
    assert isinstance(caught.value, ValueError)
    assert str(caught.value) == message
    assert caught.value.kind == kind
    assert caught.value.domain == "search"


# A byte the reader cannot take is refused wherever it stands, and the error
# names it and its offset from the first non-blank byte. A character past
# ASCII is named by its first byte, as the code point of that byte.
UNREADABLE = [
    ("CQ", 1, "Q", "unexpected character in SMARTS string"),
    ("C\u00e9", 1, "\u00c3", "unexpected character in SMARTS string"),
    ("\u00e9C", 0, "\u00c3", "unexpected character in SMARTS string"),
    ("  C\u00e9", 1, "\u00c3", "unexpected character in SMARTS string"),
    ("C\u00e9 name", 1, "\u00c3", "unexpected character in SMARTS string"),
    ("C\u00e9 |$A$|", 1, "\u00c3", "unexpected character in SMARTS string"),
    ("[Q]", 1, "Q", "unexpected character in SMARTS string"),
    ("[C\u00e9]", 2, "\u00c3", "unexpected character in SMARTS string"),
    ("[C&\u00e9]", 3, "\u00c3", "unexpected character in SMARTS string"),
    ("[$(C\u00e9)]", 4, "\u00c3", "unexpected character in SMARTS string"),
    ("[$(CX)]", 4, "X", "unexpected character in SMARTS string"),
    ("C=\u00e9", 2, "\u00c3", "unexpected character in SMARTS string"),
    ("C(\u00e9)", 2, "\u00c3", "unexpected character in SMARTS string"),
    ("C1\u00e9", 2, "\u00c3", "unexpected character in SMARTS string"),
    ("C%\u00e9", 2, "\u00c3", "unexpected character in SMARTS string"),
    ("CH", 1, "H", "unexpected AtomPrimitive(72) token in molecule SMARTS"),
    ("C@TH", 1, "@", 'unexpected ChiralClass("TH") token in molecule SMARTS'),
    ("C%(123456)C", 8, "6", "invalid ring closure number"),
    ("C%01C", 2, "0", "invalid ring closure number"),
    ("C)C", 1, ")", "unexpected trailing token in molecule SMARTS"),
    ("C()C", 2, ")", "expected atom expression"),
    ("C&C", 1, "&", "expected bond query primitive"),
]


def assert_unreadable(error, position, character, context):
    assert (error.kind, error.position, error.character, error.context) == (
        "UnexpectedCharacter",
        position,
        character,
        context,
    )
    assert str(error) == f"unexpected source byte 0x{ord(character):02x} at position {position}: {context}"


@pytest.mark.parametrize("text, position, character, context", UNREADABLE)
def test_an_unreadable_byte_is_refused_where_it_stands(text, position, character, context):
    with pytest.raises(brevantis.SmartsParseError) as caught:
        parse_smarts(text)
    assert_unreadable(caught.value, position, character, context)


@pytest.mark.parametrize(
    "text, position, character, context", [row for row in UNREADABLE if " " not in row[0]]
)
def test_a_reaction_template_refuses_it_the_same_way(text, position, character, context):
    with pytest.raises(brevantis.ReactionParseError) as caught:
        brevantis.reaction_from_smirks(f"C>>{text}")
    assert isinstance(caught.value.__cause__, brevantis.SmartsParseError)
    assert_unreadable(caught.value.__cause__, position, character, context)


def test_control_bytes_at_either_end_are_blanks():
    assert parse_smarts("\x01CC\x1f").num_atoms() == 2


def test_error_attributes_name_the_place():
    with pytest.raises(brevantis.SmartsParseError) as caught:
        parse_smarts("[C:]")
    assert caught.value.position == 1
    assert caught.value.detail == "unexpected character ':'"


def test_names_and_options():
    assert parse_smarts("CCO ethanol").name() == "ethanol"
    assert parse_smarts("CCO").name() is None
    lenient = SmartsParseParams(parse_name=False, strict_cxsmiles=False)
    graph = parse_smarts_with_params("CCO ethanol", lenient)
    assert (graph.num_atoms(), graph.name()) == (3, None)
    with pytest.raises(brevantis.SmartsParseError) as caught:
        parse_smarts_with_params("CCO ethanol", SmartsParseParams(parse_name=False))
    assert caught.value.kind == "CxSmiles"
    assert str(caught.value).endswith("CXSMILES extension does not start with | and parseName=false")
    assert parse_smarts_with_params("CCO   ethanol  ", SmartsParseParams(allow_cxsmiles=False)).name() == "ethanol"
    replaced = parse_smarts_with_params("CX X", SmartsParseParams(replacements={"X": "C"}))
    assert (replaced.num_atoms(), replaced.name()) == (2, "X")
    merged = QueryGraph.from_smarts_with_params("C[#1]", SmartsParseParams(merge_hs=True))
    assert merged.num_atoms() == 1


def test_keyword_forms():
    with pytest.raises(brevantis.SmartsParseError) as caught:
        parse_smarts("C", debug_parse=True)
    assert caught.value.kind == "UnsupportedFeature"
    assert parse_smarts("CCO name", parse_name=False, strict_cxsmiles=False).name() is None
    with pytest.raises(TypeError, match="params and its configuration keywords are mutually exclusive"):
        parse_smarts("C", params=SmartsParseParams(), merge_hs=True)
    with pytest.raises(TypeError, match="params must be SmartsParseParams"):
        parse_smarts("C", params=1)


def test_params_object():
    params = SmartsParseParams(replacements={"b": "2", "a": "1"})
    assert list(params.replacements) == ["a", "b"]
    assert repr(SmartsParseParams()) == (
        "SmartsParseParams(SmartsParseParams { allow_cxsmiles: true, strict_cxsmiles: true, parse_name: true, "
        "merge_hs: false, skip_cleanup: false, debug_parse: false, replacements: {} })")
    params.replacements["c"] = 'say "hi"\n'
    assert repr(params).endswith('replacements: {"a": "1", "b": "2", "c": "say \\"hi\\"\\n"} })')
    with pytest.raises(TypeError):
        SmartsParseParams(merge_hs=1)
    with pytest.raises(TypeError):
        SmartsParseParams(replacements={"a": 1})


def test_bad_arguments_and_no_constructor():
    with pytest.raises(TypeError):
        parse_smarts(1)
    with pytest.raises(TypeError):
        parse_smarts_with_params("C", None)
    with pytest.raises(TypeError):
        QueryGraph()


@pytest.mark.parametrize("text", ["CCO", "c1ccccc1", "[C,N;H1]-[$(C=O)]", "C(C)(O)N", "[C:4]~[N:5]"])
def test_written_queries_parse_back(text):
    written = brevantis.write_smarts(parse_smarts(text), brevantis.SmartsWriteParams())
    assert written == text
    again = parse_smarts(written)
    assert (again.num_atoms(), again.num_bonds()) == (parse_smarts(text).num_atoms(), parse_smarts(text).num_bonds())


# Inside a recursive SMARTS a chirality mark means what it means outside:
# the hydrogen and the ring closures of a centre count where the text puts
# them. Each text, read as SMILES, is the molecule it matches; its mirror
# image is not matched.
@pytest.mark.parametrize(
    "text", ["[C@@H](F)(Cl)Br", "F[C@@H](Cl)Br", "[C@@H]1(F)CCCC(C)C1", "F[C@@]1(Cl)CCCCC1Br", "[C@](F)(Cl)(Br)I"]
)
def test_recursive_chirality_marks_match_as_outside(text):
    chiral = brevantis.SubstructMatchParams(use_chirality=True)
    mirror = text.replace("@@", "!").replace("@", "@@").replace("!", "@")
    for query in (parse_smarts(text), parse_smarts(f"[$({text})]")):
        assert brevantis.Molecule.from_smiles(text).has_substruct_match(query, chiral)
        assert not brevantis.Molecule.from_smiles(mirror).has_substruct_match(query, chiral)


# A chirality mark in a query is part of what it matches: written in another
# neighbour order it is restated for that order, with chirality suffixes or
# without them.
@pytest.mark.parametrize("isomeric", [True, False])
@pytest.mark.parametrize(
    "text, written",
    [("[C@@H](F)(Cl)Br", "F[C&@&H1](Cl)Br"), ("Cl[C@](F)(Br)I", "Cl[C&@](F)(Br)I")],
)
def test_written_chirality_marks_match_what_the_query_matched(text, written, isomeric):
    query = parse_smarts(text)
    out = brevantis.write_smarts(query, brevantis.SmartsWriteParams(isomeric_smiles=isomeric))
    assert out == written
    chiral = brevantis.SubstructMatchParams(use_chirality=True)
    for smiles in (text, text.replace("@@", "!").replace("@", "@@").replace("!", "@")):
        molecule = brevantis.Molecule.from_smiles(smiles)
        assert molecule.has_substruct_match(parse_smarts(out), chiral) == molecule.has_substruct_match(query, chiral)


@pytest.mark.parametrize("text", ["C=!/C", "C-&!\\C", "C=;!/C", "C@,/C"])
def test_a_bond_primitive_without_a_text_of_its_own_is_refused_inside_an_expression(text):
    # "/" read after another primitive carries no direction, so it writes as
    # the implicit bond, which cannot stand beside "!" or another primitive.
    with pytest.raises(brevantis.SmartsWriteError) as caught:
        brevantis.write_smarts(parse_smarts(text), brevantis.SmartsWriteParams())
    assert caught.value.kind == "UnsupportedBondQuery"
    assert str(caught.value).startswith("Can't write smarts for this query bond type: ")


def test_write_errors_and_options():
    params = brevantis.SmartsWriteParams(rooted_at_atom=5)
    with pytest.raises(brevantis.SmartsWriteError) as caught:
        brevantis.write_smarts(parse_smarts("CC"), params)
    assert str(caught.value) == "rooted atom index 5 is out of range"
    assert caught.value.domain == "search"
    assert brevantis.write_smarts(parse_smarts(""), brevantis.SmartsWriteParams()) == ""
