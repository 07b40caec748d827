import copy
import pickle

import pytest

import brevantis
from brevantis import Molecule, MoleculeBuilder, PickleError

TABLE = [
    "C",
    "[NH4+].[O-]C(=O)C",
    "[13CH4].[2H]O[2H]",
    "[CH2]C.[CH3]",
    "F/C=C/Cl",
    "C[C@H](O)[C@@H](C)Cl |o1:1,&1:3|",
    "c1ccc2ccccc2c1",
    "*CC(*)c1ccccc1 |Sg:n:1,2::ht|",
    "CCO |(0,0,0;1.5,0,0;2.2,1.2,0)|",
    # "~" bonds are of any order: the substructure pattern bits show it is kept.
    "C~C",
    "C1CC~1",
]


def with_extras(m):
    b = m.to_builder().with_name("named").with_property("note", "kept")
    b = b.with_sdf_data_field("ID", "1").with_sdf_data_field("ID", "2")
    if m.num_3d_conformers() == 0:
        b.add_2d_conformer([[float(i), 0.5] for i in range(m.num_atoms())])
    return b.build()


def content(m):
    p = m.properties()
    block = m.to_builder().coordinates()
    return (
        m.to_cx_smiles(),
        m.to_smiles(),
        p.name(),
        [(k, brevantis.property_value_to_text(p.prop(k))) for k in p.props()],
        p.sdf_data_fields(),
        [c.coordinates() for c in block.conformers_2d],
        [c.coordinates().tolist() for c in block.conformers_3d],
        m.fingerprint_pattern().on_bits(),
    )


@pytest.fixture(params=TABLE)
def molecule(request):
    return with_extras(Molecule.from_smiles(request.param))


def test_binary_round_trip_keeps_the_molecule(molecule):
    data = molecule.to_binary()
    assert type(data) is bytes and data[:8] == b"BREVAN\0\0"
    assert content(Molecule.from_binary(data)) == content(molecule)
    assert content(brevantis._molecule_from_binary(data)) == content(molecule)


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_pickle_with_every_protocol(molecule, protocol):
    back = pickle.loads(pickle.dumps(molecule, protocol=protocol))
    assert type(back) is Molecule and content(back) == content(molecule)


def test_reduce_forms_and_copies():
    m = with_extras(Molecule.from_smiles("C[C@H](N)C(=O)O"))
    fn, (data,) = m.__reduce__()
    assert fn is brevantis._molecule_from_binary and type(data) is bytes
    fn_ex, (data_ex,) = m.__reduce_ex__(4)
    assert fn_ex is fn and content(fn(data_ex)) == content(fn(data))
    assert m.__reduce_ex__(True)[0] is fn
    with pytest.raises(TypeError):
        m.__reduce_ex__("4")
    for c in (copy.copy(m), copy.deepcopy(m)):
        assert c is not m and content(c) == content(m)


def test_bad_input_raises_the_module_errors():
    data = Molecule.from_smiles("c1ccccc1O").to_binary()
    with pytest.raises(TypeError):
        Molecule.from_binary(bytearray(data))
    with pytest.raises(PickleError) as truncated:
        Molecule.from_binary(data[:-1])
    assert truncated.value.domain == "serialization"
    bad_version = data[:10] + b"\x01\x00" + data[12:]
    with pytest.raises(PickleError) as version:
        brevantis._molecule_from_binary(bad_version)
    e = version.value
    assert (e.kind, e.major, e.minor) == ("UnsupportedArchiveVersion", 2, 1)
    assert str(e) == "unsupported archive version: 2.1"
    with pytest.raises(PickleError) as extra:
        Molecule.from_binary(data + b"\x00")
    assert (extra.value.kind, extra.value.message) == ("InvalidArchive", "trailing bytes after archive sections: 1")
    with pytest.raises(PickleError):
        pickle.loads(pickle.dumps(Molecule.from_smiles("C")).replace(b"BREVAN", b"BREVAX"))


def test_empty_molecule_round_trips():
    m = MoleculeBuilder.new().build()
    assert Molecule.from_binary(m.to_binary()).num_atoms() == 0


@pytest.mark.parametrize("smiles", ["C1" + "C" * 2998 + "C1", "c1" + "c" * 9998 + "c1"])
def test_large_ring_round_trips(smiles):
    # A ring system's decomposition holds tables of its size squared; a
    # ring this large (9 million and 100 million entries) must not build them.
    m = Molecule.from_smiles(smiles)
    back = pickle.loads(pickle.dumps(m))
    assert back.to_smiles() == m.to_smiles()
    assert back.num_rings() == 1
    assert Molecule.from_binary(m.to_binary()).num_atoms() == m.num_atoms()


def test_large_ring_with_ring_families_archives_without_its_tables():
    # Perceiving aromaticity in place keeps the ring families and their
    # decomposition; the archive leaves the decomposition of a large ring
    # system out rather than write its tables.
    m = Molecule.from_smiles("C1" + "C" * 398 + "C1", sanitize=False)
    m.assign_aromaticity_()
    data = m.to_binary()
    assert len(data) < 100 * m.num_atoms()
    back = Molecule.from_binary(data)
    assert back.num_rings() == 1
    assert back.to_smiles() == m.to_smiles()
