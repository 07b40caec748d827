"""MMFF typing from Python: MmffVariant, MmffProperties, MmffAtomProperties,
MmffPropertiesParams and the Molecule typing methods."""

import pytest

import brevantis
from brevantis import Molecule, MmffAtomProperties, MmffProperties, MmffPropertiesParams, MmffVariant


def typed(smiles, params=None):
    m = Molecule.from_smiles(smiles).with_hydrogens()
    return m.mmff_properties() if params is None else m.mmff_properties_with_params(params)


def test_variant_members_are_shared_singletons():
    assert int(MmffVariant.Mmff94) == 0
    assert int(MmffVariant.Mmff94s) == 1
    assert repr(MmffVariant.Mmff94) == "MmffVariant.Mmff94"
    assert MmffVariant.Mmff94 is MmffVariant.Mmff94
    # No comparison of its own: members equal only themselves and hash by
    # identity, so they serve as dictionary keys.
    assert MmffVariant.Mmff94 != 0 and not (MmffVariant.Mmff94s == 1)
    assert MmffVariant.Mmff94 == MmffVariant.Mmff94 and MmffVariant.Mmff94 != MmffVariant.Mmff94s
    assert {MmffVariant.Mmff94: "a", MmffVariant.Mmff94s: "b"}[MmffVariant.Mmff94s] == "b"
    assert hash(MmffVariant.Mmff94) == object.__hash__(MmffVariant.Mmff94)
    with pytest.raises(TypeError):
        MmffVariant.Mmff94 < MmffVariant.Mmff94s
    assert MmffVariant._enum_string_values == [("mmff_94", MmffVariant.Mmff94), ("mmff_94s", MmffVariant.Mmff94s)]
    assert MmffVariant._enum_string_values[1][1] is MmffVariant.Mmff94s
    assert MmffVariant.__doc__ == ("MMFF force-field parameterization variant: MMFF94 or MMFF94s.\n\n"
                                   "Declared values: ``Mmff94``, ``Mmff94s``.")
    for cls in (MmffVariant, MmffProperties, MmffAtomProperties):
        with pytest.raises(TypeError):
            cls()


def test_acetate_types_and_charges():
    p = typed("CC(=O)[O-]")
    assert p.is_valid()
    assert p.variant() is MmffVariant.Mmff94
    assert [p.atom_type(i) for i in range(4)] == [1, 41, 32, 32]
    assert p.formal_charge(2) == pytest.approx(-0.5)
    assert p.partial_charge(2) == pytest.approx(p.partial_charge(3))
    atoms = p.atoms()
    assert len(atoms) == 7
    assert [a.atom_type() for a in atoms[:4]] == [1, 41, 32, 32]
    assert sum(a.partial_charge() for a in atoms) == pytest.approx(-1.0)
    # Every call gives new objects with equal values.
    again = p.atoms()
    assert again is not atoms and again[0] is not atoms[0]
    assert again[1].formal_charge() == atoms[1].formal_charge()


def test_atom_index_errors():
    p = typed("O")
    n = len(p.atoms())
    with pytest.raises(brevantis.MmffMolPropertiesError) as info:
        p.atom_type(n)
    assert str(info.value) == f"MMFF atom property index {n} is out of range for {n} atoms"
    assert info.value.domain == "mmff_properties"
    assert info.value.kind == "AtomIndexOutOfRange"
    assert isinstance(info.value, ValueError)
    with pytest.raises(OverflowError):
        p.partial_charge(-1)
    with pytest.raises(TypeError):
        p.formal_charge(0.5)
    assert p.atom_type(atom_index=0) == 70


def test_params_and_variants():
    assert MmffPropertiesParams().mmff_variant == "MMFF94"
    params = MmffPropertiesParams("MMFF94s")
    assert typed("CCO", params).variant() is MmffVariant.Mmff94s
    assert typed("CCO", MmffPropertiesParams(mmff_variant="MMFF94")).variant() is MmffVariant.Mmff94
    with pytest.raises(TypeError):
        MmffPropertiesParams(MmffVariant.Mmff94s)
    with pytest.raises(TypeError):
        params.mmff_variant = 1
    assert params.mmff_variant == "MMFF94s"
    # A misspelt variant name is refused when typing runs, never read as MMFF94.
    lower = MmffPropertiesParams("mmff94s")
    assert lower.mmff_variant == "mmff94s"
    with pytest.raises(brevantis.MmffMolPropertiesError) as info:
        typed("CCO", lower)
    assert info.value.kind == "UnknownVariant"

    a, b = MmffPropertiesParams("MMFF94s"), MmffPropertiesParams()
    a._configuration_replace(b)
    assert (a.mmff_variant, b.mmff_variant) == ("MMFF94", "MMFF94s")
    a._configuration_replace(a)
    assert a.mmff_variant == "MMFF94"


def test_untyped_molecules_are_reported_not_raised():
    m = Molecule.from_smiles("C[Li]")
    assert m.mmff_has_all_molecule_params() is False
    p = m.mmff_properties()
    assert not p.is_valid()
    assert all(a.partial_charge() == 0.0 for a in p.atoms())
    assert Molecule.from_smiles("c1ccncc1").with_hydrogens().mmff_has_all_molecule_params() is True
    assert Molecule.from_smiles("").mmff_properties().atoms() == []


def test_documentation():
    assert MmffPropertiesParams.__text_signature__ == '(mmff_variant="MMFF94")'
    assert MmffPropertiesParams.__doc__.startswith("Writable configuration for MMFF atom typing and charge assignment.")
    assert MmffProperties.__doc__ == ("MMFF parameterization result containing atom types, formal charges and "
                                      "partial charges in atom order.")
    assert MmffAtomProperties.__doc__ == "MMFF type and formal/partial charge for one atom."
    assert MmffProperties.partial_charge.__text_signature__ == "($self, atom_index)"
    assert MmffAtomProperties.partial_charge.__text_signature__ == "($self)"
    assert Molecule.mmff_properties.__doc__ == ("Return MMFF atom types, formal charges and partial charges for "
                                                "this molecule.")
    assert Molecule.mmff_has_all_molecule_params.__doc__ == (
        "Return whether every atom can be parameterized by the selected MMFF variant.")


def test_molecules_marked_sanitized_type_the_same():
    m = Molecule.from_smiles("c1cc[nH]c1C(=O)[O-]").with_hydrogens()
    marked = m.to_builder().with_property("_MMFFSanitized", "1").build()
    plain, flagged = m.mmff_properties(), marked.mmff_properties()
    assert [a.atom_type() for a in flagged.atoms()] == [a.atom_type() for a in plain.atoms()]
    assert [a.atom_type() for a in plain.atoms()[:8]] == [64, 64, 63, 39, 63, 41, 32, 32]
