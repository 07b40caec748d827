import pytest

import brevantis
from brevantis import AtomCodeExplanation, Molecule
from brevantis import _binding_configuration_document as document


def explained(e):
    return (e.symbol(), e.branch_count(), e.pi_electrons(), e.chirality())


@pytest.mark.parametrize(
    "smiles, atom, chirality, expected",
    [
        ("CC(=O)C", 1, False, ("C", 3, 1, None)),
        ("CC#N", 2, False, ("N", 1, 2, None)),
        ("c1ccsc1", 3, False, ("S", 2, 1, None)),
        ("CCBr", 2, False, ("Br", 1, 0, None)),
        ("C[Sn](C)(C)C", 1, False, ("*", 4, 0, None)),
        ("CC(=O)C", 1, True, ("C", 3, 1, "")),
        ("F[C@](Cl)(Br)I", 1, True, ("C", 4, 0, "S")),
        ("F[C@@](Cl)(Br)I", 1, True, ("C", 4, 0, "R")),
    ],
)
def test_codes_of_real_atoms_decode_to_their_fields(smiles, atom, chirality, expected):
    m = Molecule.from_smiles(smiles)
    code = m.with_atom_pair_atom_code(
        atom, include_chirality=chirality, use_legacy_stereo_perception=not chirality
    ).code
    assert explained(AtomCodeExplanation.from_code(code, include_chirality=chirality)) == expected


def test_decoding_reads_only_the_code_fields():
    assert explained(AtomCodeExplanation.from_code(0)) == ("B", 0, 0, None)
    assert explained(AtomCodeExplanation.from_code(480)) == ("*", 0, 0, None)
    # The branch field is returned as stored, whatever is subtracted.
    assert explained(AtomCodeExplanation.from_code(42, 5)) == ("C", 2, 1, None)
    assert explained(AtomCodeExplanation.from_code(code=42 | (1 << 40), include_chirality=True)) == ("C", 2, 1, "")
    # Without chirality the chirality bits play no part.
    assert explained(AtomCodeExplanation.from_code(1537)) == ("B", 1, 0, None)


def test_unknown_chirality_is_a_key_error_naming_the_field():
    with pytest.raises(KeyError) as caught:
        AtomCodeExplanation.from_code(1537, include_chirality=True)
    e = caught.value
    assert type(e) is brevantis.AtomCodeExplanationError
    assert str(e) == "3" and e.args == (3,)
    assert (e.domain, e.kind, e.code) == ("Fingerprint", "UnknownChirality", 3)


@pytest.mark.parametrize(
    "args, error, note",
    [
        ((-1,), OverflowError, "code"),
        ((2**64,), OverflowError, "code"),
        ((1.0,), TypeError, "code"),
        ((1, 2**63), OverflowError, "branch_subtract"),
        ((1, 0, 1), TypeError, "include_chirality"),
    ],
)
def test_bad_arguments_name_their_keyword(args, error, note):
    with pytest.raises(error) as caught:
        AtomCodeExplanation.from_code(*args)
    assert f"while processing '{note}'" in caught.value.__notes__


def test_class_has_no_constructor_and_is_registered():
    with pytest.raises(TypeError):
        AtomCodeExplanation()
    e = AtomCodeExplanation.from_code(0)
    with pytest.raises(AttributeError):
        e.extra = 1
    entries = {x["semantic_id"]: x for x in document()["entries"]}
    for semantic_id in ("types.AtomCodeExplanation", "types.AtomPairsParameters", "types.AtomPairAtomCodeResult"):
        assert entries[semantic_id]["feature"] == "cap-fingerprints"
    assert entries["AtomCodeExplanation.from_code"]["javascript_name"] == "fromCode"
    assert entries["AtomCodeExplanation.branch_count"]["javascript_name"] == "branchCount"
    assert entries["AtomCodeExplanation.pi_electrons"]["feature"] == "cap-fingerprints"
    assert AtomCodeExplanation.from_code.__text_signature__ == "(code, branch_subtract=0, include_chirality=False)"
