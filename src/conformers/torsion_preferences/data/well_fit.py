"""A rule's six-term series: minima at its major peaks, the energy range its counts support.

The shape is a weighted least-squares fit of the potential of mean force
U = -ln(density) (kT) by c_0 + sum_m c_m cos(m phi). The weights follow the
density: the error of the logarithm of a count n goes as 1/sqrt(n), so the
populated wells, which the data pin down, weigh most; a floor keeps the
barriers in the fit. Two conditions hold the wells in place: the slope of
the series is zero at every well target (torsion_peaks.well_targets), and
its curvature there at least one of WELL_CURVATURES (it is a minimum, not
a shoulder). A penalty on the mean square curvature of the series, as small as
will do, keeps it from ringing: a minimum where the rule's torsions are not
found would hold torsions there.

The energy range of the series is then set to the range of the rule's own
potential of mean force: the counts say how much likelier the wells are than
the barriers, and a histogram of many crystal torsions attests a higher
barrier than one of a few (an empty bin weighs as a pseudo-count, so the
attested range grows as the log of the counts). One global factor maps kT
to force constants.
"""

from __future__ import annotations

import itertools

import numpy as np

from fourier_fit import COSINES, GRID, MIN_SERIES_PROMINENCE, MULTIPLICITIES, local_minima, terms, torsion_density
from torsion_library import Rule
from torsion_peaks import minima_on_circle, peaks_without_minimum, weighted_major_peaks, well_targets

BASIS = np.vstack([np.ones(GRID.size), COSINES])
# Weight of the barriers: the density is floored at this share spread evenly.
FLOOR_WEIGHT = 0.2
# Least curvature of the series at a well target, kT per square radian,
# before the series is brought to its rule's energy range: the first of these
# whose written row keeps its minima is taken (a broad distribution with a
# low range needs sharper wells in the shape to keep them after scaling).
WELL_CURVATURES = (5.0, 10.0, 20.0, 40.0)
CURVATURE_ROUNDS = 4
SMOOTHINGS = np.concatenate([[0.0], np.geomspace(1e-5, 1.0, 40)])
# A minimum of the series must have this share of the rule's torsions within
# WELL_DISTANCE_DEG of it.
WELL_DISTANCE_DEG = 25
MIN_WELL_SHARE = 0.02


def _slope(angle: float) -> np.ndarray:
    return -(MULTIPLICITIES * np.sin(MULTIPLICITIES * angle))


def _curvature(angle: float) -> np.ndarray:
    return -(MULTIPLICITIES**2 * np.cos(MULTIPLICITIES * angle))


def _solve(potential: np.ndarray, weights: np.ndarray, smoothing: float,
           constraints: list[tuple[np.ndarray, float]]) -> np.ndarray:
    """c_1..c_6 minimising the weighted squares plus the curvature penalty, under linear equalities."""
    normal = (BASIS * weights) @ BASIS.T
    right = (BASIS * weights) @ potential
    normal[1:, 1:] += smoothing * np.diag(MULTIPLICITIES**4.0)
    if constraints:
        rows = np.array([np.concatenate([[0.0], a]) for a, _ in constraints])
        values = np.array([v for _, v in constraints])
        k = len(constraints)
        system = np.block([[normal, rows.T], [rows, np.zeros((k, k))]])
        # Least squares: constraints that coincide (a target at 0 and at 180
        # degrees share the zero slope) leave the system singular.
        solution = np.linalg.lstsq(system, np.concatenate([right, values]), rcond=None)[0]
        return solution[1:7]
    return np.linalg.solve(normal, right)[1:]


def _constrained_fit(potential: np.ndarray, weights: np.ndarray, smoothing: float,
                     targets: np.ndarray, curvature: float) -> np.ndarray | None:
    """The fit with a minimum at every target (radians), or None where six terms cannot give them."""
    # At 0 and 180 degrees an even series has zero slope anyway.
    constraints = [(_slope(t), 0.0) for t in targets if abs(np.sin(t)) > 1e-6]
    coefficients = _solve(potential, weights, smoothing, constraints)
    for _ in range(CURVATURE_ROUNDS):
        if any(abs(_slope(t) @ coefficients) > 1e-6 for t in targets):
            return None
        soft = [t for t in targets if _curvature(t) @ coefficients < curvature - 1e-6]
        if not soft:
            return coefficients
        constraints += [(_curvature(t), curvature) for t in soft]
        coefficients = _solve(potential, weights, smoothing, constraints)
    return None


def _target_sets(targets: list[tuple[float, float]]) -> list[list[tuple[float, float]]]:
    """Subsets of the targets a six-term series could hold, those covering the most peak height first.

    A target off 0 and 180 degrees stands for a peak and its mirror image.
    """

    def weight(subset: list[tuple[float, float]]) -> float:
        return sum(h * (1 if a in (0.0, 180.0) else 2) for a, h in subset)

    subsets = [list(c) for n in range(len(targets), 0, -1) for c in itertools.combinations(targets, n)]
    subsets = [c for c in subsets if minima_on_circle(c) <= len(MULTIPLICITIES)]
    return sorted(subsets, key=lambda c: -weight(c))


def series_shape(rule: Rule, targets: list[tuple[float, float]], smoothing: float,
                 curvature: float) -> np.ndarray | None:
    """The coefficients (kT) of the fit to the rule's potential of mean force with minima at the targets.

    None where six terms cannot give those minima.
    """
    density = torsion_density(rule)
    potential = -np.log(density)
    weights = density + FLOOR_WEIGHT / GRID.size
    if not targets:
        return _solve(potential, weights, smoothing, [])
    return _constrained_fit(potential, weights, smoothing, np.deg2rad([a for a, _ in targets]), curvature)


def attested_range_kt(rule: Rule) -> float:
    """The energy range of the rule's potential of mean force, in kT."""
    return float(np.ptp(-np.log(torsion_density(rule))))


def _window_shares(density: np.ndarray) -> np.ndarray:
    """For each grid angle, the share of the density within WELL_DISTANCE_DEG of it."""
    return sum(np.roll(density, shift) for shift in range(-WELL_DISTANCE_DEG, WELL_DISTANCE_DEG + 1))


def written_series(coefficients: np.ndarray, scale: float) -> np.ndarray:
    """The energy profile of the row as written (one decimal), in force-constant units."""
    signs, constants, _ = terms(coefficients, scale)
    return (np.array(signs) * np.array(constants)) @ COSINES


def series_minima_deg(series: np.ndarray) -> list[float]:
    return [float(np.rad2deg(GRID[i])) for i in local_minima(series, MIN_SERIES_PROMINENCE)]


def _scaled(shape: np.ndarray, range_kt: float) -> np.ndarray:
    extent = np.ptp(shape @ COSINES)
    return shape * (range_kt / extent) if extent > 0 else shape


def fitted_coefficients(rule: Rule, range_kt: float, scale: float) -> tuple[np.ndarray, float, list[float]]:
    """The rule's coefficients (kT), the smoothing taken, and the major peaks the written row misses.

    Target sets are tried from the one covering the most peak height down; in
    each, the least well curvature, then the least smoothing, whose written
    row has a minimum near every major peak and none where the rule's
    torsions are not found. Where no fit has both, the one that misses the
    least peak height is kept (its smoothing reported as infinite where it
    also holds a minimum the data lack).
    """
    weighted = weighted_major_peaks(rule)
    peaks = [angle for angle, _ in weighted]
    height = dict(weighted)
    supported = _window_shares(torsion_density(rule)) >= MIN_WELL_SHARE
    best: tuple[float, np.ndarray, list[float]] | None = None
    for subset in _target_sets(well_targets(weighted)) + [[]]:
        for curvature in WELL_CURVATURES:
            for smoothing in SMOOTHINGS:
                shape = series_shape(rule, subset, smoothing, curvature)
                if shape is None:
                    break
                coefficients = _scaled(shape, range_kt)
                series = written_series(coefficients, scale)
                missed = peaks_without_minimum(peaks, series_minima_deg(series))
                if not missed and all(supported[i] for i in local_minima(series, MIN_SERIES_PROMINENCE)):
                    return coefficients, float(smoothing), []
                lost = sum(height[p] for p in missed)
                if best is None or lost < best[0]:
                    best = (lost, coefficients, missed)
                if missed:
                    # More smoothing only flattens wells further.
                    break
    assert best is not None
    return best[1], float("inf"), best[2]
