"""Batches read from SDF files and text, and written to SDF files with their
count reports."""

import os

import pytest

import brevantis
from brevantis import BatchExportParams, BatchValidationError, MoleculeBatch

TEXTS = ["CCO", "C1CC", "c1ccccc1", "CC(=O)O"]


def kept():
    return MoleculeBatch.from_smiles_list(TEXTS, errors="keep")


def test_sdf_export_reads_back_in_order(tmp_path):
    batch = kept()
    path = tmp_path / "sub" / "out.sdf"
    with pytest.raises(BatchValidationError):
        batch.write_sdf(str(path), errors="raise")
    assert not path.exists()

    report = batch.write_sdf(path, n_jobs=2, report_path=str(tmp_path / "r.CSV"))
    assert repr(report) == "BatchExportReport(written=3, failed=1)"
    assert (report.total(), report.success(), report.failed()) == (4, 3, 1)
    assert report.errors()[0].operation() == "batch.from_smiles_list"
    assert (tmp_path / "r.CSV").read_text() == "written,failed\n3,1\n"

    expected = [s for s in batch.to_smiles_list() if s is not None]
    for progress_bar in (False, True):
        back = MoleculeBatch.read_sdf(str(path), n_jobs=2, progress_bar=progress_bar)
        assert back.to_smiles_list() == expected
    text = path.read_text()
    assert MoleculeBatch.from_sdf_records(text, n_jobs=4).to_smiles_list() == expected
    assert MoleculeBatch.from_sdf_records(text.replace("\n", "\r\n")).to_smiles_list() == expected
    assert len(MoleculeBatch.from_sdf_records("  \n")) == 0

    v3 = batch.write_sdf_with_params(str(tmp_path / "v3.sdf"), BatchExportParams(format="v3000", errors="keep"),
                                     None)
    assert v3.success() == 3
    assert "V3000" in (tmp_path / "v3.sdf").read_text()
    # An empty batch empties the file.
    MoleculeBatch.from_smiles_list([]).write_sdf(str(path))
    assert path.read_text() == ""


def test_bad_sdf_records_keep_their_slots(tmp_path):
    good = MoleculeBatch.from_smiles_list(["CCO", "N"])
    path = tmp_path / "in.sdf"
    good.write_sdf(str(path))
    first, second = path.read_text().split("$$$$\n")[:2]
    text = first + "$$$$\njunk\nmore\nlines\nthan\nthree\n$$$$\n" + second + "$$$$\n"
    with pytest.raises(BatchValidationError) as info:
        MoleculeBatch.from_sdf_records(text)
    assert info.value.errors()[0].operation() == "batch.read_sdf_records_from_str"
    batch = MoleculeBatch.from_sdf_records(text, errors="keep")
    assert batch.to_smiles_list() == ["CCO", None, "N"]
    path.write_text(text)
    streamed = MoleculeBatch.read_sdf(str(path), errors="keep").get(1)
    indexed = MoleculeBatch.read_sdf(str(path), errors="keep", progress_bar=True, n_jobs=2).get(1)
    assert (streamed.operation(), indexed.operation()) == ("read_sdf", "batch.read_sdf_dataset")
    # Either way the failure names the record's place in the file.
    assert streamed.message() == indexed.message()
    assert streamed.message().startswith("SDF reading failed: SDF record 1 at byte ")
    with pytest.raises(BatchValidationError) as missing:
        MoleculeBatch.read_sdf(str(tmp_path / "none.sdf"), errors="keep")
    assert missing.value.errors()[0].operation() == "read_sdf"

    dataset = brevantis.SdfDataset.open(str(path))
    picked = MoleculeBatch.from_dataset_indices(dataset, [2, 0, 5, 2], "keep")
    assert picked.to_smiles_list() == ["N", "CCO", None, "N"]
    assert (picked.get(2).index(), picked.get(2).operation()) == (5, "read_sdf")


def test_sdf_files_per_record(tmp_path):
    batch = MoleculeBatch.from_smiles_list(["CCO", "N", "O"])
    out = tmp_path / "files"
    report = batch.write_sdf_files(str(out), filenames=["a", None, "b.SDF"], report_path=str(out / "r.json"))
    assert report.success() == 3
    assert sorted(os.listdir(out)) == ["a.sdf", "b.SDF", "mol_1.sdf", "r.json"]
    assert (out / "r.json").read_text() == '{\n  "written": 3,\n  "failed": 0\n}\n'
    assert MoleculeBatch.read_sdf(str(out / "mol_1.sdf")).to_smiles_list() == ["N"]

    for names, message in [(["a.txt", None, None], "filename extension '.txt' does not match expected '.sdf'"),
                           (["x", "x.sdf", None], "duplicate output filename"),
                           (["a", "b"], "filenames length must match batch length: expected 3, got 2")]:
        with pytest.raises(BatchValidationError) as info:
            batch.write_sdf_files(str(tmp_path / "bad"), filenames=names)
        assert info.value.errors()[0].message() == message
    with pytest.raises(BatchValidationError) as info:
        batch.write_sdf_files(str(tmp_path / "bad"), filenames=["a/b", None, None])
    assert repr(info.value.errors()[0]) == ("BatchError(index=0, operation='batch.output_paths', "
                                            "message='filename must not include path separators or '..'')")
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        batch.write_sdf_files(str(tmp_path / "bad"), filenames="abc")


def test_home_expansion_and_literal_report_paths(tmp_path, monkeypatch):
    batch = MoleculeBatch.from_smiles_list(["CCO"])
    monkeypatch.setenv("HOME", str(tmp_path))
    batch.write_sdf("~/home.sdf")
    assert (tmp_path / "home.sdf").exists()
    monkeypatch.delenv("HOME")
    with pytest.raises(BatchValidationError) as info:
        batch.write_sdf("~/x.sdf")
    assert str(info.value) == ("batch validation failed with 1 errors; first error at batch.write_sdf: "
                               "path: cannot expand '~': HOME is not set")
    with pytest.raises(ValueError, match="cannot expand '~': HOME is not set"):
        batch.write_images("~/imgs")
    report = batch.write_sdf(str(tmp_path / "y.sdf"))
    monkeypatch.setenv("HOME", str(tmp_path))
    work = tmp_path / "work"
    work.mkdir()
    monkeypatch.chdir(work)
    # The report path is literal: "~" is a directory of that name here.
    with pytest.raises(BatchValidationError):
        report.write_report("~/r.json")
    assert not (tmp_path / "r.json").exists()
    os.mkdir("~")
    report.write_report("~/r.json")
    assert (work / "~" / "r.json").read_text().startswith("{")


def test_the_error_mode_is_read_after_the_other_arguments(tmp_path):
    sdf = str(tmp_path / "x.sdf")
    # (call, exception, message start, argument named by the note or None)
    cases = [
        (lambda: MoleculeBatch.read_sdf(sdf, "bad", -1), OverflowError, "", "n_jobs"),
        (lambda: MoleculeBatch.read_sdf(sdf, "bad"), ValueError, "unsupported errors mode 'bad'", "errors"),
        (lambda: MoleculeBatch.from_sdf_records("x", "bad", -1), OverflowError, "", "n_jobs"),
        (lambda: MoleculeBatch.from_records([1], "bad"), TypeError, "records must contain", None),
        (lambda: MoleculeBatch.from_records([], "bad"), ValueError, "unsupported errors mode 'bad'", "mode"),
        (lambda: kept().write_sdf(sdf, "v4", "bad"), ValueError, "unsupported errors mode 'bad'", None),
        (lambda: kept().write_sdf(sdf, "v4", None, 0), ValueError, "unsupported SDF format 'v4'", None),
        (lambda: kept().write_sdf_files(str(tmp_path), None, "bad", 0), ValueError, "unsupported errors mode", None),
    ]
    for call, exception, start, argument in cases:
        with pytest.raises(exception) as info:
            call()
        assert str(info.value).startswith(start)
        notes = getattr(info.value, "__notes__", [])
        assert notes == ([f"while processing '{argument}'"] if argument else [])
    assert not os.listdir(tmp_path)
