"""How the peak model's constants were chosen, recomputed from the version 3.0 library.

Rules with both a histogram and scored preferred angles tell how the expert's
angles and tolerances relate to the observed torsions:
- the peak widths (sigma = a tolerance1 + b tolerance2) and a background are
  those under which the histograms are most likely;
- the background used for fitting is the one under which series fitted to
  the peak densities come out as strong, in least squares, as series fitted
  to the histograms of the same rules.
"""

from __future__ import annotations

import numpy as np

from fourier_fit import GRID_DEG, HISTOGRAM_BINS, cosine_coefficients, peak_density, torsion_density
from torsion_library import Rule

MIN_OBSERVATIONS = 50


def _usable(rules: list[Rule]) -> list[Rule]:
    return [r for r in rules if r.histogram is not None and r.histogram.sum() >= MIN_OBSERVATIONS
            and sum(a.score for a in r.angles) > 0]


def mean_log_likelihood(rules: list[Rule], widths: tuple[float, float], background: float) -> float:
    """Per-rule mean log-likelihood per observation of the (mirror-averaged) histograms."""
    bins = (np.floor((GRID_DEG + 180.0) / 10.0).astype(int)) % HISTOGRAM_BINS
    total = 0.0
    for rule in rules:
        peaks = peak_density(rule, widths, background)
        binned = np.bincount(bins, weights=0.5 * (peaks + peaks[::-1]), minlength=HISTOGRAM_BINS)
        counts = 0.5 * (rule.histogram + rule.histogram[::-1])
        total += float(counts @ np.log(binned / binned.sum())) / counts.sum()
    return total / len(rules)


def likeliest_widths(rules: list[Rule]) -> tuple[float, float, float]:
    from scipy.optimize import minimize

    usable = _usable(rules)
    best = minimize(lambda x: -mean_log_likelihood(usable, (x[0], x[1]), 10.0 ** x[2]), [0.4, 0.2, -1.0],
                    method="Nelder-Mead", options={"xatol": 1e-3, "fatol": 1e-6})
    return float(best.x[0]), float(best.x[1]), float(10.0 ** best.x[2])


def strength_ratio(rules: list[Rule], background: float) -> float:
    """Least-squares factor from peak-density fits to histogram fits of the same rules."""
    usable = _usable(rules)
    from_histograms = np.array([cosine_coefficients(-np.log(torsion_density(r))) for r in usable])
    from_peaks = np.array([cosine_coefficients(-np.log(peak_density(r, background=background))) for r in usable])
    return float((from_histograms * from_peaks).sum() / (from_peaks * from_peaks).sum())


def report(rules: list[Rule]) -> list[str]:
    a, b, background = likeliest_widths(rules)
    lines = [f"likeliest peak widths: sigma = {a:.3f} tolerance1 + {b:.3f} tolerance2,"
             f" background {background:.3f} ({len(_usable(rules))} rules)"]
    for candidate in (0.02, 0.04, 0.06, 0.08, 0.10, 0.12):
        ratio = strength_ratio(rules, candidate)
        lines.append(f"background {candidate:.2f}: histogram fits / peak fits = {ratio:.3f}")
    return lines
