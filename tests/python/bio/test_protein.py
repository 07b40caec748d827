import pathlib
import shutil

import pytest

import brevantis
from brevantis import BioSelection, Protein
from test_selection import FIXTURE

CIF_PATH = pathlib.Path(__file__).resolve().parents[2] / "data" / "bio" / "peptide_ligand.cif"
CIF = CIF_PATH.read_text()


def rows(protein):
    return [(r.chain().id(), r.name(), [a.name() for a in r.atoms()]) for r in protein.residues()]


@pytest.fixture
def protein():
    return Protein.from_pdb(FIXTURE)


def test_projection_keeps_amino_acid_residues(protein):
    # Waters, the ligand and the DNA chain are gone.
    assert (protein.num_models(), protein.num_chains(), protein.num_residues(), protein.num_atoms()) == (1, 2, 6, 13)
    assert repr(protein) == "Protein(chains=2, residues=6, atoms=13)"
    summary = protein.selection_summary()
    assert (summary.chains, summary.residues, summary.atoms) == (2, 6, 13)
    assert len(protein) == 2
    projected = brevantis.BioStructure.from_pdb(FIXTURE).protein()
    assert repr(projected) == repr(protein)
    assert [r.name() for r in projected.residues()] == [r.name() for r in protein.residues()]
    assert protein.input_format() == brevantis.BioCoordinateFormat.Pdb
    with_params = Protein.from_pdb_with_params(FIXTURE, brevantis.BioPdbReadParams(ignore_ter=True))
    assert repr(with_params) == repr(protein)


def test_chain_access_by_index(protein):
    n = len(protein)
    assert protein.chain(n) is None
    assert protein[-1].id() == protein.chain(n - 1).id() == 1
    with pytest.raises(IndexError, match="Protein chain index out of range"):
        protein[n]
    with pytest.raises(OverflowError):
        protein.chain(-1)
    with pytest.raises(TypeError):
        protein[0:1]
    with pytest.raises(TypeError, match="index"):
        protein.chain("0")


def test_views_walk_the_hierarchy(protein):
    for chain in protein.chains():
        assert chain.kind() == brevantis.ChainKind.Protein
        assert len(chain) == len(chain.residues())
        assert [a.id() for a in chain.atoms()] == [a.id() for r in chain.residues() for a in r.atoms()]
    residues = protein.residues()
    mse = residues[4]
    assert (mse.name(), mse.fasta_code(), mse.canonical_one_letter_code(), mse.one_letter_code()) == ("MSE", "X", "M", "m")
    assert mse.parent_standard_code() == brevantis.ResidueCode.MET
    assert mse.is_modified_amino_acid() and not mse.is_standard()
    assert mse.code() == brevantis.ResidueCode.MSE
    assert mse.kind() == brevantis.ResidueKind.AminoAcid
    assert mse.chain().id() == 0 and len(mse) == 2
    selenium = mse.atoms()[1]
    assert (selenium.name(), selenium.element_symbol(), selenium.atomic_number()) == ("SE", "Se", 34)
    assert selenium.element().symbol() == "Se"
    assert selenium.position() == (11.0, 4.5, -5.5)
    assert selenium.residue().id() == mse.id()
    assert [a.altloc() for a in residues[2].atoms()] == [None, "A", "B"]


def test_protein_selection_and_translation(protein):
    chain_b = protein.with_selection(BioSelection.from_cid("B"))
    assert isinstance(chain_b, Protein) and chain_b.num_atoms() == 2
    assert protein.selected_atom_ids(BioSelection.from_cid("//A//CA")) == [1, 4, 5, 8, 9]
    atom = protein.atoms()[0]
    protein.retain_selection_(BioSelection.from_cid("//A//CA"))
    assert protein.num_atoms() == 5
    # A view made before keeps reading the tables it was made from.
    assert atom.name() == "N"
    moved = protein.with_translated_coordinates((1, 2, 3))
    assert moved.atoms()[0].position() == (2.458, 2.0, 3.0)
    assert protein.atoms()[0].position() == (1.458, 0.0, 0.0)


def test_as_bio_structure_shares_then_separates(protein):
    structure = protein.as_bio_structure()
    structure.translate_((10, 0, 0))
    assert protein.atoms()[0].position() == (0.0, 0.0, 0.0)
    assert protein.into_bio_structure().num_atoms() == protein.num_atoms()


def test_to_molecule_converts_only_protein_atoms(protein):
    assert protein.to_molecule(sanitize=False, proximity_bonding=False).num_atoms() == 12
    params = brevantis.BioMoleculeParams(sanitize=False, flavor=1)
    assert protein.to_molecule_with_params(params).num_atoms() == 13


def test_reading_failures_raise_protein_read_error():
    with pytest.raises(brevantis.ProteinReadError) as info:
        Protein.from_pdb("ATOM      1  N\n")
    assert isinstance(info.value, brevantis.BioReadError)
    assert (info.value.domain, info.value.kind) == ("bio", "Pdb")
    assert isinstance(info.value.__cause__, brevantis.BioPdbReadError)
    assert str(info.value) == str(info.value.__cause__)


def test_empty_projection():
    water = Protein.from_pdb(FIXTURE.split("TER\n")[2])
    assert repr(water) == "Protein(chains=0, residues=0, atoms=0)"
    assert (len(water), water.chains(), water.residues(), water.atoms()) == (0, [], [], [])


def test_readers_project_what_the_structure_readers_read(tmp_path):
    from_cif = brevantis.BioStructure.from_mmcif(CIF).protein()
    assert from_cif.num_residues() < brevantis.BioStructure.from_mmcif(CIF).num_residues()
    assert rows(Protein.from_mmcif(CIF)) == rows(from_cif)
    assert rows(Protein.from_text(CIF)) == rows(from_cif)
    assert rows(Protein.from_text(FIXTURE)) == rows(Protein.from_pdb(FIXTURE))
    params = brevantis.BioReadParams(format=brevantis.BioCoordinateFormat.Pdb)
    assert rows(Protein.from_text_with_params(FIXTURE, params)) == rows(Protein.from_pdb(FIXTURE))
    path = tmp_path / "structure.cif"
    shutil.copy(CIF_PATH, path)
    assert rows(Protein.read(path)) == rows(from_cif)
    assert rows(Protein.read_with_format(str(path), "mmcif")) == rows(from_cif)


def read_failure(call):
    with pytest.raises(brevantis.ProteinReadError) as info:
        call()
    error = info.value
    assert isinstance(error, brevantis.BioReadError) and error.domain == "bio"
    # The message is the wrapped error's own; an OSError cause adds errno to its text.
    if not isinstance(error.__cause__, OSError):
        assert str(error) == str(error.__cause__)
    return error


def test_reader_failures_name_the_failing_reader(tmp_path):
    mmcif = read_failure(lambda: Protein.from_mmcif("data_x\n_a.b\n"))
    assert mmcif.kind == "Mmcif" and isinstance(mmcif.__cause__, brevantis.BioMmcifReadError)
    text = read_failure(lambda: Protein.from_text_with_params("data_x\n_a.b\n", brevantis.BioReadParams(format="mmcif")))
    assert text.kind == "Structure" and isinstance(text.__cause__, brevantis.BioReadError)
    # A file the system cannot open is a reading failure, not an OSError.
    missing = read_failure(lambda: Protein.read(tmp_path / "missing.pdb"))
    assert missing.kind == "Structure" and isinstance(missing.__cause__, FileNotFoundError)
    assert str(missing).endswith("missing.pdb: No such file or directory")
    unknown = read_failure(lambda: Protein.read_with_format(tmp_path / "missing.xyz", "unknown"))
    assert unknown.kind == "Structure" and unknown.__cause__.kind == "UnknownFileFormat"


def test_views_hand_back_rows_source_and_dictionary_entry(protein):
    chain = protein.chain(0)
    assert isinstance(chain.row(), brevantis.BioChainRow)
    assert chain.row().id() == chain.id() and len(chain.row()) == len(chain)
    assert chain.source().auth_chain_id() == chain.row().source().auth_chain_id()
    mse = protein.residues()[4]
    row = mse.row()
    assert isinstance(row, brevantis.BioResidueRow) and row.id() == mse.id() and row.name() == "MSE"
    info = mse.info()
    assert isinstance(info, brevantis.ResidueInfo)
    assert info.fasta_code() == mse.fasta_code() and info.code() == mse.code()
    selenium = mse.atoms()[1]
    assert isinstance(selenium.row(), brevantis.BioAtomRow) and selenium.row().id() == selenium.id()
    # Rows keep reading the tables of the view, not later in-place edits.
    before = selenium.row()
    protein.translate_((1, 0, 0))
    assert before.id() == selenium.id() and selenium.position() == (11.0, 4.5, -5.5)
