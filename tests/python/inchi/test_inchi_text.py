"""InChI text that the InChI library would mishandle is refused before it
reads it, every refusal says what was wrong, and structures beyond the
library's standard size still get an identifier."""

import pytest

import brevantis
from brevantis import InchiError, InchiErrorKind, Molecule


def refusal(text):
    with pytest.raises(InchiError) as info:
        Molecule.from_inchi(text)
    e = info.value
    assert (e.kind, e.operation) == (InchiErrorKind.InvalidInput, "from_inchi")
    assert e.detail
    assert str(e) == f"from_inchi failed (InvalidInput): {e.detail}"
    return e.detail


@pytest.mark.parametrize(
    "text,detail",
    [
        # Texts that crash earlier libraries inside their structure reconstruction.
        ("InChI=1S/C2/c2/b3+", "the connection layer (/c) does not connect all 2 atoms of component 1"),
        ("InChI=1S/C4H8/c4/b-3+", "the connection layer (/c) does not connect all 4 atoms of component 1"),
        ("InChI=1S/C4H8/c4/b3-4+", "the connection layer (/c) does not connect all 4 atoms of component 1"),
        ("InChI=1S/C2H3O/c3/12--", "the connection layer (/c) does not connect all 3 atoms of component 1"),
        # The library's log takes the text as a printf format.
        ("InChI=1S/CH4/h1H4%n%n%n", "the hydrogen layer (/h) has '%' where ',' or 'H' is expected"),
    ],
)
def test_text_that_crashes_the_library_is_refused(text, detail):
    assert refusal(text) == detail


@pytest.mark.parametrize(
    "text,detail",
    [
        ("InChI=1S/CH4/h1H4/p-99999", "the proton count of the proton layer (/p) is 99999, above the limit of 32766"),
        ("InChI=1S/CH4/h1H4/p-99999999",
         "the proton count of the proton layer (/p) is 99999999, above the limit of 32766"),
        ("InChI=1S/CH4/h1H4/p-999", "the proton layer (/p) removes 999 protons from a formula of 4 hydrogens"),
        ("InChI=1S/CH4/h1H4/p+99999999",
         "the proton count of the proton layer (/p) is 99999999, above the limit of 32766"),
        ("InChI=1S/CH4/h1H4/p+3", "the proton layer (/p) adds 3 protons to a formula of 1 atoms"),
    ],
)
def test_a_proton_layer_that_does_not_fit_the_formula_is_an_error(text, detail):
    assert refusal(text) == detail


def test_proton_layers_that_fit_are_read():
    assert Molecule.from_inchi("InChI=1S/H3N/h1H3/p+1").to_smiles() == "[NH4+]"
    assert Molecule.from_inchi("InChI=1S/C2H4O2/c1-2(3)4/h1H3,(H,3,4)/p-1").to_smiles() == "CC(=O)[O-]"
    assert Molecule.from_inchi("InChI=1S/p+2").num_atoms() == 2


@pytest.mark.parametrize(
    "text,detail",
    [
        ("InChI=1/21515KH5/p+3", "the InChI text describes 21515 atoms other than hydrogen; at most 4096 are read"),
        ("InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3/t5-",
         "an atom number in the tetrahedral stereo layer (/t) is 5, above the limit of 3"),
        ("InChI=1S/C2H6O/c1-2-3/h0*3H", "a component multiplier in the hydrogen layer (/h) is 0"),
        ("InChI=1S/C2H6O", "the connection layer (/c) does not connect the 3 atoms of component 1"),
        ("InChI=1S/C2H6O/c1-2-3/z101-1-2", "polymer layers (/z) are not supported"),
        ("InChI=1S/CH4/h1H4\0junk", "InChI text holds the byte 0x00 at index 17"),
        ("InChI=1S/CH4/h1H4 ", "InChI text holds the byte 0x20 at index 17"),
    ],
)
def test_refusals_say_what_is_wrong(text, detail):
    assert refusal(text) == detail


def test_what_the_library_refuses_carries_its_message():
    # Each passes the checks; the library refuses it and says why.
    assert refusal("InChI=1S/C3/c1-2-3/h") == "*Conversion failed*"
    assert refusal("InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3/b2-3+").startswith("Structure: 1 Syntax error")


def test_long_text_is_refused_before_the_library_sees_it():
    # The library's reader overruns a buffer on text of 32 KiB and more.
    chain = "-".join(str(a) for a in range(1, 4001))
    text = f"InChI=1B/C4000H8002/c{chain}/h" + "1" * 4_000_000
    assert refusal(text) == f"InChI text of {len(text)} bytes is longer than the 32767 that are read"


def test_a_final_line_end_is_ignored():
    assert Molecule.from_inchi("InChI=1S/CH4/h1H4\n").to_inchi() == "InChI=1S/CH4/h1H4"
    assert Molecule.from_inchi("InChI=1S/CH4/h1H4\r\n").to_inchi() == "InChI=1S/CH4/h1H4"


def test_molecules_beyond_the_standard_size_get_the_libraries_large_identifier():
    alkane = Molecule.from_smiles("C" * 1200)
    inchi = alkane.to_inchi()
    assert inchi.startswith("InChI=1B/C1200H2402/c1-3-5-7-9-")
    assert alkane.to_inchi_key() == brevantis.inchi_to_key(inchi)
    assert alkane.to_inchi_key().endswith("-UHFFFAOYBA-N")
    back = Molecule.from_inchi(inchi)
    assert back.num_atoms() == 1200
    assert back.to_inchi() == inchi
    # Asking for the switch oneself changes nothing.
    assert alkane.to_inchi(options="/LargeMolecules") == inchi
    assert Molecule.from_smiles("C" * 1023).to_inchi().startswith("InChI=1S/C1023H2048/")
    assert Molecule.from_smiles("C" * 1024).to_inchi().startswith("InChI=1S/C1024H2050/")


def test_dative_bonds_reach_the_library_as_single_bonds():
    # Each donor keeps its own hydrogens.
    for smiles, inchi in [
        ("N->[Co]", "InChI=1S/Co.H3N/h;1H3"),
        ("C[N](C)(C)->[Fe]", "InChI=1S/C3H9N.Fe/c1-4(2)3;/h1-3H3;"),
        ("O=C1O[Cu]2(<-N1)OC(=O)C<-N2", None),
    ]:
        m = Molecule.from_smiles(smiles)
        if inchi is None:
            assert m.to_inchi().startswith("InChI=1S/")
        else:
            assert m.to_inchi() == inchi


# Each text reads as a molecule whose InChI is the text, or is refused with
# the reason. The engine may build a structure other than the text names
# (hydrogens it does not place, a proton layer it ignores); returning it
# would hand back another molecule without a word.
FAITHFUL_OR_REFUSED = [
    ("InChI=1S/CH4/h1H4", None),
    ("InChI=1S/CH4", "the InChI engine built 0 hydrogens where the formula and proton layers give 4 "
                     "(the formula's hydrogens were not all placed)"),
    ("InChI=1S/H2O", "the InChI engine built 0 hydrogens where the formula and proton layers give 2 "
                     "(the formula's hydrogens were not all placed)"),
    ("InChI=1S/CH4/h1H4/p-1", "the InChI engine built 4 hydrogens where the formula and proton layers give 3 "
                              "(the proton layer /p-1 was not applied)"),
    # The mobile hydrogen leaves a nitrogen the engine cannot take it from.
    ("InChI=1S/C8H7ClN2O2S/c1-5-10-7-3-2-6(9)4-8(7)14(12,13)11-5/h2-4H,1H3,(H,10,11,12,13)",
     "the InChI engine built 6 hydrogens where the formula and proton layers give 7 "
     "(the formula's hydrogens were not all placed)"),
    # The engine groups the mobile hydrogens of this tautomer otherwise.
    ("InChI=1S/C7H6ClN3O4S2/c8-4-1-5-7(2-6(4)16(9,12)13)17(14,15)11-3-10-5/h1-3H,(H2,9,12,13)(H,10,11,14,15)",
     "the InChI engine built a structure whose InChI is InChI=1S/C7H6ClN3O4S2/c8-4-1-5-7(2-6(4)16(9,12)13)"
     "17(14,15)11-3-10-5/h1-3H,(H,10,11)(H2,9,12,13), not the text's"),
    ("InChI=1S/H3N/h1H3/p+1", None),
    ("InChI=1S/C2H4O2/c1-2(3)4/h1H3,(H,3,4)/p-1", None),
    ("InChI=1S/C2H4O2/c1-2(3)4/h1H3,(H,3,4)/p+1", None),
    ("InChI=1S/C2H6/c1-2/h1-2H3/p+1", None),
    ("InChI=1S/Na.H2O/h;1H2/q+1;/p-1", None),
    ("InChI=1S/ClH.Na/h1H;/q;+1/p-1", None),
    ("InChI=1S/p+1", None),
    ("InChI=1S/H2/h1H", None),
    ("InChI=1S/CH3/h1H3", None),
    ("InChI=1S/CH2/h1H2", None),
    ("InChI=1S/CH4/h1H4/i1D", None),
]


@pytest.mark.parametrize("text,detail", FAITHFUL_OR_REFUSED)
def test_a_molecule_read_from_inchi_has_the_text_as_its_inchi(text, detail):
    if detail is None:
        assert Molecule.from_inchi(text).to_inchi() == text
    else:
        assert refusal(text) == detail


# A standard identifier leaves out a stereo layer whose every element is
# unknown ("?"); such a text still reads as its molecule, the stereo unknown.
@pytest.mark.parametrize(
    "text,smiles",
    [
        ("InChI=1S/C2H2F2/c3-1-2-4/h1-2H/b2-1?", "FC=CF"),
        ("InChI=1S/CHBrClF/c2-1(3)4/h1H/t1?", "FC(Cl)Br"),
    ],
)
def test_a_layer_of_unknown_stereo_reads_as_unknown_stereo(text, smiles):
    m = Molecule.from_inchi(text)
    assert m.to_smiles() == Molecule.from_smiles(smiles).to_smiles()
    assert m.to_inchi(options="/SUU").split("/", 1)[1] == text.split("/", 1)[1]
