from pathlib import Path

import pytest

import brevantis
from brevantis import Molecule, SmartsWriteParams, SubstructMatchParams, parse_smarts

DATA = Path(__file__).resolve().parents[2] / "data"
CHIRAL = SubstructMatchParams(use_chirality=True)


@pytest.mark.parametrize(
    "text",
    ["[#6][#8] |$R1;$|", "CC |(0,0,;1.5,0,)|", "CC-N |C:2.1|", "C[C&@&H1](O)N |o1:1|", "*CC* |Sg:n:1,2:n:ht:::|"],
)
def test_cx_smarts_reads_and_writes_back(text):
    assert brevantis.write_cx_smarts(parse_smarts(text), SmartsWriteParams()) == text


def test_cx_smarts_writer_options():
    query = parse_smarts("CC->N")
    dative_on = brevantis.write_cx_smarts(query, SmartsWriteParams(include_dative_bonds=True))
    assert dative_on == brevantis.write_cx_smarts(query, SmartsWriteParams(include_dative_bonds=False))
    plain = parse_smarts("CCO")
    assert brevantis.write_cx_smarts(plain, SmartsWriteParams()) == "CCO"
    assert brevantis.write_cx_smarts(parse_smarts(""), SmartsWriteParams(rooted_at_atom=3)) == ""
    with pytest.raises(brevantis.SmartsWriteError) as caught:
        brevantis.write_cx_smarts(plain, SmartsWriteParams(rooted_at_atom=3))
    assert caught.value.kind == "RootedAtomOutOfRange"


def test_cx_block_errors_name_the_place():
    with pytest.raises(brevantis.SmartsParseError) as caught:
        parse_smarts("CC |$R1|")
    assert str(caught.value) == "CXSMARTS parse error: unterminated CX atom record at byte 5"
    with pytest.raises(brevantis.SmartsParseError) as caught:
        parse_smarts("CCC |w:2.0|")
    assert caught.value.kind == "CxLowering"
    assert isinstance(caught.value.__cause__, brevantis.QueryCompileError)
    assert str(caught.value.__cause__) == "CX wedge atom 2 is not an endpoint of bond 0"


# A field the reader does not know fails a strict read at the byte where it
# starts; a lenient read passes it over and keeps the name. Separators left
# between fields are not fields.
@pytest.mark.parametrize("text", ["CC |Q| name", "CC |$A;B$,Q| name", "CC |xyz,c:1| name",
                                  "CC |$A;B$,(0,0,;1,0,)| name", "*CC* |Sg:n:1,2:n:ht:::| name"])
def test_fields_the_reader_does_not_know_are_passed_over(text):
    # In both modes, as a molecule's block passes them over; the name after
    # the block is read either way.
    for strict in (True, False):
        read = brevantis.parse_smarts_with_params(text, brevantis.SmartsParseParams(strict_cxsmiles=strict))
        assert read.name() == "name"


def test_molecule_smarts_methods():
    ethanol = Molecule.from_smiles("CCO")
    assert ethanol.to_smarts() == "[#6]-[#6]-[#8]"
    assert ethanol.to_smarts_with_params(SmartsWriteParams(rooted_at_atom=2)) == "[#8]-[#6]-[#6]"
    with pytest.raises(brevantis.SmartsWriteError, match="rooted atom index 3 is out of range"):
        ethanol.to_smarts_with_params(SmartsWriteParams(rooted_at_atom=3))
    assert Molecule.from_smiles("").to_smarts() == ""
    assert Molecule.from_smiles("").to_cx_smarts() == ""
    labelled = Molecule.from_smiles("CC* |$;;R1$|")
    assert labelled.to_cx_smarts() == "[#6]-[#6]-[#0] |$;;R1$|"
    assert labelled.to_cx_smarts_with_params(SmartsWriteParams(rooted_at_atom=2)).endswith("|$R1;;$|")


def test_molecules_match_their_own_smarts():
    lines = [line.split()[0] for line in (DATA / "muv.smi").read_text().splitlines()[:2000] if line.strip()]
    for line in lines:
        molecule = Molecule.from_smiles(line)
        text = molecule.to_smarts()
        query = parse_smarts(text)
        assert molecule.has_substruct_match(query), (line, text)
        assert molecule.has_substruct_match_with_params(query, CHIRAL), (line, text)


def test_cx_block_failures_name_the_unreadable_property():
    dummy = Molecule.from_smiles("*C |atomProp:0._fromAttchpt.x|")
    with pytest.raises(brevantis.SmartsWriteError) as caught:
        dummy.to_cx_smarts()
    assert caught.value.kind == "CxAtomPropertyInt"
    assert str(caught.value) == (
        "atom 0 property _fromAttchpt: bad_any_cast reading string PropertyText([120]) as signed int: "
        "invalid decimal character 120 at byte 0"
    )
    # Only a dummy atom's attachment point is read as a number.
    carbon = Molecule.from_smiles("CC |atomProp:0._fromAttchpt.x|")
    assert carbon.to_cx_smarts() == "[#6]-[#6]"


# F at the origin, the centre at (1, 0), Cl above and Br below on its right.
DRAWN = "(0,0,;1,0,;1.5,0.866,;1.5,-0.866,)"
BIARYL = "[#6]-[#6]1:[#6]:[#6]:[#6]:[#6]:[#6]:1-[#6]1:[#6]:[#6]:[#6]:[#6]:[#6]:1-[#6]"


@pytest.mark.parametrize(
    "source, text, expected",
    [
        # The centre's bond to F scores lowest and takes the mark; seen from
        # F, Cl-Br-H counterclockwise puts F behind the page for "@".
        ("query", f"F[C@H](Cl)Br |{DRAWN}|", f"F[C&@&H1](Cl)Br |{DRAWN},wD:1.0|"),
        ("query", f"F[C@@H](Cl)Br |{DRAWN}|", f"F[C&@@&H1](Cl)Br |{DRAWN},wU:1.0|"),
        # A mark already drawn at the centre is written as it stands.
        ("query", f"F[C@H](Cl)Br |{DRAWN},wU:1.0|", f"F[C&@&H1](Cl)Br |{DRAWN},wU:1.0|"),
        # Without a drawing a centre's mark would say nothing.
        ("query", "F[C@H](Cl)Br", "F[C&@&H1](Cl)Br"),
        ("molecule", f"F[C@H](Cl)Br |{DRAWN}|", f"[#9]-[#6@H](-[#17])-[#35] |{DRAWN},wD:1.0|"),
        # An axis is marked without a drawing too. At atom 6 a hash on its
        # ring-closure bond 6 is a wedge on its other ring bond 5, and the
        # choice prefers a wedge.
        ("molecule", "Cc1ccccc1-c1ccccc1C |wU:6.6|", f"{BIARYL} |wU:6.6|"),
        ("molecule", "Cc1ccccc1-c1ccccc1C |wD:6.6|", f"{BIARYL} |wU:6.5|"),
    ],
)
def test_cx_smarts_wedges_depict_stereo(source, text, expected):
    if source == "molecule":
        assert Molecule.from_smiles(text).to_cx_smarts() == expected
    else:
        assert brevantis.write_cx_smarts(parse_smarts(text), SmartsWriteParams()) == expected


def test_cx_smarts_wedge_failure_keeps_its_cause():
    # A neighbouring centre crowded by 2148 hydrogens makes the mark's score
    # overflow. The molecule says its stereo is perceived: perceiving it
    # again would refuse the crowded atom before any wedge is chosen.
    crowded = "F[C@H](Cl)[C@@H](Br)" + "([H])" * 2148 + "I"
    unchecked = brevantis.SmilesParseParams(sanitize=False, remove_hs=False)
    read = Molecule.from_smiles_with_params(crowded, unchecked)
    molecule = read.to_builder().with_property("_StereochemDone", "1").build()
    with pytest.raises(brevantis.SmartsWriteError) as caught:
        molecule.to_cx_smarts()
    assert caught.value.kind == "CxWedge"
    reason = "source signed wedge score at atom 3 overflows during 100000 * nChiralNbrs"
    assert str(caught.value) == "CX bond wedge: " + reason
    assert isinstance(caught.value.__cause__, ValueError)
    assert str(caught.value.__cause__) == reason
