#!/usr/bin/env python3
"""Writes the C++ error classes from the per-area error tables.

Usage: generrors.py OUTDIR TABLE.toml...

An area keeps its error types in tables named `src/<area>/*errors.toml`;
`src/model/errors.toml` becomes `model/errors.hpp` and `.cpp`,
`src/core/ring_errors.toml` becomes `core/ring_errors.hpp`. One table file:

    namespace = "brevantis::model"      # C++ namespace of the types below
    includes = ["model/codes.hpp"]      # headers declaring value types used as fields
    source_includes = ["model/x.hpp"]   # headers the generated .cpp needs (hand-written messages)

    [[error]]                           # an error enumeration: variants in declaration order,
                                        # one inline table per line (or [[error.variant]] tables)
    name = "TopologyError"
    variants = [
      # unit variant
      { name = "AdjacencyMismatch", message = "adjacency does not match topology" },
      # tuple variant: unnamed items, comma-separated types; {0} is the first item
      { name = "StereoGroup", tuple = "StereoGroupError", message = "{0}" },
      # record variant: named fields in order, "name: Type, ..."
      { name = "AtomIdMismatch", fields = "position: usize, id: AtomId",
        message = "atom at position {position} has id {id}, expected {position}" },
    ]

    [[error]]                           # a single record type (no variants)
    name = "PropertyValueError"
    fields = "expected: PropertyValueKind, actual: PropertyValueKind"
    message = "expected {expected}, found {actual}"

A type that is a second C++ form of another (the same variants with other
texts) sets `type_name = "Other"`: its `type_name()`, the domain the Python
mapping reports, is then the other type's name.

Message templates: {field} prints the Display form, {field:?} the Debug text,
{field:#x} lowercase hex with 0x, {field:02x}/{field:08x} zero-padded hex,
{field:.3} a float with three fractional digits, {{ and }} literal braces.
A prefix message is "text: {0}", a delegation "{0}". Where a message needs
logic, `message_fn = "name"` names a hand-written
`void name(std::string& out, const Type::Variant& v)` in the table's namespace.
`debug_fn` does the same for the Debug text
(`void name(DebugWriter& w, const Type::Variant& v)`).

Causes: `cause` = "none", "inner" (the first tuple item), "inner_cause" (the
first tuple item's own cause), a field name, or "field.cause"; where the
cause depends on the held value, `cause_fn = "name"` names a hand-written
`const Error* name(const Type::Variant& v)`. The default is
"inner" for a tuple variant whose first item is an error type, the field
`source` when it holds an error, otherwise "none".

Field types: usize/index/count, u8..u64, i8..i64, f32, f64, bool, char, text,
Option<T>, Vec<T>, Pair<A, B>, any error type declared in some table (held in
a Box), or the name of a value type (AtomId, BondStereo, PropertyText, ...)
that has `display`, `debug_fmt` and `to_field` overloads.
"""

import re
import sys
import tomllib
from pathlib import Path

PRIMITIVES = {
    "usize": "size_t", "index": "size_t", "count": "size_t",
    "u8": "uint8_t", "u16": "uint16_t", "u32": "uint32_t", "u64": "uint64_t",
    "i8": "int8_t", "i16": "int16_t", "i32": "int32_t", "i64": "int64_t",
    "f32": "float", "f64": "double", "bool": "bool", "char": "char",
    "text": "std::string",
}

CPP_KEYWORDS = {"default", "new", "delete", "class", "struct", "template", "union", "operator",
                "private", "public", "protected", "register", "const", "case", "switch", "float",
                "double", "int", "char", "bool", "namespace", "this", "throw", "try", "catch", "explicit"}


class Fail(Exception):
    pass


def split_top(text, sep=","):
    """Splits at `sep` outside angle brackets."""
    parts, depth, cur = [], 0, ""
    for ch in text:
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
        if ch == sep and depth == 0:
            parts.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        parts.append(cur.strip())
    return parts


def member_name(name):
    return name + "_" if name in CPP_KEYWORDS else name


class Gen:
    def __init__(self, tables):
        self.tables = tables
        self.errors = {}  # name -> (namespace, area)
        for area, table in tables:
            ns = table["namespace"]
            for err in table.get("error", []):
                if err["name"] in self.errors:
                    raise Fail(f"error type {err['name']} declared twice")
                self.errors[err["name"]] = (ns, area)

    def cpp_type(self, t):
        t = t.strip()
        m = re.fullmatch(r"(\w+)<(.*)>", t)
        if m:
            outer, inner = m.group(1), m.group(2)
            args = [self.cpp_type(a) for a in split_top(inner)]
            if outer == "Option":
                return f"std::optional<{args[0]}>"
            if outer == "Vec":
                return f"std::vector<{args[0]}>"
            if outer == "Pair":
                return f"std::pair<{args[0]}, {args[1]}>"
            if outer == "Box":
                return f"::brevantis::Box<{args[0]}>"
            raise Fail(f"unknown generic type {t}")
        if t in PRIMITIVES:
            return PRIMITIVES[t]
        if t in self.errors:
            ns, _ = self.errors[t]
            return f"::brevantis::Box<::{ns}::{t}>"
        return t

    def error_refs(self, t, out):
        for name in re.findall(r"\w+", t):
            if name in self.errors:
                out.add(name)

    def is_error(self, t):
        return t.strip() in self.errors


def parse_fields(text):
    out = []
    for part in split_top(text or ""):
        if ":" not in part:
            raise Fail(f"field without a type: {part!r}")
        name, typ = part.split(":", 1)
        out.append((name.strip(), typ.strip()))
    return out


class Variant:
    def __init__(self, spec, owner):
        self.name = spec["name"]
        self.owner = owner
        if "tuple" in spec and "fields" in spec:
            raise Fail(f"{owner}::{self.name}: both tuple and fields")
        if "tuple" in spec:
            self.kind = "tuple"
            self.fields = [(str(i), t) for i, t in enumerate(split_top(spec["tuple"]))]
        elif spec.get("fields"):
            self.kind = "record"
            self.fields = parse_fields(spec["fields"])
        else:
            self.kind = "unit"
            self.fields = []
        self.message = spec.get("message")
        self.message_fn = spec.get("message_fn")
        self.debug_fn = spec.get("debug_fn")
        self.cause_fn = spec.get("cause_fn")
        if self.message is None and self.message_fn is None:
            raise Fail(f"{owner}::{self.name}: no message")
        self.cause = spec.get("cause")

    def member(self, fname):
        return "_" + fname if self.kind == "tuple" else member_name(fname)


def parse_template(template, variant):
    """Returns a list of ('lit', text) and ('field', name, spec) items."""
    items, i, lit = [], 0, ""
    names = {f for f, _ in variant.fields}
    while i < len(template):
        ch = template[i]
        if ch == "{" and template.startswith("{{", i):
            lit += "{"
            i += 2
            continue
        if ch == "}" and template.startswith("}}", i):
            lit += "}"
            i += 2
            continue
        if ch == "{":
            j = template.index("}", i)
            body = template[i + 1:j]
            name, _, spec = body.partition(":")
            if name not in names:
                raise Fail(f"{variant.owner}::{variant.name}: placeholder {{{body}}} names no field")
            if lit:
                items.append(("lit", lit))
                lit = ""
            items.append(("field", name, spec))
            i = j + 1
            continue
        if ch == "}":
            raise Fail(f"{variant.owner}::{variant.name}: stray }} in message")
        lit += ch
        i += 1
    if lit:
        items.append(("lit", lit))
    return items


def c_string(s):
    out = '"'
    for ch in s:
        if ch == "\\":
            out += "\\\\"
        elif ch == '"':
            out += '\\"'
        elif ch == "\n":
            out += "\\n"
        elif ch == "\t":
            out += "\\t"
        else:
            out += ch
    return out + '"'


def emit_message_items(items, variant, obj):
    lines = []
    for it in items:
        if it[0] == "lit":
            lines.append(f"  out += {c_string(it[1])};")
            continue
        _, name, spec = it
        expr = f"{obj}.{variant.member(name)}"
        if spec == "":
            lines.append(f"  display(out, {expr});")
        elif spec == "?":
            lines.append(f"  {{ ::brevantis::DebugWriter w(out, false); debug_fmt(w, {expr}); }}")
        elif spec == "#x":
            lines.append(f"  ::brevantis::append_hex(out, static_cast<uint64_t>({expr}), 0, true);")
        elif re.fullmatch(r"0(\d+)x", spec):
            width = int(spec[1:-1])
            lines.append(f"  ::brevantis::append_hex(out, static_cast<uint64_t>({expr}), {width}, false);")
        elif re.fullmatch(r"x", spec):
            lines.append(f"  ::brevantis::append_hex(out, static_cast<uint64_t>({expr}), 0, false);")
        elif re.fullmatch(r"\.(\d+)", spec):
            lines.append(f"  out += ::brevantis::format_float_fixed(static_cast<double>({expr}), {spec[1:]});")
        else:
            raise Fail(f"{variant.owner}::{variant.name}: unknown format spec {spec!r}")
    return lines


class ErrorType:
    def __init__(self, spec, gen):
        self.name = spec["name"]
        self.type_name = spec.get("type_name", self.name)
        self.gen = gen
        if "variants" in spec or "variant" in spec:
            self.record = False
            specs = spec.get("variants", []) + spec.get("variant", [])
            self.variants = [Variant(v, self.name) for v in specs]
        else:
            self.record = True
            v = dict(spec)
            v["name"] = self.name
            self.variants = [Variant(v, self.name)]
            self.variants[0].kind = "record" if self.variants[0].fields else "unit"
        names = [v.name for v in self.variants]
        if len(set(names)) != len(names):
            raise Fail(f"{self.name}: duplicate variant names")
        for v in self.variants:
            self.resolve_cause(v)

    def resolve_cause(self, v):
        if v.cause_fn:
            v.cause_field, v.cause_through = None, False
            return
        fields = dict(v.fields)
        c = v.cause
        if c is None:
            if v.kind == "tuple" and self.gen.is_error(v.fields[0][1]):
                c = "inner"
            elif "source" in fields and self.gen.is_error(fields["source"]):
                c = "source"
            else:
                c = "none"
        if c == "inner":
            c = "0"
        elif c == "inner_cause":
            c = "0.cause"
        field, _, suffix = c.partition(".")
        if c != "none":
            if field not in fields or not self.gen.is_error(fields[field]):
                raise Fail(f"{self.name}::{v.name}: cause {v.cause!r} names no error field")
            if suffix not in ("", "cause"):
                raise Fail(f"{self.name}::{v.name}: bad cause {v.cause!r}")
        v.cause_field = None if c == "none" else field
        v.cause_through = suffix == "cause"

    def alt(self, v):
        return "self" if self.record else v.name

    def header(self):
        g = self.gen
        out = []
        n = self.name
        out.append(f"struct {n} final : ::brevantis::Error {{")
        for v in self.variants:
            if self.record:
                continue
            out.append(f"  struct {v.name} {{")
            for fname, ftype in v.fields:
                out.append(f"    {g.cpp_type(ftype)} {v.member(fname)};")
            out.append(f"    bool operator==(const {v.name}&) const = default;")
            out.append("  };")
        if self.record:
            v = self.variants[0]
            for fname, ftype in v.fields:
                out.append(f"  {g.cpp_type(ftype)} {v.member(fname)};")
            if v.fields:
                params = ", ".join(f"{g.cpp_type(t)} {v.member(f)}_" for f, t in v.fields)
                out.append(f"  {n}({params});")
            else:
                out.append(f"  {n}() = default;")
        else:
            alts = ", ".join(v.name for v in self.variants)
            out.append(f"  using variant_type = std::variant<{alts}>;")
            out.append("  variant_type var;")
            for v in self.variants:
                out.append(f"  {n}({v.name} x);")
            out.append("  template <class T>")
            out.append("  bool is() const { return std::holds_alternative<T>(var); }")
            out.append("  template <class T>")
            out.append("  const T* get() const { return std::get_if<T>(&var); }")
        # Copying, moving, destroying and comparing a variant of many
        # alternatives instantiates a visit over all of them; defined once in
        # the generated source instead of in every file that passes errors on.
        out.append(f"  {n}(const {n}& o);")
        out.append(f"  {n}({n}&& o) noexcept;")
        out.append(f"  {n}& operator=(const {n}& o);")
        out.append(f"  {n}& operator=({n}&& o) noexcept;")
        out.append(f"  ~{n}() override;")
        out.append(f"  bool operator==(const {n}& o) const;")
        names = ", ".join(f'"{v.name}"' for v in self.variants)
        out.append(f"  static constexpr std::array<std::string_view, {len(self.variants)}> variant_names{{{names}}};")
        out.append(f'  static constexpr std::string_view name = "{self.type_name}";')
        out.append("  // The field names of a variant, by variant index (tuple items as \"0\", ...).")
        out.append("  static std::span<const std::string_view> field_names(size_t variant);")
        out.append("  std::string message() const override;")
        out.append("  const ::brevantis::Error* cause() const override;")
        out.append("  void debug_into(::brevantis::DebugWriter& w) const override;")
        out.append("  std::string_view kind() const override;")
        idx = "0" if self.record else "var.index()"
        out.append(f"  size_t variant_index() const override {{ return {idx}; }}")
        out.append("  std::string_view type_name() const override { return name; }")
        out.append("  void fields(::brevantis::FieldList& out) const override;")
        out.append("};")
        for v in self.variants:
            qual = n if self.record else f"{n}::{v.name}"
            if v.message_fn:
                out.append(f"void {v.message_fn}(std::string& out, const {qual}& v);")
            if v.debug_fn:
                out.append(f"void {v.debug_fn}(::brevantis::DebugWriter& w, const {qual}& v);")
            if v.cause_fn:
                out.append(f"const ::brevantis::Error* {v.cause_fn}(const {qual}& v);")
        return "\n".join(out)

    def members(self):
        """The constructors, special members and comparison, in the generated
        source. A variant is placed by index, so that no overload resolution
        over all alternatives is needed."""
        g = self.gen
        n = self.name
        out = []
        if self.record:
            v = self.variants[0]
            if v.fields:
                params = ", ".join(f"{g.cpp_type(t)} {v.member(f)}_" for f, t in v.fields)
                inits = ", ".join(f"{v.member(f)}(std::move({v.member(f)}_))" for f, _ in v.fields)
                out.append(f"{n}::{n}({params}) : {inits} {{}}")
            conds = " && ".join(f"{v.member(f)} == o.{v.member(f)}" for f, _ in v.fields) or "true"
            out.append(f"bool {n}::operator==([[maybe_unused]] const {n}& o) const {{ return {conds}; }}")
        else:
            for i, v in enumerate(self.variants):
                out.append(f"{n}::{n}({v.name} x) : var(std::in_place_index<{i}>, std::move(x)) {{}}")
            out.append(f"bool {n}::operator==(const {n}& o) const {{ return var == o.var; }}")
        out.append(f"{n}::{n}(const {n}& o) = default;")
        out.append(f"{n}::{n}({n}&& o) noexcept = default;")
        out.append(f"{n}& {n}::operator=(const {n}& o) = default;")
        out.append(f"{n}& {n}::operator=({n}&& o) noexcept = default;")
        out.append(f"{n}::~{n}() = default;")
        return "\n".join(out)

    def visit(self, body_for):
        """A switch over the held variant; body_for(v, obj) gives statements
        that end by returning."""
        if self.record:
            return "\n".join(body_for(self.variants[0], "(*this)"))
        out = ["  switch (var.index()) {"]
        for i, v in enumerate(self.variants):
            out.append(f"    case {i}: {{")
            out.append(f"      [[maybe_unused]] const auto& x = *std::get_if<{i}>(&var);")
            out.extend("    " + line for line in body_for(v, "x"))
            out.append("    }")
        out.append("  }")
        out.append('  ::brevantis::fatal("error value holds no variant");')
        return "\n".join(out)

    def source(self):
        n = self.name
        out = []
        # field names
        for i, v in enumerate(self.variants):
            names = ", ".join(f'"{f}"' for f, _ in v.fields)
            out.append(f"static constexpr std::array<std::string_view, {len(v.fields)}> {n}_fields_{i}{{{names}}};")
        out.append(f"std::span<const std::string_view> {n}::field_names(size_t variant) {{")
        out.append("  switch (variant) {")
        for i, v in enumerate(self.variants):
            out.append(f"    case {i}: return {n}_fields_{i};")
        out.append("    default: return {};")
        out.append("  }")
        out.append("}")

        def msg_body(v, obj):
            if v.message_fn:
                return [f"  {v.message_fn}(out, {obj});", "  return;"] if not self.record else [
                    f"  {v.message_fn}(out, {obj});"]
            lines = emit_message_items(parse_template(v.message, v), v, obj)
            if not self.record:
                lines.append("  return;")
            return lines

        out.append(f"std::string {n}::message() const {{")
        out.append("  std::string out;")
        if self.record:
            out.extend(msg_body(self.variants[0], "(*this)"))
        else:
            out.append(self.visit(lambda v, o: msg_body(v, o)[:-1] + ["      return out;"]))
        if self.record:
            out.append("  return out;")
        out.append("}")

        def cause_body(v, obj):
            if v.cause_fn:
                return [f"  return {v.cause_fn}({obj});"]
            if v.cause_field is None:
                return ["  return nullptr;"]
            expr = f"{obj}.{v.member(v.cause_field)}"
            ptr = f"&*{expr}"
            if v.cause_through:
                return [f"  return ({ptr})->cause();"]
            return [f"  return {ptr};"]

        out.append(f"const ::brevantis::Error* {n}::cause() const {{")
        if self.record:
            out.append(cause_body(self.variants[0], "(*this)")[0])
        else:
            out.append(self.visit(cause_body))
        out.append("}")

        def debug_body(v, obj):
            if v.debug_fn:
                return [f"  {v.debug_fn}(w, {obj});", "  return;"]
            if v.kind == "unit":
                return [f'  w.write("{v.name}");', "  return;"]
            if v.kind == "tuple":
                items = ", ".join(f"{obj}.{v.member(f)}" for f, _ in v.fields)
                return [f'  ::brevantis::debug_tuple(w, "{v.name}", {items});', "  return;"]
            args = ", ".join(f'"{f}", {obj}.{v.member(f)}' for f, _ in v.fields)
            return [f'  ::brevantis::debug_record(w, "{v.name}", {args});', "  return;"]

        out.append(f"void {n}::debug_into(::brevantis::DebugWriter& w) const {{")
        if self.record:
            out.extend(line for line in debug_body(self.variants[0], "(*this)") if "return" not in line)
        else:
            out.append(self.visit(debug_body))
        out.append("}")

        out.append(f"std::string_view {n}::kind() const {{ return variant_names[variant_index()]; }}")

        def fields_body(v, obj):
            lines = []
            for f, _ in v.fields:
                lines.append(f'  out.emplace_back("{f}", to_field({obj}.{v.member(f)}));')
            if not self.record:
                lines.append("  return;")
            return lines

        out.append(f"void {n}::fields([[maybe_unused]] ::brevantis::FieldList& out) const {{")
        if self.record:
            out.extend(fields_body(self.variants[0], "(*this)"))
        else:
            out.append(self.visit(fields_body))
        out.append("}")
        return "\n".join(out)


def write_if_changed(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    if path.exists() and path.read_text() == text:
        return
    path.write_text(text)


def main(argv):
    outdir = Path(argv[1])
    tables = []
    for p in argv[2:]:
        path = Path(p)
        with open(path, "rb") as f:
            tables.append((f"{path.parent.name}/{path.stem}", tomllib.load(f)))
    gen = Gen(tables)

    fwd = ["// Generated by scripts/generrors.py; do not edit.", "#pragma once", ""]
    for area, table in tables:
        ns = table["namespace"]
        names = [e["name"] for e in table.get("error", [])]
        if names:
            fwd.append(f"namespace {ns} {{")
            fwd.extend(f"struct {nm};" for nm in names)
            fwd.append(f"}}  // namespace {ns}")
    write_if_changed(outdir / "errors_fwd.hpp", "\n".join(fwd) + "\n")

    for area, table in tables:
        ns = table["namespace"]
        types = [ErrorType(e, gen) for e in table.get("error", [])]
        hdr = [f"// Generated by scripts/generrors.py from src/{area}.toml; do not edit.",
               "#pragma once", "",
               "#include <array>", "#include <cstdint>", "#include <optional>", "#include <span>",
               "#include <string>", "#include <string_view>", "#include <utility>", "#include <variant>",
               "#include <vector>", "",
               '#include "errors_fwd.hpp"', '#include "support/error.hpp"']
        hdr += [f'#include "{inc}"' for inc in table.get("includes", [])]
        hdr += ["", f"namespace {ns} {{", ""]
        for t in types:
            hdr.append(t.header())
            hdr.append("")
        hdr.append(f"}}  // namespace {ns}")
        write_if_changed(outdir / f"{area}.hpp", "\n".join(hdr) + "\n")

        refs = set()
        for t in types:
            for v in t.variants:
                for _, ft in v.fields:
                    gen.error_refs(ft, refs)
        areas = sorted({gen.errors[r][1] for r in refs} - {area})
        src = [f"// Generated by scripts/generrors.py from src/{area}.toml; do not edit.",
               f'#include "{area}.hpp"', ""]
        src += [f'#include "{a}.hpp"' for a in areas]
        src += ['#include "support/fatal.hpp"']
        src += [f'#include "{inc}"' for inc in table.get("source_includes", [])]
        src += ["", "#include <type_traits>", "", f"namespace {ns} {{", "",
                "// Overloads of value types in this namespace join the shared ones.",
                "using ::brevantis::debug_fmt;", "using ::brevantis::display;", "using ::brevantis::to_field;", ""]
        for t in types:
            src.append(t.members())
            src.append(t.source())
            src.append("")
        src.append(f"}}  // namespace {ns}")
        write_if_changed(outdir / f"{area}.cpp", "\n".join(src) + "\n")


if __name__ == "__main__":
    try:
        main(sys.argv)
    except Fail as e:
        print(f"generrors: {e}", file=sys.stderr)
        sys.exit(1)
