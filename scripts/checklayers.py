#!/usr/bin/env python3
"""Fails when a source includes a header of an area it does not declare.

Each area of src/ declares the areas it uses in cmake/areas.cmake, one call
`brevantis_area(NAME USES a b c)` per area; CMake links each area's objects to
those areas alone, and this check reads the same calls. An area may include
its own headers and those of the areas it declares, in any spelling of the
include ("x/...", "../x/...", <x/...>). The declared uses must name known
areas and form no cycle, and every folder of src/ must be declared.

The layer table of docs/map.md is generated from the same calls, with the
"#:" lines above each call saying what the area holds.

usage: checklayers.py [SRC_DIR]          check the tree
       checklayers.py --derive [SRC_DIR] print the calls the includes call for
       checklayers.py --check-map        fail when docs/map.md's layer table is stale
       checklayers.py --write-map        write that table from cmake/areas.cmake
"""
import os
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DECLARATIONS = ROOT / "cmake" / "areas.cmake"
MAP = ROOT / "docs" / "map.md"
MAP_BEGIN = "<!-- layer table: written by scripts/checklayers.py --write-map from cmake/areas.cmake -->"
MAP_END = "<!-- end of layer table -->"

DECLARATION = re.compile(r"^\s*brevantis_area\(\s*([a-z_]+)((?:\s+[A-Za-z_]+)*)\s*\)", re.M)
INCLUDE = re.compile(r'^\s*#\s*include\s*(["<])([^">]+)[">]', re.M)
# Error tables name the headers their generated classes include.
CALL_START = re.compile(r"^\s*brevantis_area\(\s*([a-z_]+)")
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


def read_descriptions(text: str):
    """{area: what it holds}, from the "#:" comment lines just above its call."""
    found = {}
    lines = text.splitlines()
    for i, line in enumerate(lines):
        m = CALL_START.match(line)
        if not m:
            continue
        said, k = [], i - 1
        while k >= 0 and lines[k].lstrip().startswith("#:"):
            said.insert(0, lines[k].lstrip()[2:].strip())
            k -= 1
        found[m.group(1)] = " ".join(said)
    return found


def levels(uses):
    """{area: its level}: 0 for an area that uses none, else one above the highest it uses."""
    level = {}
    for start in uses:
        stack = [start]
        while stack:
            area = stack[-1]
            pending = [u for u in uses[area] if u not in level and u in uses]
            if pending:
                stack.extend(pending)
                continue
            stack.pop()
            level[area] = 1 + max((level[u] for u in uses[area] if u in uses), default=-1)
    return level


def layer_table(uses, descriptions):
    """The Markdown table of areas by level, each with what it holds and uses."""
    level = levels(uses)
    rows = ["| level | area | what it holds | uses |", "|---|---|---|---|"]
    for area in sorted(uses, key=lambda a: (level[a], a)):
        used = ", ".join(f"`{u}`" for u in sorted(uses[area])) or "nothing"
        rows.append(f"| {level[area]} | `{area}` | {descriptions.get(area, '')} | {used} |")
    return "\n".join(rows)


def map_with_table(text: str, table: str) -> str:
    """The map's text with the table between its markers replaced; ValueError without markers."""
    begin, end = text.find(MAP_BEGIN), text.find(MAP_END)
    if begin < 0 or end < begin:
        raise ValueError("the markers of the layer table are missing")
    return text[:begin + len(MAP_BEGIN)] + "\n" + table + "\n" + text[end:]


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


def without_comments(text: str) -> str:
    """The text as the preprocessor sees its directives: spliced lines joined,
    each comment replaced by a space (keeping the line feeds a block comment
    spans), string and character literals left whole."""
    text = text.replace("\\\n", "")
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
            out.append(" ")
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end) + " ")
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def included_areas(path: Path, src: Path, areas):
    """(area, spelling) for each include of the file that reaches a header of an area of src/."""
    text = path.read_text()
    if path.suffix == ".toml":
        found = [('"', m.group(1)) for m in TABLE_INCLUDE.finditer(text)]
    else:
        found = [(m.group(1), m.group(2)) for m in INCLUDE.finditer(without_comments(text))]
    for delimiter, name in found:
        target = resolve(path, src, delimiter, name)
        if target and target in areas:
            yield target, name


def resolve(path: Path, src: Path, delimiter: str, name: str):
    """The area a spelled include lands in, or None when it lands outside src/.

    The header is looked up as the compiler looks it up: a quoted include
    beside the including file first, then (and for <...> only) rooted at
    src/. The file system resolves the spelling, so a ".." after a folder
    that does not exist finds nothing, as it does for the compiler. A header
    found in neither place is a generated one, rooted in the folder that
    mirrors src/.
    """
    roots = ([path.parent] if delimiter == '"' else []) + [src]
    for root in roots:
        candidate = os.path.join(root, name)
        if os.path.isfile(candidate):
            return area_of(Path(os.path.realpath(candidate)), src)
    parts = os.path.normpath(name).split(os.sep)
    if len(parts) < 2 or parts[0] in (os.curdir, os.pardir):
        return None
    return parts[0]


def area_of(target: Path, src: Path):
    """The area of src/ that holds a file, or None for a file outside src/."""
    try:
        parts = target.relative_to(src.resolve()).parts
    except ValueError:
        return None
    return parts[0] if len(parts) > 1 else None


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
    try:
        uses = read_declarations(DECLARATIONS.read_text())
    except ValueError as fault:
        print(f"cmake/areas.cmake: {fault}", file=sys.stderr)
        return 1
    if argv[:1] in (["--check-map"], ["--write-map"]):
        if find_cycle(uses):
            print("cmake/areas.cmake: the declared uses form a cycle", file=sys.stderr)
            return 1
        text = MAP.read_text()
        try:
            wanted = map_with_table(text, layer_table(uses, read_descriptions(DECLARATIONS.read_text())))
        except ValueError as fault:
            print(f"docs/map.md: {fault}", file=sys.stderr)
            return 1
        if argv[0] == "--write-map":
            MAP.write_text(wanted)
            return 0
        if wanted != text:
            print("docs/map.md: the layer table differs from cmake/areas.cmake; "
                  "run scripts/checklayers.py --write-map", file=sys.stderr)
            return 1
        return 0
    src = Path(argv[0]) if argv else ROOT / "src"
    found = list(violations(src, uses))
    for line in found:
        print(line, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
