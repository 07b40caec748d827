import pathlib

import brevantis
from generated_structures import carbon_cluster, many_models, nmr_ensemble

DATA = pathlib.Path(__file__).resolve().parents[2] / "data" / "bio"


def test_models_do_not_bond_to_each_other():
    # Every model is converted only when every atom row is kept (flavor 1).
    one = brevantis.BioStructure.from_pdb(nmr_ensemble(models=1)).to_molecule()
    # 20 residues of N, CA, C, O, CB: four bonds each and 19 peptide bonds.
    assert (one.num_atoms(), one.num_bonds()) == (100, 99)
    ensemble = brevantis.BioStructure.from_pdb(nmr_ensemble(models=38)).to_molecule(flavor=1)
    assert (ensemble.num_atoms(), ensemble.num_bonds()) == (38 * 100, 38 * 99)
    kept_h = brevantis.BioStructure.from_pdb(nmr_ensemble(models=3)).to_molecule(remove_hs=False, flavor=1)
    assert kept_h.num_bonds() == 3 * (99 + 99)

    stacked = brevantis.BioStructure.from_pdb(many_models(2000)).to_molecule(flavor=1)
    assert (stacked.num_atoms(), stacked.num_bonds()) == (4000, 2000)


def test_packed_cluster_bonds_within_valence_and_sanitizes():
    for side in (8.0, 20.0):
        m = brevantis.BioStructure.from_pdb(carbon_cluster(3000, side)).to_molecule()
        assert m.num_atoms() == 3000
        degrees = [0] * 3000
        for b in m.bonds():
            degrees[b.begin()] += 1
            degrees[b.end()] += 1
        assert max(degrees) <= 4
        assert m.fingerprint_morgan() is not None


def test_sanitized_conversions_carry_valences():
    # A sanitized molecule from a structure can be fingerprinted as it stands.
    text = (DATA / "peptide_ligand.cif").read_text()
    prints = [
        m.fingerprint_morgan().on_bits()
        for m in (
            brevantis.Molecule.from_mmcif(text),
            brevantis.Molecule.from_mmcif_with_params(text, brevantis.BioMoleculeParams(sanitize=True)),
            brevantis.BioStructure.from_mmcif(text).to_molecule(),
        )
    ]
    assert prints[0] and prints[0] == prints[1] == prints[2]


def test_an_atom_past_its_valence_loses_its_longest_proximity_bonds():
    # Five carbons around one, at 1.40 to 1.60 A and too far from each other
    # to bond: the centre keeps the four nearest.
    places = [(0, 0, 0), (1.40, 0, 0), (0, 1.45, 0), (-1.50, 0, 0), (0, -1.55, 0), (0, 0, 1.60)]
    text = "".join(
        f"HETATM{i + 1:>5}  C{i + 1:<2} UNL A   1    {x:8.3f}{y:8.3f}{z:8.3f}  1.00 10.00           C  \n"
        for i, (x, y, z) in enumerate(places)
    )
    m = brevantis.BioStructure.from_pdb(text).to_molecule()
    pairs = sorted(tuple(sorted((b.begin(), b.end()))) for b in m.bonds())
    assert pairs == [(0, 1), (0, 2), (0, 3), (0, 4)]
