import pickle
from pathlib import Path

import pytest

import brevantis
from brevantis import Molecule, SmilesParseParams, SmilesWriteParams

DATA = Path(__file__).resolve().parents[2] / "data"


def test_molecule_has_no_constructor():
    with pytest.raises(TypeError):
        Molecule()


def test_new_is_the_empty_molecule():
    m = Molecule.new()
    assert len(m) == 0
    assert not m
    assert repr(m) == "Molecule(num_atoms=0, num_bonds=0)"
    assert m.to_smiles() == ""


def test_molecule_docstrings_and_signatures():
    assert Molecule.__doc__.startswith("Owned molecular graph with properties and separate 2D/3D conformers.")
    assert Molecule.from_smiles.__text_signature__ == "(smiles)"
    assert Molecule.from_smiles.__doc__ == (
        "Parse SMILES text into a new Molecule with the selected parsing/sanitization options; "
        "invalid input raises SmilesError."
    )
    assert Molecule.from_smiles_with_params.__text_signature__ == "(input, params)"
    assert Molecule.to_smiles.__text_signature__ == "($self)"
    assert Molecule.to_smiles_with_params.__doc__.endswith(" Uses the supplied configuration object.")


@pytest.mark.parametrize(
    "smiles, canonical, atoms, bonds",
    [
        ("CCO", "CCO", 3, 2),
        ("OCC", "CCO", 3, 2),
        ("c1ccccc1O", "Oc1ccccc1", 7, 7),
        ("C1=CC=CC=C1", "c1ccccc1", 6, 6),
        ("[H]C([H])([H])[H]", "C", 1, 0),
        ("F/C=C/F", "F/C=C/F", 4, 3),
        ("N[C@@H](C)C(=O)O", "C[C@H](N)C(=O)O", 6, 5),
        ("[Na+].[Cl-]", "[Cl-].[Na+]", 2, 0),
        # Both metal bonds of a bridging thiolate are dative after one read.
        ("C[S-]([Fe])[Fe]", "C[S-](->[Fe])->[Fe]", 4, 3),
        # Two ligands cis or trans at a square-planar centre: which of the
        # empty positions is which does not matter, so @SP1 and @SP2 agree.
        ("S[Pt@SP1]O*", "*[O][Pt@SP1][SH]", 4, 3),
        ("*O[Pt@SP2]S", "*[O][Pt@SP1][SH]", 4, 3),
        ("S[Pt@SP3]O*", "*[O][Pt@SP3][SH]", 4, 3),
    ],
)
def test_round_trip_to_canonical_smiles(smiles, canonical, atoms, bonds):
    m = Molecule.from_smiles(smiles)
    assert (len(m), m.num_atoms(), m.num_bonds()) == (atoms, atoms, bonds)
    assert repr(m) == f"Molecule(num_atoms={atoms}, num_bonds={bonds})"
    assert m.to_smiles() == canonical
    assert Molecule.from_smiles(m.to_smiles()).to_smiles() == canonical


def test_text_may_be_utf8_bytes():
    assert repr(Molecule.from_smiles(b"CCO")) == repr(Molecule.from_smiles("CCO"))
    assert Molecule.from_smiles(b"CCO").to_smiles() == "CCO"


@pytest.mark.parametrize(
    "value, exc, text",
    [
        (bytearray(b"CCO"), TypeError, "expected str or UTF-8 bytes"),
        (None, TypeError, "expected str or UTF-8 bytes"),
        (12, TypeError, "expected str or UTF-8 bytes"),
        (b"\xff", UnicodeDecodeError, None),
    ],
)
def test_bad_text_arguments(value, exc, text):
    with pytest.raises(exc) as info:
        Molecule.from_smiles(value)
    if text is not None:
        assert str(info.value) == text
    assert info.value.__notes__ == ["while processing 'smiles'"]


def test_text_without_a_utf8_form_raises_the_encoding_error_unchanged():
    with pytest.raises(UnicodeEncodeError) as info:
        Molecule.from_smiles("C\udcff")
    assert getattr(info.value, "__notes__", []) == []


@pytest.mark.parametrize(
    "smiles, kind, message, cause_type",
    [
        ("C1CC", "Parse", "SMILES parsing failed: unclosed ring index 1", ValueError),
        ("C(C", "Parse", None, ValueError),
        ("CC)", "Parse", None, ValueError),
        ("[Xx]", "Parse", None, ValueError),
        ("", None, None, None),
        ("c1cccc1", "Hydrogen", None, brevantis.HydrogenError),
        ("C(C)(C)(C)(C)C", "Hydrogen", None, brevantis.HydrogenError),
        # Branches open past 10,000 levels are refused where the next opens.
        pytest.param(
            "C" + "(C" * 10001 + ")" * 10001,
            "Parse",
            "SMILES parsing failed: invalid SMILES syntax at byte 20001: nesting is deeper than 10000 levels",
            ValueError,
            id="deep_branches",
        ),
    ],
)
def test_bad_smiles_raise_smiles_error(smiles, kind, message, cause_type):
    if kind is None:
        assert len(Molecule.from_smiles(smiles)) == 0
        return
    with pytest.raises(brevantis.SmilesError) as info:
        Molecule.from_smiles(smiles)
    exc = info.value
    assert isinstance(exc, ValueError)
    assert exc.domain == "smiles"
    assert exc.kind == kind
    assert exc.args == (str(exc),)
    if message is not None:
        assert str(exc) == message
    assert type(exc.__cause__) is cause_type
    assert str(exc).endswith(str(exc.__cause__))
    assert exc.__suppress_context__


# A character past ASCII is refused where it stands, never dropped: the
# message names its byte offset.
@pytest.mark.parametrize(
    "smiles, message",
    [
        ("C\u00e9", "unsupported SMILES token '\u00e9' at byte 1"),
        ("C1\u00e9", "unsupported SMILES token '\u00e9' at byte 2"),
        ("\u00e9C", "invalid SMILES syntax at byte 0: expected atom or ring operand"),
        ("C=\u00e9", "invalid SMILES syntax at byte 2: expected atom or ring operand"),
        ("C(\u00e9)", "invalid SMILES syntax at byte 2: expected atom or ring operand"),
        ("[C\u00e9]", "invalid atom at byte 0: C\u00e9"),
    ],
)
def test_a_character_past_ascii_is_refused_where_it_stands(smiles, message):
    with pytest.raises(brevantis.SmilesError) as info:
        Molecule.from_smiles(smiles)
    assert (info.value.kind, str(info.value)) == ("Parse", f"SMILES parsing failed: {message}")


def test_sanitize_failure_without_hydrogen_removal_has_a_sanitize_error_cause():
    params = SmilesParseParams(remove_hs=False)
    with pytest.raises(brevantis.SmilesError) as info:
        Molecule.from_smiles_with_params("c1cccc1", params)
    exc = info.value
    assert exc.kind == "Sanitize"
    cause = exc.__cause__
    assert type(cause) is brevantis.SanitizeError
    assert (cause.domain, cause.kind, cause.stage) == ("sanitize", "Kekulize", brevantis.SanitizeStage.Kekulize)
    inner = cause.__cause__
    assert type(inner) is brevantis.KekulizeError
    assert (inner.domain, inner.kind, inner.problem_atoms) == ("kekulize", "NotKekulizable", [0, 1, 2, 3, 4])


def test_valence_failure_carries_its_attributes():
    params = SmilesParseParams(remove_hs=False)
    with pytest.raises(brevantis.SmilesError) as info:
        Molecule.from_smiles_with_params("C(C)(C)(C)(C)C", params)
    chain = []
    exc = info.value
    while exc is not None:
        chain.append(exc)
        exc = exc.__cause__
    valence = [e for e in chain if type(e) is brevantis.ValenceError]
    assert valence, [type(e) for e in chain]
    v = valence[0]
    assert (v.domain, v.kind, v.atom, v.atomic_number, v.formal_charge) == ("valence", "InvalidValence", 0, 6, 0)


def test_parse_options_are_used():
    assert Molecule.from_smiles_with_params("[H]C([H])([H])[H]", SmilesParseParams(remove_hs=False)).num_atoms() == 5
    assert Molecule.from_smiles_with_params("c1ccccc1", SmilesParseParams(sanitize=False)).num_atoms() == 6


def test_writer_failures_keep_the_failing_step_as_cause():
    # A five-membered ring of aromatic carbons has no Kekule form.
    m = Molecule.from_smiles_with_params("c1cccc1", SmilesParseParams(sanitize=False))
    with pytest.raises(brevantis.SmilesWriteError) as caught:
        m.to_smiles_with_params(SmilesWriteParams(kekule=True))
    assert caught.value.kind == "Write"
    written = caught.value.__cause__
    assert str(written).startswith("SMILES writer kekulization failed: ")
    assert isinstance(written.__cause__, brevantis.KekulizeError)
    assert str(written).endswith(str(written.__cause__))


def test_at_most_1024_rings_are_open_at_once():
    # Each cyclohexane hangs off the one before it, so the canonical text
    # keeps every earlier ring open while it writes the later ones.
    def label(j):
        return str(j) if j < 10 else f"%{j}" if j < 100 else f"%({j})"

    def chain(k):
        text = "".join(f"C{label(i)}CC(" for i in range(1, k + 1)) + "C"
        return Molecule.from_smiles(text + "".join(f")CCC{label(i)}" for i in range(k, 0, -1)))

    written = chain(1024).to_smiles()
    assert "%(1024)" in written
    assert Molecule.from_smiles(written).to_smiles() == written
    with pytest.raises(brevantis.SmilesWriteError, match="Too many rings open at once"):
        chain(1025).to_smiles()


def test_write_options_are_used():
    m = Molecule.from_smiles("c1ccccc1O")
    assert m.to_smiles_with_params(SmilesWriteParams()) == m.to_smiles()
    assert m.to_smiles_with_params(SmilesWriteParams(kekule=True)) == "OC1=CC=CC=C1"
    assert m.to_smiles_with_params(SmilesWriteParams(all_bonds_explicit=True)) == "O-c1:c:c:c:c:c:1"
    chiral = Molecule.from_smiles("N[C@@H](C)C(=O)O")
    assert chiral.to_smiles_with_params(SmilesWriteParams(isomeric_smiles=False)) == "CC(N)C(=O)O"


@pytest.mark.parametrize(
    "smiles, options, written",
    [
        ("N.C", {"canonical": False}, "N.C"),
        ("N.C", {}, "C.N"),
        ("CCO", {"rooted_at_atom": 2}, "OCC"),
        # The root starts its own fragment; the fragments are still sorted.
        ("CCC.CO", {"rooted_at_atom": 4}, "CCC.OC"),
        ("CC", {"all_hydrogens_explicit": True}, "[CH3][CH3]"),
        ("[NH3]->[Pt]", {"include_dative_bonds": False}, "[NH3][Pt]"),
        ("[CH3:0]C[CH2:4]O", {"ignore_atom_map_numbers": True}, "CC[CH2:4]O"),
    ],
)
def test_each_write_option_reaches_the_writer(smiles, options, written):
    assert Molecule.from_smiles(smiles).to_smiles(SmilesWriteParams(**options)) == written


# Each pair is one molecule in two atom orders. Where a dative bond is
# written as a single one, its ends are still told apart by what they were.
@pytest.mark.parametrize(
    "first, second, cx, without_dative",
    [
        ("C[Fe]->C", "C<-[Fe]C", "[CH3][Fe][CH3] |C:1.1|", "[CH3][Fe][CH3]"),
        ("N->[Pt](N)(Cl)Cl", "N[Pt](<-N)(Cl)Cl", "[NH2][Pt]([NH3])([Cl])[Cl] |C:2.1|",
         "[NH2][Pt]([NH3])([Cl])[Cl]"),
    ],
)
def test_bonds_written_single_leave_the_canonical_text_independent_of_atom_order(first, second, cx,
                                                                                 without_dative):
    for text in (first, second):
        m = Molecule.from_smiles(text)
        assert m.to_cx_smiles() == cx
        assert m.to_smiles(SmilesWriteParams(include_dative_bonds=False)) == without_dative


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: Molecule.from_smiles_with_params("CC", SmilesWriteParams()),
         "'SmilesWriteParams' object is not an instance of 'SmilesParseParams'"),
        (lambda: Molecule.from_smiles_with_params("CC", None), "'None' is not an instance of 'SmilesParseParams'"),
        (lambda: Molecule.from_smiles("CC").to_smiles_with_params(SmilesParseParams()),
         "'SmilesParseParams' object is not an instance of 'SmilesWriteParams'"),
    ],
)
def test_option_arguments_are_checked(call, text):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == text
    assert info.value.__notes__ == ["while processing 'params'"]


def test_borrow_conflicts():
    m = Molecule.from_smiles("CCO")
    probe = brevantis._binding_borrow_probe
    # Readers share a molecule.
    assert probe(m, False, lambda: m.to_smiles()) == "CCO"
    # No reader while an in-place change holds it.
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        probe(m, True, lambda: m.to_smiles())
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        probe(m, True, lambda: len(m))
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        probe(m, False, lambda: probe(m, True, lambda: None))
    # Option arguments are borrowed too.
    params = SmilesWriteParams()
    with pytest.raises(RuntimeError) as info:
        probe(params, True, lambda: m.to_smiles_with_params(params))
    assert str(info.value) == "Already mutably borrowed"
    assert info.value.__notes__ == ["while processing 'params'"]
    # Every borrow was released.
    assert m.to_smiles_with_params(params) == "CCO"
    assert probe(m, True, lambda: 1) == 1


def smiles_lines(name):
    return [line.split()[0] for line in (DATA / name).read_text().splitlines() if line.strip()]


@pytest.mark.parametrize("name", ["muv.smi", "hiv.smi"])
def test_every_line_round_trips_like_the_cpp_road(name):
    lines = smiles_lines(name)
    native, _ = brevantis._native_smiles_roundtrip(lines)
    failures = 0
    for line, expected in zip(lines, native):
        try:
            text = Molecule.from_smiles(line).to_smiles()
        except (brevantis.SmilesError, brevantis.SmilesWriteError) as exc:
            assert exc.domain == "smiles"
            text = None
            failures += 1
        assert text == expected, line
    assert failures < len(lines) // 50


def test_stored_cip_ranks_read_alike_whichever_reader_comes_first():
    # No centre to label: the ranks wait for whoever reads them first.
    expected = [0, 2, 4, 3, 1]
    direct = Molecule.from_smiles("CC(=O)NC")
    assert [direct.atom_property(i, "_CIPRank") for i in range(5)] == expected
    assert direct.atom(1).cip_rank() == 2
    listed = pickle.loads(pickle.dumps(Molecule.from_smiles("CC(=O)NC")))
    assert [listed.atom_property(i, "_CIPRank") for i in range(5)] == expected
    edited = Molecule.from_smiles("CC(=O)NC").with_atom_property(0, "note", 1)
    assert [edited.atom_property(i, "_CIPRank") for i in range(5)] == expected
    assert edited.atom_property(0, "note") == 1
