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

    def test_the_tree_table_is_well_formed(self):
        renames.check_table(renames.load_table(renames.TABLE))


if __name__ == "__main__":
    unittest.main()
