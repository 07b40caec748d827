"""Native error values reaching Python: the property-text error,
interrupted runs and the path of a file that cannot be opened."""

import errno
import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

import brevantis
from brevantis import Molecule, PropertyValueKind
from brevantis import _binding_convert_probe as probe


@pytest.mark.parametrize("kind", [PropertyValueKind.IntVector, PropertyValueKind.Double])
def test_property_text_error_answers_kind_with_the_value_kind(kind):
    with pytest.raises(brevantis.PropertyStringError) as info:
        probe("property_projection", int(kind))
    e = info.value
    name = repr(kind).split(".")[1]
    assert str(e) == f"property value kind {name} has no verified source string projection"
    assert (e.domain, e.error_kind, e.value_kind, e.__cause__) == ("properties", "UnsupportedKind", kind, None)
    assert "kind" not in vars(e)
    assert e.kind() is kind


def test_interrupted_labelling_raises_keyboard_interrupt():
    m = Molecule.from_smiles("C[C@H](N)C(=O)O")
    probe("interrupt", None)
    with pytest.raises(KeyboardInterrupt) as info:
        m.with_cip_labels()
    cause = info.value.__cause__
    assert isinstance(cause, brevantis.OperationError) and cause.kind == "CipLabeler"
    assert str(cause.__cause__) == "The process was interrupted with Ctrl+c"
    # The flag went with the run that acted on it.
    assert m.with_cip_labels().atom(1).cip_descriptor() is not None


# The grid is bipartite, so a ring of 15 atoms never closes: the search
# walks every path of 15 atoms from every start, far longer than the test
# waits, and only the interrupt ends it.
SEARCH = textwrap.dedent("""
    import brevantis
    n = 12
    b = brevantis.MoleculeBuilder.new()
    for _ in range(n * n):
        b.add_atom(brevantis.AtomSpec(brevantis.Element.from_symbol("C")))
    for r in range(n):
        for c in range(n):
            if c + 1 < n:
                b.add_bond(brevantis.BondSpec(r * n + c, r * n + c + 1, "SINGLE"))
            if r + 1 < n:
                b.add_bond(brevantis.BondSpec(r * n + c, (r + 1) * n + c, "SINGLE"))
    grid = b.build()
    grid.sanitize_()
    query = brevantis.parse_smarts("C1" + "C" * 13 + "C1")
    print("ready", flush=True)
    try:
        print("finished", grid.has_substruct_match(query))
    except KeyboardInterrupt as stop:
        print(type(stop.__cause__).__name__, stop.__cause__)
""")


def test_interrupted_search_raises_keyboard_interrupt():
    child = subprocess.Popen([sys.executable, "-c", SEARCH], stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "ready\n"
        # By then the search has tried enough candidates to hold the handler.
        time.sleep(1.0)
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=60)
    finally:
        if child.poll() is None:
            child.kill()
    assert out == "SubstructMatchError substructure search was interrupted\n"


@pytest.mark.parametrize("call", [
    lambda path: Molecule.read_mol(path),
    lambda path: Molecule.read_sdf(path),
    lambda path: Molecule.from_smiles("CCO").write_sdf(path),
])
def test_a_file_that_cannot_be_opened_is_named_by_a_path_object(tmp_path, call):
    path = tmp_path / "no" / "such.sdf"
    with pytest.raises(brevantis.MolecularIoError) as info:
        call(str(path))
    e = info.value
    assert (e.domain, e.kind, e.path, e.filename) == ("io", "Io", path, path)
    assert type(e.path) is type(path) and e.errno == e.os_error_code == errno.ENOENT


# A path of bytes that are not UTF-8 is opened as given and named so that
# os.fsencode gives the same bytes back.
def test_a_path_that_is_not_text_is_named_by_its_bytes(tmp_path):
    path = bytes(tmp_path) + b"/\xff.pdb"
    with pytest.raises(FileNotFoundError) as info:
        brevantis.BioStructure.read(path)
    assert os.fsencode(info.value.filename) == path
    (tmp_path / os.fsdecode(b"\xfe.pdb")).write_text("ATOM      1  C   UNK A   1       0.000   0.000   0.000  1.00  0.00           C\nEND\n")
    assert brevantis.BioStructure.read(bytes(tmp_path) + b"/\xfe.pdb") is not None


PDB_ATOM = "ATOM      1  C   UNK A   1       0.000   0.000   0.000  1.00  0.00           C\nEND\n"


# The structure writers take a path of bytes as the readers do: the file gets
# exactly those bytes as its name, and a file that cannot be written is named
# so that os.fsencode gives the same bytes back (one U+FFFD in the message).
@pytest.mark.parametrize("write, kind, name", [
    (lambda s, p: s.write_pdb(p), "Io", b"\xfe.pdb"),
    (lambda s, p: s.write_mmcif(p), "FileWrite", b"\xfe.cif"),
])
def test_a_structure_file_named_by_bytes_is_written_under_them(tmp_path, write, kind, name):
    structure = brevantis.BioStructure.from_pdb(PDB_ATOM)
    write(structure, bytes(tmp_path) + b"/" + name)
    assert os.listdir(bytes(tmp_path)) == [name]
    # The same name as the file system decodes it reaches the same file.
    write(structure, os.fsdecode(bytes(tmp_path) + b"/" + name))
    assert os.listdir(bytes(tmp_path)) == [name]
    missing = bytes(tmp_path) + b"/\xff/" + name
    with pytest.raises(FileNotFoundError) as info:
        write(structure, missing)
    e = info.value
    assert (os.fsencode(e.filename), e.kind, e.domain) == (missing, kind, "bio")
    assert e.strerror.count("\ufffd") == 2


# An index a caller gives past any 32-bit atom id is reported as given, not
# as the largest id it would clamp to.
@pytest.mark.parametrize("call", [
    lambda m, i: m.atom_property(i, "x"),
    lambda m, i: m.with_atom_property(i, "x", 1),
    lambda m, i: m.with_atom_position(i, (0.0, 0.0, 0.0)),
    lambda m, i: m.with_hydrogens(only_on_atoms=[i]),
    lambda m, i: m.has_valence_violation(i),
    lambda m, i: m.with_atom_pair_atom_code(i),
    lambda m, i: m.to_builder().set_bond_order(i, 1),
    lambda m, i: m.to_builder().add_bond(brevantis.BondSpec.new(0, i, 1)),
])
def test_an_index_past_32_bits_is_reported_as_given(call):
    index = 2**32 + 5
    with pytest.raises(ValueError, match=f" {index} ") as info:
        call(Molecule.from_smiles("CCO"), index)
    assert "4294967295" not in str(info.value)


# The offending byte is shown as the character of its code point, bytes
# past ASCII included.
@pytest.mark.parametrize("smarts, character", [("[Q]", "Q"), ("C\u00e9C", "\u00c3")])
def test_an_unexpected_smarts_byte_is_shown_as_a_character(smarts, character):
    with pytest.raises(brevantis.SmartsParseError) as info:
        brevantis.QueryGraph.from_smarts(smarts)
    e = info.value
    assert (e.kind, e.character, type(e.position)) == ("UnexpectedCharacter", character, int)
    assert f"0x{ord(character):02x}" in str(e)
