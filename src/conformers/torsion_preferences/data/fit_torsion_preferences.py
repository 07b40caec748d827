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

from fourier_fit import COSINES, format_row, parse_terms, scale_to, smoothed_coefficients, terms
from rule_smarts import drop_repeated_maps, non_ring_single_central_bond, torsion_problem, with_category_context
from torsion_library import Rule, read_library, top_level_categories

HERE = Path(__file__).resolve().parent
FIT_ROUNDS = 4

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

# Known force constants for three library rules: the global scale is fitted
# to them, in both texts that hold the rule.
REFERENCE_ROWS = {
    "[O:1]=[C:2]!@[O:3]~[CH0:4]": "-1 78.2 1 0.0 1 0.0 1 0.0 1 0.0 1 0.0",
    "[$(S(=O)(=O)):1][NX3H1:2]!@[CX4H2:3][!#1:4]": "1 17.9 -1 -13.3 1 9.2 1 4.7 -1 -2.3 -1 -0.9",
    "N[C:2](=[O:1])!@[CH2:3][N:4]": "1 0.0 -1 10.0 1 0.0 1 0.0 1 0.0 1 0.0",
}


@dataclasses.dataclass
class Fitted:
    rule: Rule
    pattern: str
    coefficients: np.ndarray | None = None  # kT; set by fit()
    damping: float = 0.0


def prepare(rules: list[Rule], name: str, report: list[str]) -> list[Fitted]:
    """The rules as rows to fit: patterns rewritten, rules without a torsion or repeated dropped."""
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
        out.append(Fitted(rule, pattern))
    return out


def fit(texts: dict[str, list[Fitted]]) -> float:
    """Fits every rule and returns the global scale.

    The smoothing depends on the scale (through the written precision) and
    the scale on the smoothed reference rows: a few rounds bring the scale
    within half a percent of a fixed point (the damping grid is discrete), and
    a last smoothing matches the rows to the scale they are written with.
    """

    def smooth(scale: float) -> None:
        for fitted in texts.values():
            for f in fitted:
                f.coefficients, f.damping = smoothed_coefficients(f.rule, scale)

    scale = 1.0
    for _ in range(FIT_ROUNDS):
        smooth(scale)
        scale = scale_to([(fitted, reference) for _, fitted, reference in reference_pairs(texts)])
    smooth(scale)
    return scale


def reference_pairs(texts: dict[str, list[Fitted]]) -> list[tuple[str, np.ndarray, np.ndarray]]:
    return [
        (name, f.coefficients, parse_terms(REFERENCE_ROWS[f.rule.pattern]))
        for name, fitted in texts.items()
        for f in fitted
        if f.rule.pattern in REFERENCE_ROWS
    ]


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
    texts = {
        "torsion_preferences_v1.txt": prepare(read_library(args.library_v2), "v1", report),
        # In the first library's order of categories, so that both texts list
        # the rules they share alike.
        "torsion_preferences_v2.txt": prepare(
            read_library(args.library_v3, top_level_categories(args.library_v2)), "v2", report),
    }
    scale = fit(texts)
    print(f"scale {scale:.3f} (kT units to force constants)")
    for name, fitted, reference in reference_pairs(texts):
        signs, constants, _ = terms(fitted, scale)
        got = np.array(signs) * np.array(constants)
        ours, theirs = got @ COSINES, reference @ COSINES
        print(f"  {name}: fitted {np.round(got, 1).tolist()} reference {reference.tolist()}"
              f" rms {np.sqrt(np.mean((got - reference) ** 2)):.1f},"
              f" energy range {np.ptp(ours):.0f} against {np.ptp(theirs):.0f},"
              f" profile correlation {np.corrcoef(ours, theirs)[0, 1]:.2f}")
    for name, fitted in texts.items():
        dampings = np.array([f.damping for f in fitted])
        print(f"{name}: {np.sum(dampings > 0)} of {len(fitted)} fits smoothed, "
              f"{np.sum(np.isinf(dampings))} could not be")
        lines = rows(fitted, scale, name, report)
        write_text(HERE / name, lines)
        largest = max(max(terms(f.coefficients, scale)[1]) for f in fitted)
        print(f"{name}: {len(lines)} rows, largest fitted force constant {largest:.1f}")
    write_text(HERE / "torsion_preferences_small_rings.txt", SMALL_RING_ROWS)
    write_text(HERE / "torsion_preferences_macrocycles.txt", MACROCYCLE_ROWS)
    for line in report:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
