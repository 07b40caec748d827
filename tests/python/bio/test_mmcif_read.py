import pathlib
import shutil

import pytest

import brevantis

DATA = pathlib.Path(__file__).resolve().parents[2] / "data" / "bio"
FIXTURE = (DATA / "peptide_ligand.cif").read_text()

ONE_ATOM = (
    "data_x\nloop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_alt_id\n"
    "_atom_site.label_asym_id\n_atom_site.label_comp_id\n_atom_site.label_atom_id\n"
    "_atom_site.label_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
)


def test_mmcif_text_becomes_a_structure_and_a_molecule():
    structure = brevantis.BioStructure.from_mmcif(FIXTURE)
    assert (structure.num_models(), structure.num_chains(), structure.num_residues(), structure.num_atoms()) == (
        2,
        2,
        6,
        24,
    )
    molecule = structure.to_molecule()
    assert molecule.num_atoms() > 0
    from_molecule = brevantis.Molecule.from_mmcif(FIXTURE)
    assert from_molecule.num_atoms() == molecule.num_atoms()
    kept = brevantis.Molecule.from_mmcif_with_params(FIXTURE, brevantis.BioMoleculeParams(remove_hs=False))
    assert kept.num_atoms() == molecule.num_atoms()


@pytest.mark.parametrize(
    "text, stage, message",
    [
        ("data_x\n_a.b\n", "CifDocument", None),
        (
            ONE_ATOM + "1 C . A ABCDE CA 1 0 0 0\n",
            "AtomSites",
            'mmCIF atom sites failed: residue name exceeds the approved BIO representation: "ABCDE"',
        ),
        (
            "data_a\n_x.y 1\n" + ONE_ATOM + "1 C . A ALA CA 1 0 0 0\n",
            "CoordinateBlock",
            "mmCIF coordinate block selection failed: 2+ blocks are ok if only the first one has coordinates;\n"
            "_atom_site in block #2: <string>",
        ),
        (
            ONE_ATOM
            + "1 C . A ~CD CA 1 0 0 0\n2 C . A ~AB CA 2 1 0 0\n"
            + "loop_\n_chem_comp.id\n_chem_comp.three_letter_code\n~AB ABCDE\n~CD ABCDEF\n",
            "CcdRestoration",
            "mmCIF CCD code restoration failed: residue name width 5 exceeds the BIO representation",
        ),
    ],
)
def test_mmcif_failures_carry_their_stage(text, stage, message):
    with pytest.raises(brevantis.BioMmcifReadError) as caught:
        brevantis.BioStructure.from_mmcif(text)
    error = caught.value
    assert isinstance(error, brevantis.BioReadError)
    assert error.kind == "Mmcif" and error.domain == "bio"
    assert error.stage() == getattr(brevantis.BioMmcifReadStage, stage)
    assert error.__cause__ is not None
    if message is not None:
        assert str(error) == message
    with pytest.raises(brevantis.MolecularIoError) as through_molecule:
        brevantis.Molecule.from_mmcif(text)
    assert through_molecule.value.kind == "MmcifRead"
    assert isinstance(through_molecule.value.__cause__, brevantis.BioMmcifReadError)


ONE_ATOM_TAGS = [line for line in ONE_ATOM.splitlines() if line.startswith("_atom_site.")]
ONE_ATOM_ROW = "1 C . A ALA CA 1 0 0 0".split()


def one_atom_without(tag):
    kept = [k for k, t in enumerate(ONE_ATOM_TAGS) if t != tag]
    return ("data_x\nloop_\n" + "".join(ONE_ATOM_TAGS[k] + "\n" for k in kept)
            + " ".join(ONE_ATOM_ROW[k] for k in kept) + "\n")


@pytest.mark.parametrize("tag", ["_atom_site.id", "_atom_site.type_symbol", "_atom_site.label_alt_id",
                                 "_atom_site.label_asym_id", "_atom_site.Cartn_x", "_atom_site.Cartn_z"])
def test_atom_sites_missing_a_column_they_need_fail_instead_of_reading_as_no_atoms(tag):
    assert brevantis.BioStructure.from_mmcif(one_atom_without(None)).num_atoms() == 1
    with pytest.raises(brevantis.BioMmcifReadError) as caught:
        brevantis.BioStructure.from_mmcif(one_atom_without(tag))
    assert caught.value.stage() == brevantis.BioMmcifReadStage.AtomSites
    assert str(caught.value) == f"mmCIF atom sites failed: the atom-site rows have no {tag} column"
    with pytest.raises(brevantis.MolecularIoError, match=f"have no {tag} column"):
        brevantis.Molecule.from_mmcif(one_atom_without(tag))


def test_blocks_without_atom_site_rows_still_read_as_no_atoms():
    for text in ("data_x\n_cell.length_a 1\n", ONE_ATOM, "data_x\nloop_\n_atom_site.id\n"):
        assert brevantis.BioStructure.from_mmcif(text).num_atoms() == 0, text


def test_stage_enumerations():
    stages = brevantis.BioMmcifReadStage
    assert int(stages.StructureValidation) == 23
    assert stages.Sheets == 15 and stages.Sheets == stages.Sheets
    assert stages.Sheets != stages.Helices and stages.Sheets != "sheets"
    assert repr(stages.CifDocument) == "BioMmcifReadStage.CifDocument"
    values = stages._enum_string_values
    assert len(values) == 24
    assert values[0] == ("cif_document", stages.CifDocument)
    assert values[-1] == ("structure_validation", stages.StructureValidation)
    assert int(brevantis.BioPdbReadStage.Finalization) == 2
    assert repr(brevantis.BioPdbReadStage.Record) == "BioPdbReadStage.Record"
    with pytest.raises(TypeError):
        stages.Sheets < stages.Helices


def test_text_of_any_format():
    assert brevantis.BioStructure.from_text(FIXTURE).num_atoms() == 24
    params = brevantis.BioReadParams(format="mmcif", source_name="x.cif")
    assert brevantis.BioStructure.from_text_with_params(FIXTURE, params).num_atoms() == 24
    with pytest.raises(brevantis.BioReadError) as caught:
        brevantis.BioStructure.from_text("")
    assert caught.value.kind == "WrongFormat"
    assert str(caught.value) == "wrong format of coordinate file <string>: Unknown"
    chem = brevantis.BioReadParams(format="chemcomp", source_name="x.cif")
    with pytest.raises(brevantis.BioReadError, match=r"^wrong format of coordinate file x.cif: ChemComp$"):
        brevantis.BioStructure.from_text_with_params(FIXTURE, chem)
    with pytest.raises(brevantis.BioReadError) as caught:
        brevantis.BioStructure.from_text(ONE_ATOM + "1 C . A ABCDE CA 1 0 0 0\n")
    assert caught.value.kind == "Mmcif"
    assert isinstance(caught.value.__cause__, brevantis.BioMmcifReadError)


def test_read_params():
    params = brevantis.BioReadParams()
    assert params.format == brevantis.BioCoordinateFormat.Unknown
    assert params.source_name == "<string>"
    assert brevantis.BioReadParams(format=3).format == brevantis.BioCoordinateFormat.Mmcif
    assert brevantis.BioReadParams(format=True).format == brevantis.BioCoordinateFormat.Detect
    for value, error, text in [
        ("Mmcif", ValueError, "invalid BioCoordinateFormat string: Mmcif"),
        (7, ValueError, "invalid BioCoordinateFormat code 7"),
        (-1, OverflowError, "format code is out of range"),
        (256, OverflowError, "format code is out of range"),
    ]:
        with pytest.raises(error, match=text):
            brevantis.BioReadParams(format=value)
    with pytest.raises(ValueError, match="invalid BioCoordinateFormat code 9"):
        params.format = 9
    assert params.format == brevantis.BioCoordinateFormat.Unknown
    with pytest.raises(TypeError):
        brevantis.BioReadParams(source_name=3)


def test_files(tmp_path, monkeypatch):
    path = tmp_path / "structure.CIF"
    shutil.copy(DATA / "peptide_ligand.cif", path)
    assert brevantis.BioStructure.read(path).num_atoms() == 24
    assert brevantis.BioStructure.read(str(path)).num_atoms() == 24
    assert brevantis.BioStructure.read_with_format(path, "mmcif").num_atoms() == 24
    assert brevantis.BioStructure.read_with_format(path, brevantis.BioCoordinateFormat.Detect).num_atoms() == 24
    monkeypatch.setenv("HOME", str(tmp_path))
    assert brevantis.BioStructure.read("~/structure.CIF").num_atoms() == 24
    with pytest.raises(brevantis.BioReadError) as caught:
        brevantis.BioStructure.read(tmp_path / "missing.xyz")
    assert caught.value.kind == "UnknownFileFormat"
    with pytest.raises(FileNotFoundError) as missing:
        brevantis.BioStructure.read(tmp_path / "missing.pdb")
    assert missing.value.kind == "Io" and missing.value.filename == str(tmp_path / "missing.pdb")
    with pytest.raises(ValueError, match="invalid BioCoordinateFormat code 6"):
        brevantis.BioStructure.read_with_format(path, 6)
    with pytest.raises(OverflowError, match="format code is out of range"):
        brevantis.BioStructure.read_with_format(path, -1)
    with pytest.raises(TypeError):
        brevantis.BioStructure.read_with_format(path, 1.5)
    with pytest.raises(TypeError):
        brevantis.BioStructure.read(3)


def test_cif_syntax_error_is_the_cause():
    with pytest.raises(brevantis.BioMmcifReadError) as caught:
        brevantis.BioStructure.from_mmcif("data_x\n_a.b\n")
    cause = caught.value.__cause__
    assert isinstance(cause, brevantis.BioReadError) and cause.kind == "Cif"
    assert (cause.source, cause.line) == ("<string>", 2)
    assert str(caught.value) == "mmCIF CIF document failed: " + str(cause)


def test_label_addressed_connections_find_residues_without_label_numbers():
    text = (
        "data_x\nloop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_alt_id\n"
        "_atom_site.label_asym_id\n_atom_site.label_comp_id\n_atom_site.label_atom_id\n"
        "_atom_site.label_seq_id\n_atom_site.auth_asym_id\n_atom_site.auth_seq_id\n"
        "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
        "1 S . A CYS SG 1 P 7 0 0 0\n2 ZN . B ZN ZN . P 301 2 0 0\n"
        "loop_\n_struct_conn.id\n_struct_conn.conn_type_id\n"
        "_struct_conn.ptnr1_label_asym_id\n_struct_conn.ptnr1_label_comp_id\n"
        "_struct_conn.ptnr1_label_atom_id\n_struct_conn.ptnr1_label_seq_id\n"
        "_struct_conn.ptnr2_label_asym_id\n_struct_conn.ptnr2_label_comp_id\n"
        "_struct_conn.ptnr2_label_atom_id\n_struct_conn.ptnr2_label_seq_id\n"
        "metalc1 metalc A CYS SG 1 B ZN ZN .\n"
        "metalc2 metalc A CYS SG 1 C ZN ZN .\n"
    )
    found, unknown = brevantis.BioStructure.from_mmcif(text).connections()
    assert found.kind is brevantis.BioConnectionKind.MetalC
    addresses = [
        (p.chain_name, p.residue.sequence_number, p.residue.name)
        for p in (found.partner1, found.partner2, unknown.partner2)
    ]
    assert addresses == [("P", 7, "CYS"), ("P", 301, "ZN"), ("", None, "ZN")]
