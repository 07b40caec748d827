"""One digest of every output form of the path, layered, pattern and MACCS
fingerprints over the first muv molecules, on molecules and on query graphs.

A change meant to make these fingerprints faster must leave this digest
unchanged: run it before and after with the module each build installs.

    python bench/path_digest.py [count]
"""

import hashlib
import pathlib
import sys

import brevantis
from brevantis import (
    LayeredFingerprintParams,
    MaccsFingerprintParams,
    PatternFingerprintParams,
    QueryGraph,
    TopologicalFingerprintOutputRequest,
    TopologicalFingerprintParams,
)

DATA = pathlib.Path(__file__).resolve().parent.parent / "tests" / "data" / "muv.smi"

TOPOLOGICAL = [
    {},
    {"max_path": 5},
    {"branched_paths": False},
    {"branched_paths": False, "min_path": 2, "max_path": 6, "use_hs": False},
    {"use_bond_order": False, "num_bits_per_feature": 1},
    {"fp_size": 1024, "num_bits_per_feature": 3, "target_density": 0.3, "min_size": 64},
    {"from_atoms": [0, 2, 0]},
    {"from_atoms": [1], "branched_paths": False},
]

LAYERED = [
    {},
    {"layers": 0x07, "max_path": 5},
    {"branched_paths": False, "fp_size": 1024},
    {"from_atoms": [0, 3]},
]


def topological_forms(molecule, params):
    request = TopologicalFingerprintOutputRequest(atom_bits=True, bit_info=True)
    full = molecule.fingerprint_topological_with_output_with_params(params, request)
    yield molecule.fingerprint_topological_with_params(params).on_bits()
    yield full.fingerprint().on_bits()
    yield sorted(full.bit_info().items())
    yield full.atom_bits()


def layered_forms(molecule, params):
    yield molecule.fingerprint_layered_with_params(params).on_bits()
    counts = [0] * molecule.num_atoms()
    with_counts = LayeredFingerprintParams(
        layers=params.layers, min_path=params.min_path, max_path=params.max_path, fp_size=params.fp_size,
        branched_paths=params.branched_paths, from_atoms=params.from_atoms, atom_counts=counts)
    result = molecule.fingerprint_layered_with_output_with_params(with_counts)
    yield result.fingerprint().on_bits()
    yield result.atom_counts()


def molecule_forms(molecule):
    for setting in TOPOLOGICAL:
        if max(setting.get("from_atoms", [0])) >= molecule.num_atoms():
            continue
        yield from topological_forms(molecule, TopologicalFingerprintParams(**setting))
    for setting in LAYERED:
        if max(setting.get("from_atoms", [0])) >= molecule.num_atoms():
            continue
        yield from layered_forms(molecule, LayeredFingerprintParams(**setting))
    yield molecule.fingerprint_pattern().on_bits()
    yield molecule.fingerprint_pattern_with_params(PatternFingerprintParams(n_bits=1024, tautomeric=True)).on_bits()
    yield molecule.fingerprint_maccs().on_bits()
    yield molecule.fingerprint_maccs_raw().on_bits()


def query_forms(query):
    for setting in TOPOLOGICAL[:5]:
        params = TopologicalFingerprintParams(**setting)
        yield brevantis.fingerprint_topological_query_with_params(query, params).on_bits()
        full = brevantis.fingerprint_topological_query_with_output_with_params(
            query, params, TopologicalFingerprintOutputRequest(atom_bits=True, bit_info=True))
        yield sorted(full.bit_info().items())
        yield full.atom_bits()
    for setting in LAYERED[:3]:
        yield brevantis.fingerprint_layered_query_with_params(query, LayeredFingerprintParams(**setting)).on_bits()
    yield brevantis.fingerprint_pattern_query(query).on_bits()


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 3000
    lines = []
    with DATA.open() as source:
        for line in source:
            if len(lines) == count:
                break
            lines.append(line.split()[0])
    molecule_digest, query_digest = hashlib.sha256(), hashlib.sha256()
    molecules = queries = 0
    for smiles in lines:
        try:
            molecule = brevantis.Molecule.from_smiles(smiles)
        except ValueError:
            continue
        molecules += 1
        for form in molecule_forms(molecule):
            molecule_digest.update(repr(form).encode())
        try:
            query = QueryGraph.from_smarts(smiles)
        except ValueError:
            continue
        queries += 1
        for form in query_forms(query):
            query_digest.update(repr(form).encode())
    print("molecules", molecules, molecule_digest.hexdigest())
    print("queries", queries, query_digest.hexdigest())


if __name__ == "__main__":
    main()
