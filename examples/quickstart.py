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

# Keyword short forms: writer and parser options without building an option object.
print("Kekulé, short form:", aspirin.to_smiles(kekule=True))

# Elements come from the element table, by symbol or atomic number.
chlorine = brevantis.Element.from_symbol("Cl")
print("element:          ", repr(chlorine), "=", brevantis.Element.from_atomic_number(17))

# Atoms carry typed user properties; the copy form leaves the original as it was.
phenol = Molecule.from_smiles("c1ccccc1O")
tagged = phenol.with_atom_property(6, "role", "donor")
print("atom property:    ", tagged.atom_property(6, "role"), "| original:", phenol.atom_property(6, "role"))
print("valence metadata: ", [(r.degree(), r.total_hydrogens()) for r in phenol.atom_metadata()][:3], "...")

# The builder: atom by atom and bond by bond, validated at every edit.
builder = brevantis.MoleculeBuilder.new()
c = builder.add_atom(brevantis.AtomSpec(brevantis.Element.from_symbol("C")))
o = builder.add_atom(brevantis.AtomSpec(brevantis.Element.from_symbol("O")))
builder.add_bond(brevantis.BondSpec(c, o, "double"))
built = builder.build()
built.sanitize_()
print("built:            ", built.to_smiles())
