import json

import pytest

import brevantis

ALANINE = """data_ALA
_chem_comp.id ALA
_chem_comp.name ALANINE
_chem_comp.type "L-PEPTIDE LINKING"
loop_
_chem_comp_atom.comp_id
_chem_comp_atom.atom_id
_chem_comp_atom.type_symbol
_chem_comp_atom.charge
_chem_comp_atom.model_Cartn_x
_chem_comp_atom.model_Cartn_y
_chem_comp_atom.model_Cartn_z
ALA N   N 0 2.281 26.213 12.804
ALA CA  C 0 1.169 26.942 13.411
ALA C   C 0 1.539 28.344 13.874
ALA O   O 0 2.709 28.647 14.114
ALA CB  C 0 0.601 26.143 14.574
ALA OXT O 0 0.523 29.194 14.001
"""

# Two atoms of a glycine as mmJSON: the same categories an mmCIF file holds.
GLYCINE_JSON = json.dumps(
    {
        "data_GLY1": {
            "atom_site": {
                "group_PDB": ["ATOM", "ATOM"],
                "id": [1, 2],
                "type_symbol": ["N", "C"],
                "label_atom_id": ["N", "CA"],
                "label_alt_id": [None, None],
                "label_comp_id": ["GLY", "GLY"],
                "label_asym_id": ["A", "A"],
                "label_entity_id": ["1", "1"],
                "label_seq_id": [1, 1],
                "Cartn_x": [0.0, 1.45],
                "Cartn_y": [0.0, 0.0],
                "Cartn_z": [0.0, 0.0],
                "occupancy": [1.0, 1.0],
                "B_iso_or_equiv": [10.0, 10.0],
                "auth_seq_id": [1, 1],
                "auth_asym_id": ["A", "A"],
                "pdbx_PDB_model_num": [1, 1],
            }
        }
    }
)


@pytest.mark.parametrize(
    "text, fmt, atoms, residue",
    [
        # A component is found inside CIF text read as mmCIF.
        (ALANINE, brevantis.BioCoordinateFormat.Mmcif, 6, "ALA"),
        (GLYCINE_JSON, brevantis.BioCoordinateFormat.Mmjson, 2, "GLY"),
    ],
    ids=["chemical component", "mmjson"],
)
def test_detected_and_requested_formats_read_the_same_structure(text, fmt, atoms, residue):
    detected = brevantis.BioStructure.from_text(text)
    requested = brevantis.BioStructure.from_text_with_params(text, brevantis.BioReadParams(format=fmt))
    for structure in (detected, requested):
        assert structure.num_atoms() == atoms
        assert structure.num_residues() == 1
    assert detected.to_pdb() == requested.to_pdb()
    assert residue in detected.to_pdb()


def test_component_files_read_by_their_format(tmp_path):
    path = tmp_path / "ala.cif"
    path.write_text(ALANINE)
    assert brevantis.BioStructure.read_with_format(str(path), brevantis.BioCoordinateFormat.ChemComp).num_atoms() == 6
    path.write_text("data_x\n_cell.length_a 1\n")
    with pytest.raises(brevantis.BioReadError, match="^Not a chem_comp format.$"):
        brevantis.BioStructure.read_with_format(str(path), brevantis.BioCoordinateFormat.ChemComp)


def test_broken_mmjson_raises_the_read_error():
    with pytest.raises(brevantis.BioReadError, match="^<string>:1 error: expected value$"):
        brevantis.BioStructure.from_text_with_params(
            '{"data_x": [}', brevantis.BioReadParams(format=brevantis.BioCoordinateFormat.Mmjson)
        )
