import pytest

import brevantis


def atom(record, serial, name, residue, chain, seq, x, y, z, element, altloc=" ", charge="  "):
    return (
        f"{record:<6}{serial:>5} {name:<4}{altloc}{residue:>3} {chain}{seq:>4}    "
        f"{x:8.3f}{y:8.3f}{z:8.3f}{1.0:6.2f}{10.0:6.2f}          {element:>2}{charge}\n"
    )


DIPEPTIDE = "".join(
    [
        atom("ATOM", 1, " N", "ALA", "A", 1, 0.000, 0.000, 0.000, "N"),
        atom("ATOM", 2, " CA", "ALA", "A", 1, 1.458, 0.000, 0.000, "C"),
        atom("ATOM", 3, " C", "ALA", "A", 1, 2.005, 0.712, -1.233, "C"),
        atom("ATOM", 4, " O", "ALA", "A", 1, 1.528, 0.488, -2.346, "O"),
        atom("ATOM", 5, " CB", "ALA", "A", 1, 1.994, -1.432, 0.063, "C"),
        atom("ATOM", 6, " N", "GLY", "A", 2, 3.002, 1.565, -1.024, "N"),
        atom("ATOM", 7, " CA", "GLY", "A", 2, 3.614, 2.310, -2.117, "C"),
        atom("ATOM", 8, " C", "GLY", "A", 2, 4.214, 1.366, -3.154, "C"),
        atom("ATOM", 9, " O", "GLY", "A", 2, 4.888, 0.398, -2.801, "O"),
        atom("ATOM", 10, " OXT", "GLY", "A", 2, 3.988, 1.625, -4.356, "O", charge="1-"),
    ]
)

LIGAND = (
    atom("HETATM", 20, " C1", "LIG", "A", 101, 20.0, 0.0, 0.0, "C")
    + atom("HETATM", 21, " O1", "LIG", "A", 101, 21.21, 0.0, 0.0, "O")
    + atom("HETATM", 22, " C2", "LIG", "A", 101, 19.25, 1.3, 0.0, "C")
    + atom("HETATM", 30, " O", "HOH", "A", 201, 30.0, 0.0, 0.0, "O")
    + "CONECT   20   21   21   22\nCONECT   22   20\n"
)


def test_pdb_text_becomes_a_structure_and_a_molecule():
    structure = brevantis.BioStructure.from_pdb(DIPEPTIDE + "TER\n" + LIGAND + "END\n")
    assert (structure.num_models(), structure.num_chains(), structure.num_residues(), structure.num_atoms()) == (
        1,
        1,
        4,
        14,
    )
    molecule = structure.to_molecule()
    assert molecule.to_smiles() == "CC=O.C[C@H](N)C(=O)NCC(=O)[O-].O"
    # The structure is unchanged by the conversion and converts again.
    assert structure.to_molecule().to_smiles() == molecule.to_smiles()
    assert brevantis.bio_from_pdb(DIPEPTIDE).num_atoms() == 10


def test_conversion_options():
    structure = brevantis.BioStructure.from_pdb(DIPEPTIDE)
    bare = structure.to_molecule(sanitize=False, proximity_bonding=False)
    assert (bare.num_atoms(), bare.num_bonds()) == (10, 0)
    bonded = structure.to_molecule_with_params(brevantis.BioMoleculeParams(sanitize=False))
    assert (bonded.num_atoms(), bonded.num_bonds()) == (10, 9)
    altlocs = (
        "MODEL        1\n" + atom("ATOM", 1, " OG", "SER", "A", 1, 0, 0, 0, "O", altloc="A")
        + atom("ATOM", 2, " OG", "SER", "A", 1, 0.5, 0, 0, "O", altloc="B") + "ENDMDL\n"
    )
    structure = brevantis.BioStructure.from_pdb(altlocs)
    assert structure.to_molecule(sanitize=False).to_smiles() == "O"
    # Flavor 1 keeps the B position too, which then bonds by proximity.
    assert structure.to_molecule(sanitize=False, flavor=1).to_smiles() == "OO"


def test_reader_options_and_errors():
    cut = brevantis.BioPdbReadParams(max_line_length=20)
    with pytest.raises(brevantis.BioPdbReadError) as raised:
        brevantis.BioStructure.from_pdb_with_params(DIPEPTIDE, cut)
    error = raised.value
    assert isinstance(error, brevantis.BioReadError)
    assert str(error) == "PDB input failed at line 1 during Record([65, 84, 79, 77]): AtomFields(TooShort { len: 20 })"
    assert (error.domain, error.kind, error.line_number(), error.record_tag()) == ("bio", "Pdb", 1, b"ATOM")
    with pytest.raises(brevantis.BioPdbReadError, match=r"InputFormat\(Cif \{ source: \"<string>\" \}\)"):
        brevantis.BioStructure.from_pdb("data_1ABC\n")
    with pytest.raises(TypeError):
        brevantis.BioStructure.from_pdb(b"ATOM")


def test_conversion_failures_chain_their_stage():
    carbon = atom("HETATM", 1, " C1", "LIG", "A", 1, 0.0, 0.0, 0.0, "C")
    fluorines = "".join(atom("HETATM", i, f" F{i}", "LIG", "A", 1, 9.0 * i, 0.0, 0.0, "F") for i in range(2, 7))
    structure = brevantis.BioStructure.from_pdb(carbon + fluorines + "CONECT    1    2    3    4    5\nCONECT    1    6\n")
    with pytest.raises(brevantis.BioMoleculeError) as raised:
        structure.to_molecule()
    assert (raised.value.kind, raised.value.domain) == ("Conversion", "bio")
    assert isinstance(raised.value.__cause__, brevantis.BioMoleculeConversionError)
    assert raised.value.__cause__.kind == "Hydrogens"
    # Without sanitization the five-bonded carbon is kept as written.
    assert structure.to_molecule(sanitize=False).num_bonds() == 5
