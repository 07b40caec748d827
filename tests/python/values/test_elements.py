import ast
import os
import subprocess
import sys

import pytest

import brevantis
from brevantis import Element


@pytest.mark.parametrize(
    "text, number",
    [("C", 6), ("*", 0), ("Og", 118), ("Uut", 113), ("Uup", 115), ("Nh", 113), ("Cl", 17)],
)
def test_recognised_symbols(text, number):
    assert Element.from_symbol(text).atomic_number() == number


@pytest.mark.parametrize("text", ["c", "CL", " C", "C ", "Uuo", "Xyz", "", "Carbon"])
def test_unrecognised_symbols_give_none(text):
    assert Element.from_symbol(text) is None


def test_legacy_names_print_the_canonical_symbol():
    assert Element.from_symbol("Uut").symbol() == "Nh"
    assert Element.from_symbol("Uup").symbol() == "Mc"
    assert Element.from_symbol("*").symbol() == "*"


@pytest.mark.parametrize("number, present", [(0, True), (118, True), (119, False), (255, False)])
def test_from_atomic_number(number, present):
    assert (Element.from_atomic_number(number) is not None) == present


@pytest.mark.parametrize("number, exc", [(256, OverflowError), (-1, OverflowError), (6.0, TypeError)])
def test_from_atomic_number_refuses_non_bytes(number, exc):
    with pytest.raises(exc) as info:
        Element.from_atomic_number(number)
    assert info.value.__notes__ == ["while processing 'atomic_number'"]


def test_from_symbol_refuses_non_text():
    with pytest.raises(TypeError) as info:
        Element.from_symbol(6)
    assert info.value.__notes__ == ["while processing 'symbol'"]


def test_equality_and_hash():
    a, b = Element.from_atomic_number(6), Element.from_symbol("C")
    assert a == b and not (a != b) and a is not b
    assert hash(a) == hash(b)
    assert len({a, b, Element.from_symbol("N")}) == 2
    assert a != 6 and not (a == 6)
    with pytest.raises(TypeError):
        a < b


def test_hash_is_the_same_in_every_process():
    # The interpreter hashes bytes with SipHash-1-3; without a seed its keys
    # are zero, which is the element hash over the atomic-number byte.
    code = "print([hash(bytes([n])) for n in range(119)])"
    env = dict(os.environ, PYTHONHASHSEED="0")
    out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, check=True)
    expected = [-2 if h == -1 else h for h in ast.literal_eval(out.stdout)]
    assert [hash(Element.from_atomic_number(n)) for n in range(119)] == expected


def test_text_forms():
    c = Element.from_atomic_number(6)
    assert str(c) == "C"
    assert repr(c) == "Element(symbol='C', atomic_number=6)"


def test_no_constructor():
    with pytest.raises(TypeError):
        Element()


def test_element_info_of_carbon():
    info = brevantis.element_info(Element.from_symbol("C"))
    assert info.symbol() == "C" and info.atomic_number() == 6 and info.period() == 2
    assert info.element() == Element.from_symbol("C")
    assert info.outer_electrons() == 4
    assert info.valences() == [4]
    assert info.atomic_weight() == pytest.approx(12.011, abs=1e-3)
    assert info.rb0() > 0
    assert repr(info) == "ElementInfo(symbol='C', atomic_number=6, period=2)"


def test_element_info_of_the_dummy():
    info = brevantis.element_info(Element.from_atomic_number(0))
    assert (info.symbol(), info.period(), info.outer_electrons(), info.valences()) == ("*", 0, 0, [-1])
    assert (info.rb0(), info.atomic_weight()) == (0.0, 0.0)
    assert repr(info) == "ElementInfo(symbol='*', atomic_number=0, period=0)"


def test_element_info_refuses_other_arguments():
    with pytest.raises(TypeError) as info:
        brevantis.element_info(6)
    assert info.value.__notes__ == ["while processing 'element'"]


def test_element_constants_on_the_class():
    assert (Element.DUMMY.atomic_number(), Element.H.atomic_number(), Element.OG.atomic_number()) == (0, 1, 118)
    assert (Element.HE.symbol(), Element.CL, Element.NH.atomic_number()) == ("He", Element.from_symbol("Cl"), 113)
    assert not hasattr(Element, "He")
    names = [n for n in vars(Element) if n.isupper()]
    assert len(names) == 119
    assert [getattr(Element, n).atomic_number() for n in names] == list(range(119))
    assert not set(names) & set(brevantis.__all__)
