"""The torsion library's rules, read from its XML file in first-match order."""

from __future__ import annotations

import dataclasses
import xml.etree.ElementTree as ET
from pathlib import Path

import numpy as np

from rule_smarts import is_fallback

HISTOGRAM_BINS = 36


@dataclasses.dataclass
class Angle:
    value: float  # degrees
    tolerance1: float
    tolerance2: float
    score: float


@dataclasses.dataclass
class Rule:
    pattern: str
    angles: list[Angle]
    # Counts of the torsion in 10-degree bins from -180 degrees, and the same
    # data in bins shifted by 5 degrees (from -175); None where the library
    # has no histogram.
    histogram: np.ndarray | None
    histogram_shifted: np.ndarray | None
    category: str  # the path of category names, for reports
    contexts: list[str]  # the patterns of the enclosing categories, outermost first


def _counts(element: ET.Element | None) -> np.ndarray | None:
    if element is None:
        return None
    counts = np.array([float(b.get("count")) for b in element.iter("bin")])
    if counts.size != HISTOGRAM_BINS or np.any(counts < 0) or not np.all(np.isfinite(counts)):
        raise ValueError(f"histogram with {counts.size} bins or a count that is negative or not finite")
    return counts


def _rule(element: ET.Element, category: str, contexts: list[str]) -> Rule:
    angles = [
        Angle(float(a.get("value")), float(a.get("tolerance1")), float(a.get("tolerance2")), float(a.get("score")))
        for a in element.iter("angle")
    ]
    return Rule(
        pattern=element.get("pattern").strip(),
        angles=angles,
        histogram=_counts(element.find("histogram")),
        histogram_shifted=_counts(element.find("histogram_shifted")),
        category=category,
        contexts=contexts,
    )


def top_level_categories(path: Path) -> list[str]:
    return [c.get("name") for c in ET.parse(path).getroot().findall("category")]


def read_library(path: Path, category_order: list[str] | None = None) -> list[Rule]:
    """The library's rules in first-match order.

    A category is tried as a whole before the next one, its rules in the
    library's order. Where a category also holds sub-categories, its specific
    rules come first, then the sub-categories (each narrower than the
    category), then its catch-all rules, which would otherwise claim every bond
    a sub-category is there to describe.

    The top-level categories are taken in category_order (by name) where it
    names them all: they split the bonds by the elements of the central atoms,
    all but the last, catch-all one, so that their order changes no match.
    """

    def entry(element: ET.Element, name: str, contexts: list[str]) -> tuple[ET.Element, str, list[str], bool]:
        pattern = (element.get("pattern") or "").strip()
        return element, name, contexts + [pattern] if pattern else contexts, False

    rules: list[Rule] = []
    # Explicit stack of (category, its path of names, its and its ancestors'
    # patterns, whether only its catch-all rules remain).
    root = ET.parse(path).getroot()
    stack = [entry(root, "", [])]
    while stack:
        element, name, contexts, fallbacks_only = stack.pop()
        own = [_rule(r, name, contexts) for r in element.findall("rule")]
        subcategories = element.findall("category")
        if element is root and category_order and all(c.get("name") in category_order for c in subcategories):
            subcategories.sort(key=lambda c: category_order.index(c.get("name")))
        if fallbacks_only:
            rules.extend(r for r in own if is_fallback(r.pattern))
        elif not subcategories:
            rules.extend(own)
        else:
            rules.extend(r for r in own if not is_fallback(r.pattern))
            stack.append((element, name, contexts, True))
            for sub in reversed(subcategories):
                stack.append(entry(sub, f"{name}/{sub.get('name') or sub.get('pattern')}", contexts))
    return rules
