import pytest

import brevantis
from brevantis import Molecule

KEEP_HS = brevantis.SmilesParseParams(remove_hs=False)
RAW = brevantis.SmilesParseParams(remove_hs=False, sanitize=False)

# Cages whose smallest set of smallest rings leaves out rings as small as
# those it holds; every road keeps all of them.
CAGES = [
    ("cubane", "C12C3C4C1C5C2C3C45", 6),
    ("adamantane", "C1C2CC3CC1CC(C2)C3", 4),
    ("explicit hydrogen on cubane", "[H]C12C3C4C1C5C2C3C45", 6),
]


@pytest.mark.parametrize("smiles, rings", [c[1:] for c in CAGES], ids=[c[0] for c in CAGES])
def test_every_road_to_a_sanitized_molecule_keeps_the_same_rings(smiles, rings):
    read = Molecule.from_smiles(smiles)
    roads = {
        "smiles": read,
        "smiles keeping hydrogens": Molecule.from_smiles_with_params(smiles, KEEP_HS),
        "sanitized later": Molecule.from_smiles_with_params(smiles, RAW).sanitize(),
        "mol": Molecule.from_mol(read.to_mol()),
        "inchi": Molecule.from_inchi(read.to_inchi()),
    }
    assert {road: m.num_rings() for road, m in roads.items()} == {road: rings for road in roads}
