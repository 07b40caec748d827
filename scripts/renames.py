#!/usr/bin/env python3
"""Applies the rename table (scripts/renames.toml) to the tree.

Usage: renames.py [--dry-run] [--again] [--no-format] [--table FILE] [--root DIR]

Each row of the table is `old = "new"`: every whole-word occurrence of the
identifier `old` in code and comments of the sources under src/, tests/,
bench/, fuzz/, scripts/ and cmake/ (and CMakeLists.txt) becomes `new`. Text
inside string literals is left as it is (messages, names a user sees and
test data must not change), and so are file names; an old name met inside a
literal, or in the prose of docs/, is reported, so that a reader can decide
on it.

A section of the table named for one file (`["src/area/file.cpp"]`) holds
rows for that file alone, for a local name that is an ordinary word in the
rest of the tree (a variable `plain`): they rename the name in that file's
code only, leaving its comments as well as its literals, where the word is
prose. A section whose file is gone is reported.

The table is refused before anything is written when:
- a name is not an identifier, or a new name is a keyword;
- two old names share one new name, or a new name is another row's old name
  (a chain, which would make a second run change the tree again), within
  the rows for the whole tree or within a file's rows with those;
- an old name still in the tree has a new name that is already in the tree
  too, which would merge two things into one. After the table has been
  applied once, a tree that moved on holds both for the renamed things
  themselves; --again accepts that and renames what is left. A file's rows
  are checked against that file's code.

A run prints each file it changes with the names it replaced; a second run
over the same tree changes nothing. With --dry-run it only prints. The lines
it changed in C++ sources that a longer name took past the line width are
then formatted by clang-format (those lines only, so that nothing else
moves), unless --no-format is given or clang-format is not installed.
"""

import argparse
import keyword
import re
import shutil
import subprocess
import sys
import tomllib
from collections import Counter
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TABLE = Path(__file__).with_name("renames.toml")
TREES = ("src", "tests", "bench", "fuzz", "scripts", "cmake")
# The table and its script name the old names on purpose.
OWN_FILES = ("scripts/renames.toml", "scripts/renames.py", "scripts/renames_test.py")
# Read, never written: prose that names an old name is reported for a
# person to reword (the glossary keeps the former names on purpose).
REPORTED_TREES = ("docs",)
REPORTED_SKIPPED = ("docs/glossary.md",)

CPP_SUFFIXES = {".cpp", ".hpp", ".h", ".cc", ".inc", ".ipp"}
PY_SUFFIXES = {".py", ".pyi"}
TOML_SUFFIXES = {".toml"}
CMAKE_SUFFIXES = {".cmake"}

IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")
WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
CPP_KEYWORDS = set(
    """alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
    char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
    co_return co_yield decltype default delete do double dynamic_cast else enum explicit export
    extern false float for friend goto if inline int long mutable namespace new noexcept not not_eq
    nullptr operator or or_eq private protected public register reinterpret_cast requires return
    short signed sizeof static static_assert static_cast struct switch template this thread_local
    throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while
    xor xor_eq""".split()
)


class TableError(Exception):
    pass


def language_of(path):
    if path.suffix in CPP_SUFFIXES:
        return "cpp"
    if path.suffix in PY_SUFFIXES:
        return "python"
    if path.suffix in TOML_SUFFIXES:
        return "toml"
    if path.suffix in CMAKE_SUFFIXES or path.name == "CMakeLists.txt":
        return "cmake"
    return None


def source_files(root):
    yield from (root / name for name in ("CMakeLists.txt",) if (root / name).is_file())
    for tree in TREES:
        base = root / tree
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.is_file() and language_of(path) and path.relative_to(root).as_posix() not in OWN_FILES:
                yield path


def reported_files(root):
    for tree in REPORTED_TREES:
        for path in sorted((root / tree).rglob("*.md")) if (root / tree).is_dir() else ():
            if path.relative_to(root).as_posix() not in REPORTED_SKIPPED:
                yield path


# Splitting a source into code (comments included) and string literals.
# Each function returns a list of (is_literal, text) pieces that join back
# into the source unchanged.

CPP_RAW_START = re.compile(r'(?:u8|u|U|L)?R"([^()\\ \t\n]{0,16})\(')


def cpp_pieces(text):
    pieces, code_start, i, n = [], 0, 0, len(text)

    def literal(start, end):
        nonlocal code_start
        pieces.append((False, text[code_start:start]))
        pieces.append((True, text[start:end]))
        code_start = end

    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
        elif c == "R" or (c in "uUL" and text.startswith(("u8R\"", "uR\"", "UR\"", "LR\""), i)):
            raw = CPP_RAW_START.match(text, i)
            if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
                close = ")" + raw.group(1) + '"'
                end = text.find(close, raw.end())
                end = n if end < 0 else end + len(close)
                literal(i, end)
                i = end
            else:
                i = skip_word(text, i)
        elif c == '"':
            end = quoted_end(text, i, '"')
            literal(i, end)
            i = end
        elif c == "'":
            if is_digit_separator(text, i):
                i += 1
            else:
                end = quoted_end(text, i, "'")
                literal(i, end)
                i = end
        elif c.isalnum() or c == "_":
            i = skip_word(text, i)
        else:
            i += 1
    pieces.append((False, text[code_start:]))
    return pieces


def skip_word(text, i):
    match = WORD.match(text, i)
    if match:
        return match.end()
    # A number: digits, letters and separators up to the next other character.
    j = i
    while j < len(text) and (text[j].isalnum() or text[j] in "_.'"):
        j += 1
    return j


def is_digit_separator(text, i):
    """A quote inside a number literal (1'000'000), which begins no character literal."""
    j = i
    while j > 0 and (text[j - 1].isalnum() or text[j - 1] in "_.'"):
        j -= 1
    return j < i and text[j].isdigit()


def quoted_end(text, i, quote):
    j = i + 1
    while j < len(text):
        if text[j] == "\\":
            j += 2
        elif text[j] == quote:
            return j + 1
        elif text[j] == "\n":
            return j
        else:
            j += 1
    return len(text)


PY_STRING_START = re.compile(r"(?i)(?:rb|br|rf|fr|r|b|f|u)?('''|\"\"\"|'|\")")


def python_pieces(text, comment="#", prefixes=True):
    pieces, code_start, i, n = [], 0, 0, len(text)
    while i < n:
        c = text[i]
        if c == comment:
            end = text.find("\n", i)
            i = n if end < 0 else end
            continue
        start = PY_STRING_START.match(text, i) if (prefixes or c in "'\"") else None
        if start and not (prefixes and i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_")):
            quote = start.group(1)
            if len(quote) == 3:
                end = text.find(quote, start.end())
                while end > 0 and is_escaped(text, end):
                    end = text.find(quote, end + 1)
                end = n if end < 0 else end + 3
            else:
                end = quoted_end(text, start.end() - 1, quote)
            pieces.append((False, text[code_start:i]))
            pieces.append((True, text[i:end]))
            code_start = i = end
        elif c.isalnum() or c == "_":
            i = skip_word(text, i)
        else:
            i += 1
    pieces.append((False, text[code_start:]))
    return pieces


def is_escaped(text, i):
    backslashes = 0
    while i - 1 - backslashes >= 0 and text[i - 1 - backslashes] == "\\":
        backslashes += 1
    return backslashes % 2 == 1


def pieces_of(path, text):
    language = language_of(path)
    if language == "cpp":
        return cpp_pieces(text)
    if language == "python":
        return python_pieces(text)
    if language == "toml":
        return python_pieces(text, prefixes=False)
    return python_pieces(text, prefixes=False) if language == "cmake" else [(False, text)]


def words_in(text):
    return set(WORD.findall(text))


def load_table(path):
    """The rows for the whole tree."""
    return load_tables(path)[0]


def load_tables(path):
    """The rows for the whole tree, and the rows for single files by the
    file's path from the root."""
    with open(path, "rb") as f:
        data = tomllib.load(f)
    table, by_file = {}, {}
    for old, new in data.items():
        if isinstance(new, dict):
            by_file[old] = rows_of(new, f"[{old}] ")
        else:
            table.update(rows_of({old: new}))
    return table, by_file


def rows_of(data, where=""):
    for old, new in data.items():
        if not isinstance(new, str):
            raise TableError(f"{where}{old}: the new name must be a string, not {type(new).__name__}")
    return dict(data)


def check_table(table):
    for old, new in table.items():
        for name in (old, new):
            if not IDENTIFIER.match(name):
                raise TableError(f"{old} = {new!r}: {name!r} is not an identifier")
        if old == new:
            raise TableError(f"{old}: renamed to itself")
        if new in CPP_KEYWORDS or keyword.iskeyword(new):
            raise TableError(f"{old} = {new!r}: the new name is a keyword")
    shared = [new for new, count in Counter(table.values()).items() if count > 1]
    if shared:
        olds = sorted(old for old, new in table.items() if new in shared)
        raise TableError(f"two old names would share one new name: {', '.join(olds)}")
    chained = sorted(new for new in table.values() if new in table)
    if chained:
        raise TableError(f"a new name is another row's old name: {', '.join(chained)}")


def check_file_tables(table, by_file):
    """Each file's rows as a table of their own, and with the rows for the
    whole tree: no chain between them and no new name shared."""
    for rel, rows in by_file.items():
        try:
            check_table(rows)
            overlap = sorted(set(rows) & set(table))
            if overlap:
                raise TableError(f"also a row for the whole tree: {', '.join(overlap)}")
            check_table({**table, **rows})
        except TableError as e:
            raise TableError(f"[{rel}] {e}") from None


def check_against_tree(table, files_words, again):
    present = set().union(*files_words.values()) if files_words else set()
    if again:
        return
    merged = sorted(f"{old} -> {new}" for old, new in table.items() if old in present and new in present)
    if merged:
        raise TableError(
            "a new name is already in the tree while its old name is too (use --again only for a tree "
            "this table renamed before): " + ", ".join(merged)
        )


def split_comments(path, piece):
    """A piece of code as (is_comment, text) pieces that join back into it."""
    language = language_of(path)
    starts = ("//", "/*") if language == "cpp" else ("#",)
    out, start, i, n = [], 0, 0, len(piece)
    while i < n:
        opener = next((s for s in starts if piece.startswith(s, i)), None)
        if opener is None:
            i += 1
            continue
        if opener == "/*":
            close = piece.find("*/", i + 2)
            end = n if close < 0 else close + 2
        else:
            close = piece.find("\n", i)
            end = n if close < 0 else close
        out.append((False, piece[start:i]))
        out.append((True, piece[i:end]))
        start = i = end
    out.append((False, piece[start:]))
    return out


def code_words(path, text):
    """The words of a source's code, without its comments and literals."""
    return {w for is_literal, piece in pieces_of(path, text) if not is_literal
            for is_comment, part in split_comments(path, piece) if not is_comment for w in words_in(part)}


def rename_code(path, text, pattern, table):
    """The text with the names renamed in its code alone, and the names replaced with their counts."""
    replaced = Counter()

    def substitute(match):
        replaced[match.group(0)] += 1
        return table[match.group(0)]

    out = []
    for is_literal, piece in pieces_of(path, text):
        if is_literal:
            out.append(piece)
            continue
        for is_comment, part in split_comments(path, piece):
            out.append(part if is_comment else pattern.sub(substitute, part))
    return "".join(out), replaced


def word_pattern(table):
    if not table:
        return re.compile(r"(?!)")
    return re.compile(
        r"(?<![A-Za-z0-9_])(" + "|".join(re.escape(o) for o in sorted(table, key=len, reverse=True)) + r")(?![A-Za-z0-9_])"
    )


def rename_text(path, text, pattern, table):
    """The renamed text, the names replaced with their counts, and the old names left in literals."""
    replaced, in_literals = Counter(), Counter()
    out = []
    for is_literal, piece in pieces_of(path, text):
        if is_literal:
            for name in pattern.findall(piece):
                in_literals[name] += 1
            out.append(piece)
            continue

        def substitute(match):
            replaced[match.group(0)] += 1
            return table[match.group(0)]

        out.append(pattern.sub(substitute, piece))
    return "".join(out), replaced, in_literals


def column_limit(root):
    """The style's line width, from the tree's .clang-format (110 without one)."""
    style = root / ".clang-format"
    found = re.search(r"^ColumnLimit:\s*(\d+)", style.read_text(), re.M) if style.is_file() else None
    return int(found.group(1)) if found else 110


def lines_to_format(old_text, new_text, limit):
    """1-based numbers of the changed lines that a longer name took past the
    line width (a rename keeps the line count); the others stay as written."""
    pairs = zip(old_text.split("\n"), new_text.split("\n"))
    return [n for n, (a, b) in enumerate(pairs, 1) if a != b and len(b) > limit >= len(a)]


def format_lines(path, lines, formatter):
    """Formats the given lines of a C++ source in place with the tree's style."""
    if not lines:
        return
    ranges = [f"--lines={n}:{n}" for n in lines]
    subprocess.run([formatter, "-i", "--style=file", *ranges, str(path)], check=True)


def run(root, table, dry_run=False, again=False, formatter=None, out=sys.stdout, by_file=None):
    by_file = by_file or {}
    check_table(table)
    check_file_tables(table, by_file)
    pattern = word_pattern(table)
    texts = {path: path.read_text(encoding="utf-8") for path in source_files(root)}
    check_against_tree(table, {path: words_in(text) for path, text in texts.items()}, again)
    file_rows = {}
    for rel, rows in by_file.items():
        path = root / rel
        if path not in texts:
            print(f"{rel}: no such source; its rows are left", file=out)
            continue
        file_rows[path] = rows
        if not again:
            words = code_words(path, texts[path])
            check_against_tree(rows, {path: words}, again)
    changed = {}
    total = Counter()
    limit = column_limit(root)
    for path, text in texts.items():
        rows = file_rows.get(path)
        if not pattern.search(text) and not rows:
            continue
        new_text, replaced, in_literals = rename_text(path, text, pattern, table)
        rel = path.relative_to(root).as_posix()
        for name, count in sorted(in_literals.items()):
            print(f"{rel}: left {name} in a string literal ({count}x)", file=out)
        names = [f"{name} -> {table[name]} ({count}x)" for name, count in sorted(replaced.items())]
        if rows:
            new_text, own = rename_code(path, new_text, word_pattern(rows), rows)
            replaced.update(own)
            names += [f"{name} -> {rows[name]} ({count}x, this file's code)" for name, count in sorted(own.items())]
        if new_text != text:
            changed[path] = new_text
            total.update(replaced)
            print(f"{rel}: {', '.join(names)}", file=out)
    for path in reported_files(root):
        for name, count in sorted(Counter(pattern.findall(path.read_text(encoding="utf-8"))).items()):
            print(f"{path.relative_to(root).as_posix()}: mentions {name} ({count}x), not changed", file=out)
    if not dry_run:
        for path, new_text in changed.items():
            path.write_text(new_text, encoding="utf-8")
            if formatter and language_of(path) == "cpp":
                format_lines(path, lines_to_format(texts[path], new_text, limit), formatter)
    verb = "would change" if dry_run else "changed"
    print(f"{verb} {len(changed)} files, {sum(total.values())} names of {len(total)} rows", file=out)
    return changed


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--table", type=Path, default=TABLE)
    parser.add_argument("--root", type=Path, default=ROOT)
    parser.add_argument("--dry-run", action="store_true", help="print what would change, write nothing")
    parser.add_argument("--again", action="store_true", help="the tree was renamed by this table before")
    parser.add_argument("--no-format", action="store_true", help="leave the changed lines unformatted")
    args = parser.parse_args(argv)
    formatter = None if args.no_format else shutil.which("clang-format")
    if formatter is None and not args.no_format and not args.dry_run:
        print("renames: clang-format not found; the changed lines are left unformatted", file=sys.stderr)
    try:
        table, by_file = load_tables(args.table)
        run(args.root.resolve(), table, dry_run=args.dry_run, again=args.again, formatter=formatter,
            by_file=by_file)
    except TableError as e:
        print(f"renames: table refused: {e}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
