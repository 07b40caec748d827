import enum

import pytest

import brevantis
from brevantis import (
    BATCH_ERROR_MODE_MAP,
    RESIDUE_INFO_KIND_MAP,
    BatchErrorMode,
    BioCalcFlag,
    BondOrder,
    CipDescriptor,
    CoordinateDimension,
    InchiErrorKind,
    Mol2Type,
    PotentialStereoType,
    SdfCoordinateMode,
    SdfFormat,
    SdfPropertyListTarget,
    TetrahedralStereo,
)

NATIVE = [SdfFormat, SdfCoordinateMode, CoordinateDimension, Mol2Type, InchiErrorKind, SdfPropertyListTarget]


@pytest.mark.parametrize("cls", NATIVE, ids=lambda c: c.__name__)
def test_native_enumeration_classes(cls):
    values = cls._enum_string_values
    assert cls._enum_string_values is values
    names = [repr(member).split(".")[1] for _, member in values]
    assert [int(member) for _, member in values] == list(range(len(values)))
    assert all(getattr(cls, name) is member for name, (_, member) in zip(names, values))
    assert cls.__doc__.endswith("Declared values: " + ", ".join(f"``{n}``" for n in names) + ".")
    assert cls.__module__ == "brevantis" and cls.__name__ in brevantis.__all__
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        hash(values[0][1])
    with pytest.raises(TypeError):
        values[0][1] < values[0][1]


def test_native_members_compare_by_code():
    assert SdfFormat.V2000 == 0 and not (SdfFormat.V3000 != 1)
    assert SdfFormat.V2000 != "v2000" and SdfFormat.V2000 != SdfCoordinateMode.Preserve
    assert CoordinateDimension.ThreeD == True  # noqa: E712
    assert SdfCoordinateMode.Require2D != 1.0
    assert Mol2Type.Corina == 0 and Mol2Type.Corina != 1 and not (Mol2Type.Corina != Mol2Type.Corina)
    assert repr(InchiErrorKind.SourcePort) == str(InchiErrorKind.SourcePort) == "InchiErrorKind.SourcePort"
    assert int(InchiErrorKind.SourcePort) == 6
    assert bool(SdfFormat.V2000)
    assert [m for _, m in SdfPropertyListTarget._enum_string_values] == [
        SdfPropertyListTarget.Atom, SdfPropertyListTarget.Bond]
    assert SdfCoordinateMode.__doc__.startswith(
        "Explicit interpretation requested for the one conformer read from a\nMolBlock/SDF record.\n\n")


def test_python_enumerations_follow_the_standard_library():
    assert len(BondOrder) == 22 and list(BondOrder)[-1] is BondOrder.ZERO and BondOrder.ZERO == 21
    assert BondOrder(2) is BondOrder["DOUBLE"] == 2
    with pytest.raises(ValueError):
        BondOrder(22)
    with pytest.raises(ValueError):
        BatchErrorMode(0)
    assert BatchErrorMode.RAISE == 1 and BATCH_ERROR_MODE_MAP["keep"] is BatchErrorMode.KEEP
    assert CipDescriptor.R is not CipDescriptor.r and CipDescriptor.R == "R" and isinstance(CipDescriptor.R, str)
    assert CipDescriptor("r") is CipDescriptor.r
    assert str(PotentialStereoType.BOND_DOUBLE) == f"{PotentialStereoType.BOND_DOUBLE}" == "bond_double"
    assert PotentialStereoType("bond_double") is PotentialStereoType.BOND_DOUBLE
    assert str(BioCalcFlag.NotSet) == "NotSet"
    assert RESIDUE_INFO_KIND_MAP["ELS"] is brevantis.ResidueInfoKind.ELS
    for mapping in (BATCH_ERROR_MODE_MAP, RESIDUE_INFO_KIND_MAP):
        with pytest.raises(TypeError):
            mapping["x"] = 1
    t = TetrahedralStereo(1, [2, 3, 4])
    assert t.center == 1 and TetrahedralStereo.__module__ == "brevantis"


@pytest.mark.parametrize(
    "name",
    ["Hybridization", "BondOrder", "ChiralTag", "BondDirection", "BondStereo", "CipDescriptor",
     "PotentialStereoType", "PotentialStereoSpecified", "PotentialStereoDescriptor", "BioCalcFlag", "EntityKind",
     "PolymerKind", "ResidueKind", "ChainKind", "BioCoordinateFormat", "ResidueInfoKind", "BatchErrorMode"],
)
def test_python_enumerations_belong_to_the_module(name):
    cls = getattr(brevantis, name)
    assert issubclass(cls, enum.Enum) and cls.__module__ == "brevantis" and cls.__doc__
    assert name in brevantis.__all__


@pytest.mark.parametrize(
    "what, value, member",
    [
        ("sdf_format", "v2000", SdfFormat.V2000),
        ("sdf_format", SdfFormat.V3000, SdfFormat.V3000),
        ("sdf_coordinate_mode", "require_3d", SdfCoordinateMode.Require3D),
        ("mol2_type", "corina", Mol2Type.Corina),
    ],
)
def test_member_or_text_arguments(what, value, member):
    assert brevantis._binding_convert_probe(what, value) is member


@pytest.mark.parametrize(
    "what, value, exc, message",
    [
        ("sdf_format", "V2000", ValueError, 'invalid SdfFormat string "V2000"; expected one of: v2000, v3000'),
        ("sdf_coordinate_mode", "Preserve", ValueError,
         'invalid SdfCoordinateMode string "Preserve"; expected one of: preserve, require_2d, require_3d'),
        ("sdf_coordinate_mode", " preserve", ValueError,
         'invalid SdfCoordinateMode string " preserve"; expected one of: preserve, require_2d, require_3d'),
        ("mol2_type", 'a"b\n', ValueError, 'invalid Mol2Type string "a\\"b\\n"; expected one of: corina'),
        ("mol2_type", "e\u0301\u200b\u00e9", ValueError,
         'invalid Mol2Type string "e\\u{301}\\u{200b}\u00e9"; expected one of: corina'),
        ("sdf_format", 0, TypeError, "expected SdfFormat or str"),
        ("sdf_format", SdfCoordinateMode.Preserve, TypeError, "expected SdfFormat or str"),
    ],
)
def test_member_or_text_arguments_refused(what, value, exc, message):
    with pytest.raises(exc) as info:
        brevantis._binding_convert_probe(what, value)
    assert str(info.value) == message and info.value.__notes__ == ["while processing 'value'"]


def test_residue_codes():
    from brevantis import RESIDUE_CODE_MAP, ResidueCode

    assert ResidueCode.ALA == 0 and ResidueCode.UNKNOWN == 367 and len(ResidueCode) == 368
    assert hasattr(ResidueCode, "R0TD") and "0TD" not in ResidueCode.__members__
    assert len(RESIDUE_CODE_MAP) == 378
    assert RESIDUE_CODE_MAP["WAT"] is RESIDUE_CODE_MAP["HOH"] is ResidueCode.HOH
    assert RESIDUE_CODE_MAP["+U"] is ResidueCode.DU and RESIDUE_CODE_MAP["0TD"] is ResidueCode.R0TD
    assert RESIDUE_CODE_MAP[""] is ResidueCode.UNKNOWN and list(RESIDUE_CODE_MAP)[:2] == ["ALA", "ARG"]
    with pytest.raises(TypeError):
        RESIDUE_CODE_MAP["X"] = ResidueCode.ALA
    assert ResidueCode.__module__ == "brevantis"
