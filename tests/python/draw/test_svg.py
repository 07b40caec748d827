"""Drawing molecules as SVG text and PNG images from Python."""

import errno
import os
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
import zlib

import pytest

import brevantis
from brevantis import DrawingError, DrawingWriteError, Molecule

SVG = "{http://www.w3.org/2000/svg}"


def svg_of(smiles, width=300, height=300):
    return Molecule.from_smiles(smiles).to_svg(width, height)


def bond_paths(root):
    return [p for p in root.iter(SVG + "path") if p.get("class", "").startswith("bond-")]


def label_texts(root):
    """The characters drawn for each atom label, by the label's class."""
    labels = {}
    for t in root.iter(SVG + "text"):
        labels[t.get("class")] = labels.get(t.get("class"), "") + t.text
    return labels


def test_document_is_well_formed_with_header_size_and_background():
    text = svg_of("CCO", 300, 200)
    lines = text.splitlines()
    assert lines[0] == "<?xml version='1.0' encoding='iso-8859-1'?>"
    assert lines[1] == "<svg version='1.1' baseProfile='full'"
    assert lines[2] == "              xmlns='http://www.w3.org/2000/svg'"
    assert lines[3].startswith("                      xmlns:bv='")
    assert lines[4] == "                      xmlns:xlink='http://www.w3.org/1999/xlink'"
    assert lines[5] == "                  xml:space='preserve'"
    assert lines[6] == "width='300px' height='200px' viewBox='0 0 300 200'>"
    assert lines[7] == "<!-- END OF HEADER -->"
    assert text.endswith("</svg>\n")
    root = ET.fromstring(text.encode("iso-8859-1"))
    assert root.tag == SVG + "svg"
    background = root[0]
    assert background.tag == SVG + "rect"
    assert background.get("width") == "300.0" and background.get("height") == "200.0"
    assert "fill:#FFFFFF" in background.get("style")


@pytest.mark.parametrize("smiles, lines", [
    ("CC", 1),          # one black line
    ("CO", 2),          # split at the midpoint: black, then red
    ("C=C", 2),         # a centred pair
    ("CC#N", 1 + 3 * 2),  # three lines of the triple bond, each split in two colours
    ("CCC", 2),
    ("C1CCCCC1", 6),
])
def test_one_path_per_bond_line(smiles, lines):
    root = ET.fromstring(svg_of(smiles))
    assert len(bond_paths(root)) == lines


def test_labels_show_heteroatoms_hydrogens_and_charges():
    root = ET.fromstring(svg_of("C[N+](C)(C)C.[O-]CCO"))
    labels = label_texts(root)
    assert labels["atom-1"] == "N+"
    assert labels["atom-5"] == "O-"
    assert labels["atom-8"] in ("OH", "HO")
    # Chain carbons carry no label.
    assert "atom-0" not in labels and "atom-6" not in labels
    assert all(t.get("style").count("fill:#0000FF") == 1 for t in root.iter(SVG + "text")
               if t.get("class") == "atom-1")


@pytest.mark.parametrize("smiles, labelled", [
    ("C=C=C", 1),               # the allene centre: two double bonds in line
    ("O=C=O", 3),
    ("C1" + "C" * 18 + "1", 0),  # a regular 19-gon bends each carbon by 161 degrees
    # A regular 20-gon bends each by 162 degrees, past the linear-atom
    # test's cut (cosine below -0.95), so each ring carbon reads as linear.
    ("C1" + "C" * 19 + "1", 20),
])
def test_carbons_are_labelled_where_their_two_bonds_lie_in_line(smiles, labelled):
    assert len(label_texts(ET.fromstring(svg_of(smiles)))) == labelled


def test_lone_atoms_are_labelled_with_their_hydrogens():
    assert label_texts(ET.fromstring(svg_of("C")))["atom-0"] == "CH4"
    assert label_texts(ET.fromstring(svg_of("O")))["atom-0"] == "H2O"


def test_stereocentres_get_a_wedge_or_hash_that_follows_the_configuration():
    def wedge_kinds(smiles):
        """(solid wedges, hashed wedges): filled three-atom-class polygons and
        runs of thin dashes of one bond."""
        paths = bond_paths(ET.fromstring(svg_of(smiles)))
        solid = [p for p in paths if "fill-opacity" in p.get("style") and len(p.get("class").split()) == 3]
        dashes = {}
        for p in paths:
            if "fill:none" in p.get("style") and "stroke-width:1.0px" in p.get("style"):
                dashes[p.get("class")] = dashes.get(p.get("class"), 0) + 1
        return len(solid), sum(1 for n in dashes.values() if n >= 3)

    one = wedge_kinds("C[C@H](N)C(=O)O")
    other = wedge_kinds("C[C@@H](N)C(=O)O")
    assert sum(one) == 1 and sum(other) == 1
    assert one != other
    assert wedge_kinds("CC(N)C(=O)O") == (0, 0)


def test_drawing_is_deterministic_and_leaves_the_molecule_unchanged(tmp_path):
    m = Molecule.from_smiles("OC(=O)c1ccccc1[C@@H](N)C")
    before = (m.to_cx_smiles(), len(m.atoms()), len(m.bonds()))
    first = m.to_svg(250, 250)
    assert m.to_svg(250, 250) == first
    target = tmp_path / "m.svg"
    target.write_text("old contents that are longer than nothing at all" * 100)
    assert m.write_svg(str(target), 250, 250) is None
    assert target.read_text(encoding="iso-8859-1") == first
    after = (m.to_cx_smiles(), len(m.atoms()), len(m.bonds()))
    assert after == before


@pytest.mark.parametrize("width, height", [(0, 300), (300, 0)])
def test_zero_size_is_refused(width, height):
    with pytest.raises(DrawingError) as info:
        svg_of("CC", width, height)
    e = info.value
    assert str(e) == f"invalid drawing dimensions {width}x{height}"
    assert (e.domain, e.kind, e.width, e.height) == ("drawing", "InvalidDimensions", width, height)
    assert e.__cause__ is None


@pytest.mark.parametrize("bad", [-1, 2**32, 1.5, "300"])
def test_sizes_outside_u32_fail_in_argument_conversion(bad):
    with pytest.raises((OverflowError, TypeError, ValueError)) as info:
        Molecule.from_smiles("CC").to_svg(bad, 300)
    assert not isinstance(info.value, DrawingError)


def test_atom_note_is_drawn_as_a_note():
    m = Molecule.from_smiles("CCO")
    m.set_atom_property_(0, "atomNote", "first")
    text = m.to_svg(300, 300)
    notes = [t for t in ET.fromstring(text).iter(SVG + "text") if t.get("class") == "note"]
    assert "".join(t.text for t in notes) == "first"


def test_empty_and_integer_atom_notes():
    m = Molecule.from_smiles("CC")
    m.set_atom_property_(0, "atomNote", "")
    m.set_atom_property_(1, "atomNote", 7)
    notes = [t.text for t in ET.fromstring(m.to_svg(300, 300)).iter(SVG + "text") if t.get("class") == "note"]
    assert notes == ["7"]


def test_write_errors(tmp_path, monkeypatch):
    m = Molecule.from_smiles("CC")
    missing = tmp_path / "no" / "such" / "dir" / "m.svg"
    with pytest.raises(DrawingWriteError) as info:
        m.write_svg(str(missing), 100, 100)
    e = info.value
    assert isinstance(e, OSError)
    assert (e.domain, e.kind, e.errno, e.filename) == ("drawing", "Io", errno.ENOENT, str(missing))
    assert e.strerror and e.__cause__ is None

    # A directory is not a file to write.
    with pytest.raises(DrawingWriteError) as info:
        m.write_png(str(tmp_path), 100, 100)
    assert info.value.kind == "Io" and info.value.filename == str(tmp_path)

    # A drawing failure is the drawing's own error, and nothing is written.
    target = tmp_path / "zero.svg"
    with pytest.raises(DrawingError) as info:
        m.write_svg(str(target), 0, 100)
    assert not isinstance(info.value, DrawingWriteError)
    assert not target.exists()

    monkeypatch.setenv("HOME", str(tmp_path))
    m.write_svg("~/home.svg", 100, 100)
    assert (tmp_path / "home.svg").read_text(encoding="iso-8859-1") == m.to_svg(100, 100)
    # Slashes after the tilde collapse: the file lands in HOME, not at the root.
    m.write_png("~//home.png", 100, 100)
    assert (tmp_path / "home.png").read_bytes() == m.to_png(100, 100)
    for home in [None, ""]:
        if home is None:
            monkeypatch.delenv("HOME")
        else:
            monkeypatch.setenv("HOME", home)
        with pytest.raises(ValueError, match="cannot expand '~': HOME is not set"):
            m.write_svg("~/x.svg", 100, 100)


def png_header(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    length, kind = struct.unpack(">I4s", data[8:16])
    assert kind == b"IHDR" and length == 13
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    assert zlib.crc32(data[12:29]) == struct.unpack(">I", data[29:33])[0]
    return width, height, depth, colour


def test_png_has_the_requested_size_and_is_repeatable(tmp_path):
    m = Molecule.from_smiles("c1ccccc1O")
    png = m.to_png(300, 200)
    assert isinstance(png, bytes)
    assert png_header(png) == (300, 200, 8, 6)
    assert m.to_png(300, 200) == png
    target = tmp_path / "m.png"
    m.write_png(str(target), 300, 200)
    assert target.read_bytes() == png
    with pytest.raises(DrawingError, match="invalid drawing dimensions 300x0"):
        m.to_png(300, 0)


def test_png_pixmap_that_cannot_be_made_is_an_error():
    with pytest.raises(DrawingError) as info:
        Molecule.from_smiles("C").to_png(600_000_000, 1)
    assert info.value.kind == "PixmapAllocation"
    assert str(info.value) == "PNG pixmap allocation failed for 600000000x1"


OTHER_FACES = ('<dir>/usr/share/fonts/truetype/dejavu</dir>'
               '<dir>/usr/share/fonts/truetype/liberation</dir>')


@pytest.mark.parametrize("fonts, hide_font_files", [(OTHER_FACES, False), ("", True)],
                         ids=["only-other-faces-configured", "no-font-files-at-all"])
def test_png_labels_do_not_depend_on_the_machines_fonts(tmp_path, fonts, hide_font_files):
    """The labels are set in the drawing's own font whatever faces the
    system's font configuration offers, and on a machine without any font
    files."""
    config = tmp_path / "fonts.conf"
    config.write_text(f'<?xml version="1.0"?>\n<fontconfig>{fonts}</fontconfig>\n')
    script = ("import sys, brevantis; "
              "sys.stdout.buffer.write(brevantis.Molecule.from_smiles('OCC[NH3+]').to_png(200, 150))")
    command = [sys.executable, "-c", script]
    if hide_font_files:
        if shutil.which("unshare") is None:
            pytest.skip("this machine does not let the tests hide its font files")
        # A private mount namespace with an empty file system over the fonts.
        command = ["unshare", "-m", "sh", "-c", 'mount -t tmpfs none /usr/share/fonts && exec "$@"', "sh"] + command
    env = dict(os.environ, FONTCONFIG_FILE=str(config))
    run = subprocess.run(command, env=env, capture_output=True)
    if hide_font_files and run.returncode != 0 and b"Traceback" not in run.stderr:
        pytest.skip("this machine does not let the tests hide its font files")
    assert run.returncode == 0, run.stderr
    assert run.stdout == Molecule.from_smiles("OCC[NH3+]").to_png(200, 150)


def test_bridgehead_stereocentres_show_their_hydrogens():
    m = Molecule.from_smiles("C[C@@H]1C[C@H]2CC[C@@H]1C2")
    atoms = len(m.atoms())
    labels = label_texts(ET.fromstring(m.to_svg(300, 300)))
    added = {k: v for k, v in labels.items() if int(k.split("-")[1]) >= atoms}
    assert sorted(added.values()) == ["H", "H"]
    assert len(m.atoms()) == atoms


@pytest.mark.parametrize("row, traced", [("58", True), ("+58", True), ("-58", False), ("58 ", False),
                                         ("abc", False)])
def test_debug_traces_go_to_standard_error_and_change_nothing(row, traced):
    script = "import sys, brevantis; sys.stdout.write(brevantis.Molecule.from_smiles('CCO').to_svg(200, 150))"
    env = dict(os.environ, BREVANTIS_DEBUG_SVG_ROW=row)
    run = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True, check=True)
    assert run.stdout == svg_of("CCO", 200, 150)
    assert ("BREVAN_AT_CDS idx=0 pt=(" in run.stderr) == traced
    assert ("BREVAN_TRANSFORM trans=" in run.stderr) == traced


# Sixty-one atoms, so that the traces of atoms 18, 19, 55 and 59 have their atoms.
TRACED = "C" * 54 + "N(C)CC(O)C[NH3+]"


@pytest.mark.parametrize("variable, value, marker", [
    ("BREVANTIS_DEBUG_SVG_ROW", "12", "row12-pre-draw at_cds0=("),
    ("BREVANTIS_DEBUG_SVG_ROW", "12", "row12-post-draw at_cds1=("),
    ("BREVANTIS_DEBUG_SVG_ROW", "58", "BREVAN_JOIN atom=1 lines="),
    ("BREVANTIS_DEBUG_SVG_ROW", "58", "BREVAN_JOIN_DRAW idx=0 pts=("),
    ("BREVANTIS_DEBUG_SVG_ROW", "123", "BREVAN_ATOM_ORIENT atom=18 orient="),
    ("BREVANTIS_DEBUG_SVG_ROW", "142", "BREVAN_ROW142_LABEL_EXTRACT atom=59 none"),
    ("BREVAN_DEBUG_BOND", "0", "BREVAN_DEBUG_BOND line bond=0 from=("),
])
def test_each_debug_switch_traces_its_steps_and_changes_nothing(variable, value, marker):
    script = f"import sys, brevantis; sys.stdout.write(brevantis.Molecule.from_smiles({TRACED!r}).to_svg(400, 300))"
    run = subprocess.run([sys.executable, "-c", script], env=dict(os.environ, **{variable: value}),
                         capture_output=True, text=True, check=True)
    assert run.stdout == svg_of(TRACED, 400, 300)
    assert marker in run.stderr


def test_a_molecule_with_only_3d_coordinates_is_laid_out_for_the_drawing():
    block = "\n  3D\n\n  3  2  0  0  0  0  0  0  0  0999 V2000\n" + "".join(
        f"{x:10.4f}{y:10.4f}{z:10.4f} {e:<3} 0  0  0  0  0  0  0  0  0  0  0  0\n"
        for x, y, z, e in [(0, 0, 0, "C"), (1.5, 0, 0.5, "C"), (2, 1, 1, "O")]) + "  1  2  1  0\n  2  3  1  0\nM  END\n"
    m = Molecule.from_mol(block)
    before = m.to_cx_smiles()
    root = ET.fromstring(m.to_svg(200, 200))
    assert len(bond_paths(root)) == 3
    assert label_texts(root)["atom-2"] in ("OH", "HO")
    assert m.to_cx_smiles() == before
