"""One digest of every output form of the path, layered, pattern and MACCS
fingerprints over the first muv molecules (or those of another file), on
molecules and on query graphs, and one over ring-rich and long shapes made
here (cages, fused and spiro ladders, complete graphs, long chains).

A change meant to make these fingerprints faster, or to hold less while
they run, must leave these digests unchanged: run it before and after with
the module each build installs.

    python bench/path_digest.py [count] [--data FILE]
"""

import hashlib
import pathlib
import sys

import brevantis
from fingerprint_memory import ladder, spiro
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
    {"from_atoms": [2, 0, 2], "branched_paths": False, "num_bits_per_feature": 3},
    {"branched_paths": False, "min_path": 3, "max_path": 3, "fp_size": 256},
    {"branched_paths": False, "max_path": 10, "use_bond_order": False},
    {"branched_paths": False, "min_path": 5, "max_path": 8, "fp_size": 512, "target_density": 0.4, "min_size": 64},
]

LAYERED = [
    {},
    {"layers": 0x07, "max_path": 5},
    {"branched_paths": False, "fp_size": 1024},
    {"from_atoms": [0, 3]},
    {"branched_paths": False, "max_path": 9, "from_atoms": [3, 0]},
]

# Shapes where many routes run over one set of bonds: rings closed at the
# first atom or after a tail, cages, and atoms bonded to all others.
SHAPES = [
    "C12C3C4C1C5C2C3C45",  # cubane
    "C1C2CC3CC1CC(C2)C3",  # adamantane
    "C1CC2CCC1C2",
    "C1CC1CC1CC1",
    "C12C3C1C23",  # every pair bonded
    "CC1CCC(CC1)C1CCCCC1O",
    "c1cc2ccc3ccc4ccc5ccc6ccc1c7c2c3c4c5c67",  # coronene
    ladder(30),
    spiro(21),
    "C1CC2CC3CC4CC5CC6CCCCC6CC5CC4CC3CC2C1",
    "[2H]C([2H])([2H])C([2H])([2H])O[2H]",
    "C" * 40,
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
    args = sys.argv[1:]
    data = DATA
    if "--data" in args:
        at = args.index("--data")
        data = pathlib.Path(args[at + 1])
        del args[at : at + 2]
    count = int(args[0]) if args else 3000
    lines = []
    with data.open() as source:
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
    shape_digest = hashlib.sha256()
    for smiles in SHAPES:
        for form in molecule_forms(brevantis.Molecule.from_smiles(smiles)):
            shape_digest.update(repr(form).encode())
    print("shapes", len(SHAPES), shape_digest.hexdigest())


if __name__ == "__main__":
    main()
