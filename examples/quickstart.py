"""A first look at brevantis: read molecules from SMILES, look at them, write
them back as canonical SMILES, and catch a failure."""

import brevantis
from brevantis import Molecule, SmilesParseParams, SmilesWriteParams

print(f"brevantis {brevantis.__version__}")

# Reading: the same molecule written three ways gives one canonical SMILES.
for text in ["OCC", "C(O)C", "[H]OC([H])([H])C"]:
    m = Molecule.from_smiles(text)
    print(f"{text:18} -> {m.to_smiles():8} {m!r}")

# A few molecules: atoms and bonds as the graph holds them (hydrogens implicit).
examples = {
    "aspirin": "CC(=O)Oc1ccccc1C(=O)O",
    "caffeine": "Cn1cnc2c1c(=O)n(C)c(=O)n2C",
    "L-alanine": "N[C@@H](C)C(=O)O",
}
for name, text in examples.items():
    m = Molecule.from_smiles(text)
    print(f"{name:10} atoms={m.num_atoms():2} bonds={m.num_bonds():2}  canonical {m.to_smiles()}")

# Writer options: a Kekulé form, and one without stereochemistry.
aspirin = Molecule.from_smiles(examples["aspirin"])
print("Kekulé form:      ", aspirin.to_smiles_with_params(SmilesWriteParams(kekule=True)))
alanine = Molecule.from_smiles(examples["L-alanine"])
print("without stereo:   ", alanine.to_smiles_with_params(SmilesWriteParams(isomeric_smiles=False)))

# Parse options: keep the explicit hydrogens.
methane = Molecule.from_smiles_with_params("[H]C([H])([H])[H]", SmilesParseParams(remove_hs=False))
print("methane with H:   ", methane.to_smiles(), f"({len(methane)} atoms)")

# Failures are exceptions of the module, with a domain, a kind and a cause.
for bad in ["C1CC", "c1cccc1"]:
    try:
        Molecule.from_smiles(bad)
    except brevantis.SmilesError as exc:
        print(f"{bad!r}: {exc.domain}/{exc.kind}: {exc}")
        print(f"    caused by {type(exc.__cause__).__name__}: {exc.__cause__}")
