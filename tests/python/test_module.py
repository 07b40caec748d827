import pytest

import brevantis


def test_module_attributes():
    assert brevantis.__version__ == "0.5.1-rc.4"
    assert brevantis._binding_profile == "canonical-bootstrap"


def test_arguments_by_position_and_keyword():
    assert brevantis._binding_selftest(3) == (3, "")
    assert brevantis._binding_selftest(3, "x") == (3, "x")
    assert brevantis._binding_selftest(count=5, label="y") == (5, "y")


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: brevantis._binding_selftest(), "_binding_selftest() missing required argument 'count' (pos 1)"),
        (lambda: brevantis._binding_selftest("3"), "argument 'count' must be int, not str"),
        (lambda: brevantis._binding_selftest(1, 2), "argument 'label' must be str, not int"),
        (lambda: brevantis._binding_selftest(1, "a", True), "_binding_selftest() takes at most 2 positional arguments (3 given)"),
        (lambda: brevantis._binding_selftest(1, bogus=1), "_binding_selftest() got an unexpected keyword argument 'bogus'"),
        (lambda: brevantis._binding_selftest(1, fail=1), "argument 'fail' must be bool, not int"),
    ],
)
def test_argument_errors_name_the_argument(call, text):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == text


def test_error_value_becomes_exception_with_fields_and_cause():
    with pytest.raises(ValueError) as info:
        brevantis._binding_selftest(4, 'a"b', fail=True)
    exc = info.value
    assert str(exc) == 'atom 4 has invalid template attachment order: template attachment entry 1 repeats label "a\\"b" from entry 0'
    assert exc.kind == "TemplateAttachmentOrder"
    assert exc.domain == "TopologyError"
    assert exc.atom == 4
    cause = exc.__cause__
    assert cause.kind == "DuplicateLabel"
    assert (cause.first_position, cause.duplicate_position, cause.label) == (0, 1, 'a"b')
    assert exc.source.kind == "DuplicateLabel"
    assert cause.__cause__ is None
