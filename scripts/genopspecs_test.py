#!/usr/bin/env python3
"""The contract of genopspecs.py: the records it writes from a table and the
tables it refuses. Run directly or through CTest."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

GENOPSPECS = Path(__file__).with_name("genopspecs.py")

ROW = """
[[operation]]
method = "{method}"
impl_fn = "ops::x::{method}_impl"
output = "Single"
result_type = "Molecule"
domain = "Topology"
kind = "Weak"
read = ["Topology"]
write = ["Coordinates", "DerivedCache"]
auto_remap = []
recompute = []
preserve = {preserve}
invalidate = ["CoordinatesState"]
operation_defined = []
cip_state = "Preserve"
requires_mapping = "None"
status = "{status}"
parity = "NotApplicable"
io_roundtrip = true
"""


def row(method="m", preserve='["all", "-CoordinatesState"]', status="Native"):
    return ROW.format(method=method, preserve=preserve, status=status)


def run(table):
    with tempfile.TemporaryDirectory() as d:
        src, out = Path(d, "t.toml"), Path(d, "out.inc")
        src.write_text(table)
        done = subprocess.run([sys.executable, GENOPSPECS, src, out], capture_output=True, text=True)
        return done.returncode, out.read_text() if out.exists() else None, done.stderr


class Generated(unittest.TestCase):
    def test_a_row_becomes_one_record_with_its_sets_spelled_out(self):
        code, text, _ = run(row())
        self.assertEqual(code, 0)
        self.assertIn(".access = {.read = kTopologyBlock, .write = kCoordinatesBlock | kDerivedCacheBlock},", text)
        self.assertIn(".may_mutate = kCoordinatesBlock | kDerivedCacheBlock,", text)
        self.assertIn(".auto_remap = kNoBlocks,", text)
        self.assertIn(".preserve = kAllDerivedStates - kCoordinatesState,", text)
        self.assertIn(".status = kNative,", text)
        self.assertEqual(text.count(".method = "), 1)

    def test_rows_keep_their_order(self):
        _, text, _ = run(row("b") + row("a"))
        self.assertLess(text.index('"b"'), text.index('"a"'))

    def test_faulty_tables_are_refused_with_the_operation_named(self):
        cases = {
            "unknown state": (row(preserve='["RingInfoC"]'), "unknown member 'RingInfoC'"),
            "union after all": (row(preserve='["all", "ValenceCache"]'), "only \"-Name\" items"),
            "member twice": (row(preserve='["ValenceCache", "ValenceCache"]'), "named twice"),
            "unknown status": (row(status="Parity"), "status 'Parity'"),
            "method twice": (row("a") + row("a"), "declared twice: ['a']"),
            "missing field": (row().replace("io_roundtrip = true\n", ""), "missing ['io_roundtrip']"),
            "empty table": ("", "holds [[operation]] entries"),
        }
        for name, (table, message) in cases.items():
            with self.subTest(name):
                code, text, err = run(table)
                self.assertNotEqual(code, 0)
                self.assertIsNone(text)
                self.assertIn(message, err)


if __name__ == "__main__":
    unittest.main()
