import math

import pytest

import brevantis
from metadata_text import ATOMS, EXPERIMENT, REFINEMENT, full_text, remark


@pytest.fixture(scope="module")
def structure():
    return brevantis.BioStructure.from_pdb(full_text())


def test_metadata_records_from_remarks(structure):
    m = structure.metadata()
    assert isinstance(m, brevantis.BioMetadata)
    assert m.remark_300_detail == "THE ASSEMBLY"
    assert m.solved_by == "" and m.starting_model == ""
    assert [(s.name, s.version, s.classification) for s in m.software] == [
        ("REFMAC", "5.8.0135", brevantis.BioSoftwareClassification.Refinement),
        ("AIMLESS", "", brevantis.BioSoftwareClassification.DataScaling),
    ]
    # The member object itself, not an equal copy.
    assert m.software[0].classification is brevantis.BioSoftwareClassification.Refinement
    assert m.software[0].date == "" and m.software[0].contact_author_email == ""

    [experiment] = m.experiments
    assert experiment.method == "X-RAY DIFFRACTION"
    assert (experiment.number_of_crystals, experiment.unique_reflections) == (-1, -1)
    assert math.isnan(experiment.reflections.resolution_high)
    assert math.isnan(experiment.b_wilson)
    assert experiment.shells == [] and experiment.diffraction_ids == ["1"]
    [crystal] = m.crystals
    assert math.isnan(crystal.ph) and crystal.ph_range == "7.0 - 8.0"
    [diffraction] = crystal.diffractions
    assert diffraction.temperature == 100.0
    assert diffraction.mono_or_laue == 77
    assert diffraction.wavelengths == "0.9763, 1.0"
    assert diffraction.scattering_type == "x-ray"
    assert diffraction.source == ""


def test_refinement_records(structure):
    [r] = structure.metadata().refinement
    assert isinstance(r, brevantis.BioRefinementInfo)
    assert r.id == "1"
    assert (r.basic.resolution_high, r.basic.reflection_count, r.basic.r_free) == (1.8, 25000, 0.22)
    assert (r.basic.work_set_count, r.basic.rfree_set_count) == (-1, -1)
    assert r.bin_count == -1
    [b] = r.bins
    assert b.r_work == 0.3 and math.isnan(b.r_free)
    assert r.aniso_b[0] == -0.5 and len(r.aniso_b) == 6
    assert math.isnan(r.luzzati_error) and math.isnan(r.mean_b)
    [bonds] = r.restr_stats
    assert (bonds.name, bonds.count, bonds.weight, bonds.function) == ("t_bond_d", 2360, 2.0, "HARMONIC")
    assert math.isnan(bonds.dev_ideal)
    g1, g2 = r.tls_groups
    assert (g1.id, g1.num_id, g1.origin) == ("1", 1, [10.1, 20.2, 30.3])
    assert g1.t[:2] == [0.0512, 0.0353] and math.isnan(g1.t[2]) and len(g1.l) == 6
    assert len(g1.s) == 3 and g1.s[0][1] == 0.0012 and g1.s[1][0] == -0.001
    selection, residue_range = g2.selections
    assert selection.details == "CHAIN B" and selection.chain == ""
    assert residue_range.chain == "A" and residue_range.details == ""
    assert isinstance(residue_range.res_begin, brevantis.PdbSeqId)
    assert (residue_range.res_begin.seq_num(), residue_range.res_begin.ins_code()) == (12, "a")
    assert (residue_range.res_end.seq_num(), residue_range.res_end.ins_code()) == (100, None)


def test_source_state_shortcuts(structure):
    assert structure.resolution() == 2.5
    assert isinstance(structure.ter_status(), int)
    assert structure.has_origx() is False
    assert isinstance(structure.origx(), brevantis.BioTransform)
    assert structure.ncs_oper_identity_id() is None


def test_records_are_private_copies(structure):
    m = structure.metadata()
    first, second = m.crystals, m.crystals
    assert first is not second and first[0] is not second[0]
    first.clear()
    assert len(m.crystals) == 1
    assert structure.metadata() is not m
    r = m.refinement[0]
    assert r.basic is not r.basic and r.basic.r_free == r.basic.r_free
    with pytest.raises(AttributeError):
        m.solved_by = "X"
    with pytest.raises(TypeError):
        brevantis.BioMetadata()


def test_empty_metadata_and_skipped_remarks():
    m = brevantis.BioStructure.from_pdb(ATOMS).metadata()
    assert (m.authors, m.experiments, m.crystals, m.refinement, m.software) == ([], [], [], [], [])
    assert (m.solved_by, m.starting_model, m.remark_300_detail) == ("", "", "")
    params = brevantis.BioPdbReadParams(skip_remarks=True)
    skipped = brevantis.BioStructure.from_pdb_with_params(REFINEMENT + EXPERIMENT + ATOMS, params)
    assert skipped.metadata().refinement == [] and skipped.resolution() == 0.0


def test_a_bad_remark_fails_the_read():
    with pytest.raises(brevantis.BioPdbReadError) as info:
        brevantis.BioStructure.from_pdb(remark(350, "BIOMOLECULE: 1") + remark(350, "SOFTWARE USED: PISA"))
    assert "Remark350(SourceUndefinedAccess { offset: 44, width: 0, record_length: 30 })" in str(info.value)
