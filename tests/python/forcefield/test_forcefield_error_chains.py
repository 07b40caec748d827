"""Real force-field failures, raised as a user meets them, with the whole
cause chain: each link's class, message and the context it carries."""

import pytest

from brevantis import (ForceFieldError, MmffForceFieldError, MmffMolPropertiesError, MmffOptimizationError,
                       MmffPropertiesParams, Molecule, MolecularForceFieldErrorKind as Kind, OperationError,
                       UffForceFieldError, UffOptimizationError, UffOptimizationParams)


def embedded(smiles):
    return Molecule.from_smiles(smiles).with_hydrogens().with_3d_conformer(random_seed=5)


def bare():
    return Molecule.from_smiles("CC").with_hydrogens()


def chain(error):
    links = []
    while error is not None:
        links.append(error)
        error = error.__cause__
    return links


def persistent(kind, atom=None, requested=None, actual=None, expected=None):
    return {"domain": "persistent_forcefield", "kind": kind, "atom_index": atom, "requested": requested,
            "actual": actual, "expected": expected}


NO_CONFORMER = "MMFF constructForceField requires a 3D conformer when conf_id=-1"
UNTYPED_H = "MMFF typing found no atom type for atom 1 (H); untyped atoms: 1"


# Each link: (class, message or None for the one above's, attributes).
@pytest.mark.parametrize("fail, links", [
    (lambda: embedded("CCO").with_uff_optimized_with_params(UffOptimizationParams(conformer_id=7)), [
        (OperationError, "UFF optimization failed: no stored 3D conformer for selector Some(7)",
         {"domain": "operation", "kind": "UffOptimization"}),
        (UffOptimizationError, "no stored 3D conformer for selector Some(7)",
         {"domain": "uff_optimization", "requested": 7}),
    ]),
    (lambda: bare().uff_energy_gradient(), [
        (OperationError, "UFF optimization failed: no stored 3D conformer for selector None", {}),
        (UffOptimizationError, "no stored 3D conformer for selector None", {"requested": None}),
        (ValueError, None, {}),
    ]),
    (lambda: bare().with_mmff_optimized(), [
        (OperationError, "MMFF optimization failed: " + NO_CONFORMER, {"kind": "MmffOptimization"}),
        (MmffOptimizationError, NO_CONFORMER, {"domain": "mmff_optimization", "kind": "MmffOptimization"}),
        (ValueError, None, {}),
        (ValueError, None, {}),
    ]),
    (lambda: embedded("Cl").mmff_energy_gradient(), [
        (OperationError, "MMFF optimization failed: " + UNTYPED_H, {}),
        (MmffOptimizationError, UNTYPED_H, {"kind": "MmffOptimization"}),
        (ValueError, None, {}),
        (ValueError, None, {}),
    ]),
    (lambda: embedded("CCO").mmff_properties_with_params(MmffPropertiesParams(mmff_variant="mmff94")), [
        (MmffMolPropertiesError, 'unknown MMFF variant "mmff94": expected "MMFF94" or "MMFF94s"',
         {"domain": "mmff_properties", "kind": "UnknownVariant"}),
    ]),
    (lambda: embedded("Cl").mmff_force_field(), [
        (MmffForceFieldError, UNTYPED_H, persistent(Kind.InvalidParameterization, atom=1)),
        (ForceFieldError, None, persistent(Kind.InvalidParameterization, atom=1)),
        (MmffMolPropertiesError, None, {"domain": "mmff_properties", "kind": "UntypedAtom"}),
    ]),
    (lambda: bare().mmff_force_field(conformer_id=2), [
        (MmffForceFieldError, "MMFF constructForceField requires a 3D conformer when conf_id=2",
         persistent(Kind.MissingConformer, requested=2, actual=2)),
        (ForceFieldError, None, persistent(Kind.MissingConformer, requested=2, actual=2)),
        (ValueError, None, {}),
    ]),
    (lambda: bare().uff_force_field(conformer_id=3), [
        (UffForceFieldError, "no stored 3D conformer for selector Some(3)",
         {"domain": "persistent_forcefield", "kind": Kind.MissingConformer, "requested": 3}),
    ]),
    (lambda: embedded("CCO").mmff_force_field().position(99), [
        (ForceFieldError, "force field InvalidAtomIndex: atom=Some(99), component=None, actual=Some(99), "
         "expected=Some(9)", persistent(Kind.InvalidAtomIndex, atom=99, actual=99, expected=9)),
    ]),
    (lambda: embedded("CCO").uff_force_field().position(-1), [
        (ForceFieldError, "InvalidAtomIndex: invalid persistent force field input",
         persistent(Kind.InvalidAtomIndex, atom=-1)),
        (OverflowError, "can't convert negative int to unsigned", {}),
    ]),
    (lambda: embedded("CCO").uff_force_field().minimize_(force_tolerance=-1.0), [
        (ForceFieldError, "OptimizerBadTolerance", {"kind": Kind.InvalidTolerance}),
        (ValueError, None, {}),
    ]),
], ids=["uff missing conformer", "uff evaluation", "mmff missing conformer", "mmff untyped energy",
        "mmff typing", "mmff evaluator untyped", "mmff evaluator missing", "uff evaluator missing",
        "evaluator atom out of range", "evaluator negative atom", "evaluator tolerance"])
def test_force_field_failures_and_their_chains(fail, links):
    with pytest.raises(ValueError) as raised:
        fail()
    found = chain(raised.value)
    assert [type(e) for e in found] == [cls for cls, _, _ in links]
    message = None
    for error, (_, text, attributes) in zip(found, links):
        message = text if text is not None else message
        assert str(error) == message
        for name, value in attributes.items():
            assert getattr(error, name) == value, name
