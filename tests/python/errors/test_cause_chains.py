"""The __cause__ chain of a raised error follows the sources its variants
report: a variant that reports none ends the chain at the error itself."""

import pytest

import brevantis
from brevantis import McsParameters, Molecule


def mcs_of(*smiles, **options):
    return lambda: brevantis.maximum_common_substructure_with_params(
        [Molecule.from_smiles(s) for s in smiles], McsParameters(**options))


@pytest.mark.parametrize("call, error, kind, chain", [
    (mcs_of("CCO"), brevantis.McsError, "State", []),
    (mcs_of("CCO", "CC", threshold=2.0), brevantis.McsError, "State", []),
    (lambda: Molecule.from_smiles("C1CC"), brevantis.SmilesError, "Parse", [("ValueError", None)]),
    # The extension block's own error, which has no class of its own.
    (lambda: brevantis.parse_smirks("[C:1]>>[C:1] |w:|"), brevantis.ReactionParseError, "CxParse",
     [("ValueError", None)]),
    # An atomic number past the periodic table has no element to write; the
    # writer's traversal error, which has no class of its own, is the cause.
    (lambda: brevantis.write_smarts(brevantis.QueryGraph.from_smarts("[#150]"), brevantis.SmartsWriteParams()),
     brevantis.SmartsWriteError, "CanonicalTraversal", [("ValueError", None)]),
    # Both structure texts fail as file-format errors around the reader's own.
    (lambda: Molecule.from_mmcif("not cif"), brevantis.MolecularIoError, "MmcifRead",
     [("BioMmcifReadError", "Mmcif"), ("BioReadError", "Cif")]),
    (lambda: Molecule.from_pdb("ATOM      1  N   ALA A   1\n"), brevantis.MolecularIoError, "PdbRead",
     [("BioPdbReadError", "Pdb"), ("ValueError", None), ("ValueError", None)]),
])
def test_cause_chain(call, error, kind, chain):
    with pytest.raises(error) as info:
        call()
    assert info.value.kind == kind
    links, cause = [], info.value.__cause__
    while cause is not None:
        links.append((type(cause).__name__, getattr(cause, "kind", None)))
        cause = cause.__cause__
    assert links == chain


def missing_parent(tmp_path):
    return tmp_path / "no" / "such" / "out"


def plain_file(tmp_path):
    path = tmp_path / "plain"
    path.write_text("x")
    return path


# A failed write reports the system's error as its source: the cause is the
# OSError subclass of its errno, naming the path, and ends the chain.
@pytest.mark.parametrize("write, target, error, cause", [
    (lambda m, p: m.write_mol(str(p)), missing_parent, brevantis.MolecularIoError, FileNotFoundError),
    (lambda m, p: m.write_sdf(str(p)), lambda tmp: tmp, brevantis.MolecularIoError, IsADirectoryError),
    (lambda m, p: m.write_sdf_files(str(p)), missing_parent, brevantis.MolecularIoError, FileNotFoundError),
    (lambda m, p: m.write_sdf_files(str(p), "a.sdf"), plain_file, brevantis.MolecularIoError, NotADirectoryError),
])
def test_a_failed_file_write_has_the_system_error_as_cause(tmp_path, write, target, error, cause):
    path = target(tmp_path)
    with pytest.raises(error) as info:
        write(Molecule.from_smiles("CCO"), path)
    e = info.value
    assert e.kind == "Io"
    assert type(e.__cause__) is cause and e.errno == e.__cause__.errno
    assert (e.__cause__.filename, e.__cause__.__cause__) == (str(path), None)
    assert e.__cause__.strerror and e.__cause__.strerror in str(e)


# Reading fails the same way: the error names the file, its cause is the
# system's error for it.
@pytest.mark.parametrize("read, error", [
    (lambda p: brevantis.TautomerParams.from_transform_file(str(p)), brevantis.TautomerCatalogError),
    (lambda p: brevantis.BioStructure.read(str(p)), FileNotFoundError),
])
def test_a_missing_input_file_has_the_system_error_as_cause(tmp_path, read, error):
    path = tmp_path / "absent.pdb"
    with pytest.raises(error) as info:
        read(path)
    cause = info.value.__cause__
    assert type(cause) is FileNotFoundError
    assert (cause.errno, cause.filename, cause.__cause__) == (2, str(path), None)
