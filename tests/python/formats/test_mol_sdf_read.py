import pytest

import brevantis

ETHANOL = (
    "ethanol\n  test\n\n"
    "  3  2  0  0  0  0  0  0  0  0999 V2000\n"
    "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    1.5000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    3.0000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "  1  2  1  0\n  2  3  1  0\nM  END\n"
)


def test_mol_text_and_files_read_into_molecules(tmp_path):
    assert brevantis.Molecule.from_mol(ETHANOL).to_smiles() == "CCO"
    path = tmp_path / "two.sdf"
    path.write_text(ETHANOL + "> <id>\n1\n\n$$$$\n" + ETHANOL.replace("O   0", "N   0") + "$$$$\n")
    first = brevantis.Molecule.read_sdf(str(path))
    assert first.to_smiles() == "CCO"
    assert brevantis.Molecule.from_sdf(ETHANOL + "> <id>\n7\n\n$$$$\n").to_smiles() == "CCO"
    mol_path = tmp_path / "one.mol"
    mol_path.write_text(ETHANOL)
    assert brevantis.Molecule.read_mol(str(mol_path)).to_smiles() == "CCO"


def test_bad_input_raises_with_the_line_and_path(tmp_path):
    with pytest.raises(brevantis.SdfError, match="Element 'Xx' not found"):
        brevantis.Molecule.from_mol(ETHANOL.replace("O   0", "Xx  0"))
    with pytest.raises(brevantis.SdfError, match="Cannot process coordinates on line 5"):
        brevantis.Molecule.from_mol(ETHANOL.replace("0.0000    0.0000    0.0000 C", "0.0000    0.0000    0.00E0 C", 1))
    missing = tmp_path / "missing.sdf"
    with pytest.raises(brevantis.MolecularIoError) as raised:
        brevantis.Molecule.read_sdf(str(missing))
    assert str(missing) in str(raised.value)
    empty = tmp_path / "empty.sdf"
    empty.write_text("")
    with pytest.raises(brevantis.MolecularIoError, match="SDF found no molecule record"):
        brevantis.Molecule.read_sdf(str(empty))


def halomethane(stereo):
    return (
        "\n  test\n\n"
        "  4  3  0  0  0  0  0  0  0  0999 V2000\n"
        "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
        "    0.0000    1.0000    0.0000 F   0  0  0  0  0  0  0  0  0  0  0  0\n"
        "   -0.8660   -0.5000    0.0000 Cl  0  0  0  0  0  0  0  0  0  0  0  0\n"
        "    0.8660   -0.5000    0.0000 Br  0  0  0  0  0  0  0  0  0  0  0  0\n"
        f"  1  2  1  {stereo}\n  1  3  1  0\n  1  4  1  0\nM  END\n"
    )


def test_wedge_and_hash_give_the_two_enantiomers():
    flat, wedge, hashed = (brevantis.Molecule.from_mol(halomethane(s)).to_smiles() for s in (0, 1, 6))
    assert "@" not in flat and "@" in wedge and "@" in hashed and wedge != hashed
    assert wedge.replace("@", "") == hashed.replace("@", "") == "F[CH](Cl)Br" and flat == "FC(Cl)Br"


def test_read_params_defaults_and_assignment():
    params = brevantis.SdfReadParams()
    assert (params.sanitize, params.remove_hs, params.strict_parsing, params.expand_attachment_points,
            params.process_property_lists) == (True, True, True, False, True)
    assert params.coordinate_mode is brevantis.SdfCoordinateMode.Preserve
    params.coordinate_mode = "require_3d"
    assert params.coordinate_mode is brevantis.SdfCoordinateMode.Require3D
    assert brevantis.SdfReadParams(coordinate_mode="require_2d").coordinate_mode is brevantis.SdfCoordinateMode.Require2D
    for bad, error in (("Require3D", ValueError), (1, TypeError)):
        with pytest.raises(error):
            params.coordinate_mode = bad
    with pytest.raises(TypeError):
        params.sanitize = 1
    with pytest.raises(TypeError):
        brevantis.SdfReadParams(True)
    assert params.coordinate_mode is brevantis.SdfCoordinateMode.Require3D and params.sanitize is True
    assert "coordinate_mode=..." in brevantis.SdfReadParams.__text_signature__


def test_read_params_steer_the_readers(tmp_path):
    Molecule, Params = brevantis.Molecule, brevantis.SdfReadParams
    unknown = ETHANOL.replace("O   0", "Xx  0")
    with pytest.raises(brevantis.SdfError):
        Molecule.from_mol_with_params(unknown, Params())
    assert Molecule.from_mol_with_params(unknown, Params(strict_parsing=False)).num_atoms() == 3
    hydrogen = ETHANOL.replace("O   0", "H   0")
    assert Molecule.from_mol_with_params(hydrogen, Params()).num_atoms() == 2
    assert Molecule.from_sdf_with_params(hydrogen + "$$$$\n", Params(remove_hs=False)).num_atoms() == 3
    path = tmp_path / "flat.sdf"
    path.write_text(ETHANOL + "$$$$\n")
    with pytest.raises(brevantis.MolecularIoError, match="missing"):
        Molecule.read_sdf_with_params(str(path), Params()).to_sdf_3d()
    lifted = Molecule.read_sdf_with_params(str(path), Params(coordinate_mode="require_3d"))
    assert "M  END" in lifted.to_sdf_3d()
    mol_path = tmp_path / "flat.mol"
    mol_path.write_text(unknown)
    assert Molecule.read_mol_with_params(str(mol_path), Params(strict_parsing=False)).num_atoms() == 3
    with pytest.raises(TypeError, match="params"):
        Molecule.from_mol_with_params(ETHANOL, brevantis.MolBlockWriteParams())


def test_sdf_record_keeps_data_items_in_order():
    text = ETHANOL + "> <ID>\na\n\n> <ID>\nb\n\n> <note>\ntwo\nlines\n\n$$$$\n"
    record = brevantis.SdfRecord.from_sdf(text)
    assert record.data_fields() == [("ID", "a"), ("ID", "b"), ("note", "two\nlines")]
    assert (record.data_field("ID"), record.data_field("id")) == ("a", None)
    assert record.index() == 0 and record.title() == "ethanol"
    assert record.molecule().to_smiles() == "CCO"
    assert record.to_mol() == record.to_mol_with_params(brevantis.MolBlockWriteParams())
    written = record.to_sdf_with_params(brevantis.MolBlockWriteParams(precision=2))
    assert brevantis.SdfRecord.from_sdf(written).data_fields() == record.data_fields()
    assert written.endswith("$$$$\n") and "1.50" in written and "1.5000" in record.to_sdf()
    with pytest.raises(brevantis.SdfError) as wrong:
        record.query_graph()
    assert (wrong.value.expected, wrong.value.actual) == ("query_graph", "molecule")
    graph = record.graph()
    assert (graph.kind, graph.query_graph, graph.molecule.to_smiles()) == ("molecule", None, "CCO")
    assert record.substance_groups() == []
    declared = brevantis.SdfRecord.from_sdf(ETHANOL.replace("  test", "  program 01012512003D") + "$$$$\n")
    assert declared.source_coordinate_dim() is brevantis.CoordinateDimension.ThreeD
    bare = brevantis.SdfRecord.from_sdf_with_params(ETHANOL.replace("ethanol", "") + "$$$$\n",
                                                    brevantis.SdfReadParams(sanitize=False))
    assert bare.data_fields() == [] and bare.data_field("ID") is None and bare.title() is None
    with pytest.raises(TypeError, match="input"):
        brevantis.SdfRecord.from_sdf(text.encode())
    for cls in (brevantis.SdfRecord, brevantis.SdfGraph):
        with pytest.raises(TypeError):
            cls()
    with pytest.raises(brevantis.SdfError):
        brevantis.SdfRecord.from_sdf(ETHANOL.replace("O   0", "Xx  0") + "$$$$\n")


V3000_ETHANOL = (
    "ethanol\n  test\n\n  0  0  0     0  0            999 V3000\n"
    "M  V30 BEGIN CTAB\nM  V30 COUNTS 3 2 0 0 0\nM  V30 BEGIN ATOM\n"
    "M  V30 1 C 0 0 0 0\nM  V30 2 C 1.5 0 0 0\nM  V30 3 O 3 0 0 0 CHG=-1\nM  V30 END ATOM\n"
    "M  V30 BEGIN BOND\nM  V30 1 1 1 2\nM  V30 2 1 2 3\nM  V30 END BOND\nM  V30 END CTAB\nM  END\n"
)


def test_v3000_blocks_read_and_round_trip(tmp_path):
    assert brevantis.Molecule.from_mol(V3000_ETHANOL).to_smiles() == "CC[O-]"
    path = tmp_path / "v3000.sdf"
    path.write_text(V3000_ETHANOL + "> <id>\n7\n\n$$$$\n")
    assert brevantis.Molecule.read_sdf(str(path)).to_smiles() == "CC[O-]"
    mol = brevantis.Molecule.from_smiles("C[C@H](O)F").with_2d_coordinate_block(
        [[1.0, 0.0], [0.0, 0.0], [-0.5, 0.866], [-0.5, -0.866]])
    text = mol.to_mol_with_params(brevantis.MolBlockWriteParams(format=brevantis.SdfFormat.V3000))
    assert "CFG=" in text
    assert brevantis.Molecule.from_mol(text).to_smiles() == mol.to_smiles()
    with pytest.raises(brevantis.SdfError, match="bad bond CFG 7' on line 13"):
        brevantis.Molecule.from_mol(V3000_ETHANOL.replace("M  V30 1 1 1 2", "M  V30 1 1 1 2 CFG=7"))


def test_substance_groups_of_both_versions_reach_the_record():
    v3000 = V3000_ETHANOL.replace("COUNTS 3 2 0 0 0", "COUNTS 3 2 1 0 0").replace(
        "M  V30 END CTAB", "M  V30 BEGIN SGROUP\nM  V30 1 SUP 0 ATOMS=(2 2 3) XBONDS=(1 1) LABEL=CO\n"
        "M  V30 END SGROUP\nM  V30 END CTAB")
    v2000 = ETHANOL.replace(
        "M  END", "M  STY  1   1 SUP\nM  SAL   1  2   2   3\nM  SBL   1  1   1\nM  SMT   1 CO\nM  END")
    for text in (v3000, v2000):
        groups = brevantis.SdfRecord.from_sdf(text + "$$$$\n").substance_groups()
        assert [g.kind() for g in groups] == [brevantis.SubstanceGroupKind.Superatom]
    with pytest.raises(brevantis.SdfError, match="SGroup SAL index 9 out of range on line 11"):
        brevantis.Molecule.from_mol(v2000.replace("M  SAL   1  2   2   3", "M  SAL   1  1   9"))


# Columns 35-69 of the first atom line, "+" signs written where a value
# could have none; the fields read as their values, never as 0.
SIGNED_ATOM_FIELDS = [
    ("mass difference", "+1  0  0  0  0  0  0  0  0  0  0  0", lambda a: a.isotope(), 13),
    ("charge code", " 0 +3  0  0  0  0  0  0  0  0  0  0", lambda a: a.formal_charge(), 1),
    ("atom-atom mapping", " 0  0  0  0  0  0  0  0  0 +5  0  0", lambda a: a.atom_map(), 5),
]


@pytest.mark.parametrize("fields, read, value", [c[1:] for c in SIGNED_ATOM_FIELDS],
                         ids=[c[0] for c in SIGNED_ATOM_FIELDS])
def test_signed_atom_fields_read_as_their_value(fields, read, value):
    text = ETHANOL.replace(" C   0  0  0  0  0  0  0  0  0  0  0  0", " C  " + fields, 1)
    params = brevantis.SdfReadParams(sanitize=False)
    assert read(brevantis.Molecule.from_mol_with_params(text, params).atom(0)) == value
