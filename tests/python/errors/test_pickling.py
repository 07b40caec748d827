"""Errors cross process boundaries: pools and executors send them back by pickle."""

import concurrent.futures
import enum
import multiprocessing
import pickle
import threading

import pytest

import brevantis

PROTOCOLS = [2, 5]

EXCEPTION_CLASSES = sorted(
    (c for c in vars(brevantis).values() if isinstance(c, type) and issubclass(c, BaseException)),
    key=lambda c: c.__name__,
)
NATIVE_ENUM_CLASSES = [c for c in vars(brevantis).values() if isinstance(c, type) and hasattr(c, "_enum_string_values")]
ENUM_CLASSES = sorted(NATIVE_ENUM_CLASSES + [c for c in vars(brevantis).values() if isinstance(c, enum.EnumMeta)],
                      key=lambda c: c.__name__)


def one_atom_mmff():
    m = brevantis.Molecule.from_smiles("[Xe]")
    m.add_3d_conformer_([[0.0, 0.0, 0.0]])
    return m.mmff_force_field()


# Real failures: each raises the module's exception with its own fields.
REAL_FAILURES = {
    "inchi": lambda: brevantis.Molecule.from_inchi("InChI=1S/C2/x"),
    "mmff": one_atom_mmff,
    "mmff variant": lambda: brevantis.Molecule.from_smiles("CC").mmff_force_field(mmff_variant="mmff94s"),
    "smiles": lambda: brevantis.Molecule.from_smiles("C1CC"),
    "pdb": lambda: brevantis.Molecule.from_pdb("ATOM      1  N   ALA A   1       x.000   0.000   0.000\n"),
    "missing file": lambda: brevantis.Molecule.read_mol("/nonexistent/dir/x.mol"),
    "residue code": lambda: brevantis.ResidueCodeParseError("XYZ"),
}


def raised(call):
    try:
        made = call()
    except Exception as e:  # noqa: BLE001 - every failure is what the table asks for
        return e
    if isinstance(made, BaseException):
        return made
    raise AssertionError("the call did not fail")


def cause_chain(e):
    out = []
    while e is not None:
        out.append((type(e), str(e)))
        e = e.__cause__
    return out


def assert_same(copy, original):
    assert type(copy) is type(original)
    assert str(copy) == str(original)
    assert copy.args == original.args
    assert vars(copy) == vars(original)
    assert cause_chain(copy) == cause_chain(original)


@pytest.mark.parametrize("protocol", PROTOCOLS)
@pytest.mark.parametrize("name", sorted(REAL_FAILURES))
def test_real_failures_round_trip(name, protocol):
    e = raised(REAL_FAILURES[name])
    assert type(e).__module__ == "brevantis" or isinstance(e, OSError)
    assert_same(pickle.loads(pickle.dumps(e, protocol)), e)


def test_kinds_come_back_as_their_members():
    e = raised(REAL_FAILURES["inchi"])
    copy = pickle.loads(pickle.dumps(e, 5))
    assert (copy.domain, copy.operation) == ("inchi", "from_inchi")
    assert copy.kind is brevantis.InchiErrorKind.InvalidInput
    mmff = pickle.loads(pickle.dumps(raised(REAL_FAILURES["mmff"]), 2))
    assert mmff.kind is brevantis.MolecularForceFieldErrorKind.InvalidParameterization


@pytest.mark.parametrize("protocol", PROTOCOLS)
@pytest.mark.parametrize("cls", EXCEPTION_CLASSES, ids=lambda c: c.__name__)
def test_every_exception_class_round_trips(cls, protocol):
    # Built as the error mapping builds them: the message, then domain, kind
    # and fields as attributes (a force-field class reads them from "_"
    # names), then the cause. A cause or field that does not pickle travels
    # as its text.
    e = cls.__new__(cls, "the message")
    for name, value in (("domain", "chem"), ("kind", brevantis.InchiErrorKind.Toolkit), ("atom_index", 3)):
        try:
            setattr(e, name, value)
        except AttributeError:
            setattr(e, "_" + name, value)
    e.lock = threading.Lock()
    e.__cause__ = brevantis.SmilesError("inner")
    e.__cause__.__cause__ = ExceptionGroup("no pickle", [KeyError(threading.Lock())])
    e.__cause__.__cause__.held = threading.Lock()

    copy = pickle.loads(pickle.dumps(e, protocol))
    assert type(copy) is cls and str(copy) == str(e) and copy.args == e.args
    assert {k: v for k, v in vars(copy).items() if k != "lock"} == {k: v for k, v in vars(e).items() if k != "lock"}
    assert copy.lock.startswith("_thread.lock: ")
    assert (type(copy.__cause__), str(copy.__cause__)) == (brevantis.SmilesError, "inner")
    deepest = copy.__cause__.__cause__
    assert type(deepest) is Exception and str(deepest).startswith("builtins.ExceptionGroup: no pickle")


@pytest.mark.parametrize("cls", ENUM_CLASSES, ids=lambda c: c.__name__)
def test_enumeration_members_pickle_as_themselves(cls):
    members = [m for _, m in cls._enum_string_values] if cls in NATIVE_ENUM_CLASSES else list(cls)
    assert members
    for member in members:
        for protocol in PROTOCOLS:
            assert pickle.loads(pickle.dumps(member, protocol)) is member


def test_batch_failures_send_their_records_as_text():
    # The record errors are values of their own that do not pickle.
    e = raised(lambda: brevantis.MoleculeBatch.from_smiles_list(["CCO", "C1CC"], errors="raise"))
    copy = pickle.loads(pickle.dumps(e, 5))
    assert type(copy) is brevantis.BatchValidationError and str(copy) == str(e)
    assert (copy.error_count, copy.reason) == (1, None)
    assert copy.errors() == ["brevantis.BatchError: " + repr(record) for record in e.errors()]
    assert cause_chain(copy) == cause_chain(e)


def fail(name):
    return REAL_FAILURES[name]()


def test_failures_come_back_from_a_worker_process():
    names = ["inchi", "mmff", "smiles", "missing file"]
    with concurrent.futures.ProcessPoolExecutor(max_workers=1, mp_context=multiprocessing.get_context("fork")) as pool:
        futures = [pool.submit(fail, name) for name in names]
        for name, future in zip(names, futures):
            # The executor puts the worker's traceback in the cause's place.
            e, here = future.exception(timeout=60), raised(REAL_FAILURES[name])
            assert (type(e), str(e), e.args, vars(e)) == (type(here), str(here), here.args, vars(here))
