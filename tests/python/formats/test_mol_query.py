import pytest

import brevantis
from brevantis import Molecule


def block(symbols, bonds, lines=()):
    text = f"query\n  test\n\n{len(symbols):3d}{len(bonds):3d}  0  0  0  0  0  0  0  0999 V2000\n"
    for i, symbol in enumerate(symbols):
        text += f"{1.5 * i:10.4f}    0.0000    0.0000 {symbol:<3} 0  0  0  0  0  0  0  0  0  0  0  0\n"
    for begin, end, kind in bonds:
        text += f"{begin:3d}{end:3d}{kind:3d}  0\n"
    return text + "".join(line + "\n" for line in lines) + "M  END\n"


LIST_ON_O = block(["C", "O"], [(1, 2, 1)], ["M  ALS   1  2 F C   N   "])


@pytest.mark.parametrize(
    "text, hits, misses",
    [
        (LIST_ON_O, ["CO", "NO"], ["OO"]),
        (block(["C", "O"], [(1, 2, 1)], ["M  ALS   1  2 T C   N   "]), ["OO"], ["CO", "NO"]),
        (block(["C", "C"], [(1, 2, 5)]), ["CC", "C=C"], ["C#C"]),
        (block(["C"], [], ["M  RBC  1   1   2"]), ["C1CC1"], ["CC"]),
    ],
)
def test_query_records_match_through_substructure_search(text, hits, misses):
    query = brevantis.SdfRecord.from_sdf(text + "$$$$\n").query_graph()
    assert [Molecule.from_smiles(s).has_substruct_match(query) for s in hits + misses] == [True] * len(hits) + [
        False
    ] * len(misses)


def test_a_query_record_is_no_molecule():
    record = brevantis.SdfRecord.from_sdf(LIST_ON_O + "> <id>\nq1\n\n$$$$\n")
    assert (record.title(), record.data_fields()) == ("query", [("id", "q1")])
    graph = record.graph()
    assert (graph.kind, graph.molecule) == ("query_graph", None)
    assert Molecule.from_smiles("NO").has_substruct_match(graph.query_graph)
    with pytest.raises(brevantis.SdfError) as wrong:
        record.molecule()
    assert (wrong.value.expected, wrong.value.actual) == ("molecule", "query_graph")
    with pytest.raises(brevantis.SdfError, match="query-bearing"):
        Molecule.from_mol(LIST_ON_O)
    for write in (record.to_sdf, record.to_mol):
        with pytest.raises(brevantis.MolecularIoError, match="subset is not supported: query records") as refused:
            write()
        assert (refused.value.kind, type(refused.value.__cause__)) == ("MolWrite", brevantis.MolWriteError)


def test_read_sdf_names_the_graph_kind_of_a_query_first_record(tmp_path):
    path = tmp_path / "query.sdf"
    path.write_text(LIST_ON_O + "$$$$\n")
    with pytest.raises(brevantis.SdfError, match="expected SDF molecule payload, found query_graph") as wrong:
        Molecule.read_sdf(str(path))
    assert (wrong.value.kind, wrong.value.expected, wrong.value.actual) == ("WrongGraphKind", "molecule", "query_graph")
    with pytest.raises(brevantis.SdfError, match="query-bearing"):
        Molecule.read_mol(str(path))


def test_smarts_lines_and_attachment_points_make_query_records():
    smarts = brevantis.SdfRecord.from_sdf(block(["C", "O"], [(1, 2, 1)], ["M  MRV SMA   1 [#6;R]"]) + "$$$$\n")
    query = smarts.query_graph()
    assert [Molecule.from_smiles(s).has_substruct_match(query) for s in ["OC1CC1", "OCC"]] == [True, False]
    with pytest.raises(brevantis.SdfError, match=r"Cannot parse smarts: '\[#6' on line 6"):
        brevantis.SdfRecord.from_sdf(block(["C"], [], ["M  MRV SMA   1 [#6"]) + "$$$$\n")

    marked = block(["C", "O"], [(1, 2, 1)], ["M  APO  1   1   1"])
    assert Molecule.from_mol(marked).to_smiles() == "CO"
    params = brevantis.SdfReadParams(expand_attachment_points=True)
    expanded = brevantis.SdfRecord.from_sdf_with_params(marked + "$$$$\n", params).query_graph()
    assert [Molecule.from_smiles(s).has_substruct_match(expanded) for s in ["NCO", "CO"]] == [True, False]
    with pytest.raises(brevantis.SdfError, match="query-bearing"):
        Molecule.from_mol_with_params(marked, params)


def test_a_query_record_from_a_query_graph():
    query = brevantis.SdfRecord.from_sdf(LIST_ON_O + "$$$$\n").query_graph()
    properties = brevantis.SdfRecord.from_sdf(block(["C"], []) + "> <id>\na\n\n> <id>\nb\n\n$$$$\n").properties()
    record = brevantis.SdfRecord.from_query_graph(query, properties)
    assert (record.index(), record.source_coordinate_dim(), record.title()) == (0, None, "query")
    assert record.data_fields() == [("id", "a"), ("id", "b")]
    assert record.graph().kind == "query_graph"
    assert Molecule.from_smiles("NO").has_substruct_match(record.query_graph())
    with pytest.raises(TypeError):
        brevantis.SdfRecord.from_query_graph(Molecule.from_smiles("C"), properties)


def test_batches_of_an_sdf_file_refuse_query_records_by_graph_kind(tmp_path):
    path = tmp_path / "mixed.sdf"
    path.write_text(Molecule.from_smiles("CCO").to_sdf() + LIST_ON_O + "$$$$\n" + "junk\n\n\n  x\n$$$$\n")
    streamed = brevantis.MoleculeBatch.read_sdf(str(path), errors="keep")
    indexed = brevantis.MoleculeBatch.from_dataset_indices(brevantis.SdfDataset.open(str(path)), [0, 1, 2], "keep")
    for batch in (streamed, indexed):
        assert batch.to_smiles_list()[0] == "CCO"
        query, bad = batch.get(1), batch.get(2)
        assert (query.index(), query.operation()) == (1, "read_sdf")
        assert query.message() == "expected SDF molecule payload, found query_graph"
        assert bad.message().startswith("SDF reading failed: SDF record 2 at byte ")
