from pathlib import Path

import pytest

import brevantis
from brevantis import AvalonFingerprintFlags, AvalonFingerprintParams, Molecule

DATA = Path(__file__).resolve().parents[2] / "data"


def bits(fp):
    return set(fp.on_bits())


def test_params_defaults_assignment_and_text():
    p = AvalonFingerprintParams()
    assert (p.n_bits, p.is_query, p.bit_flags) == (512, False, 15761407)
    assert repr(p) == "AvalonFingerprintParams(n_bits=512, is_query=false, bit_flags=0xf07fff)"
    assert AvalonFingerprintParams.__text_signature__ == "(*, n_bits=512, is_query=False, bit_flags=15761407)"
    p.n_bits, p.is_query, p.bit_flags = 1024, True, 5
    assert repr(p) == "AvalonFingerprintParams(n_bits=1024, is_query=true, bit_flags=0x5)"
    p.bit_flags = 0
    assert repr(p).endswith("bit_flags=0x0)")
    # The object checks types only; widths and masks are judged by the fingerprint.
    p.n_bits = 4
    p.bit_flags = 4294967295
    assert (p.n_bits, p.bit_flags) == (4, 4294967295)
    with pytest.raises(OverflowError, match="number too large to fit in target type"):
        p.n_bits = 4294967296
    with pytest.raises(OverflowError, match="number too small to fit in target type"):
        p.bit_flags = -1
    with pytest.raises(TypeError):
        p.is_query = 1
    with pytest.raises(TypeError):
        p.bit_flags = AvalonFingerprintFlags.from_bits_retain(5)
    assert (p.n_bits, p.is_query, p.bit_flags) == (4, True, 4294967295)
    p.bit_flags = AvalonFingerprintFlags.from_bits_retain(5).bits()
    assert p.bit_flags == 5
    with pytest.raises(AttributeError):
        p.width = 3
    with pytest.raises(TypeError):
        AvalonFingerprintParams(512)


def test_flags_keep_every_bit():
    f = AvalonFingerprintFlags.from_bits_retain(255)
    assert repr(f) == "AvalonFingerprintFlags(0xff)"
    assert AvalonFingerprintFlags.from_bits_retain(4294967295).bits() == 4294967295
    assert AvalonFingerprintFlags.from_bits_retain(0).bits() == 0
    assert f != AvalonFingerprintFlags.from_bits_retain(255)
    with pytest.raises(OverflowError) as e:
        AvalonFingerprintFlags.from_bits_retain(-1)
    assert "while processing 'bits'" in e.value.__notes__
    with pytest.raises(TypeError):
        AvalonFingerprintFlags()


def test_defaults_and_widths():
    m = Molecule.from_smiles("CC(=O)Nc1ccc(O)cc1")
    fp = m.fingerprint_avalon()
    assert fp.n_bits() == 512
    assert bits(fp) == bits(m.fingerprint_avalon_with_params(AvalonFingerprintParams()))
    assert len(fp.on_bits()) > 20
    assert m.fingerprint_avalon_with_params(AvalonFingerprintParams(n_bits=8)).n_bits() == 8
    twelve = m.fingerprint_avalon_with_params(AvalonFingerprintParams(n_bits=12))
    assert twelve.n_bits() == 12 and max(bits(twelve)) < 8
    wide = m.fingerprint_avalon_with_params(AvalonFingerprintParams(n_bits=2048))
    assert len(wide.on_bits()) > len(fp.on_bits())


def test_query_and_plain_modes():
    m = Molecule.from_smiles("c1ccc2[nH]ccc2c1CCN")
    plain = m.fingerprint_avalon()
    query = m.fingerprint_avalon_with_params(AvalonFingerprintParams(is_query=True))
    assert bits(plain) != bits(query)
    # The similarity-only families never run for a query.
    similarity_only = AvalonFingerprintParams(is_query=True, bit_flags=0xF00000)
    assert len(m.fingerprint_avalon_with_params(similarity_only).on_bits()) == 0
    similarity_only.is_query = False
    assert len(m.fingerprint_avalon_with_params(similarity_only).on_bits()) > 0
    assert len(m.fingerprint_avalon_with_params(AvalonFingerprintParams(bit_flags=0)).on_bits()) == 0


def test_atom_order_does_not_matter():
    orders = ["OC(=O)c1ccccc1OC(C)=O", "CC(=O)Oc1ccccc1C(O)=O", "c1ccc(C(=O)O)c(OC(C)=O)c1",
              "O=C(C)Oc1c(C(=O)O)cccc1", "c1cc(OC(=O)C)c(cc1)C(O)=O"]
    prints = {tuple(Molecule.from_smiles(s).fingerprint_avalon().on_bits()) for s in orders}
    assert len(prints) == 1


def test_similar_molecules_share_more_bits():
    phenol = bits(Molecule.from_smiles("Oc1ccccc1").fingerprint_avalon())
    cresol = bits(Molecule.from_smiles("Cc1ccc(O)cc1").fingerprint_avalon())
    hexane = bits(Molecule.from_smiles("CCCCCC").fingerprint_avalon())
    assert len(phenol & cresol) > len(phenol & hexane)


def test_parameter_errors():
    m = Molecule.from_smiles("CCO")
    cases = [(AvalonFingerprintParams(n_bits=7), "Avalon n_bits must be at least 8"),
             (AvalonFingerprintParams(bit_flags=0x8000), "Avalon bit_flags contains undefined source bits"),
             (AvalonFingerprintParams(bit_flags=0xF07FFF | 0x1000000), "Avalon bit_flags contains undefined source bits")]
    for params, reason in cases:
        with pytest.raises(brevantis.AvalonFingerprintError) as e:
            m.fingerprint_avalon_with_params(params)
        err = e.value
        assert str(err) == "invalid Avalon parameters: " + reason
        assert (err.domain, err.kind, err.reason) == ("Fingerprint", "InvalidArguments", reason)
        cause = err.__cause__
        assert type(cause) is brevantis.AvalonEngineError
        assert str(cause) == str(err)
        assert (cause.domain, cause.kind, cause.reason) == ("Avalon", "InvalidArguments", reason)
        assert cause.__cause__ is None
    with pytest.raises(TypeError) as e:
        m.fingerprint_avalon_with_params(None)
    assert "while processing 'params'" in e.value.__notes__


def test_mol_writing_failure_is_an_input_error():
    mol = Molecule.from_smiles("CO").with_2d_coordinate_block([[0.0, 0.0], [1.5, 0.0]])
    mol = mol.with_added_3d_conformer([[0.0, 0.0, 0.0], [1.4, 0.0, 0.1]])
    with pytest.raises(brevantis.AvalonFingerprintError) as e:
        mol.fingerprint_avalon()
    assert (e.value.domain, e.value.kind) == ("Fingerprint", "Input")
    assert not hasattr(e.value, "reason")
    assert isinstance(e.value.__cause__, brevantis.MolecularIoError)
    assert "coordinate selection is ambiguous" in str(e.value)


def test_molecule_is_unchanged_and_stereo_without_coordinates_works():
    m = Molecule.from_smiles("C[C@H](N)C(=O)O")
    before = m.to_smiles()
    assert len(m.fingerprint_avalon().on_bits()) > 0
    assert m.to_smiles() == before
    assert "M  END" in m.to_mol_with_params(brevantis.MolBlockWriteParams(include_stereo=False))


@pytest.mark.parametrize("name,count", [("muv.smi", 5000), ("hiv.smi", 2000)])
def test_screening_lines_fingerprint_or_fail_clearly(name, count):
    done = 0
    for line in (DATA / name).read_text().splitlines()[:count]:
        try:
            m = Molecule.from_smiles(line)
        except ValueError:
            continue
        for query in (False, True):
            try:
                m.fingerprint_avalon_with_params(AvalonFingerprintParams(is_query=query))
                done += 1
            except brevantis.AvalonFingerprintError as e:
                assert str(e)
    assert done > count
