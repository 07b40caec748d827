import pytest

import brevantis
from brevantis import (
    FingerprintAdditionalOutput,
    MorganCallParams,
    MorganFingerprintGenerator,
    MorganFingerprintParams,
    MorganParams,
    Molecule,
)

MOLECULES = ["CC(=O)Nc1ccccc1", "N[C@@H](C)C(=O)O", "C1CC2CCC1C2"]

# (generator-method suffix, one-option-object method, how a result compares)
FORMS = [
    ("", "fingerprint_morgan_with_params", lambda fp: fp.on_bits()),
    ("_count", "fingerprint_morgan_count_with_params", lambda fp: fp.nonzero_elements()),
    ("_sparse", "fingerprint_morgan_sparse_with_params", lambda fp: fp.on_bits()),
    ("_sparse_count", "fingerprint_morgan_sparse_count_with_params", lambda fp: fp.nonzero_elements()),
]


@pytest.mark.parametrize("suffix, with_params, value", FORMS)
def test_forms_agree_with_one_option_object(suffix, with_params, value):
    settings = MorganParams(radius=2, fp_size=512, include_chirality=True)
    generator = MorganFingerprintGenerator(params=settings)
    method = f"fingerprint_morgan{suffix}_with_generator"
    for smiles in MOLECULES:
        m = Molecule.from_smiles(smiles)
        call = getattr(m, method)
        plain = value(call(generator))
        assert plain == value(call(generator, params=None)) == value(call(generator=generator, params=MorganCallParams()))
        assert plain == value(getattr(m, with_params)(MorganFingerprintParams(generator=settings), None))
        selected = dict(from_atoms=[0, 1], custom_atom_invariants=list(range(7, 7 + m.num_atoms())))
        assert value(call(generator, params=MorganCallParams(**selected))) == value(
            getattr(m, with_params)(MorganFingerprintParams(generator=settings, **selected), None))


def test_settings_apply_per_call_and_output_is_filled():
    generator = MorganFingerprintGenerator()
    m = Molecule.from_smiles("CCOC")
    before = m.fingerprint_morgan_with_generator(generator).on_bits()
    generator.settings().radius = 0
    after = m.fingerprint_morgan_with_generator(generator)
    assert after.on_bits() != before
    assert after.on_bits() == m.fingerprint_morgan_with_params(
        MorganFingerprintParams(generator=MorganParams(radius=0)), None).on_bits()

    output = FingerprintAdditionalOutput()
    output.allocate_bit_info_map()
    fp = m.fingerprint_morgan_sparse_count_with_generator(generator, output=output)
    assert sorted(output.bit_info_map()) == sorted(fp.nonzero_elements())


def test_signatures_and_documents():
    m = Molecule.from_smiles("C")
    assert m.fingerprint_morgan_with_generator.__text_signature__ == "($self, generator, *, params=None, output=None)"
    assert m.fingerprint_morgan_count_with_generator.__doc__.splitlines()[-1] == (
        "Compute morgan folded feature counts for this molecule without changing its graph or coordinates using "
        "the supplied generator and per-call options.")
    call_fields = "from_atoms=None, ignore_atoms=None, custom_atom_invariants=None, custom_bond_invariants=None"
    assert MorganCallParams.__text_signature__ == f"(*, {call_fields}, conformer_id=...)"
    assert MorganCallParams.new.__text_signature__ == f"(*, {call_fields}, conformer_id=...)"
    assert MorganFingerprintParams.__text_signature__ == (
        f"(*, generator=None, {call_fields}, conformer_id=..., invariants=None)")
    assert MorganCallParams().conformer_id == MorganCallParams.new().conformer_id == -1
    assert MorganFingerprintParams().conformer_id == -1


def test_refusals():
    m = Molecule.from_smiles("CCO")
    generator = MorganFingerprintGenerator()
    for kwargs, name in ((dict(generator=MorganParams()), "generator"),
                         (dict(generator=generator, params=MorganFingerprintParams()), "params"),
                         (dict(generator=generator, output=generator), "output")):
        with pytest.raises(TypeError) as e:
            m.fingerprint_morgan_with_generator(**kwargs)
        assert e.value.__notes__ == [f"while processing '{name}'"]
    with pytest.raises(TypeError):
        m.fingerprint_morgan_with_generator(generator, MorganCallParams())

    with pytest.raises(brevantis.MorganReadError) as e:
        m.fingerprint_morgan_with_generator(generator, params=MorganCallParams(from_atoms=[9]))
    assert e.value.kind == "Generator"
