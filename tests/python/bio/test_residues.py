import pytest

import brevantis
from brevantis import ResidueCode, ResidueIdentity, ResidueInfoKind


@pytest.mark.parametrize(
    "name, index",
    [("ALA", 0), ("ala", 0), ("XYZ", 367), ("", 367), ("ALAX", 367), ("DA", 335), ("da", 367), ("a", 327)],
)
def test_name_lookup(name, index):
    assert brevantis.find_residue_info_index(name) == index
    assert brevantis.find_residue_info(name).code() == brevantis.residue_code(name)
    assert int(brevantis.residue_code(name)) == index


def test_entries_by_index():
    assert brevantis.residue_info(367).found() is False
    with pytest.raises(IndexError, match="residue info index 368 out of range"):
        brevantis.residue_info(368)
    assert brevantis.residue_info_checked(368) is None
    assert brevantis.residue_info_checked(0).name() == "ALA"
    for function in (brevantis.residue_info, brevantis.residue_info_checked):
        with pytest.raises(OverflowError):
            function(-1)
        with pytest.raises(TypeError):
            function("0")


def test_entry_members_of_standard_modified_and_other_residues():
    ala, mse, hoh, rna_a = (brevantis.find_residue_info(n) for n in ("ALA", "MSE", "HOH", "A"))
    assert repr(ala) == "ResidueInfo(name='ALA', code='ALA', kind='AA')"
    assert (ala.weight(), ala.kind(), ala.kind_name(), ala.fasta_code()) == (
        89.09320068359375,
        ResidueInfoKind.AA,
        "AA",
        "A",
    )
    assert (ala.parent_standard_code(), ala.is_modified_amino_acid(), ala.is_peptide_linking()) == (
        ResidueCode.ALA,
        False,
        True,
    )
    assert (mse.is_standard(), mse.fasta_code(), mse.canonical_one_letter_code()) == (False, "X", "M")
    assert (mse.parent_standard_code(), mse.is_modified_amino_acid()) == (ResidueCode.MET, True)
    assert (hoh.is_water(), hoh.is_buffer_or_water(), hoh.is_standard(), hoh.one_letter_code()) == (
        True,
        True,
        False,
        " ",
    )
    assert hoh.canonical_one_letter_code() is None and hoh.parent_standard_code() is None
    assert (rna_a.is_rna(), rna_a.is_nucleic_acid(), rna_a.is_standard(), rna_a.is_na_linking()) == (
        True,
        True,
        True,
        True,
    )
    assert rna_a.canonical_one_letter_code() is None and not rna_a.is_dna()


def test_identity_keeps_unknown_names():
    unknown = ResidueIdentity.new("XYZ")
    assert (unknown.name(), unknown.is_tabulated(), unknown.code()) == ("XYZ", False, ResidueCode.UNKNOWN)
    assert repr(unknown.info()) == "ResidueInfo(name='', code='UNKNOWN', kind='UNKNOWN')"
    known = ResidueIdentity.new("gly")
    assert (known.name(), known.is_tabulated(), known.info().name()) == ("gly", True, "GLY")
    with pytest.raises(TypeError):
        ResidueIdentity.new(b"GLY")


@pytest.mark.parametrize(
    "code, kind, name",
    [("a", "aa", "ALA"), ("a", ResidueInfoKind.RNA, "A"), ("a", 6, "DA"), ("J", "aa", None), ("A", "buf", None),
     ("\u00e9", "aa", None)],
)
def test_expand_one_letter(code, kind, name):
    assert brevantis.expand_one_letter(code, kind) == name


@pytest.mark.parametrize(
    "code, kind, error, message",
    [
        ("", "aa", ValueError, "code must contain exactly one character"),
        ("AC", "aa", ValueError, "code must contain exactly one character"),
        ("A", 12, ValueError, "unsupported ResidueInfoKind code 12"),
        ("A", -1, ValueError, "unsupported ResidueInfoKind code -1"),
        ("A", "AA", ValueError, "invalid ResidueInfoKind string: AA"),
        ("A", 1.0, TypeError, "expected ResidueInfoKind, str or integer code"),
    ],
)
def test_expand_one_letter_refusals(code, kind, error, message):
    with pytest.raises(error, match=message):
        brevantis.expand_one_letter(code, kind)


def test_expand_sequence():
    assert brevantis.expand_one_letter_sequence("AC (SEP) G", "aa") == ["ALA", "CYS", "SEP", "GLY"]
    assert brevantis.expand_one_letter_sequence("()", "aa") == [""]
    assert brevantis.expand_one_letter_sequence(" \t\n", "dna") == []
    for seq, kind, message in [
        ("A(B", "aa", "unmatched '\\(' in sequence"),
        ("AJ", "aa", "unexpected letter in peptide sequence: J \\(74\\)"),
        ("ACGT", "rna", "unexpected letter in RNA sequence: T \\(84\\)"),
        ("A\u00e9", "dna", "unexpected letter in DNA sequence: \u00c3 \\(-61\\)"),
        ("A", 12, "unsupported ResidueInfoKind code 12"),
    ]:
        with pytest.raises(ValueError, match=message):
            brevantis.expand_one_letter_sequence(seq, kind)
