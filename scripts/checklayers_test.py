#!/usr/bin/env python3
"""The contract of checklayers.py: which includes an area's declarations
allow, in every spelling, and which declarations are refused. Run directly
or through CTest."""

import importlib.util
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).with_name("checklayers.py")


def load():
    spec = importlib.util.spec_from_file_location("checklayers", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


layers = load()


class TreeTest(unittest.TestCase):
    """A tree of three areas, alpha using beta, beta using gamma."""

    USES = {"alpha": ["beta"], "beta": ["gamma"], "gamma": []}

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.src = Path(self.tmp.name) / "src"
        for area in self.USES:
            self.write(f"{area}/{area}.hpp", "#pragma once\n")

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, rel, text):
        path = self.src / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)

    def faults(self, uses=None):
        return list(layers.violations(self.src, uses or self.USES))

    def test_includes_are_checked_in_every_spelling(self):
        cases = {
            "rooted": ("alpha/a.cpp", '#include "gamma/gamma.hpp"\n'),
            "spaced": ("alpha/a.cpp", '  #  include "gamma/gamma.hpp"\n'),
            "angled": ("alpha/a.cpp", "#include <gamma/gamma.hpp>\n"),
            "relative": ("alpha/a.cpp", '#include "../gamma/gamma.hpp"\n'),
            "relative from a sub-folder": ("alpha/deep/a.cpp", '#include "../../gamma/gamma.hpp"\n'),
            "through an area and back": ("alpha/a.cpp", '#include "alpha/../gamma/gamma.hpp"\n'),
            "angled from above src": ("alpha/a.cpp", "#include <../src/gamma/gamma.hpp>\n"),
            "after a comment": ("alpha/a.cpp", '/* x */ #include "gamma/gamma.hpp"\n'),
            "after a comment of two lines": ("alpha/a.cpp", '/* x\n y */ #include "gamma/gamma.hpp"\n'),
            "a comment inside the directive": ("alpha/a.cpp", '# /* x */ include "gamma/gamma.hpp"\n'),
            "after a text that looks like a comment": ("alpha/a.cpp", 'auto s = "/*";\n#include "gamma/gamma.hpp"\n'),
            "spliced": ("alpha/a.cpp", '#\\\ninclude "gamma/gamma.hpp"\n'),
            "generated header": ("alpha/a.hpp", '#include "gamma/errors.hpp"\n'),
            "error table": ("alpha/errors.toml", 'includes = ["gamma/gamma.hpp"]\n'),
        }
        for name, (rel, text) in cases.items():
            with self.subTest(name):
                self.write(rel, text)
                found = self.faults()
                self.assertEqual(len(found), 1, found)
                self.assertIn("area 'alpha' includes", found[0])
                self.assertIn("of area 'gamma', which it does not declare", found[0])
                # Declared, the same include passes.
                self.assertEqual(self.faults({**self.USES, "alpha": ["beta", "gamma"]}), [])
                (self.src / rel).unlink()

    def test_includes_that_stay_inside_or_leave_src_pass(self):
        self.write("alpha/gamma/local.hpp", "#pragma once\n")
        self.write(
            "alpha/a.cpp",
            '#include "alpha/alpha.hpp"\n'
            '#include "beta/beta.hpp"\n'
            '#include "gamma/local.hpp"\n'  # beside the file: alpha's own sub-folder
            '#include "../alpha/alpha.hpp"\n'
            "#include <fmt/format.h>\n"
            "#include <vector>\n"
            '#include "local.hpp"\n'
            '// #include "gamma/gamma.hpp"\n'
            '/* #include "gamma/gamma.hpp"\n'
            '   #include "gamma/gamma.hpp" */\n'
        )
        self.assertEqual(self.faults(), [])

    def test_uses_are_not_transitive(self):
        # alpha reaches gamma through beta, yet includes it only by declaring it.
        self.write("alpha/a.cpp", '#include "beta/beta.hpp"\n#include "gamma/gamma.hpp"\n')
        self.assertEqual(len(self.faults()), 1)

    def test_declarations_are_refused_when_unsound(self):
        cases = {
            "cycle": ({"alpha": ["beta"], "beta": ["gamma"], "gamma": ["alpha"]},
                      "the declared uses form a cycle: alpha -> beta -> gamma -> alpha"),
            "self": ({**USES_OF_THREE, "gamma": ["gamma"]}, "area 'gamma' lists itself among its uses"),
            "unknown": ({**USES_OF_THREE, "gamma": ["delta"]}, "area 'gamma' uses 'delta', which is not declared"),
            "undeclared folder": ({"alpha": ["beta"], "beta": []},
                                  "folder 'gamma' of src/ is not declared in cmake/areas.cmake"),
        }
        for name, (uses, message) in cases.items():
            with self.subTest(name):
                self.assertIn(message, self.faults(uses))

    def test_derived_declarations_read_back(self):
        self.write("alpha/a.cpp", '#include "beta/beta.hpp"\n#include <gamma/gamma.hpp>\n')
        self.write("beta/b.cpp", '#include "gamma/gamma.hpp"\n')
        derived = layers.derived_uses(self.src)
        self.assertEqual(derived, {"alpha": ["beta", "gamma"], "beta": ["gamma"], "gamma": []})
        text = "\n".join(layers.declaration(a, u, width=30) for a, u in derived.items())
        self.assertIn("\n", layers.declaration("alpha", derived["alpha"], width=30))
        self.assertEqual(layers.read_declarations(text), derived)


USES_OF_THREE = TreeTest.USES


class DeclarationTextTest(unittest.TestCase):
    def test_calls_are_read_and_malformed_ones_refused(self):
        text = ("# brevantis_area(commented USES nothing)\n"
                "function(brevantis_area name)\nendfunction()\n"
                "brevantis_area(alpha USES beta\n               gamma)\nbrevantis_area(beta)\n")
        self.assertEqual(layers.read_declarations(text), {"alpha": ["beta", "gamma"], "beta": []})
        for bad in ("brevantis_area(alpha NEEDS beta)\n", "brevantis_area(alpha)\nbrevantis_area(alpha)\n"):
            with self.subTest(bad), self.assertRaises(ValueError):
                layers.read_declarations(bad)


class LayerTableTest(unittest.TestCase):
    CALLS = ("#: strong ids\nbrevantis_area(ids)\n"
             "#: the molecule,\n#: flat\nbrevantis_area(model USES ids\n               text)\n"
             "brevantis_area(text USES ids)\n")

    def test_table_orders_areas_by_level_with_what_they_hold(self):
        uses = layers.read_declarations(self.CALLS)
        table = layers.layer_table(uses, layers.read_descriptions(self.CALLS))
        self.assertEqual(table.splitlines()[2:], [
            "| 0 | `ids` | strong ids | nothing |",
            "| 1 | `text` |  | `ids` |",
            "| 2 | `model` | the molecule, flat | `ids`, `text` |",
        ])

    def test_table_replaces_only_the_text_between_its_markers(self):
        text = f"intro\n{layers.MAP_BEGIN}\nold rows\n{layers.MAP_END}\nrest\n"
        self.assertEqual(layers.map_with_table(text, "new"),
                         f"intro\n{layers.MAP_BEGIN}\nnew\n{layers.MAP_END}\nrest\n")
        with self.assertRaises(ValueError):
            layers.map_with_table("no markers", "new")


if __name__ == "__main__":
    unittest.main()
