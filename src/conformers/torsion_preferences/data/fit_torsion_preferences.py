#!/usr/bin/env python3
"""Fits the experimental torsion preferences to the torsion library.

Usage: fit_torsion_preferences.py TORSION_LIBRARY_V2_XML TORSION_LIBRARY_V3_XML

Writes, next to this script, the four torsion-preference texts the module
embeds: torsion_preferences_v1.txt (the rules of the version 2 library),
torsion_preferences_v2.txt (the rules of the version 3.0 library),
torsion_preferences_small_rings.txt and torsion_preferences_macrocycles.txt,
and prints a report of the fit. Run by hand when the library or the fit
changes; the build only embeds the texts. FIT.md explains the fit.

Each rule becomes one line: its SMARTS, then six "sign force-constant" pairs of
the series E(phi) = sum_m V_m (1 + s_m cos(m phi)), m = 1..6.
"""

from __future__ import annotations

import argparse
import dataclasses
import sys
from pathlib import Path

import numpy as np

from fourier_fit import COSINES, format_row, parse_terms, terms
from rule_smarts import (SmartsGraph, drop_repeated_maps, non_ring_single_central_bond, torsion_problem,
                         with_category_context)
from torsion_library import Rule, read_library, top_level_categories
from torsion_peaks import major_peaks
from well_fit import attested_range_kt, fitted_coefficients, series_minima_deg, written_series

HERE = Path(__file__).resolve().parent
# The torsion benchmark compares embedded dihedrals with the histograms of the
# rows that claimed them.
BENCH_HISTOGRAMS = HERE.parents[3] / "bench" / "data" / "torsion_histograms.tsv"
# The printed rows may come this far (relative) from their energy range.
REFERENCE_TOLERANCE = 0.20

GENERIC_DOUBLE_BOND_ROW = "[*:1][X3,X2:2]=[X3,X2:3][*:4] 1 0.0 -1 100.0 1 0.0 1 0.0 1 0.0 1 0.0"

SMALL_RING_ROWS = (
    "[x3;r{-8}:1]@;~[A;x3;r3:2]@;-[A;x2;r3:3]@;~[!#1;r{-8}:4] 1 0.0 1 10.0 1 0.0 1 0.0 1 0.0 1 0.0",
    "[!#1;r{-4}:1]1@[C;r{-4}:2]@;-[C;r{-4}:3]@[!#1;r{-4}:4]1 -1 30.0 1 0.0 1 0.0 1 0.0 1 0.0 1 0.0",
)

MACROCYCLE_ROWS = (
    "[C:1][C;r{9-}:2](=O)@;-[NX3H0;r:3][CX4H1:4] 1 0.0 -1 8.0 1 0.0 1 0.0 1 0.0 1 0.0",
    "N[C;r{9-}:2](=[O:1])@;-[CH2;r{9-}:3][N:4] 1 0.0 -1 10.0 1 0.0 1 0.0 1 0.0 1 0.0",
    "[*:1][SX2;r{9-}:2]@;-[SX2;r{9-}:3][*:4] 1 0.0 1 12.9 1 0.0 1 0.0 1 0.0 1 0.0",
)

# Known force constants for three library rules, in both texts that hold the
# rule. The global scale is fitted to the energy ranges of those the data can
# meet: the glycinamide row, a plain two-fold term, is more than three times
# softer than its own 1,159 crystal torsions at the scale of the other two
# (FIT.md), and no scale serves it together with them.
REFERENCE_ROWS = {
    "[O:1]=[C:2]!@[O:3]~[CH0:4]": "-1 78.2 1 0.0 1 0.0 1 0.0 1 0.0 1 0.0",
    "[$(S(=O)(=O)):1][NX3H1:2]!@[CX4H2:3][!#1:4]": "1 17.9 -1 -13.3 1 9.2 1 4.7 -1 -2.3 -1 -0.9",
    "N[C:2](=[O:1])!@[CH2:3][N:4]": "1 0.0 -1 10.0 1 0.0 1 0.0 1 0.0 1 0.0",
}
SCALE_REFERENCES = ("[O:1]=[C:2]!@[O:3]~[CH0:4]", "[$(S(=O)(=O)):1][NX3H1:2]!@[CX4H2:3][!#1:4]")


@dataclasses.dataclass
class Fitted:
    rule: Rule
    pattern: str
    # The rule whose crystal-structure counts set the row's energy range: the
    # rule itself, or for a rule without a histogram the rule of the same
    # pattern in the other library where it has one.
    counted: Rule
    coefficients: np.ndarray | None = None  # kT; set by fit()
    smoothing: float = 0.0
    missed_peaks: list[float] = dataclasses.field(default_factory=list)


def prepare(rules: list[Rule], name: str, report: list[str], counted: dict[str, Rule]) -> list[Fitted]:
    """The rules as rows to fit: patterns rewritten, rules without a torsion or repeated dropped.

    counted: rules with a histogram by library pattern, for rules that have none.
    """
    out: list[Fitted] = []
    seen: set[str] = set()
    for rule in rules:
        pattern = drop_repeated_maps(rule.pattern)
        if pattern != rule.pattern:
            report.append(f"{name}: repeated map number dropped from an earlier atom: {rule.pattern}")
        problem = torsion_problem(pattern)
        if problem:
            report.append(f"{name}: dropped ({problem}): {rule.pattern}")
            continue
        pattern = with_category_context(non_ring_single_central_bond(pattern), rule.contexts)
        if pattern in seen:
            report.append(f"{name}: dropped (repeats an earlier rule, which claims its bonds): {rule.pattern}")
            continue
        seen.add(pattern)
        out.append(Fitted(rule, pattern, rule if rule.histogram is not None else counted.get(rule.pattern, rule)))
    return out


def global_scale(texts: dict[str, list[Fitted]]) -> float:
    """kT to force constants: the geometric mean of reference range over attested range, over the scale references."""
    ratios = [np.ptp(reference @ COSINES) / attested_range_kt(f.counted)
              for _, f, reference in reference_pairs(texts) if f.rule.pattern in SCALE_REFERENCES]
    return float(np.exp(np.mean(np.log(ratios))))


def fit(texts: dict[str, list[Fitted]]) -> float:
    """Fits every rule and returns the global scale (the rows' ranges do not depend on their shapes)."""
    scale = global_scale(texts)
    for fitted in texts.values():
        for f in fitted:
            f.coefficients, f.smoothing, f.missed_peaks = fitted_coefficients(
                f.rule, attested_range_kt(f.counted), scale)
    return scale


def reference_pairs(texts: dict[str, list[Fitted]]) -> list[tuple[str, Fitted, np.ndarray]]:
    return [
        (name, f, parse_terms(REFERENCE_ROWS[f.rule.pattern]))
        for name, fitted in texts.items()
        for f in fitted
        if f.rule.pattern in REFERENCE_ROWS
    ]


def reference_report(texts: dict[str, list[Fitted]], scale: float) -> list[str]:
    out = []
    for name, f, reference in reference_pairs(texts):
        signs, constants, _ = terms(f.coefficients, scale)
        got = np.array(signs) * np.array(constants)
        ours, theirs = got @ COSINES, reference @ COSINES
        miss = np.ptp(ours) / np.ptp(theirs) - 1.0
        out.append(f"  {name}: {f.pattern}: fitted {np.round(got, 1).tolist()} reference {reference.tolist()},"
                   f" energy range {np.ptp(ours):.1f} against {np.ptp(theirs):.1f} ({100 * miss:+.0f}%,"
                   f" {'within' if abs(miss) <= REFERENCE_TOLERANCE else 'outside'}"
                   f" {100 * REFERENCE_TOLERANCE:.0f}%), profile correlation {np.corrcoef(ours, theirs)[0, 1]:.2f},"
                   f" rms {np.sqrt(np.mean((ours - theirs) ** 2)):.1f}")
    return out


def rule_table(fitted: list[Fitted], scale: float) -> list[str]:
    """Per row: pattern, histogram count, attested range (kT), major peaks, minima of the written row,
    peaks without a minimum, smoothing."""
    lines = ["pattern\tcount\trange_kt\tmajor_peaks\tminima\tmissed\tsmoothing"]
    for f in fitted:
        count = 0 if f.counted.histogram is None else int(f.counted.histogram.sum())
        minima = series_minima_deg(written_series(f.coefficients, scale))
        lines.append("\t".join([
            f.pattern, str(count), f"{attested_range_kt(f.counted):.2f}",
            ",".join(f"{p:.1f}" for p in major_peaks(f.rule)), ",".join(f"{m:.1f}" for m in minima),
            ",".join(f"{p:.1f}" for p in f.missed_peaks), f"{f.smoothing:.3g}"]))
    return lines


def rows(fitted: list[Fitted], scale: float, name: str, report: list[str]) -> list[str]:
    out = []
    for f in fitted:
        signs, constants, capped = terms(f.coefficients, scale)
        if capped:
            report.append(f"{name}: force constant capped: {f.pattern}")
        out.append(format_row(f.pattern, signs, constants))
    return out + [GENERIC_DOUBLE_BOND_ROW]


def write_text(path: Path, lines: list[str] | tuple[str, ...]) -> None:
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write("".join(line + "\n" for line in lines))


def write_histograms(path: Path, fitted: list[Fitted]) -> None:
    """Per row: the pattern, the query atoms of maps 1-4, and both histograms' counts (empty where none)."""
    lines = []
    for f in fitted:
        graph = SmartsGraph(f.pattern)
        slots = ",".join(str(graph.mapped(m)) for m in (1, 2, 3, 4))
        histograms = (f.rule.histogram, f.rule.histogram_shifted)
        counts = ["" if h is None else ",".join(f"{c:g}" for c in h) for h in histograms]
        lines.append("\t".join([f.pattern, slots, *counts]))
    write_text(path, lines)


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("library_v2", type=Path, help="torsion library version 2 (XML)")
    parser.add_argument("library_v3", type=Path, help="torsion library version 3.0 (XML)")
    parser.add_argument("--calibrate", action="store_true",
                        help="only recompute the peak model's constants from the version 3.0 library")
    args = parser.parse_args(argv)
    if args.calibrate:
        from calibration import report as calibration_report

        for line in calibration_report(read_library(args.library_v3)):
            print(line)
        return 0

    report: list[str] = []
    # In the first library's order of categories, so that both texts list the
    # rules they share alike.
    library_v3 = read_library(args.library_v3, top_level_categories(args.library_v2))
    counted = {r.pattern: r for r in library_v3 if r.histogram is not None}
    texts = {
        "torsion_preferences_v1.txt": prepare(read_library(args.library_v2), "v1", report, counted),
        "torsion_preferences_v2.txt": prepare(library_v3, "v2", report, counted),
    }
    scale = fit(texts)
    print(f"scale {scale:.3f} (kT units to force constants)")
    for line in reference_report(texts, scale):
        print(line)
    for name, fitted in texts.items():
        smoothings = np.array([f.smoothing for f in fitted])
        with_peaks = [f for f in fitted if major_peaks(f.rule)]
        missed = [f for f in fitted if f.missed_peaks]
        borrowed = sum(1 for f in fitted if f.counted is not f.rule)
        print(f"{name}: {np.sum(smoothings > 0)} of {len(fitted)} fits smoothed, {np.sum(np.isinf(smoothings))}"
              f" keep a minimum the data lack; {len(missed)} of {len(with_peaks)} miss a major peak"
              f" ({sum(len(f.missed_peaks) for f in missed)} peaks);"
              f" {borrowed} take their range from the other library's histogram")
        for f in missed:
            print(f"  misses {[round(p, 1) for p in f.missed_peaks]}: {f.pattern}")
        lines = rows(fitted, scale, name, report)
        write_text(HERE / name, lines)
        largest = max(max(terms(f.coefficients, scale)[1]) for f in fitted)
        print(f"{name}: {len(lines)} rows, largest fitted force constant {largest:.1f}")
        write_text(HERE / ("fit_rules_" + name.removeprefix("torsion_preferences_").removesuffix(".txt") + ".tsv"),
                   rule_table(fitted, scale))
    write_histograms(BENCH_HISTOGRAMS, texts["torsion_preferences_v2.txt"])
    write_text(HERE / "torsion_preferences_small_rings.txt", SMALL_RING_ROWS)
    write_text(HERE / "torsion_preferences_macrocycles.txt", MACROCYCLE_ROWS)
    for line in report:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
