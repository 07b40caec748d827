import pytest

import brevantis
from brevantis import (
    ChemistryProblem,
    ChemistryProblemReport,
    Molecule,
    SanitizeOperations,
    SanitizeParams,
    SanitizeStage,
    SmilesParseParams,
)


def raw(smiles):
    return Molecule.from_smiles_with_params(smiles, SmilesParseParams(sanitize=False))


def summary(report):
    return [(p.operation, p.error.kind, p.error.__cause__.kind) for p in report.problems]


@pytest.mark.parametrize(
    "smiles, expected",
    [
        ("CCO", []),
        ("", []),
        ("CC(C)(C)(C)(C)C", [(SanitizeStage.Properties, "Valence", "InvalidValence")]),
        ("c1cccc1", [(SanitizeStage.Kekulize, "Kekulize", "NotKekulizable")]),
        # Every valence problem in atom order, then the kekulization one.
        (
            "c1cccc1.CC(C)(C)(C)(C)C.N(C)(C)(C)C",
            [
                (SanitizeStage.Properties, "Valence", "InvalidValence"),
                (SanitizeStage.Properties, "Valence", "InvalidValence"),
                (SanitizeStage.Kekulize, "Kekulize", "NotKekulizable"),
            ],
        ),
    ],
    ids=["clean", "empty", "valence", "kekulize", "all_reported"],
)
def test_detected_problems_in_report_order(smiles, expected):
    m = raw(smiles)
    before = m.to_smiles()
    report = m.detect_chemistry_problems()
    assert isinstance(report, ChemistryProblemReport)
    assert summary(report) == expected
    assert m.to_smiles() == before


def test_problem_error_is_returned_with_its_typed_cause():
    (problem,) = raw("c1cccc1").detect_chemistry_problems().problems
    error = problem.error
    assert type(error) is brevantis.ChemistryProblemError and isinstance(error, ValueError)
    assert (error.domain, error.kind) == ("sanitize", "Kekulize")
    assert type(error.__cause__) is brevantis.KekulizeError
    assert str(error) == str(error.__cause__)
    assert str(error).startswith("could not kekulize molecule")
    assert problem.error is not error and str(problem.error) == str(error)
    assert problem.operation is problem.operation is SanitizeStage.Kekulize
    assert problem.operation == 8 and int(problem.operation) == 8
    with pytest.raises(brevantis.ChemistryProblemError):
        raise error

    (valence,) = raw("CC(C)(C)(C)(C)C").detect_chemistry_problems().problems
    assert str(valence.error) == "Explicit valence for atom # 1 C, 6, is greater than permitted"
    assert type(valence.error.__cause__) is brevantis.ValenceError


def test_reports_are_read_only_values():
    report = raw("c1cccc1.CC(C)(C)(C)(C)C").detect_chemistry_problems()
    first, second = report.problems, report.problems
    assert first is not second and first[0] is not second[0]
    first.clear()
    assert len(report.problems) == 2
    for cls in (ChemistryProblem, ChemistryProblemReport):
        with pytest.raises(TypeError):
            cls()
    with pytest.raises(AttributeError):
        report.problems = []
    with pytest.raises(AttributeError):
        second[0].operation = SanitizeStage.Cleanup


@pytest.mark.parametrize(
    "member, value, text",
    [
        (SanitizeStage.None_, 0, "SanitizeStage.None_"),
        (SanitizeStage.Cleanup, 1, "SanitizeStage.Cleanup"),
        (SanitizeStage.SetHybridization, 128, "SanitizeStage.SetHybridization"),
        (SanitizeStage.CleanupOrganometallics, 1024, "SanitizeStage.CleanupOrganometallics"),
        (SanitizeStage.CleanupAtropisomers, 2048, "SanitizeStage.CleanupAtropisomers"),
    ],
)
def test_sanitize_stage_members(member, value, text):
    assert int(member) == value and member == value and repr(member) == text


@pytest.mark.parametrize(
    "operations, stages",
    [
        (SanitizeOperations.NONE, []),
        (SanitizeOperations.PROPERTIES, [SanitizeStage.Properties]),
        (SanitizeOperations.KEKULIZE, [SanitizeStage.Kekulize]),
        (None, [SanitizeStage.Properties, SanitizeStage.Kekulize]),
    ],
    ids=["nothing", "properties_only", "kekulize_only", "all"],
)
def test_selected_stages_only(operations, stages):
    m = raw("c1cccc1.CC(C)(C)(C)(C)C")
    report = m.detect_chemistry_problems_with_params(SanitizeParams(operations=operations))
    assert [p.operation for p in report.problems] == stages
    assert [p.operation for p in m.detect_chemistry_problems(operations=operations).problems] == stages
