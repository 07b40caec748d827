import math

import pytest

import brevantis
from brevantis import AltLocLabel, AltLocRequest, AtomName, BioEntityDbRef, BioSiftsUnpResidue, PdbSeqId


@pytest.mark.parametrize("raw", [b"", b"CA", b" CA ", b"OXT"])
def test_atom_name_keeps_its_bytes(raw):
    name = AtomName.from_ascii(raw)
    assert (name.as_bytes(), name.as_str()) == (raw, raw.decode())


@pytest.mark.parametrize("raw", [b"ABCDE", b"C\xc3"])
def test_atom_name_refuses_wide_or_non_ascii_bytes(raw):
    assert AtomName.from_ascii(raw) is None


def test_atom_name_takes_only_bytes():
    with pytest.raises(TypeError, match="bytes") as info:
        AtomName.from_ascii("CA")
    assert "while processing 'bytes'" in info.value.__notes__[0]


def test_alternate_location_labels_and_requests():
    assert AltLocLabel(65).value() == 65
    for bad in (256, -1):
        with pytest.raises(OverflowError):
            AltLocLabel(bad)
    with pytest.raises(TypeError):
        AltLocLabel("A")
    assert AltLocRequest.Any is AltLocRequest.Any
    assert isinstance(AltLocRequest.Exact(None), AltLocRequest)
    assert AltLocRequest.Exact(None) is not AltLocRequest.Exact(AltLocLabel(65))
    with pytest.raises(TypeError, match="AltLocLabel") as info:
        AltLocRequest.Exact("A")
    assert "while processing 'altloc'" in info.value.__notes__[0]


def test_sequence_numbers():
    assert (PdbSeqId(10, 65).seq_num(), PdbSeqId(10, 65).ins_code()) == (10, "A")
    assert PdbSeqId(seq_num=-5).ins_code() is None
    with pytest.raises(OverflowError) as info:
        PdbSeqId(10, 256)
    assert "while processing 'ins_code'" in info.value.__notes__[0]
    with pytest.raises(OverflowError):
        PdbSeqId(2**31)


def test_database_reference_defaults_and_conversions():
    ref = BioEntityDbRef()
    assert (ref.db_name, ref.accession_code, ref.id_code, ref.isoform) == ("", "", "", "")
    assert (ref.label_seq_begin, ref.label_seq_end) == (None, None)
    assert (ref.seq_begin.seq_num(), ref.seq_begin.ins_code()) == (0, None)
    assert ref.seq_begin is not ref.seq_begin
    ref = BioEntityDbRef(db_name="UNP", seq_begin=PdbSeqId(4, 66), label_seq_end=12)
    assert (ref.db_name, ref.seq_begin.ins_code(), ref.label_seq_end) == ("UNP", "B", 12)
    with pytest.raises(TypeError, match="PdbSeqId"):
        BioEntityDbRef(seq_begin=5)
    with pytest.raises(OverflowError, match="number too large to fit in target type"):
        BioEntityDbRef(label_seq_begin=2**31)
    with pytest.raises(TypeError):
        BioEntityDbRef("UNP")
    with pytest.raises(TypeError):
        BioEntityDbRef(db_name=None)
    with pytest.raises(AttributeError):
        ref.db_name = "x"


def test_sifts_mapping():
    sifts = BioSiftsUnpResidue(None, 3, 65535)
    assert (sifts.residue, sifts.accession_index, sifts.number) == (None, 3, 65535)
    assert BioSiftsUnpResidue(residue=77).residue == 77
    with pytest.raises(OverflowError):
        BioSiftsUnpResidue(256)
    with pytest.raises(OverflowError):
        BioSiftsUnpResidue(number=65536)


def test_transform_approx_treats_nan_asymmetrically():
    structure = brevantis.BioStructure.from_pdb("END\n")
    identity = structure.source_state().origx
    assert identity.matrix == [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]
    assert identity.translation == [0.0, 0.0, 0.0]
    assert identity.approx(identity, 0.0)
    assert identity.approx(identity, math.nan) is False  # a NaN epsilon fails the translation
    with pytest.raises(TypeError, match="BioTransform"):
        identity.approx(None, 0.1)
    with pytest.raises(TypeError):
        identity.approx(identity, "0.1")
