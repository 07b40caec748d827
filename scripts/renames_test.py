#!/usr/bin/env python3
"""The contract of renames.py: whole words in code and comments change,
string literals do not, a table that would merge names is refused, and a
second run changes nothing. Run directly or through CTest."""

import importlib.util
import io
import shutil
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).with_name("renames.py")
spec = importlib.util.spec_from_file_location("renames", SCRIPT)
renames = importlib.util.module_from_spec(spec)
spec.loader.exec_module(renames)

TABLE = {"plain_key": "word_key", "PlainEntry": "WordEntry"}

CPP = """\
// plain_key is read here; plain_keys is another name.
const char* what = "plain_key";
auto raw = R"x(plain_key ")" )x";
char quote = '"';
int big = 1'000'000 + plain_key(PlainEntry{});
/* PlainEntry's rows */ int plain_key_of = 0;
"""
CPP_RENAMED = """\
// word_key is read here; plain_keys is another name.
const char* what = "plain_key";
auto raw = R"x(plain_key ")" )x";
char quote = '"';
int big = 1'000'000 + word_key(WordEntry{});
/* WordEntry's rows */ int plain_key_of = 0;
"""

PY = '''\
def test_plain_key():  # plain_key
    """plain_key in a docstring"""
    return rb'plain_key' + f"{plain_key}", plain_key
'''
PY_RENAMED = '''\
def test_plain_key():  # word_key
    """plain_key in a docstring"""
    return rb'plain_key' + f"{plain_key}", word_key
'''


class RenamesTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = Path(self.tmp.name)

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, rel, text):
        path = self.root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
        return path

    def run_table(self, table, **options):
        out = io.StringIO()
        changed = renames.run(self.root, table, out=out, **options)
        return changed, out.getvalue()

    def test_code_and_comments_change_literals_and_other_words_do_not(self):
        cpp = self.write("src/a/a.cpp", CPP)
        py = self.write("tests/python/test_a.py", PY)
        data = self.write("tests/data/a.sdf", "plain_key\n")
        doc = self.write("docs/map.md", "`plain_key` reads\n")
        _, report = self.run_table(TABLE)
        self.assertEqual(cpp.read_text(), CPP_RENAMED)
        self.assertEqual(py.read_text(), PY_RENAMED)
        self.assertEqual(data.read_text(), "plain_key\n")
        self.assertEqual(doc.read_text(), "`plain_key` reads\n")
        self.assertIn("src/a/a.cpp: left plain_key in a string literal (2x)", report)
        self.assertIn("docs/map.md: mentions plain_key (1x), not changed", report)

    def test_a_second_run_changes_nothing(self):
        cpp = self.write("src/a/a.cpp", CPP)
        self.run_table(TABLE)
        changed, report = self.run_table(TABLE, again=True)
        self.assertEqual(changed, {})
        self.assertEqual(cpp.read_text(), CPP_RENAMED)
        self.assertIn("changed 0 files", report)

    def test_dry_run_writes_nothing(self):
        cpp = self.write("src/a/a.cpp", CPP)
        changed, _ = self.run_table(TABLE, dry_run=True)
        self.assertEqual(list(changed), [cpp])
        self.assertEqual(cpp.read_text(), CPP)

    def test_tables_that_would_merge_or_chain_names_are_refused(self):
        cases = {
            "two olds, one new": {"a_x": "b_x", "c_x": "b_x"},
            "chain": {"a_x": "b_x", "b_x": "c_x"},
            "not an identifier": {"a_x": "b-x"},
            "keyword": {"a_x": "namespace"},
            "to itself": {"a_x": "a_x"},
        }
        for name, table in cases.items():
            with self.subTest(name), self.assertRaises(renames.TableError):
                renames.check_table(table)

    def test_a_new_name_already_beside_its_old_one_is_refused_unless_renamed_before(self):
        cpp = self.write("src/a/a.cpp", "int plain_key(); int word_key();\n")
        with self.assertRaises(renames.TableError):
            self.run_table(TABLE)
        self.assertEqual(cpp.read_text(), "int plain_key(); int word_key();\n")
        self.run_table(TABLE, again=True)
        self.assertEqual(cpp.read_text(), "int word_key(); int word_key();\n")

    @unittest.skipUnless(shutil.which("clang-format"), "clang-format is not installed")
    def test_only_the_changed_lines_are_formatted(self):
        self.write(".clang-format", "BasedOnStyle: Google\nColumnLimit: 40\n")
        cpp = self.write("src/a/a.cpp", "int  untouched   =  1;\nint value = plain_key(first, second);\n")
        self.run_table({"plain_key": "key_in_one_word"}, formatter=shutil.which("clang-format"))
        self.assertEqual(cpp.read_text(), "int  untouched   =  1;\nint value =\n    key_in_one_word(first, second);\n")

    def test_rows_for_one_file_rename_its_code_alone(self):
        text = "// a plain case\nbool plain = true; // plain\nconst char* s = \"plain\";\nreturn plain_key && plain;\n"
        own = self.write("src/a/a.cpp", text)
        other = self.write("src/b/b.cpp", "bool plain = false;\n")
        py = self.write("scripts/c.py", "plain = 1  # plain\n")
        by_file = {"src/a/a.cpp": {"plain": "rows_match"}, "scripts/c.py": {"plain": "count"},
                   "src/gone.cpp": {"plain": "x"}}
        _, report = self.run_table(TABLE, by_file=by_file)
        self.assertEqual(own.read_text(), "// a plain case\nbool rows_match = true; // plain\n"
                                          "const char* s = \"plain\";\nreturn word_key && rows_match;\n")
        self.assertEqual(other.read_text(), "bool plain = false;\n")
        self.assertEqual(py.read_text(), "count = 1  # plain\n")
        self.assertIn("src/a/a.cpp: plain_key -> word_key (1x), plain -> rows_match (2x, this file's code)", report)
        self.assertIn("src/gone.cpp: no such source; its rows are left", report)
        changed, _ = self.run_table(TABLE, by_file=by_file, again=True)
        self.assertEqual(changed, {})

    def test_rows_for_one_file_that_would_merge_or_chain_names_are_refused(self):
        self.write("src/a/a.cpp", "bool plain = rows_match; // no rows_match here\n")
        cases = {
            "a row of the whole tree too": {"plain_key": "other_key"},
            "chained to a row of the whole tree": {"plain": "plain_key"},
            "sharing a new name with the whole tree": {"plain": "word_key"},
            "new name already in the file's code": {"plain": "rows_match"},
        }
        for name, rows in cases.items():
            with self.subTest(name), self.assertRaises(renames.TableError):
                self.run_table(TABLE, by_file={"src/a/a.cpp": rows})
        self.run_table(TABLE, by_file={"src/a/a.cpp": {"plain": "rows_known"}})

    def test_the_tree_table_is_well_formed(self):
        table, by_file = renames.load_tables(renames.TABLE)
        renames.check_table(table)
        renames.check_file_tables(table, by_file)


if __name__ == "__main__":
    unittest.main()
