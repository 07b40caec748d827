#!/usr/bin/env python3
"""Fails when a source includes a header of an area above its own.

The areas are layered lowest first; an area may include its own headers and
those of the areas listed before it. CMake links each area's objects only to
the areas below it, and this check makes a wrong-way include fail the build
as well, before it can turn into a cycle.
"""
import re
import sys
from pathlib import Path

LAYERS = ["support", "ringdecomposer", "elements", "model", "rings", "matrices", "paths", "valence", "canon",
          "kekulize", "aromaticity", "stereo", "sanitize", "hydrogens", "fragments", "scaffolds", "smiles", "smarts",
          "search", "mcs", "reactions", "tautomers", "cip", "depict", "draw", "formats", "inchi", "archive", "bio", "fingerprints", "avalon", "descriptors", "forcefield", "mmff", "conformers", "alignment", "batch", "operations",
          "python"]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.M)
# Error tables name the headers their generated classes include.
TABLE_INCLUDE = re.compile(r'"([a-z_]+)/[\w/]+\.hpp"')


def violations(src: Path):
    rank = {area: i for i, area in enumerate(LAYERS)}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".hpp", ".cpp", ".toml"):
            continue
        area = path.relative_to(src).parts[0]
        if area not in rank:
            yield f"{path}: folder '{area}' is not in the layer list of scripts/checklayers.py"
            continue
        pattern = TABLE_INCLUDE if path.suffix == ".toml" else INCLUDE
        for m in pattern.finditer(path.read_text()):
            target = m.group(1)
            if target in rank and rank[target] > rank[area]:
                yield f"{path}: area '{area}' includes '{m.group(1)}/', which lies above it"


def main():
    if sys.argv[1:] == ["--areas"]:
        print(" ".join(LAYERS))
        return 0
    src = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "src")
    found = list(violations(src))
    for line in found:
        print(line, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
