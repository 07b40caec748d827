import os
import pathlib
import pty
import subprocess
import sys

import pytest

import brevantis
from brevantis import BatchValidationError, SdfDataset, SdfReader, SdfRecordStream

CHAIN_LENGTHS = [1, 2, 3, 4, 5]
BAD = 2  # the record whose element symbol is unknown in the bad file


def chain_record(n, element="C"):
    """A record for an n-carbon chain (the last atom `element`), with its length as data."""
    atoms = "".join(
        f"{1.5 * i:10.4f}{0.0:10.4f}{0.0:10.4f} {element if i == n - 1 else 'C':<3} 0  0  0  0  0  0  0  0  0  0  0  0\n"
        for i in range(n)
    )
    bonds = "".join(f"{i + 1:3d}{i + 2:3d}  1  0\n" for i in range(n - 1))
    return f"chain{n}\n  test\n\n{n:3d}{n - 1:3d}  0  0  0  0  0  0  0  0999 V2000\n{atoms}{bonds}M  END\n> <n>\n{n}\n\n$$$$\n"


def smiles(n):
    return "C" * n


@pytest.fixture
def good(tmp_path):
    path = tmp_path / "good.sdf"
    path.write_text("".join(chain_record(n) for n in CHAIN_LENGTHS))
    return path


@pytest.fixture
def bad(tmp_path):
    path = tmp_path / "bad.sdf"
    path.write_text(
        "".join(chain_record(n, "Xx" if i == BAD else "C") for i, n in enumerate(CHAIN_LENGTHS)) + "\n\n"
    )
    return path


def expected(indices):
    return [smiles(CHAIN_LENGTHS[i]) for i in indices]


ALL = list(range(len(CHAIN_LENGTHS)))


@pytest.mark.parametrize(
    "key",
    [
        slice(1, 4),
        slice(None, None, 2),
        slice(None, None, -1),
        slice(-2, None),
        slice(4, 0, -2),
        slice(-100, 100),
        slice(5, 1),
        slice(3, 3),
        [2, 0, 2],
        [-1, 0],
        [],
        (4,),
        range(1, 3),
        [True, False, True, False, True],
        [False] * 5,
    ],
    ids=repr,
)
def test_dataset_slices_and_index_lists_select_like_a_list(good, key):
    dataset = SdfDataset.open(good)
    batch = dataset[key]
    assert isinstance(batch, brevantis.MoleculeBatch)
    if isinstance(key, slice):
        chosen = ALL[key]
    elif key and all(isinstance(k, bool) for k in key):
        chosen = [i for i, keep in enumerate(key) if keep]
    else:
        chosen = [ALL[k] for k in key]
    assert batch.to_smiles_list() == expected(chosen)
    assert batch.error_mode() == brevantis.BatchErrorMode.RAISE


@pytest.mark.parametrize(
    "key, error, message",
    [
        ([5], IndexError, "SdfDataset index out of range"),
        ([0, -6], IndexError, "SdfDataset index out of range"),
        ([True, 0], TypeError, "SdfDataset index lists must not mix bool and int values"),
        ([0, True], TypeError, "SdfDataset index lists must not mix bool and int values"),
        ([True, False], IndexError, "boolean mask length 2 does not match SdfDataset length 5"),
        ([0, "1"], TypeError, None),
        ([0, 1.0], TypeError, None),
        ([2**70], OverflowError, None),
        ("0", TypeError, None),
        (2.0, TypeError, None),
        (slice(None, None, 0), ValueError, "slice step cannot be zero"),
    ],
    ids=repr,
)
def test_dataset_key_errors(good, key, error, message):
    with pytest.raises(error) as raised:
        SdfDataset.open(good)[key]
    if message:
        assert str(raised.value) == message


def test_dataset_selection_with_a_bad_record_raises_with_its_index(bad):
    dataset = SdfDataset.open(bad)
    assert dataset[[0, 1, 3]].to_smiles_list() == expected([0, 1, 3])
    with pytest.raises(BatchValidationError) as raised:
        dataset[1:]
    (error,) = raised.value.errors()
    assert (error.index(), error.operation()) == (BAD, "read_sdf")
    assert str(raised.value).startswith("batch validation failed with 1 errors; first error at read_sdf: ")
    # The single record is still reachable on its own and fails as a record.
    with pytest.raises(brevantis.SdfError):
        dataset[BAD]


def drain(iterator):
    """Every batch of a batch iterator, through next_batch, until None."""
    batches = []
    while (batch := iterator.next_batch()) is not None:
        batches.append(batch)
    assert iterator.next_batch() is None
    return batches


def test_dataset_batches_cover_every_record_once_in_order(good):
    dataset = SdfDataset.open(good)
    for size, lengths in [(2, [2, 2, 1]), (5, [5]), (1, [1] * 5), (2**64 - 1, [5])]:
        batches = drain(dataset.batches(size))
        assert [len(b) for b in batches] == lengths
        assert [s for b in batches for s in b.to_smiles_list()] == expected(ALL)
    assert [len(b) for b in dataset.batches()] == [5]
    it = dataset.batches(size=3)
    assert iter(it) is it and [len(b) for b in it] == [3, 2]
    with pytest.raises(StopIteration):
        next(it)


@pytest.mark.parametrize("n_jobs", [1, 2])
def test_dataset_batches_error_modes_and_job_counts(bad, n_jobs):
    dataset = SdfDataset.open(bad)
    kept = list(dataset.batches(size=2, errors="KEEP", n_jobs=n_jobs))
    assert [b.to_smiles_list() for b in kept] == [expected([0, 1]), [None, smiles(4)], expected([4])]
    assert [e.index() for b in kept for e in b.errors()] == [BAD]
    assert {b.parallel_jobs() for b in kept} == {n_jobs}
    assert {b.error_mode() for b in kept} == {brevantis.BatchErrorMode.KEEP}

    # A raising batch has consumed its records: the next call goes on after them.
    it = dataset.batches(2, errors=brevantis.BatchErrorMode.RAISE, n_jobs=n_jobs)
    assert it.next_batch().to_smiles_list() == expected([0, 1])
    with pytest.raises(BatchValidationError) as raised:
        it.next_batch()
    assert [e.index() for e in raised.value.errors()] == [BAD]
    assert it.next_batch().to_smiles_list() == expected([4])
    assert it.next_batch() is None
    assert dataset.batches(1, n_jobs=None).next_batch().parallel_jobs() is None


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        ({"size": 0}, ValueError, "size must be >= 1"),
        ({"size": -1}, OverflowError, None),
        ({"size": 0, "indices": [1]}, ValueError, "size must be >= 1"),
        ({"indices": []}, NotImplementedError, "indices=... for SdfDataset.batches() is not implemented yet"),
        ({"indices": [0], "errors": "skip"}, NotImplementedError, None),
        ({"errors": "skip"}, ValueError, "unsupported errors mode 'skip', expected one of: raise, keep"),
        ({"errors": "skip", "n_jobs": 0}, ValueError, "unsupported errors mode"),
        ({"errors": 2.5}, TypeError, None),
        ({"n_jobs": 0}, ValueError, "n_jobs must be >= 1"),
        ({"n_jobs": -1}, OverflowError, None),
        ({"progress_bar": "yes"}, TypeError, None),
    ],
    ids=repr,
)
def test_dataset_batches_argument_rules(good, kwargs, error, message):
    with pytest.raises(error) as raised:
        SdfDataset.open(good).batches(**kwargs)
    if message:
        assert message in str(raised.value)


def test_dataset_batches_progress_bar_spans_the_dataset(good):
    script = (
        "import sys, brevantis as b\n"
        "batches = list(b.SdfDataset.open(sys.argv[1]).batches(size=2, progress_bar=True))\n"
        "assert [len(x) for x in batches] == [2, 2, 1]\n"
    )
    env = dict(os.environ, TERM="xterm")
    main, child = pty.openpty()
    try:
        proc = subprocess.Popen([sys.executable, "-c", script, str(good)], env=env, stderr=child)
        os.close(child)
        child = -1
        drawn = b""
        while True:
            try:
                chunk = os.read(main, 4096)
            except OSError:
                break
            if not chunk:
                break
            drawn += chunk
        assert proc.wait() == 0
    finally:
        if child >= 0:
            os.close(child)
        os.close(main)
    text = drawn.decode(errors="replace")
    assert "read_sdf_batches" in text and "5/5" in text


def test_batch_iterators_have_no_constructor():
    for cls in (brevantis.SdfBatchIterator, SdfReader, brevantis.SdfReaderBatchIterator):
        with pytest.raises(TypeError):
            cls()


def test_stream_batches_continue_the_stream_and_transfer_it(bad):
    stream = SdfRecordStream.open(str(bad))
    assert stream.next_record().index() == 0
    it = stream.batches(2, "keep", None)
    for use in (stream.next_record, stream.is_end, stream.records_consumed, stream.bytes_consumed,
                stream.lines_consumed, lambda: next(stream), lambda: stream.batches(1, "keep", None)):
        with pytest.raises(RuntimeError, match="^SDF stream has been transferred to a batch iterator$"):
            use()
    batches = drain(it)
    assert [b.to_smiles_list() for b in batches] == [[smiles(2), None], expected([3, 4])]
    assert [e.index() for b in batches for e in b.errors()] == [BAD]
    assert {b.parallel_jobs() for b in batches} == {None}


@pytest.mark.parametrize(
    "args, error, message",
    [
        ((0, "raise", None), BatchValidationError,
         "batch validation failed with 1 errors; first error at size: size must be >= 1"),
        ((1, "raise", 0), BatchValidationError,
         "batch validation failed with 1 errors; first error at n_jobs: n_jobs must be >= 1"),
    ],
)
def test_stream_batches_refused_after_the_hand_over(good, args, error, message):
    stream = SdfRecordStream.open(str(good))
    with pytest.raises(error) as raised:
        stream.batches(*args)
    assert str(raised.value) == message
    with pytest.raises(RuntimeError):
        stream.next_record()


@pytest.mark.parametrize(
    "args, error",
    [((1, None, None), TypeError), ((1, "skip", None), ValueError), ((-1, "raise", None), OverflowError),
     ((1, "raise", "2"), TypeError), ((1, "raise", -2), OverflowError)],
)
def test_stream_batches_bad_arguments_leave_the_stream_readable(good, args, error):
    stream = SdfRecordStream.open(str(good))
    with pytest.raises(error):
        stream.batches(*args)
    assert stream.next_record().index() == 0
    with pytest.raises(TypeError):
        stream.batches(1, "raise")


@pytest.mark.parametrize("n_jobs", [1, 2])
def test_reader_batches_read_the_file_afresh_each_time(bad, n_jobs):
    reader = SdfReader.open(bad)
    assert reader.path() == pathlib.Path(bad) and isinstance(reader.path(), pathlib.Path)
    first = [b.to_smiles_list() for b in reader.batches(size=3, errors="keep", n_jobs=n_jobs)]
    assert first == [[smiles(1), smiles(2), None], expected([3, 4])]
    assert [b.to_smiles_list() for b in reader.batches(3, "Keep", n_jobs)] == first
    assert {b.parallel_jobs() for b in reader.batches(3, "keep", n_jobs)} == {n_jobs}

    it = reader.batches(size=2, n_jobs=n_jobs)
    assert it.next_batch().to_smiles_list() == expected([0, 1])
    with pytest.raises(BatchValidationError) as raised:
        next(it)
    assert [e.index() for e in raised.value.errors()] == [BAD]
    assert it.next_batch().to_smiles_list() == expected([4])
    assert it.next_batch() is None and it.next_batch() is None
    with pytest.raises(StopIteration):
        next(it)


def test_reader_options_and_failures(good, tmp_path, monkeypatch):
    params = brevantis.SdfReadParams(sanitize=False, remove_hs=False)
    reader = SdfReader.open_with_params(str(good), params)
    assert (reader.params().sanitize, reader.params().remove_hs) == (False, False)
    assert [len(b) for b in reader.batches(size=4)] == [4, 1]

    missing = SdfReader.open(tmp_path / "missing.sdf")
    with pytest.raises(BatchValidationError) as raised:
        missing.batches()
    (error,) = raised.value.errors()
    assert (error.index(), error.operation()) == (0, "SdfReader.open")
    assert "missing.sdf" in error.message()
    assert str(raised.value) == (
        f"batch validation failed with 1 errors; first error at SdfReader.open: {error.message()}"
    )

    for kwargs, error_type, message in [
        ({"size": 0}, ValueError, "size must be >= 1"),
        ({"progress_bar": True}, NotImplementedError,
         "SdfReader.batches(progress_bar=True) cannot show an accurate total for forward-only streams; "
         "use SdfDataset.batches() for indexed progress"),
        ({"errors": "skip"}, ValueError, "unsupported errors mode 'skip', expected one of: raise, keep"),
        ({"n_jobs": 0}, ValueError, "n_jobs must be >= 1"),
    ]:
        with pytest.raises(error_type) as raised:
            missing.batches(**kwargs)
        assert str(raised.value) == message

    with pytest.raises(TypeError):
        SdfReader.open(bytes(good))
    monkeypatch.setenv("HOME", str(tmp_path))
    (tmp_path / "home.sdf").write_text(chain_record(3))
    assert SdfReader.open("~/home.sdf").path() == tmp_path / "home.sdf"
    assert SdfReader.open("~/home.sdf").batches().next_batch().to_smiles_list() == [smiles(3)]
    monkeypatch.delenv("HOME")
    with pytest.raises(brevantis.MolecularIoError):
        SdfReader.open("~/home.sdf")


QUERY_RECORD = (
    "query\n  test\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
    "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    1.5000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "  1  2  8  0\nM  END\n$$$$\n"
)


def test_a_query_record_is_a_failed_batch_entry(tmp_path):
    path = tmp_path / "query.sdf"
    path.write_text(chain_record(2) + QUERY_RECORD + chain_record(3))
    dataset = SdfDataset.open(path)
    assert dataset[1].query_graph() is not None
    with pytest.raises(BatchValidationError, match="expected SDF molecule payload, found query_graph"):
        dataset[0:2]
    for batch in (dataset.batches(errors="keep").next_batch(), SdfReader.open(path).batches(errors="keep").next_batch()):
        assert batch.to_smiles_list() == [smiles(2), None, smiles(3)]
        assert [(e.index(), e.operation()) for e in batch.errors()] == [(1, "read_sdf")]
