"""Batches drawn as SVG texts or image files, and their distance-bounds
matrices: one result per record, old failures left as empty slots."""

import pytest

import brevantis
from brevantis import BatchImageParams, BatchParams, BatchValidationError, MoleculeBatch

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def kept():
    # Record 1 failed when it was parsed.
    return MoleculeBatch.from_smiles_list(["CCO", "C1CC", "c1ccccc1", "CC(=O)O"], errors="keep")


def test_svg_list_draws_each_molecule_and_keeps_failed_slots():
    batch = kept()
    calls = []
    for rows in (batch.to_svg_list(200, 150),
                 batch.to_svg_list_with_params(200, 150, brevantis.BatchQueryParams(
                     n_jobs=2, progress_callback=lambda: calls.append(1)))):
        assert rows[1] is None
        for i in (0, 2, 3):
            assert rows[i] == batch.get(i).to_svg(200, 150)
            assert rows[i].lstrip().startswith(("<?xml", "<svg"))
    assert len(calls) == 4


def test_images_are_written_per_record_with_their_report(tmp_path):
    batch = kept()
    out = tmp_path / "deep" / "imgs"
    report = batch.write_images(str(out))
    assert repr(report) == "BatchExportReport(written=3, failed=1)"
    assert [(e.index(), e.operation()) for e in report.errors()] == [(1, "batch.from_smiles_list")]
    assert sorted(p.name for p in out.iterdir()) == ["mol_0.png", "mol_2.png", "mol_3.png"]
    assert (out / "mol_0.png").read_bytes().startswith(PNG_SIGNATURE)

    params = BatchImageParams(format="svg", width=120, height=90, filenames=["a", None, "b.svg", None],
                              report_path=str(tmp_path / "r.csv"))
    report = batch.write_images_with_params(str(out), params)
    assert (report.success(), report.failed()) == (3, 1)
    assert (tmp_path / "r.csv").read_text() == "written,failed\n3,1\n"
    assert (out / "a.svg").read_text() == batch.to_svg_list(120, 90)[0]
    assert (out / "b.svg").exists() and (out / "mol_3.svg").exists()
    assert not [p for p in out.iterdir() if p.name.startswith(".")]  # no temporary files left

    with pytest.raises(BatchValidationError) as info:
        raising = BatchImageParams(format="svg", execution=BatchParams(errors="raise"))
        batch.write_images_with_params(str(out), raising)
    assert [e.index() for e in info.value.errors()] == [1]
    with pytest.raises(BatchValidationError) as info:
        raising = BatchImageParams(format="gif", execution=BatchParams(errors="raise"))
        batch.write_images_with_params(str(out), raising)
    image = info.value.__cause__.__cause__
    assert isinstance(image, brevantis.BatchImageError)
    assert (image.domain, image.kind, image.format) == ("batch", "InvalidFormat", "gif")
    assert str(image) == "unsupported image format 'gif', expected 'png' or 'svg'" and image.__cause__ is None


def test_an_image_that_cannot_be_written_has_the_file_error_as_cause(tmp_path):
    batch = MoleculeBatch.from_smiles_list(["CCO"])
    (tmp_path / "mol_0.svg").mkdir()
    raising = BatchImageParams(format="svg", execution=BatchParams(errors="raise"))
    with pytest.raises(BatchValidationError) as info:
        batch.write_images_with_params(str(tmp_path), raising)
    record = info.value.__cause__
    assert (type(record), record.kind, record.index) == (ValueError, "Record", 0)
    image = record.__cause__
    target = str(tmp_path / "mol_0.svg")
    assert (type(image), image.domain, image.kind) == (brevantis.BatchImageError, "batch", "Write")
    assert str(image).startswith(f"drawing file {target}: ") and not hasattr(image, "format")
    written = image.__cause__
    assert type(written) is brevantis.DrawingWriteError and isinstance(written, OSError)
    assert (written.domain, written.kind, written.filename, written.__cause__) == ("drawing", "Io", target, None)


def test_image_export_failures(tmp_path):
    batch = kept()
    report = batch.write_images_with_params(str(tmp_path), BatchImageParams(format="gif"))
    errors = [(e.index(), e.operation(), e.message()) for e in report.errors()]
    assert [e[:2] for e in errors] == [(0, "batch.write_images"), (1, "batch.from_smiles_list"),
                                       (2, "batch.write_images"), (3, "batch.write_images")]
    assert {errors[i][2] for i in (0, 2, 3)} == {"unsupported image format 'gif', expected 'png' or 'svg'"}
    assert report.success() == 0 and list(tmp_path.iterdir()) == []

    cases = [
        (BatchImageParams(filenames=[]), "filenames", "filenames length must match batch length"),
        (BatchImageParams(filenames=["x", None, "x.png", None]), "batch.output_paths", "duplicate output filename"),
        (BatchImageParams(filenames=["../x", None, None, None]), "batch.output_paths", "invalid filename"),
    ]
    for params, operation, message in cases:
        with pytest.raises(BatchValidationError) as info:
            batch.write_images_with_params(str(tmp_path), params)
        [error] = info.value.errors()
        assert (error.operation(), error.message()) == (operation, message)

    # A record whose file cannot be written fails alone; an existing file
    # of another record is replaced whole.
    (tmp_path / "mol_2.png").mkdir()
    (tmp_path / "mol_3.png").write_bytes(b"old")
    report = batch.write_images(str(tmp_path))
    assert [e.index() for e in report.errors()] == [1, 2]
    assert report.errors()[1].message().startswith(f"drawing file {tmp_path}/mol_2.png: ")
    assert (tmp_path / "mol_3.png").read_bytes().startswith(PNG_SIGNATURE)


def test_bounds_matrix_list_reports_each_record():
    batch = kept()
    try:
        rows = batch.dg_bounds_matrix_list()
    except BatchValidationError as error:
        # This build has no UFF parameter table: every drawn molecule fails,
        # the old failure does not.
        records = error.errors()
        assert [(e.index(), e.operation()) for e in records] == [(i, "batch.dg_bounds_matrix") for i in (0, 2, 3)]
        assert all(e.message().startswith("UFF rest length: ") and "UFF parameter table" in e.message()
                   for e in records)
    else:
        assert rows[1] is None
        # One float64 array per molecule, n by n, equal to the molecule's own.
        for row, text in ((rows[0], "CCO"), (rows[2], "c1ccccc1"), (rows[3], "CC(=O)O")):
            single = brevantis.Molecule.from_smiles(text).dg_bounds_matrix()
            assert row.dtype == "float64" and row.shape == single.shape
            assert (row == single).all()
        configured = batch.dg_bounds_matrix_list_with_params(brevantis.BatchQueryParams(n_jobs=2))
        assert [r is None or r.shape for r in configured] == [(3, 3), True, (6, 6), (4, 4)]
