"""The six-term Fourier series of a torsion rule: its torsion density, potential and written row.

The series is E(phi) = sum_m V_m (1 + s_m cos(m phi)), m = 1..6. A rule's
torsion density (its crystal-structure histogram, or peaks at its preferred
angles) becomes the potential U = -ln(density), in units of kT, which the
series is fitted to (well_fit.py).
"""

from __future__ import annotations

import numpy as np

from torsion_library import HISTOGRAM_BINS, Rule

# One-degree grid over the circle; the series is fitted on it.
GRID_DEG = np.arange(360) + 0.5 - 180.0
GRID = np.deg2rad(GRID_DEG)
MULTIPLICITIES = np.arange(1, 7)
COSINES = np.cos(np.outer(MULTIPLICITIES, GRID))

# Width of a preferred-angle peak: sigma = a * tolerance1 + b * tolerance2
# (degrees), and the share of a rule's torsions that no peak covers. The
# widths maximise the likelihood of the version 3.0 histograms under the peak
# model; the background makes peak-built and histogram-built fits of the same
# rules agree in scale (FIT.md).
WIDTH_FROM_TOLERANCE1 = 0.32
WIDTH_FROM_TOLERANCE2 = 0.19
MIN_WIDTH_DEG = 3.0
PEAK_BACKGROUND = 0.08
# A histogram is blended with its rule's peak density weighted as this many
# observations, so that a sparse histogram leans on the expert's angles; and
# each 10-degree bin gets this pseudo-count, the floor for empty bins.
PRIOR_OBSERVATIONS = 10.0
PSEUDO_COUNT = 0.5
# The series' minima count from this depth (force-constant units, twice the
# written precision).
MIN_SERIES_PROMINENCE = 0.2
# No force constant beyond this: a guard against absurd fits, which the
# libraries' rules never reach.
MAX_FORCE_CONSTANT = 100.0


def _normalised(density: np.ndarray) -> np.ndarray:
    return density / density.sum()


def peak_density(rule: Rule, widths: tuple[float, float] = (WIDTH_FROM_TOLERANCE1, WIDTH_FROM_TOLERANCE2),
                 background: float = PEAK_BACKGROUND) -> np.ndarray:
    """Peaks at the preferred angles, weighted by score, over a flat background.

    A rule whose angles all score zero weighs them alike: the expert's angles
    are then all there is.
    """
    scores = np.array([a.score for a in rule.angles])
    if not rule.angles:
        return np.full(GRID.size, 1.0 / GRID.size)
    weights = scores / scores.sum() if scores.sum() > 0 else np.full(len(rule.angles), 1.0 / len(rule.angles))
    mixture = np.zeros(GRID.size)
    for angle, weight in zip(rule.angles, weights):
        # An angle added without a second tolerance has it 0.
        width = widths[0] * angle.tolerance1 + widths[1] * max(angle.tolerance2, angle.tolerance1)
        kappa = 1.0 / np.deg2rad(max(width, MIN_WIDTH_DEG)) ** 2
        # A von Mises peak: the circular normal distribution.
        mixture += weight * _normalised(np.exp(kappa * (np.cos(GRID - np.deg2rad(angle.value)) - 1.0)))
    return (1.0 - background) * mixture + background / GRID.size


def histogram_density(histogram: np.ndarray, shifted: np.ndarray | None) -> np.ndarray:
    """The histogram on the grid; with the shifted one, their average (5-degree resolution)."""
    bins = (np.floor((GRID_DEG + 180.0) / 10.0).astype(int)) % HISTOGRAM_BINS
    density = _normalised(histogram[bins])
    if shifted is not None:
        shifted_bins = (np.floor((GRID_DEG + 175.0) / 10.0).astype(int)) % HISTOGRAM_BINS
        density = 0.5 * (density + _normalised(shifted[shifted_bins]))
    return density


def torsion_density(rule: Rule) -> np.ndarray:
    """The rule's torsion density on the grid, summing to one, mirror-symmetric."""
    peaks = _normalised(peak_density(rule))
    if rule.histogram is None or rule.histogram.sum() <= 0:
        density = peaks
    else:
        count = rule.histogram.sum()
        floor = HISTOGRAM_BINS * PSEUDO_COUNT
        observed = histogram_density(rule.histogram, rule.histogram_shifted)
        density = (count * observed + PRIOR_OBSERVATIONS * peaks + floor / GRID.size) / (
            count + PRIOR_OBSERVATIONS + floor)
    # A pattern does not tell a torsion from its mirror image, and the series
    # is even in phi.
    return _normalised(0.5 * (density + density[::-1]))


def cosine_coefficients(potential_kt: np.ndarray) -> np.ndarray:
    """c_1..c_6 of the least-squares fit U(phi) ~ c_0 + sum_m c_m cos(m phi)."""
    # On the uniform grid the cosines are orthogonal: least squares is projection.
    return 2.0 * (COSINES @ potential_kt) / GRID.size


def local_minima(values: np.ndarray, prominence: float) -> list[int]:
    """Grid indices of the local minima of a periodic function that stand at least prominence deep.

    A minimum's depth is the lesser of the two climbs, left and right, needed
    to reach a lower point (or to come round to it again).
    """
    found = []
    for i in np.flatnonzero((values < np.roll(values, 1)) & (values <= np.roll(values, -1))):
        depth = np.inf
        for path in (np.roll(values, -i)[1:], np.roll(values, -i)[::-1][:-1]):
            lower = np.flatnonzero(path < values[i])
            climb = path[: lower[0]] if lower.size else path
            depth = min(depth, (climb.max() if climb.size else values[i]) - values[i])
        if depth >= prominence:
            found.append(int(i))
    return found


def terms(coefficients: np.ndarray, scale: float) -> tuple[list[int], list[float], bool]:
    """Signs, force constants (one decimal, non-negative) and whether one was capped.

    s_m V_m = k c_m: the constant of the series differs from the fit's, which
    no force depends on.
    """
    signs, constants, capped = [], [], False
    for value in scale * coefficients:
        magnitude = round(abs(float(value)), 1)
        if magnitude > MAX_FORCE_CONSTANT:
            magnitude, capped = MAX_FORCE_CONSTANT, True
        signs.append(-1 if value < 0 and magnitude > 0 else 1)
        constants.append(magnitude + 0.0)
    return signs, constants, capped


def parse_terms(text: str) -> np.ndarray:
    """s_m V_m of a row's twelve numbers."""
    tokens = text.split()
    return np.array([int(s) * float(v) for s, v in zip(tokens[0::2], tokens[1::2])])


def format_row(pattern: str, signs: list[int], constants: list[float]) -> str:
    pairs = " ".join(f"{s} {v:.1f}" for s, v in zip(signs, constants))
    return f"{pattern} {pairs}"
