"""Fingerprint lists of batches and the FingerprintBatch they come in."""

import numpy as np
import pytest

import brevantis
from brevantis import (AtomPairFingerprintParams, AtomPairParams, BatchQueryParams, BatchValidationError,
                       FingerprintBatch, MoleculeBatch, MorganFingerprintParams, MorganParams)


def kept():
    return MoleculeBatch.from_smiles_list(["CCO", "C1CC", "c1ccccc1O"], errors="keep")


def test_rows_match_single_molecule_fingerprints_and_skip_old_failures():
    batch = kept()
    mol = brevantis.Molecule.from_smiles("c1ccccc1O")
    cases = [
        ("fingerprint_morgan_list", mol.fingerprint_morgan()),
        ("fingerprint_atom_pair_list", mol.fingerprint_atom_pair()),
        ("fingerprint_topological_torsion_list", mol.fingerprint_topological_torsion()),
        ("fingerprint_pattern_list", mol.fingerprint_pattern()),
        ("fingerprint_layered_list", mol.fingerprint_layered()),
    ]
    for name, single in cases:
        rows = getattr(batch, name)()
        assert isinstance(rows, FingerprintBatch), name
        assert len(rows) == 3 and rows[1] is None, name
        assert rows[2].on_bits() == single.on_bits(), name
    for name in ("fingerprint_atom_pair_count_list", "fingerprint_atom_pair_sparse_bits_list",
                 "fingerprint_atom_pair_sparse_count_list", "fingerprint_layered_with_output_list"):
        rows = getattr(batch, name)()
        assert isinstance(rows, list) and rows[1] is None and rows[0] is not None, name
    empty = MoleculeBatch.from_smiles_list([]).fingerprint_morgan_list()
    assert (len(empty), repr(empty)) == (0, "FingerprintBatch(rows=0, n_bits=0)")
    assert empty.to_numpy().shape == (0, 0)


def test_configured_forms_and_their_failures():
    batch = kept()
    rows = batch.fingerprint_morgan_list(generator=MorganParams(fp_size=1024), n_jobs=2)
    assert rows[0].n_bits() == 1024
    with pytest.raises(BatchValidationError) as info:
        batch.fingerprint_morgan_list_with_params(MorganFingerprintParams(generator=MorganParams(fp_size=0)),
                                                  BatchQueryParams())
    assert str(info.value) == ("batch validation failed with 2 errors; first error at batch.fingerprint_morgan: "
                               "Morgan generation failed: Morgan fingerprint error: fingerprint requires n_bits > 0")
    assert [e.index() for e in info.value.errors()] == [0, 2]
    # Records that had failed before give empty rows whatever the options.
    only_failed = MoleculeBatch.from_smiles_list(["C1CC"], errors="keep")
    assert only_failed.fingerprint_morgan_list_with_params(
        MorganFingerprintParams(generator=MorganParams(fp_size=0)), BatchQueryParams())[0] is None

    bad = [(AtomPairParams(fp_size=0), "fingerprint requires n_bits > 0"),
           (AtomPairParams(bits_per_feature=0),
            "invalid fingerprint arguments: num_bits_per_feature must be greater than zero"),
           (AtomPairParams(min_distance=5, max_distance=2), "pre-condition violation: bad distances provided")]
    for generator, text in bad:
        with pytest.raises(BatchValidationError) as info:
            MoleculeBatch.from_smiles_list([]).fingerprint_atom_pair_list_with_params(
                AtomPairFingerprintParams(generator=generator), BatchQueryParams())
        assert str(info.value) == ("batch validation failed with 1 errors; first error at "
                                   "batch.fingerprint_atom_pair: invalid configuration: " + text)
    with pytest.raises(BatchValidationError, match="first error at batch.atom_pair_sparse_bit_fingerprint"):
        batch.fingerprint_atom_pair_sparse_bits_list_with_params(
            AtomPairFingerprintParams(generator=AtomPairParams(bits_per_feature=0)), BatchQueryParams())


def test_rows_with_bit_information():
    batch = kept()
    rows = batch.fingerprint_morgan_with_output_list()
    assert rows[1] is None
    row = rows[0]
    assert repr(row) == "BatchFingerprintOutput(n_bits=2048,has_additional_output=true)"
    info = row.additional_output()
    assert info.bit_paths() is None
    assert isinstance(info.bit_info_map(), dict) and info.bit_info_map()
    assert len(info.atom_counts()) == 3 and len(info.atom_to_bits()) == 3
    assert repr(info) == ("BatchFingerprintAdditionalOutput(atom_counts=true,atom_to_bits=true,bit_info_map=true,"
                          "bit_paths=false,atoms_per_bit=true)")
    assert row.fingerprint() is not row.fingerprint()

    bare = batch.fingerprint_morgan_with_output_list_with_params(MorganFingerprintParams(), False)
    with pytest.raises(brevantis.BatchFingerprintOutputError,
                       match="^Morgan additional output was not collected for this fingerprint result$"):
        bare[0].additional_output()
    pairs = batch.fingerprint_atom_pair_with_output_list_with_params(AtomPairFingerprintParams(), False, None)
    with pytest.raises(brevantis.BatchFingerprintOutputError, match="^AtomPair additional output"):
        pairs[2].additional_output()
    with pytest.raises(TypeError):
        batch.fingerprint_morgan_with_output_list_with_params(MorganFingerprintParams(), 1)


def test_fingerprint_batch():
    small = brevantis.Fingerprint.from_on_bits(70, [0, 65])
    batch = kept().fingerprint_morgan_list()
    with pytest.raises(ValueError, match="fingerprint row 1 is None"):
        batch.to_numpy()
    f = batch[0]
    assert batch[-3] is f and batch[True] is None
    for key in (1.5, "0"):
        with pytest.raises(TypeError, match="FingerprintBatch indices must be integers or slices"):
            batch[key]
    with pytest.raises(IndexError, match="FingerprintBatch index out of range"):
        batch[3]
    matrix = batch[::2].to_numpy()
    assert matrix.dtype == np.uint8 and matrix.shape == (2, 2048)
    assert list(np.flatnonzero(matrix[0])) == f.on_bits()
    assert batch[1:1].to_numpy().shape == (0, 2048)
    assert list(iter(batch))[0] is f
    rebuilt = FingerprintBatch([None, f])
    assert repr(rebuilt) == "FingerprintBatch(rows=2, n_bits=2048)" and rebuilt[1] is f
    for bad in ("ab", [1], batch):
        with pytest.raises(TypeError):
            FingerprintBatch(bad)
    mixed = FingerprintBatch([f, small])
    with pytest.raises(ValueError, match="fingerprint row 1 has 70 bits; expected 2048"):
        mixed.to_numpy()
    assert list(np.flatnonzero(FingerprintBatch([small]).to_numpy()[0])) == [0, 65]


def test_generator_forms_match_the_option_forms():
    batch = kept()
    plain = batch.fingerprint_morgan_list_with_params(MorganFingerprintParams(generator=MorganParams(radius=2)),
                                                      BatchQueryParams())
    pieces = batch.fingerprint_morgan_list_with_generator_params(MorganParams(radius=2), None, None,
                                                                 brevantis.MorganCallParams(),
                                                                 BatchQueryParams(n_jobs=2))
    assert pieces[1] is None
    assert pieces[0].on_bits() == plain[0].on_bits() and pieces[2].on_bits() == plain[2].on_bits()
    rows = batch.fingerprint_morgan_with_output_list_with_generator_params(
        MorganParams(), None, brevantis.MorganBondInvariantsGenerator(), brevantis.MorganCallParams(), True,
        BatchQueryParams())
    assert rows[0].additional_output().bit_paths() is None
    with pytest.raises(TypeError):
        batch.fingerprint_morgan_with_output_list_with_generator_params(
            MorganParams(), None, None, brevantis.MorganCallParams(), 1, BatchQueryParams())
    with pytest.raises(TypeError):
        batch.fingerprint_morgan_list_with_generator_params(MorganParams(), 5, None, brevantis.MorganCallParams(),
                                                            BatchQueryParams())
    with pytest.raises(BatchValidationError, match="fingerprint requires n_bits > 0"):
        batch.fingerprint_morgan_list_with_generator_params(MorganParams(fp_size=0), None, None,
                                                            brevantis.MorganCallParams(), BatchQueryParams())


FOLDED_WIDTH_ZERO = [
    ("Morgan bits", lambda m: m.fingerprint_morgan(fp_size=0)),
    ("Morgan counts", lambda m: m.fingerprint_morgan_count(fp_size=0)),
    ("Morgan generator", lambda m: brevantis.MorganFingerprintGenerator(
        params=MorganParams(fp_size=0)).fingerprints([m])),
    ("Morgan list", lambda m: MoleculeBatch.from_records([m], "keep").fingerprint_morgan_list(fp_size=0)),
    ("atom-pair bits", lambda m: m.fingerprint_atom_pair(fp_size=0)),
    ("atom-pair counts", lambda m: m.fingerprint_atom_pair_count(fp_size=0)),
    ("atom-pair list", lambda m: MoleculeBatch.from_records([m], "keep").fingerprint_atom_pair_list(fp_size=0)),
    ("torsion bits", lambda m: m.fingerprint_topological_torsion(fp_size=0)),
    ("torsion counts", lambda m: m.fingerprint_topological_torsion_count(fp_size=0)),
    ("torsion list", lambda m: MoleculeBatch.from_records([m], "keep").fingerprint_topological_torsion_list(
        fp_size=0)),
]


@pytest.mark.parametrize("road, call", FOLDED_WIDTH_ZERO, ids=[road for road, _ in FOLDED_WIDTH_ZERO])
def test_a_folded_width_of_zero_fails_alone_and_in_a_batch_with_the_same_reason(road, call):
    # No feature can be folded into zero bits, whatever the molecule holds:
    # the empty molecule fails as the ethanol does, and the batch reports
    # the reason a single call gives.
    for smiles in ("CCO", ""):
        with pytest.raises(Exception) as info:
            call(brevantis.Molecule.from_smiles(smiles))
        assert str(info.value).endswith("fingerprint requires n_bits > 0"), (road, smiles, str(info.value))


def test_unfolded_atom_pairs_ignore_the_folded_width_alone_and_in_a_batch():
    # The unfolded outputs have a width of their own, so a folded width of 0
    # is no reason to refuse them on either road.
    phenol = brevantis.Molecule.from_smiles("c1ccccc1O")
    batch = MoleculeBatch.from_records([phenol], "keep")
    options = AtomPairFingerprintParams(generator=AtomPairParams(fp_size=0))
    bits = batch.fingerprint_atom_pair_sparse_bits_list_with_params(options, BatchQueryParams())[0]
    assert bits.on_bits() == phenol.fingerprint_atom_pair_sparse(fp_size=0).on_bits()
    counts = batch.fingerprint_atom_pair_sparse_count_list_with_params(options, BatchQueryParams())[0]
    assert counts.nonzero_elements() == phenol.fingerprint_atom_pair_sparse_count(fp_size=0).nonzero_elements()
