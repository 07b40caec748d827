"""How well embedded conformers follow the crystal-structure torsion statistics.

The first MOLECULES lines of tests/data/muv.smi that parse, with hydrogens,
each embedded CONFORMERS times with the defaults of `with_3d_conformers`.
Every non-ring single bond is given the torsion-preference row that claims
it: the rows of the default text (version 2, then the macrocycle rows) in
order, the first row with a match whose central atoms are the bond's taking
it with that match's four atoms. The dihedral of those atoms is measured in
every conformer. Per row with a crystal-structure histogram
(bench/data/torsion_histograms.tsv, written by the torsion fit script), the
embedded dihedrals are compared with the histogram: both folded to |phi|
(a pattern does not tell a torsion from its mirror image) in 18 bins of 10
degrees: the Jensen-Shannon divergence (base 2: 0 alike, 1 disjoint), the
same on 30-degree bins (how the torsions share out among the wells), the
overlap (sum of the smaller share per bin: 1 alike) and the earth mover's
distance in degrees (how far, on average, embedded torsions would have to
move to follow the histogram). Refined conformers sit at the minima of their
torsion terms, so an embedded distribution is much narrower than a crystal
histogram: the divergences never come near 0, and the distance tells how
close to the wells the minima lie. The report gives each figure averaged
over the rows with at least MIN_DIHEDRALS dihedrals (weighted by dihedral
count, and unweighted) and over all dihedrals pooled; a TSV of every row
goes to --table. --save keeps the embedded counts per row (NumPy .npz) and
--load reports from such a file instead of embedding, so that figures added
later can be had for an earlier build.

The claiming rule is what the embedding applies: the first matching row
claims a bond. The embedding also leaves bonds of bridged small-ring systems
unclaimed; those are rare in this set and make no difference to the figures.

Usage: torsion_distributions.py [--molecules N] [--conformers C] [--jobs J]
       [--seed S] [--table PATH] [--save PATH | --load PATH]

Molecules are embedded by J worker processes (default 4); each molecule is
one call with default parameters, so the figures do not depend on J. With
--seed the calls take a seeded copy of the defaults (the seed plus the
molecule's line number), which makes two runs comparable molecule by
molecule.
"""

import argparse
import multiprocessing
import sys
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parent.parent
MOLECULES_FILE = ROOT / "tests" / "data" / "muv.smi"
HISTOGRAMS = ROOT / "bench" / "data" / "torsion_histograms.tsv"
TEXTS = ROOT / "src" / "conformers" / "torsion_preferences" / "data"
DEFAULT_TEXT = "torsion_preferences_v2.txt"
FOLDED_BINS = 18
MIN_DIHEDRALS = 30


def read_rows():
    """(pattern, map slots, histogram folded to |phi| or None) per row that can claim a non-ring single bond.

    The generic double-bond row and the macrocycle rows (ring bonds) come
    after every such row and never claim one, so they are left out.
    """
    rows = []
    for line in HISTOGRAMS.read_text(encoding="ascii").splitlines():
        pattern, slots, counts, _ = line.split("\t")
        histogram = fold_histogram(np.array(counts.split(","), dtype=float)) if counts else None
        rows.append((pattern, [int(s) for s in slots.split(",")], histogram))
    text = [line.split(" ")[0] for line in (TEXTS / DEFAULT_TEXT).read_text(encoding="ascii").splitlines()]
    if [pattern for pattern, _, _ in rows] != text[:-1]:
        sys.exit(f"{HISTOGRAMS} does not list the rows of {DEFAULT_TEXT}: run the torsion fit script")
    return rows


def fold_histogram(counts):
    """36 bins from -180 degrees to 18 bins of |phi| from 0."""
    return counts[18:] + counts[:18][::-1]


def fold_angles(degrees):
    return np.minimum((np.abs(degrees) // 10).astype(int), FOLDED_BINS - 1)


def dihedral(p0, p1, p2, p3):
    """Degrees, 0 for cis and 180 for trans."""
    b0, b1, b2 = p0 - p1, p2 - p1, p3 - p2
    b1 = b1 / np.linalg.norm(b1)
    v, w = b0 - (b0 @ b1) * b1, b2 - (b2 @ b1) * b1
    return float(np.degrees(np.arctan2(np.cross(b1, v) @ w, v @ w)))


def claimed_torsions(molecule, queries, params):
    """(row index, four atoms) per claimed non-ring single bond."""
    done, out = set(), []
    for index, (query, slots) in enumerate(queries):
        if not molecule.has_substruct_match(query):
            continue
        for match in molecule.substruct_matches_with_params(query, params):
            mapping = match.atom_mapping()
            atoms = [mapping[s] for s in slots]
            bond = frozenset(atoms[1:3])
            if bond not in done:
                done.add(bond)
                out.append((index, atoms))
    return out


_STATE = {}


def _init(rows, seed, conformers):
    import brevantis as bv

    queries = [(bv.parse_smarts(pattern), slots) for pattern, slots, _ in rows]
    # As the embedding searches: every mapping, in the matcher's order, so
    # that the first one fixes the torsion's atoms.
    params = bv.SubstructMatchParams()
    params.uniquify = False
    params.max_matches = 1000
    params.max_recursive_matches = 1000
    _STATE.update(bv=bv, queries=queries, params=params, seed=seed, conformers=conformers)


def _measure(item):
    """(line number, conformers embedded, [(row index, dihedrals in degrees)]), or None if the line does not parse."""
    number, smiles = item
    bv = _STATE["bv"]
    try:
        molecule = bv.Molecule.from_smiles(smiles).with_hydrogens()
    except Exception:
        return None
    try:
        if _STATE["seed"] is None:
            embedded = molecule.with_3d_conformers(_STATE["conformers"])
        else:
            params = bv.EmbedParams.etkdg_v3()
            params.random_seed = _STATE["seed"] + number
            embedded = molecule.with_3d_conformers_with_params(_STATE["conformers"], params)
    except Exception:
        return (number, 0, [])
    conformers = [np.asarray(c.coordinates()) for c in embedded.conformers_3d()]
    found = [(index, [dihedral(*(c[a] for a in atoms)) for c in conformers])
             for index, atoms in claimed_torsions(molecule, _STATE["queries"], _STATE["params"])]
    return (number, len(conformers), found)


def jensen_shannon(p, q):
    p, q = p / p.sum(), q / q.sum()
    m = 0.5 * (p + q)

    def kl(a):
        nonzero = a > 0
        return float(np.sum(a[nonzero] * np.log2(a[nonzero] / m[nonzero])))

    return 0.5 * kl(p) + 0.5 * kl(q)


def overlap(p, q):
    return float(np.minimum(p / p.sum(), q / q.sum()).sum())


def coarse(counts):
    return counts.reshape(-1, 3).sum(axis=1)


def earth_movers_degrees(p, q):
    """On the folded line of |phi|, at the bins' resolution."""
    return float(np.abs(np.cumsum(p / p.sum() - q / q.sum())).sum() * 180.0 / FOLDED_BINS)


FIGURES = {
    "Jensen-Shannon": jensen_shannon,
    "Jensen-Shannon 30 deg": lambda p, q: jensen_shannon(coarse(p), coarse(q)),
    "overlap": overlap,
    "earth mover's deg": earth_movers_degrees,
}


def embedded_counts(args, rows):
    """Folded counts per row, and (molecules read, embedded, conformers)."""
    items = []
    with MOLECULES_FILE.open() as f:
        for number, line in enumerate(f):
            fields = line.split()
            if fields:
                items.append((number, fields[0]))
            if len(items) == args.molecules:
                break
    with multiprocessing.Pool(args.jobs, initializer=_init, initargs=(rows, args.seed, args.conformers)) as pool:
        results = [r for r in pool.imap(_measure, items, chunksize=8) if r is not None]
    observed = np.zeros((len(rows), FOLDED_BINS))
    for _, _, found in results:
        for index, angles in found:
            np.add.at(observed[index], fold_angles(np.array(angles)), 1.0)
    totals = (len(results), sum(1 for _, n, _ in results if n > 0), sum(n for _, n, _ in results))
    return observed, totals


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--molecules", type=int, default=2000)
    parser.add_argument("--conformers", type=int, default=10)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--table", type=Path, default=None)
    parser.add_argument("--save", type=Path, default=None)
    parser.add_argument("--load", type=Path, default=None)
    args = parser.parse_args()

    rows = read_rows()
    if args.load:
        saved = np.load(args.load)
        patterns = [pattern for pattern, _, _ in rows]
        # Rows are matched by pattern, so a file from another fit of the same rules serves.
        by_pattern = dict(zip(saved["patterns"].tolist(), saved["observed"]))
        observed = np.array([by_pattern.get(p, np.zeros(FOLDED_BINS)) for p in patterns])
        totals = tuple(int(t) for t in saved["totals"])
    else:
        observed, totals = embedded_counts(args, rows)
    if args.save:
        np.savez(args.save, patterns=np.array([p for p, _, _ in rows]), observed=observed, totals=np.array(totals))

    table, weights, per_row = [], [], {name: [] for name in FIGURES}
    pooled_embedded, pooled_reference = np.zeros(FOLDED_BINS), np.zeros(FOLDED_BINS)
    for index, (pattern, _, histogram) in enumerate(rows):
        counts = observed[index]
        if histogram is None or counts.sum() == 0:
            continue
        figures = {name: figure(counts, histogram) for name, figure in FIGURES.items()}
        table.append((pattern, int(counts.sum()), figures))
        # Pooled: each row's reference weighted by its own dihedral count, so
        # that the pooled reference is what a perfect embedding would give.
        pooled_embedded += counts
        pooled_reference += counts.sum() * histogram / histogram.sum()
        if counts.sum() >= MIN_DIHEDRALS:
            weights.append(counts.sum())
            for name in FIGURES:
                per_row[name].append(figures[name])

    weights = np.array(weights)
    print(f"molecules {totals[0]} read, {totals[1]} embedded, {totals[2]} conformers")
    print(f"rows with dihedrals {len(table)}; with at least {MIN_DIHEDRALS}: {len(weights)}, "
          f"{int(weights.sum())} dihedrals")
    print(f"{'figure':24s} {'rows, weighted':>15s} {'rows':>8s} {'pooled':>8s}")
    for name, figure in FIGURES.items():
        print(f"{name:24s} {np.average(per_row[name], weights=weights):15.4f} {np.mean(per_row[name]):8.4f} "
              f"{figure(pooled_embedded, pooled_reference):8.4f}")
    if args.table:
        with args.table.open("w") as out:
            out.write("\t".join(["pattern", "dihedrals", *FIGURES]) + "\n")
            for pattern, n, figures in sorted(table, key=lambda t: -t[1]):
                out.write("\t".join([pattern, str(n), *(f"{figures[name]:.4f}" for name in FIGURES)]) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
