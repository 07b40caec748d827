import numpy
import pytest

import brevantis
from brevantis import BioSelection


def atom(record, serial, name, residue, chain, seq, xyz, element, altloc=" ", icode=" ", occupancy=1.0, b=10.0):
    x, y, z = xyz
    return (
        f"{record:<6}{serial:>5} {name:<4}{altloc}{residue:>3} {chain}{seq:>4}{icode}   "
        f"{x:8.3f}{y:8.3f}{z:8.3f}{occupancy:6.2f}{b:6.2f}          {element:>2}  \n"
    )


# Chain A: alanine 1, glycine 2, serine 10 with its side chain in two
# alternate locations, serine 10A, selenomethionine 11, a ligand and a
# water; chain B: glycine 1 and a water; chain C: one DNA nucleotide.
FIXTURE = "".join(
    [
        atom("ATOM", 1, " N", "ALA", "A", 1, (0.0, 0.0, 0.0), "N"),
        atom("ATOM", 2, " CA", "ALA", "A", 1, (1.458, 0.0, 0.0), "C"),
        atom("ATOM", 3, " CB", "ALA", "A", 1, (1.994, -1.432, 0.063), "C", b=35.0),
        atom("ATOM", 4, " N", "GLY", "A", 2, (3.0, 1.5, -1.0), "N"),
        atom("ATOM", 5, " CA", "GLY", "A", 2, (3.6, 2.3, -2.1), "C"),
        atom("ATOM", 6, " CA", "SER", "A", 10, (6.0, 2.5, -3.5), "C"),
        atom("ATOM", 7, " OG", "SER", "A", 10, (6.5, 3.5, -3.0), "O", altloc="A", occupancy=0.6),
        atom("ATOM", 8, " OG", "SER", "A", 10, (6.7, 1.5, -3.0), "O", altloc="B", occupancy=0.4),
        atom("ATOM", 9, " CA", "SER", "A", 10, (8.0, 3.0, -4.5), "C", icode="A"),
        atom("HETATM", 10, " CA", "MSE", "A", 11, (10.0, 3.5, -5.5), "C"),
        atom("HETATM", 11, "SE", "MSE", "A", 11, (11.0, 4.5, -5.5), "SE"),
        "TER\n",
        atom("HETATM", 20, " C1", "LIG", "A", 101, (20.0, 0.0, 0.0), "C"),
        atom("HETATM", 21, " O", "HOH", "A", 201, (30.0, 0.0, 0.0), "O"),
        atom("ATOM", 30, " N", "GLY", "B", 1, (0.0, 10.0, 0.0), "N"),
        atom("ATOM", 31, " CA", "GLY", "B", 1, (1.4, 10.0, 0.0), "C"),
        "TER\n",
        atom("HETATM", 32, " O", "HOH", "B", 301, (0.0, 20.0, 0.0), "O"),
        atom("ATOM", 40, " P", " DA", "C", 1, (0.0, 30.0, 0.0), "P"),
        "END\n",
    ]
)


@pytest.fixture
def structure():
    return brevantis.BioStructure.from_pdb(FIXTURE)


@pytest.mark.parametrize(
    "cid, canonical",
    [
        ("", "//*//"),
        ("*", "//*//"),
        ("A", "//A//"),
        ("/1", "/1/*//"),
        ("//A/10-20/CA", "//A/10.-20./CA"),
        ("/1/A,B/10.A(ALA,GLY)-20.B/CA,CB[C,N]:A;q<0.5", "/1/A,B/10.A(ALA,GLY)-20.B/CA,CB[C,N]:A;q<0.5"),
        ("[metals]", "//*//[!X,H,He,B,C,N,O,F,Ne,Si,P,S,Cl,Ar,As,Se,Br,Kr,Te,I,Xe,At,Rn,Ts,Og,D]"),
        (";q<1;polymer", "//*//;polymer;q<1"),
        ("//A/10.*", "//A/10.*/"),
        ("A/*-10", "//A/*-10./"),
    ],
)
def test_cid_text_reads_back_in_canonical_form(cid, canonical):
    assert BioSelection.from_cid(cid).to_cid() == canonical


@pytest.mark.parametrize(
    "cid, message",
    [
        ("/1a", "Invalid selection syntax (at model number): /1a"),
        (";water", "Invalid selection syntax at water: ;water"),
        ("A.B", 'Invalid selection syntax (\'.\' in a list) near ".B": A.B'),
        ("/-2147483649", "CID sequence number out of representable range: -2147483649"),
    ],
)
def test_rejected_cid_text_raises_parse_error(cid, message):
    with pytest.raises(brevantis.BioSelectionParseError) as info:
        BioSelection.from_cid(cid)
    assert str(info.value) == message
    assert (info.value.domain, info.value.kind) == ("bio", "Parse")
    assert info.value.__cause__ is None


def test_selection_class_has_only_its_two_methods():
    with pytest.raises(TypeError):
        BioSelection()
    with pytest.raises(TypeError, match="cid"):
        BioSelection.from_cid(b"A")
    assert BioSelection.__doc__.startswith("Structural selection expressed using CID syntax")


def serials(structure, cid):
    atoms = structure.selected_atom_ids(BioSelection.from_cid(cid))
    everything = structure.selected_atom_ids(BioSelection.from_cid(""))
    assert everything == list(range(structure.num_atoms()))
    return atoms


def test_selected_atom_ids_in_hierarchy_order(structure):
    assert serials(structure, "//A/10-10") == [5, 6, 7]
    assert serials(structure, "//A/10-11") == [5, 6, 7, 8, 9, 10]
    assert serials(structure, "//A//CA:B") == []
    assert serials(structure, "//A//OG:B") == [7]
    assert serials(structure, ";solvent") == [12, 15]
    assert serials(structure, "Z") == []


def test_with_selection_copies_and_leaves_the_source(structure):
    selection = BioSelection.from_cid("//A//CA")
    copy = structure.with_selection(selection)
    assert isinstance(copy, brevantis.BioStructure)
    assert (copy.num_chains(), copy.num_residues(), copy.num_atoms()) == (1, 7, 5)
    assert structure.num_atoms() == 17
    assert copy.selected_atom_ids(BioSelection.from_cid("")) == [0, 1, 2, 3, 4]
    assert structure.with_selection(selection=selection).num_atoms() == 5


def test_retain_selection_in_place(structure):
    kept = structure
    copy = structure.with_selection(BioSelection.from_cid(""))
    assert structure.retain_selection_(BioSelection.from_cid("B")) is None
    assert kept.num_atoms() == 3
    assert copy.num_atoms() == 17
    with pytest.raises(TypeError, match="selection"):
        structure.retain_selection_("B")


def test_translation_copy_and_in_place(structure):
    moved = structure.with_translated_coordinates((1, 2, 3))
    assert moved.to_pdb() != structure.to_pdb()
    moved.translate_([-1, -2, -3])
    assert moved.to_pdb() == structure.to_pdb()
    protein = structure.protein()
    before = protein.atoms()[0].position()
    protein.translate_(numpy.array([0.5, 0.0, 0.0]))
    assert protein.atoms()[0].position() == (before[0] + 0.5, before[1], before[2])
    with pytest.raises(TypeError, match=r"expected a sequence of length 3 \(got 2\)"):
        structure.translate_((1, 2))
    with pytest.raises(TypeError):
        structure.with_translated_coordinates(5)

