import pathlib

import pytest

import brevantis

ETHANOL_BODY = (
    "\n  test\n\n"
    "  3  2  0  0  0  0  0  0  0  0999 V2000\n"
    "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    1.5000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    3.0000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "  1  2  1  0\n  2  3  1  0\nM  END\n"
)
BAD_BODY = ETHANOL_BODY.replace("O   0", "Xx  0")


def record(title, body=ETHANOL_BODY, items=(), end="$$$$\n"):
    return title + body + "".join(f"> <{k}>\n{v}\n\n" for k, v in items) + end


@pytest.fixture
def three(tmp_path):
    texts = [
        record("first", items=[("id", "1")]),
        record("bad", BAD_BODY, items=[("id", "2")]),
        record("third", items=[("id", "3"), ("id", "4")], end="$$$$\n\n\n"),
    ]
    path = tmp_path / "three.sdf"
    path.write_text("".join(texts))
    return path, texts


def test_dataset_index_metadata_and_random_access(three):
    path, texts = three
    dataset = brevantis.SdfDataset.open(path)
    assert len(dataset) == dataset.len() == 3 and not dataset.is_empty()
    assert dataset.path() == str(path)

    third = dataset[-1]
    assert (third.index(), third.title(), third.data_fields()) == (2, "third", [("id", "3"), ("id", "4")])
    assert dataset.record(0).molecule().to_smiles() == "CCO"

    offsets = [0, len(texts[0]), len(texts[0]) + len(texts[1])]
    for i, meta in enumerate(dataset.metadata(k) for k in range(3)):
        assert meta.index() == i and meta.byte_offset() == offsets[i]
        assert meta.byte_range() == (offsets[i], offsets[i] + meta.byte_len())
    assert dataset.metadata(-1).title() == "third"
    assert dataset.metadata(1).line_range() == (14, 28)
    assert dataset.record_text(1) == texts[1]

    with pytest.raises(brevantis.SdfError) as raised:
        dataset.record(1)
    assert str(raised.value) == (
        f"SDF reading failed: SDF record 1 at byte {offsets[1]}, line 14 failed: Element 'Xx' not found"
    )
    assert dataset.record_with_params(2, brevantis.SdfReadParams(sanitize=False)).index() == 2


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda d: d[3], IndexError, "SdfDataset index out of range"),
        (lambda d: d[-4], IndexError, "SdfDataset index out of range"),
        (lambda d: d.metadata(3), IndexError, "SdfDataset index out of range"),
        (lambda d: d[True], TypeError, "SdfDataset scalar boolean indices are not supported"),
        (lambda d: d["0"], TypeError, None),
        (lambda d: d.record(-1), OverflowError, None),
        (
            lambda d: d.record(3),
            brevantis.SdfError,
            "SDF reading failed: ERROR: Index error (idx = 3) :  we do not have enough mol blocks (3 records)",
        ),
        (lambda d: d.record_text(3), brevantis.SdfError, "we do not have enough mol blocks"),
    ],
)
def test_dataset_index_errors(three, call, error, message):
    dataset = brevantis.SdfDataset.open(three[0])
    with pytest.raises(error) as raised:
        call(dataset)
    if message:
        assert message in str(raised.value)


def test_dataset_iteration_passes_a_bad_record(three):
    dataset = brevantis.SdfDataset.open(str(three[0]))
    it = iter(dataset)
    assert it.__length_hint__() == 3
    assert next(it).title() == "first"
    with pytest.raises(brevantis.SdfError):
        next(it)
    assert next(it).index() == 2
    assert it.__length_hint__() == 0
    with pytest.raises(StopIteration):
        next(it)


def test_dataset_open_arguments_and_failures(tmp_path, three):
    path = three[0]
    assert len(brevantis.SdfDataset.open(path, index="memory", build="never")) == 3
    with pytest.raises(NotImplementedError, match="persistent SDF sidecar indexes"):
        brevantis.SdfDataset.open(path, index="sidecar.idx")
    with pytest.raises(ValueError, match="unsupported build mode, expected one of: auto, always, never"):
        brevantis.SdfDataset.open(path, build="sometimes")
    with pytest.raises(TypeError):
        brevantis.SdfDataset.open(bytes(path))
    with pytest.raises(TypeError):
        brevantis.SdfDataset()
    with pytest.raises(brevantis.MolecularIoError, match="missing.sdf: No such file"):
        brevantis.SdfDataset.open(tmp_path / "missing.sdf")
    empty = tmp_path / "empty.sdf"
    empty.write_text("\n\n")
    dataset = brevantis.SdfDataset.open_with_params(empty, brevantis.SdfReadParams())
    assert len(dataset) == 0 and dataset.is_empty() and not dataset and list(dataset) == []

    # Records are cut at the offsets found when the file was indexed; a file
    # changed since then is refused instead.
    dataset = brevantis.SdfDataset.open(path)
    with open(path, "a") as f:
        f.write(record("fourth"))
    with pytest.raises(brevantis.SdfError, match="SDF file changed after it was indexed"):
        dataset.record(0)


def test_stream_counts_and_goes_past_a_bad_record(three):
    path, texts = three
    stream = brevantis.SdfRecordStream.open(str(path))
    first = stream.next_record()
    assert first.index() == 0 and first.data_field("id") == "1"
    assert (stream.records_consumed(), stream.bytes_consumed(), stream.lines_consumed()) == (1, len(texts[0]), 14)
    assert not stream.is_end()
    with pytest.raises(brevantis.SdfError, match="SDF record 1 at byte"):
        stream.next_record()
    assert stream.records_consumed() == 2
    assert [r.index() for r in stream] == [2]
    assert stream.is_end() and stream.next_record() is None


def test_stream_opening(tmp_path):
    with pytest.raises(TypeError):
        brevantis.SdfRecordStream.open(pathlib.Path(tmp_path / "x.sdf"))
    with pytest.raises(brevantis.MolecularIoError, match="No such file"):
        brevantis.SdfRecordStream.open_with_params(str(tmp_path / "x.sdf"), brevantis.SdfReadParams())
    empty = tmp_path / "empty.sdf"
    empty.write_text("")
    stream = brevantis.SdfRecordStream.open(str(empty))
    assert stream.next_record() is None and stream.is_end()
    assert (stream.records_consumed(), stream.bytes_consumed(), stream.lines_consumed()) == (0, 0, 0)


def test_skipped_lines_never_include_a_record_end(tmp_path):
    # "S  SKP n" skips n lines unexamined (even "M  END"), but a "$$$$" line
    # still ends the record, so the index and the stream split the file alike.
    skip_end = ETHANOL_BODY.replace("M  END\n", "S  SKP  2\nM  END\nextra\nM  END\n")
    cut_short = ETHANOL_BODY.replace("M  END\n", "S  SKP  1\n")
    path = tmp_path / "skips.sdf"
    path.write_text(record("skipped", skip_end) + record("cut", cut_short, end="$$$$ tail\n") + record("last"))
    dataset = brevantis.SdfDataset.open(path)
    stream = brevantis.SdfRecordStream.open(str(path))
    titles, ends = [], []
    for _ in range(3):
        try:
            titles.append(stream.next_record().title())
        except brevantis.SdfError as error:
            titles.append(str(error))
        ends.append(stream.bytes_consumed())
    assert stream.next_record() is None
    assert titles[0] == "skipped" and "M  END missing" in titles[1] and titles[2] == "last"
    assert [dataset.metadata(i).byte_offset() + dataset.metadata(i).byte_len() for i in range(len(dataset))] == ends


@pytest.mark.parametrize("cut", ["\n$$$$\n", "name only\n$$$$\n", "name\nprogram\n$$$$\n"],
                         ids=["empty record", "title alone", "two header lines"])
def test_a_record_ended_within_its_header_never_takes_in_the_next_one(tmp_path, cut):
    # A "$$$$" line ends a record even among the first three lines (no writer
    # makes a title of it), so every reader keeps the molecule that follows.
    text = record("first") + cut + record("last")
    path = tmp_path / "cut.sdf"
    path.write_text(text)
    dataset = brevantis.SdfDataset.open(path)
    assert len(dataset) == 3
    assert dataset.record(2).title() == "last"
    with pytest.raises(brevantis.SdfError, match="SDF record 1 at byte"):
        dataset.record(1)
    stream = brevantis.SdfRecordStream.open(str(path))
    outcomes = []
    while not stream.is_end():
        try:
            found = stream.next_record()
            outcomes.append(found.title() if found is not None else None)
        except brevantis.SdfError:
            outcomes.append("failed")
    assert outcomes[:3] == ["first", "failed", "last"] and set(outcomes[3:]) <= {None}
    ends = [dataset.metadata(i).byte_offset() + dataset.metadata(i).byte_len() for i in range(3)]
    assert ends[-1] == len(text)
    keep = brevantis.BatchErrorMode.KEEP
    for batch in (brevantis.MoleculeBatch.read_sdf(str(path), errors=keep),
                  brevantis.MoleculeBatch.read_sdf(str(path), errors=keep, progress_bar=True),
                  brevantis.MoleculeBatch.from_sdf_records(text, errors=keep)):
        assert list(batch.valid_mask()) == [True, False, True]
        assert batch.get(2).to_smiles() == "CCO"
