import math

import pytest

import brevantis
from brevantis import Molecule


class Point:
    def __init__(self, x, y, z):
        self.x, self.y, self.z = x, y, z


class Conformer:
    def __init__(self, points, is_3d=True):
        self.points, self.is_3d = points, is_3d

    def Is3D(self):
        return self.is_3d

    def GetAtomPosition(self, i):
        return Point(*self.points[i])


class Atom:
    def __init__(self, number, **fields):
        self.fields = dict(
            GetAtomicNum=number, GetFormalCharge=0, GetNumExplicitHs=0, GetNoImplicit=False, GetChiralTag=0,
            GetIsAromatic=False, GetNumRadicalElectrons=0, GetHybridization=0, GetIsotope=0, GetAtomMapNum=0,
        )
        self.fields.update(fields)

    def __getattr__(self, name):
        if name in self.__dict__.get("fields", {}):
            return lambda: self.fields[name]
        raise AttributeError(name)


class Bond(Atom):
    def __init__(self, begin, end, order=1, **fields):
        self.fields = dict(
            GetBeginAtomIdx=begin, GetEndAtomIdx=end, GetBondType=order, GetIsAromatic=False, GetBondDir=0,
            GetStereo=0, GetStereoAtoms=[],
        )
        self.fields.update(fields)
        self.calls = []

    def __getattr__(self, name):
        if name in self.__dict__.get("fields", {}):
            self.__dict__["calls"].append(name)
            return lambda: self.fields[name]
        raise AttributeError(name)


class Foreign:
    def __init__(self, atoms=(), bonds=(), conformers=()):
        self.atoms, self.bonds, self.conformers = list(atoms), list(bonds), list(conformers)

    def GetNumAtoms(self):
        return len(self.atoms)

    def GetNumBonds(self):
        return len(self.bonds)

    def GetAtomWithIdx(self, i):
        return self.atoms[i]

    def GetBondWithIdx(self, i):
        return self.bonds[i]

    def GetConformers(self):
        return self.conformers


def ethanol(**bond_fields):
    return Foreign([Atom(6), Atom(6), Atom(8)], [Bond(0, 1, **bond_fields), Bond(1, 2)])


def test_empty_object():
    m = Molecule.from_foreign(Foreign(), sanitize=False)
    assert (m.num_atoms(), m.num_bonds()) == (0, 0)


def test_copies_the_graph():
    m = Molecule.from_foreign(ethanol())
    assert m.to_smiles() == "CCO"
    assert [a.total_hydrogens() for a in m.atoms()] == [3, 2, 1]


def test_atom_fields():
    atoms = [Atom(0), Atom(118), Atom(6, GetIsotope=13, GetAtomMapNum=7, GetFormalCharge=-1, GetNumExplicitHs=2,
                                    GetNoImplicit=True, GetChiralTag=1, GetNumRadicalElectrons=1)]
    a = Molecule.from_foreign(Foreign(atoms), sanitize=False).atoms()
    assert [x.atomic_number() for x in a] == [0, 118, 6]
    assert (a[0].isotope(), a[0].atom_map()) == (None, None)
    assert (a[2].isotope(), a[2].atom_map(), a[2].formal_charge(), a[2].explicit_hydrogens()) == (13, 7, -1, 2)
    assert (a[2].no_implicit(), a[2].chiral_tag_code(), a[2].radical_electrons()) == (True, 1, 1)


def test_bond_fields():
    m = Molecule.from_foreign(ethanol(GetBondDir=1), sanitize=False)
    assert [(b.begin(), b.end(), b.order_code(), b.direction_code()) for b in m.bonds()] == [(0, 1, 1, 1), (1, 2, 1, 0)]


@pytest.mark.parametrize(
    "foreign, message",
    [
        (Foreign([Atom(119)]), "from_foreign atom 0 unsupported atomic number 119"),
        (Foreign([Atom(6, GetChiralTag=9)]), "from_foreign unsupported GetChiralTag code 9"),
        (Foreign([Atom(6, GetHybridization=-1)]), "from_foreign unsupported GetHybridization code -1"),
        (ethanol(GetStereo=-1), "from_foreign unsupported GetStereo code -1"),
        (ethanol(GetBondType=22), "from_foreign unsupported GetBondType code 22"),
        (ethanol(GetBondDir=7), "from_foreign unsupported GetBondDir code 7"),
        (ethanol(GetStereoAtoms=[1]), "from_foreign bond 0 requires zero or two stereo atoms"),
        (Foreign([Atom(6)], [Bond(0, 1)]), "from_foreign bond 0 atom index out of range: 0-1"),
    ],
)
def test_refused_values(foreign, message):
    with pytest.raises(ValueError) as info:
        Molecule.from_foreign(foreign, sanitize=False)
    assert type(info.value) is ValueError
    assert str(info.value) == message


@pytest.mark.parametrize(
    "foreign, prefix",
    [
        (Foreign([Atom(6, GetFormalCharge=200)]), "from_foreign failed extracting result from GetFormalCharge: "),
        (Foreign([Atom(6, GetIsotope=65536)]), "from_foreign failed extracting result from GetIsotope: "),
        (Foreign([Atom(6, GetNoImplicit=1)]), "from_foreign failed extracting result from GetNoImplicit: "),
        (Foreign([Atom("C")]), "from_foreign failed extracting result from GetAtomicNum: TypeError: "),
        (ethanol(GetStereoAtoms="ab"), "from_foreign failed extracting result from GetStereoAtoms: TypeError: "),
        (object(), "from_foreign failed calling GetNumAtoms: AttributeError: "),
    ],
)
def test_bad_results(foreign, prefix):
    with pytest.raises(ValueError) as info:
        Molecule.from_foreign(foreign, sanitize=False)
    assert str(info.value).startswith(prefix)


def test_endpoint_check_comes_before_the_bond_type():
    bond = Bond(0, 1)
    with pytest.raises(ValueError):
        Molecule.from_foreign(Foreign([Atom(6)], [bond]), sanitize=False)
    assert "GetBondType" not in bond.calls


def test_stereo_atoms_out_of_range_reach_the_topology_check():
    foreign = Foreign([Atom(6), Atom(6)], [Bond(0, 1, order=2, GetStereoAtoms=(5, 2))])
    with pytest.raises(brevantis.OperationError) as info:
        Molecule.from_foreign(foreign, sanitize=False)
    assert info.value.kind == "InvalidTopology"


def test_conformers():
    points = [(0.0, 0.0, 0.0), (1.5, 0.0, 0.0), (2.0, 1.0, 0.0)]
    foreign = ethanol()
    foreign.conformers = [Conformer(points, is_3d=False), Conformer(points), Conformer(points)]
    b = Molecule.from_foreign(foreign).to_builder()
    assert b.add_3d_conformer(points) == 2
    assert b.add_2d_conformer([p[:2] for p in points]) == 0


def test_non_finite_coordinate():
    foreign = ethanol()
    foreign.conformers = [Conformer([(math.nan, 0, 0), (0, 0, 0), (0, 0, 0)])]
    with pytest.raises(brevantis.OperationError) as info:
        Molecule.from_foreign(foreign)
    assert info.value.kind == "InvalidCoordinates"


def test_bad_coordinate_attribute():
    foreign = ethanol()
    foreign.conformers = [Conformer([(0, "x", 0)] * 3)]
    with pytest.raises(ValueError) as info:
        Molecule.from_foreign(foreign)
    assert str(info.value).startswith("from_foreign failed reading coordinate y: TypeError: ")


def test_conformer_iteration_errors_propagate():
    class Broken(Foreign):
        def GetConformers(self):
            def gen():
                raise KeyError("boom")
                yield

            return gen()

    with pytest.raises(KeyError):
        Molecule.from_foreign(Broken([Atom(6)]))


@pytest.mark.parametrize("sanitize", [True, None, False])
def test_sanitize_modes(sanitize):
    ring = [Atom(6, GetIsAromatic=True) for _ in range(6)]
    bonds = [Bond(i, (i + 1) % 6, order=12, GetIsAromatic=True) for i in range(6)]
    m = Molecule.from_foreign(Foreign(ring, bonds), sanitize=sanitize)
    assert m.num_atoms() == 6
    if sanitize is False:
        with pytest.raises(brevantis.ValenceError):
            m.atom_metadata(recalculate=False)
    else:
        assert [r.total_hydrogens() for r in m.atom_metadata(recalculate=False)] == [1] * 6


def test_sanitize_argument_must_be_a_bool():
    with pytest.raises(TypeError) as info:
        Molecule.from_foreign(Foreign(), sanitize=1)
    assert info.value.__notes__ == ["while processing 'sanitize'"]
