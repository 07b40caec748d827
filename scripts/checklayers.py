#!/usr/bin/env python3
"""Fails when a source includes a header of an area it does not declare.

Each area of src/ declares the areas it uses in cmake/areas.cmake, one call
`brevantis_area(NAME USES a b c)` per area; CMake links each area's objects to
those areas alone, and this check reads the same calls. An area may include
its own headers and those of the areas it declares, in any spelling of the
include ("x/...", "../x/...", <x/...>). The declared uses must name known
areas and form no cycle, and every folder of src/ must be declared.

usage: checklayers.py [SRC_DIR]          check the tree
       checklayers.py --derive [SRC_DIR] print the calls the includes call for
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DECLARATIONS = ROOT / "cmake" / "areas.cmake"

DECLARATION = re.compile(r"^\s*brevantis_area\(\s*([a-z_]+)((?:\s+[A-Za-z_]+)*)\s*\)", re.M)
INCLUDE = re.compile(r'^\s*#\s*include\s*(["<])([^">]+)[">]', re.M)
# Error tables name the headers their generated classes include.
TABLE_INCLUDE = re.compile(r'"([a-z_]+/[\w/]+\.hpp)"')


def read_declarations(text: str):
    """{area: [used areas]} in the order of the calls; a malformed call raises ValueError."""
    uses = {}
    for m in DECLARATION.finditer(text):
        name, words = m.group(1), m.group(2).split()
        if words and words[0] != "USES":
            raise ValueError(f"brevantis_area({name} ...): expected USES, found '{words[0]}'")
        if name in uses:
            raise ValueError(f"area '{name}' is declared twice")
        uses[name] = words[1:]
    return uses


def declaration_faults(uses):
    for area, used in uses.items():
        for other in used:
            if other not in uses:
                yield f"area '{area}' uses '{other}', which is not declared"
            elif other == area:
                yield f"area '{area}' lists itself among its uses"
    cycle = find_cycle(uses)
    if cycle:
        yield "the declared uses form a cycle: " + " -> ".join(cycle)


def find_cycle(uses):
    """One cycle of the graph as a closed path of areas, or None (iterative depth-first search)."""
    state = {}  # 1 on the current path, 2 finished
    for start in uses:
        if start in state:
            continue
        path, stack = [start], [iter(uses[start])]
        state[start] = 1
        while stack:
            nxt = next(stack[-1], None)
            if nxt is None:
                state[path.pop()] = 2
                stack.pop()
            elif nxt not in uses or state.get(nxt) == 2:
                continue
            elif state.get(nxt) == 1:
                return path[path.index(nxt):] + [nxt]
            else:
                state[nxt] = 1
                path.append(nxt)
                stack.append(iter(uses[nxt]))
    return None


def included_areas(path: Path, src: Path, areas):
    """(area, spelling) for each include of the file that reaches a header of an area of src/."""
    text = path.read_text()
    if path.suffix == ".toml":
        found = [('"', m.group(1)) for m in TABLE_INCLUDE.finditer(text)]
    else:
        found = [(m.group(1), m.group(2)) for m in INCLUDE.finditer(text)]
    for delimiter, name in found:
        target = resolve(path, src, delimiter, name)
        if target and target in areas:
            yield target, name


def resolve(path: Path, src: Path, delimiter: str, name: str):
    """The area a spelled include lands in, or None when it lands outside src/.

    A quoted include is looked up beside the including file first, as the
    compiler does; otherwise (and for <...>) it is rooted at src/, or at the
    generated folder that mirrors it.
    """
    if delimiter == '"':
        beside = (path.parent / name).resolve()
        if beside.exists() or name.startswith("."):
            try:
                return beside.relative_to(src.resolve()).parts[0]
            except ValueError:
                return None
    first = name.split("/")[0]
    return first if "/" in name else None


def sources(src: Path):
    for path in sorted(src.rglob("*")):
        if path.suffix in (".hpp", ".cpp", ".toml") and path.is_file():
            yield path


def violations(src: Path, uses):
    yield from declaration_faults(uses)
    for folder in sorted(p.name for p in src.iterdir() if p.is_dir()):
        if folder not in uses:
            yield f"folder '{folder}' of src/ is not declared in cmake/areas.cmake"
    for path in sources(src):
        area = path.relative_to(src).parts[0]
        if area not in uses:
            continue
        allowed = {area, *uses[area]}
        for target, name in included_areas(path, src, uses):
            if target not in allowed:
                yield f"{path}: area '{area}' includes '{name}' of area '{target}', which it does not declare"


def derived_uses(src: Path):
    """{area: sorted areas its files include}, read from the tree."""
    areas = {p.name for p in src.iterdir() if p.is_dir()}
    uses = {area: set() for area in areas}
    for path in sources(src):
        area = path.relative_to(src).parts[0]
        for target, _ in included_areas(path, src, areas):
            if target != area:
                uses[area].add(target)
    return {area: sorted(used) for area, used in uses.items()}


def declaration(area, used, width=110):
    """The brevantis_area call for an area, wrapped to the width."""
    words = ["USES", *used] if used else []
    lines, line = [], f"brevantis_area({area}"
    for word in words:
        if len(line) + 1 + len(word) > width:
            lines.append(line)
            line = " " * len("brevantis_area(") + word
        else:
            line += " " + word
    return "\n".join(lines + [line + ")"])


def main(argv):
    if argv[:1] == ["--derive"]:
        uses = derived_uses(Path(argv[1]) if len(argv) > 1 else ROOT / "src")
        for area in sorted(uses):
            print(declaration(area, uses[area]))
        return 0
    src = Path(argv[0]) if argv else ROOT / "src"
    try:
        uses = read_declarations(DECLARATIONS.read_text())
    except ValueError as fault:
        print(f"cmake/areas.cmake: {fault}", file=sys.stderr)
        return 1
    found = list(violations(src, uses))
    for line in found:
        print(line, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
