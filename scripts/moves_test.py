#!/usr/bin/env python3
"""The contract of moves.py on a small tree: files move with everything that
names them (includes in every spelling, qualified names, namespace blocks,
paths in scripts, area declarations), a second run changes nothing, and a
table that would collide is refused before anything is written. Run
directly or through CTest."""

import importlib.util
import io
import re
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).with_name("moves.py")
spec = importlib.util.spec_from_file_location("moves", SCRIPT)
moves = importlib.util.module_from_spec(spec)
spec.loader.exec_module(moves)

TABLE = {
    "from": "support",
    "error_tables_use": "diagnostics",
    "files": {
        "src/support/ids.hpp": "src/ids/ids.hpp",
        "src/support/io.hpp": "src/diagnostics/io.hpp",
        "src/support/utf8.hpp": "src/strings/utf8.hpp",
        "src/support/utf8_errors.toml": "src/strings/utf8_errors.toml",
        "src/support/threads.cpp": "src/threads/threads.cpp",
        "tests/cpp/support/utf8_test.cpp": "tests/cpp/strings/utf8_test.cpp",
        "tests/cpp/support/small_stack.hpp": "tests/support/small_stack.hpp",
    },
    "names": {"is_valid": "strings", "platform": "threads", "io_code": "diagnostics"},
    "qualify": {"src/threads/threads.cpp": ["diagnostics::io_code"]},
    "words": {"brevantis_support": "brevantis_diagnostics"},
}

TREE = {
    "src/support/ids.hpp": "namespace brevantis {\nstruct AtomId {};\n}  // namespace brevantis\n",
    "src/support/io.hpp": "namespace brevantis::support {\ninline int io_code(int c) { return c; }\n}  // namespace brevantis::support\n",
    "src/support/utf8.hpp": '#include "support/utf8_errors.hpp"\n\nnamespace brevantis::support {\nbool is_valid(const char*);\n}  // namespace brevantis::support\n',
    "src/support/utf8_errors.toml": 'namespace = "brevantis::support"\nsource_includes = ["support/utf8.hpp"]\n',
    "src/support/threads.cpp": '#include "support/io.hpp"\n\nnamespace brevantis::support::platform {\nint f() { return io_code(1); }\n}  // namespace brevantis::support::platform\n',
    "src/model/m.cpp": """\
#include "support/utf8.hpp"
#include "../support/ids.hpp"
#include <support/utf8_errors.hpp>

// support::is_valid checks text
namespace brevantis::model {
using support::is_valid;
bool g() { return brevantis::support::is_valid("support::is_valid") && support::platform::f(); }
}  // namespace brevantis::model
""",
    "tests/cpp/support/utf8_test.cpp": '#include "support/utf8.hpp"\n\nnamespace brevantis::support {\nbool t = is_valid("");\n}  // namespace brevantis::support\n',
    "tests/cpp/support/small_stack.hpp": "inline void run_on_small_stack() {}\n",
    "tests/cpp/model/m_test.cpp": '#include "../support/small_stack.hpp"\n#include "support/ids.hpp"\n',
    "tests/fuzz/f.cpp": '#include "support/utf8.hpp"\n#include "support/io.hpp"\n\nvoid f() {\n  using namespace brevantis::support;\n}\n',
    "scripts/gen.py": "HEADER = '#include \"support/ids.hpp\"'  # support/ids.hpp\n",
    "cmake/areas.cmake": "function(brevantis_area name)\nendfunction()\n\nbrevantis_area(model USES support)\nbrevantis_area(support)\n",
    "CMakeLists.txt": "set(pch_owner brevantis_support)\n",
    "docs/map.md": "`support/utf8.hpp` checks text\n",
}

MOVED = {
    "src/model/m.cpp": """\
#include "strings/utf8.hpp"
#include "../ids/ids.hpp"
#include <strings/utf8_errors.hpp>

// strings::is_valid checks text
namespace brevantis::model {
using strings::is_valid;
bool g() { return brevantis::strings::is_valid("support::is_valid") && threads::platform::f(); }
}  // namespace brevantis::model
""",
    "src/threads/threads.cpp": '#include "diagnostics/io.hpp"\n\nnamespace brevantis::threads::platform {\nint f() { return diagnostics::io_code(1); }\n}  // namespace brevantis::threads::platform\n',
    "src/diagnostics/io.hpp": "namespace brevantis::diagnostics {\ninline int io_code(int c) { return c; }\n}  // namespace brevantis::diagnostics\n",
    "src/ids/ids.hpp": "namespace brevantis {\nstruct AtomId {};\n}  // namespace brevantis\n",
    "src/strings/utf8_errors.toml": 'namespace = "brevantis::strings"\nsource_includes = ["strings/utf8.hpp"]\n',
    "tests/cpp/strings/utf8_test.cpp": '#include "strings/utf8.hpp"\n\nnamespace brevantis::strings {\nbool t = is_valid("");\n}  // namespace brevantis::strings\n',
    "tests/cpp/model/m_test.cpp": '#include "../../support/small_stack.hpp"\n#include "ids/ids.hpp"\n',
    "tests/fuzz/f.cpp": '#include "strings/utf8.hpp"\n#include "diagnostics/io.hpp"\n\nvoid f() {\n  using namespace brevantis::diagnostics;\n  using namespace brevantis::strings;\n}\n',
    "scripts/gen.py": "HEADER = '#include \"ids/ids.hpp\"'  # ids/ids.hpp\n",
    "cmake/areas.cmake": """\
function(brevantis_area name)
endfunction()

brevantis_area(diagnostics)
brevantis_area(ids)
brevantis_area(model USES ids strings)
brevantis_area(strings USES diagnostics)
brevantis_area(threads USES diagnostics)
""",
    "CMakeLists.txt": "set(pch_owner brevantis_diagnostics)\n",
    "docs/map.md": "`support/utf8.hpp` checks text\n",
}


class MovesTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = Path(self.tmp.name)
        for rel, text in TREE.items():
            self.write(rel, text)

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, rel, text):
        path = self.root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)

    def run_table(self, table=TABLE, **options):
        out = io.StringIO()
        changed = moves.run(self.root, moves.Table(table), out=out, **options)
        return changed, out.getvalue()

    def tree(self):
        return {p.relative_to(self.root).as_posix(): p.read_text() for p in self.root.rglob("*") if p.is_file()}

    def test_files_move_with_everything_that_names_them(self):
        _, report = self.run_table()
        tree = self.tree()
        for rel, text in MOVED.items():
            with self.subTest(rel):
                self.assertEqual(tree.get(rel), text)
        self.assertIn("tests/support/small_stack.hpp", tree)
        self.assertFalse((self.root / "src/support").exists())
        self.assertFalse((self.root / "tests/cpp/support").exists())
        self.assertIn("docs/map.md: mentions support/utf8.hpp (1x), not changed", report)

    def test_a_second_run_changes_nothing(self):
        self.run_table()
        before = self.tree()
        changed, report = self.run_table()
        self.assertEqual(changed, {})
        self.assertEqual(self.tree(), before)
        self.assertIn("changed 0 files", report)

    def test_dry_run_writes_nothing(self):
        changed, _ = self.run_table(dry_run=True)
        self.assertIn("src/model/m.cpp", changed)
        self.assertEqual(self.tree(), TREE)

    def test_tables_that_collide_are_refused_before_anything_is_written(self):
        def table_with(**rows):
            table = {key: dict(value) if isinstance(value, dict) else value for key, value in TABLE.items()}
            for key, value in rows.items():
                table[key] = {**table[key], **value}
            return table

        cases = {
            "two files to one path": (table_with(files={"src/support/io.hpp": "src/ids/ids.hpp"}), {},
                                      "two files move to one path"),
            "onto a file that exists": (TABLE, {"src/strings/utf8.hpp": "x\n"}, "the new path exists already"),
            "a file left behind": (TABLE, {"src/support/left.hpp": "x\n"}, "would stay behind"),
            "a name the table does not place": (TABLE, {"src/model/n.cpp": "int x = support::unknown;\n"},
                                                "src/model/n.cpp: support::unknown"),
            "a namespace the tree has": (TABLE, {"src/model/s.hpp": "namespace brevantis::model::strings {}\n"},
                                         "'strings' is a namespace of the tree"),
            "a CMake target": (TABLE, {"cmake/t.cmake": "add_custom_target(brevantis_threads)\n"},
                               "CMake target brevantis_threads"),
            "an unmoved file in the old namespace": (TABLE, {"src/model/o.hpp": "namespace brevantis::support {\n}\n"},
                                                     "src/model/o.hpp"),
            "a name placed in no new area": (table_with(names={"is_valid": "elsewhere"}), {}, "name is_valid"),
        }
        for name, (table, extra, message) in cases.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                self.root = Path(folder)
                for rel, text in {**TREE, **extra}.items():
                    self.write(rel, text)
                with self.assertRaisesRegex(moves.TableError, re.escape(message)):
                    self.run_table(table)
                self.assertEqual(self.tree(), {**TREE, **extra})

    def test_the_tree_table_is_well_formed(self):
        moves.check_rows(moves.load_table(moves.TABLE))


if __name__ == "__main__":
    unittest.main()
