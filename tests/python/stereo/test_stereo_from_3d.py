"""One stereoisomer, one answer: the configuration written in SMILES is the
one read back from a conformer embedded for it, whether the stereo comes
from the MOL block's parities, from its 3D coordinates alone, or from the
tags assigned on the embedded molecule."""

import pytest

import brevantis as bv

# Adamantane and bicyclo[2.2.2] cages whose bridgeheads keep ring-stereo tags:
# the CH2 between two tied bridgeheads has two hydrogens and is no centre.
CAGE_ISOMERS = [
    "NC(=O)[C@]12C[C@H]3C[C@H](C[C@H](C3)C1)C2",
    "OC(=O)[C@]1(N)[C@H]2C[C@@H]3C[C@H](C2)C[C@H]1C3",
    "Cn1c(SCc2ccccc2)nnc1[C@]12C[C@H]3C[C@H](C[C@H](C3)C1)C2",
]


def embedded(smiles):
    params = bv.EmbedParams.etkdg_v3()
    params.random_seed = 42
    molecule = bv.Molecule.from_smiles(smiles).with_hydrogens().with_3d_conformer_with_params(params)
    assert molecule.num_3d_conformers() == 1
    return molecule


def roads_from_3d(molecule):
    without_parities = bv.MolBlockWriteParams(include_stereo=False)
    return {
        "mol parities": bv.Molecule.from_mol(molecule.to_mol()).to_smiles(),
        "mol coordinates": bv.Molecule.from_mol(molecule.to_mol_with_params(without_parities)).to_smiles(),
        "sdf": bv.Molecule.from_sdf(molecule.to_sdf()).to_smiles(),
        "tags from structure": molecule.with_chiral_tags_from_structure().without_hydrogens().to_smiles(),
    }


@pytest.mark.parametrize("smiles", CAGE_ISOMERS)
def test_cage_isomer_reads_back_from_its_conformer(smiles):
    canonical = bv.Molecule.from_smiles(smiles).to_smiles()
    assert "H2]" not in canonical
    roads = roads_from_3d(embedded(smiles))
    assert roads == dict.fromkeys(roads, canonical)


@pytest.mark.parametrize(
    "tagged, plain",
    [
        ("OC12C[C@@H]3C[C@H](C1)[C@H2][C@H](C2)C3", "OC12C[C@@H]3C[C@H](C1)C[C@H](C2)C3"),
        ("C1C2CC3CC1[C@H2]C(C2)C3", "C1C2CC3CC1CC(C2)C3"),
        ("C[C@@H]1C(=O)[C@H]2C[C@H2][N@]1CC2", "C[C@@H]1C(=O)[C@H]2CC[N@]1CC2"),
    ],
)
def test_tag_on_a_ring_ch2_is_dropped(tagged, plain):
    assert bv.Molecule.from_smiles(tagged).to_smiles() == bv.Molecule.from_smiles(plain).to_smiles()
