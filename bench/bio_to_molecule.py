"""Structure-to-molecule conversion at scale: many models, a packed cluster
of carbons and an NMR-like ensemble, each converted with proximity bonding.
Prints the best of three times per case, so that a change can be compared
before and after in one run."""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "python" / "bio"))

import brevantis  # noqa: E402
from generated_structures import carbon_cluster, many_models, nmr_ensemble  # noqa: E402

CASES = [
    ("1,000 models of 2 atoms", lambda: many_models(1000)),
    ("4,000 models of 2 atoms", lambda: many_models(4000)),
    ("5,000 carbons in a 10 A cube", lambda: carbon_cluster(5000, 10.0)),
    ("5,000 carbons in a 40 A cube", lambda: carbon_cluster(5000, 40.0)),
    ("38 models of a 20-residue strand", lambda: nmr_ensemble(38, 20)),
]


def best_of(structure, rounds=3, **kwargs):
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        molecule = structure.to_molecule(**kwargs)
        best = min(best, time.perf_counter() - start)
    return best, molecule


def main():
    for name, make in CASES:
        structure = brevantis.BioStructure.from_pdb(make())
        seconds, molecule = best_of(structure)
        unsanitized, _ = best_of(structure, sanitize=False)
        print(
            f"{name:34s} {seconds:8.3f} s   without sanitizing {unsanitized:8.3f} s   "
            f"{molecule.num_atoms()} atoms, {molecule.num_bonds()} bonds"
        )


if __name__ == "__main__":
    main()
