"""Batches of molecules from Python: construction from SMILES and records,
element access, the error modes, transforms, per-record outputs and the
parameter classes."""

import collections.abc

import pytest

import brevantis
from brevantis import (BatchError, BatchErrorMode, BatchParams, BatchQueryParams, BatchValidationError,
                       MoleculeBatch, SanitizeParams)

ZERO_JOBS = "batch validation failed with 1 errors; first error at n_jobs: n_jobs must be >= 1"


def kept(texts):
    return MoleculeBatch.from_smiles_list(texts, errors="keep")


class MadeOnRead(collections.abc.Sequence):
    """Each item a new str, held by nothing but the caller of __getitem__."""

    def __init__(self, texts):
        self.texts = texts

    def __len__(self):
        return len(self.texts)

    def __getitem__(self, i):
        return self.texts[i].encode().decode()


def test_texts_are_read_from_any_sequence_while_the_call_holds_them():
    # Texts this long live in the allocator the parser builds molecules in,
    # so a text let go before it is parsed would be overwritten.
    texts = ["C" * (600 + i) + "O" * (i % 3) for i in range(48)] + ["N[C@H](Cé)O", "C1CC", "CCO"]
    expected = kept(texts)
    for source in (MadeOnRead(texts), tuple(texts)):
        batch = MoleculeBatch.from_smiles_list(source, errors="keep", n_jobs=4)
        assert batch.to_smiles_list() == expected.to_smiles_list()
        assert [(e.index(), e.message()) for e in batch.errors()] == [(e.index(), e.message())
                                                                      for e in expected.errors()]
    assert [e.index() for e in expected.errors()] == [48, 49]
    for wrong in (["CCO", b"CC"], "CCO"):
        with pytest.raises(TypeError):
            MoleculeBatch.from_smiles_list(wrong)


def test_invalid_smiles_raise_or_keep_their_slots():
    with pytest.raises(BatchValidationError) as info:
        MoleculeBatch.from_smiles_list(["CCO", "C1CC"])
    err = info.value
    assert str(err).startswith("batch validation failed with 1 errors; first error at batch.from_smiles_list: "
                               "SMILES parsing failed: ")
    assert isinstance(err, ValueError)
    assert err.error_count == 1 and err.reason is None
    [record] = err.errors()
    assert (record.index(), record.operation()) == (1, "batch.from_smiles_list")
    cause = err.__cause__
    assert (cause.domain, cause.kind, cause.index, cause.operation) == ("batch", "Record", 1, "batch.from_smiles_list")
    assert cause.message == record.message()
    assert cause.__cause__ is not None

    batch = kept(["CCO", "C1CC", "c1ccccc1", "C1CC"])
    assert len(batch) == 4 and batch.valid_count() == 2 and batch.invalid_count() == 2
    assert batch.invalid_mask() == [False, True, False, True]
    assert batch[1] is None
    e = batch.get(1)
    assert isinstance(e, BatchError)
    assert list(e.as_dict()) == ["index", "operation", "message"]
    assert repr(e).startswith("BatchError(index=1, operation='batch.from_smiles_list', message='SMILES parsing")
    assert [x.index() for x in batch.errors()] == [1, 3]
    assert batch.error_mode() == BatchErrorMode.KEEP
    assert repr(batch) == "MoleculeBatch(n=4, valid=2, invalid=2, parallel_jobs=None, progress_bar=None)"


def test_access_and_copies():
    batch = kept(["CCO", "C1CC", "N"])
    assert batch[-1].to_smiles() == "N"
    for bad in (3, -4):
        with pytest.raises(IndexError, match="MoleculeBatch index out of range"):
            batch[bad]
    assert batch.get(3) is None
    with pytest.raises(OverflowError):
        batch.get(-1)
    for key in (True, "x", 1.5):
        with pytest.raises(TypeError, match="indices must be integers, slices, integer lists, or boolean masks"):
            batch[key]
    with pytest.raises(IndexError, match="boolean mask length 2 does not match MoleculeBatch length 3"):
        batch[[True, False]]
    with pytest.raises(TypeError, match="must not mix bool and int"):
        batch[[0, True]]
    picked = batch[[2, 0, 0]]
    assert [m.to_smiles() for m in picked] == ["N", "CCO", "CCO"]
    assert len(batch[[]]) == 0
    assert [m and m.to_smiles() for m in batch[::-1]] == ["N", None, "CCO"]
    assert batch[[False, True, False]].get(0).index() == 1
    assert batch.with_valid_records().to_list()[1].to_smiles() == "N"

    four = batch.with_parallel_jobs(4)
    assert "parallel_jobs=Some(4)" in repr(four) and batch.parallel_jobs() is None
    assert four.with_parallel_jobs(None).parallel_jobs() is None
    with pytest.raises(ValueError, match="n_jobs must be >= 1"):
        batch.with_parallel_jobs(0)
    assert batch.with_progress_bar(False).progress_bar() is False


def test_from_records_keeps_stored_indices():
    batch = kept(["C1CC", "CCO"])
    error, molecule = batch.get(0), batch.get(1)
    again = MoleculeBatch.from_records([molecule, error], "keep")
    assert again.get(1).index() == 0 and again.error_mode() == BatchErrorMode.KEEP
    with pytest.raises(TypeError, match="records must contain Molecule or BatchError values"):
        MoleculeBatch.from_records([molecule, 1], "keep")
    with pytest.raises(BatchValidationError):
        MoleculeBatch.from_records([error], BatchErrorMode.RAISE)


def test_transforms_apply_the_error_mode_and_keep_settings():
    batch = kept(["CCO", "C1CC", "c1ccccc1"]).with_parallel_jobs(4)
    with_h = batch.with_hydrogens()
    assert with_h.get(1).operation() == "batch.from_smiles_list"
    assert with_h.get(0).num_atoms() == 9
    assert with_h.parallel_jobs() == 4
    assert batch.with_hydrogens(n_jobs=2).parallel_jobs() == 4
    with pytest.raises(BatchValidationError) as info:
        batch.with_hydrogens(errors="raise")
    assert info.value.errors()[0].operation() == "batch.from_smiles_list"
    same = batch.sanitize_with_params(SanitizeParams(), BatchParams(errors="keep"))
    assert same.valid_count() == 2
    assert batch.with_kekulized_bonds().to_smiles_list()[2] == "C1=CC=CC=C1"
    assert batch.without_hydrogens().valid_count() == 2
    assert len(MoleculeBatch.from_smiles_list([]).with_hydrogens()) == 0


def test_outputs_are_the_same_for_one_two_and_four_workers():
    texts = ["CCO", "c1ccccc1O", "CC(=O)N", "C#N", "CCCCCC", "OCC(O)CO"] * 7
    batch = MoleculeBatch.from_smiles_list(texts)
    expected = [brevantis.Molecule.from_smiles(t).to_smiles() for t in texts]
    for jobs in (1, 2, 4):
        assert batch.to_smiles_list(n_jobs=jobs) == expected
        assert batch.with_parallel_jobs(jobs).with_hydrogens().without_hydrogens().to_smiles_list() == expected
        fps = batch.fingerprint_morgan_list_with_params(brevantis.MorganFingerprintParams(),
                                                        BatchQueryParams(n_jobs=jobs))
        assert [fp.n_bits() for fp in fps] == [2048] * len(texts)


def test_queries_skip_old_failures_and_call_back_once_per_record():
    batch = kept(["CCO", "C1CC", "N", "C1CC", "O"])
    assert batch.to_smiles_list() == ["CCO", None, "N", None, "O"]
    calls = []
    rows = batch.to_smiles_list_with_params(brevantis.SmilesWriteParams(),
                                            BatchQueryParams(n_jobs=2, progress_callback=lambda: calls.append(1)))
    assert rows == ["CCO", None, "N", None, "O"] and len(calls) == 5

    def boom():
        raise KeyError("stop")

    with pytest.raises(KeyError, match="stop"):
        batch.to_smiles_list(progress_callback=boom)
    with pytest.raises(OverflowError):
        batch.to_svg_list(-1, 300)
    assert batch.fingerprint_morgan_list()[1] is None


def test_worker_count_zero_is_refused(tmp_path):
    with pytest.raises(ValueError, match="n_jobs must be >= 1"):
        MoleculeBatch.from_smiles_list(["CCO"], n_jobs=0)
    with pytest.raises(ValueError, match="n_jobs must be >= 1"):
        MoleculeBatch.read_sdf(str(tmp_path / "none.sdf"), n_jobs=0)
    # The configured form leaves the check to the batch call, which refuses
    # the count before it looks at the file.
    with pytest.raises(BatchValidationError) as info:
        MoleculeBatch.read_sdf_with_params(str(tmp_path / "none.sdf"), brevantis.SdfReadParams(), n_jobs=0)
    assert str(info.value) == ZERO_JOBS
    assert info.value.errors()[0].operation() == "n_jobs"


def test_parameter_classes():
    p = BatchParams()
    assert repr(p) == "BatchParams(errors=None, n_jobs=None, progress_bar=None)"
    k = BatchParams(errors="KEEP")
    assert k.errors == BatchErrorMode.KEEP
    assert repr(k) == "BatchParams(errors=<BatchErrorMode.KEEP: 2>, n_jobs=None, progress_bar=None)"
    for ok, mode in [("raise", BatchErrorMode.RAISE), (2, BatchErrorMode.KEEP), (True, BatchErrorMode.RAISE),
                     (BatchErrorMode.KEEP, BatchErrorMode.KEEP)]:
        assert BatchParams(errors=ok).errors == mode
    with pytest.raises(ValueError, match="unsupported errors mode ' keep', expected one of: raise, keep"):
        BatchParams(errors=" keep")
    with pytest.raises(ValueError, match="unsupported errors mode code 3, expected BatchErrorMode.RAISE or KEEP"):
        BatchParams(errors=3)
    for bad in (1.0, b"keep"):
        with pytest.raises(TypeError):
            BatchParams(errors=bad)
    assert BatchParams(n_jobs=True).n_jobs == 1
    with pytest.raises(OverflowError):
        BatchParams(n_jobs=-1)
    with pytest.raises(ValueError, match="n_jobs must be >= 1"):
        BatchParams(n_jobs=0)
    p = BatchParams(n_jobs=2)
    with pytest.raises(TypeError):
        p.n_jobs = "2"
    assert p.n_jobs == 2
    with pytest.raises(TypeError):
        BatchParams(progress_bar=1)
    assert BatchParams(n_jobs=2) == BatchParams(n_jobs=2)
    assert BatchParams() != BatchParams(errors="raise", n_jobs=1, progress_bar=False)
    assert (BatchParams() == 1) is False
    with pytest.raises(TypeError):
        hash(BatchParams())
    with pytest.raises(TypeError):
        BatchParams() < BatchParams()

    cb = lambda: None  # noqa: E731
    assert BatchQueryParams(progress_callback=cb).progress_callback is cb
    with pytest.raises(TypeError, match="progress_callback must be callable"):
        BatchQueryParams(n_jobs=0, progress_callback=1)
    assert repr(BatchQueryParams()) == "BatchQueryParams(n_jobs=None, progress_bar=None, progress_callback=None)"

    e = brevantis.BatchExportParams()
    assert repr(e) == "BatchExportParams(format='v2000', errors=None, n_jobs=None, progress_bar=None)"
    assert brevantis.BatchExportParams(format="V3K").format == "v3000"
    with pytest.raises(ValueError, match="unsupported SDF format 'v4000', expected one of: v2000, v3000"):
        brevantis.BatchExportParams(format="V4000")

    i = brevantis.BatchImageParams()
    assert repr(i) == ("BatchImageParams(format='png', width=300, height=300, "
                       "execution=BatchParams(errors=None, n_jobs=None, progress_bar=None), filenames=None, "
                       "report_path=None)")
    assert brevantis.BatchImageParams(filenames=("a", None)).filenames == ["a", None]
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        brevantis.BatchImageParams(filenames="a")
    with pytest.raises(OverflowError):
        brevantis.BatchImageParams(width=2**32)
    assert brevantis.BatchImageParams(report_path="~/r").report_path == "~/r"


def test_parameter_types_are_judged_before_names_and_the_worker_bound():
    # (class, keywords, exception, argument named by the note)
    cases = [
        (BatchParams, dict(errors="bad", n_jobs=-1), OverflowError, "n_jobs"),
        (BatchParams, dict(errors="bad", progress_bar=1), TypeError, "progress_bar"),
        (BatchParams, dict(errors="bad", n_jobs=0), ValueError, "errors"),
        (BatchQueryParams, dict(n_jobs=-1, progress_callback=1), OverflowError, "n_jobs"),
        (BatchQueryParams, dict(progress_bar=1, progress_callback=1), TypeError, "progress_bar"),
        (brevantis.BatchExportParams, dict(format="v4", n_jobs=-1), OverflowError, "n_jobs"),
        (brevantis.BatchExportParams, dict(format="v4", progress_bar=1), TypeError, "progress_bar"),
        (brevantis.BatchExportParams, dict(format=4, n_jobs=-1), TypeError, "format"),
        (brevantis.BatchExportParams, dict(errors="bad", n_jobs=0), ValueError, "errors"),
    ]
    for cls, keywords, exception, argument in cases:
        with pytest.raises(exception) as info:
            cls(**keywords)
        assert info.value.__notes__ == [f"while processing '{argument}'"], (cls, keywords)
    p = BatchParams(n_jobs=2)
    with pytest.raises(ValueError, match="n_jobs must be >= 1"):
        p.n_jobs = 0
    assert p.n_jobs == 2
