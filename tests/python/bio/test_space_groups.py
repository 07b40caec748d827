import json
import math
import pathlib

import pytest

import brevantis

DATA = pathlib.Path(__file__).resolve().parents[2] / "data" / "bio"


def cryst1(group, a=10.0, b=10.0, c=10.0, alpha=90.0, beta=90.0, gamma=90.0):
    return f"CRYST1{a:9.3f}{b:9.3f}{c:9.3f}{alpha:7.2f}{beta:7.2f}{gamma:7.2f} {group:<11}{1:4d}\n"


def mmcif(group, atoms, extra="", cell=(10.0, 10.0, 10.0, 90.0, 90.0, 90.0)):
    a, b, c, alpha, beta, gamma = cell
    rows = "".join(
        f"ATOM {i + 1} {el} {name} . CYS A 1 {i + 1} ? {x:.3f} {y:.3f} {z:.3f} 1.00 10.00 ? {i + 1} CYS A {name} 1\n"
        for i, (name, el, (x, y, z)) in enumerate(atoms)
    )
    return (
        "data_test\n"
        f"_cell.length_a {a}\n_cell.length_b {b}\n_cell.length_c {c}\n"
        f"_cell.angle_alpha {alpha}\n_cell.angle_beta {beta}\n_cell.angle_gamma {gamma}\n"
        f"_symmetry.space_group_name_H-M '{group}'\n"
        "loop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
        "_atom_site.label_alt_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n_atom_site.label_entity_id\n"
        "_atom_site.label_seq_id\n_atom_site.pdbx_PDB_ins_code\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
        "_atom_site.Cartn_z\n_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n_atom_site.pdbx_formal_charge\n"
        "_atom_site.auth_seq_id\n_atom_site.auth_comp_id\n_atom_site.auth_asym_id\n_atom_site.auth_atom_id\n"
        "_atom_site.pdbx_PDB_model_num\n" + rows + extra
    )


ATOM = "ATOM      1  SG  CYS A   1       1.000   1.000   1.000  1.00 10.00           S  \n"


@pytest.mark.parametrize(
    "group, cell, number",
    [
        ("P 21 21 21", (10, 20, 30, 90, 90, 90), 19),
        ("P 1 21 1", (10, 20, 30, 90, 100, 90), 4),
        ("P 21", (10, 20, 30, 90, 100, 90), 4),
        ("C 2", (10, 20, 30, 90, 100, 90), 5),
        ("R 3", (10, 10, 10, 90, 90, 120), 146),
        ("R 3", (10, 10, 10, 80, 80, 80), 146),
        ("H 3 2", (10, 10, 10, 90, 90, 120), 155),
        ("F m 3 m", (10, 10, 10, 90, 90, 90), 225),
        ("I 41/a", (10, 10, 20, 90, 90, 90), 88),
        ("P 65 2 2", (52, 52, 63, 90, 90, 120), 179),
        ("C c c e", (10, 20, 30, 90, 90, 90), 68),
        ("X 9", (10, 20, 30, 90, 90, 90), None),
    ],
)
def test_space_group_number_from_pdb_and_mmcif(group, cell, number):
    from_pdb = brevantis.BioStructure.from_pdb(cryst1(group, *cell) + ATOM)
    assert from_pdb.crystal().space_group_number() == number
    from_cif = brevantis.BioStructure.from_mmcif(mmcif(group, [("SG", "S", (1, 1, 1))], cell=cell))
    assert from_cif.crystal().space_group_number() == number
    # The writer names the group it found.
    text = from_cif.to_mmcif()
    assert ("_symmetry.Int_Tables_number" in text) == (number is not None)
    if number is not None:
        assert f"_symmetry.Int_Tables_number {number}\n" in text


def test_mmcif_group_named_in_the_space_group_category():
    text = mmcif("", [("SG", "S", (1, 1, 1))]).replace(
        "_symmetry.space_group_name_H-M ''\n", "_space_group.name_H-M_alt 'P 43 21 2'\n"
    )
    assert "_space_group" in text
    assert brevantis.BioStructure.from_mmcif(text).crystal().space_group_number() == 96


# Two sulfurs 2 A apart across the screw axis of P 1 21 1: the copy of the
# second (residue 2) under (-x, y + 1/2, -z), one cell along b.
BRIDGE = [("SG", "S", (1.0, 1.0, 1.0)), ("SG", "S", (-3.0, -14.0, -1.0))]
CONN = (
    "_struct_conn.id disulf1\n_struct_conn.conn_type_id disulf\n"
    "_struct_conn.ptnr1_auth_asym_id A\n_struct_conn.ptnr1_label_comp_id CYS\n_struct_conn.ptnr1_label_atom_id SG\n"
    "_struct_conn.ptnr1_auth_seq_id 1\n_struct_conn.ptnr1_symmetry 1_555\n"
    "_struct_conn.ptnr2_auth_asym_id A\n_struct_conn.ptnr2_label_comp_id CYS\n_struct_conn.ptnr2_label_atom_id SG\n"
    "_struct_conn.ptnr2_auth_seq_id 2\n_struct_conn.ptnr2_symmetry 6_345\n_struct_conn.pdbx_dist_value 2.26\n"
)


def connection_row(text):
    [row] = [line for line in text.splitlines() if line.startswith("disulf1 ")]
    return row.split()


@pytest.mark.parametrize(
    "group, cell, symmetry, distance",
    [
        # The screw copy is found: its code and distance come from the crystal.
        ("P 1 21 1", 10.0, "2_565", "2.0000"),
        # No known group: the nearest lattice copy.
        ("X 9", 10.0, "1_575", "6.7082"),
        # No crystal (the placeholder cell): no copy qualifies, and the code
        # and distance the file gave stand.
        ("P 1 21 1", 1.0, "6_345", "2.2600"),
    ],
)
def test_connection_across_symmetry_copies_round_trips(group, cell, symmetry, distance):
    s = brevantis.BioStructure.from_mmcif(mmcif(group, BRIDGE, CONN, cell=(cell, cell, cell, 90, 90, 90)))
    text = s.to_mmcif()
    row = connection_row(text)
    assert (row[10], row[19], row[21]) == ("1_555", symmetry, distance)
    again = brevantis.BioStructure.from_mmcif(text)
    assert again.to_mmcif() == text


def test_pdb_connection_across_symmetry_copies():
    ssbond = "SSBOND   1 CYS A    1    CYS A    2                          1555   2565  2.00\n"
    atoms = (
        "ATOM      1  SG  CYS A   1       1.000   1.000   1.000  1.00 10.00           S  \n"
        "ATOM      2  SG  CYS A   2      -3.000 -14.000  -1.000  1.00 10.00           S  \n"
    )
    s = brevantis.BioStructure.from_pdb(cryst1("P 1 21 1") + ssbond + atoms)
    row = connection_row(s.to_mmcif())
    assert (row[19], row[21]) == ("2_565", "2.0000")


def test_fixture_round_trips_through_the_writer():
    # An operator cell given as "?" is read as NaN and written as "?" again.
    s = brevantis.BioStructure.read(str(DATA / "peptide_ligand.cif"))
    assert s.crystal().space_group_number() == 19
    text = s.to_mmcif()
    assert "2 'crystal symmetry operation' -1 0 0 30 0 -1 0 0 0 0 1 ?" in text
    again = brevantis.BioStructure.from_mmcif(text)
    assert again.to_mmcif() == text
    [_, oper] = again.assemblies()[0].generators[0].operators
    assert math.isnan(oper.transform.translation[2])


def test_unknown_transform_cells_round_trip():
    # "?" cells read as NaN are written as "?" again, never as a number the
    # reader refuses.
    scale = "".join(
        f"_atom_sites.fract_transf_matrix[{i}][{j}] {0.1 if i == j else 0}\n" for i in (1, 2, 3) for j in (1, 2, 3)
    )
    scale += "_atom_sites.fract_transf_vector[1] ?\n_atom_sites.fract_transf_vector[2] 0\n"
    scale += "_atom_sites.fract_transf_vector[3] 0\n"
    text = brevantis.BioStructure.from_mmcif(mmcif("P 1", [("SG", "S", (1, 1, 1))], scale)).to_mmcif()
    assert "_atom_sites.fract_transf_vector[1] ?\n" in text
    assert brevantis.BioStructure.from_mmcif(text).to_mmcif() == text
    # So are unknown cell angles.
    cell = (10, 10, 10, "?", 90, 90)
    text = brevantis.BioStructure.from_mmcif(mmcif("P 1", [("SG", "S", (1, 1, 1))], cell=cell)).to_mmcif()
    assert "_cell.angle_alpha ?\n" in text
    assert brevantis.BioStructure.from_mmcif(text).to_mmcif() == text


def test_space_group_number_documentation():
    assert brevantis.BioCrystalInfo.space_group_number.__doc__ == "Crystallographic space-group number, when available."


def test_space_group_number_from_mmjson():
    site = {
        "group_PDB": ["ATOM"], "id": [1], "type_symbol": ["C"], "label_atom_id": ["CA"], "label_alt_id": [None],
        "label_comp_id": ["ALA"], "label_asym_id": ["A"], "label_entity_id": ["1"], "label_seq_id": [1],
        "Cartn_x": [1.0], "Cartn_y": [1.0], "Cartn_z": [1.0], "occupancy": [1.0], "B_iso_or_equiv": [10.0],
        "auth_seq_id": [1], "auth_asym_id": ["A"], "pdbx_PDB_model_num": [1],
    }
    cell = dict(zip(["length_a", "length_b", "length_c", "angle_alpha", "angle_beta", "angle_gamma"],
                    [[10.0], [20.0], [30.0], [90.0], [90.0], [90.0]]))
    doc = {"data_t": {"cell": cell, "symmetry": {"space_group_name_H-M": ["P 21 21 21"]}, "atom_site": site}}
    params = brevantis.BioReadParams(format=brevantis.BioCoordinateFormat.Mmjson)
    s = brevantis.BioStructure.from_text_with_params(json.dumps(doc), params)
    assert s.crystal().space_group_number() == 19
