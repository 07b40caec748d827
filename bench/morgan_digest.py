"""One digest of every Morgan output form over the first muv molecules.

A change meant to make Morgan fingerprints faster must leave this digest
unchanged: run it before and after with the module each build installs.

    python bench/morgan_digest.py [count]
"""

import hashlib
import pathlib
import sys

import brevantis
from brevantis import FingerprintAdditionalOutput, MorganFingerprintParams, MorganInvariants, MorganParams

DATA = pathlib.Path(__file__).resolve().parent.parent / "tests" / "data" / "muv.smi"

SETTINGS = [
    {},
    {"radius": 0},
    {"radius": 1, "fp_size": 64},
    {"radius": 2},
    {"radius": 3, "fp_size": 1024, "bits_per_feature": 3},
    {"radius": 2, "include_chirality": True},
    {"radius": 2, "count_simulation": True},
    {"radius": 2, "count_simulation": True, "count_bounds": [1, 3, 7]},
    {"radius": 2, "only_nonzero_invariants": True},
    {"radius": 3, "include_redundant_environments": True},
    {"radius": 2, "use_bond_types": False},
    {"radius": 2, "include_ring_membership": False},
    {"radius": 4, "fp_size": 4096},
]


def forms(molecule, params):
    output = FingerprintAdditionalOutput()
    output.allocate_bit_info_map()
    output.allocate_atom_counts()
    folded = molecule.fingerprint_morgan_with_params(params, output)
    yield folded.on_bits()
    yield sorted(output.bit_info_map().items())
    yield list(output.atom_counts())
    yield sorted(molecule.fingerprint_morgan_count_with_params(params, None).nonzero_elements().items())
    yield molecule.fingerprint_morgan_sparse_with_params(params, None).on_bits()
    yield sorted(molecule.fingerprint_morgan_sparse_count_with_params(params, None).nonzero_elements().items())


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 4000
    molecules = []
    with DATA.open() as lines:
        for line in lines:
            if len(molecules) == count:
                break
            try:
                molecules.append(brevantis.Molecule.from_smiles(line.split()[0]))
            except ValueError:
                pass
    total = hashlib.sha256()
    for setting in SETTINGS:
        for invariants in (MorganInvariants.connectivity(), MorganInvariants.features()):
            params = MorganFingerprintParams(generator=MorganParams(**setting), invariants=invariants)
            digest = hashlib.sha256()
            for molecule in molecules:
                for form in forms(molecule, params):
                    digest.update(repr(form).encode())
            total.update(digest.digest())
            print(setting, invariants, digest.hexdigest()[:16])
    print("all", len(molecules), total.hexdigest())


if __name__ == "__main__":
    main()
