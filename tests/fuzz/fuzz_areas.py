#!/usr/bin/env python3
"""Prints, for each fuzz target, the areas of src/ its code can reach.

An area reaches the areas whose headers its sources include, and so on down;
a fuzz target links the objects of those areas alone, so that building one
target compiles only the part of the core it exercises.

usage: fuzz_areas.py SRC_DIR AREA... -- FUZZ_SOURCE...
Output: one line per target, "name area,area,..." with the areas lowest first.
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.M)
TABLE_INCLUDE = re.compile(r'"([a-z_]+)/[\w/]+\.hpp"')


def included_areas(path: Path, areas):
    pattern = TABLE_INCLUDE if path.suffix == ".toml" else INCLUDE
    return {m.group(1) for m in pattern.finditer(path.read_text()) if m.group(1) in areas}


def area_graph(src: Path, areas):
    graph = {area: set() for area in areas}
    for area in areas:
        for path in (src / area).rglob("*"):
            if path.suffix in (".hpp", ".cpp", ".toml"):
                graph[area] |= included_areas(path, areas)
    return graph


def reached(start, graph):
    seen, todo = set(), list(start)
    while todo:
        area = todo.pop()
        if area not in seen:
            seen.add(area)
            todo.extend(graph[area])
    return seen


def main():
    args = sys.argv[1:]
    split = args.index("--")
    src, areas, sources = Path(args[0]), args[1:split], [Path(p) for p in args[split + 1:]]
    graph = area_graph(src, areas)
    for source in sources:
        needed = reached(included_areas(source, set(areas)), graph)
        print(source.stem, ",".join(a for a in areas if a in needed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
