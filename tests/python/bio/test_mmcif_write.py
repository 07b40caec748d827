import os

import numpy
import pytest

import brevantis
from brevantis import BioMmcifWriteParams

from test_bio_structure import DIPEPTIDE, LIGAND

GROUPS = [
    "atoms", "block_name", "entry", "database_status", "author", "cell", "symmetry", "entity", "entity_poly",
    "struct_ref", "chem_comp", "exptl", "diffrn", "reflns", "refine", "title_keywords", "ncs", "struct_asym",
    "origx", "struct_conf", "struct_sheet", "struct_biol", "assembly", "conn", "cis", "modres", "scale",
    "atom_type", "entity_poly_seq", "tls", "software", "group_pdb",
]


def groups(params):
    return [getattr(params, name) for name in GROUPS]


def test_defaults_signature_and_documentation():
    params = BioMmcifWriteParams()
    assert groups(params) == [True] * 32 and params.all_groups is True
    assert (params.auth_all, params.prefer_pairs, params.compact, params.misuse_hash) == (False,) * 4
    assert (params.align_pairs, params.align_loops) == (0, 0)
    assert BioMmcifWriteParams.__text_signature__ == (
        "(all_groups=True, " + ", ".join(f"{name}=None" for name in GROUPS) + ", auth_all=None, prefer_pairs=False, "
        "compact=False, misuse_hash=False, align_pairs=0, align_loops=0)")
    assert BioMmcifWriteParams.__doc__.splitlines()[0] == (
        "Writable configuration for mmCIF output category and formatting selection.")
    assert BioMmcifWriteParams.all_groups.__doc__ == (
        "Read/write the collective group switch without changing formatting.\n"
        "A mixed selection reads false; assignment sets all 32 group flags.")
    assert BioMmcifWriteParams.atoms.__doc__ == "Whether the atom_site coordinate rows are included in mmCIF output."


@pytest.mark.parametrize(
    "args, kwargs, on, all_groups",
    [
        ((False,), {}, set(), False),
        ((), {"all_groups": False, "atoms": True}, {"atoms"}, False),
        ((), {"atoms": False}, set(GROUPS) - {"atoms"}, False),
        ((True, None, numpy.bool_(False)), {}, set(GROUPS) - {"block_name"}, False),
    ],
    ids=["positional_all_off", "one_group_on", "one_group_off", "positions_and_numpy_bool"],
)
def test_group_flags_follow_all_groups(args, kwargs, on, all_groups):
    params = BioMmcifWriteParams(*args, **kwargs)
    assert {name for name in GROUPS if getattr(params, name)} == on
    assert params.all_groups is all_groups
    assert params.auth_all is False


def test_assignment_changes_one_field_in_place():
    params = BioMmcifWriteParams(auth_all=None, compact=True, align_pairs=7)
    params.all_groups = False
    assert groups(params) == [False] * 32 and (params.compact, params.align_pairs, params.auth_all) == (True, 7, False)
    params.atoms = None
    assert params.atoms is True and params.all_groups is False
    params.auth_all = True
    params.all_groups = True
    assert params.auth_all is True
    params.auth_all = None
    assert params.auth_all is False
    params.align_loops = 65535
    assert params.align_loops == 65535
    params.align_pairs = True
    assert params.align_pairs == 1


@pytest.mark.parametrize(
    "kwargs, error",
    [
        ({"all_groups": None}, TypeError),
        ({"compact": None}, TypeError),
        ({"atoms": 1}, TypeError),
        ({"align_pairs": 65536}, OverflowError),
        ({"align_loops": -1}, OverflowError),
        ({"align_loops": 1.5}, TypeError),
    ],
)
def test_refused_arguments(kwargs, error):
    with pytest.raises(error):
        BioMmcifWriteParams(**kwargs)


def test_refused_assignments_leave_the_value():
    params = BioMmcifWriteParams()
    with pytest.raises(TypeError):
        params.compact = None
    with pytest.raises(OverflowError, match="number too large to fit in target type"):
        params.align_pairs = 65536
    assert (params.compact, params.align_pairs) == (False, 0)
    with pytest.raises(AttributeError, match="has no deleter"):
        del params.atoms
    with pytest.raises(AttributeError, match="unknown configuration field"):
        params.atom = True


def test_configuration_replace_exchanges_the_options():
    a, b = BioMmcifWriteParams(), BioMmcifWriteParams(False, compact=True)
    a._configuration_replace(b)
    assert (a.all_groups, a.compact, b.all_groups, b.compact) == (False, True, True, False)
    with pytest.raises(TypeError):
        a._configuration_replace(brevantis.BioPdbWriteParams())


def structure():
    return brevantis.BioStructure.from_pdb(DIPEPTIDE + "TER\n" + LIGAND + "END\n")


def test_text_of_a_structure_read_from_pdb():
    text = structure().to_mmcif()
    lines = text.splitlines()
    assert lines[0] == "data_<string>"
    assert "_cell.length_a 1" in lines
    start = lines.index("_atom_site.pdbx_PDB_model_num") + 1
    rows = [line.split() for line in lines[start:start + 14]]
    assert rows[0][:6] == ["ATOM", "1", "N", "N", ".", "ALA"]
    assert rows[9][15] == "-1"  # the OXT charge
    assert rows[10][0] == "HETATM" and rows[10][5] == "LIG"
    assert rows[13][5] == "HOH" and rows[13][-3:-1] == ["201", "A"]
    assert "loop_\n_atom_type.symbol\nC\nN\nO\n" in text


def test_options_shape_the_text():
    only_atoms = BioMmcifWriteParams(False, atoms=True, block_name=False, misuse_hash=True)
    text = structure().to_mmcif_with_params(only_atoms)
    assert text.startswith("data_\n#\nloop_\n_atom_site.id\n")
    assert text.endswith("1 A 1\n#\n")
    assert structure().to_mmcif_with_params(BioMmcifWriteParams(False)) == "data_\n"
    with pytest.raises(TypeError):
        structure().to_mmcif_with_params(brevantis.BioPdbWriteParams())


def test_file_written_whole_and_failures_as_module_errors(tmp_path):
    path = tmp_path / "out.cif"
    path.write_text("an older and longer file " * 100)
    s = structure()
    assert s.write_mmcif(str(path)) is None
    assert path.read_text() == s.to_mmcif()
    assert s.write_mmcif_with_params(str(path), BioMmcifWriteParams(False, block_name=True)) is None
    assert path.read_text() == "data_<string>\n"
    missing = tmp_path / "no" / "out.cif"
    # A file that cannot be written is the system's error (the errno's own
    # OSError subclass), with the I/O error as its cause.
    for target, os_type in [(missing, FileNotFoundError), (tmp_path, IsADirectoryError)]:
        with pytest.raises(os_type) as raised:
            s.write_mmcif(str(target))
        e = raised.value
        assert not isinstance(e, brevantis.BioMmcifWriteError)
        assert e.strerror.startswith(f"failed to write mmCIF file {target}: ")
        assert (e.domain, e.kind, e.filename, e.errno) == ("bio", "FileWrite", str(target), e.__cause__.errno)
        assert type(e.__cause__) is os_type and e.__cause__.filename == str(target)
    assert os.listdir(tmp_path) == ["out.cif"]
