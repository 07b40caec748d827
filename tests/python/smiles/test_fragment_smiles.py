"""Writing a selection of a molecule's atoms and bonds as SMILES and CXSMILES."""

import pytest

import brevantis
from brevantis import (
    CxSmilesFields,
    CxSmilesWriteParams,
    FragmentCxSmilesWriteParams,
    FragmentSmilesWriteParams,
    Molecule,
    SmilesWriteParams,
)


def canonical(text):
    return Molecule.from_smiles(text).to_smiles()


@pytest.mark.parametrize(
    "smiles, atoms, extra, expected",
    [
        ("CCO", [0, 1], {}, "CC"),
        ("CCO", [1, 1, 0], {}, "CC"),
        # The atom keeps the hydrogens it has in its molecule.
        ("c1ccccc1O", [6], {}, "O"),
        ("CC[NH3+]", [2], {}, "[NH3+]"),
        ("CCOCC", [0, 4], {}, "C.C"),
        ("C1CC1", [0, 1, 2], {"bonds": [0, 1]}, "CCC"),
        ("C1CC1", [0, 1, 2], {"bonds": [0]}, "C.CC"),
        ("OCCN", [0, 1, 2, 3], {"smiles": SmilesWriteParams(rooted_at_atom=3)}, "NCCO"),
        ("OCCN", [0, 1, 2, 3], {"smiles": SmilesWriteParams(canonical=False)}, "OCCN"),
        ("CCO", [0, 1, 2], {"atom_symbols": ["[A]", "*", "[Q]"]}, "[A]*[Q]"),
        ("CCO", [0, 1, 2], {"bond_symbols": ["~", "-"]}, "C~C-O"),
    ],
)
def test_fragment_texts(smiles, atoms, extra, expected):
    m = Molecule.from_smiles(smiles)
    params = FragmentSmilesWriteParams(atoms, **extra)
    assert m.to_fragment_smiles_with_params(params) == expected
    if not extra:
        assert m.to_fragment_smiles(atoms) == expected


NAPHTHALENE = "c1ccc2ccccc2c1"  # ring A: atoms 0-3, 8, 9; ring B: atoms 3-8


# Kekulé fragments are kekulized within the whole molecule: a ring is given
# alternating bonds only when all of it is selected; a partly selected ring
# loses its aromatic atoms but keeps its aromatic bonds.
@pytest.mark.parametrize(
    "smiles, atoms, kekule, aromatic",
    [
        ("c1ccccc1", [0, 1, 2, 3, 4, 5], "C1=CC=CC=C1", "c1ccccc1"),
        ("c1ccncc1", [0, 1, 2, 3, 4, 5], "C1=CC=NC=C1", "c1ccncc1"),
        ("Cc1ccc[nH]1", [0, 1, 2, 3, 4, 5], "CC1=CC=CN1", "Cc1ccc[nH]1"),
        ("c1ccccc1", [0, 1, 2, 3], "C:C:C:C", "cccc"),
        ("c1ccccc1", [0, 1, 2], "C:C:C", "ccc"),
        ("c1ccncc1", [0, 1, 2, 3], "C:C:C:N", "cccn"),
        ("Cc1ccc[nH]1", [0, 1, 2, 3], "C:C:CC", "cccC"),
        (NAPHTHALENE, [0, 1, 2, 3, 8, 9], "C1=CC=CC=C1", "c1ccccc1"),
        (NAPHTHALENE, [0, 1, 2, 3, 8, 9, 4, 5], "C:CC1=CC=CC=C1", "ccc1ccccc1"),
        (NAPHTHALENE, [0, 1, 2, 3, 4, 5], "C:C:C:C:C:C", "cccccc"),
        (NAPHTHALENE, list(range(10)), "C1=CC=C2C=CC=CC2=C1", "c1ccc2ccccc2c1"),
    ],
    ids=["benzene", "pyridine", "pyrrole", "benzene 0-3", "benzene 0-2", "pyridine 0-3", "pyrrole 0-3",
         "one fused ring", "fused ring and part of the other", "fused partial rings", "fused whole"],
)
def test_kekule_fragments_of_rings(smiles, atoms, kekule, aromatic):
    m = Molecule.from_smiles(smiles)
    write = lambda k: m.to_fragment_smiles_with_params(
        FragmentSmilesWriteParams(atoms, smiles=SmilesWriteParams(kekule=k)))
    assert (write(True), write(False)) == (kekule, aromatic)
    if ":" not in kekule:
        assert canonical(kekule) == canonical(aromatic)


@pytest.mark.parametrize(
    "smiles",
    [
        "C[C@H](N)C(=O)O",
        "F/C=C/C=C\\Cl",
        "c1ccc2ccccc2c1",
        "C/C=C(/F)C(/F)=C/C",
        # Ylidene pairs across a ring, whose ring branches only the bonds'
        # sides tell apart; the first two and the last two are one molecule
        # each, spelt from either side.
        "C/C=C1/CC/C(=C/C)CC1",
        "C/C=C1\\CC/C(=C\\C)CC1",
        "C/C=C1/CC/C(=C\\C)CC1",
        "O/N=C1/CC/C(=N/O)CC1",
        "O/N=C1\\CC/C(=N\\O)CC1",
    ],
)
@pytest.mark.parametrize("options", [{}, {"kekule": True}, {"all_bonds_explicit": True}])
def test_a_whole_selection_writes_the_molecule(smiles, options):
    m = Molecule.from_smiles(smiles)
    params = SmilesWriteParams(**options)
    whole = FragmentSmilesWriteParams(list(range(m.num_atoms())), smiles=params)
    assert m.to_fragment_smiles_with_params(whole) == m.to_smiles_with_params(params)


def test_a_fragment_holding_an_ylidene_pair_is_written_whatever_the_atom_order():
    # One molecule spelt from either side; the selection leaves out the
    # ethyl's end.
    texts = {
        Molecule.from_smiles(smiles).to_fragment_smiles(list(range(1, 11)))
        for smiles in ["CC/C=C1/CC/C(=C/C)CC1", "CC/C=C1\\CC/C(=C\\C)CC1"]
    }
    assert len(texts) == 1
    assert canonical(texts.pop()) == canonical("C/C=C1/CC/C(=C/C)CC1")


@pytest.mark.parametrize(
    "smiles, atoms, same_as",
    [
        # A left-out reference atom is replaced by the other neighbour on its side.
        ("F/C(C)=C/F", [1, 2, 3, 4], "C/C=C\\F"),
        ("F/C(C)=C/F", [0, 1, 3, 4], "F/C=C/F"),
        ("F/C=C/F", [1, 2, 3], "C=CF"),
        ("N[C@@H](C)C(=O)O", [0, 1, 2, 3], "N[C@@H](C)C"),
    ],
)
def test_fragment_stereo(smiles, atoms, same_as):
    text = Molecule.from_smiles(smiles).to_fragment_smiles(atoms)
    assert canonical(text) == canonical(same_as)


@pytest.mark.parametrize(
    "kwargs, message",
    [
        ({"atoms": []}, "no atoms provided"),
        ({"atoms": [], "smiles": SmilesWriteParams(rooted_at_atom=99)}, "no atoms provided"),
        ({"atoms": [0], "smiles": SmilesWriteParams(rooted_at_atom=9)},
         "root atom index 9 must be less than the molecule atom count 4"),
        ({"atoms": [0], "smiles": SmilesWriteParams(rooted_at_atom=1)},
         "root atom index 1 was not found in the selected atoms"),
        ({"atoms": [0], "atom_symbols": ["C", "C", "C"]},
         "atom symbol vector length 3 is less than the molecule atom count 4"),
        ({"atoms": [0], "bond_symbols": ["-"]}, "bond symbol vector length 1 is less than the molecule bond count 2"),
        ({"atoms": [0, 4]}, "selected atom index 4 is out of range for 4 atoms"),
        ({"atoms": [0], "bonds": [2]}, "selected bond index 2 is out of range for 2 bonds"),
        ({"atoms": [0, 1], "smiles": SmilesWriteParams(rooted_at_atom=0)},
         "root atom index 0 requires a single-fragment molecule, found 2 fragments"),
    ],
)
def test_fragment_errors(kwargs, message):
    m = Molecule.from_smiles("CC.CC")
    with pytest.raises(brevantis.SmilesWriteError) as info:
        m.to_fragment_smiles_with_params(FragmentSmilesWriteParams(**kwargs))
    assert str(info.value) == "fragment SMILES serialization failed: " + message
    assert info.value.kind == "Fragment"


def test_a_root_with_an_explicit_bond_list_may_lie_in_one_of_several_parts():
    m = Molecule.from_smiles("CO.CC")
    params = FragmentSmilesWriteParams([0, 1], bonds=[0], smiles=SmilesWriteParams(rooted_at_atom=1))
    assert m.to_fragment_smiles_with_params(params) == "OC"


def test_fragment_cx_smiles_number_the_written_atoms():
    m = Molecule.from_smiles("CCO |(0,0,;1,1,;2,0,),$A;;B$|")
    assert m.to_fragment_cx_smiles([1, 2]) == "CO |(1,1,;2,0,),$;B$|"
    assert m.to_fragment_cx_smiles([0, 1]) == "CC |(0,0,;1,1,),$A;$|"
    none = FragmentCxSmilesWriteParams([1, 2], cx=CxSmilesWriteParams(fields=CxSmilesFields.NONE))
    assert m.to_fragment_cx_smiles_with_params(none) == "CO"
    labels = FragmentCxSmilesWriteParams([1, 2], cx=CxSmilesWriteParams(fields=CxSmilesFields.ATOM_LABELS))
    assert m.to_fragment_cx_smiles_with_params(labels) == "CO |$;B$|"
    # A label only on a left-out atom writes no label field.
    assert Molecule.from_smiles("CCO |$A;;$|").to_fragment_cx_smiles([1, 2]) == "CO"
    two = Molecule.from_smiles("CC |(0,0,;1,0,),(0,0,;0,1,)|")
    with pytest.raises(brevantis.SmilesWriteError, match=r"ambiguous \(0 2D and 2 3D sets\)"):
        two.to_fragment_cx_smiles([0])


# A group or link node partly outside the fragment keeps what the fragment
# writes of it; what it leaves out is never named by another atom's or
# bond's position, nor listed where the text does not state it.
@pytest.mark.parametrize(
    "smiles, atoms, expected",
    [
        ("CCCC |SgD:0,1:pKa:4.5::::|", [1, 2, 3], "CCC |SgD:2:pKa:4.5::::|"),
        ("*CC(*)C* |Sg:n:1,2:n:ht:0,2:1,3:|", [1, 2], "CC |Sg:n:0,1:n:ht::0:|"),
        ("*CC(*)C* |Sg:n:1,2:n:ht:0,2:1,3:|", [1, 2, 3, 4, 5], "*CC(*)C |Sg:n:4,2:n:ht:2:3,1:|"),
        ("OC1CCC(O)CC1 |LN:1:1.3.0.2|", [1, 2, 3, 4, 5, 6, 7], "OC1CCCCC1"),
        ("OC1CCC(O)CC1 |LN:1:1.3.0.2|", [0, 1, 2, 3], "CCCO |LN:2:1.3.3.1|"),
        # A centre that loses a bond is written without a configuration, and
        # so outside its stereo group and without a wedge.
        ("C[C@H](F)[C@@H](F)C |&1:1,3|", [1, 2, 3, 4, 5], "C[C@H](F)CF |&1:1|"),
        ("C[C@H](F)[C@@H](F)C |&1:1,3|", [0, 1, 2], "CCF"),
        ("F[C@H](Cl)CBr |(-0.5,0.866,;0,0,;-0.5,-0.866,;1,0,;0,1,),wU:1.0|", [0, 1, 2],
         "FCCl |(-0.5,0.866,;0,0,;-0.5,-0.866,)|"),
    ],
)
def test_groups_cut_by_the_fragment_keep_only_written_members(smiles, atoms, expected):
    assert Molecule.from_smiles(smiles).to_fragment_cx_smiles(atoms) == expected


# Atoms that only their data tell apart are ranked by it, as in the whole
# molecule's block: a fragment's text does not follow the input's atom order.
@pytest.mark.parametrize(
    "texts, atoms, expected",
    [
        (["CC |$;R1$|", "CC |$R1;$|"], [0, 1], "CC |$R1;$|"),
        (["NC(CC)CC |$;;;R1;;$|", "NC(CC)CC |$;;;;;R1$|"], [1, 2, 3, 4, 5], "CCCCC |$R1;;;;$|"),
        (["CC.CC.N |$;;;R1;$|", "CC.CC.N |$R1;;;;$|"], [0, 1, 2, 3], "CC.CC |$R1;;;$|"),
        (["CCCC |SgD:3:a:1::::|", "CCCC |SgD:0:a:1::::|"], [0, 1, 2, 3], "CCCC |SgD:0:a:1::::|"),
    ],
    ids=["label", "label_beside_a_left_out_atom", "copies_of_a_fragment", "data_group"],
)
def test_fragment_annotations_do_not_follow_the_atom_order(texts, atoms, expected):
    for text in texts:
        m = Molecule.from_smiles(text)
        assert m.to_fragment_cx_smiles(atoms) == expected
        assert m.to_fragment_cx_smiles(atoms[::-1]) == expected
