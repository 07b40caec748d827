"""Every file writer treats what already stands at its path alike: a symbolic
link is followed and stays a link, an existing file keeps its permission bits,
and a device or FIFO is written in place rather than replaced."""

import errno
import os
import stat
import subprocess

import pytest

import brevantis
from brevantis import BioStructure, Molecule, MoleculeBatch

# One alanine nitrogen, in the fixed columns of an ATOM record.
PDB = "ATOM      1  N   ALA A   1       0.000   0.000   0.000  1.00  0.00           N\nEND\n"

def ethanol():
    return Molecule.from_smiles("CCO")


def water_3d():
    return Molecule.from_smiles("O").with_added_3d_conformer([[0.0, 0.0, 0.0]])


WRITERS = {
    "write_sdf": lambda path: ethanol().write_sdf(path),
    "write_mol": lambda path: ethanol().write_mol(path),
    "write_svg": lambda path: ethanol().write_svg(path, 120, 100),
    "write_png": lambda path: ethanol().write_png(path, 120, 100),
    "write_sdf_files": lambda path: ethanol().write_sdf_files(os.path.dirname(path), os.path.basename(path)),
    "write_xyz": lambda path: water_3d().write_xyz(path),
    "MoleculeBatch.write_sdf": lambda path: MoleculeBatch.from_smiles_list(["CCO", "C"]).write_sdf(path),
    "BioStructure.write_mmcif": lambda path: BioStructure.from_pdb(PDB).write_mmcif(path),
}

OLD = b"an older file\n"


@pytest.fixture(params=list(WRITERS), ids=list(WRITERS))
def write(request):
    return WRITERS[request.param]


def test_a_link_is_followed_and_stays_a_link(tmp_path, write):
    target = tmp_path / "real.out"
    target.write_bytes(OLD)
    (tmp_path / "link.out").symlink_to("real.out")
    write(str(tmp_path / "link.out"))
    assert os.readlink(tmp_path / "link.out") == "real.out"
    assert target.read_bytes() not in (OLD, b"")
    # A dangling link gets the file it names.
    (tmp_path / "dangling.out").symlink_to("made.out")
    write(str(tmp_path / "dangling.out"))
    assert (tmp_path / "dangling.out").is_symlink() and (tmp_path / "made.out").stat().st_size > 0
    assert sorted(os.listdir(tmp_path)) == ["dangling.out", "link.out", "made.out", "real.out"]


@pytest.mark.parametrize("mode", [0o600, 0o640, 0o444])
def test_an_existing_file_keeps_its_permission_bits(tmp_path, write, mode):
    path = tmp_path / "kept.out"
    path.write_bytes(OLD)
    path.chmod(mode)
    write(str(path))
    assert stat.S_IMODE(path.stat().st_mode) == mode
    assert path.read_bytes() not in (OLD, b"")


def test_a_new_file_takes_the_umask(tmp_path, write):
    old_mask = os.umask(0o027)
    try:
        write(str(tmp_path / "new.out"))
    finally:
        os.umask(old_mask)
    assert stat.S_IMODE((tmp_path / "new.out").stat().st_mode) == 0o640


def test_a_hard_linked_file_is_replaced_under_its_path_only(tmp_path, write):
    # The new text is written whole before it takes the path, so the other
    # name keeps the complete old file rather than a half-written one.
    path = tmp_path / "named.out"
    path.write_bytes(OLD)
    os.link(path, tmp_path / "other.out")
    write(str(path))
    assert path.read_bytes() not in (OLD, b"")
    assert (tmp_path / "other.out").read_bytes() == OLD


def test_a_fifo_is_written_in_place(tmp_path, write):
    fifo = tmp_path / "pipe.out"
    os.mkfifo(fifo)
    reader = subprocess.Popen(["cat", str(fifo)], stdout=subprocess.PIPE)
    write(str(fifo))
    received, _ = reader.communicate(timeout=60)
    assert stat.S_ISFIFO(os.lstat(fifo).st_mode)
    assert len(received) > 0
    assert os.listdir(tmp_path) == ["pipe.out"]


def test_devices_are_written_in_place(write):
    write("/dev/null")
    assert stat.S_ISCHR(os.lstat("/dev/null").st_mode)
    if not os.path.exists("/dev/full"):
        pytest.skip("no /dev/full")
    with pytest.raises(Exception) as raised:
        write("/dev/full")
    e = raised.value
    if type(e).__module__ == "builtins":
        # The structure writers raise the system's own error, marked as theirs.
        assert (e.errno, e.filename, e.domain) == (errno.ENOSPC, "/dev/full", "bio")
    else:
        assert type(e).__module__ == "brevantis"
    assert "No space left on device" in str(e) or "No space left on device" in str(e.__cause__)
    assert stat.S_ISCHR(os.lstat("/dev/full").st_mode)
