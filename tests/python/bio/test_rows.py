import pytest

import brevantis
from brevantis import BioRowSpan, BioStructure


@pytest.fixture
def structure(pdb_atom):
    return BioStructure.from_pdb(
        pdb_atom("ATOM", 1, " N", "CYS", "A", 3, 0.0, 0.0, 0.0, "N")
        + pdb_atom("ATOM", 2, " SG", "CYS", "A", 3, 1.0, 0.0, 0.0, "S", altloc="A", b=22.5)
        + pdb_atom("ATOM", 3, " SG", "CYS", "A", 10, 3.0, 0.0, 0.0, "S")
        + pdb_atom("HETATM", 500, " C1", "xyz", "A", 20, 5.0, 0.0, 0.0, "C")
        + pdb_atom("HETATM", 501, " CA", "ala", "A", 21, 6.0, 0.0, 0.0, "C")
        + "SSBOND   1 CYS A    3    CYS A   10                          1555   1555  2.03\n"
        + "CONECT    5    7    7\n"
        + "END\n"
    )


def test_child_listings_follow_the_spans(structure):
    model = structure.models()[0]
    assert model.id() == 0 and model.source_model_number() == 1
    assert len(model) == len(model.chains())
    for chain in model.chains():
        assert chain.model_id() == model.id()
        assert len(chain) == len(chain.residues())
        assert [a.id() for a in chain.atoms()] == [a.id() for r in chain.residues() for a in r.atoms()]
        for residue in chain.residues():
            assert residue.chain_id() == chain.id() and len(residue) == len(residue.atoms())
            assert all(a.residue_id() == residue.id() for a in residue.atoms())
    assert isinstance(model.chains()[0].kind(), brevantis.ChainKind)


def test_residue_rows_read_the_dictionary_case_insensitively(structure):
    cys, _, unknown, lower_ala = structure.residues()
    assert (cys.name(), cys.code(), cys.info().name()) == ("CYS", brevantis.ResidueCode.CYS, "CYS")
    assert unknown.info().found() is False and unknown.code() == brevantis.ResidueCode.UNKNOWN
    assert (lower_ala.name(), lower_ala.info().name()) == ("ala", "ALA")
    assert cys.kind() == brevantis.ResidueKind.AminoAcid and str(cys.kind()) == "AminoAcid"
    assert isinstance(cys.entity_kind(), brevantis.EntityKind)
    seq = cys.source().seq_id()
    assert (seq.seq_num(), seq.ins_code()) == (3, None)
    sifts = cys.sifts_unp()
    assert (sifts.residue, sifts.accession_index, sifts.number) == (None, 0, 0)


def test_atom_rows(structure):
    n, sg, _, c1, _ = structure.atoms()
    assert (n.name(), sg.name(), n.element_symbol(), sg.element_symbol()) == ("N", "SG", "N", "S")
    assert sg.element() == brevantis.Element.from_atomic_number(16)
    assert sg.position() == (1.0, 0.0, 0.0)
    assert (n.altloc(), sg.altloc()) == (None, "A")
    assert (sg.occupancy(), sg.b_iso(), sg.formal_charge()) == (1.0, 22.5, 0)
    assert isinstance(sg.calc_flag(), brevantis.BioCalcFlag)
    assert (n.source().serial(), c1.source().serial()) == (1, 500)


def test_rows_keep_their_structure_alive(structure):
    atom = structure.atoms()[1]
    residue = structure.residues()[0]
    del structure
    assert atom.position() == (1.0, 0.0, 0.0) and residue.name() == "CYS"


def test_chain_and_entity_rows(structure, pdb_atom):
    assert structure.chains()[0].source().auth_chain_id() == "A"
    with_sequence = BioStructure.from_pdb(
        "DBREF  1ABC A    3    10  UNP    P12345   CYS_HUMAN        1       8\n"
        "SEQRES   1 A    3  CYS GLY CYS\n"
        + pdb_atom("ATOM", 1, " SG", "CYS", "A", 3, 0.0, 0.0, 0.0, "S")
    )
    (entity,) = with_sequence.entities()
    assert (entity.id(), entity.kind(), entity.full_sequence(), len(entity)) == (
        0,
        brevantis.EntityKind.Polymer,
        ["CYS", "GLY", "CYS"],
        3,
    )
    assert isinstance(entity.polymer_kind(), brevantis.PolymerKind)
    (ref,) = entity.dbrefs()
    assert (ref.db_name, ref.accession_code, ref.id_code, ref.seq_begin.seq_num()) == ("UNP", "P12345", "CYS_HUMAN", 3)
    source_id = entity.source().source_entity_id()
    index, found = with_sequence.find_entity(source_id)
    assert (index, found.id()) == (0, 0)
    assert with_sequence.chains()[0].entity_id() == 0


def test_connections_and_source_state(structure):
    (bond,) = structure.connections()
    assert bond.kind is brevantis.BioConnectionKind.Disulf and int(bond.kind) == 1
    assert bond.asu == brevantis.BioAsu.Same
    assert (bond.partner1.chain_name, bond.partner1.residue.sequence_number, bond.partner2.residue.name) == (
        "A",
        3,
        "CYS",
    )
    assert bond.partner1 is not bond.partner1
    assert bond.reported_distance == pytest.approx(2.03)
    assert len(bond.reported_sym) == 4
    state = structure.source_state()
    assert state.conect_map == {5: [7, 7]}
    assert state.name == "<string>" and isinstance(state.origx, brevantis.BioTransform)
    assert structure.ncs_operators() == []


@pytest.mark.parametrize(
    "start, length, end",
    [(0, 0, 0), (4, 3, 7), (4294967295, 0, 4294967295)],
)
def test_row_span(start, length, end):
    span = BioRowSpan(start, length)
    assert (span.start(), span.len(), span.end(), span.is_empty()) == (start, length, end, length == 0)


def test_row_span_refusals():
    with pytest.raises(brevantis.BioStructureError) as info:
        BioRowSpan(4294967295, 1)
    assert (info.value.kind, info.value.start, info.value.len) == ("RowSpanOverflow", 4294967295, 1)
    with pytest.raises(OverflowError, match="number too small") as info:
        BioRowSpan(-1, 0)
    assert "while processing 'start'" in info.value.__notes__[0]
    with pytest.raises(TypeError):
        BioRowSpan(0)
