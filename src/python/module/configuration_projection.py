"""Canonical language call forms, derived from the linked binding registry.

Only argument normalization and configuration display live here: the native
constructors validate options, the native configured method performs the
operation, and the registry is the sole API inventory.
"""

import functools
import weakref

_OPTIONAL = "typing.Optional["
_SUFFIXES = ("_with_params_", "_with_options_", "_with_params", "_with_options")


def _compact(text):
    return "".join(text.split()) if text else ""


def _parameter_type(type_text, parameter_types):
    text = _compact(type_text)
    if text.startswith(_OPTIONAL) and text.endswith("]"):
        text = text[len(_OPTIONAL):-1]
    return parameter_types.get(text)


def _static_attribute(cls, name):
    """The attribute as the class defines it, without invoking descriptors."""
    for klass in cls.__mro__:
        if name in klass.__dict__:
            return klass.__dict__[name]
    raise AttributeError(f"type object {cls.__name__!r} has no attribute {name!r}")


def _is_configuration(value):
    return hasattr(type(value), "_configuration_descriptors")


# ---- live views ----


def _link(owner, name):
    """The (read, write) pair of an owner's field, holding the owner weakly."""
    ref = weakref.ref(owner)

    def _owner():
        o = ref()
        if o is None:
            raise ReferenceError("configuration owner no longer exists")
        return o

    def read():
        o = _owner()
        return type(o)._configuration_descriptors[name].__get__(o, type(o))

    def write(value):
        setattr(_owner(), name, value)

    return read, write


def _element_link(read, write, key):
    def element_read():
        return read()[key]

    def element_write(value):
        container = read()
        container[key] = value
        write(container)

    return element_read, element_write


def _linked(value, read, write):
    if isinstance(value, list):
        view = _ConfigurationList(value)
        view._read, view._write = read, write
        _link_elements(view)
        return view
    if isinstance(value, dict):
        view = _ConfigurationDict(value)
        view._read, view._write = read, write
        _link_elements(view)
        return view
    if _is_configuration(value):
        value.__dict__["_configuration_link"] = (read, write)
        return value
    return value


def _link_elements(view):
    keys = range(len(view)) if isinstance(view, list) else list(dict.keys(view))
    for key in keys:
        element = view[key] if isinstance(view, dict) else list.__getitem__(view, key)
        if isinstance(element, (list, dict)) or _is_configuration(element):
            linked = _linked(element, *_element_link(view._element_read, view._element_write, key))
            if isinstance(view, list):
                list.__setitem__(view, key, linked)
            else:
                dict.__setitem__(view, key, linked)


def _detach(value):
    if isinstance(value, (_ConfigurationList, _ConfigurationDict)):
        value._read = value._write = None
        for element in (value if isinstance(value, list) else dict.values(value)):
            _detach(element)
    elif _is_configuration(value):
        value.__dict__.pop("_configuration_link", None)


def _refresh(view, fresh):
    """Refreshes a view in place from a fresh value; False when it cannot."""
    if isinstance(view, _ConfigurationList) and isinstance(fresh, list):
        old = list(view)
        list.__setitem__(view, slice(None), fresh)
        for i, element in enumerate(old):
            if i >= len(fresh) or not _refresh(element, fresh[i]):
                _detach(element)
        _link_elements(view)
        return True
    if isinstance(view, _ConfigurationDict) and isinstance(fresh, dict):
        old = dict(view)
        dict.clear(view)
        dict.update(view, fresh)
        for key, element in old.items():
            if key not in fresh or not _refresh(element, fresh[key]):
                _detach(element)
        _link_elements(view)
        return True
    if _is_configuration(view) and type(fresh) is type(view):
        view._configuration_replace(fresh)
        _refresh_fields(view)
        return True
    return False


def _refresh_fields(owner):
    views = owner.__dict__.get("_configuration_views")
    if not views:
        return
    descriptors = type(owner)._configuration_descriptors
    for name, view in list(views.items()):
        fresh = descriptors[name].__get__(owner, type(owner))
        if not _refresh(view, fresh):
            _detach(view)
            del views[name]


def _live_property(name, descriptor):
    def fget(owner):
        value = descriptor.__get__(owner, type(owner))
        if not isinstance(value, (list, dict)) and not _is_configuration(value):
            return value
        views = owner.__dict__.setdefault("_configuration_views", {})
        view = views.get(name)
        if view is None:
            view = _linked(value, *_link(owner, name))
            views[name] = view
            weakref.finalize(owner, _detach_later, weakref.ref(view) if _weakrefable(view) else None)
        return view

    def fset(owner, value):
        link = owner.__dict__.get("_configuration_link")
        if link is not None:
            read, write = link
            fresh = read()
            descriptor.__set__(fresh, value)
            write(fresh)
        else:
            descriptor.__set__(owner, value)
            _refresh_fields(owner)

    return property(fget, fset, doc=descriptor.__doc__)


def _weakrefable(value):
    try:
        weakref.ref(value)
    except TypeError:
        return False
    return True


def _detach_later(view_ref):
    view = view_ref() if view_ref is not None else None
    if view is not None:
        _detach(view)


def _container_mutator(base, name):
    method = getattr(base, name)
    returns_self = name in ("__iadd__", "__imul__", "__ior__")

    @functools.wraps(method)
    def mutate(self, *args, **kwargs):
        if self._read is None:
            copy = base(self)
            result = method(copy, *args, **kwargs)
            _refresh(self, copy)
        else:
            copy = base(self._read())
            result = method(copy, *args, **kwargs)
            self._write(copy)
        return self if returns_self else result

    return mutate


class _ConfigurationList(list):
    _read = None
    _write = None

    def _element_read(self):
        return self._read() if self._read is not None else list(self)

    def _element_write(self, value):
        if self._write is not None:
            self._write(value)
        else:
            _refresh(self, value)


class _ConfigurationDict(dict):
    _read = None
    _write = None

    def _element_read(self):
        return self._read() if self._read is not None else dict(self)

    def _element_write(self, value):
        if self._write is not None:
            self._write(value)
        else:
            _refresh(self, value)


for _name in ("append", "extend", "insert", "pop", "remove", "clear", "reverse", "sort", "__setitem__",
              "__delitem__", "__iadd__", "__imul__"):
    setattr(_ConfigurationList, _name, _container_mutator(list, _name))
for _name in ("update", "setdefault", "pop", "popitem", "clear", "__setitem__", "__delitem__", "__ior__"):
    setattr(_ConfigurationDict, _name, _container_mutator(dict, _name))
del _name


def _checked_setattr(owner, name, value):
    cls = type(owner)
    if name not in cls._configuration_allowed:
        raise AttributeError(f"{cls.__name__}: unknown configuration field {name!r}")
    object.__setattr__(owner, name, value)


def _alias_property(field, doc):
    return property(lambda owner: getattr(owner, field), lambda owner, value: setattr(owner, field, value), doc=doc)


def _configuration_repr(field_names):
    def representation(owner):
        fields = ", ".join(f"{name}={getattr(type(owner), name).__get__(owner)!r}" for name in field_names)
        return f"{type(owner).__name__}({fields})"

    return representation


# ---- short forms with configuration keywords ----


def pairs(entries, keywords=None):
    """Yields (base entry, target entry, configurations) for each configured form."""
    by_id = {e["semantic_id"]: e for e in entries}
    explicit = {row["target"]: row["semantic_id"] for row in keywords or ()}
    parameter_types = {_compact(e["native_path"]): e for e in entries if e["role"] == "parameter"}
    for target in entries:
        if target["item"] != "callable":
            continue
        sid = target["semantic_id"]
        base_id = None
        for suffix in _SUFFIXES:
            if sid.endswith(suffix):
                base_id = sid[: -len(suffix)] + ("_" if suffix.endswith("_") else "")
                break
        else:
            base_id = explicit.get(sid)
        base = by_id.get(base_id) if base_id else None
        if base is None:
            continue
        configurations = []
        for p in target["parameters"] or ():
            entry = parameter_types.get(_compact(p["type"]))
            if entry is not None:
                configurations.append((p["name"], entry))
        if configurations:
            yield base, target, configurations


def _keyword_options(configurations, by_name, parameter_types):
    paths = {}
    for param, entry in configurations:
        found = []

        def walk(entry, prefix, entered):
            for field in entry["python_fields"] or ():
                path = prefix + (field["name"],)
                for keyword in [field["name"], *field["aliases"]]:
                    found.append((keyword, path[:-1] + (keyword,) if keyword != field["name"] else path))
                nested = _parameter_type(field["type"], parameter_types)
                if nested is not None and nested["semantic_id"] not in entered:
                    walk(nested, path, entered | {nested["semantic_id"]})

        walk(entry, (), {entry["semantic_id"]})
        paths[param] = found
    top = {k for found in paths.values() for k, path in found if len(path) == 1}
    counts = {}
    for found in paths.values():
        for keyword, _ in found:
            counts[keyword] = counts.get(keyword, 0) + 1
    options = {}
    for param, found in paths.items():
        offered = {}
        for keyword, path in found:
            if len(path) == 1 or (keyword not in top and counts[keyword] == 1):
                offered.setdefault(keyword, path)
        options[param] = offered
    return options


def _configuration_value(entry, supplied, module, by_name, start=None):
    """The configuration object of `entry` with the supplied fields: built by
    its class from them, or, given `start` (an object of the class, the record
    a short form means without one), `start` with those fields set."""
    seen = set()
    direct, groups = {}, {}
    fields = {f["name"]: f for f in entry["python_fields"] or ()}
    aliases = {a: f["name"] for f in fields.values() for a in f["aliases"]}
    for path, value in supplied:
        canonical = (aliases.get(path[0], path[0]),) + tuple(path[1:])
        if canonical in seen:
            raise TypeError("configuration field and its alias are mutually exclusive")
        seen.add(canonical)
        if len(path) == 1:
            direct[canonical[0]] = value
        else:
            groups.setdefault(canonical[0], []).append((path[1:], value))
    descriptors = None if start is None else type(start)._configuration_descriptors
    for field, nested in groups.items():
        if direct.get(field) is not None:
            raise TypeError(f"{field} and its configuration keywords are mutually exclusive")
        nested_entry = by_name[_compact(fields[field]["type"]).removeprefix(_OPTIONAL).removesuffix("]")]
        inner = None if start is None else descriptors[field].__get__(start)
        direct[field] = _configuration_value(nested_entry, nested, module, by_name, inner)
    if start is None:
        return getattr(module, entry["python_name"])(**direct)
    # Each field is set through its native setter, which validates it as the
    # constructor would; the record's other fields stay as they are.
    for name, value in direct.items():
        descriptors[name].__set__(start, value)
    return start


def _parameter_types(entries):
    """The parameter classes by native path, and by Python name."""
    by_path = {_compact(e["native_path"]): e for e in entries if e["role"] == "parameter"}
    return by_path, {e["python_name"]: e for e in by_path.values()}


def _plan(short, configured, base, target, configurations, module, parameter_types, by_name):
    """What a short form's calls need: the names and classes that send a call
    the configured way, and the configured call itself."""
    classes = {param: getattr(module, entry["python_name"]) for param, entry in configurations}
    options = _keyword_options(configurations, by_name, parameter_types)
    keyword_owner = {}
    for param, offered in options.items():
        for keyword, path in offered.items():
            if keyword in keyword_owner:
                raise TypeError(f"{target['semantic_id']}: ambiguous configuration fields")
            keyword_owner[keyword] = (param, path)
    special = set(classes) | set(keyword_owner)
    short_names = [p["name"] for p in base["parameters"] or ()]
    configured_names = [p["name"] for p in target["parameters"] or ()]
    short_data = [n for n in short_names if n not in special]
    configured_data = [n for n in configured_names if n not in special]
    short_only = [n for n in short_data if n not in configured_data]
    configured_only_data = [n for n in configured_data if n not in short_data]
    translations = dict(zip(short_only, configured_only_data)) if len(short_only) == len(configured_only_data) else {}
    optional = {p["name"] for p in target["parameters"] or () if _compact(p["type"]).startswith(_OPTIONAL)}
    configured_only = set(configured_names) - set(short_names) - set(translations.values())
    triggers = frozenset(keyword_owner) | frozenset(classes) | frozenset(configured_only)
    # A short form that means another record than the constructor's by a
    # left-out configuration object starts from that record.
    declared = module._binding_default_record(base["semantic_id"])
    recorded = None if declared is None else declared[0]

    def start(param):
        if param != recorded:
            return None
        return module._binding_default_record(base["semantic_id"])[1]

    # The signatures are read on the first configured call, so that ordinary
    # calls stay free of the inspection machinery.
    signatures = []

    def configured_signature():
        if not signatures:
            import inspect

            short_sig = inspect.signature(short)
            defaults = {translations.get(n, n): p.default for n, p in short_sig.parameters.items()
                        if p.default is not inspect.Parameter.empty}
            signatures.append((inspect.signature(configured), defaults))
        return signatures[0]

    def configured_call(args, kwargs):
        configured_sig, defaults = configured_signature()
        given = {k: kwargs.pop(k) for k in list(kwargs) if k in keyword_owner}
        for old, new in translations.items():
            if old in kwargs:
                if new in kwargs:
                    raise TypeError(f"multiple values for {new!r}")
                kwargs[new] = kwargs.pop(old)
        args = _past_configurations(configured_sig, args, kwargs, classes)
        bound = configured_sig.bind_partial(*args, **kwargs)
        for param, cls in classes.items():
            supplied = [(path, v) for k, v in given.items() for p, path in [keyword_owner[k]] if p == param]
            value = bound.arguments.get(param)
            if value is not None:
                if not isinstance(value, cls):
                    raise TypeError(f"{param} must be {cls.__name__}")
                if supplied:
                    raise TypeError(f"{param} and its configuration keywords are mutually exclusive")
            else:
                bound.arguments[param] = _configuration_value(dict(configurations)[param], supplied, module, by_name,
                                                              start(param))
        for name in configured_sig.parameters:
            if name in bound.arguments or name in special or name in ("self", "cls"):
                continue
            if name in optional:
                bound.arguments[name] = None
            elif name in defaults:
                bound.arguments[name] = defaults[name]
        full = configured_sig.bind(*bound.args, **bound.kwargs)
        return configured(*full.args, **full.kwargs)

    return triggers, tuple(classes.values()), configured_call, _positional_capacity(short)


def _positional_capacity(function):
    """How many positional arguments a callable takes; -1 for any number or
    when its signature cannot be read."""
    import inspect

    try:
        parameters = inspect.signature(function).parameters.values()
    except (TypeError, ValueError):
        return -1
    if any(p.kind is p.VAR_POSITIONAL for p in parameters):
        return -1
    return sum(p.kind in (p.POSITIONAL_ONLY, p.POSITIONAL_OR_KEYWORD) for p in parameters)


def _past_configurations(signature, args, kwargs, classes):
    """The positional arguments of a configured call, as its declared keyword
    form reads them: when none is a configuration object and they fit the
    parameters other than the configuration ones, they fill those in order
    (the ones after a skipped configuration parameter move into `kwargs`);
    otherwise they stay as given and bind in the configured form's order."""
    import inspect

    if any(isinstance(a, tuple(classes.values())) for a in args):
        return args
    positional = [p for p in signature.parameters.values()
                  if p.kind in (inspect.Parameter.POSITIONAL_ONLY, inspect.Parameter.POSITIONAL_OR_KEYWORD)]
    data = [p for p in positional if p.name not in classes]
    if len(args) > len(data) or len(data) == len(positional):
        return args
    pairs = list(zip(args, data))
    kept = 0
    while kept < len(pairs) and positional[kept].name == pairs[kept][1].name:
        kept += 1
    moved = pairs[kept:]
    if any(p.kind is inspect.Parameter.POSITIONAL_ONLY or p.name in kwargs for _, p in moved):
        return args
    kwargs.update((p.name, value) for value, p in moved)
    return tuple(args[:kept])


# Planned wrappers not yet called, so that all of them can be planned at once.
_unplanned = {}


def _wrapper(short, configured, base, target, configurations, module, parameter_types, by_name, class_method):
    """The short form that also takes the configured form's arguments. Import
    only makes it; its plan is made on the first call.

    `class_method` is the native class method descriptor where the short form
    is one: the wrapper is then a class method too, and hands the class it
    receives on to the descriptor.

    The module's `_ShortForm` makes the calls: one without a configuration
    keyword or a positional configuration object goes straight to `direct`,
    any other to the plan's configured call with the arguments after the
    receivers. It calls `plan` on its first call and keeps what it returns:
    the trigger keywords, the configuration classes and the configured call."""
    planned = []

    def plan():
        if not planned:
            planned.append(_plan(short, configured, base, target, configurations, module, parameter_types, by_name))
            _unplanned.pop(id(wrapper), None)
        return planned[0]

    direct = short if class_method is None else class_method
    wrapper = module._ShortForm(direct, 0 if class_method is None else 1, plan)
    # What a function defined here would carry where the short form has none.
    wrapper.__module__ = __name__
    wrapper.__doc__ = None
    # A class method's short form is already bound to its class, and the
    # classmethod around the wrapper binds again: the wrapper copies and
    # unwraps to the unbound descriptor, or inspection drops the class
    # parameter twice.
    functools.update_wrapper(wrapper, short if class_method is None else class_method)
    # Native introspection of the short form keeps working on the wrapper.
    wrapper.__text_signature__ = getattr(short, "__text_signature__", None)
    wrapper._configuration_contract = (target["semantic_id"],
                                       tuple((param, entry["semantic_id"]) for param, entry in configurations))
    _unplanned[id(wrapper)] = plan
    return wrapper if class_method is None else classmethod(wrapper)


def plan_all():
    """Plans every short form not yet called, raising what its first call
    would raise."""
    for plan in list(_unplanned.values()):
        plan()


_CLASS_METHOD_DESCRIPTOR = type(dict.__dict__["fromkeys"])


def _takes_its_own_keywords(short, configurations):
    """Whether a short form takes its configuration objects and keyword-only
    options of its own: it refuses an object and keywords together itself,
    so it is neither wrapped nor declared again. A short form without its
    configuration parameters gains them from its wrapper."""
    import inspect

    try:
        parameters = inspect.signature(short).parameters
    except (TypeError, ValueError):
        return False
    return (all(name in parameters for name, _ in configurations)
            and any(p.kind is p.KEYWORD_ONLY for p in parameters.values()))


def install(module, document):
    entries = document["entries"]
    names = {e["semantic_id"].removeprefix("types."): e["python_name"] for e in entries if e["item"] == "type"}
    for entry in entries:
        if entry["role"] != "parameter":
            continue
        cls = getattr(module, entry["python_name"])
        if not hasattr(cls, "_configuration_replace"):
            raise TypeError(f"{entry['python_name']}: native configuration view support missing")
        fields = entry["python_fields"] or ()
        descriptors = {f["name"]: _static_attribute(cls, f["name"]) for f in fields}
        cls._configuration_descriptors = descriptors
        allowed = set()
        for field in fields:
            descriptor = descriptors[field["name"]]
            setattr(cls, field["name"], _live_property(field["name"], descriptor))
            allowed.add(field["name"])
            for alias in field["aliases"]:
                setattr(cls, alias, _alias_property(field["name"], descriptor.__doc__))
                allowed.add(alias)
        cls._configuration_allowed = frozenset(allowed)
        cls.__setattr__ = _checked_setattr
        if entry["feature"] == "cap-batch" or "cap-batch" in entry["required_capabilities"]:
            cls._configuration_repr = _configuration_repr([f["name"] for f in fields])
    parameter_types, by_name = _parameter_types(entries)
    for base, target, configurations in pairs(entries, document.get("keywords")):
        if base["owner"] == "module":
            owner = module
        elif base["owner"] == "molecule":
            owner = module.Molecule
        else:
            owner = getattr(module, names.get(base["semantic_id"].rsplit(".", 1)[0],
                                              base["semantic_id"].rsplit(".", 1)[0]))
        short = getattr(owner, base["python_name"])
        if _takes_its_own_keywords(short, configurations):
            continue
        configured = getattr(owner, target["python_name"])
        native = _static_attribute(owner, base["python_name"]) if isinstance(owner, type) else None
        wrapper = _wrapper(short, configured, base, target, configurations, module, parameter_types, by_name,
                           native if type(native) is _CLASS_METHOD_DESCRIPTOR else None)
        if isinstance(native, staticmethod):
            wrapper = staticmethod(wrapper)
        setattr(owner, base["python_name"], wrapper)
    for row in document.get("python_aliases") or ():
        owner_name, attribute = row["target"].split(".", 1)
        setattr(module, row["name"], getattr(getattr(module, owner_name), attribute))
        if hasattr(module, "__all__") and row["name"] not in module.__all__:
            module.__all__ = [*module.__all__, row["name"]]


# ---- type stubs ----


def _enum_classes(module):
    return {name for name, value in vars(module).items()
            if isinstance(value, type) and "_enum_string_values" in value.__dict__}


def _widen(annotation, enums):
    """The annotation with each enumeration name X widened to X | builtins.str."""
    import ast

    class Widen(ast.NodeTransformer):
        def visit_Name(self, node):
            if node.id in enums:
                return ast.BinOp(left=node, op=ast.BitOr(),
                                 right=ast.Attribute(value=ast.Name(id="builtins", ctx=ast.Load()), attr="str",
                                                     ctx=ast.Load()))
            return node

    import copy

    return Widen().visit(copy.deepcopy(annotation))


def _function_arguments(function):
    a = function.args
    return [*a.posonlyargs, *a.args, *([a.vararg] if a.vararg else []), *a.kwonlyargs,
            *([a.kwarg] if a.kwarg else [])]


def enum_input_declarations(module, stub, document):
    import ast

    enums = _enum_classes(module)
    parameter_classes = {e["python_name"] for e in document["entries"] if e["role"] == "parameter"}
    tree = ast.parse(stub)

    def widen_functions(body):
        for node in body:
            if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
                for argument in _function_arguments(node):
                    if argument.annotation is not None:
                        argument.annotation = _widen(argument.annotation, enums)

    widen_functions(tree.body)
    for node in tree.body:
        if not isinstance(node, ast.ClassDef):
            continue
        widen_functions(node.body)
        if node.name not in parameter_classes:
            continue
        body = []
        for item in node.body:
            if isinstance(item, ast.AnnAssign) and isinstance(item.target, ast.Name):
                widened = _widen(item.annotation, enums)
                if ast.dump(widened) != ast.dump(item.annotation):
                    name = item.target.id
                    body.extend(ast.parse(
                        f"@property\ndef {name}(self) -> {ast.unparse(item.annotation)}: ...\n"
                        f"@{name}.setter\ndef {name}(self, value: {ast.unparse(widened)}) -> None: ...\n").body)
                    continue
            body.append(item)
        node.body = body
    return ast.unparse(tree) + "\n"


def declarations(module, stub, document):
    import ast

    tree = ast.parse(enum_input_declarations(module, stub, document))
    entries = document["entries"]
    parameter_types, by_name = _parameter_types(entries)
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    for entry in by_name.values():
        node = classes.get(entry["python_name"])
        cls = getattr(module, entry["python_name"])
        for field in entry["python_fields"] or ():
            for alias in field["aliases"]:
                attribute = cls.__dict__.get(alias)
                if not isinstance(attribute, property) or attribute.fset is None:
                    raise TypeError(f"{entry['python_name']}.{alias}: real alias property missing")
                if node is not None:
                    node.body.append(ast.parse(f"{alias}: {field['type']}").body[0])
    parameter_types, by_name = _parameter_types(entries)
    for base, target, configurations in pairs(entries, document.get("keywords")):
        owner_name = base["semantic_id"].rsplit(".", 1)[0] if base["owner"] != "module" else None
        owner = module if owner_name is None else getattr(module, owner_name)
        short = _static_attribute(owner, base["python_name"]) if owner_name else getattr(module, base["python_name"])
        short = getattr(short, "__func__", short)
        if _takes_its_own_keywords(short, configurations):
            continue
        expected = (target["semantic_id"], tuple((p, e["semantic_id"]) for p, e in configurations))
        if getattr(short, "_configuration_contract", None) != expected:
            raise TypeError(f"{base['semantic_id']}: actual configuration wrapper missing")
        scope = tree if owner_name is None else classes.get(owner_name)
        body = scope.body if scope is not None else []
        short_defs = [n for n in body if isinstance(n, ast.FunctionDef) and n.name == base["python_name"]]
        configured_defs = [n for n in body if isinstance(n, ast.FunctionDef) and n.name == target["python_name"]]
        if not short_defs or len(configured_defs) != 1:
            raise TypeError(f"{base['semantic_id']}: native declaration unavailable")
        options = _keyword_options(configurations, by_name, parameter_types)
        declared = module._binding_default_record(base["semantic_id"])
        optional = {p["name"] for p in target["parameters"] or () if _compact(p["type"]).startswith(_OPTIONAL)}
        overloads = _overloads(short_defs[0], configured_defs[0], configurations, options, by_name, declared,
                               optional)
        position = body.index(short_defs[0])
        for node in short_defs:
            body.remove(node)
        body[position:position] = overloads
    text = ast.unparse(tree) + "\n"
    aliases = document.get("python_aliases") or ()
    for row in aliases:
        text += f"\n{row['name']} = {row['target']}\n"
    if aliases:
        text += f"\n__all__ += {[row['name'] for row in aliases]!r}\n"
    return text


def _record_defaults(declared):
    """The keyword defaults a short form's own record gives, by (parameter,
    field), for fields whose value reads back as a plain literal."""
    if declared is None:
        return {}
    import ast

    parameter, record = declared
    out = {}
    for name in type(record)._configuration_descriptors:
        value = type(record)._configuration_descriptors[name].__get__(record)
        if value is None or isinstance(value, (bool, int, float, str)):
            out[(parameter, name)] = ast.parse(repr(value), mode="eval").body
    return out


def _overloads(short, configured, configurations, options, by_name, declared=None, optional=frozenset()):
    import ast
    import copy

    configuration_names = {param for param, _ in configurations}
    keywords = {k for offered in options.values() for k in offered}

    def decorated(node):
        node.decorator_list = [ast.parse("typing.overload", mode="eval").body,
                               *[d for d in node.decorator_list if ast.unparse(d) != "typing.overload"]]
        node.name = short.name
        return node

    def without(node, names):
        # Defaults belong to the last positional parameters, so each is paired
        # with its parameter before any is left out.
        a = node.args
        positional = list(zip(a.args, [None] * (len(a.args) - len(a.defaults)) + list(a.defaults)))
        positional = [(x, d) for x, d in positional if x.arg not in names]
        a.args = [x for x, _ in positional]
        a.defaults = [d for _, d in positional if d is not None]
        kept = [(x, d) for x, d in zip(a.kwonlyargs, a.kw_defaults) if x.arg not in names]
        a.kwonlyargs = [x for x, _ in kept]
        a.kw_defaults = [d for _, d in kept]
        return node

    default_form = decorated(without(copy.deepcopy(short), configuration_names | keywords))
    explicit = decorated(copy.deepcopy(configured))
    for argument in explicit.args.args:
        if argument.arg in configuration_names:
            entry = dict(configurations)[argument.arg]
            if all(f["default"] is not None for f in entry["python_fields"] or ()):
                argument.annotation = ast.parse(f"typing.Optional[{entry['python_name']}]", mode="eval").body
    keyword_form = decorated(without(copy.deepcopy(configured), configuration_names))
    record_defaults = _record_defaults(declared)
    for param, offered in options.items():
        entry = dict(configurations)[param]
        fields = {}
        stack = [entry]
        while stack:
            e = stack.pop()
            for f in e["python_fields"] or ():
                fields.setdefault(f["name"], f)
                nested = by_name.get(_compact(f["type"]).removeprefix(_OPTIONAL).removesuffix("]"))
                if nested is not None and nested is not e:
                    stack.append(nested)
        for keyword, path in offered.items():
            field = fields.get(path[-1], {"type": "typing.Any", "default": None})
            keyword_form.args.kwonlyargs.append(
                ast.arg(arg=keyword, annotation=ast.parse(field["type"], mode="eval").body))
            default = record_defaults.get((param, path[0])) if len(path) == 1 else None
            keyword_form.args.kw_defaults.append(
                default if default is not None else ast.parse(field["default"] or "None", mode="eval").body)
    for form in (explicit, keyword_form):
        a = form.args
        defaults = [None] * (len(a.args) - len(a.defaults)) + list(a.defaults)
        if form is explicit:
            for i, argument in enumerate(a.args):
                if (argument.arg in configuration_names and defaults[i] is None and argument.annotation is not None
                        and ast.unparse(argument.annotation).startswith(_OPTIONAL)):
                    defaults[i] = ast.Constant(None)
        # An optional input left out is None, as the configured call gives it.
        for i, argument in enumerate(a.args):
            if argument.arg in optional and argument.arg not in configuration_names and defaults[i] is None:
                defaults[i] = ast.Constant(None)
        for i, argument in enumerate(a.kwonlyargs):
            if argument.arg in optional and argument.arg not in configuration_names and a.kw_defaults[i] is None:
                a.kw_defaults[i] = ast.Constant(None)
        # A parameter without a default after one with a default, and all
        # after it, become keyword-only.
        seen_default = False
        for i, d in enumerate(defaults):
            if d is not None:
                seen_default = True
            elif seen_default:
                a.kwonlyargs = [*a.args[i:], *a.kwonlyargs]
                a.kw_defaults = [*defaults[i:], *a.kw_defaults]
                a.args, defaults = a.args[:i], defaults[:i]
                break
        first = next((i for i, d in enumerate(defaults) if d is not None), len(defaults))
        a.defaults = defaults[first:]
    return [default_form, explicit, keyword_form]
