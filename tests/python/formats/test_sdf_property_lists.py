import math
import pickle

import pytest

import brevantis
from brevantis import Molecule, SdfPropertyListTarget, SdfReadParams, SdfRecord

ATOM, BOND = SdfPropertyListTarget.Atom, SdfPropertyListTarget.Bond

# Three atoms and two bonds.
ETHANOL = (
    "ethanol\n  test\n\n"
    "  3  2  0  0  0  0  0  0  0  0999 V2000\n"
    "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    1.5000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    3.0000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "  1  2  1  0\n  2  3  1  0\nM  END\n"
)

S, I, D, B = "String", "Int", "Double", "Bool"
# The kinds a list can hold, by number (members are not hashable), with
# the accessor that reads each.
READ_AS = {int(getattr(brevantis.PropertyValueKind, k)): (k, f"as_{k.lower()}") for k in (S, I, D, B)}


def plain(value):
    if value is None:
        return None
    kind, accessor = READ_AS[int(value.kind())]
    return (kind, getattr(value, accessor)())


def lists_of(properties):
    """The property lists as (name, target, values), each value as (kind, Python value) or None."""
    return [(l.name(), l.target(), [plain(v) for v in l.values()]) for l in properties.sdf_property_lists()]


def sdf(*items):
    return ETHANOL + "".join(f"> <{name}>\n{value}\n\n" for name, value in items) + "$$$$\n"


CASES = [
    ("text with the default marker", [("atom.prop.label", "a b n/a")], [("label", ATOM, [(S, "a"), (S, "b"), None])]),
    ("integers with a declared marker", [("atom.iprop.n", "[NA] 1 NA 3")], [("n", ATOM, [(I, 1), None, (I, 3)])]),
    ("an entry that does not convert is missing", [("atom.iprop.n", "+1 x -3")],
     [("n", ATOM, [(I, 1), None, (I, -3)])]),
    ("floats, infinity included", [("atom.dprop.q", "1e-3 -2.5 inf")],
     [("q", ATOM, [(D, 1e-3), (D, -2.5), (D, math.inf)])]),
    ("booleans are 1 and 0 only", [("atom.bprop.flag", "1 0 true")], [("flag", ATOM, [(B, True), (B, False), None])]),
    ("entries split at runs of spaces, tabs and line feeds", [("atom.prop.s", "a  b\n\tc")],
     [("s", ATOM, [(S, "a"), (S, "b"), (S, "c")])]),
    ("an empty marker matches the empty last entry", [("atom.prop.e", "[] a b ")],
     [("e", ATOM, [(S, "a"), (S, "b"), None])]),
    ("each bond kind", [("bond.prop.k", "x n/a"), ("bond.iprop.o", "1 2"), ("bond.dprop.l", "1.5 1.4"),
                        ("bond.bprop.r", "0 1")],
     [("k", BOND, [(S, "x"), None]), ("o", BOND, [(I, 1), (I, 2)]), ("l", BOND, [(D, 1.5), (D, 1.4)]),
      ("r", BOND, [(B, False), (B, True)])]),
    ("lists in file order, other items between", [("atom.prop.b", "1 2 3"), ("MW", "46.07"), ("atom.prop.a", "4 5 6")],
     [("b", ATOM, [(S, "1"), (S, "2"), (S, "3")]), ("a", ATOM, [(S, "4"), (S, "5"), (S, "6")])]),
    ("a repeated list replaces the first where it stood",
     [("atom.prop.a", "1 2 3"), ("bond.prop.a", "x y"), ("atom.iprop.a", "7 n/a 9")],
     [("a", ATOM, [(I, 7), None, (I, 9)]), ("a", BOND, [(S, "x"), (S, "y")])]),
    ("names that only look like lists", [("atom.prop.", "1 2 3"), ("Atom.prop.x", "1 2 3"), ("bond.size", "1 2")], []),
]


@pytest.mark.parametrize("items, expected", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_property_lists_as_read(items, expected):
    m = Molecule.from_sdf(sdf(*items))
    assert lists_of(m.properties()) == expected
    # The data items stay as they were, and the atoms carry the values too.
    assert m.properties().sdf_data_fields() == list(items)


def test_lists_that_do_not_fit_or_are_not_asked_for_are_not_kept():
    wrong_count = sdf(("atom.prop.x", "a b"), ("atom.prop.y", "c d e"))
    with pytest.raises(brevantis.SdfError, match="SDF atom property list 'atom.prop.x' has 2 values, expected 3"):
        Molecule.from_sdf(wrong_count)
    lenient = Molecule.from_sdf_with_params(wrong_count, SdfReadParams(strict_parsing=False)).properties()
    assert lists_of(lenient) == [("y", ATOM, [(S, "c"), (S, "d"), (S, "e")])]
    off = Molecule.from_sdf_with_params(sdf(("atom.prop.y", "c d e")), SdfReadParams(process_property_lists=False))
    assert off.properties().sdf_property_lists() == []
    assert off.properties().sdf_data_fields() == [("atom.prop.y", "c d e")]


def test_a_query_record_keeps_its_lists():
    # An any-bond makes the record a query graph; its lists describe the
    # query's atoms and bonds as a molecule's do.
    query = ETHANOL.replace("  1  2  1  0", "  1  2  8  0")
    record = SdfRecord.from_sdf(query + "> <atom.prop.x>\na n/a c\n\n> <bond.iprop.o>\n1 2\n\n$$$$\n")
    assert record.query_graph().num_atoms() == 3
    assert lists_of(record.properties()) == [("x", ATOM, [(S, "a"), None, (S, "c")]), ("o", BOND, [(I, 1), (I, 2)])]
    with pytest.raises(brevantis.SdfError, match="SDF bond property list 'bond.iprop.o' has 3 values, expected 2"):
        SdfRecord.from_sdf(query + "> <bond.iprop.o>\n1 2 3\n\n$$$$\n")


RICH = sdf(("atom.iprop.n", "[NA] 1 NA 3"), ("atom.dprop.q", "0.25 -1e300 2"), ("bond.bprop.r", "1 n/a"),
           ("note", "kept"), ("bond.prop.k", "x y"))


def test_every_road_that_keeps_the_record_keeps_its_lists(tmp_path):
    expected = lists_of(Molecule.from_sdf(RICH).properties())
    assert [name for name, _, _ in expected] == ["n", "q", "r", "k"]
    path = tmp_path / "two.sdf"
    path.write_text(RICH + RICH)

    molecule = Molecule.from_sdf(RICH)
    written_back = Molecule.from_sdf(molecule.to_sdf())
    roads = {
        "record": SdfRecord.from_sdf(RICH).properties(),
        "record molecule": SdfRecord.from_sdf(RICH).molecule().properties(),
        "file": Molecule.read_sdf(str(path)).properties(),
        "stream": [r.properties() for r in brevantis.SdfRecordStream.open(str(path))][1],
        "dataset": brevantis.SdfDataset.open(path)[1].properties(),
        "sdf written and read": written_back.properties(),
        "pickle": pickle.loads(pickle.dumps(molecule)).properties(),
        "binary archive": Molecule.from_binary(molecule.to_binary()).properties(),
    }
    for road, properties in roads.items():
        assert lists_of(properties) == expected, road


# Two components, so that edits can add, drop and renumber rows: a lone
# carbon, then C-O. The text list spells "n/a" itself, with "-" declared
# as its marker.
SPLIT = ("split\n  test\n\n  3  1  0  0  0  0  0  0  0  0999 V2000\n"
         "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
         "    5.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
         "    6.5000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
         "  2  3  1  0\nM  END\n"
         "> <atom.prop.s>\n[-] n/a - x\n\n> <bond.dprop.w>\n0.5\n\n> <atom.iprop.k>\n1 2 3\n\n$$$$\n")
KEEP_HS = SdfReadParams(remove_hs=False)

EDITS = [
    ("hydrogens added", lambda m: m.with_hydrogens(),
     ["[n/a_] n/a n/a_ x" + " n/a_" * 8, "0.5" + " n/a" * 8, "1 2 3" + " n/a" * 8]),
    ("hydrogens added and removed", lambda m: m.with_hydrogens().without_hydrogens(),
     ["[-] n/a - x", "0.5", "1 2 3"]),
    ("the two-atom fragment", lambda m: m.fragments()[1], ["n/a x", "0.5", "2 3"]),
]


@pytest.mark.parametrize("edit, written", [c[1:] for c in EDITS], ids=[c[0] for c in EDITS])
def test_written_lists_follow_the_edited_molecule(edit, written):
    # The data items keep the text as read; the lists follow the rows, and
    # the writer spells a list anew only where the text no longer reads as it.
    m = edit(Molecule.from_sdf(SPLIT))
    assert [v for _, v in m.properties().sdf_data_fields()] == ["[-] n/a - x", "0.5", "1 2 3"]
    back = Molecule.from_sdf_with_params(m.to_sdf(), KEEP_HS)
    assert [v for _, v in back.properties().sdf_data_fields()] == written
    assert lists_of(back.properties()) == lists_of(m.properties())


def test_a_list_left_without_rows_is_not_written():
    methane = Molecule.from_smiles("[H]C([H])([H])[H]", brevantis.SmilesParseParams(remove_hs=False))
    text = methane.to_mol() + "> <atom.prop.a>\nh c h h h\n\n> <bond.iprop.b>\n1 2 3 4\n\n$$$$\n"
    carbon = Molecule.from_sdf_with_params(text, KEEP_HS).without_hydrogens()
    # No text reads as a list of no bonds (an empty value is one empty
    # entry), and such a list carries nothing: its item is left out.
    with pytest.raises(brevantis.SdfError, match="has 1 values, expected 0"):
        Molecule.from_sdf(carbon.to_mol() + "> <bond.iprop.b>\n\n\n$$$$\n")
    back = Molecule.from_sdf(carbon.to_sdf())
    assert back.properties().sdf_data_fields() == [("atom.prop.a", "c")]
    assert lists_of(back.properties()) == [("a", ATOM, [(S, "c")])]


def test_an_overridden_list_item_still_reads_after_an_edit():
    # The later item of a name sets the list; the earlier one, spelled for
    # rows that are gone, is written as missing throughout.
    text = SPLIT.replace("> <atom.iprop.k>\n1 2 3", "> <atom.prop.k>\nx y z\n\n> <atom.iprop.k>\n1 2 3")
    m = Molecule.from_sdf(text).with_hydrogens()
    back = Molecule.from_sdf_with_params(m.to_sdf(), KEEP_HS)
    assert [v for n, v in back.properties().sdf_data_fields() if n.endswith(".k")] == [
        " ".join(["n/a"] * 11), "1 2 3" + " n/a" * 8]
    assert lists_of(back.properties()) == lists_of(m.properties())


def test_lists_over_the_files_atoms_follow_the_hydrogens_that_reading_removes():
    # Water with its hydrogens drawn, read with the default removal: a list
    # for the three atoms of the file lands on the oxygen, and a list for the
    # atom that stays reads as before; a list fitting neither still fails.
    water = Molecule.from_smiles("[H]O[H]", brevantis.SmilesParseParams(remove_hs=False)).to_mol()
    for listed, charge in [("0.4 -0.8 0.4", -0.8), ("-0.8", -0.8)]:
        m = Molecule.from_sdf(water + f"> <atom.dprop.q>\n{listed}\n\n> <bond.iprop.b>\n1 2\n\n$$$$\n")
        assert m.num_atoms() == 1 and lists_of(m.properties())[0] == ("q", ATOM, [(D, charge)])
    with pytest.raises(brevantis.SdfError, match="has 2 values, expected 1"):
        Molecule.from_sdf(water + "> <atom.dprop.q>\n-0.8 0.4\n\n$$$$\n")
    # What the writer gives for a molecule with hydrogens reads back by default.
    written = Molecule.from_sdf_with_params(water + "> <atom.dprop.q>\n0.4 -0.8 0.4\n\n$$$$\n", KEEP_HS)
    assert lists_of(Molecule.from_sdf(written.to_sdf()).properties()) == [("q", ATOM, [(D, -0.8)])]
