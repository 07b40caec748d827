import pytest

import brevantis
from brevantis import AltLocLabel, AltLocRequest, AtomName, BioStructure


@pytest.fixture
def structure(pdb_atom):
    # Residue 0 holds three CA sites: labels A and B, then one without a label.
    text = (
        pdb_atom("ATOM", 1, " N", "ALA", "A", 1, 0.0, 0.0, 0.0, "N")
        + pdb_atom("ATOM", 2, " CA", "ALA", "A", 1, 1.0, 0.0, 0.0, "C", altloc="A", occupancy=0.5)
        + pdb_atom("ATOM", 3, " CA", "ALA", "A", 1, 1.1, 0.0, 0.0, "C", altloc="B", occupancy=0.5)
        + pdb_atom("ATOM", 4, " CA", "ALA", "A", 1, 1.2, 0.0, 0.0, "C")
        + pdb_atom("ATOM", 5, " N", "GLY", "A", 2, 3.0, 1.5, -1.0, "N")
        + pdb_atom("ATOM", 6, " CA", "GLY", "A", 2, 3.6, 2.3, -2.1, "C")
        + "TER\n"
        + pdb_atom("HETATM", 10, " O", "HOH", "B", 201, 9.0, 9.0, 9.0, "O")
        + "END\n"
    )
    return BioStructure.from_pdb(text)


def test_counts_name_and_listings(structure):
    assert (structure.num_models(), structure.num_chains(), structure.num_residues(), structure.num_atoms()) == (
        1,
        2,
        3,
        7,
    )
    assert structure.name() == "<string>"
    assert structure.input_format() == "Pdb"
    assert repr(structure) == (
        f"BioStructure(models=1, chains=2, residues=3, atoms=7, entities={structure.num_entities()})"
    )
    assert [r.id() for r in structure.atoms()] == list(range(7))
    assert [type(r).__name__ for r in (structure.models()[0], structure.chains()[0], structure.residues()[0])] == [
        "BioModelRow",
        "BioChainRow",
        "BioResidueRow",
    ]
    assert len(structure.entities()) == structure.num_entities()


@pytest.mark.parametrize("cls", [BioStructure, brevantis.Protein])
def test_count_docstrings(cls):
    assert [getattr(cls, name).__doc__ for name in ("num_models", "num_chains", "num_residues", "num_atoms")] == [
        "Number of structural models.",
        "Number of chains.",
        "Number of residues.",
        "Number of atoms in the graph or selected structure.",
    ]


def test_model_indexing(structure, pdb_atom):
    assert len(structure) == 1
    assert structure[0].id() == 0 and structure[-1].id() == 0
    for key in (1, -2):
        with pytest.raises(IndexError, match="BioStructure model index out of range"):
            structure[key]
    with pytest.raises(TypeError):
        structure["0"]
    two = BioStructure.from_pdb(
        "MODEL        1\n" + pdb_atom("ATOM", 1, " CA", "GLY", "A", 1, 0, 0, 0, "C") + "ENDMDL\n"
        "MODEL        2\n" + pdb_atom("ATOM", 1, " CA", "GLY", "A", 1, 0, 0, 1, "C") + "ENDMDL\n"
    )
    assert len(two) == 2 and repr(two).startswith("BioStructure(models=2, ")
    assert two[-1].id() == 1 and two[-1].source_model_number() == 2
    assert [m.source_model_number() for m in two] == [1, 2]


def test_positions_and_residue_atoms(structure):
    assert structure.atom_position(6) == [9.0, 9.0, 9.0]
    assert structure.atom_position(7) is None
    with pytest.raises(OverflowError, match="number too small to fit in target type"):
        structure.atom_position(-1)
    with pytest.raises(OverflowError, match="number too large to fit in target type"):
        structure.atom_position(2**32)
    assert [a.id() for a in structure.residue_atoms(1)] == [4, 5]
    assert structure.residue_atoms(3) is None
    block = structure.coordinates()
    assert len(block) == 7
    positions = block.positions
    positions[0][0] = 99.0
    assert block.positions[0] == [0.0, 0.0, 0.0]


def test_find_atom_follows_the_alternate_location_request(structure):
    ca = AtomName.from_ascii(b" CA ")
    assert structure.find_atom(0, AtomName.from_ascii(b"CA"), AltLocRequest.Any, None) is None
    index, row = structure.find_atom(0, ca, AltLocRequest.Any, None)
    assert (index, row.id(), row.altloc()) == (1, 1, "A")
    # The B request passes over the A site and takes the first B or unlabelled one.
    assert structure.find_atom(0, ca, AltLocRequest.Exact(AltLocLabel(ord("B"))), None)[0] == 2
    assert structure.find_atom(0, ca, AltLocRequest.Exact(None), None)[0] == 3
    carbon = brevantis.Element.from_atomic_number(6)
    assert structure.find_atom(0, ca, AltLocRequest.Any, carbon)[0] == 1
    assert structure.find_atom(0, ca, AltLocRequest.Any, brevantis.Element.from_atomic_number(7)) is None
    assert structure.find_atom(9, ca, AltLocRequest.Any, None) is None
    with pytest.raises(TypeError, match="AtomName"):
        structure.find_atom(0, "CA", AltLocRequest.Any, None)
    with pytest.raises(TypeError, match="AltLocRequest"):
        structure.find_atom(0, ca, None, None)
    with pytest.raises(TypeError, match="Element"):
        structure.find_atom(0, ca, AltLocRequest.Any, 6)


def test_atom_by_altloc_is_strict_and_raises(structure):
    ca = AtomName.from_ascii(b" CA ")
    assert structure.atom_by_altloc(0, ca, AltLocLabel(ord("B")))[0] == 2
    assert structure.atom_by_altloc(0, ca, None)[0] == 3
    with pytest.raises(brevantis.BioStructureError) as info:
        structure.atom_by_altloc(0, ca, AltLocLabel(ord("C")))
    assert info.value.kind == "AtomNotFound"
    with pytest.raises(brevantis.BioStructureError) as info:
        structure.atom_by_altloc(3, ca, None)
    assert (info.value.kind, info.value.table, info.value.index, info.value.table_len) == (
        "RowReferenceOutOfBounds",
        "residues",
        3,
        3,
    )
    with pytest.raises(TypeError, match="altloc"):
        structure.atom_by_altloc(0, ca, "B")


def test_entity_lookups(structure):
    for index, entity in enumerate(structure.entities()):
        assert structure.find_entity(entity.source().source_entity_id())[0] == index
        for subchain in entity.subchains():
            if subchain:
                assert structure.find_entity_of_subchain(subchain)[0] == index
    assert structure.find_entity("no such entity") is None
    assert structure.find_entity_of_subchain("") is None


def test_validate_and_parts_round_trip(structure):
    assert structure.validate() is None
    parts = structure.into_parts()
    assert parts.input_format == brevantis.BioCoordinateFormat.Pdb
    assert BioStructure.validate_parts(parts) is None
    first, second = BioStructure.from_parts(parts), BioStructure.from_parts(parts)
    assert first is not second
    for rebuilt in (first, second):
        assert rebuilt.to_pdb() == structure.to_pdb()
        assert rebuilt.input_format() == "Pdb" and rebuilt.validate() is None
    for wrong in (structure, {}, None):
        with pytest.raises(TypeError, match="BioStructureParts"):
            BioStructure.from_parts(wrong)
        with pytest.raises(TypeError, match="BioStructureParts"):
            BioStructure.validate_parts(wrong)


def test_parts_text_representation(structure):
    text = repr(structure.into_parts())
    assert text.startswith(
        "BioStructureParts(BioStructureParts { input_format: Pdb, models: [BioModelRow { chain_span: BioRowSpan "
        '{ start: 0, len: 2, marker: "chains" }, source_model_number: Some(1) }], chains: [BioChainRow {'
    )
    assert "altloc: Some(AltLocLabel(65))" in text and text.endswith(" })")
