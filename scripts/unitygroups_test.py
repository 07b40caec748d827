#!/usr/bin/env python3
"""The contract of unitygroups.py: which sources may share a group, which
trees are grouped, and that a stale list is reported. Run directly or
through CTest."""

import importlib.util
import tempfile
import textwrap
import unittest
from pathlib import Path

SCRIPT = Path(__file__).with_name("unitygroups.py")


def load(root):
    """The script, working on the tree at `root`."""
    spec = importlib.util.spec_from_file_location("unitygroups", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    module.ROOT = root
    module.OUT = root / "cmake" / "unity_groups.cmake"
    return module


def anonymous(body):
    return f"namespace brevantis::alpha {{\nnamespace {{\n\n{textwrap.dedent(body)}\n}}  // namespace\n}}\n"


class UnityGroupsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = Path(self.tmp.name)
        (self.root / "cmake").mkdir()

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, rel, text="int nothing_local;\n"):
        path = self.root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)

    def group_of(self, module):
        return {f.relative_to(self.root).as_posix(): name for name, files in module.groups() for f in files}

    def test_a_helper_and_a_using_declaration_of_its_name_keep_their_files_apart(self):
        self.write("src/alpha/a.cpp", anonymous("int helper() { return 1; }"))
        self.write("src/alpha/b.cpp", anonymous("int helper() { return 2; }"))
        self.write("src/alpha/c.cpp", anonymous("using other::helper;\nint c_only() { return helper(); }"))
        self.write("src/alpha/d.cpp", anonymous("using other::helper;\nint d_only() { return helper(); }"))
        self.write("src/alpha/e.cpp", "#define HELPER 1\n")
        self.write("src/alpha/f.cpp", "#define HELPER 2\n")
        group = self.group_of(load(self.root))
        for first, second in [("a", "b"), ("a", "c"), ("b", "c"), ("e", "f")]:
            self.assertNotEqual(group.get(f"src/alpha/{first}.cpp"), group.get(f"src/alpha/{second}.cpp"),
                                (first, second))
        # The same target declared twice is one meaning.
        self.assertEqual(group["src/alpha/c.cpp"], group["src/alpha/d.cpp"])

    def test_aliases_meet_when_they_name_the_same_target(self):
        self.write("src/alpha/a.cpp", anonymous("using E = FirstError;\nint a_only() { return 1; }"))
        self.write("src/alpha/b.cpp", anonymous("using E = FirstError;\nint b_only() { return 2; }"))
        self.write("src/alpha/c.cpp", anonymous("using E = SecondError;\nint c_only() { return 3; }"))
        self.write("src/alpha/d.cpp", "namespace fp = ::brevantis::fingerprints;\n")
        self.write("src/alpha/e.cpp", "namespace fp = brevantis::fingerprints;\n")
        self.write("src/alpha/f.cpp", "namespace fp = ::brevantis::formats;\n")
        group = self.group_of(load(self.root))
        self.assertEqual(group["src/alpha/a.cpp"], group["src/alpha/b.cpp"])
        self.assertEqual(group["src/alpha/d.cpp"], group["src/alpha/e.cpp"])
        for first, second in [("a", "c"), ("d", "f")]:
            self.assertNotEqual(group.get(f"src/alpha/{first}.cpp"), group.get(f"src/alpha/{second}.cpp"),
                                (first, second))

    def test_a_using_directive_of_our_namespace_keeps_its_file_in_its_folder(self):
        # A directive brings its namespace's names into the group, where a
        # header of another folder may declare the same name.
        self.write("src/alpha/read/a.cpp")
        self.write("src/alpha/read/b.cpp", "namespace brevantis::alpha {\nusing namespace read;\n}\n")
        self.write("src/alpha/read/c.cpp")
        self.write("src/alpha/write/d.cpp")
        self.write("src/alpha/write/e.cpp", "using namespace std::literals;\n")
        self.write("src/alpha/z.cpp")
        group = self.group_of(load(self.root))
        self.assertEqual(group["src/alpha/read/a.cpp"], group["src/alpha/read/b.cpp"])
        self.assertEqual(group["src/alpha/read/b.cpp"], group["src/alpha/read/c.cpp"])
        self.assertNotEqual(group["src/alpha/read/b.cpp"], group.get("src/alpha/write/d.cpp"))
        # Without a directive of ours, files of other folders meet as before.
        self.assertEqual(group["src/alpha/write/d.cpp"], group["src/alpha/write/e.cpp"])
        self.assertEqual(group["src/alpha/write/e.cpp"], group["src/alpha/z.cpp"])

    def test_a_nested_namespace_stays_apart_from_code_that_means_the_outer_one(self):
        # Inside brevantis::alpha, beta:: finds brevantis::alpha::beta once a
        # group mate has read its header.
        self.write("src/beta/beta.hpp", "namespace brevantis::beta {\nint b();\n}  // namespace brevantis::beta\n")
        self.write("src/alpha/nested.hpp",
                   "namespace brevantis::alpha::beta {\nint n();\n}  // namespace brevantis::alpha::beta\n")
        self.write("src/alpha/a.cpp", '#include "alpha/nested.hpp"\n')
        self.write("src/alpha/b.cpp", '#include "beta/beta.hpp"\nnamespace brevantis::alpha {\n'
                   "int f() { return beta::b(); }\n}  // namespace brevantis::alpha\n")
        self.write("src/alpha/c.cpp", '#include "beta/beta.hpp"\n')
        # Code in alpha that never writes beta:: reads nothing differently.
        self.write("src/alpha/c2.cpp", '#include "beta/beta.hpp"\nnamespace brevantis::alpha {\n'
                   "int f() { return 1; }\n}  // namespace brevantis::alpha\n")
        # Inside brevantis::alpha::gamma, testing:: finds gamma's own nested
        # one before alpha's once a group mate has read its header.
        self.write("src/alpha/fixtures.hpp", "namespace brevantis::alpha::testing {\nint f();\n}"
                   "  // namespace brevantis::alpha::testing\n")
        self.write("src/alpha/gamma_fixtures.hpp", "namespace brevantis::alpha::gamma::testing {\nint g();\n}"
                   "  // namespace brevantis::alpha::gamma::testing\n")
        self.write("src/alpha/d.cpp", '#include "alpha/gamma_fixtures.hpp"\n')
        self.write("src/alpha/e.cpp", '#include "alpha/fixtures.hpp"\nnamespace brevantis::alpha::gamma {\n'
                   "int h() { return testing::f(); }\n}  // namespace brevantis::alpha::gamma\n")
        group = self.group_of(load(self.root))
        self.assertNotEqual(group.get("src/alpha/a.cpp"), group.get("src/alpha/b.cpp"))
        self.assertNotEqual(group.get("src/alpha/d.cpp"), group.get("src/alpha/e.cpp"))
        # Code outside alpha reads beta:: alike either way.
        self.assertEqual(group["src/alpha/a.cpp"], group["src/alpha/c.cpp"])
        self.assertEqual(group["src/alpha/a.cpp"], group["src/alpha/c2.cpp"])

    def test_a_function_of_a_cpp_stays_apart_from_calls_that_mean_an_outer_overload(self):
        # a.cpp alone declares inner::to_py, which would hide alpha::to_py
        # for code in inner that calls it unqualified. The header's first
        # namespace closes with a bare brace.
        self.write("src/alpha/convert.hpp", "namespace brevantis {\nclass Error;\n}\n\nnamespace brevantis::alpha {\n"
                   "int to_py(int v);\n}  // namespace brevantis::alpha\n")
        inner = ('#include "alpha/convert.hpp"\nnamespace brevantis::alpha::inner {{\n{}\n}}'
                 "  // namespace brevantis::alpha::inner\n")
        self.write("src/alpha/a.cpp",
                   inner.format("struct Path {};\nint to_py(const Path& p);\nint helper_of_inner(int v);"))
        cases = [
            ("b", inner.format("int f() { return to_py(1); }"), False),  # means alpha::to_py
            ("c", inner.format("int f() { return alpha::to_py(1); }"), True),  # qualified
            # from alpha itself
            ("d", '#include "alpha/convert.hpp"\nnamespace brevantis::alpha {\nint f() { return to_py(1); }\n}\n',
             True),
            ("e", inner.format("int f() { return helper_of_inner(1); }"), True),  # no outer overload
            ("f", inner.format("int f(Box& b) { return b.to_py(1); }"), True),  # a member
        ]
        for name, text, _ in cases:
            self.write(f"src/alpha/{name}.cpp", text)
        # A file-local helper of that name hides it as well.
        other = inner.replace("alpha::inner", "alpha::other")
        self.write("src/alpha/g.cpp",
                   other.format("namespace {\nint to_py(const char* s) { return 0; }\n}  // namespace"))
        self.write("src/alpha/h.cpp", other.format("int f() { return to_py(1); }"))
        group = self.group_of(load(self.root))
        for name, _, together in cases:
            with self.subTest(name):
                self.assertEqual(group.get("src/alpha/a.cpp") == group.get(f"src/alpha/{name}.cpp"), together)
        self.assertNotEqual(group.get("src/alpha/g.cpp"), group.get("src/alpha/h.cpp"))

    def test_a_using_declaration_stays_apart_from_a_header_type_it_would_meet_or_hide(self):
        # The header declares Rows in `scope`; b.cpp writes `using <target>;`
        # in an anonymous namespace inside brevantis::alpha.
        cases = [
            ("brevantis::alpha", "other::Rows", False),  # meets it in its namespace
            ("brevantis", "other::Rows", False),  # hides it for alpha's code
            ("brevantis::beta", "other::Rows", True),  # an unrelated namespace
            ("brevantis::alpha::inner", "other::Rows", True),  # nested: its own code finds its own
            ("brevantis::alpha", "alpha::Rows", True),  # the header's type itself
            ("brevantis::alpha", "::brevantis::alpha::Rows", True),  # spelt in full
        ]
        for scope, target, together in cases:
            with self.subTest(scope=scope, target=target):
                self.tearDown()
                self.setUp()
                self.write("src/rows/rows.hpp", f"namespace {scope} {{\nstruct Rows {{}};\n}}  // namespace {scope}\n")
                self.write("src/alpha/a.cpp", '#include "rows/rows.hpp"\n')
                self.write("src/alpha/b.cpp", anonymous(f"using {target};"))
                self.write("src/alpha/c.cpp")
                group = self.group_of(load(self.root))
                self.assertIn("src/alpha/a.cpp", group)
                self.assertEqual(group["src/alpha/a.cpp"] == group.get("src/alpha/b.cpp"), together)

    def test_one_specialisation_of_a_template_per_group(self):
        spec = "namespace brevantis::py {{\ntemplate <>\nstruct ResultType<{}> {{\n  int x;\n}};\n}}\n"
        self.write("src/python/a.cpp", spec.format("Atom"))
        self.write("src/python/b.cpp", spec.format("Atom"))
        self.write("src/python/c.cpp", spec.format("Bond"))
        group = self.group_of(load(self.root))
        self.assertNotEqual(group.get("src/python/a.cpp"), group.get("src/python/b.cpp"))
        self.assertEqual(group["src/python/a.cpp"], group["src/python/c.cpp"])

    def test_the_tests_the_binding_and_the_benchmarks_are_grouped_as_areas(self):
        self.write("src/alpha/a.cpp")
        self.write("src/alpha/b.cpp")
        self.write("src/python/alpha/methods.cpp")
        self.write("src/python/beta/methods.cpp")
        self.write("tests/cpp/alpha/a_test.cpp")
        self.write("tests/cpp/beta/b_test.cpp")
        self.write("bench/a_bench.cpp")
        self.write("bench/b_bench.cpp")
        self.write("bench/counting.cpp", "void* operator new(std::size_t size) { return nullptr; }\n")
        group = self.group_of(load(self.root))
        self.assertEqual(group, {
            "src/alpha/a.cpp": "alpha_0",
            "src/alpha/b.cpp": "alpha_0",
            "src/python/alpha/methods.cpp": "python_0",
            "src/python/beta/methods.cpp": "python_0",
            "tests/cpp/alpha/a_test.cpp": "tests_0",
            "tests/cpp/beta/b_test.cpp": "tests_0",
            "bench/a_bench.cpp": "bench_0",
            "bench/b_bench.cpp": "bench_0",
        })

    def test_a_file_left_alone_joins_a_full_group_it_does_not_clash_with(self):
        module = load(self.root)
        module.CORE_GROUP_SIZE = 2
        self.write("src/alpha/a.cpp", anonymous("int helper() { return 1; }"))
        self.write("src/alpha/b.cpp", anonymous("int b_only() { return 2; }"))
        self.write("src/alpha/c.cpp", anonymous("int c_only() { return 3; }"))
        self.write("src/beta/a.cpp", anonymous("int helper() { return 1; }"))
        self.write("src/beta/b.cpp", anonymous("int b_only() { return 2; }"))
        self.write("src/beta/c.cpp", anonymous("int helper() { return 3; }"))
        group = self.group_of(module)
        self.assertEqual({group[f"src/alpha/{f}.cpp"] for f in "abc"}, {"alpha_0"})
        self.assertEqual(group["src/beta/a.cpp"], group["src/beta/b.cpp"])
        self.assertNotIn("src/beta/c.cpp", group)

    def test_a_list_missing_a_new_source_is_stale_until_written_again(self):
        for rel in ("src/alpha/a.cpp", "src/alpha/b.cpp", "tests/cpp/alpha/a_test.cpp", "tests/cpp/alpha/b_test.cpp"):
            self.write(rel)
        module = load(self.root)
        self.assertEqual(module.main(["unitygroups.py"]), 0)
        self.assertEqual(module.main(["unitygroups.py", "--check"]), 0)
        self.write("tests/cpp/beta/c_test.cpp")
        self.assertEqual(module.main(["unitygroups.py", "--check"]), 1)
        self.assertEqual(module.main(["unitygroups.py"]), 0)
        self.assertEqual(module.main(["unitygroups.py", "--check"]), 0)
        self.assertIn("tests/cpp/beta/c_test.cpp", module.OUT.read_text())


if __name__ == "__main__":
    unittest.main()
