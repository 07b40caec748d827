#!/usr/bin/env python3
"""The contract of generrors.py: where it writes, what a header includes, the
table forms it reads. Run directly or through CTest."""

import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

GENERRORS = Path(__file__).with_name("generrors.py")

MODEL = """
namespace = "brevantis::model"
includes = ["model/codes.hpp"]

[[error]]
name = "TopologyError"
variants = [
  { name = "AdjacencyMismatch", message = "adjacency does not match topology" },
]
"""

# Wraps an error of another area and one of its own table, declared later.
READ_INLINE = """
namespace = "brevantis::smiles::read"

[[error]]
name = "ReadError"
variants = [
  { name = "Topology", tuple = "TopologyError", message = "invalid topology: {0}" },
  { name = "Ring", fields = "atom: AtomId, source: RingError", message = "atom {atom}: {source}" },
  { name = "Position", fields = "position: usize, length: usize", message = "position {position} of {length}" },
]

[[error]]
name = "RingError"
variants = [
  { name = "Open", fields = "digit: u8", message = "ring {digit} is open" },
]
"""

# The same types with their variants written over several lines, the first
# kept inline.
READ_TABLES = """
namespace = "brevantis::smiles::read"

[[error]]
name = "ReadError"
variants = [
  { name = "Topology", tuple = "TopologyError", message = "invalid topology: {0}" },
]

[[error.variant]]
name = "Ring"
fields = "atom: AtomId, source: RingError"
message = "atom {atom}: {source}"

[[error.variant]]
name = "Position"
fields = "position: usize, length: usize"
message = "position {position} of {length}"

[[error]]
name = "RingError"

[[error.variant]]
name = "Open"
fields = "digit: u8"
message = "ring {digit} is open"
"""

WRITE = """
namespace = "brevantis::smiles"

[[error]]
name = "WriteError"
variants = [
  { name = "Read", tuple = "ReadError", message = "{0}" },
]
"""


class GeneratorTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = Path(self.tmp.name)
        self.src = self.root / "src"
        self.out = self.root / "out"

    def tearDown(self):
        self.tmp.cleanup()

    def tables(self, **by_path):
        paths = []
        for rel, text in by_path.items():
            path = self.src / f"{rel.replace('__', '/')}.toml"
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(textwrap.dedent(text))
            paths.append(str(path))
        return paths

    def run_gen(self, paths, *flags):
        return subprocess.run([sys.executable, str(GENERRORS), *flags, str(self.out), str(self.src), *paths],
                              capture_output=True, text=True)

    def generate(self, paths):
        result = self.run_gen(paths)
        self.assertEqual(result.returncode, 0, result.stderr)
        return {p.relative_to(self.out).as_posix(): p.read_text() for p in self.out.rglob("*") if p.is_file()}

    def test_names_follow_the_table_path_and_each_area_has_a_forward_header(self):
        paths = self.tables(model__errors=MODEL, smiles__read__read_errors=READ_INLINE)
        files = self.generate(paths)
        expected = {"model/errors.hpp", "model/errors.cpp", "model/errors_fwd.hpp", "smiles/read/read_errors.hpp",
                    "smiles/read/read_errors.cpp", "smiles/read/errors_fwd.hpp"}
        self.assertEqual(set(files), expected)
        listed = self.run_gen(paths, "--outputs").stdout.split()
        self.assertEqual({Path(p).relative_to(self.out).as_posix() for p in listed}, expected)
        fwd = files["smiles/read/errors_fwd.hpp"]
        self.assertIn("namespace brevantis::smiles::read {\nstruct ReadError;\nstruct RingError;\n}", fwd)

    def test_a_header_declares_the_errors_it_holds_and_the_source_includes_them(self):
        files = self.generate(self.tables(model__errors=MODEL, smiles__read__read_errors=READ_INLINE))
        header = files["smiles/read/read_errors.hpp"]
        self.assertNotIn('#include "model/', header)
        self.assertNotIn("errors_fwd.hpp", header)
        self.assertIn("namespace brevantis::model {\nstruct TopologyError;\n}", header)
        self.assertIn("namespace brevantis::smiles::read {\nstruct RingError;\n}", header)
        self.assertIn('#include "model/errors.hpp"', files["smiles/read/read_errors.cpp"])
        # The table's own includes name value types and stay in the header.
        self.assertIn('#include "model/codes.hpp"', files["model/errors.hpp"])

    def test_a_record_field_named_like_an_error_method_gets_a_member_of_its_own(self):
        files = self.generate(self.tables(model__errors="""
            namespace = "brevantis::model"

            [[error]]
            name = "Inner"
            variants = [{ name = "A", message = "a" }]

            [[error]]
            name = "Outer"
            fields = "line: count, cause: Inner"
            message = "at {line}: {cause}"
            cause = "none"

            [[error]]
            name = "Held"
            variants = [{ name = "B", fields = "cause: text", message = "{cause}" }]
        """))
        header = files["model/errors.hpp"]
        # The record's member cannot be `cause`, the method every error has;
        # a variant's field lives in its own struct and keeps the name.
        self.assertIn("::brevantis::Box<::brevantis::model::Inner> cause_;", header)
        self.assertIn("std::string cause;", header)
        self.assertIn("out.emplace_back(Outer_fields_0[1], to_field((*this).cause_));", files["model/errors.cpp"])

    def test_variants_written_as_tables_give_the_same_output_as_inline_ones(self):
        inline = self.generate(self.tables(model__errors=MODEL, smiles__read__read_errors=READ_INLINE))
        self.tearDown()
        self.setUp()
        tables = self.generate(self.tables(model__errors=MODEL, smiles__read__read_errors=READ_TABLES))
        self.assertEqual(inline, tables)

    def test_adding_a_type_rewrites_only_its_table_and_its_area_forward_header(self):
        paths = self.tables(model__errors=MODEL, smiles__read__read_errors=READ_INLINE, smiles__write_errors=WRITE)
        before = self.generate(paths)
        self.tables(model__errors=MODEL + '\n[[error]]\nname = "New"\nvariants = [{ name = "A", message = "a" }]\n')
        after = self.generate(paths)
        changed = {name for name in after if after[name] != before.get(name)}
        self.assertEqual(changed, {"model/errors.hpp", "model/errors.cpp", "model/errors_fwd.hpp"})

    def test_an_include_of_a_generated_header_is_refused(self):
        paths = self.tables(model__errors=MODEL, smiles__write_errors=WRITE.replace(
            'namespace = "brevantis::smiles"', 'namespace = "brevantis::smiles"\nincludes = ["model/errors.hpp"]'))
        result = self.run_gen(paths)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("src/smiles/write_errors.toml: includes names the generated model/errors.hpp", result.stderr)

    def test_an_unknown_key_is_refused(self):
        paths = self.tables(model__errors=MODEL.replace('message = "adjacency', 'mesage = "adjacency'))
        result = self.run_gen(paths)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("TopologyError::AdjacencyMismatch: unknown key mesage", result.stderr)

    def test_files_of_moved_tables_are_removed_and_others_kept(self):
        self.generate(self.tables(core__ring_errors=MODEL))
        (self.out / "notes.txt").write_text("not ours")
        (self.src / "core/ring_errors.toml").unlink()
        files = self.generate(self.tables(rings__ring_errors=MODEL))
        self.assertEqual(set(files), {"notes.txt", "rings/ring_errors.hpp", "rings/ring_errors.cpp",
                                      "rings/errors_fwd.hpp"})


if __name__ == "__main__":
    unittest.main()
