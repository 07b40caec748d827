"""A fingerprint describes the molecule: reading the molecule from another
SMILES of it, with its atoms in another order, sets the same bits."""

import pytest

from brevantis import Molecule, TopologicalTorsionFingerprintParams

# Three-rings, whose torsions close onto their first atom, and fused ring
# systems whose ring choices and aromaticity tie.
MOLECULES = {
    "cyclopropyl amide": "CNC(=O)C1CC1",
    "three aziridines": "C1CN1c1nc(N2CC2)nc(N2CC2)n1",
    "spiro epoxide": "O=C(O)C1OC12CCCCC2",
    "fused epoxides": "C1C2OC2C2C1C1CC2C2OC12",
    "two fused five-rings": "Cc1c(C)n2c(=O)n(-c3ccccc3)c(=O)n2c1=O",
    "porphyrin": "CCc1c(C)c2cc3[nH]c(cc4nc(cc5[nH]c(cc1n2)c(C)c5CCC(=O)OC)c(CCC(=O)OC)c4C)c(C)c3CC",
}

KINDS = [
    "fingerprint_topological_torsion",
    "fingerprint_topological_torsion_count",
    "fingerprint_topological_torsion_sparse",
    "fingerprint_topological_torsion_sparse_count",
    "fingerprint_topological_torsion_legacy",
    "fingerprint_topological_torsion_count_legacy",
    "fingerprint_topological_torsion_sparse_count_legacy",
    "fingerprint_avalon",
]


def features(fp):
    if hasattr(fp, "nonzero_elements"):
        return sorted(fp.nonzero_elements().items())
    return list(fp.on_bits())


def reorderings(smiles, count=8):
    molecule = Molecule.from_smiles(smiles)
    return [molecule] + [Molecule.from_smiles(s) for s in molecule.to_random_smiles(count, 2027)]


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("smiles", MOLECULES.values(), ids=MOLECULES.keys())
def test_bits_do_not_follow_atom_order(smiles, kind):
    seen = [features(getattr(m, kind)()) for m in reorderings(smiles)]
    assert all(s == seen[0] for s in seen[1:])


@pytest.mark.parametrize("mapped", [1, 2, 3])
def test_torsions_from_a_three_ring_atom_do_not_follow_atom_order(mapped):
    # A torsion round a three-ring starts and ends at one of its atoms; paths
    # from a ring atom keep it or not whichever atom the ring was entered at.
    seen = []
    for m in reorderings("O=C(O)[CH:1]1[O:2][C:3]12CCCCC2"):
        atom = next(i for i in range(m.num_atoms()) if m.atom(i).atom_map() == mapped)
        params = TopologicalTorsionFingerprintParams(from_atoms=[atom])
        seen.append(features(m.fingerprint_topological_torsion_sparse_count_with_params(params, None)))
    assert all(s == seen[0] for s in seen[1:])
