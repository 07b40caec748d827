"""The peaks of a rule's torsion distribution that its series must give a minimum.

A major peak is a local maximum of the mirror-averaged distribution, on
5-degree cells, that reaches MAJOR_SHARE of the highest cell and, for a
histogram, stands out of counting noise: it rises above the valley that
parts it from higher ground by NOISE_SIGMAS standard deviations of its own
count (Poisson). Peaks of the expert's angles carry no noise.
"""

from __future__ import annotations

import numpy as np

from fourier_fit import histogram_density, peak_density
from torsion_library import Rule

CELL_DEG = 5
CELLS = 360 // CELL_DEG
MAJOR_SHARE = 0.10
NOISE_SIGMAS = 2.0
# A minimum of the series counts for a peak within this angle of it; two
# peaks closer than twice it share one minimum between them.
PEAK_REACH_DEG = 15.0


def _cells(density: np.ndarray) -> np.ndarray:
    mirrored = 0.5 * (density + density[::-1])
    return mirrored.reshape(CELLS, -1).sum(axis=1)


def _prominence(cells: np.ndarray, i: int) -> float:
    """How far cell i stands above the lower of the two valleys that part it from higher cells."""
    depth = np.inf
    for step in (1, -1):
        lowest, j = cells[i], i
        for _ in range(CELLS - 1):
            j = (j + step) % CELLS
            if cells[j] > cells[i]:
                break
            lowest = min(lowest, cells[j])
        depth = min(depth, cells[i] - lowest)
    return float(depth)


def major_peaks(rule: Rule) -> list[float]:
    """Angles (degrees, both signs) of the rule's major peaks."""
    return [angle for angle, _ in weighted_major_peaks(rule)]


def weighted_major_peaks(rule: Rule) -> list[tuple[float, float]]:
    """(angle, height) of the rule's major peaks, heights as shares of the highest."""
    if rule.histogram is not None and rule.histogram.sum() > 0:
        # Counts in a 10-degree window at each cell, the resolution of the histograms.
        cells = _cells(histogram_density(rule.histogram, rule.histogram_shifted)) * rule.histogram.sum() * 2

        def noise(height: float) -> float:
            return NOISE_SIGMAS * np.sqrt(height)
    else:
        cells = _cells(peak_density(rule))

        def noise(height: float) -> float:
            return 1e-9 * height

    top = cells.max()
    found = []
    for i in range(CELLS):
        if cells[i] >= MAJOR_SHARE * top and cells[i] > cells[i - 1] and cells[i] >= cells[(i + 1) % CELLS]:
            if _prominence(cells, i) >= noise(cells[i]):
                found.append((-180.0 + CELL_DEG * (i + 0.5 + _vertex_offset(cells, i)), float(cells[i] / top)))
    return found


def _vertex_offset(cells: np.ndarray, i: int) -> float:
    """Where, in cells from cell i's centre, the parabola through it and its neighbours peaks (within half a cell).

    Embedded torsions settle at the series' minima, so a minimum put at a
    cell centre would sit up to half a cell off the peak.
    """
    left, right = cells[i - 1], cells[(i + 1) % CELLS]
    bend = left - 2.0 * cells[i] + right
    return 0.0 if bend >= 0 else float(np.clip(0.5 * (left - right) / bend, -0.5, 0.5))


def well_targets(peaks: list[tuple[float, float]]) -> list[tuple[float, float]]:
    """(angle in [0, 180], height) where the series is to have its minima, so that every peak has one within reach.

    The series is even, so a peak and its mirror image share a minimum, and a
    peak within reach of 0 or 180 degrees takes its minimum there. Two peaks
    within twice the reach of each other get one minimum half-way, and a peak
    that close to 0 or 180 degrees (but not within reach) two mirror-image
    minima half-way to it instead of one at 0 or 180.
    """
    folded: dict[float, float] = {}
    for angle, height in peaks:
        a = min(abs(angle), 180.0)
        a = 0.0 if a <= PEAK_REACH_DEG else 180.0 if a >= 180.0 - PEAK_REACH_DEG else a
        folded[a] = max(height, folded.get(a, 0.0))
    ordered = sorted(folded.items())
    targets, i = [], 0
    while i < len(ordered):
        (p, hp) = ordered[i]
        if i + 1 < len(ordered) and ordered[i + 1][0] - p <= 2 * PEAK_REACH_DEG:
            q, hq = ordered[i + 1]
            targets.append((0.5 * (p + q), max(hp, hq)))
            i += 2
            continue
        targets.append((p, hp))
        i += 1
    return targets


def minima_on_circle(targets: list[tuple[float, float]]) -> int:
    """How many minima the targets ask of the series over the full circle."""
    return sum(1 if a in (0.0, 180.0) else 2 for a, _ in targets)


def peaks_without_minimum(peaks: list[float], minima_deg: list[float]) -> list[float]:
    """The peaks that have no minimum within reach."""

    def apart(a: float, b: float) -> float:
        return abs((a - b + 180.0) % 360.0 - 180.0)

    return [p for p in peaks if not any(apart(p, m) <= PEAK_REACH_DEG for m in minima_deg)]

