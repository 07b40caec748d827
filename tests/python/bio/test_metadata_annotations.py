import math

import pytest

import brevantis
from metadata_text import ATOMS, full_text


@pytest.fixture(scope="module")
def structure():
    return brevantis.BioStructure.from_pdb(full_text())


def test_assemblies(structure):
    [a] = structure.assemblies()
    assert (a.name, a.author_determined, a.software_determined) == ("1", True, False)
    assert a.special_kind is brevantis.BioAssemblySpecialKind.NotApplicable
    assert (a.oligomeric_count, a.oligomeric_details, a.software_name) == (0, "MONOMERIC", "PISA")
    assert math.isnan(a.buried_surface_area) and math.isnan(a.surface_area)
    [g] = a.generators
    assert (g.chains, g.subchains) == (["A"], [])
    [op] = g.operators
    assert (op.name, op.operator_type) == ("1", None)
    assert op.transform.matrix == [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]
    assert op.transform.translation == [0.0, 0.0, 5.0]
    assert a.generators is not a.generators and a.generators[0] is not a.generators[0]
    assert structure.assemblies()[0] is not a


def test_crystal_view_and_cell(structure):
    crystal = structure.crystal()
    assert isinstance(crystal, brevantis.BioCrystalInfo)
    cell = crystal.cell()
    assert (cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma) == (52.0, 58.0, 63.0, 90.0, 90.0, 120.0)
    # A PDB file without CRYST1 keeps the placeholder cell, whose space group
    # is not looked up.
    placeholder = brevantis.BioStructure.from_pdb(ATOMS).crystal()
    assert placeholder.cell().a == 1.0 and placeholder.space_group_number() is None
    with pytest.raises(TypeError):
        brevantis.BioCrystalInfo()


def test_crystal_cell_constructor():
    cell = brevantis.BioCrystalCell(2, c=-3.5)
    assert (cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma) == (2.0, 1.0, -3.5, 90.0, 90.0, 90.0)
    assert isinstance(cell.a, float)
    with pytest.raises(TypeError):
        brevantis.BioCrystalCell(gamma="wide")
    assert brevantis.BioCrystalCell.__doc__.startswith("Crystallographic cell with edge lengths")
    assert brevantis.BioCrystalCell.__text_signature__ == "(a=1.0, b=1.0, c=1.0, alpha=90.0, beta=90.0, gamma=90.0)"


def test_helices_sheets_cispeps_and_modified_residues(structure):
    h1, h2 = structure.helices()
    assert isinstance(h1.start, brevantis.AtomAddress)
    assert (h1.start.chain_name, h1.start.residue.sequence_number, h1.end.residue.sequence_number) == ("A", 1, 2)
    assert h1.pdb_helix_class is brevantis.BioHelixClass.RAlpha
    assert h1.length == 2
    # Class 11 is not a PDB helix class.
    assert h2.pdb_helix_class is brevantis.BioHelixClass.UnknownHelix and int(h2.pdb_helix_class) == 0
    assert h2.length == -1
    assert structure.helices()[0] is not h1

    [sheet] = structure.sheets()
    assert sheet.name == "S"
    first, second = sheet.strands
    assert (first.sense, second.sense) == (0, -1)
    assert isinstance(first.hbond_atom1, brevantis.AtomAddress)
    assert first.hbond_atom1.logical_atom_name == "" and first.hbond_atom2.residue.sequence_number is None

    [cis] = structure.cispeps()
    assert (cis.partner_c.residue.name, cis.partner_n.residue.name) == ("ALA", "MSE")
    assert cis.reported_angle == -3.4 and cis.only_altloc == 0
    assert isinstance(cis.model_num, int)

    [mod] = structure.mod_residues()
    assert (mod.chain_name, mod.parent_comp_id, mod.details) == ("A", "MET", "SELENOMETHIONINE")
    assert isinstance(mod.res_id, brevantis.ResidueAddress) and mod.res_id.sequence_number == 2


def test_empty_annotation_lists():
    plain = brevantis.BioStructure.from_pdb(ATOMS)
    assert (plain.helices(), plain.sheets(), plain.cispeps(), plain.mod_residues(), plain.assemblies()) == (
        [],
        [],
        [],
        [],
        [],
    )


@pytest.mark.parametrize(
    "enum, member, value, text",
    [
        (brevantis.BioSoftwareClassification, "Unspecified", 8, "unspecified"),
        (brevantis.BioAssemblySpecialKind, "RepresentativeHelical", 2, "representative_helical"),
        (brevantis.BioHelixClass, "HelixPolyProlineNone", 10, "helix_poly_proline_none"),
        (brevantis.BioHelixClass, "Helix27", 9, "helix_27"),
        (brevantis.BioHelixClass, "R310", 5, "r310"),
    ],
)
def test_enumerations(enum, member, value, text):
    m = getattr(enum, member)
    assert m is getattr(enum, member)
    assert int(m) == value and m == value and m != value + 1
    assert repr(m) == f"{enum.__name__}.{member}"
    assert (text, m) in enum._enum_string_values
    with pytest.raises(TypeError):
        hash(m)
    with pytest.raises(TypeError):
        m < m
    with pytest.raises(TypeError):
        enum()


def test_enumeration_order():
    first_text, first = brevantis.BioSoftwareClassification._enum_string_values[0]
    assert (first_text, first) == ("data_collection", brevantis.BioSoftwareClassification.DataCollection)
    assert brevantis.BioAssemblySpecialKind.CompletePoint == 3
