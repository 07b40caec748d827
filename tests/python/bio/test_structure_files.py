import os
import stat

import pytest

import brevantis

PDB = (
    "ATOM      1  N   ALA A   1       0.000   0.000   0.000  1.00 10.00           N  \n"
    "ATOM      2  CA  ALA A   1       1.458   0.000   0.000  1.00 10.00           C  \n"
)


def structure():
    return brevantis.BioStructure.from_pdb(PDB)


def test_write_pdb_replaces_the_file_whole(tmp_path):
    s = structure()
    path = tmp_path / "out.pdb"
    path.write_text("an older and longer file " * 100)
    os.chmod(path, 0o600)
    assert s.write_pdb(str(path)) is None
    assert path.read_text() == s.to_pdb()
    assert stat.S_IMODE(path.stat().st_mode) == 0o600
    params = brevantis.BioPdbWriteParams(end_record=False)
    assert s.write_pdb_with_params(path, params) is None
    assert path.read_text() == s.to_pdb_with_params(params)
    # A link stays a link; the file it names is replaced.
    link = tmp_path / "link.pdb"
    link.symlink_to(path)
    s.write_pdb(str(link))
    assert link.is_symlink() and path.read_text() == s.to_pdb()
    assert brevantis.BioStructure.write_pdb.__text_signature__ == "($self, path)"
    assert brevantis.BioStructure.write_pdb_with_params.__text_signature__ == "($self, path, params)"
    assert brevantis.BioStructure.write_pdb.__doc__.endswith(
        "Write PDB output to the supplied filesystem path/directory using the selected options. "
        "This writes files rather than returning serialized text."
    )


def test_write_pdb_failures_raise_the_system_error_of_the_file(tmp_path):
    s = structure()
    missing = tmp_path / "no" / "out.pdb"
    for target, os_type in [(missing, FileNotFoundError), (tmp_path, IsADirectoryError)]:
        with pytest.raises(os_type) as raised:
            s.write_pdb(str(target))
        e = raised.value
        assert not isinstance(e, brevantis.BioPdbWriteError)
        assert e.strerror.startswith(f"failed to write {target}: ")
        assert (e.filename, e.errno, e.domain, e.kind) == (str(target), e.__cause__.errno, "bio", "Io")
        assert type(e.__cause__) is os_type and e.__cause__.filename == str(target)
    assert os.listdir(tmp_path) == []
    with pytest.raises(TypeError):
        s.write_pdb(3)


def test_reading_a_missing_file_chains_the_system_error(tmp_path):
    target = tmp_path / "absent.pdb"
    for read in (
        lambda: brevantis.BioStructure.read(str(target)),
        lambda: brevantis.BioStructure.read_with_format(str(target), "pdb"),
    ):
        with pytest.raises(FileNotFoundError) as raised:
            read()
        e = raised.value
        assert (e.errno, e.filename, e.domain, e.kind) == (2, str(target), "bio", "Io")
        assert type(e.__cause__) is FileNotFoundError
        assert (e.__cause__.errno, e.__cause__.filename) == (2, str(target))
    path = tmp_path / "present.pdb"
    path.write_text(PDB)
    assert brevantis.BioStructure.read(str(path)).num_atoms() == 2


@pytest.mark.parametrize(
    "data, detail",
    [
        (b"ATOM \xc3\x28 bad\n", "invalid utf-8 sequence of 1 bytes from index 5"),
        (b"ATOM \xe2\x82", "incomplete utf-8 byte sequence from index 5"),
    ],
)
def test_a_file_that_is_not_utf8_names_the_decoding_error_as_cause(tmp_path, data, detail):
    path = tmp_path / "bytes.pdb"
    path.write_bytes(data)
    with pytest.raises(brevantis.BioReadError) as raised:
        brevantis.BioStructure.read(str(path))
    e = raised.value
    assert (e.domain, e.kind, str(e)) == ("bio", "Utf8", f"{path}: coordinate text is not UTF-8: {detail}")
    assert type(e.__cause__) is ValueError and str(e.__cause__) == detail
