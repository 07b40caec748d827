"""One structure gives one molecule, whichever reader and conversion it takes.

mmCIF names carry no column padding ("CA", residue "U") where PDB text has
" CA " and "  U"; the conversion's residue tables must read both alike.
"""

import pathlib

import pytest

import brevantis

DATA = pathlib.Path(__file__).resolve().parents[2] / "data" / "bio"

# The C5=C6 and C4=O4 bonds of a uracil residue, in both formats.
URACIL_CIF = """data_U
loop_
_atom_site.group_PDB
_atom_site.id
_atom_site.type_symbol
_atom_site.label_atom_id
_atom_site.label_alt_id
_atom_site.label_comp_id
_atom_site.label_asym_id
_atom_site.label_entity_id
_atom_site.label_seq_id
_atom_site.Cartn_x
_atom_site.Cartn_y
_atom_site.Cartn_z
_atom_site.occupancy
_atom_site.B_iso_or_equiv
_atom_site.auth_seq_id
_atom_site.auth_asym_id
_atom_site.pdbx_PDB_model_num
ATOM 1 C C5 . U A 1 1 0.000 0.000 0.000 1 10 1 A 1
ATOM 2 C C6 . U A 1 1 1.340 0.000 0.100 1 10 1 A 1
ATOM 3 C C4 . U A 1 1 -0.750 1.250 0.000 1 10 1 A 1
ATOM 4 O O4 . U A 1 1 -1.960 1.250 0.000 1 10 1 A 1
"""
URACIL_PDB = (
    "ATOM      1  C5    U A   1       0.000   0.000   0.000  1.00 10.00           C\n"
    "ATOM      2  C6    U A   1       1.340   0.000   0.100  1.00 10.00           C\n"
    "ATOM      3  C4    U A   1      -0.750   1.250   0.000  1.00 10.00           C\n"
    "ATOM      4  O4    U A   1      -1.960   1.250   0.000  1.00 10.00           O\n"
    "END\n"
)

STRUCTURES = {
    # Two models of Ala-Gly, the first with a ligand and a water: the
    # molecule is the first model's.
    "peptide_ligand": (
        (DATA / "peptide_ligand.pdb").read_text(),
        (DATA / "peptide_ligand.cif").read_text(),
        "CCO.C[C@H](N)C(=O)NCC(=O)O.O",
    ),
    "uracil_fragment": (URACIL_PDB, URACIL_CIF, "C=CC=O"),
}

Bio = brevantis.BioStructure
Mol = brevantis.Molecule

ROADS = {
    "Molecule.from_pdb": lambda pdb, cif: Mol.from_pdb(pdb),
    "Molecule.from_mmcif": lambda pdb, cif: Mol.from_mmcif(cif),
    "from_pdb_with_params": lambda pdb, cif: Mol.from_pdb_with_params(pdb, brevantis.BioMoleculeParams()),
    "from_mmcif_with_params": lambda pdb, cif: Mol.from_mmcif_with_params(cif, brevantis.BioMoleculeParams()),
    "bio_from_pdb.to_molecule": lambda pdb, cif: Bio.from_pdb(pdb).to_molecule(),
    "bio_from_mmcif.to_molecule": lambda pdb, cif: Bio.from_mmcif(cif).to_molecule(),
    "mmcif written as pdb": lambda pdb, cif: Mol.from_pdb(Bio.from_mmcif(cif).to_pdb()),
    "pdb written as mmcif": lambda pdb, cif: Mol.from_mmcif(Bio.from_pdb(pdb).to_mmcif()),
    "mmcif written as mmcif": lambda pdb, cif: Bio.from_mmcif(Bio.from_mmcif(cif).to_mmcif()).to_molecule(),
    "detected pdb text": lambda pdb, cif: Bio.from_text(pdb).to_molecule(),
    "detected mmcif text": lambda pdb, cif: Bio.from_text(cif).to_molecule(),
    "mmcif molecule written as pdb": lambda pdb, cif: Mol.from_pdb(Mol.from_mmcif(cif).to_pdb()),
    "pdb molecule written as pdb": lambda pdb, cif: Mol.from_pdb(Mol.from_pdb(pdb).to_pdb()),
}


@pytest.mark.parametrize("structure", sorted(STRUCTURES))
@pytest.mark.parametrize("road", sorted(ROADS))
def test_every_road_gives_the_same_molecule(structure, road):
    pdb, cif, smiles = STRUCTURES[structure]
    assert ROADS[road](pdb, cif).to_smiles() == smiles


@pytest.mark.parametrize("suffix", [".pdb", ".cif"])
def test_detected_file_reader_gives_the_same_molecule(tmp_path, suffix):
    pdb, cif, smiles = STRUCTURES["peptide_ligand"]
    path = tmp_path / ("structure" + suffix)
    path.write_text(pdb if suffix == ".pdb" else cif)
    assert Bio.read(str(path)).to_molecule().to_smiles() == smiles


# The models are copies of one molecule: the molecule is that of the first
# model holding atoms. Keeping every atom row (flavor 1) keeps the later
# models too, and a selected model is converted on its own.
ALA_GLY = "C[C@H](N)C(=O)NCC(=O)O"
PEPTIDE_PDB, PEPTIDE_CIF, _ = STRUCTURES["peptide_ligand"]
EMPTY_FIRST_MODEL = "MODEL        1\nENDMDL\n" + PEPTIDE_PDB.split("ENDMDL", 1)[1].lstrip(" \n")
MODEL_CHOICES = {
    "first model by default": (lambda s: s.to_molecule(), "CCO." + ALA_GLY + ".O", 0.0),
    "every model with flavor 1": (lambda s: s.to_molecule(flavor=1), f"CCO.{ALA_GLY}.{ALA_GLY}.O", 0.0),
    "second model selected": (
        lambda s: s.with_selection(brevantis.BioSelection.from_cid("/2")).to_molecule(),
        ALA_GLY,
        50.0,
    ),
}


@pytest.mark.parametrize("choice", sorted(MODEL_CHOICES))
def test_a_structure_of_several_models_gives_one_model_s_molecule(choice):
    convert, smiles, first_x = MODEL_CHOICES[choice]
    for structure in (Bio.from_pdb(PEPTIDE_PDB), Bio.from_mmcif(PEPTIDE_CIF)):
        molecule = convert(structure)
        assert molecule.to_smiles() == smiles
        assert molecule.conformers_3d()[0].coordinates()[0][0] == first_x


def test_an_empty_first_model_gives_way_to_the_next():
    assert Bio.from_pdb(EMPTY_FIRST_MODEL).num_models() == 2
    molecule = Mol.from_pdb(EMPTY_FIRST_MODEL)
    assert molecule.to_smiles() == ALA_GLY
    assert molecule.conformers_3d()[0].coordinates()[0][0] == 50.0


PROTEIN_ROADS = {
    "Protein.from_pdb": lambda pdb, cif: brevantis.Protein.from_pdb(pdb),
    "Protein.from_mmcif": lambda pdb, cif: brevantis.Protein.from_mmcif(cif),
    "Protein.from_text": lambda pdb, cif: brevantis.Protein.from_text(cif),
    "BioStructure.protein": lambda pdb, cif: Bio.from_mmcif(cif).protein(),
}


@pytest.mark.parametrize("road", sorted(PROTEIN_ROADS))
def test_every_protein_road_gives_the_same_molecule(road):
    pdb, cif, _ = STRUCTURES["peptide_ligand"]
    molecule = PROTEIN_ROADS[road](pdb, cif).to_molecule()
    assert molecule.to_smiles() == ALA_GLY
