"""A MOL block carries tetrahedral and double-bond stereo only through its
drawing: the layout must not put atoms on atoms or bonds on bonds, nor draw
a ring double bond against its configuration."""

import math

import pytest

from brevantis import Molecule


@pytest.mark.parametrize("smiles", [
    # Bicyclo[2.2.2] cores with two benzo bridges: the third bridge's
    # hexagon lands on the first.
    pytest.param("O=C1OC(=O)C2=C1[C@H]1c3ccccc3[C@H]2c2ccccc21", id="dibenzobarrelene-anhydride"),
    pytest.param("O=C1NC(=O)[C@H]2[C@H]3c4ccccc4[C@@H](c4ccccc43)[C@@H]12", id="ethanoanthracene-imide"),
    # A polycycle bridged by an epoxide, and a cage alkaloid.
    pytest.param("CC(=O)[C@H]1CC[C@H]2[C@@]1(C)C[C@H]1O[C@@]13[C@]21C=C[C@@]2(C[C@@H](O)CC[C@]32C)"
                 "[C@H]2C(=O)OC(=O)[C@H]21", id="epoxide-bridged-polycycle"),
    pytest.param("COC(=O)[C@@H]1C[C@]23CCCN4CC[C@]5(c6ccccc6N(C=O)[C@]15CC2)[C@@H]43", id="cage-alkaloid"),
    # An ether bridge drawn with one ring atom on the bond to its centre.
    pytest.param("CC(=O)O[C@@H]1CC[C@]23CO[C@H](C[C@H](C)[C@@H]2C)[C@]3(Cl)C1", id="ether-bridge-atom-on-bond"),
    # Double bonds in large rings fused to benzene rings.
    pytest.param("O=S(=O)(O)c1cc2ccc1/C=C/c1ccc(cc1S(=O)(=O)O)/N=N/c1ccc(c(S(=O)(=O)O)c1)/C=C/"
                 "c1ccc(cc1S(=O)(=O)O)/N=N/2", id="stilbene-azo-macrocycle"),
    pytest.param("O=S1(=O)c2ccc(cc2)/N=C/C=N/c2ccc1cc2", id="diimine-cyclophane"),
])
def test_stereo_survives_the_mol_block_and_no_atoms_share_a_position(smiles):
    m = Molecule.from_smiles(smiles)
    assert Molecule.from_mol(m.to_mol()).to_smiles() == m.to_smiles()
    xy = m.with_2d_coordinates().coordinates_2d()
    closest = min(math.dist(xy[i], xy[j]) for i in range(len(xy)) for j in range(i))
    assert closest > 0.1, closest
