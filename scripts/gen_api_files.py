#!/usr/bin/env python3
"""Write the type stub and the API reference of the installed module.

Both come from the table of text signatures and docstrings the tests check
the module against (tests/python/module/signatures.json, written by
scripts/gen_signature_table.py), with the types and areas of the module's
contract registry. The keyword forms of the configured calls are those the
module's own configuration projection declares over the plain stub. A name
the table has no row for is described by what the module itself says.

    python scripts/gen_api_files.py          # after `make build`: write them anew
    python scripts/gen_api_files.py --check  # exit 1 if a committed file is stale

writes src/python/stubs/brevantis.pyi (installed as the stub-only package
brevantis-stubs beside the module), the stubtest allowlist of what stubtest
cannot check in an extension module, with its reasons
(tests/python/stubs/stubtest_allowlist.txt), and docs/reference/*.md (a page
per area and an index).
"""

import argparse
import ast
import builtins
import enum
import inspect
import json
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLE = ROOT / "tests" / "python" / "module" / "signatures.json"
STUB = ROOT / "src" / "python" / "stubs" / "brevantis.pyi"
ALLOWLIST = ROOT / "tests" / "python" / "stubs" / "stubtest_allowlist.txt"
REFERENCE = ROOT / "docs" / "reference"

# Type names a registry annotation may use besides the module's own classes.
QUALIFIERS = {"builtins", "typing", "typing_extensions", "collections", "numpy", "os", "pathlib"}

AREA_TITLES = {
    "runtime": "Molecules, atoms and bonds", "metadata": "Module metadata", "cap-io": "Files: MOL/SDF, Mol2, XYZ",
    "cap-smiles": "SMILES", "cap-bio": "Biomolecular structures: PDB and mmCIF", "cap-search": "Substructure search",
    "cap-fingerprints": "Fingerprints", "cap-descriptors": "Descriptors", "cap-forcefields": "Force fields",
    "cap-batch": "Batches", "cap-tautomer": "Tautomers", "cap-reaction": "Reactions",
    "cap-conformer": "3D conformers", "cap-alignment": "Alignment", "cap-transforms": "Transforms",
    "cap-stereo": "Stereochemistry", "cap-sanitize": "Sanitization", "cap-stereoisomers": "Stereoisomers",
    "cap-depict": "2D layout and drawing", "cap-matrices": "Matrices", "cap-hydrogens": "Hydrogens",
    "cap-inchi": "InChI", "cap-valence": "Valence", "cap-aromaticity": "Aromaticity", "cap-rings": "Rings",
    "cap-kekulize": "Kekulization", "cap-hashing": "Hashing", "cap-serialization": "Serialization",
    "cap-radicals": "Radicals",
}
OTHER_AREA = "other"


class Registry:
    """The contract registry's entries, found by the names Python shows."""

    def __init__(self, module, document):
        self.classes = {n for n in module.__all__ if isinstance(getattr(module, n), type)}
        self.types, self.callables = {}, {}
        for e in document["entries"]:
            if e["item"] == "type":
                self.types[e["python_name"]] = e
            elif e["owner"] == "module":
                self.callables[e["python_name"]] = e
            else:
                self.callables[e["semantic_id"]] = e

    def annotation(self, text):
        """A registry type as stub text, or None where it names a type the
        stub cannot resolve."""
        if not text:
            return None
        try:
            tree = ast.parse(text, mode="eval")
        except SyntaxError:
            return None
        for node in ast.walk(tree):
            if isinstance(node, ast.Name) and node.id not in self.classes | QUALIFIERS:
                return None
            if isinstance(node, ast.Attribute) and isinstance(node.value, ast.Name) \
                    and node.value.id in QUALIFIERS and not resolvable(node):
                return None
        return ast.unparse(tree)

    def area(self, name):
        owner, _, member = name.partition(".")
        entry = self.callables.get(name) if member else self.types.get(name) or self.callables.get(name)
        if entry is None and member:
            entry = self.types.get(owner)
        return entry["feature"] if entry else OTHER_AREA


def resolvable(node):
    """Whether a qualified name such as typing.Sequence exists."""
    import importlib

    parts = []
    while isinstance(node, ast.Attribute):
        parts.append(node.attr)
        node = node.value
    try:
        target = importlib.import_module(node.id)
    except ImportError:
        return False
    for part in reversed(parts):
        if not hasattr(target, part):
            return False
        target = getattr(target, part)
    return True


def literal(text):
    """A default as stub text: the literal itself where it is one, else `...`."""
    try:
        value = ast.literal_eval(text)
    except (ValueError, SyntaxError):
        return "..."
    return repr(value) if isinstance(value, (bool, int, float, str, type(None))) else "..."


def split_parameters(inner):
    """The parameters of a text signature, split at the commas outside
    brackets and quotes."""
    out, depth, quote, current = [], 0, None, ""
    for ch in inner:
        if quote:
            quote = None if ch == quote else quote
        elif ch in "\"'":
            quote = ch
        elif ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        elif ch == "," and depth == 0:
            out.append(current.strip())
            current = ""
            continue
        current += ch
    if current.strip():
        out.append(current.strip())
    return out


def parameters(signature, registry_entry, registry, receiver):
    """Stub parameters for a text signature ("($self, params=None)"), typed
    where the registry gives the parameter's type."""
    types = {p["name"]: registry.annotation(p["type"]) for p in (registry_entry or {}).get("parameters") or ()}
    out = []
    for part in split_parameters(signature.strip()[1:-1]):
        if part in ("/", "*"):
            out.append(part)
            continue
        if part.startswith("$"):
            if receiver:
                out.append(receiver)
            continue
        name, eq, default = part.partition("=")
        star = re.match(r"\*{1,2}", name)
        bare = name.lstrip("*")
        typed = types.get(bare)
        text = f"{name}: {typed}" if typed and not star else name
        if eq:
            # A typed parameter keeps a None default (which makes its type
            # optional) and elides others, whose text may not be of the type.
            value = literal(default)
            text += f" = {value if value == 'None' or not typed else '...'}"
        out.append(text)
    while out and out[0] == "/":
        out.pop(0)
    return ", ".join(out)


def text_signature(obj):
    """The text signature the object shows, or a catch-all."""
    text = getattr(obj, "__text_signature__", None)
    if text:
        return text
    try:
        return str(inspect.signature(obj))
    except (TypeError, ValueError):
        return "(*args, **kwargs)"


def signature_of(name, obj, table):
    row = table.get(name, {})
    if "signature" in row:
        return row["signature"]
    return text_signature(obj)


def method_stub(cls_name, name, held, table, registry):
    """The stub lines of one member a class defines."""
    kind = type(held).__name__
    key = f"{cls_name}.{name}"
    entry = registry.callables.get(key)
    output = registry.annotation(entry["output"]) if entry and entry["output"] != "object" else None
    returns = f" -> {output}" if output else ""
    if kind in ("staticmethod", "classmethod"):
        target = held.__func__
        receiver = "cls" if kind == "classmethod" else None
        sig = signature_of(key, target, table)
        return [f"@{kind}", f"def {name}({parameters(sig, entry, registry, receiver)}){returns}: ..."]
    if kind == "classmethod_descriptor":
        sig = signature_of(key, held, table)
        return ["@classmethod", f"def {name}({parameters(sig, entry, registry, 'cls')}){returns}: ..."]
    if kind in ("property", "getset_descriptor", "member_descriptor"):
        annotation = output or "typing.Any"
        if kind == "property" and held.fset is None:
            return ["@property", f"def {name}(self) -> {annotation}: ..."]
        return [f"{name}: {annotation}"]
    if kind == "_tuplegetter":
        return [f"{name}: typing.Any"]
    if kind in ("method_descriptor", "_ShortForm", "function", "wrapper_descriptor", "builtin_function_or_method"):
        sig = signature_of(key, held, table)
        if name == "__new__":
            # The constructor takes what the class's own text signature shows.
            sig = "($cls, " + signature_of(cls_name, held.__self__, table)[1:]
            sig = sig.replace("($cls, )", "($cls)")
            return [f"def __new__({parameters(sig, registry.callables.get(cls_name + '.new'), registry, 'cls')}): ..."]
        if kind == "builtin_function_or_method" and not sig.startswith(("($self", "(self")):
            return ["@staticmethod", f"def {name}({parameters(sig, entry, registry, None)}){returns}: ..."]
        receiver = "self"
        if kind == "function":
            sig = python_method_signature(held)
        return [f"def {name}({parameters(sig, entry, registry, receiver)}){returns}: ..."]
    if held is None:
        # `__hash__ = None`: an unhashable class, which the stub of object cannot express.
        return []
    return [f"{name}: typing.ClassVar[{type(held).__name__ if type(held).__module__ == 'brevantis' else 'typing.Any'}]"]


def python_method_signature(function):
    """A method written in Python as a text signature: its first parameter
    is the receiver, whatever its name."""
    parameters = list(inspect.signature(function).parameters.values())
    rest = str(inspect.Signature(parameters[1:]))[1:]
    return "($self" + (", " + rest if rest != ")" else ")")


def alias_fields(entry):
    """The alias properties of a parameter class, which the configuration
    projection declares itself."""
    return {alias for field in (entry or {}).get("python_fields") or () for alias in field["aliases"]}


def class_stub(name, cls, table, registry):
    fields = getattr(cls, "_fields", None) if issubclass(cls, tuple) else None
    bases = ["typing.NamedTuple"] if fields is not None else [base_name(b) for b in cls.__bases__ if b is not object]
    header = f"class {name}({', '.join(bases)}):" if bases else f"class {name}:"
    doc = table.get(name, {}).get("doc") or cls.__doc__
    lines = []
    if not cls.__flags__ & BASETYPE and not isinstance(cls, enum.EnumMeta):
        lines.append("@typing.final")
    elif fields is None and cls.__base__ is not None and shape_differs(cls, cls.__base__):
        lines.append("@typing_extensions.disjoint_base")
    lines.append(header)
    if doc:
        lines.append(f"    {doc!r}")
    if isinstance(cls, enum.EnumMeta):
        lines += [f"    {member.name} = {member.value!r}" for member in cls]
        names = set(cls.__members__)
        if cls._member_type_ is not object and not issubclass(cls, int):
            # The mixed-in type's constructor is not the enumeration's.
            lines.append("    def __new__(cls, value: object) -> typing_extensions.Self: ...")
    else:
        names = set()
    names |= alias_fields(registry.types.get(name))
    if fields is not None:
        # A named tuple: its fields are the whole of what it adds to a tuple.
        return lines + [f"    {field}: typing.Any" for field in fields]
    for member, held in vars(cls).items():
        # An enumeration's dunders are the enum module's own.
        if member in names or skipped(member) or isinstance(cls, enum.EnumMeta) and member.startswith("__"):
            continue
        lines += [f"    {line}" for line in method_stub(name, member, held, table, registry)]
    return lines


BASETYPE = 1 << 10
POINTER = 8


def shape_differs(t1, t2):
    """Whether instances of T1 are laid out otherwise than those of its base
    T2 (the interpreter's own rule, which makes T1 a disjoint base)."""
    if sys.version_info >= (3, 12) or t1.__itemsize__ or t2.__itemsize__:
        return t1.__basicsize__ != t2.__basicsize__ or t1.__itemsize__ != t2.__itemsize__
    size = t1.__basicsize__
    if not t2.__weakrefoffset__ and t1.__weakrefoffset__ + POINTER == size:
        size -= POINTER
    if not t2.__dictoffset__ and t1.__dictoffset__ + POINTER == size:
        size -= POINTER
    if not t2.__weakrefoffset__ and t2.__weakrefoffset__ == size:
        size -= POINTER
    return size != t2.__basicsize__


def skipped(member):
    # Private names and the class's own bookkeeping are not part of the interface.
    return (member.startswith("_") and not (member.startswith("__") and member.endswith("__"))) or member in {
        "__doc__", "__module__", "__dict__", "__weakref__", "__slots__", "__annotations__", "__qualname__",
        "__match_args__", "__orig_bases__", "__firstlineno__", "__static_attributes__", "__text_signature__"}


def base_name(base):
    if base.__module__ == "builtins":
        return f"builtins.{base.__name__}"
    if base.__module__ == "enum":
        return f"enum.{base.__name__}"
    return base.__name__


def function_stub(name, value, table, registry):
    entry = registry.callables.get(name)
    output = registry.annotation(entry["output"]) if entry and entry["output"] != "object" else None
    returns = f" -> {output}" if output else ""
    sig = signature_of(name, value, table)
    return [f"def {name}({parameters(sig, entry, registry, None)}){returns}: ..."]


def plain_stub(module, table, registry, aliases):
    lines = [*(f"import {name}" for name in sorted(QUALIFIERS | {"enum"})), "",
             f"__all__ = {[n for n in module.__all__ if n not in aliases]!r}", ""]
    for name in module.__all__:
        if name in aliases:
            continue
        value = getattr(module, name)
        if isinstance(value, type):
            lines += class_stub(name, value, table, registry) + [""]
        elif callable(value):
            lines += function_stub(name, value, table, registry)
        else:
            kind = type(value)
            lines.append(f"{name}: {base_name(kind) if kind in vars(builtins).values() else 'typing.Any'}")
    return "\n".join(lines) + "\n"


def stub_text(module, table, document):
    registry = Registry(module, document)
    aliases = {row["name"] for row in document.get("python_aliases") or ()}
    plain = plain_stub(module, table, registry, aliases)
    declared = module._configuration_declarations(module, plain, document)
    return "# Generated by scripts/gen_api_files.py from the signature table; do not edit.\n" + \
        tidy(declared, registry.classes, module)


class Tidy(ast.NodeTransformer):
    """Makes the declared forms valid stub text: annotations name only what
    the stub defines or imports, defaults are literals, a None default is
    allowed by its annotation, and the overloads of one name agree on being
    class methods."""

    WORDS = {"none": None, "true": True, "false": False}

    def __init__(self, classes):
        self.known = classes | QUALIFIERS | {"None"}

    def annotation(self, node):
        if node is None:
            return None
        if isinstance(node, ast.Name) and node.id == "Optional":
            return ast.parse("typing.Optional", mode="eval").body
        for child in ast.walk(node):
            if isinstance(child, ast.Name) and child.id not in self.known | {"Optional"}:
                return ast.parse("typing.Any", mode="eval").body
        return ast.fix_missing_locations(FixOptional().visit(node))

    def default(self, node):
        if node is None:
            return None
        if isinstance(node, ast.Name) and node.id in self.WORDS:
            return ast.Constant(self.WORDS[node.id])
        try:
            value = ast.literal_eval(node)
        except ValueError:
            return ast.Constant(...)
        return node if isinstance(value, (bool, int, float, str, type(None))) else ast.Constant(...)

    def visit_FunctionDef(self, node):
        a = node.args
        arguments = [*a.posonlyargs, *a.args]
        positional_defaults = [None] * (len(arguments) - len(a.defaults)) + list(a.defaults)
        for argument, default in [*zip(arguments, positional_defaults), *zip(a.kwonlyargs, a.kw_defaults)]:
            argument.annotation = self.annotation(argument.annotation)
            default = self.default(default)
            if (isinstance(default, ast.Constant) and default.value not in (None, ...)
                    and isinstance(argument.annotation, ast.Name) and argument.annotation.id in self.known):
                # A field default given as the number or name of one of the module's own values.
                mark_elided(a, argument)
            if (isinstance(default, ast.Constant) and default.value is None and argument.annotation is not None
                    and not admits_none(argument.annotation)):
                argument.annotation = ast.parse(f"typing.Optional[{ast.unparse(argument.annotation)}]",
                                                mode="eval").body
        a.defaults = [self.default(d) for d in a.defaults]
        a.kw_defaults = [self.default(d) for d in a.kw_defaults]
        node.returns = self.annotation(node.returns)
        return node

    def visit_ClassDef(self, node):
        self.generic_visit(node)
        groups = {}
        for item in node.body:
            if isinstance(item, ast.FunctionDef) and any(ast.unparse(d) == "typing.overload"
                                                         for d in item.decorator_list):
                groups.setdefault(item.name, []).append(item)
        for forms in groups.values():
            kinds = {decorator_kind(f) for f in forms}
            if "classmethod" in kinds and len(kinds) > 1:
                for form in forms:
                    if decorator_kind(form) == "staticmethod":
                        form.decorator_list = [d if ast.unparse(d) != "staticmethod" else ast.Name("classmethod")
                                               for d in form.decorator_list]
                        form.args.args.insert(0, ast.arg("cls"))
        return node


def mark_elided(arguments, argument):
    """Replace ARGUMENT's default by `...`."""
    positional = [*arguments.posonlyargs, *arguments.args]
    if argument in arguments.kwonlyargs:
        arguments.kw_defaults[arguments.kwonlyargs.index(argument)] = ast.Constant(...)
    else:
        offset = len(positional) - len(arguments.defaults)
        arguments.defaults[positional.index(argument) - offset] = ast.Constant(...)


class FixOptional(ast.NodeTransformer):
    def visit_Name(self, node):
        return ast.parse("typing.Optional", mode="eval").body if node.id == "Optional" else node


def admits_none(annotation):
    text = ast.unparse(annotation)
    return "Optional" in text or "None" in text or text == "typing.Any"


def decorator_kind(function):
    names = {ast.unparse(d) for d in function.decorator_list}
    return "classmethod" if "classmethod" in names else "staticmethod" if "staticmethod" in names else "method"


def overload_groups(body, owner, module):
    """(owner object, name, forms) for each overloaded name of BODY and of
    the classes it defines."""
    groups = {}
    for node in body:
        if isinstance(node, ast.ClassDef) and owner is module:
            yield from overload_groups(node.body, getattr(module, node.name), module)
        elif isinstance(node, ast.FunctionDef) and any(ast.unparse(d) == "typing.overload"
                                                       for d in node.decorator_list):
            groups.setdefault(node.name, []).append(node)
    for name, forms in groups.items():
        yield owner, name, forms


def runtime_parameters(owner, name):
    try:
        return inspect.signature(getattr(owner, name)).parameters
    except (TypeError, ValueError):
        return {}


def tidy(text, classes, module):
    tree = ast.parse(text)
    tree = Tidy(classes).visit(tree)
    return ast.unparse(ast.fix_missing_locations(tree)) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="report stale files instead of writing them")
    args = parser.parse_args()
    import brevantis

    files = generated_files(brevantis)
    stale = [path for path, text in files.items() if not path.exists() or path.read_text() != text]
    # A page of an area the module no longer has.
    leftover = [path for path in REFERENCE.glob("*.md") if path not in files]
    if args.check:
        for path in stale + leftover:
            print(f"stale: {path.relative_to(ROOT)}", file=sys.stderr)
        return 1 if stale or leftover else 0
    for path in leftover:
        path.unlink()
    for path, text in files.items():
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return 0


def unseen_keyword_forms(module, stub, document):
    """The callables whose declared forms stubtest cannot check against an
    extension module's text signature, each with the reason: keyword forms
    the text signature does not show (a short form works them out when it
    is called), and keywords it shows with None for "the record's own
    default", which the declared form gives."""
    out = {}
    for owner, name, forms in overload_groups(ast.parse(stub).body, module, module):
        shown = runtime_parameters(owner, name)
        declared = {a.arg for f in forms for a in [*f.args.posonlyargs, *f.args.args, *f.args.kwonlyargs]}
        stated = {a.arg for f in forms for a, d in zip(f.args.kwonlyargs, f.args.kw_defaults)
                  if d is not None and not (isinstance(d, ast.Constant) and d.value in (None, ...))}
        prefix = "brevantis." if owner is module else f"brevantis.{owner.__name__}."
        if declared - set(shown) - {"self", "cls"}:
            out[prefix + name] = UNSEEN
        elif any(shown[p].default is None for p in stated if p in shown):
            out[prefix + name] = NONE_DEFAULT
    for row in document.get("python_aliases") or ():
        # An alias bound to its class is checked as a variable of the
        # declared type; one of a static method is the method itself.
        if f"brevantis.{row['target']}" in out and inspect.ismethod(getattr(module, row["name"])):
            out[f"brevantis.{row['name']}"] = out[f"brevantis.{row['target']}"]
    return dict(sorted(out.items()))


UNSEEN = ("keyword forms: the configuration's fields are taken as keywords when the call is made, "
          "and the text signature shows the plain form")
NONE_DEFAULT = ("the text signature writes None for a keyword that means the record's own default, "
                "which the keyword form declares")


def allowlist_text(reasons):
    return "".join(f"{name}  # {reason}\n" for name, reason in reasons.items())


def first_paragraph(text):
    return " ".join((text or "").strip().split("\n\n")[0].split())


def shown_signature(name, target, table):
    """The signature a reader calls: the receiver left out."""
    text = table.get(name, {}).get("signature") or table.get(name, {}).get("signature_elided") \
        or getattr(target, "__text_signature__", None)
    if not text:
        return None
    return re.sub(r"^\(\$\w+(, )?", "(", text)


def keyword_forms(stub):
    """The keyword form of each configured call, by its dotted name: the
    declared form that takes the configuration's fields as keywords."""
    out = {}

    def scan(body, prefix):
        for node in body:
            if isinstance(node, ast.ClassDef):
                scan(node.body, f"{prefix}{node.name}.")
            elif isinstance(node, ast.FunctionDef) and node.args.kwonlyargs and any(
                    ast.unparse(d) == "typing.overload" for d in node.decorator_list):
                out[prefix + node.name] = plain_arguments(node.args)

    scan(ast.parse(stub).body, "")
    return out


def plain_arguments(a):
    """Arguments as a call shows them: names and defaults, no receiver, no types."""
    positional = [*a.posonlyargs, *a.args]
    defaults = [None] * (len(positional) - len(a.defaults)) + list(a.defaults)
    parts = [x.arg if d is None else f"{x.arg}={ast.unparse(d)}" for x, d in zip(positional, defaults)
             if x.arg not in ("self", "cls")]
    if a.vararg:
        parts.append(f"*{a.vararg.arg}")
    elif a.kwonlyargs:
        parts.append("*")
    parts += [x.arg if d is None else f"{x.arg}={ast.unparse(d)}" for x, d in zip(a.kwonlyargs, a.kw_defaults)]
    if a.kwarg:
        parts.append(f"**{a.kwarg.arg}")
    return f"({', '.join(parts)})"


def member_kinds(module):
    sys.path.insert(0, str(ROOT / "scripts"))
    from gen_signature_table import public_names

    return list(public_names(module))


def reference_pages(module, table, document, stub):
    registry = Registry(module, document)
    forms = keyword_forms(stub)
    aliases = {row["name"]: row["target"] for row in document.get("python_aliases") or ()}
    areas = {}
    for name, kind in member_kinds(module):
        owner, _, member = name.partition(".")
        if member and owner != "Molecule":
            area = registry.area(owner)
        else:
            area = registry.area(aliases.get(name, name))
        areas.setdefault(area, []).append((name, kind))
    pages = {}
    for area, rows in sorted(areas.items(), key=lambda item: area_title(item[0])):
        pages[REFERENCE / f"{area_slug(area)}.md"] = area_page(module, area, rows, table, forms, aliases)
    pages[REFERENCE / "index.md"] = index_page(areas)
    return pages


def area_title(area):
    return AREA_TITLES.get(area, area.removeprefix("cap-").replace("-", " ").capitalize())


def area_slug(area):
    return area.removeprefix("cap-")


GENERATED = "Generated by `scripts/gen_api_files.py` from the signature table and the installed module; do not edit."


def index_page(areas):
    lines = ["# API reference", "", GENERATED, "",
             "One page per area. Each entry gives the text signature (the receiver left out), the keyword form of a "
             "configured call (its configuration's fields taken as keywords), and the first paragraph of the "
             "docstring.", ""]
    for area in sorted(areas, key=area_title):
        classes = [n for n, k in areas[area] if k in ("class", "exception class")]
        shown = ", ".join(f"`{c}`" for c in classes[:8]) + (", ..." if len(classes) > 8 else "")
        lines.append(f"- [{area_title(area)}]({area_slug(area)}.md)" + (f": {shown}" if shown else ""))
    return "\n".join(lines) + "\n"


def resolve(module, name):
    target = module
    for part in name.split("."):
        target = getattr(target, part)
    return target


def entry_lines(module, name, kind, table, forms, aliases, heading):
    target = resolve(module, name)
    short = name.rpartition(".")[2]
    lines = []
    signature = shown_signature(name, target, table) if kind not in ("attribute", "named-tuple field") else None
    if kind in ("class", "exception class"):
        title = f"{heading} `{name}`" + (f" ({kind})" if kind == "exception class" else "")
        lines += [title, ""]
        if signature:
            lines += [f"`{short}{signature}`", ""]
        if kind == "exception class":
            lines += [f"Base: `{', '.join(b.__name__ for b in target.__bases__)}`", ""]
    else:
        label = f"`{short}{signature}`" if signature else f"`{short}`"
        lines += [f"{heading} {label}" + (f" ({kind})" if kind not in ("method", "function") else ""), ""]
    if name in aliases:
        lines += [f"The same callable as `{aliases[name]}`.", ""]
    if name in forms:
        lines += [f"Keyword form: `{short}{forms[name]}`", ""]
    if kind in ("attribute", "named-tuple field"):
        # Reading an attribute on the class gives its descriptor, or a value.
        owner, _, attribute = name.rpartition(".")
        target = resolve(module, owner).__dict__.get(attribute)
    doc = table.get(name, {}).get("doc") or getattr(target, "__doc__", None)
    paragraph = first_paragraph(doc)
    if paragraph and not paragraph.startswith(f"{short}("):
        lines += [paragraph, ""]
    return lines


def area_page(module, area, rows, table, forms, aliases):
    lines = [f"# {area_title(area)}", "", GENERATED, ""]
    functions = [(n, k) for n, k in rows if k == "function"]
    molecule = [(n, k) for n, k in rows if n.startswith("Molecule.")]
    classes = [(n, k) for n, k in rows if k in ("class", "exception class")]
    members = {}
    for name, kind in rows:
        owner, dot, _ = name.partition(".")
        if dot and owner != "Molecule":
            members.setdefault(owner, []).append((name, kind))
    if functions:
        lines += ["## Functions", ""]
        for name, kind in functions:
            lines += entry_lines(module, name, kind, table, forms, aliases, "###")
    if molecule:
        lines += ["## `Molecule` methods", ""]
        for name, kind in molecule:
            lines += entry_lines(module, name, kind, table, forms, aliases, "###")
    for name, kind in classes:
        lines += entry_lines(module, name, kind, table, forms, aliases, "##")
        for member, member_kind in members.get(name, []):
            lines += entry_lines(module, member, member_kind, table, forms, aliases, "###")
    return "\n".join(lines).rstrip() + "\n"


def generated_files(module):
    table = json.loads(TABLE.read_text())
    document = module._binding_configuration_document()
    stub = stub_text(module, table, document)
    files = {STUB: stub, ALLOWLIST: allowlist_text(unseen_keyword_forms(module, stub, document))}
    files.update(reference_pages(module, table, document, stub))
    return files


if __name__ == "__main__":
    sys.exit(main())
