import pytest

import brevantis

from test_bio_structure import DIPEPTIDE, LIGAND, atom


def test_pdb_text_reads_back_to_the_same_structure_and_molecule():
    structure = brevantis.BioStructure.from_pdb(DIPEPTIDE + "TER\n" + LIGAND + "END\n")
    text = structure.to_pdb()
    assert isinstance(text, str)
    lines = text.splitlines()
    assert all(len(line) == 80 for line in lines)
    assert lines[0].startswith("ATOM      1  N   ALA A   1       0.000   0.000   0.000  1.00 10.00")
    assert lines[10].startswith("TER      11      GLY A   2")
    assert lines[11].startswith("HETATM   12  C1  LIG A 101")
    # The ligand's CONECT bonds follow the renumbered atoms.
    assert lines[-3].startswith("CONECT   12   13   13   14")
    assert lines[-1].rstrip() == "END"
    again = brevantis.BioStructure.from_pdb(text)
    assert again.num_atoms() == structure.num_atoms() == 14
    assert again.to_molecule().to_smiles() == structure.to_molecule().to_smiles()
    assert again.to_pdb() == text


def test_writing_options():
    structure = brevantis.BioStructure.from_pdb(DIPEPTIDE + "TER\n" + LIGAND)
    params = brevantis.BioPdbWriteParams(numbered_ter=False, end_record=False, preserve_serial=True)
    assert (params.ter_records, params.ter_ignores_type) == (True, False)
    lines = structure.to_pdb_with_params(params).splitlines()
    assert lines[10].rstrip() == "TER"
    assert lines[11][6:11] == "   20"
    assert lines[-1].startswith("CONECT")
    no_ter = structure.to_pdb_with_params(brevantis.BioPdbWriteParams(ter_records=False))
    assert "TER" not in no_ter
    with pytest.raises(TypeError):
        structure.to_pdb_with_params(brevantis.BioMoleculeParams())


def test_values_the_columns_cannot_hold_raise():
    far = brevantis.BioStructure.from_pdb(atom("ATOM", 1, " CA", "GLY", "A", 1, 0.0, 0.0, 0.0, "C").replace(
        "   0.000   0.000   0.000", "10000.00   0.000   0.000"))
    with pytest.raises(brevantis.BioPdbWriteError) as raised:
        far.to_pdb()
    assert (raised.value.domain, raised.value.kind) == ("bio", "UnrepresentableField")
    assert str(raised.value) == "unrepresentable x coordinate: 10000.000"
