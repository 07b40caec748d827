"""Fingerprints and archives of very large molecules under a 2 GB address space.

Each shape is sized so that a fingerprint holding a table over every pair of
atoms (or bond sets of one bit per bond for every atom) would pass the limit,
while memory that grows with the atoms stays far below it. Where a shape has
a small equivalent (a chain or ring pattern long enough that its ends see no
further than the fingerprint looks), both give the same bits; the small ones
are under 64 bonds where the kind allows it, so that they take the compact
forms the large ones do not.
"""

import json
import subprocess
import sys
import textwrap

import pytest

RUNNER = textwrap.dedent(
    r"""
    import json
    import resource
    import sys

    resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))

    from brevantis import (
        AtomPairFingerprintParams,
        AtomPairParams,
        Coordinate3DInputParams,
        Molecule,
        LayeredFingerprintParams,
        PickleError,
        TopologicalFingerprintOutputRequest,
        TopologicalFingerprintParams,
    )


    def ladder(n):
        # Two rails zigzagged through; each closure adds a rail bond three
        # atoms back, so at most two are open.
        parts = []
        for p in range(n):
            label = ""
            if p >= 3 and (p - 3) % 2 == 0:
                label += "1" if (p - 3) % 4 == 0 else "2"
            if p % 2 == 0 and p + 3 < n:
                label += "1" if p % 4 == 0 else "2"
            parts.append("C" + label)
        return "".join(parts)


    def spiro(n):
        rings = (n - 1) // 2
        body = "".join("CC12" if i % 2 == 0 else "CC21" for i in range(rings - 1))
        return "C1" + body + ("CC1" if rings % 2 == 1 else "CC2")


    SHAPES = {
        "chain": lambda n: "C" * n,
        "fused_ladder": ladder,
        "spiro_chain": spiro,
        "cyclopropanes": lambda n: ".".join(["C1CC1"] * (n // 3)),
    }
    def atom_pairs_in_space(m):
        # A flat zigzag, so that distances in space grow along the chain.
        rows = [[1.25 * i, 0.75 * (i % 2), 0.0] for i in range(m.num_atoms())]
        placed = m.with_only_3d_conformer_with_params(rows, Coordinate3DInputParams())
        params = AtomPairFingerprintParams(generator=AtomPairParams(use_2d=False))
        return placed.fingerprint_atom_pair_with_params(params, None).on_bits()


    def path_with_atom_bits(m, branched=True):
        result = m.fingerprint_topological_with_output_with_params(
            TopologicalFingerprintParams(branched_paths=branched),
            TopologicalFingerprintOutputRequest(atom_bits=True),
        )
        assert len(result.atom_bits()) == m.num_atoms()
        return result.fingerprint().on_bits()


    KINDS = {
        "morgan": lambda m: m.fingerprint_morgan().on_bits(),
        "atom_pair": lambda m: m.fingerprint_atom_pair().on_bits(),
        "torsion": lambda m: m.fingerprint_topological_torsion().on_bits(),
        "path": lambda m: m.fingerprint_topological().on_bits(),
        "linear_path": lambda m: m.fingerprint_topological_with_params(
            TopologicalFingerprintParams(branched_paths=False)
        ).on_bits(),
        "path_atom_bits": path_with_atom_bits,
        "linear_path_atom_bits": lambda m: path_with_atom_bits(m, branched=False),
        "layered": lambda m: m.fingerprint_layered().on_bits(),
        "linear_layered": lambda m: m.fingerprint_layered_with_params(
            LayeredFingerprintParams(branched_paths=False)
        ).on_bits(),
        "pattern": lambda m: m.fingerprint_pattern().on_bits(),
        "avalon": lambda m: m.fingerprint_avalon().on_bits(),
        "atom_pair_3d": atom_pairs_in_space,
    }

    results = {}
    molecules = {}
    for case in json.loads(sys.argv[1]):
        kind, shape, size, small = case
        key = (shape, size)
        if key not in molecules:
            molecules.clear()
            molecules[key] = Molecule.from_smiles(SHAPES[shape](size))
        try:
            bits = KINDS[kind](molecules[key])
        except MemoryError:
            results["/".join(map(str, case))] = "MemoryError"
            continue
        same = None
        if small is not None:
            same = KINDS[kind](Molecule.from_smiles(SHAPES[shape](small))) == bits
        results["/".join(map(str, case))] = same
    molecules.clear()

    try:
        Molecule.from_smiles("C" * 4_000_000).to_binary()
        results["archive"] = "written"
    except MemoryError:
        results["archive"] = "MemoryError"
    except PickleError as e:
        results["archive"] = [str(e), *getattr(e, "__notes__", [])]
    print(json.dumps(results))
    """
)

# kind, shape, atoms, atoms of the small equivalent (None: none compares).
CASES = [
    *[(kind, "chain", 100_001, 60) for kind in ("morgan", "torsion", "path", "layered")],
    ("pattern", "chain", 100_001, None),
    ("atom_pair", "chain", 3_001, 60),
    # A table of distances in space over every pair would pass the limit.
    ("atom_pair_3d", "chain", 16_001, 60),
    ("avalon", "chain", 30_001, 60),
    *[(kind, "cyclopropanes", 60_000, 30) for kind in ("morgan", "atom_pair", "torsion", "path", "layered")],
    ("pattern", "cyclopropanes", 60_000, None),
    ("avalon", "cyclopropanes", 3_000, None),
    *[(kind, "fused_ladder", 3_000, 40) for kind in ("morgan", "torsion", "path", "layered")],
    # Millions of branched paths: hashed as found, none kept.
    ("path", "fused_ladder", 100_000, 40),
    # Linear paths and a path and its reverse told apart without holding
    # every length of paths; per-atom bits without holding the paths.
    ("linear_path", "fused_ladder", 100_000, 40),
    ("path_atom_bits", "fused_ladder", 100_000, 40),
    ("linear_path_atom_bits", "fused_ladder", 100_000, 40),
    ("linear_layered", "fused_ladder", 100_000, 40),
    ("atom_pair", "fused_ladder", 3_000, 100),
    ("pattern", "fused_ladder", 3_000, None),
    ("avalon", "fused_ladder", 1_000, None),
    *[(kind, "spiro_chain", 3_001, 31) for kind in ("morgan", "torsion", "path", "layered")],
    ("atom_pair", "spiro_chain", 3_001, 101),
    ("pattern", "spiro_chain", 3_001, None),
    ("avalon", "spiro_chain", 501, 201),
]


@pytest.fixture(scope="module")
def results():
    out = subprocess.run(
        [sys.executable, "-c", RUNNER, json.dumps(CASES)], capture_output=True, text=True, timeout=600
    )
    assert out.returncode == 0, out.stderr
    return json.loads(out.stdout)


@pytest.mark.parametrize("case", CASES, ids=["/".join(map(str, c)) for c in CASES])
def test_fingerprint_runs_under_the_limit(results, case):
    outcome = results["/".join(map(str, case))]
    assert outcome != "MemoryError"
    if case[3] is not None:
        assert outcome is True, "differs from the small equivalent"


def test_archive_refuses_a_molecule_past_the_row_limit_before_building_it(results):
    assert results["archive"] == [
        "invalid archive: archive 2 row limit exceeded",
        "the molecule has 4000000 atoms and 3999999 bonds; an archive holds at most 1000000 of each",
    ]
