import pytest

import brevantis as bv

AMIDE = "[C:1](=[O:2])[OH:3].[N:4]>>[C:1](=[O:2])[N:4].[OH2:3]"


def canonical(smiles):
    return bv.Molecule.from_smiles(smiles).to_smiles()


def texts(sets):
    return [[canonical(m.to_smiles()) for m in s] for s in sets]


def test_run_and_products_from_inputs_give_the_same_sets():
    acid, amine = bv.Molecule.from_smiles("OC(=O)CC(=O)O"), bv.Molecule.from_smiles("CN")
    expected = [[canonical("CNC(=O)CC(=O)O"), canonical("O")]] * 2

    reaction = bv.Reaction.from_smirks(AMIDE)
    assert texts(reaction.run([acid, amine])) == expected
    assert reaction.is_initialized()
    assert texts(reaction.run((acid, amine), params=None)) == expected
    assert texts(reaction.run([acid, amine], bv.ReactionRunParams(max_products=1))) == expected[:1]
    # The receiver may be one of the reactants; it stays as it was.
    assert texts(acid.reaction_products_from_inputs(reaction, [acid, amine], bv.ReactionRunParams())) == expected
    assert acid.to_smiles() == canonical("OC(=O)CC(=O)O")


def test_a_missing_coordinate_set_is_named_as_selected():
    reaction = bv.Reaction.from_smirks("[C:1]Cl>>[C:1]Br")
    placed = bv.Molecule.from_smiles("CCl").with_only_3d_conformer([[0, 0, 0], [1.5, 0, 0]])
    for selection, shown in [(bv.ReactionCoordinateSelection.two_d(3), "TwoD { id: 3 }"),
                             (bv.ReactionCoordinateSelection.three_d(7), "ThreeD { id: 7 }")]:
        with pytest.raises(bv.OperationError) as info:
            reaction.run([placed], bv.ReactionRunParams(coordinate_selections=[selection]))
        assert str(info.value) == (
            f"product set 0, product template 0: requested CX coordinate set {shown} is unavailable")


def test_single_molecule_products():
    reaction = bv.Reaction.from_smirks("[C:1]=[C:2].[Br:3][Br:4]>>[Br:3][C:1][C:2][Br:4]")
    propene = bv.Molecule.from_smiles("CC=C")
    plain = texts(propene.reaction_products(reaction, 0))
    assert len(plain) == 2 and all(len(s) == 1 for s in plain)
    assert texts(propene.reaction_products_with_params(reaction, 0, bv.ReactionSingleRunParams())) == plain
    assert bv.Molecule.from_smiles("CCC").reaction_products(reaction, 0) == []

    with pytest.raises(bv.OperationError) as info:
        propene.reaction_products(reaction, 2)
    cause = info.value.__cause__
    assert isinstance(cause, bv.ReactionRunError)
    assert (cause.kind, cause.index, cause.count) == ("ReactantTemplateIndex", 2, 2)
    assert str(cause) == "reactant template 2 is outside 2 templates"


def test_apply_forms_agree_and_in_place_takes_the_result():
    reaction = bv.Reaction.from_smirks("[C:1][OH:2]>>[C:1]=[O:2]")
    source = bv.Molecule.from_smiles("CC(O)C.Cl")
    result = source.apply_reaction(reaction)
    assert result.changed and result.molecule.to_smiles() == canonical("CC(=O)C")
    assert source.to_smiles() == canonical("CC(O)C.Cl")
    kept = source.apply_reaction_with_params(reaction, bv.ReactionApplyParams(remove_unmatched_atoms=False))
    assert kept.molecule.to_smiles() == canonical("CC(=O)C.Cl")
    assert source.apply_reaction_with_params(reaction, bv.ReactionApplyParams()).molecule.to_smiles() == (
        result.molecule.to_smiles())

    receiver = bv.Molecule.from_smiles("CC(O)C.Cl")
    assert receiver.apply_reaction_(reaction) is True
    assert receiver.to_smiles() == result.molecule.to_smiles()
    assert receiver.apply_reaction_with_params_(reaction, bv.ReactionApplyParams()) is False


@pytest.mark.parametrize(
    "smirks, source, expected",
    [
        ("[C:1][Cl]>>[C:1]", "Cl/C(C)=C/F", "C/C=C\\F"),
        ("[C:1][Cl]>>[C:1]", "C/C(Cl)=C/F", "C/C=C/F"),
        ("[C:1][Br]>>[C:1]", "Br/C(=C/c1ccccc1)c1ccccc1", "C(=C/c1ccccc1)/c1ccccc1"),
    ],
    ids=["reference_removed", "mark_removed", "between_rings"],
)
def test_in_place_removal_keeps_double_bond_stereo_whatever_the_atom_order(smirks, source, expected):
    reaction = bv.Reaction.from_smirks(smirks)
    molecule = bv.Molecule.from_smiles(source)
    for text in [source, *molecule.to_random_smiles(6, 3)]:
        assert bv.Molecule.from_smiles(text).apply_reaction(reaction).molecule.to_smiles() == canonical(expected), text


def test_apply_failures_chain_the_reaction_error_and_keep_the_receiver():
    receiver = bv.Molecule.from_smiles("CCO")
    two = bv.Reaction.from_smirks("[C:1].[O:2]>>[C:1][O:2]")
    with pytest.raises(bv.OperationError) as info:
        receiver.apply_reaction_(two)
    cause = info.value.__cause__
    assert isinstance(cause, bv.ReactionApplyError)
    assert (cause.kind, cause.reactants, cause.products) == ("ApplicabilityArity", 2, 1)
    assert receiver.to_smiles() == canonical("CCO")

    invalid = bv.Reaction.from_smirks("[C:1][O:1]>>[C:1]")
    with pytest.raises(bv.OperationError) as info:
        receiver.apply_reaction(invalid)
    inner = info.value.__cause__
    assert isinstance(inner, bv.ReactionApplyError) and inner.kind == "Matching"
    assert str(inner) == "reaction match requires initialized templates" and not invalid.is_initialized()


def test_argument_conversion():
    reaction = bv.Reaction.from_smirks(AMIDE)
    molecule = bv.Molecule.from_smiles("CN")
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`") as info:
        molecule.reaction_products_from_inputs(reaction, "CN", None)
    assert info.value.__notes__ == ["while processing 'reactants'"]
    for bad in ([molecule, 1], 3):
        with pytest.raises(TypeError):
            reaction.run(bad)
    with pytest.raises(TypeError) as info:
        molecule.apply_reaction("[C:1]>>[C:1]")
    assert info.value.__notes__ == ["while processing 'reaction'"]
    with pytest.raises(bv.OperationError) as info:
        reaction.run([molecule])
    assert (info.value.__cause__.kind, info.value.__cause__.expected, info.value.__cause__.actual) == (
        "ReactantArity", 2, 1)


def test_validation_reports_and_initialization():
    invalid = bv.Reaction.from_smirks("[C:1][O:1]>>[C:1]")
    report = invalid.validate_with_params(bv.ReactionValidationParams(silent=True))
    assert not report.is_valid and report.num_errors == len(report.errors) >= 1
    issue = report.errors[0]
    assert issue.kind is bv.ReactionValidationIssueKind.DuplicateReactantMap
    assert issue.severity is bv.ReactionValidationSeverity.Error
    assert issue.role is bv.ReactionRole.Reactant and issue.template == 0 and issue.map == 1
    assert not invalid.is_initialized()
    with pytest.raises(bv.ReactionInitializationError) as info:
        invalid.with_initialized()
    assert info.value.kind == "Invalid" and info.value.__cause__ is None
    failed = info.value.report
    assert isinstance(failed, bv.ReactionValidationReport) and not failed.is_valid
    assert [(i.kind, i.role, i.template, i.map) for i in failed.errors] == [
        (i.kind, i.role, i.template, i.map) for i in report.errors]

    valid = bv.Reaction.from_smirks(AMIDE)
    assert valid.validate().is_valid
    ready = valid.with_initialized_with_params(bv.ReactionValidationParams(silent=True))
    assert ready.is_initialized() and not valid.is_initialized()


def test_option_classes():
    params = bv.ReactionRunParams()
    assert (params.max_products, params.coordinate_selections, params.copy_atom_properties) == (1000, [], False)
    assert bv.ReactionRunParams(max_products=4294967295).max_products == 4294967295
    for value, message in ((-1, "number too small to fit in target type"),
                           (4294967296, "number too large to fit in target type")):
        with pytest.raises(OverflowError, match=message):
            bv.ReactionRunParams(max_products=value)
    with pytest.raises(TypeError):
        bv.ReactionRunParams(coordinate_selections="ab")
    selections = bv.ReactionRunParams(coordinate_selections=(bv.ReactionCoordinateSelection.three_d(7),))
    assert selections.coordinate_selections == [bv.ReactionCoordinateSelection.three_d(7)]

    auto, three = bv.ReactionCoordinateSelection.auto(), bv.ReactionCoordinateSelection.three_d(7)
    assert (auto.id, auto.is_auto, auto.is_2d, auto.is_3d) == (None, True, False, False)
    assert (three.id, three.is_auto, three.is_2d, three.is_3d) == (7, False, False, True)
    assert bv.ReactionCoordinateSelection.two_d(0).id == 0

    single = bv.ReactionSingleRunParams(coordinate_selection=bv.ReactionCoordinateSelection.two_d(1))
    assert single.coordinate_selection == bv.ReactionCoordinateSelection.two_d(1)
    single.coordinate_selection = None
    assert single.coordinate_selection == bv.ReactionCoordinateSelection.auto()
    assert bv.ReactionApplyParams().remove_unmatched_atoms is True
    with pytest.raises(TypeError):
        bv.ReactionApplyParams(remove_unmatched_atoms=1)
    assert bv.ReactionValidationParams().silent is False
