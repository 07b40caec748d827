import pytest

import brevantis
from brevantis import Molecule


def block(symbols, bonds, lines=()):
    text = f"query\n  test\n\n{len(symbols):3d}{len(bonds):3d}  0  0  0  0  0  0  0  0999 V2000\n"
    for i, symbol in enumerate(symbols):
        text += f"{1.5 * i:10.4f}    0.0000    0.0000 {symbol:<3} 0  0  0  0  0  0  0  0  0  0  0  0\n"
    for begin, end, kind, *topology in bonds:
        text += f"{begin:3d}{end:3d}{kind:3d}  0" + "".join(f"  0{t:3d}" for t in topology) + "\n"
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
    assert record.to_sdf().endswith("M  END\n>  <id>  \nq1\n\n$$$$\n")
    assert record.to_mol() == record.to_sdf().split(">  <id>")[0]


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


def v3000_block(atoms, bonds):
    lines = ["query", "  test", "", "  0  0  0  0  0  0  0  0  0  0999 V3000", "M  V30 BEGIN CTAB"]
    lines += [f"M  V30 COUNTS {len(atoms)} {len(bonds)} 0 0 0", "M  V30 BEGIN ATOM"]
    for i, (symbol, keywords) in enumerate(atoms):
        lines.append(f"M  V30 {i + 1} {symbol} {1.5 * i} 0 0 0 {keywords}".rstrip())
    lines += ["M  V30 END ATOM", "M  V30 BEGIN BOND"]
    lines += [f"M  V30 {k + 1} {bond}" for k, bond in enumerate(bonds)]
    lines += ["M  V30 END BOND", "M  V30 END CTAB", "M  END"]
    return "\n".join(lines) + "\n"


PROBES = [
    "CO", "NO", "OO", "SO", "CC", "C=C", "C#C", "CN", "C=N", "CCO", "OCC=C", "C1CC1", "C1CCCCC1O", "c1ccccc1",
    "c1ccncc1", "c1ccoc1", "ClCCl", "NC=O", "CC(C)(C)O", "C1CC1C", "CC(C)C", "O=C=O", "C1CCC2CCCCC2C1",
    "N#N", "CS(=O)C", "[NH4+]", "C[N+](C)(C)C", "BrC=CBr", "Oc1ccccc1", "C1=CCC=C1", "CC#N", "c1ccc2ccccc2c1",
    "NOC", "NOS", "COC=CC", "COCCC", "OC1CC1", "OCC1CC1", "OC1=CCC1", "OC1CCC1", "NOc1ccccc1", "NOC1CCCCC1",
    "COc1ccccc1", "CCC(C)C", "CC(C)O",
]

QUERY_RECORDS = {
    "list": block(["C", "O"], [(1, 2, 1)], ["M  ALS   1  2 F C   N   "]),
    "not list": block(["L", "O"], [(1, 2, 1)], ["M  ALS   1  2 T C   N   "]),
    "single-element lists": block(
        ["N", "O", "C"], [(1, 2, 1), (2, 3, 1)], ["M  ALS   1  1 F N   ", "M  ALS   3  1 T S   "]
    ),
    "generic symbols and bond types 5-8": block(
        ["A", "Q", "*", "C", "R"], [(1, 2, 5), (2, 3, 6), (3, 4, 7), (4, 5, 8)]
    ),
    "ring and chain bonds": block(["C", "C", "O"], [(1, 2, 1, 1), (2, 3, 8, 2)]),
    "counts": block(
        ["C", "C", "O"], [(1, 2, 1), (2, 3, 1)], ["M  SUB  1   1   2", "M  UNS  1   2   1", "M  RBC  2   1   2   3  -1"]
    ),
    "any atom with a substitution count": block(["*", "A"], [(1, 2, 1)], ["M  SUB  2   1   2   2   3"]),
    "list with a substitution count": block(["L", "O"], [(1, 2, 1)], ["M  ALS   1  2 F C   N   ", "M  SUB  1   1   3"]),
    "aromatic ring with a list atom": block(
        ["C", "C", "C", "C", "C", "L"],
        [(1, 2, 4), (2, 3, 4), (3, 4, 4), (4, 5, 4), (5, 6, 4), (6, 1, 4)],
        ["M  ALS   6  2 F C   N   "],
    ),
    "value line on a list atom": block(["L", "C"], [(1, 2, 2)], ["V    1 hetero", "M  ALS   1  2 F N   O   "]),
    "v3000 lists and counts": v3000_block(
        [("[N,O]", ""), ('"NOT [C,N]"', ""), ("C", "SUBST=3"), ("C", "RBCNT=2 UNSAT=1")],
        ["1 1 2", "8 2 3 TOPO=2", "6 3 4 TOPO=1"],
    ),
}


def matches(query):
    return [Molecule.from_smiles(smiles).has_substruct_match(query) for smiles in PROBES]


@pytest.mark.parametrize("form", ["V2000", "V3000"])
@pytest.mark.parametrize("name", list(QUERY_RECORDS))
def test_query_records_written_back_match_the_same_molecules(name, form):
    record = brevantis.SdfRecord.from_sdf(QUERY_RECORDS[name] + ">  <id>\n7\n\n$$$$\n")
    params = brevantis.MolBlockWriteParams(format=getattr(brevantis.SdfFormat, form))
    written = record.to_sdf_with_params(params)
    again = brevantis.SdfRecord.from_sdf(written)
    assert again.graph().kind == "query_graph"
    assert matches(again.query_graph()) == matches(record.query_graph())
    assert again.data_fields() == [("id", "7")]
    assert again.to_sdf_with_params(params) == written
    assert record.to_mol_with_params(params) == written.split(">  <id>")[0]


@pytest.mark.parametrize(
    "name, v2000, v3000",
    [
        ("not list", ["L   0", "M  ALS   1  2 T C   N   "], ['M  V30 1 "NOT [C,N]" ']),
        ("generic symbols and bond types 5-8", [" A   0", " Q   0", "  1  2  5  0", "  4  5  8  0"],
         ["M  V30 1 A ", "M  V30 1 5 1 2", "M  V30 4 8 4 5"]),
        ("ring and chain bonds", ["  1  2  1  0  0  1", "  2  3  8  0  0  2"], ["M  V30 1 1 1 2 TOPO=1", "TOPO=2"]),
        ("counts", ["M  SUB  1   1   2", "M  RBC  2   1   2   3  -1", "M  UNS  1   2   1"], ["SUBST=2", "UNSAT=1"]),
        ("value line on a list atom", ["V    1 hetero", "M  ALS   1  2 F N   O   "], ["M  V30 1 [N,O] "]),
        ("any atom with a substitution count", ["V    1 [D2]", "M  SUB  2   1   2   2   3"],
         ["M  V30 1 * ", "SUBST=2"]),
    ],
)
def test_query_forms_in_written_text(name, v2000, v3000):
    record = brevantis.SdfRecord.from_sdf(QUERY_RECORDS[name] + "$$$$\n")
    text = record.to_mol()
    assert all(part in text for part in v2000), text
    text = record.to_mol_with_params(brevantis.MolBlockWriteParams(format=brevantis.SdfFormat.V3000))
    assert all(part in text for part in v3000), text


EMPTY_PROPERTIES = "q\n\n\n  0  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n$$$$\n"


@pytest.mark.parametrize("smarts", ["[#6;D2]-,=[#8]", "[#7,#8]-[#6]"])
def test_query_records_made_from_smarts_are_written_back(smarts):
    properties = brevantis.SdfRecord.from_sdf(EMPTY_PROPERTIES).properties()
    query = brevantis.QueryGraph.from_smarts(smarts)
    written = brevantis.SdfRecord.from_query_graph(query, properties).to_sdf()
    assert matches(brevantis.SdfRecord.from_sdf(written).query_graph()) == matches(query)


@pytest.mark.parametrize(
    "make, message",
    [
        (lambda: brevantis.QueryGraph.from_smarts("[#6]-,#[#8]"),
         "query bond 1 has an order test MOL text cannot hold"),
        (lambda: brevantis.QueryGraph.from_smarts("[#6;H2]-[#8]"), "query atom 1 has a condition MOL text cannot hold"),
        (lambda: brevantis.QueryGraph.from_smarts("[#6]-[C,N]"), "query atom 2 has a condition MOL text cannot hold"),
        (
            lambda: brevantis.SdfRecord.from_sdf(
                v3000_block([("C", "HCOUNT=2"), ("O", "")], ["1 1 2"]) + "$$$$\n"
            ).query_graph(),
            "query atom 1 has a condition MOL text cannot hold",
        ),
    ],
)
def test_queries_that_would_read_back_differently_are_refused(make, message):
    properties = brevantis.SdfRecord.from_sdf(EMPTY_PROPERTIES).properties()
    record = brevantis.SdfRecord.from_query_graph(make(), properties)
    for write in (record.to_mol, record.to_sdf):
        with pytest.raises(brevantis.MolecularIoError, match=message) as refused:
            write()
        assert (refused.value.kind, type(refused.value.__cause__)) == ("MolWrite", brevantis.MolWriteError)


def test_a_smarts_condition_is_written_in_v2000_only():
    record = brevantis.SdfRecord.from_sdf(block(["C", "O"], [(1, 2, 1)], ["M  MRV SMA   1 [#6;R]"]) + "$$$$\n")
    written = record.to_mol()
    assert "M  MRV SMA   1 [#6;R]\n" in written
    again = brevantis.SdfRecord.from_sdf(written + "$$$$\n")
    assert matches(again.query_graph()) == matches(record.query_graph())
    assert again.to_mol() == written
    with pytest.raises(brevantis.MolecularIoError, match="query atom 1 has a condition MOL text cannot hold"):
        record.to_mol_with_params(brevantis.MolBlockWriteParams(format=brevantis.SdfFormat.V3000))
