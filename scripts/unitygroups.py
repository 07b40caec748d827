#!/usr/bin/env python3
"""Writes cmake/unity_groups.cmake: which sources compile together.

Usage: unitygroups.py [--check]

A unity build compiles several sources as one, so two sources that define the
same file-local name (a helper in an anonymous namespace, a `static`
function or constant) cannot share a group. The core is grouped by area
(src/<area>); the C++ tests (tests/cpp), which share most of their headers
across areas, are grouped as one area, and so are the binding (src/python) and the
benchmarks (bench).
Besides file-local names, an explicit specialisation (`template <>`) and a
namespace alias at file scope count as names: two files may not specialise
the same template for the same type, nor alias one name to two namespaces.
Aliases (`using X = T;`, `namespace x = y;`) with the same target are one
meaning and may meet. A function that a source alone declares in a named
namespace (or an anonymous one inside it) keeps it apart from sources that
call that name unqualified from inside the namespace and mean an overload
declared around it. A benchmark source that replaces the global allocation
functions compiles alone. Each area's sources are taken in name order, which
keeps files that read the same headers together, and each joins the first
group of its area that holds no clashing name and has room; a file that
would be left alone in a group joins, past the size, the first group it does
not clash with.

Groups are written out rather than computed at configure time, and a run
keeps the groups already written: it drops deleted files, takes out a file
that now clashes with an earlier one of its group, and places the files in
no group; nothing else moves, so a rebuild after adding a file recompiles
only the group that takes it. With --check the script only reports whether
the written groups are current.
"""

import functools
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
OUT = ROOT / "cmake" / "unity_groups.cmake"
# Sources per group. Two groups of an area compiled as one take about three
# quarters of the time of the two apart (the headers, their templates and
# their inline functions are compiled once), while a unit's memory grows
# little past that of its largest file; a test or benchmark source spends
# much of its time in the test framework's headers as well: 32 tests to a
# group take a ninth less time than 16 and peak at about 2.5 GB (the compile
# pool of CMakeLists.txt gives each job 3 GB).
CORE_GROUP_SIZE = 24
TEST_GROUP_SIZE = 32
BINDING_GROUP_SIZE = 16
# How far past its size a group may take files that would otherwise stand
# alone.
OVERFLOW = 4
# Sources compiled with options of their own; CMake keeps those out of any
# group.
ALONE = {"tests/cpp/operations/auto_remap_test.cpp"}
INCLUDE = re.compile(r'^#include\s+"([^"]+)"')
REPLACED_ALLOCATION = re.compile(r"^void\*?\s*operator\s+(new|delete)\b")
# The binding's class declarations specialise its Class template.
CLASS_MACRO = re.compile(r"^BV_PY_CLASS\(\s*([^,]+),")

TYPE = re.compile(r"^(?:template\s*<.*>\s*)?(?:struct|class|enum class|enum|union)\s+(\w+)")
USING = re.compile(r"^using\s+(\w+)\s*=\s*(.*)")
NAMESPACE_ALIAS = re.compile(r"^namespace\s+(\w+)\s*=\s*(.+?);")
SPECIALISED = re.compile(r"^((?:struct|class)\s+\w+\s*<.*?>|[\w:<>,\s*&]+?[\s*&]\w+\s*<.*?>\s*)(?:[:{(]|$)")
USING_DECL = re.compile(r"^using\s+((?:[\w:]*::)?(\w+))\s*;")
VAR = re.compile(r"^(?:static\s+)?(?:inline\s+)?(?:constexpr|const)\s+[\w:<>,\s*&]+?\s(\w+)\s*(?:=|\{|\[)")
FUNC = re.compile(r"^(?:template\s*<.*>\s*)?(?:static\s+)?(?:inline\s+)?(?:constexpr\s+)?[\w:<>,\s*&]+?[\s*&](\w+)\s*\(")
DEFINE = re.compile(r"^#define\s+(\w+)")
UNDEF = re.compile(r"^#undef\s+(\w+)")


@functools.cache
def local_names(path):
    """File-local names a unity group would see twice, each with what it
    names: top-level declarations in anonymous namespaces, `static` ones at
    file scope and macros left defined name something of this file alone; a
    using-directive means the same in every file that writes it; an alias
    names its target (file-local using-declarations: using_declarations)."""
    own = str(path)
    names = {}
    anon = False
    specialisation = False
    for line in path.read_text().splitlines():
        if specialisation and line.strip():
            specialisation = False
            m = SPECIALISED.match(line)
            if m:
                names[specialisation_key(m.group(1))] = own
                continue
        m = CLASS_MACRO.match(line)
        if m:
            names[specialisation_key(f"Class<{m.group(1)}>")] = own
            continue
        if line.strip() == "template <>":
            specialisation = True
            continue
        m = NAMESPACE_ALIAS.match(line)
        if m:
            names[m.group(1)] = "namespace " + " ".join(m.group(2).split()).removeprefix("::")
            continue
        if re.match(r"^namespace\s*\{", line):
            anon = True
            continue
        if anon and re.match(r"^\}\s*//\s*namespace\s*$", line):
            anon = False
            continue
        m = DEFINE.match(line)
        if m:
            names["#" + m.group(1)] = own
            continue
        m = UNDEF.match(line)
        if m:
            names.pop("#" + m.group(1), None)
            continue
        if line.startswith("using namespace"):
            names[line.strip()] = "directive"
            if not re.match(r"using namespace\s+(::)?std\b", line):
                names[DIRECTIVE] = folder_of(path)
            continue
        if USING_DECL.match(line):
            continue  # read with its scope, by using_declarations()
        if not (anon or line.startswith("static ")) or not line or line[0] in " \t}#/":
            continue
        m = USING.match(line)
        if m:
            # An alias spread over lines is compared as this file's own.
            target = m.group(2).strip()
            names[m.group(1)] = "= " + " ".join(target.split()) if target.endswith(";") else own
            continue
        for pattern in (TYPE, VAR, FUNC):
            m = pattern.match(line)
            if m:
                if m.group(1) not in ("if", "for", "while", "return", "switch", "operator"):
                    names[m.group(1)] = own
                break
    return names


# A using-directive of one of our namespaces brings that namespace's names
# into its file's enclosing namespace for the rest of the group, where a
# header of another folder may declare the same name; such a file shares a
# group only with files of its own folder. Each file's names hold its folder
# under FOLDER, so that a group knows the folders it holds.
DIRECTIVE = "#using-directive"
FOLDER = "#folder "


def folder_of(path):
    return path.parent.as_posix()


def specialisation_key(text):
    """A specialisation by its template's name and the last name of its
    first argument, so that one type written with more or less of its
    namespace path is one key."""
    m = re.search(r"(\w+)\s*<\s*([^,>]*)", text)
    return f"template <> {m.group(1)}<{m.group(2).split('::')[-1].strip()}>" if m else "template <> " + text


def header_specialisations(path):
    """The specialisations in the headers `path` reads, each meaning the
    header that declares it: two files reading one header declare its
    specialisations once, a file of the group declaring one again clashes."""
    names = {}
    if path.relative_to(ROOT).parts[:2] != ("src", "python"):
        return names
    core = ROOT / "src"
    for file in sorted(reached(path)):
        if file.is_relative_to(core) and file.suffix == ".hpp":
            header = file.relative_to(core).as_posix()
            for name in local_names(file):
                if name.startswith("template <> "):
                    names[name] = header
    return names


OPENED = re.compile(r"^namespace\s+([\w:]+)\s*\{")
CLOSED = re.compile(r"^\}\s*//\s*namespace\b")


ANONYMOUS = re.compile(r"^namespace\s*\{")
LITERAL = re.compile(r'"(?:[^"\\]|\\.)*"|\'(?:[^\'\\]|\\.)*\'')


@functools.cache
def scoped_lines(path):
    """The lines of `path` outside the lines that open or close a namespace,
    each with the path of the named namespaces open around it ("a::b") and
    whether an anonymous namespace is open around it, and the full paths of
    the named namespaces the file opens at file scope."""
    lines = []
    opened = set()
    stack = []  # None for an anonymous namespace
    # Braces opened since the innermost namespace opened, so that a bare `}`
    # closing it (a short block of forward declarations) is told from one
    # closing a function or class; a commented close is taken as written.
    depths = []
    depth = 0
    for line in path.read_text().splitlines():
        m = OPENED.match(line)
        if m:
            stack.append(m.group(1).removeprefix("::"))
            opened.add("::".join(name for name in stack if name))
            depths.append(depth)
        elif ANONYMOUS.match(line):
            stack.append(None)
            depths.append(depth)
        elif stack and (CLOSED.match(line) or line.strip() == "}" and depth == depths[-1]):
            stack.pop()
            depth = depths.pop()
        else:
            lines.append((line, "::".join(name for name in stack if name), None in stack))
            code = LITERAL.sub("", line).split("//", 1)[0]
            depth += code.count("{") - code.count("}")
    return tuple(lines), frozenset(opened)


def opened_namespaces(path):
    """The full paths of the named namespaces a file opens at file scope."""
    return scoped_lines(path)[1]


@functools.cache
def all_namespaces():
    out = set()
    for tree in ("src", "tests", "bench"):
        for file in (ROOT / tree).rglob("*.[hc]pp") if (ROOT / tree).is_dir() else ():
            out |= opened_namespaces(file)
    return out


@functools.cache
def shadowing_namespaces():
    """Our namespaces nested inside another (P::x) whose last name also names
    one of ours around P (Q::x, Q enclosing P): code in P that writes x::
    means Q::x until it has seen P::x. Each maps to those outer ones."""
    out = {}
    namespaces = all_namespaces()
    for nested in namespaces:
        if nested.count("::") < 2:
            continue
        parent, last = nested.rsplit("::", 1)
        outer = {f"{q}::{last}".removeprefix("::") for q in enclosing(parent)[1:]} & namespaces
        if outer:
            out[nested] = frozenset(outer)
    return out


@functools.cache
def seen_namespaces(path):
    """The full paths of the namespaces `path` and the headers it reads open."""
    seen = set(opened_namespaces(path.resolve()))
    for header in reached(path):
        seen |= opened_namespaces(header)
    return frozenset(seen)


def namespace_names(path):
    """For each shadowing namespace P::x: whether `path` (with the headers it
    reads) sees it, or has code in P (or inside it) that writes x:: and sees
    only an outer Q::x; two files of one group that differ there would read
    x:: differently."""
    seen = seen_namespaces(path)
    names = {}
    for nested, outer in shadowing_namespaces().items():
        parent = nested.rsplit("::", 1)[0]
        if nested in seen:
            names["#shadow " + nested] = "nested"
        elif outer & seen and any(
                scope == parent or scope.startswith(parent + "::")
                for scope in qualifier_scopes(path).get(nested.rsplit("::", 1)[1], ())):
            names["#shadow " + nested] = "outer"
    return names


QUALIFIER = re.compile(r"(?<![\w:])(\w+)::")


@functools.cache
def written_qualifiers(path):
    """For each name that `path` writes at the start of a qualified name
    (x:: but not ::x::), the namespaces its code writes it in."""
    out = {}
    for line, scope, _ in scoped_lines(path)[0]:
        for name in QUALIFIER.findall(LITERAL.sub("", line).split("//", 1)[0]):
            out.setdefault(name, set()).add(scope)
    return out


@functools.cache
def qualifier_scopes(path):
    """written_qualifiers of `path` and of the headers it reads: a header's
    code is compiled where the group first includes it."""
    out = {}
    for file in (path, *reached(path)):
        for name, scopes in written_qualifiers(file).items():
            out.setdefault(name, set()).update(scopes)
    return out


# A function declared in a named namespace N of a .cpp (or in an anonymous
# one inside N) hides, for the rest of its group, every overload of its name
# in the namespaces around N: a
# group mate whose code in N (or inside it) calls that name unqualified and
# means an outer overload would find N's alone. Only names an outer
# namespace also declares, and only calls without a qualifier, count.
HIDES = "#hides "
CALL_NAME = re.compile(r"(?<![\w:.>])(\w+)\s*\(")


@functools.cache
def namespace_functions(path):
    """The functions `path` declares at namespace scope, each as (its
    namespace, its name): those outside any anonymous namespace, and those
    inside one (under the named namespace around it)."""
    named, anonymous = set(), set()
    for line, scope, anon in scoped_lines(path)[0]:
        if not line or line[0] in " \t}#/" or not scope:
            continue
        m = FUNC.match(line)
        if m and m.group(1) not in ("if", "for", "while", "return", "switch", "operator"):
            (anonymous if anon else named).add((scope, m.group(1)))
    return frozenset(named), frozenset(anonymous)


@functools.cache
def hiding_functions():
    """Each function that a .cpp alone declares in a named namespace, or in
    an anonymous one inside it (no header declares it there, so group mates
    see it only through the group), and whose name a header declares in a
    namespace around that one: (namespace, name)."""
    headers = set()
    cpps = set()
    for tree in ("src", "tests", "bench"):
        for file in sorted((ROOT / tree).rglob("*.[hc]pp")) if (ROOT / tree).is_dir() else ():
            named, anonymous = namespace_functions(file)
            if file.suffix == ".hpp":
                headers |= named
            else:
                cpps |= named | anonymous
    return frozenset((scope, name) for scope, name in cpps - headers
                     if any((outer, name) in headers for outer in enclosing(scope)[1:]))


def hiding_names(path):
    """For each hiding function N::f: whether `path` sees it (declares it or
    reads a header that does), or calls f unqualified from N or inside it
    while seeing only overloads around N."""
    candidates = hiding_functions()
    if not candidates:
        return {}
    seen = set()
    for file in (path, *sorted(reached(path))):
        named, anonymous = namespace_functions(file)
        seen |= named | (anonymous if file == path else set())
    names = {}
    wanted = {name for _, name in candidates}
    for line, scope, _ in scoped_lines(path)[0]:
        code = LITERAL.sub("", line).split("//", 1)[0]
        for called in CALL_NAME.findall(code):
            if called not in wanted:
                continue
            for nested in enclosing(scope):
                if (nested, called) not in candidates:
                    continue
                if (nested, called) not in seen and any(
                        (outer, called) in seen for outer in enclosing(nested)[1:]):
                    names.setdefault(f"{HIDES}{nested}::{called}", "outer")
    for scope, name in candidates & seen:
        names[f"{HIDES}{scope}::{name}"] = "declared"
    return names


def below_project(path):
    """A full namespace path without the project's namespace, so that one
    entity reads alike however much of its path a file wrote."""
    return path.removeprefix("brevantis::") if path != "brevantis" else ""


def enclosing(scope):
    """`scope` and every namespace around it, innermost first, ending with
    the global namespace ("")."""
    parts = scope.split("::") if scope else []
    return ["::".join(parts[:n]) for n in range(len(parts), -1, -1)]


def resolved(target, scope, namespaces):
    """The entity `target` names when written in `scope`, as a path below
    the project's namespace: its first name is looked up from the innermost
    enclosing namespace out, among `namespaces`. A target whose first name
    is no namespace there stays as written."""
    if target.startswith("::"):
        return below_project(target[2:])
    first = target.split("::", 1)[0]
    for outer in enclosing(scope):
        if f"{outer}::{first}".removeprefix("::") in namespaces:
            return below_project(f"{outer}::{target}".removeprefix("::"))
    return below_project(target)


TYPE_KEY = "#type "


@functools.cache
def using_declarations(path):
    """A file-local using-declaration (`using a::b;` in an anonymous
    namespace, which the group then shares) names its entity under its
    name, as a helper of that name would, and under the name in its scope
    and in every namespace around it: there it hides, or meets, a type a
    group mate's header declares by that name (see header_types)."""
    names = {}
    namespaces = seen_namespaces(path)
    for line, scope, anon in scoped_lines(path)[0]:
        m = USING_DECL.match(line)
        if m and anon:
            entity = resolved(m.group(1), scope, namespaces)
            names[m.group(2)] = entity
            for outer in enclosing(scope):
                names[f"{TYPE_KEY}{outer}::{m.group(2)}"] = entity
    return names


@functools.cache
def declared_names():
    """The names that a file-local using-declaration somewhere brings in."""
    out = set()
    for tree in ("src", "tests", "bench"):
        for file in (ROOT / tree).rglob("*.cpp") if (ROOT / tree).is_dir() else ():
            out |= {name for name in using_declarations(file) if not name.startswith(TYPE_KEY)}
    return out


@functools.cache
def header_type_names(header):
    """The types (and aliases) a header declares at namespace scope, each
    under its name in its namespace, meaning its path below the project's
    namespace."""
    out = {}
    for line, scope, _ in scoped_lines(header)[0]:
        m = TYPE.match(line) or USING.match(line)
        if m:
            full = f"{scope}::{m.group(1)}".removeprefix("::")
            out[m.group(1)] = (f"{TYPE_KEY}{scope}::{m.group(1)}", below_project(full))
    return out


def header_types(path):
    """Of the names that file-local using-declarations bring in, the types
    that the headers `path` reads declare. A using-declaration of another
    entity clashes with such a type only where it is written in the type's
    namespace or one inside it, where it would meet or hide the type; types
    of one name in unrelated namespaces, and one entity however spelt, meet
    freely."""
    names = {}
    wanted = declared_names()
    for header in sorted(reached(path)):
        names |= {key: full for name, (key, full) in header_type_names(header).items() if name in wanted}
    return names


def file_names(path):
    """The names a file brings to its group; a copy, since a group's held
    names grow from the first file's."""
    return dict(known_names(path))


@functools.cache
def known_names(path):
    # A file's own using-declaration wins over the headers it reads.
    return (header_types(path) | local_names(path) | using_declarations(path) | header_specialisations(path)
            | namespace_names(path) | hiding_names(path)
            | {FOLDER + folder_of(path): "folder"})


def clash(names, held):
    """Whether a file's names meet names of its group that stand for
    something else, or a file of a using-directive would meet a file of
    another folder."""
    if any(held.get(name, meaning) != meaning for name, meaning in names.items() if name != DIRECTIVE):
        return True
    folders = {name for name in held if name.startswith(FOLDER)}
    own = {name for name in names if name.startswith(FOLDER)}
    if DIRECTIVE in names and folders - own or DIRECTIVE in held and own - folders:
        return True
    return DIRECTIVE in names and held.get(DIRECTIVE, names[DIRECTIVE]) != names[DIRECTIVE]


@functools.cache
def header_file(folder, name):
    """The file an include name stands for, read from `folder`: a core
    header, else one beside the reader (a test's own headers)."""
    for header in (ROOT / "src" / name, folder / name):
        if header.exists():
            # Resolved once here, so that a header reached through ../ is
            # one file to every rule and every cache.
            return header.resolve()
    return None


@functools.cache
def direct_includes(path):
    """The headers of ours that `path` includes itself."""
    out = []
    for line in path.read_text().splitlines():
        m = INCLUDE.match(line)
        if m:
            header = header_file(path.parent, m.group(1))
            if header is not None:
                out.append(header)
    return tuple(out)


@functools.cache
def reached(path):
    """The headers of ours `path` reads, directly or through others; found
    once per file, since every rule asks for them."""
    seen = set()
    stack = list(direct_includes(path))
    while stack:
        header = stack.pop()
        if header in seen:
            continue
        seen.add(header)
        stack.extend(direct_includes(header))
    return frozenset(seen)


def written_groups():
    """The groups of the current cmake/unity_groups.cmake, by name."""
    out = {}
    if not OUT.exists():
        return out
    name = None
    for line in OUT.read_text().splitlines():
        m = re.match(r"^brevantis_unity_group\((\w+)", line)
        if m:
            name = m.group(1)
            out[name] = []
        elif line.strip() == ")":
            name = None
        elif name and line.strip():
            out[name].append(ROOT / line.strip())
    return out


def areas():
    """Each area to group: its group-name prefix, its sources in name order
    and the size of its groups."""
    src = ROOT / "src"
    for area in sorted(p for p in src.iterdir() if p.is_dir() and p.name != "python"):
        yield area.name, sorted(area.rglob("*.cpp")), CORE_GROUP_SIZE
    if (src / "python").is_dir():
        yield "python", sorted((src / "python").rglob("*.cpp")), BINDING_GROUP_SIZE
    tests = sorted((ROOT / "tests" / "cpp").rglob("*.cpp"))
    yield "tests", [f for f in tests if f.relative_to(ROOT).as_posix() not in ALONE], TEST_GROUP_SIZE
    if (ROOT / "bench").is_dir():
        bench = sorted((ROOT / "bench").glob("*.cpp"))
        yield "bench", [f for f in bench if not replaces_allocation(f)], TEST_GROUP_SIZE


def replaces_allocation(path):
    """Whether `path` replaces the global allocation functions: compiled with
    their callers, g++ inlines the replacement and reports each delete as
    mismatched with its new."""
    return any(REPLACED_ALLOCATION.match(line) for line in path.read_text().splitlines())


def groups():
    out = []
    written = written_groups()
    for prefix, sources, size in areas():
        area_groups = []  # [name, files, names]
        placed = set()
        for name, files in sorted(written.items()):
            if not name.startswith(prefix + "_") or not name[len(prefix) + 1:].isdigit():
                continue
            group = [name, [], {}]
            for src in files:
                if src not in sources or src in placed:
                    continue
                names = file_names(src)
                if clash(names, group[2]):
                    continue
                group[1].append(src)
                group[2] |= names
                placed.add(src)
            area_groups.append(group)
        used = {g[0] for g in area_groups}
        for src in sources:
            if src in placed:
                continue
            # A group holds the names its files define; a file joins a group
            # when none of its own names meets them.
            names = file_names(src)
            for _, files, held in area_groups:
                if len(files) < size and not clash(names, held):
                    files.append(src)
                    held |= names
                    break
            else:
                index = 0
                while f"{prefix}_{index}" in used:
                    index += 1
                used.add(f"{prefix}_{index}")
                area_groups.append([f"{prefix}_{index}", [src], names])
        place_alone_files(area_groups, size + OVERFLOW)
        for name, files, _ in sorted(area_groups, key=lambda g: int(g[0].rsplit("_", 1)[1])):
            if len(files) > 1:
                out.append((name, files))
    return out


def place_alone_files(area_groups, limit):
    """Moves the file of each one-file group into the first larger group it
    does not clash with, up to `limit` files, so that no source is left out
    of grouping for want of room."""
    for group in area_groups:
        if len(group[1]) != 1:
            continue
        src = group[1][0]
        names = file_names(src)
        for other in area_groups:
            if other is not group and 1 < len(other[1]) < limit and not clash(names, other[2]):
                other[1].append(src)
                other[2] |= names
                group[1].clear()
                break


def render():
    lines = ["# Generated by scripts/unitygroups.py; run it again after adding sources or file-local helpers.",
             "# brevantis_unity_group(NAME SOURCE...) compiles the sources of one group as one."]
    for name, files in groups():
        lines.append(f"brevantis_unity_group({name}")
        lines.extend(f"  {f.relative_to(ROOT).as_posix()}" for f in files)
        lines.append(")")
    return "\n".join(lines) + "\n"


def main(argv):
    text = render()
    if "--check" in argv[1:]:
        current = OUT.read_text() if OUT.exists() else ""
        if current != text:
            print("unitygroups: cmake/unity_groups.cmake is out of date; run scripts/unitygroups.py", file=sys.stderr)
            return 1
        return 0
    if not OUT.exists() or OUT.read_text() != text:
        OUT.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
