import pytest

import brevantis
from brevantis import Molecule, SmilesParseParams


def raw(smiles):
    return Molecule.from_smiles_with_params(smiles, SmilesParseParams(sanitize=False, remove_hs=False))


def smiles_of(molecules):
    return [m.to_smiles() for m in molecules]


@pytest.mark.parametrize(
    "smiles, pieces, largest",
    [
        ("CC[NH3+].[Cl-]", ["CC[NH3+]", "[Cl-]"], "CC[NH3+]"),
        ("[Na+].[O-]C(=O)c1ccccc1", ["[Na+]", "O=C([O-])c1ccccc1"], "O=C([O-])c1ccccc1"),
        # Equal sizes: the later component wins.
        ("CO.CN", ["CO", "CN"], "CN"),
        ("c1ccccc1", ["c1ccccc1"], "c1ccccc1"),
    ],
    ids=["salt", "counter_ion_first", "tie_takes_later", "one_piece"],
)
def test_fragments_in_source_order_and_largest(smiles, pieces, largest):
    source = Molecule.from_smiles(smiles)
    before = source.to_smiles()
    result = source.fragments()
    assert isinstance(result, list)
    assert smiles_of(result) == [Molecule.from_smiles(p).to_smiles() for p in pieces]
    assert source.largest_fragment().to_smiles() == Molecule.from_smiles(largest).to_smiles()
    assert source.to_smiles() == before


def test_fragments_are_sanitized_when_the_source_was_not():
    source = raw("C1=CC=CC=C1.[Na+]")
    ring, ion = source.fragments()
    assert [a.is_aromatic() for a in ring.atoms()] == [True] * 6
    assert ion.num_atoms() == 1
    assert source.largest_fragment().to_smiles() == "c1ccccc1"
    assert [a.is_aromatic() for a in source.atoms()] == [False] * 6 + [False]


def test_empty_molecule():
    empty = Molecule.from_smiles("")
    assert empty.fragments() == []
    with pytest.raises(brevantis.OperationError) as info:
        empty.largest_fragment()
    assert info.value.kind == "EmptyFragments"
    assert str(info.value) == "largest_fragment requires at least one atom"


@pytest.mark.parametrize("call", [Molecule.fragments, Molecule.largest_fragment])
def test_a_piece_that_cannot_be_sanitized_fails_the_whole_call(call):
    source = raw("[Na+].CC(C)(C)(C)(C)C")
    with pytest.raises(brevantis.OperationError) as info:
        call(source)
    assert info.value.kind == "Fragments"
    assert str(info.value).startswith("final sanitation failed for fragment 1: sanitization failed at Properties")
    assert info.value.__cause__ is not None
    assert source.num_atoms() == 8


def v3000(atoms, bonds):
    lines = ["", "  test", "", "  0  0  0     0  0            999 V3000", "M  V30 BEGIN CTAB"]
    lines += [f"M  V30 COUNTS {len(atoms)} {len(bonds)} 0 0 0", "M  V30 BEGIN ATOM"]
    for i, atom in enumerate(atoms, 1):
        symbol, *keywords = atom.split()
        lines.append(" ".join([f"M  V30 {i} {symbol} {i}.0 0 0 0", *keywords]))
    lines += ["M  V30 END ATOM", "M  V30 BEGIN BOND"]
    lines += [f"M  V30 {i} {bond}" for i, bond in enumerate(bonds, 1)]
    return "\n".join(lines + ["M  V30 END BOND", "M  V30 END CTAB", "M  END", ""])


@pytest.mark.parametrize("lone_atoms", [[], ["N", "S"]], ids=["two_pieces", "four_pieces"])
def test_atom_lists_of_atoms_and_bonds_follow_the_fragment_numbering(lone_atoms):
    # A lone oxygen, then toluene whose methyl carbon lists its attachment
    # order and bonds to a carbon whose endpoint list names the oxygen and two
    # ring atoms. Two pieces are cut by deletion, four by assembly: both give
    # the same lists, the oxygen dropped and the others renumbered.
    ring = ["1 2 3", "2 3 4", "1 4 5", "2 5 6", "1 6 7", "2 7 2"]
    atoms = ["O", "C", "C", "C", "C", "C", "C", "C ATTCHORD=(2 2 Xa)", "C", *lone_atoms]
    source = Molecule.from_mol(v3000(atoms, [*ring, "1 8 2", "1 8 9 ENDPTS=(3 1 3 4) ATTACH=ANY"]))
    toluene = source.fragments()[1]
    assert toluene.bond_property_string(7, "_MolFileBondEndPts") == "(2 2 3)"
    assert [(e.target(), e.label()) for e in toluene.atom(6).template_attachment_order().entries()] == [(0, "Xa")]

    # An attachment naming an atom of another piece cannot be carried.
    atoms[7] = "C ATTCHORD=(2 1 Xa)"
    with pytest.raises(brevantis.OperationError) as info:
        Molecule.from_mol(v3000(atoms, [*ring, "1 8 2"])).fragments()
    assert str(info.value).endswith(
        "for component 1: atom 7 template attachment remap failed: template attachment entry 0 loses referenced atom 0"
    )


@pytest.mark.parametrize(
    "smiles, murcko, net, decomposed",
    [
        ("O=C1CCCCC1", "C1CCCCC1", "*=C1CCCCC1", "O=C1CCCCC1"),
        ("CCc1ccccc1", "c1ccccc1", "*c1ccccc1", "c1ccccc1"),
        ("c1ccccc1CCCc1ccccc1", "c1ccc(CCCc2ccccc2)cc1", "c1ccc(CCCc2ccccc2)cc1", "c1ccc(CCCc2ccccc2)cc1"),
        ("c1ccccc1CC(C)Cc1ccccc1", "c1ccc(CCCc2ccccc2)cc1", "*C(Cc1ccccc1)Cc1ccccc1", "c1ccc(CCCc2ccccc2)cc1"),
        ("CC(=O)c1ccccc1", "c1ccccc1", "*c1ccccc1", "c1ccccc1"),
        ("Cn1cccc1", "c1cc[nH]c1", "*n1cccc1", "c1cc[nH]c1"),
        ("CN=C1CCCCC1", "C1CCCCC1", "*=C1CCCCC1", "N=C1CCCCC1"),
        ("[Na+].[O-]C(=O)c1ccccc1", "c1ccccc1", "*c1ccccc1", "c1ccccc1"),
        ("c1ccccc1.C1CC1", "c1ccccc1.C1CC1", "c1ccccc1.C1CC1", "c1ccccc1.C1CC1"),
        ("CCO", "", "", ""),
        ("", "", "", ""),
    ],
    ids=[
        "cyclohexanone",
        "ethylbenzene",
        "diphenylpropane",
        "methyl_on_linker",
        "acetophenone",
        "n_methylpyrrole",
        "exocyclic_imine",
        "salt",
        "separate_ring_systems",
        "acyclic",
        "empty",
    ],
)
def test_scaffolds(smiles, murcko, net, decomposed):
    source = Molecule.from_smiles(smiles)
    before = source.to_smiles()
    expected = [Molecule.from_smiles(s).to_smiles() if "*" not in s else s for s in (murcko, net, decomposed)]
    decomposition = source.murcko_decompose()
    decomposition.sanitize_()
    assert [
        source.murcko_scaffold().to_smiles(),
        source.net_scaffold().to_smiles(),
        decomposition.to_smiles(),
    ] == expected
    assert source.to_smiles() == before


@pytest.mark.parametrize(
    "smiles, murcko, decomposed",
    [
        (
            "N#C/C(=C/c1ccccc1)c1ccccc1",
            "C(=C/c1ccccc1)/c1ccccc1",
            "C(=C/c1ccccc1)/c1ccccc1",
        ),
        (
            "O=C(O)/C(=C\\c1ccco1)NC(=O)c1cccc2ccccc12",
            "C(=C\\c1ccco1)/NCc1cccc2ccccc12",
            "O=C(N/C=C/c1ccco1)c1cccc2ccccc12",
        ),
        (
            "C/C(=C1/SC(N2CCOCC2)=NC1=O)c1ccc(Br)cc1",
            "C(=C1\\CN=C(N2CCOCC2)S1)/c1ccccc1",
            "O=C1N=C(N2CCOCC2)S/C1=C\\c1ccccc1",
        ),
    ],
    ids=["reference_removed", "mark_removed_reference_kept", "exocyclic_ring_double_bond"],
)
def test_scaffolds_keep_double_bond_stereo_whatever_the_atom_order(smiles, murcko, decomposed):
    expected = [Molecule.from_smiles(murcko).to_smiles(), Molecule.from_smiles(decomposed).to_smiles()]
    source = Molecule.from_smiles(smiles)
    for text in [smiles, *source.to_random_smiles(6, 3)]:
        m = Molecule.from_smiles(text)
        assert [m.murcko_scaffold().to_smiles(), m.murcko_decompose().to_smiles()] == expected, text


def test_murcko_scaffold_makes_hydrogens_explicit_and_replaces_lost_bonds():
    scaffold = Molecule.from_smiles("O=C1CCCCC1").murcko_scaffold()
    assert [a.explicit_hydrogens() for a in scaffold.atoms()] == [2] * 6
    assert scaffold.property("_StereochemDone").as_int() == 1


def test_explicit_hydrogen_on_a_ring_atom():
    source = Molecule.from_smiles_with_params("[H]C1CC1", SmilesParseParams(remove_hs=False))
    assert source.murcko_scaffold().num_atoms() == 3
    net = source.net_scaffold()
    assert [a.atomic_number() for a in net.atoms()] == [0, 6, 6, 6]


def test_decomposition_needs_perceived_rings():
    with pytest.raises(brevantis.OperationError) as info:
        raw("C1CCCCC1C").murcko_decompose()
    assert info.value.kind == "Scaffold"
    assert str(info.value) == "MurckoDecompose requires initialized ring information"
    decomposed = Molecule.from_smiles("CC1CCCCC1").murcko_decompose()
    with pytest.raises(brevantis.OperationError, match="requires initialized ring information"):
        decomposed.murcko_decompose()
    assert raw("").murcko_decompose().num_atoms() == 0
    # Scaffolds carry perceived rings, so they decompose directly.
    assert Molecule.from_smiles("CC1CCCCC1").murcko_scaffold().murcko_decompose().num_atoms() == 6


@pytest.mark.parametrize("call", [Molecule.murcko_scaffold, Molecule.net_scaffold])
def test_scaffolds_need_hydrogen_counts(call):
    with pytest.raises(brevantis.OperationError) as info:
        call(raw("C1CCCCC1C"))
    assert info.value.kind == "Scaffold"
    assert str(info.value) == "atom 0 has no calculated implicit hydrogen count"


def test_pruned_hydrogens_beyond_an_atoms_count_fail_instead_of_wrapping():
    # Each pruned triple bond hands three hydrogens to the ring atom; 85 fill
    # its count exactly, one more would pass what it can hold.
    ring = "[C]1[C][C]1"
    assert [a.explicit_hydrogens() for a in raw(ring + "(#[C])" * 85).murcko_scaffold().atoms()] == [0, 0, 255]
    with pytest.raises(brevantis.OperationError) as info:
        raw(ring + "(#[C])" * 86).murcko_scaffold()
    assert info.value.kind == "Scaffold"
    assert str(info.value) == "hydrogen count overflow at atom 2: explicit=255, implicit=0, neighbor_hydrogens=3"
