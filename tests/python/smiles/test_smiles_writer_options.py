import ast
import functools
import inspect
import sys

import pytest

import brevantis
from brevantis import (
    CxCoordinateSelection,
    CxSmilesFields,
    CxSmilesWriteParams,
    FragmentCxSmilesWriteParams,
    FragmentSmilesWriteParams,
    RandomSmilesWriteParams,
    SmilesWriteParams,
)

WRITE_FIELDS = [
    "isomeric_smiles", "kekule", "canonical", "clean_stereo", "rooted_at_atom", "all_bonds_explicit",
    "all_hydrogens_explicit", "include_dative_bonds", "ignore_atom_map_numbers",
]


def settings(p, names=WRITE_FIELDS):
    return {n: getattr(p, n) for n in names}


@pytest.mark.parametrize(
    "cls, signature, doc",
    [
        (RandomSmilesWriteParams,
         "(*, isomeric_smiles=True, kekule=False, all_bonds_explicit=False, all_hydrogens_explicit=False)",
         "Source options accepted by the random-SMILES vector writer."),
        (CxSmilesWriteParams, "(*, smiles=None, fields=None, coordinate_selection=None)",
         "Writable configuration for CXSMILES serialization.\n\nSet fields"),
        (FragmentSmilesWriteParams, "(atoms, *, smiles=None, bonds=None, atom_symbols=None, bond_symbols=None)",
         "Original-index fragment selection; symbol arrays are indexed by the full molecule."),
        (FragmentCxSmilesWriteParams, "(atoms, *, cx=None, bonds=None, atom_symbols=None, bond_symbols=None)",
         "Fragment selection with explicit CX fields and dimension-scoped coordinates."),
    ],
    ids=lambda v: getattr(v, "__name__", None),
)
def test_signatures_and_docs(cls, signature, doc):
    assert cls.__text_signature__ == signature
    assert cls.__doc__.startswith(doc)
    assert str(inspect.signature(cls)) == signature


def test_random_params_defaults_and_keywords():
    p = RandomSmilesWriteParams()
    assert settings(p, ["isomeric_smiles", "kekule", "all_bonds_explicit", "all_hydrogens_explicit"]) == {
        "isomeric_smiles": True, "kekule": False, "all_bonds_explicit": False, "all_hydrogens_explicit": False}
    with pytest.raises(TypeError, match="unexpected keyword argument 'canonical'"):
        RandomSmilesWriteParams(canonical=False)
    with pytest.raises(TypeError):
        SmilesWriteParams()._configuration_replace(RandomSmilesWriteParams())


def test_cx_fields_masks():
    assert CxSmilesFields.ALL is CxSmilesFields.ALL
    assert CxSmilesFields.ALL.bits() == 0x7FFFFFFF and CxSmilesFields.ALL_BUT_COORDS.bits() == 0x7FFFFFFB
    both = CxSmilesFields.COORDS | CxSmilesFields.RADICALS
    assert both.bits() == 12 and both.contains(CxSmilesFields.COORDS) and not both.contains(CxSmilesFields.SGROUPS)
    assert CxSmilesFields.NONE.contains(CxSmilesFields.NONE) and not CxSmilesFields.NONE.contains(both)
    assert both == CxSmilesFields.RADICALS | CxSmilesFields.COORDS and both != CxSmilesFields.COORDS
    assert CxSmilesFields.COORDS != 4 and bool(CxSmilesFields.NONE)
    for bad in (lambda: CxSmilesFields.COORDS | 8, lambda: 8 | CxSmilesFields.COORDS, lambda: int(both),
                lambda: hash(both), lambda: both < both, CxSmilesFields):
        with pytest.raises(TypeError):
            bad()
    with pytest.raises(TypeError) as info:
        both.contains(None)
    assert str(info.value) == "'None' is not an instance of 'CxSmilesFields'"
    assert info.value.__notes__ == ["while processing 'other'"]
    with pytest.raises(AttributeError):
        both.extra = 1


def test_cx_coordinate_selection_equality():
    assert CxCoordinateSelection.auto() == CxCoordinateSelection.auto()
    assert CxCoordinateSelection.two_d(3) == CxCoordinateSelection.two_d(3) != CxCoordinateSelection.three_d(3)
    assert CxCoordinateSelection.three_d(id=2**64 - 1) != CxCoordinateSelection.three_d(0)
    assert CxCoordinateSelection.auto.__text_signature__ == "()"
    assert CxCoordinateSelection.two_d.__text_signature__ == "(id)"
    with pytest.raises(OverflowError) as info:
        CxCoordinateSelection.two_d(-1)
    assert info.value.__notes__ == ["while processing 'id'"]
    for bad in (CxCoordinateSelection, CxCoordinateSelection.three_d, lambda: hash(CxCoordinateSelection.auto())):
        with pytest.raises(TypeError):
            bad()


def test_cx_params_copy_nested_settings():
    p = CxSmilesWriteParams()
    assert settings(p.smiles) == settings(SmilesWriteParams())
    assert p.fields == CxSmilesFields.ALL and p.coordinate_selection == CxCoordinateSelection.auto()
    inner = SmilesWriteParams(kekule=True)
    p = CxSmilesWriteParams(smiles=inner, fields=CxSmilesFields.NONE,
                            coordinate_selection=CxCoordinateSelection.three_d(1))
    inner.kekule = False
    assert p.smiles.kekule is True
    assert p.fields == CxSmilesFields.NONE and p.coordinate_selection == CxCoordinateSelection.three_d(1)
    p.fields = None
    assert p.fields == CxSmilesFields.ALL and p.smiles.kekule is True
    p.smiles = None
    assert p.smiles.kekule is False


@pytest.mark.parametrize(
    "kwargs, text, note",
    [
        ({"smiles": RandomSmilesWriteParams()}, "'RandomSmilesWriteParams' object is not an instance of 'SmilesWriteParams'", "smiles"),
        ({"fields": 4}, "'int' object is not an instance of 'CxSmilesFields'", "fields"),
        ({"coordinate_selection": "auto"}, "'str' object is not an instance of 'CxCoordinateSelection'", "coordinate_selection"),
    ],
)
def test_cx_params_refuse_other_classes(kwargs, text, note):
    with pytest.raises(TypeError) as info:
        CxSmilesWriteParams(**kwargs)
    assert str(info.value) == text and info.value.__notes__ == [f"while processing '{note}'"]


def test_cx_params_copy_under_a_shared_borrow():
    inner = SmilesWriteParams()
    with pytest.raises(RuntimeError, match="Already mutably borrowed"):
        brevantis._binding_borrow_probe(inner, True, lambda: CxSmilesWriteParams(smiles=inner))


def test_fragment_lists_keep_order_and_absence():
    p = FragmentSmilesWriteParams((2, 0, 2))
    assert p.atoms == [2, 0, 2] and p.bonds is None and p.atom_symbols is None
    assert settings(p.smiles) == settings(SmilesWriteParams())
    assert FragmentSmilesWriteParams(range(3)).atoms == [0, 1, 2]
    assert FragmentSmilesWriteParams([True]).atoms == [1]
    assert FragmentSmilesWriteParams([], bonds=[]).bonds == []
    q = FragmentSmilesWriteParams(atoms=[0], atom_symbols=["", "X"], bond_symbols=[])
    assert (q.atom_symbols, q.bond_symbols) == (["", "X"], [])
    q.bonds = [1, 1]
    q.atom_symbols = None
    assert (q.atoms, q.bonds, q.atom_symbols) == ([0], [1, 1], None)


@pytest.mark.parametrize(
    "args, kwargs, exc, note",
    [
        (("012",), {}, TypeError, "atoms"),
        ((None,), {}, TypeError, "atoms"),
        (({1, 2},), {}, TypeError, "atoms"),
        (([-1],), {}, OverflowError, "atoms"),
        (([1.0],), {}, TypeError, "atoms"),
        (([0],), {"bonds": "1"}, TypeError, "bonds"),
        (([0],), {"atom_symbols": [1]}, TypeError, "atom_symbols"),
        (([0],), {"smiles": CxSmilesWriteParams()}, TypeError, "smiles"),
        ((), {}, TypeError, None),
        (([0], [1]), {}, TypeError, None),
        (([0],), {"cx": None}, TypeError, None),
    ],
)
def test_fragment_constructor_errors(args, kwargs, exc, note):
    with pytest.raises(exc) as info:
        FragmentSmilesWriteParams(*args, **kwargs)
    assert getattr(info.value, "__notes__", []) == ([f"while processing '{note}'"] if note else [])


def test_fragment_binding_messages():
    with pytest.raises(TypeError) as info:
        FragmentSmilesWriteParams()
    assert str(info.value) == "FragmentSmilesWriteParams.__new__() missing 1 required positional argument: 'atoms'"
    with pytest.raises(TypeError) as info:
        FragmentSmilesWriteParams([0], atoms=[1])
    assert str(info.value) == "FragmentSmilesWriteParams.__new__() got multiple values for argument 'atoms'"


def test_fragment_assignment_failures_change_nothing():
    p = FragmentCxSmilesWriteParams([3], bonds=[1])
    with pytest.raises(TypeError) as info:
        p.atoms = None
    assert info.value.__notes__ == ["while processing 'value'"]
    assert (p.atoms, p.bonds) == ([3], [1])
    assert p.cx.fields == CxSmilesFields.ALL
    p.cx = CxSmilesWriteParams(fields=CxSmilesFields.COORDS)
    assert p.cx.fields == CxSmilesFields.COORDS and p.atoms == [3]
    with pytest.raises(TypeError):
        FragmentCxSmilesWriteParams([0], smiles=None)


def test_configuration_views_commit_through_the_owner():
    c = CxSmilesWriteParams()
    s = c.smiles
    assert c.smiles is s
    s.kekule = True
    assert c.smiles.kekule is True and s.kekule is True
    c.smiles = SmilesWriteParams(canonical=False)
    assert s.canonical is False and s.kekule is False
    t = SmilesWriteParams()
    owner = CxSmilesWriteParams(smiles=t)
    t.kekule = True
    assert owner.smiles.kekule is False
    f = FragmentSmilesWriteParams([0])
    atoms = f.atoms
    assert f.atoms is atoms
    atoms.append(3)
    assert f.atoms == [0, 3]
    with pytest.raises(OverflowError):
        atoms.append(-1)
    assert atoms == [0, 3] and FragmentSmilesWriteParams._configuration_descriptors["atoms"].__get__(f) == [0, 3]
    f.atoms = [7]
    assert atoms == [7]
    del f
    atoms.append(8)
    assert atoms == [7, 8]


def test_unknown_attributes_are_refused_after_import():
    p = SmilesWriteParams()
    with pytest.raises(AttributeError) as info:
        p.kekulize = True
    assert str(info.value) == "SmilesWriteParams: unknown configuration field 'kekulize'"
    assert "kekulize" not in vars(p)


def test_short_forms_accept_configuration_keywords():
    m = brevantis.Molecule.from_smiles("c1ccccc1O")
    assert m.to_smiles(kekule=True) == m.to_smiles_with_params(SmilesWriteParams(kekule=True))
    assert m.to_smiles(params=SmilesWriteParams(canonical=False)) == "c1ccccc1O"
    assert brevantis.mol_from_smiles is brevantis.Molecule.from_smiles
    assert brevantis.Molecule.from_smiles(smiles="CCO", sanitize=False).to_smiles() == "CCO"
    assert brevantis.Molecule.to_smiles._configuration_contract == (
        "Molecule.to_smiles_with_params", (("params", "types.SmilesWriteParams"),))
    with pytest.raises(TypeError, match="^params and its configuration keywords are mutually exclusive$"):
        m.to_smiles(params=SmilesWriteParams(), kekule=True)
    with pytest.raises(TypeError, match="^params must be SmilesWriteParams$"):
        m.to_smiles(params=brevantis.SmilesParseParams())
    with pytest.raises(TypeError, match="^multiple values for 'input'$"):
        brevantis.Molecule.from_smiles(smiles="C", input="C", sanitize=False)


@pytest.mark.parametrize(
    "owner, name, kind, bound",
    [(brevantis.Molecule, "to_smiles", None, "()"),
     (brevantis.Molecule, "from_smiles", staticmethod, "(smiles)"),
     (brevantis.SdfReader, "open", classmethod, None)],
)
def test_short_forms_read_as_the_native_forms_they_wrap(owner, name, kind, bound):
    stored = owner.__dict__[name]
    wrapper = stored if kind is None else stored.__func__
    assert kind is None or type(stored) is kind
    native = wrapper.__wrapped__
    for attribute in ("__name__", "__qualname__", "__doc__", "__text_signature__"):
        assert getattr(wrapper, attribute) == getattr(native, attribute), attribute
    assert wrapper.__module__ == getattr(native, "__module__", "_brevantis_configuration")
    assert sorted(vars(wrapper)) == ["__text_signature__", "__wrapped__", "_configuration_contract"]
    assert getattr(owner, name)._configuration_contract == wrapper._configuration_contract
    copied = functools.wraps(getattr(owner, name))(lambda: None)
    assert (copied.__qualname__, copied._configuration_contract) == (native.__qualname__,
                                                                     wrapper._configuration_contract)
    assert str(inspect.signature(wrapper)) == str(inspect.signature(native))
    if kind is None:
        m = brevantis.Molecule.from_smiles("CCO")
        method = getattr(m, name)
        assert (method.__self__, method.__func__) == (m, wrapper)
        assert str(inspect.signature(method)) == bound
    elif kind is staticmethod:
        assert getattr(owner, name) is wrapper
        assert str(inspect.signature(getattr(owner, name))) == bound
    else:
        assert (getattr(owner, name).__self__, getattr(owner, name).__func__) == (owner, wrapper)


def test_class_method_short_forms_pass_the_class_on_and_configure_the_rest(tmp_path):
    path = str(tmp_path / "none.sdf")
    by_keyword = brevantis.SdfReader.open(path, sanitize=False, remove_hs=False).params()
    assert (by_keyword.sanitize, by_keyword.remove_hs) == (False, False)
    by_position = brevantis.SdfReader.open(path, brevantis.SdfReadParams(strict_parsing=False)).params()
    assert (by_position.sanitize, by_position.strict_parsing) == (True, False)
    assert brevantis.SdfReader.open(path).path() == tmp_path / "none.sdf"
    # A second positional argument can only be the configured form's.
    assert brevantis.SdfReader.open(path, None).params().sanitize is True
    with pytest.raises(TypeError, match="^params must be SdfReadParams$"):
        brevantis.SdfReader.open(path, 3)


def test_every_short_form_plans_its_configured_way():
    # Short forms work out their configuration keywords on their first call;
    # planning all of them shows that no pair offers one keyword twice.
    sys.modules["_brevantis_configuration"].plan_all()


def test_configuration_document():
    doc = brevantis._binding_configuration_document()
    assert list(doc) == ["entries", "javascript_aliases", "keywords", "python_adapters", "python_aliases",
                         "python_collections"]
    by_id = {e["semantic_id"]: e for e in doc["entries"]}
    assert all(len(e) == 19 and list(e) == sorted(e) for e in doc["entries"])
    fragment = by_id["types.FragmentSmilesWriteParams"]
    assert (fragment["role"], fragment["feature"], fragment["item"]) == ("parameter", "cap-smiles", "type")
    assert [(f["name"], f["type"], f["default"]) for f in fragment["python_fields"]][:3] == [
        ("atoms", "typing.Sequence[builtins.int]", None),
        ("smiles", "typing.Optional[SmilesWriteParams]", "None"),
        ("bonds", "typing.Optional[typing.Sequence[builtins.int]]", "None")]
    rooted = by_id["types.SmilesWriteParams"]["python_fields"][4]
    assert (rooted["name"], rooted["type"]) == ("rooted_at_atom", "typing.Optional[builtins.int]")
    method = by_id["Molecule.to_smiles_with_params"]
    assert (method["owner"], method["receiver"], method["role"]) == ("molecule", "Shared", None)
    assert [p["name"] for p in method["parameters"]] == ["params"]
    assert by_id["types.CxSmilesFields"]["role"] == "parameter_selector"
    assert {"name": "mol_from_smiles", "target": "Molecule.from_smiles"} in doc["python_aliases"]


STUB = '''
import builtins

class SmilesWriteParams:
    kekule: builtins.bool

class Molecule:
    @staticmethod
    def from_smiles(smiles: builtins.str) -> Molecule: ...
    @staticmethod
    def from_smiles_with_params(input: builtins.str, params: SmilesParseParams) -> Molecule: ...
    def to_smiles(self) -> builtins.str: ...
    def to_smiles_with_params(self, params: SmilesWriteParams) -> builtins.str: ...

def read(format: SdfFormat, n: builtins.int) -> SdfFormat: ...
'''


def smiles_forms_document():
    # The stub above declares only the SMILES forms of Molecule; other paired
    # forms, of any owner, would rightly be reported as missing from it.
    keep = {"Molecule.from_smiles", "Molecule.from_smiles_with_params", "Molecule.to_smiles",
            "Molecule.to_smiles_with_params"}
    doc = brevantis._binding_configuration_document()
    ids = {e["semantic_id"] for e in doc["entries"] if e["item"] == "callable"}
    # A configured form without a configuration suffix (a reaction's run) is
    # paired through the keyword table.
    keyword_targets = {k["target"] for k in doc["keywords"]}

    def paired(semantic_id):
        # In-place pairs end in an underscore: minimize_ and minimize_with_params_.
        in_place = semantic_id.endswith("_") and semantic_id[:-1] + "_with_params_" in ids
        return ("_with_params" in semantic_id or semantic_id + "_with_params" in ids or in_place
                or semantic_id in keyword_targets)

    entries = [e for e in doc["entries"]
               if not (e["item"] == "callable" and e["semantic_id"] not in keep
                       and (e["semantic_id"].startswith("Molecule.") or paired(e["semantic_id"])))]
    return dict(doc, entries=entries)


def test_stub_declarations_follow_the_installed_forms():
    assert brevantis._configuration_declarations is sys.modules["_brevantis_configuration"].declarations
    assert brevantis.__all__[-1] == "_configuration_declarations"
    text = brevantis._configuration_declarations(brevantis, STUB, smiles_forms_document())
    tree = ast.parse(text)
    molecule = next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == "Molecule")
    forms = [n for n in molecule.body if isinstance(n, ast.FunctionDef) and n.name == "to_smiles"]
    assert [ast.unparse(f.decorator_list[0]) for f in forms] == ["typing.overload"] * 3
    assert [a.arg for a in forms[0].args.args] == ["self"]
    assert ast.unparse(forms[1].args.args[1].annotation) == "typing.Optional[SmilesWriteParams]"
    assert "kekule" in [a.arg for a in forms[2].args.kwonlyargs]
    assert "def read(format: SdfFormat | builtins.str, n: builtins.int) -> SdfFormat" in text
    assert "mol_from_smiles = Molecule.from_smiles\n" in text and "'mol_from_smiles'" in text.rsplit("__all__ += ", 1)[1]
    missing = STUB.replace("    def to_smiles_with_params(self, params: SmilesWriteParams) -> builtins.str: ...\n", "")
    with pytest.raises(TypeError, match="^Molecule.to_smiles: native declaration unavailable$"):
        brevantis._configuration_declarations(brevantis, missing, smiles_forms_document())
