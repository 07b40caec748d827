import pathlib
import re

import pytest

import brevantis
from brevantis import MolBlockWriteParams, MolCoordinateSelection, Molecule, SdfFormat

HEADER = "\n  Brevantis          \n\n"
ZEROS = "    0.0000    0.0000    0.0000 "
TAIL = "  0  0  0  0  0  0  0  0  0  0  0\n"


def test_default_block_of_a_charged_atom():
    # Laid out for writing: the lone atom sits at the origin of a 2D layout.
    text = Molecule.from_smiles("[NH4+]").to_mol()
    assert text == (HEADER.replace("          \n", "          2D\n") + "  1  0  0  0  0  0  0  0  0  0999 V2000\n"
                    + ZEROS + "N   0" + TAIL + "M  CHG  1   1   1\nM  END\n")


def test_wedge_from_a_2d_layout():
    mol = Molecule.from_smiles("C[C@H](O)F").with_2d_coordinate_block(
        [[1.0, 0.0], [0.0, 0.0], [-0.5, 0.866], [-0.5, -0.866]])
    text = mol.to_mol()
    assert "  Brevantis          2D\n" in text
    assert "  2  1  1  1\n  2  3  1  0\n  2  4  1  0\nM  END\n" in text


def test_v3000_on_request_with_precision():
    params = MolBlockWriteParams(format=SdfFormat.V3000, precision=2, include_stereo=False)
    text = Molecule.from_smiles("C[O-]").to_mol_with_params(params)
    assert "M  V30 COUNTS 2 1 0 0 0\n" in text
    assert "M  V30 2 O 0.00 0.00 0.00 0 CHG=-1\n" in text
    params.format = "v2000"
    assert "V2000" in Molecule.from_smiles("C[O-]").to_mol_with_params(params)


def test_sdf_record_carries_name_and_terminator():
    text = Molecule.from_smiles("CCO ethanol").to_sdf()
    assert text.startswith("ethanol\n")
    assert text.endswith("M  END\n$$$$\n")


def test_coordinate_selection():
    mol = Molecule.from_smiles("CO").with_2d_coordinate_block([[0.0, 0.0], [1.5, 0.0]])
    mol = mol.with_added_3d_conformer([[0.0, 0.0, 0.0], [1.4, 0.0, 0.1]])
    with pytest.raises(brevantis.MolecularIoError,
                       match="MOL/SDF coordinate selection is ambiguous: 1 2D layouts and 1 3D conformers"):
        mol.to_mol()
    three_d = mol.to_mol_with_params(MolBlockWriteParams(coordinate_selection=MolCoordinateSelection.three_d(0)))
    assert "  Brevantis          3D\n" in three_d
    assert "    1.4000    0.0000    0.1000 O" in three_d
    assert "    1.5000" in mol.to_sdf_2d()
    assert "3D" in mol.to_sdf_3d()
    with pytest.raises(brevantis.MolecularIoError, match="MOL/SDF selected ThreeD coordinate ID 7 is missing"):
        mol.to_mol_with_params(MolBlockWriteParams(coordinate_selection=MolCoordinateSelection.three_d(7)))
    with pytest.raises(brevantis.MolecularIoError, match="conflicts with the requested output dimension"):
        mol.to_sdf_3d_with_params(MolBlockWriteParams(coordinate_selection=MolCoordinateSelection.two_d(0)))


@pytest.mark.parametrize("method", ["to_mol", "to_sdf", "to_sdf_3d"])
def test_text_writers_report_the_writer_error_as_cause(method):
    mol = Molecule.from_smiles("CO").with_added_3d_conformer([[0.0, 0.0, 0.0], [1.4, 0.0, 0.1]])
    params = MolBlockWriteParams(coordinate_selection=MolCoordinateSelection.three_d(7))
    with pytest.raises(brevantis.MolecularIoError, match="^MOL/SDF selected ThreeD coordinate ID 7 is missing$") as e:
        getattr(mol, method + "_with_params")(params)
    assert e.value.kind == "MolWrite"
    assert type(e.value.__cause__) is brevantis.MolWriteError
    with pytest.raises(brevantis.MolecularIoError) as e:
        mol.to_sdf_2d_with_params(params)
    assert (e.value.kind, type(e.value.__cause__)) == ("MolWrite", brevantis.MolWriteError)


def test_a_kekulization_failure_shows_through_the_writer_error():
    # The writer's error shows the inner message and passes on the inner
    # error's own cause, of which a failed kekulization has none.
    mol = Molecule.from_smiles_with_params("c1cccc1", brevantis.SmilesParseParams(sanitize=False))
    with pytest.raises(brevantis.MolecularIoError) as e:
        mol.to_mol()
    chain = [e.value, e.value.__cause__]
    assert [type(x) for x in chain] == [brevantis.MolecularIoError, brevantis.MolWriteError]
    assert str(chain[0]) == str(chain[1]) and str(chain[1]).startswith("could not kekulize molecule")
    assert chain[1].__cause__ is None


STEREO = ["C[C@H](O)F", "C[C@@H]1CCC[C@H](C)O1", "F/C=C\\F", "C/C=C/[C@H](Cl)F", "C[S@](=O)c1ccccc1",
          "OC[C@H]1O[C@@H](O)[C@H](O)[C@@H](O)[C@@H]1O", "CC(C)[C@@H]1CC[C@@H](C)C[C@H]1O"]


@pytest.mark.parametrize("smiles", STEREO)
def test_stereo_without_coordinates_is_drawn_on_a_layout(smiles):
    mol = Molecule.from_smiles(smiles)
    for version in (SdfFormat.V2000, SdfFormat.V3000):
        text = mol.to_mol_with_params(MolBlockWriteParams(format=version))
        assert "  Brevantis          2D\n" in text
        assert Molecule.from_mol(text).to_smiles() == mol.to_smiles(), version
    assert Molecule.from_sdf(mol.to_sdf_2d()).to_smiles() == mol.to_smiles()
    # The layout was the writer's own: the molecule still has no coordinates.
    assert mol.to_builder().coordinates().conformers_2d == [] and mol.num_3d_conformers() == 0


# Two double bonds across a ring are stereogenic together, so the reader
# takes their configuration from the drawing unless the bonds are crossed.
RING_PAIRS = ["ON=C1CCC(=C(C)Cl)CC1", "CN=C1C=CC(=C(C)Cl)C=C1", "C/C=C1/CC/C(=C\\C)CC1",
              "C/C=C1/CC/C(=C/C)CC1"]

# Conjugated double bonds configured at one bond only: the slash on the
# single bond between them belongs to the configured one, and the other is
# written crossed so that the drawing gives it no configuration.
HALF_CONFIGURED_DIENES = ["F/C=C/C=C(Cl)Br", "C/C=C/C(C)=C(C)CC", "CC/C(C)=C/C=C(C)Cl",
                          "F/C=C/C=C/C=C(Cl)Br", "CC(/C=C/c1ccccc1)=C(C)CC",
                          "O=[N+]([O-])/C(Cl)=C\\C(=C(N1CCCC1)N1CCOCC1)[N+](=O)[O-]"]


@pytest.mark.parametrize("smiles", RING_PAIRS + HALF_CONFIGURED_DIENES)
def test_double_bonds_read_back_as_written(smiles):
    mol = Molecule.from_smiles(smiles)
    for version in (SdfFormat.V2000, SdfFormat.V3000):
        text = mol.to_mol_with_params(MolBlockWriteParams(format=version))
        assert Molecule.from_mol(text).to_smiles() == mol.to_smiles(), version


def test_unspecified_pair_across_a_ring_is_written_crossed():
    v2000 = MolBlockWriteParams(format=SdfFormat.V2000)
    text = Molecule.from_smiles("ON=C1CCC(=C(C)Cl)CC1").to_mol_with_params(v2000)
    assert "  2  3  2  3\n" in text and "  6  7  2  3\n" in text
    # A partner with two like substituents holds no configuration to pair with.
    text = Molecule.from_smiles("CC(C)=C1CCC(=CC)CC1").to_mol_with_params(v2000)
    assert "  2  4  2  0\n" in text and "  7  8  2  0\n" in text


def test_layouts_are_made_only_where_asked():
    mol = Molecule.from_smiles("C[C@H](O)F")
    assert ZEROS + "O" in mol.to_mol_with_params(MolBlockWriteParams(include_stereo=False))
    assert ZEROS + "O" in mol.to_mol_with_params(MolBlockWriteParams(include_coordinates=False))
    with pytest.raises(brevantis.MolecularIoError, match="selected ThreeD coordinate ID 0 is missing"):
        mol.to_sdf_3d()
    # Drawn like the layout a caller installs himself.
    assert mol.to_mol() == mol.with_2d_coordinates().to_mol()
    # A molecule with only a 3D conformer keeps it in MOL output and is drawn
    # in 2D for the 2D record.
    mol3d = Molecule.from_smiles("CO").with_added_3d_conformer([[0.0, 0.0, 0.0], [1.4, 0.0, 0.1]])
    assert "    1.4000    0.0000    0.1000 O" in mol3d.to_mol()
    two_d = mol3d.to_sdf_2d()
    assert "  Brevantis          2D\n" in two_d and "0.1000" not in two_d
    assert mol3d.to_builder().coordinates().conformers_2d == []


def test_write_params_fields():
    # The format's default is shown elided; the selection's class makes the automatic one.
    assert MolBlockWriteParams.__text_signature__.startswith("(*, format=..., force_2d=False, ")
    params = MolBlockWriteParams()
    assert (params.format, params.force_2d, params.include_stereo, params.kekulize, params.precision,
            params.include_coordinates) == (SdfFormat.V2000, False, True, True, 6, True)
    assert params.coordinate_selection == MolCoordinateSelection.auto()
    params.coordinate_selection = MolCoordinateSelection.two_d(3)
    assert params.coordinate_selection.conformer_id == 3
    params.coordinate_selection = None
    assert params.coordinate_selection.dimension is None
    with pytest.raises(OverflowError):
        MolBlockWriteParams(precision=-1)
    with pytest.raises(TypeError, match="expected SdfFormat or str"):
        params.format = None
    assert params.format == SdfFormat.V2000


def test_coordinate_selection_values():
    a, b = MolCoordinateSelection.three_d(2), MolCoordinateSelection.three_d(2)
    assert a == b and a != MolCoordinateSelection.two_d(2)
    assert a.dimension == brevantis.CoordinateDimension.ThreeD
    assert MolCoordinateSelection.auto().conformer_id is None
    made = MolCoordinateSelection()
    assert made == MolCoordinateSelection.auto() and (made.dimension, made.conformer_id) == (None, None)
    with pytest.raises(TypeError, match=r"^MolCoordinateSelection.__new__\(\) takes 0 positional arguments"):
        MolCoordinateSelection(5)
    with pytest.raises(TypeError):
        hash(a)
    with pytest.raises(AttributeError):
        a.conformer_id = 1


@pytest.mark.parametrize(
    "smiles",
    [
        "CCCC[IH2](O)OS(=O)(=O)c1ccc(C)cc1",
        "O=S(=O)(N=[IH2]c1ccccc1)c1ccccc1",
        "C[SH3]",
        "[CH2]",
        "C[N]",
        "F[B-](F)(F)F.[H][H-][B-]1([H-][H])[n+]2ccccc2-c2cccc[n+]21",
    ],
)
def test_atoms_off_their_default_valence_keep_their_hydrogens(smiles):
    mol = Molecule.from_smiles(smiles)
    for version in (SdfFormat.V2000, SdfFormat.V3000):
        back = Molecule.from_mol(mol.to_mol_with_params(MolBlockWriteParams(format=version)))
        assert back.to_smiles() == mol.to_smiles(), version


MISSING_CONFORMER = MolBlockWriteParams(coordinate_selection=MolCoordinateSelection.three_d(7))
SDF_WITH_DATA = Molecule.from_smiles("CCO ethanol").to_mol() + "> <id>\n42\n\n> <note>\ntwo\nlines\n\n$$$$\n"


def test_written_files_read_back(tmp_path):
    source = tmp_path / "in.sdf"
    source.write_text(SDF_WITH_DATA)
    mol = Molecule.read_sdf(str(source))
    mol.write_mol(str(tmp_path / "a.mol"))
    assert (tmp_path / "a.mol").read_text() == mol.to_mol()
    assert Molecule.read_mol(str(tmp_path / "a.mol")).to_smiles() == "CCO"
    mol.write_sdf_with_params(str(tmp_path / "a.sdf"), MolBlockWriteParams(precision=2))
    written = (tmp_path / "a.sdf").read_text()
    assert written == mol.to_sdf_with_params(MolBlockWriteParams(precision=2)) and written.count("$$$$") == 1
    assert brevantis.SdfRecord.from_sdf(written).data_fields() == [("id", "42"), ("note", "two\nlines")]
    assert Molecule.read_sdf(str(tmp_path / "a.sdf")).to_smiles() == "CCO"
    mol.write_mol_with_params(str(tmp_path / "a.mol"), MolBlockWriteParams(format=SdfFormat.V3000))
    assert "M  V30 BEGIN CTAB" in (tmp_path / "a.mol").read_text()


# Lines a record would end at, as stored files may hold them: the readers
# keep them (a header line is never a record end, a "$$$$" line after a value
# line is part of the value), but the text-splitting batch reader and other
# programs cut records there, so no writer puts one back.
RECORD_END_LINES = [
    ("molecule name", SDF_WITH_DATA.replace("ethanol", "$$$$", 1), 'molecule name begins with "$$$$"'),
    ("comment line", SDF_WITH_DATA.replace("\n\n", "\n$$$$ c\n", 1), 'comment line begins with "$$$$"'),
    ("data value line", SDF_WITH_DATA.replace("lines", "lines\n$$$$"), 'value of data item "note" cannot be written'),
    ("data value", SDF_WITH_DATA.replace("42", "$$$$x"), 'value of data item "id" cannot be written'),
]


@pytest.mark.parametrize("text, message", [c[1:] for c in RECORD_END_LINES], ids=[c[0] for c in RECORD_END_LINES])
def test_lines_that_end_a_record_are_read_but_not_written(text, message):
    record = brevantis.SdfRecord.from_sdf(text)
    assert len(record.data_fields()) == 2
    for write in (record.molecule().to_sdf, record.to_sdf):
        with pytest.raises(brevantis.MolecularIoError, match=re.escape(message)):
            write()


# Data items a builder may hold that no record spells: the reader would
# drop the item, or take the carriage return off its line.
UNSPELLED_ITEMS = [
    ("empty name", "", "x", 'data item name "" cannot be written'),
    ("line feed in the name", "a\nb", "x", 'data item name "a\\nb" cannot be written'),
    ("value line ending in a carriage return", "a", "x\r\ny", 'value of data item "a" cannot be written'),
    ("empty line in the value", "a", "x\n\ny", 'value of data item "a" cannot be written'),
]


@pytest.mark.parametrize("name, value, message", [c[1:] for c in UNSPELLED_ITEMS],
                         ids=[c[0] for c in UNSPELLED_ITEMS])
def test_data_items_that_would_read_back_otherwise_are_refused(name, value, message):
    mol = Molecule.from_smiles("CCO").to_builder().with_sdf_data_field(name, value).build()
    with pytest.raises(brevantis.MolecularIoError, match=re.escape(message)):
        mol.to_sdf()


def test_home_is_expanded(tmp_path, monkeypatch):
    monkeypatch.setenv("HOME", str(tmp_path))
    mol = Molecule.from_smiles("CO")
    mol.write_sdf("~/home.sdf")
    mol.write_mol("~/home.mol")
    assert Molecule.read_sdf(str(tmp_path / "home.sdf")).to_smiles() == "CO"
    assert mol.write_sdf_files("~") == tmp_path / "molecule.sdf"
    monkeypatch.delenv("HOME")
    with pytest.raises(brevantis.MolecularIoError, match="cannot expand '~': HOME is not set"):
        mol.write_mol("~/x.mol")


@pytest.mark.parametrize("write", [
    lambda mol, path: mol.write_mol_with_params(str(path), MISSING_CONFORMER),
    lambda mol, path: mol.write_sdf_with_params(str(path), MISSING_CONFORMER),
    lambda mol, path: mol.write_sdf_files_with_params(str(path.parent), path.name, MISSING_CONFORMER),
])
def test_failed_rendering_keeps_an_existing_file_and_creates_none(tmp_path, write):
    mol = Molecule.from_smiles("CO")
    kept = tmp_path / "kept.sdf"
    kept.write_text("earlier\n")
    with pytest.raises(brevantis.MolecularIoError, match="ThreeD coordinate ID 7 is missing"):
        write(mol, kept)
    with pytest.raises(brevantis.MolecularIoError):
        write(mol, tmp_path / "new.sdf")
    assert kept.read_text() == "earlier\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["kept.sdf"]


def test_bad_directory_names_the_path(tmp_path):
    mol = Molecule.from_smiles("CO")
    missing = tmp_path / "no" / "x.mol"
    for write in (mol.write_mol, mol.write_sdf):
        with pytest.raises(brevantis.MolecularIoError, match=str(missing)):
            write(str(missing))
    with pytest.raises(brevantis.MolecularIoError, match=f"{tmp_path / 'no'}: directory does not exist"):
        mol.write_sdf_files(str(tmp_path / "no"))
    plain = tmp_path / "plain"
    plain.write_text("x")
    with pytest.raises(brevantis.MolecularIoError, match=f"{plain}: path is not a directory"):
        mol.write_sdf_files(str(plain), "a.sdf")
    assert plain.read_text() == "x"


def test_sdf_files_name_and_result(tmp_path):
    mol = Molecule.from_smiles("CCO ethanol")
    default = mol.write_sdf_files(str(tmp_path))
    assert isinstance(default, pathlib.Path) and default == tmp_path / "molecule.sdf"
    assert default.read_text() == mol.to_sdf()
    assert mol.write_sdf_files_with_params(str(tmp_path), None, MolBlockWriteParams()) == default
    spaced = mol.write_sdf_files(directory=str(tmp_path), file_name=" x.sdf")
    assert spaced == tmp_path / " x.sdf" and Molecule.read_sdf(str(spaced)).to_smiles() == "CCO"
    for blank in ("", "   ", "\u3000\t"):
        with pytest.raises(brevantis.MolecularIoError, match="file_name: file_name cannot be empty"):
            mol.write_sdf_files(str(tmp_path), blank)
    # The file stays inside the directory.
    (tmp_path / "sub").mkdir()
    for outside in ("../x.sdf", "sub/x.sdf", str(tmp_path / "abs.sdf"), "..", "."):
        with pytest.raises(brevantis.MolecularIoError, match="^file_name: file_name must not include path separators"):
            mol.write_sdf_files(str(tmp_path / "sub"), outside)
    with pytest.raises(TypeError):
        mol.write_sdf_files_with_params(str(tmp_path), MolBlockWriteParams())
    assert sorted(p.name for p in tmp_path.iterdir()) == [" x.sdf", "molecule.sdf", "sub"]
    assert list((tmp_path / "sub").iterdir()) == []
