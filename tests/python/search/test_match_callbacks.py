import gc
import weakref

import pytest

from brevantis import Molecule, QueryAtom, SubstructMatchParams, parse_smarts

# Ethyl acetate: atoms C0 C1(=O2) O3 C4 C5.
ESTER = "CC(=O)OCC"


def maps(results):
    return sorted(tuple(m.atom_mapping()) for m in results)


def search(smarts, smiles=ESTER, **options):
    return Molecule.from_smiles(smiles).substruct_matches_with_params(
        parse_smarts(smarts), SubstructMatchParams(**options)
    )


@pytest.mark.parametrize(
    "smarts, options, expected",
    [
        # Each complete match is offered; the filter keeps those starting at a methyl.
        ("[#6]~[#6]", {"final_match": lambda mol, atoms: mol.atom(atoms[0]).degree() == 1}, [(0, 1), (5, 4)]),
        # The atom filter supplements the element test ...
        ("[#6]", {"atom_match": lambda q, t: t.degree() == 1}, [(0,), (5,)]),
        # ... or replaces it: every oxygen passes although the query asks for carbon.
        (
            "[#6]",
            {"atom_match": lambda q, t: t.atomic_number() == 8, "extra_atom_check_overrides_default_check": True},
            [(2,), (3,)],
        ),
        # The bond filter sees the query bond and the target bond.
        ("C~O", {"bond_match": lambda q, t: t.order_name() == "DOUBLE"}, [(1, 2)]),
        (
            "C=O",
            {"bond_match": lambda q, t: t.order_name() == "SINGLE", "extra_bond_check_overrides_default_check": True},
            [(1, 3), (4, 3)],
        ),
        # Filters that accept everything change nothing.
        ("C=O", {"atom_match": lambda q, t: True, "bond_match": lambda q, t: True}, [(1, 2)]),
    ],
)
def test_filters_decide_which_matches_remain(smarts, options, expected):
    assert maps(search(smarts, **options)) == expected


def test_filters_receive_fresh_copies():
    seen = []

    def atom_match(query_atom, target_atom):
        seen.append((type(query_atom), repr(query_atom), target_atom.id()))
        return True

    def final_match(target, atoms):
        seen.append(("final", target.num_atoms(), list(atoms)))
        atoms.append(99)
        return True

    mol = Molecule.from_smiles("CO")
    params = SubstructMatchParams(atom_match=atom_match, final_match=final_match)
    found = mol.substruct_matches_with_params(parse_smarts("[#8]"), params)
    assert maps(found) == [(1,)]
    assert (QueryAtom, "QueryAtom(id=0, atomic_number=8)", 1) in seen
    assert ("final", 2, [1]) in seen


@pytest.mark.parametrize(
    "method, result",
    [
        ("substruct_matches_with_params", lambda r: maps(r)),
        ("substruct_match_with_params", lambda r: r),
        ("has_substruct_match_with_params", lambda r: r),
    ],
)
def test_first_exception_propagates_and_stops_every_filter(method, result):
    calls = []

    class Boom(Exception):
        pass

    def atom_match(q, t):
        calls.append("atom")
        raise Boom("first")

    def bond_match(q, t):
        calls.append("bond")
        return True

    def final_match(mol, atoms):
        calls.append("final")
        return True

    params = SubstructMatchParams(atom_match=atom_match, bond_match=bond_match, final_match=final_match)
    with pytest.raises(Boom, match="first"):
        getattr(Molecule.from_smiles(ESTER), method)(parse_smarts("C~O"), params)
    assert calls == ["atom"]


@pytest.mark.parametrize("answer", [1, None, "yes", 0.0])
def test_a_filter_must_answer_a_bool(answer):
    with pytest.raises(TypeError):
        search("C", final_match=lambda mol, atoms: answer)


def test_a_filter_cannot_change_the_options_of_its_own_search():
    params = SubstructMatchParams()

    def final_match(mol, atoms):
        params.max_matches = 1
        return True

    params.final_match = final_match
    with pytest.raises(RuntimeError, match="Already borrowed"):
        Molecule.from_smiles(ESTER).substruct_matches_with_params(parse_smarts("C"), params)
    assert params.max_matches == 1000


def test_callable_options():
    p = SubstructMatchParams()
    assert (p.final_match, p.atom_match, p.bond_match) == (None, None, None)
    p.atom_match = len
    assert p.atom_match is len and p.extra_atom_check is len
    with pytest.raises(TypeError, match="atom_match must be callable or None") as info:
        p.atom_match = 5
    assert not hasattr(info.value, "__notes__")
    assert p.atom_match is len
    p.extra_final_check = max
    assert p.final_match is max
    p.atom_match = None
    assert p.atom_match is None
    q = SubstructMatchParams(bond_match=min)
    p._configuration_replace(q)
    assert (p.bond_match, q.final_match) == (min, max)


def test_keyword_configuration_takes_filters_and_their_aliases():
    mol = Molecule.from_smiles(ESTER)
    query = parse_smarts("[#6]")
    terminal = lambda q, t: t.degree() == 1  # noqa: E731
    assert maps(mol.substruct_matches(query, atom_match=terminal)) == [(0,), (5,)]
    assert maps(mol.substruct_matches(query, extra_atom_check=terminal)) == [(0,), (5,)]
    with pytest.raises(TypeError, match="configuration field and its alias are mutually exclusive"):
        mol.substruct_matches(query, atom_match=terminal, extra_atom_check=terminal)


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"final_match": 5}, TypeError, "final_match must be callable or None"),
        ({"final_match": 5, "atom_match": 6}, TypeError, "final_match must be callable or None"),
        ({"bond_match": "x"}, TypeError, "bond_match must be callable or None"),
        ({"max_matches": -1, "final_match": 5}, OverflowError, None),
        ({"extra_final_check": len}, TypeError, None),
    ],
)
def test_callable_option_errors(kwargs, exc, message):
    with pytest.raises(exc) as info:
        SubstructMatchParams(**kwargs)
    if message is not None:
        # The message names the option itself, so no note repeats it.
        assert str(info.value) == message
        assert not hasattr(info.value, "__notes__")


def test_cycles_through_a_filter_are_collected():
    params = SubstructMatchParams()
    params.final_match = lambda mol, atoms: params is not None
    ref = weakref.ref(params)
    del params
    gc.collect()
    assert ref() is None
