#!/usr/bin/env python3
"""Prints, for each fuzz target, the parts of src/ its code can reach.

An area reaches the areas whose headers its sources include, and so on down;
a fuzz target links the objects of those areas alone, so that building one
target compiles only the part of the core it exercises.

A split area (--split) is taken file by file instead: the top area is a
facade whose objects include every area below it, while a reader's target
calls a handful of its files. Of a split area a target compiles the files its
includes reach (a header brings the sources of its folder that include it, an
error table its generated classes) and links the areas those files include.
A split area that a linked area includes is linked whole.

usage: fuzz_areas.py SRC_DIR [--split AREA]... AREA... -- FUZZ_SOURCE...
Output: one line per target, "name item,item,...": the areas lowest first,
then the files of split areas it compiles as paths relative to SRC_DIR (an
error table .toml stands for its generated source).
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"(([a-z_]+)/[\w/]+\.hpp)"', re.M)
TABLE_INCLUDE = re.compile(r'"(([a-z_]+)/[\w/]+\.hpp)"')


def includes(path: Path):
    """(header path, area) for each core header the file includes."""
    pattern = TABLE_INCLUDE if path.suffix == ".toml" else INCLUDE
    return [(m.group(1), m.group(2)) for m in pattern.finditer(path.read_text())]


def included_areas(path: Path, areas):
    return {area for _, area in includes(path) if area in areas}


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


def split_files(source: Path, src: Path, areas, split):
    """The files of split areas the source reaches, and the other areas they include."""
    files, linked, todo = set(), set(), [source]
    while todo:
        for header, area in includes(todo.pop()):
            if area not in areas:
                continue
            if area not in split:
                linked.add(area)
                continue
            for path in header_files(src, header):
                if path not in files:
                    files.add(path)
                    todo.append(path)
    return files, linked


def header_files(src: Path, header: str):
    """The header, its error table if it is generated, and the sources of its folder that include it."""
    path = src / header
    found = [p for p in (path, path.with_suffix(".toml")) if p.exists()]
    if path.parent.is_dir():
        found += [p for p in sorted(path.parent.glob("*.cpp")) if header in {h for h, _ in includes(p)}]
    return found


def main():
    args = sys.argv[1:]
    split_at = args.index("--")
    src, sources = Path(args[0]), [Path(p) for p in args[split_at + 1:]]
    split, areas, rest = set(), [], iter(args[1:split_at])
    for arg in rest:
        if arg == "--split":
            split.add(next(rest))
        else:
            areas.append(arg)
    graph = area_graph(src, areas)
    for source in sources:
        files, linked = split_files(source, src, set(areas), split)
        needed = reached(linked, graph)
        compiled = sorted(str(f.relative_to(src)) for f in files
                          if f.suffix in (".cpp", ".toml") and f.relative_to(src).parts[0] not in needed)
        print(source.stem, ",".join([a for a in areas if a in needed] + compiled))
    return 0


if __name__ == "__main__":
    sys.exit(main())
