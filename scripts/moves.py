#!/usr/bin/env python3
"""Applies the move table (scripts/moves.toml) to the tree.

Usage: moves.py [--dry-run] [--no-format] [--table FILE] [--root DIR]

The table splits one area of src/ (`from`) into areas of their own. Its rows:
- [files]: `"old/path" = "new/path"`, relative to the checkout. Each file
  is moved (`git mv` in a git checkout); an error table `x_errors.toml`
  takes its generated header and source (`x_errors.hpp`, `.cpp`) along.
- [names]: `Name = "area"`: a name qualified by the old area's namespace
  (`support::Name`, `brevantis::support::Name`, in code, `using`
  declarations and comments) is qualified by the new one's.
- [qualify]: `"new/path" = ["area::name", ...]`: a name a moved file reached
  unqualified in the old namespace and now reaches in another area's.
- [words]: `old = "new"`: whole words of the CMake files (target names).
- `error_tables_use`: the area every area with an error table uses, as its
  generated classes include that area's headers.

What follows from the moves:
- every include of a moved file, in every spelling (`"x/..."` rooted at
  src/, `"../x/..."` beside the includer, `<x/...>`), names the new path in
  the includer's spelling; relative includes of a moved file are spelled
  from its new folder;
- paths of moved files in other text (scripts, CMake, string literals:
  `src/x/f.hpp`, `x/f.hpp`, `tests/cpp/x/f_test.cpp`) name the new path;
- namespace blocks and error tables' `namespace` of the moved files
  (`brevantis::from` and its nested namespaces) take the new area's name;
  `using namespace brevantis::from;` becomes one directive for each new area
  whose headers the file includes;
- cmake/areas.cmake: the old area's call goes once its folder is empty; each
  area that used it uses instead the new areas its files include (and
  `error_tables_use` when it has an error table); each new area is declared
  with the areas its files include;
- cmake/unity_groups.cmake is written again by scripts/unitygroups.py.

The table is refused before anything is written when two files move to one
path, a file moves onto one that exists, a new area is an area already, a
namespace the tree already uses inside another, or an existing CMake target
(`brevantis_NAME`); when a file would be left behind in the old area's
folder; or when the tree qualifies a name by the old namespace that the
table does not place. A second run over the same tree changes nothing; with
--dry-run the script only prints what it would do. The lines a longer name
took past the line width, and the include blocks it changed, are formatted
by clang-format (those lines only), unless --no-format is given.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tomllib
from collections import Counter
from pathlib import Path, PurePosixPath

sys.path.insert(0, str(Path(__file__).resolve().parent))
import checklayers  # noqa: E402
import renames  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent
TABLE = Path(__file__).with_name("moves.toml")
TREES = ("src", "tests", "bench", "fuzz", "scripts", "cmake")
OWN_FILES = ("scripts/moves.toml", "scripts/moves.py", "scripts/moves_test.py")
# Written again by its own script after the files have moved.
UNITY_GROUPS = "cmake/unity_groups.cmake"
AREAS = "cmake/areas.cmake"
REPORTED_TREES = ("docs",)
TEXT_SUFFIXES = {".cpp", ".hpp", ".h", ".cc", ".inc", ".ipp", ".py", ".pyi", ".toml", ".cmake"}

INCLUDE_LINE = re.compile(r'^(\s*#\s*include\s*)(["<])([^">]+)([">])', re.M)
NAMESPACE_BLOCK = r"(namespace\s+brevantis::){old}(?=(?:::\w+)*\s*\{{)"
NAMESPACE_CLOSE = r"(//\s*namespace\s+brevantis::){old}(?![\w])"
TABLE_NAMESPACE = r'^(namespace\s*=\s*"brevantis::){old}(?=(?:::\w+)*")'
USING_DIRECTIVE = r"^([ \t]*)using\s+namespace\s+(?:::)?(?:brevantis::)?{old}\s*;[ \t]*$"


class TableError(Exception):
    pass


class Table:
    def __init__(self, data):
        try:
            self.old = data["from"]
            self.files = dict(data.get("files", {}))
            self.names = dict(data.get("names", {}))
            self.qualify = {path: list(names) for path, names in data.get("qualify", {}).items()}
            self.words = dict(data.get("words", {}))
            self.error_tables_use = data.get("error_tables_use")
        except (KeyError, TypeError) as e:
            raise TableError(f"malformed table: {e}") from None
        self.areas = sorted({area_of(new) for new in self.files.values() if area_of(new)})

    def generated_moves(self):
        """Rooted include names of the headers and sources generated from moved error tables."""
        moves = {}
        for old, new in self.files.items():
            if old.startswith("src/") and old.endswith(".toml"):
                for suffix in (".hpp", ".cpp"):
                    moves[old[4:-5] + suffix] = new[4:-5] + suffix
        return moves


def load_table(path):
    with open(path, "rb") as f:
        return Table(tomllib.load(f))


def area_of(path):
    """The area a path of the checkout belongs to (src/<area>/..., tests/cpp/<area>/...), or None."""
    parts = PurePosixPath(path).parts
    if len(parts) > 2 and parts[0] == "src":
        return parts[1]
    if len(parts) > 3 and parts[:2] == ("tests", "cpp"):
        return parts[2]
    return None


def source_files(root):
    if (root / "CMakeLists.txt").is_file():
        yield "CMakeLists.txt"
    for tree in TREES:
        base = root / tree
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            rel = path.relative_to(root).as_posix()
            if path.is_file() and path.suffix in TEXT_SUFFIXES and rel not in OWN_FILES and rel != UNITY_GROUPS:
                yield rel


def is_cpp(rel):
    return PurePosixPath(rel).suffix in renames.CPP_SUFFIXES


def is_cmake(rel):
    return rel.endswith(".cmake") or PurePosixPath(rel).name == "CMakeLists.txt"


# ---- checks made before anything is written ----


def check_table(table, root, texts):
    """Raises TableError for a table that would collide with itself or the tree."""
    check_rows(table)
    for old, new in table.files.items():
        if (root / old).exists() and (root / new).exists():
            raise TableError(f"{old} -> {new}: the new path exists already")
        if not (root / old).exists() and not (root / new).exists():
            raise TableError(f"{old} -> {new}: neither path exists")
    moved_already = all((root / new).exists() for new in table.files.values())
    for old_folder in (root / "src" / table.old, root / "tests" / "cpp" / table.old):
        left = sorted(p.relative_to(root).as_posix() for p in old_folder.rglob("*")
                      if p.is_file() and p.relative_to(root).as_posix() not in table.files)
        if left:
            raise TableError(f"files the table does not move would stay behind: {', '.join(left)}")
    if not moved_already:
        check_new_areas(table, root, texts)
    check_qualified_names(table, texts)
    check_namespace_blocks(table, texts)


def check_rows(table):
    """Raises TableError for rows that contradict each other."""
    targets = Counter(table.files.values())
    shared = sorted(new for new, count in targets.items() if count > 1)
    if shared:
        raise TableError(f"two files move to one path: {', '.join(shared)}")
    for old, new in table.files.items():
        if old == new:
            raise TableError(f"{old}: moved onto itself")
        if new in table.files:
            raise TableError(f"{new}: moved to and moved away (a chain)")
        if area_of(old) != table.old and not old.startswith(f"tests/cpp/{table.old}/"):
            raise TableError(f"{old}: not a file of the area '{table.old}'")
    for name, area in table.names.items():
        if area not in table.areas:
            raise TableError(f"name {name} goes to '{area}', which no file of the table moves to")
    for path, names in table.qualify.items():
        if path not in table.files.values():
            raise TableError(f"qualify: {path} is not a moved file")
        for name in names:
            if "::" not in name or name.split("::")[0] not in table.areas:
                raise TableError(f"qualify: {name} must be qualified by one of the new areas")
    if table.error_tables_use and table.error_tables_use not in table.areas:
        raise TableError(f"error_tables_use: '{table.error_tables_use}' is not one of the new areas")


def check_new_areas(table, root, texts):
    src = root / "src"
    existing = {p.name for p in src.iterdir() if p.is_dir()} if src.is_dir() else set()
    cmake_text = "\n".join(text for rel, text in texts.items() if is_cmake(rel))
    for area in table.areas:
        if area in existing:
            raise TableError(f"new area '{area}' is a folder of src/ already")
        nested = re.compile(rf"namespace\s+[\w:]*\b{area}\s*\{{|\w::{area}::")
        for rel, text in texts.items():
            if is_cpp(rel) and nested.search(text):
                raise TableError(f"new area '{area}' is a namespace of the tree already ({rel})")
        if re.search(rf"\bbrevantis_{area}\b", cmake_text):
            raise TableError(f"new area '{area}' would take the name of the CMake target brevantis_{area}")


def qualified_pattern(old):
    return re.compile(rf"(?<![\w.>:])((?:::)?(?:brevantis::)?){old}::([A-Za-z_]\w*)")


def check_qualified_names(table, texts):
    pattern = qualified_pattern(table.old)
    unknown = Counter()
    for rel, text in texts.items():
        if not is_cpp(rel):
            continue
        for is_literal, piece in renames.cpp_pieces(text):
            if not is_literal:
                unknown.update(f"{rel}: {table.old}::{m.group(2)}" for m in pattern.finditer(piece)
                               if m.group(2) not in table.names)
    if unknown:
        raise TableError("names the table does not place: " + ", ".join(sorted(unknown)))


def check_namespace_blocks(table, texts):
    """A file the table leaves where it is cannot be given the new namespaces."""
    block = re.compile(NAMESPACE_BLOCK.format(old=re.escape(table.old)))
    stay = sorted(rel for rel, text in texts.items()
                  if is_cpp(rel) and rel not in table.files and rel not in table.files.values()
                  and block.search(text))
    if stay:
        raise TableError(f"files the table does not move open namespace brevantis::{table.old}: {', '.join(stay)}")


# ---- includes and paths ----


def resolve_include(rel, delimiter, name, files):
    """The checkout path a spelled include names, and whether it was spelled beside the includer.

    As the compiler does, a quoted include is looked up beside the includer
    first; otherwise it is rooted at src/ (where the generated headers
    mirror it). Returns (None, False) for a header outside the tree."""
    if delimiter == '"':
        beside = os.path.normpath(os.path.join(os.path.dirname(rel), name)).replace(os.sep, "/")
        if beside in files:
            return beside, True
    return "src/" + name, False


def new_include(rel, new_rel, delimiter, name, files, moves, generated):
    """The spelling of an include after the moves, or None when it stays."""
    target, beside = resolve_include(rel, delimiter, name, files)
    if beside:
        new_target = moves.get(target, target)
        spelled = os.path.relpath(new_target, os.path.dirname(new_rel)).replace(os.sep, "/")
        return spelled if spelled != name else None
    rooted = target[4:]
    if target in moves:
        return moves[target][4:]
    if rooted in generated:
        return generated[rooted]
    return None


def path_pattern(table):
    """Paths of moved files in free text: full paths, and src-rooted ones (include names)."""
    tokens = {}
    for old, new in table.files.items():
        tokens[old] = new
        if old.startswith("src/"):
            tokens[old[4:]] = new[4:]
    tokens.update(table.generated_moves())
    alternatives = "|".join(re.escape(t) for t in sorted(tokens, key=len, reverse=True))
    return re.compile(rf"(?<![\w./-])({alternatives})(?![\w.-])"), tokens


def rewrite_includes(rel, new_rel, text, files, table, generated, changes):
    def substitute(m):
        spelled = new_include(rel, new_rel, m.group(2), m.group(3), files, table.files, generated)
        if spelled is None:
            return m.group(0)
        changes["include"] += 1
        return f"{m.group(1)}{m.group(2)}{spelled}{m.group(4)}"

    return INCLUDE_LINE.sub(substitute, text)


def rewrite_paths(text, pattern, tokens, changes, skip_includes):
    out = []
    for line in text.splitlines(keepends=True):
        if skip_includes and INCLUDE_LINE.match(line):
            out.append(line)
            continue

        def substitute(m):
            changes["path"] += 1
            return tokens[m.group(1)]

        out.append(pattern.sub(substitute, line))
    return "".join(out)


# ---- names and namespaces ----


def rewrite_qualified(text, table, changes):
    pattern = qualified_pattern(table.old)
    out = []
    for is_literal, piece in renames.cpp_pieces(text):
        if not is_literal:
            def substitute(m):
                changes["name"] += 1
                return f"{m.group(1)}{table.names[m.group(2)]}::{m.group(2)}"

            piece = pattern.sub(substitute, piece)
        out.append(piece)
    return "".join(out)


def rewrite_namespaces(rel, new_rel, text, table, changes):
    area = area_of(new_rel)
    if area is None or area == table.old:
        return text
    for template in (NAMESPACE_BLOCK, NAMESPACE_CLOSE) if is_cpp(rel) else (TABLE_NAMESPACE,):
        text, count = re.subn(template.format(old=re.escape(table.old)), rf"\g<1>{area}", text, flags=re.M)
        changes["namespace"] += count
    return text


def rewrite_using_directives(text, table, included, changes):
    areas = sorted(a for a in included if a in table.areas)

    def substitute(m):
        changes["using"] += 1
        return "\n".join(f"{m.group(1)}using namespace brevantis::{a};" for a in areas)

    return re.sub(USING_DIRECTIVE.format(old=re.escape(table.old)), substitute, text, flags=re.M)


def qualify_names(text, names, changes):
    out = []
    for is_literal, piece in renames.cpp_pieces(text):
        if not is_literal:
            for qualified in names:
                bare = qualified.split("::")[-1]

                def substitute(m, qualified=qualified):
                    changes["qualify"] += 1
                    return qualified

                piece = re.sub(rf"(?<![\w:.>]){re.escape(bare)}(?=\s*[(<{{])", substitute, piece)
        out.append(piece)
    return "".join(out)


def rewrite_words(text, words, changes):
    if not words:
        return text
    pattern = re.compile(r"(?<![\w])(" + "|".join(re.escape(w) for w in words) + r")(?![\w])")

    def substitute(m):
        changes["word"] += 1
        return words[m.group(1)]

    return pattern.sub(substitute, text)


# ---- area declarations ----


def included_areas(rel, text, files, generated_rooted):
    """The areas whose headers a file (at its new path) includes."""
    areas = set()
    for m in INCLUDE_LINE.finditer(text):
        target, _ = resolve_include(rel, m.group(2), m.group(3), files)
        if target in files or target[4:] in generated_rooted:
            area = area_of(target) if target.startswith("src/") else None
            if area:
                areas.add(area)
    if rel.endswith(".toml"):
        for name in checklayers.TABLE_INCLUDE.findall(text):
            if "src/" + name in files:
                areas.add(name.split("/")[0])
    return areas


def rewrite_declarations(text, table, new_texts, changes):
    uses = checklayers.read_declarations(text)
    files = set(new_texts)
    generated = {rel[4:-5] + s for rel in files if rel.startswith("src/") and rel.endswith("errors.toml")
                 for s in (".hpp", ".cpp")}
    by_area, with_tables = {}, set()
    for rel, body in new_texts.items():
        area = area_of(rel) if rel.startswith("src/") else None
        if area is None:
            continue
        by_area.setdefault(area, set()).update(included_areas(rel, body, files, generated))
        if rel.endswith("errors.toml"):
            with_tables.add(area)

    def new_uses_of(area):
        found = {a for a in by_area.get(area, ()) if a in table.areas}
        if area in with_tables and table.error_tables_use:
            found.add(table.error_tables_use)
        return found - {area}

    wanted = {area: sorted((set(used) - {table.old}) | new_uses_of(area))
              for area, used in uses.items() if table.old in used}
    added = sorted(area for area in table.areas if area not in uses)
    wanted.update({area: sorted(new_uses_of(area)) for area in added})
    old_emptied = table.old in uses and not any(area_of(rel) == table.old for rel in files
                                                if rel.startswith("src/"))
    if not wanted and not old_emptied:
        return text
    calls = list(checklayers.DECLARATION.finditer(text))
    # A call's match begins with the blank lines before it, which stay.
    starts = [m.start() + m.group(0).index("brevantis_area(") for m in calls]
    prefix = text[:starts[0]]
    entries = []  # [name, call text, text up to the next call]
    for m, start, following in zip(calls, starts, starts[1:] + [len(text)]):
        entries.append([m.group(1), text[start:m.end()], text[m.end():following]])
    kept = []
    for index, (name, call, after) in enumerate(entries):
        if name == table.old and old_emptied:
            changes["area"] += 1
            if index == len(entries) - 1 and kept:
                kept[-1][2] = after  # the text after the last call stays
            continue
        if name in wanted:
            changes["area"] += 1
            call = checklayers.declaration(name, wanted[name])
        kept.append([name, call, after])
    for area in added:
        changes["area"] += 1
        entry = [area, checklayers.declaration(area, wanted[area]), "\n"]
        place = next((i for i, e in enumerate(kept) if e[0] > area), None)
        if place is None:
            entry[2], kept[-1][2] = kept[-1][2], "\n"
            kept.append(entry)
        else:
            kept.insert(place, entry)
    return prefix + "".join(call + after for _, call, after in kept)


# ---- the run ----


def run(root, table, dry_run=False, formatter=None, out=sys.stdout):
    texts = {rel: (root / rel).read_text(encoding="utf-8") for rel in source_files(root)}
    check_table(table, root, texts)
    pending = {old: new for old, new in table.files.items() if (root / old).exists()}
    files = set(texts)
    if (root / "src").is_dir():
        files |= {p.relative_to(root).as_posix() for p in (root / "src").rglob("*") if p.is_file()}
    pattern, tokens = path_pattern(table)
    generated = {k: v for k, v in table.generated_moves().items()}
    new_texts, changed = {}, {}
    for rel, text in texts.items():
        new_rel = pending.get(rel, rel)
        changes = Counter()
        new_text = text
        if is_cpp(rel):
            new_text = rewrite_includes(rel, new_rel, new_text, files, table, generated, changes)
            new_text = rewrite_qualified(new_text, table, changes)
        if new_rel in table.files.values():
            new_text = rewrite_namespaces(rel, new_rel, new_text, table, changes)
        new_text = rewrite_paths(new_text, pattern, tokens, changes, skip_includes=is_cpp(rel))
        if is_cpp(rel):
            moved_files = {pending.get(f, f) for f in files}
            new_text = rewrite_using_directives(
                new_text, table, included_areas(new_rel, new_text, moved_files, set(generated.values())), changes)
            new_text = qualify_names(new_text, table.qualify.get(new_rel, ()), changes)
        if is_cmake(rel):
            new_text = rewrite_words(new_text, table.words, changes)
        new_texts[new_rel] = new_text
        if new_text != text or new_rel != rel:
            changed[rel] = (new_rel, new_text, changes)
    if AREAS in new_texts:
        changes = Counter()
        areas_text = rewrite_declarations(new_texts[AREAS], table, new_texts, changes)
        if areas_text != new_texts[AREAS]:
            new_texts[AREAS] = areas_text
            changed[AREAS] = (AREAS, areas_text, changes + changed.get(AREAS, (0, 0, Counter()))[2])
    for rel in sorted(pending):
        if rel not in texts:
            changed[rel] = (pending[rel], None, Counter())
    for rel, (new_rel, _, changes) in sorted(changed.items()):
        what = ", ".join(f"{kind} {count}" for kind, count in sorted(changes.items()) if count)
        moved = f" -> {new_rel}" if new_rel != rel else ""
        print(f"{rel}{moved}{': ' if what else ''}{what}", file=out)
    for tree in REPORTED_TREES:
        for path in sorted((root / tree).rglob("*.md")) if (root / tree).is_dir() else ():
            found = Counter(m.group(1) for m in pattern.finditer(path.read_text(encoding="utf-8")))
            for token, count in sorted(found.items()):
                print(f"{path.relative_to(root).as_posix()}: mentions {token} ({count}x), not changed", file=out)
    if not dry_run:
        apply(root, changed, texts, formatter)
        unity = root / "scripts" / "unitygroups.py"
        if unity.is_file() and (root / UNITY_GROUPS).is_file() and changed:
            subprocess.run([sys.executable, str(unity)], cwd=root, check=True)
    verb = "would change" if dry_run else "changed"
    print(f"{verb} {len(changed)} files, moving {len(pending)}", file=out)
    return changed


def apply(root, changed, texts, formatter):
    git = (root / ".git").exists()
    for rel, (new_rel, _, _) in changed.items():
        if new_rel == rel:
            continue
        (root / new_rel).parent.mkdir(parents=True, exist_ok=True)
        if git:
            subprocess.run(["git", "mv", rel, new_rel], cwd=root, check=True)
        else:
            (root / rel).rename(root / new_rel)
    for folder in sorted({(root / rel).parent for rel, (new_rel, _, _) in changed.items() if new_rel != rel},
                         key=lambda p: len(p.parts), reverse=True):
        while folder != root and folder.is_dir() and not any(folder.iterdir()):
            folder.rmdir()
            folder = folder.parent
    limit = renames.column_limit(root)
    for rel, (new_rel, new_text, _) in changed.items():
        if new_text is None or new_text == texts.get(rel):
            continue
        path = root / new_rel
        path.write_text(new_text, encoding="utf-8")
        if formatter and is_cpp(new_rel):
            renames.format_lines(path, lines_to_format(texts[rel], new_text, limit), formatter)


def lines_to_format(old_text, new_text, limit):
    """Changed lines that grew past the width, and changed include lines (which the
    formatter sorts within their block); a move keeps the line count except
    where one using directive became several, whose lines are left as written."""
    old_lines, new_lines = old_text.split("\n"), new_text.split("\n")
    if len(old_lines) != len(new_lines):
        return []
    return [n for n, (a, b) in enumerate(zip(old_lines, new_lines), 1)
            if a != b and (len(b) > limit >= len(a) or INCLUDE_LINE.match(b))]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--table", type=Path, default=TABLE)
    parser.add_argument("--root", type=Path, default=ROOT)
    parser.add_argument("--dry-run", action="store_true", help="print what would change, write nothing")
    parser.add_argument("--no-format", action="store_true", help="leave the changed lines unformatted")
    args = parser.parse_args(argv)
    formatter = None if args.no_format else shutil.which("clang-format")
    try:
        run(args.root.resolve(), load_table(args.table), dry_run=args.dry_run, formatter=formatter)
    except TableError as e:
        print(f"moves: table refused: {e}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
