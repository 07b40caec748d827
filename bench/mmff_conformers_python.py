"""The "one good conformer" path as a Python user writes it: a few conformers, MMFF-minimised, the lowest kept.

The first MOLECULES lines of tests/data/muv.smi that parse, with hydrogens,
each embedded CONFORMERS times (seeded copies of the embedding defaults, so
that runs compare, embedded before any clock starts). Then, per molecule:
`with_mmff_optimized_conformers()` with its defaults, the lowest energy among
its outcomes, and `with_only_3d_conformer` of that conformer. The report:
- how many conformers and molecules come back with `needs_more` (the
  iteration limit reached), and how many molecules could not be typed;
- how far an outcome's energy lies from `mmff_energy_gradient_with_params`
  of the returned geometry with the same settings (10 A non-bonded cutoff,
  that conformer) and with the evaluation defaults (100 A): median, 95th
  percentile and largest difference. The optimisation builds its non-bonded
  pair list once, from the first conformer as embedded, and keeps it for
  every conformer, while an evaluation takes the pairs within the cutoff in
  the geometry it is given; with a 10 A cutoff the two differ in drug-sized
  molecules;
- in how many molecules the conformer with the lowest outcome energy is also
  the lowest by either evaluation, and whether the kept conformer's
  evaluation equals its outcome;
- wall and CPU seconds of the optimisation with 1 and with THREADS threads,
  and whether both give the same energies.

Usage: mmff_conformers_python.py [--molecules N] [--conformers C] [--threads T]
"""

import argparse
import sys
import time
from pathlib import Path

import numpy as np

DATA = Path(__file__).resolve().parent.parent / "tests" / "data" / "muv.smi"
SEED = 42


def embedded(limit, conformers):
    from brevantis import EmbedParams, Molecule

    out = []
    with DATA.open() as f:
        for number, line in enumerate(f):
            if len(out) == limit:
                break
            fields = line.split()
            if not fields:
                continue
            try:
                m = Molecule.from_smiles(fields[0]).with_hydrogens()
                params = EmbedParams.etkdg_v3()
                params.random_seed = SEED + number
                m = m.with_3d_conformers_with_params(conformers, params)
            except Exception:
                continue
            if m.num_3d_conformers() > 0:
                out.append(m)
    return out


def optimise_all(molecules, threads):
    from brevantis import MmffConformerOptimizationParams

    params = None if threads is None else MmffConformerOptimizationParams(num_threads=threads)
    wall, cpu = time.perf_counter(), time.process_time()
    results = [m.with_mmff_optimized_conformers() if params is None
               else m.with_mmff_optimized_conformers_with_params(params) for m in molecules]
    return results, time.perf_counter() - wall, time.process_time() - cpu


def main():
    import brevantis as bv

    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--molecules", type=int, default=200)
    parser.add_argument("--conformers", type=int, default=10)
    parser.add_argument("--threads", type=int, default=4)
    args = parser.parse_args()

    molecules = embedded(args.molecules, args.conformers)
    results, wall1, cpu1 = optimise_all(molecules, None)
    threaded, wallt, cput = optimise_all(molecules, args.threads)

    conformers = needs_more = molecules_needing_more = untyped = 0
    same_gaps, default_gaps = [], []
    kept_wrong = same_pick = default_pick = 0
    for m, result in zip(molecules, results):
        outcomes = result.conformer_results()
        codes = [o.status_code() for o in outcomes]
        if any(c < 0 for c in codes):
            untyped += 1
            continue
        conformers += len(outcomes)
        stopped = sum(1 for o in outcomes if o.needs_more())
        needs_more += stopped
        molecules_needing_more += stopped > 0
        optimised = result.molecule()
        stored = optimised.conformers_3d()
        ids = [c.id() for c in stored]
        same, default = [], []
        for cid, o in zip(ids, outcomes):
            same.append(optimised.mmff_energy_gradient_with_params(
                bv.MmffEvaluationParams(non_bonded_threshold=10.0, conformer_id=cid)).energy())
            default.append(optimised.mmff_energy_gradient_with_params(
                bv.MmffEvaluationParams(conformer_id=cid)).energy())
            same_gaps.append(abs(same[-1] - o.energy()))
            default_gaps.append(abs(default[-1] - o.energy()))
        lowest = min(range(len(outcomes)), key=lambda i: outcomes[i].energy())
        same_pick += lowest == min(range(len(same)), key=lambda i: same[i])
        default_pick += lowest == min(range(len(default)), key=lambda i: default[i])
        kept = optimised.with_only_3d_conformer(stored[lowest].coordinates())
        kept_energy = kept.mmff_energy_gradient_with_params(bv.MmffEvaluationParams(non_bonded_threshold=10.0)).energy()
        if abs(kept_energy - outcomes[lowest].energy()) > 1e-6:
            kept_wrong += 1

    same_threads = all(
        [o.energy() for o in a.conformer_results()] == [o.energy() for o in b.conformer_results()]
        for a, b in zip(results, threaded))
    typed = len(molecules) - untyped
    print(f"molecules {len(molecules)} embedded, {typed} typed ({untyped} with an untyped atom), "
          f"{conformers} conformers optimised")
    print(f"needs_more: {needs_more} conformers ({100 * needs_more / max(conformers, 1):.2f}%), "
          f"{molecules_needing_more} molecules ({100 * molecules_needing_more / max(typed, 1):.1f}%); "
          f"converged {100 * (1 - needs_more / max(conformers, 1)):.2f}% of conformers")
    for name, gaps in (("same settings (10 A)", same_gaps), ("evaluation defaults (100 A)", default_gaps)):
        gaps = np.array(gaps)
        print(f"outcome energy against mmff_energy_gradient, {name}: median {np.median(gaps):.3g}, 95th percentile "
              f"{np.percentile(gaps, 95):.3g}, largest {gaps.max():.3g} kcal/mol; equal (1e-6) in "
              f"{np.sum(gaps <= 1e-6)} of {gaps.size} conformers")
    print(f"lowest outcome is the lowest by the 10 A evaluation in {same_pick} of {typed} molecules, by the 100 A "
          f"evaluation in {default_pick}; kept conformer's 10 A energy differs from its outcome in {kept_wrong}")
    print(f"1 thread: {wall1:.2f} s wall, {cpu1:.2f} s CPU; {args.threads} threads: {wallt:.2f} s wall, "
          f"{cput:.2f} s CPU (speed-up {wall1 / wallt:.2f}); same energies: {same_threads}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
