import pytest

import brevantis
from brevantis import BioPdbReadParams, BioStructure

LONG_LINE = "ATOM      1  N   ALA A   1      11.104   6.134  -6.504  1.00  0.00           N\nEND\n"


@pytest.mark.parametrize("limit", [0, -3, 121, 500, 2**31 - 1, -(2**31)])
def test_line_limits_outside_one_to_120_read_120_bytes(limit):
    params = BioPdbReadParams(max_line_length=limit)
    assert params.max_line_length == limit
    structure = BioStructure.from_pdb_with_params(LONG_LINE, params)
    assert BioStructure.from_pdb(LONG_LINE).to_pdb() == structure.to_pdb()


@pytest.mark.parametrize("value, text", [(2**31, "number too large to fit in target type"),
                                         (-(2**31) - 1, "number too small to fit in target type")])
def test_line_limit_is_a_signed_32_bit_integer(value, text):
    with pytest.raises(OverflowError, match=text):
        BioPdbReadParams(max_line_length=value)
    params = BioPdbReadParams()
    with pytest.raises(OverflowError, match=text):
        params.max_line_length = value
    assert params.max_line_length == 0


def test_documentation():
    assert BioPdbReadParams.__text_signature__ == (
        "(*, max_line_length=0, check_non_ascii=False, ignore_ter=False, split_chain_on_ter=False, skip_remarks=False)")
    assert BioPdbReadParams.__doc__ == (
        "Writable configuration for PDB record handling.\n\nSet fields in the constructor "
        "or assign them afterward. Omitted values use the\ndocumented constructor defaults; invalid assignments "
        "leave the previous value unchanged.")
    docs = {name: getattr(BioPdbReadParams, name).__doc__ for name in
            ["max_line_length", "check_non_ascii", "ignore_ter", "split_chain_on_ter", "skip_remarks"]}
    assert docs == {
        "max_line_length": "Maximum accepted PDB input line length.",
        "check_non_ascii": "Whether non-ASCII bytes in PDB input are checked.",
        "ignore_ter": "Whether PDB TER records are ignored.",
        "split_chain_on_ter": "Whether a TER record starts a separate chain.",
        "skip_remarks": "Whether PDB REMARK records are omitted from retained source metadata.",
    }


def test_parts_print_their_element_and_coordinate_block():
    text = repr(BioStructure.from_pdb(LONG_LINE).into_parts())
    assert "element: Element { atomic_number: 7 }" in text
    assert "residue_info_kind: Aa, kind: AminoAcid" in text
    assert "coordinates: BioCoordinateBlock { positions: [[11.104, 6.134, -6.504]] }" in text
