import pytest

import brevantis
from brevantis import BioAsu, BioConnectionKind, BioHelixClass

NATIVE_ENUMS = {
    "BioSoftwareClassification": [
        "DataCollection", "DataExtraction", "DataProcessing", "DataReduction", "DataScaling", "ModelBuilding",
        "Phasing", "Refinement", "Unspecified",
    ],
    "BioAssemblySpecialKind": ["NotApplicable", "CompleteIcosahedral", "RepresentativeHelical", "CompletePoint"],
    "BioPdbReadStage": ["Stream", "Record", "Finalization"],
    "BioConnectionKind": ["Covale", "Disulf", "Hydrog", "MetalC", "Unknown"],
    "BioHelixClass": [
        "UnknownHelix", "RAlpha", "ROmega", "RPi", "RGamma", "R310", "LAlpha", "LOmega", "LGamma", "Helix27",
        "HelixPolyProlineNone",
    ],
    "BioAsu": ["Same", "Different", "Any"],
}


@pytest.mark.parametrize("class_name, names", NATIVE_ENUMS.items())
def test_members_values_and_texts(class_name, names):
    cls = getattr(brevantis, class_name)
    for value, name in enumerate(names):
        member = getattr(cls, name)
        assert member is getattr(cls, name)
        assert (int(member), repr(member)) == (value, f"{class_name}.{name}")
    assert [member for _, member in cls._enum_string_values] == [getattr(cls, n) for n in names]
    declared = ", ".join(f"``{n}``" for n in names)
    assert cls.__doc__.endswith(f"Declared values: {declared}.")


@pytest.mark.parametrize(
    "class_name, lead",
    [
        ("BioConnectionKind", "Relationship kind retained from the ``_struct_conn`` model."),
        ("BioHelixClass", "PDB helix class values used by the ``Helix`` metadata."),
        ("BioSoftwareClassification", "Classification of the software entry recorded in structural metadata.\n\n"
         "The explicit representation and declaration order preserve the\n"
         "``SoftwareItem::Classification`` integer values."),
        ("BioAsu", "Unit-cell ASU relation for a structural connection."),
    ],
)
def test_class_docs(class_name, lead):
    names = NATIVE_ENUMS[class_name]
    declared = ", ".join(f"``{n}``" for n in names)
    assert getattr(brevantis, class_name).__doc__ == f"{lead}\n\nDeclared values: {declared}."


def test_connection_texts():
    assert [t for t, _ in BioConnectionKind._enum_string_values] == [
        "covale", "disulf", "hydrog", "metal_c", "unknown",
    ]
    assert BioAsu._enum_string_values == [("same", BioAsu.Same), ("different", BioAsu.Different), ("any", BioAsu.Any)]


def test_equality_by_code_without_ordering_or_hash():
    assert BioAsu.Any == 2 and BioAsu.Any == BioAsu.Any and BioAsu.Same != BioAsu.Different
    assert BioAsu.Same != True and BioAsu.Different == True  # noqa: E712
    assert BioAsu.Same != "Same" and BioAsu.Same != 0.0 and BioAsu.Same != 2**70
    with pytest.raises(TypeError):
        BioAsu.Same < BioAsu.Any
    with pytest.raises(TypeError):
        hash(BioHelixClass.RAlpha)
    with pytest.raises(TypeError):
        BioAsu(0)


def test_text_valued_kinds_of_rows(pdb_atom):
    structure = brevantis.BioStructure.from_pdb(pdb_atom("HETATM", 1, " O", "HOH", "W", 1, 0, 0, 0, "O"))
    (residue,) = structure.residues()
    kind = residue.kind()
    assert kind is brevantis.ResidueKind.Water and kind == "Water" and str(kind) == "Water"
    assert brevantis.EntityKind("NonPolymer") == "NonPolymer"
    assert residue.entity_kind() in list(brevantis.EntityKind)
