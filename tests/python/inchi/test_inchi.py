import threading

import pytest

import brevantis
from brevantis import InchiError, InchiErrorKind, InchiReadParams, InchiWriteParams, Molecule

ETHANOL = "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3"
L_ALANINE = "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1"
D_ALANINE = "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m1/s1"
E_BUTENE = "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3+"
Z_BUTENE = "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3-"

KNOWN = [
    ("C", "InChI=1S/CH4/h1H4", "VNWKTOKETHGBQD-UHFFFAOYSA-N"),
    ("OCC", ETHANOL, "LFQSCWFLJHTTHZ-UHFFFAOYSA-N"),
    ("c1ccccc1", "InChI=1S/C6H6/c1-2-4-6-5-3-1/h1-6H", "UHOVQNZJYSORNB-UHFFFAOYSA-N"),
    ("C1=CC=CC=C1", "InChI=1S/C6H6/c1-2-4-6-5-3-1/h1-6H", "UHOVQNZJYSORNB-UHFFFAOYSA-N"),
    ("C[C@@H](C(=O)O)N", L_ALANINE, None),
    ("N[C@@H](C)C(=O)O", L_ALANINE, None),
    ("C[C@H](C(=O)O)N", D_ALANINE, None),
    ("C/C=C/C", E_BUTENE, None),
    ("C/C=C\\C", Z_BUTENE, None),
    ("CC=CC", "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3", None),
    ("[13CH4]", "InChI=1S/CH4/h1H4/i1+1", None),
    ("[O-][Cl+3]([O-])([O-])[O-]", "InChI=1S/ClHO4/c2-1(3,4)5/h(H,2,3,4,5)/p-1", None),
]


@pytest.mark.parametrize("smiles,inchi,key", KNOWN)
def test_molecules_give_their_standard_inchi_and_key(smiles, inchi, key):
    m = Molecule.from_smiles(smiles)
    assert m.to_inchi() == inchi
    assert m.to_inchi_with_params(InchiWriteParams()) == inchi
    assert m.to_inchi_key() == brevantis.inchi_to_key(inchi)
    if key is not None:
        assert m.to_inchi_key_with_params(InchiWriteParams()) == key
    assert m.to_smiles() == Molecule.from_smiles(smiles).to_smiles()


ROUND_TRIP = [
    "InChI=1S/CH4/h1H4",
    ETHANOL,
    "InChI=1S/C6H6/c1-2-4-6-5-3-1/h1-6H",
    L_ALANINE,
    D_ALANINE,
    E_BUTENE,
    Z_BUTENE,
    "InChI=1S/CH4/h1H4/i1+1",
    "InChI=1S/C2H4O2/c1-2(3)4/h1H3,(H,3,4)",
    "InChI=1S/C7H6O2/c8-7(9)6-4-2-1-3-5-6/h1-5H,(H,8,9)",
    "InChI=1S/H2O/h1H2",
    "InChI=1S/Na.H2O/h;1H2/q+1;/p-1",
    "InChI=1S/CH3NO2/c1-2(3)4/h1H3",
    "InChI=1S/C5H13NO3S/c1-6(2,3)4-5-10(7,8)9/h4-5H2,1-3H3",
    "InChI=1S/C4H4N2O2S/c7-4-3-1-9-2-6(3)5-8-4/h1-2H2/p+1",
    # Conjugated double bonds sharing a single bond.
    "InChI=1S/C6H10/c1-3-5-6-4-2/h3-6H,1-2H3/b5-3+,6-4+",
    "InChI=1S/C6H10/c1-3-5-6-4-2/h3-6H,1-2H3/b5-3-,6-4+",
]


@pytest.mark.parametrize(
    "inchi,smiles",
    [
        ("InChI=1S/CH3NO2/c1-2(3)4/h1H3", "C[N+](=O)[O-]"),
        ("InChI=1S/C5H13NO3S/c1-6(2,3)4-5-10(7,8)9/h4-5H2,1-3H3", "C[N+](C)(C)CCS(=O)(=O)[O-]"),
    ],
)
def test_charge_separated_groups_come_back_in_their_usual_form(inchi, smiles):
    assert Molecule.from_inchi(inchi).to_smiles() == Molecule.from_smiles(smiles).to_smiles()


@pytest.mark.parametrize("inchi", ROUND_TRIP)
def test_inchi_round_trips_through_a_molecule(inchi):
    assert Molecule.from_inchi(inchi).to_inchi() == inchi
    assert Molecule.from_inchi(inchi, sanitize=False, remove_hs=False).to_inchi() == inchi


def test_reading_keeps_hydrogens_when_asked():
    assert Molecule.from_inchi(ETHANOL).num_atoms() == 3
    assert Molecule.from_inchi(ETHANOL, remove_hs=False).num_atoms() == 3
    assert Molecule.from_inchi(E_BUTENE, remove_hs=False).num_atoms() == 6
    assert Molecule.from_inchi(E_BUTENE).num_atoms() == 4
    assert Molecule.from_inchi_with_params(E_BUTENE, InchiReadParams(remove_hs=False)).num_atoms() == 6
    assert Molecule.from_inchi(ETHANOL.encode()).to_inchi() == ETHANOL


@pytest.mark.parametrize(
    "text",
    [
        "",
        "CCO",
        "InChI=1S/",
        "InChI=1S/C2H6O/c1-2-9",
        "InChI=1S/Zz",
        # Malformed layers the engine's own reader does not survive.
        "InChI=1S/C3H7NO.2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1",
        "InChI=1S/C2H6O/c12-/h3H,2H2,1H3",
        "InChI=1S/C2H6O/c1-2(-3/h3H,2H2,1H3",
        "InChI=1S/C2H6O/c123/h3H,22,1H3",
        "InChI=1S/C2H363O/c123",
        "InChI=1S/C2H6O/c1-2-3;4",
        # Counts far beyond what the engine can hold, which it would size buffers from.
        "InChI=1S/C888888888882/h1H",
        "InChI=1S/999999999C2H6O/c1-2-3",
    ],
)
def test_bad_inchi_text_raises_inchi_error(text):
    with pytest.raises(InchiError) as info:
        Molecule.from_inchi(text)
    e = info.value
    assert e.domain == "inchi"
    assert e.operation == "from_inchi"
    assert e.kind == InchiErrorKind.InvalidInput
    assert str(e).startswith("from_inchi failed (InvalidInput): ")
    assert e.__cause__ is None


@pytest.mark.parametrize("text", ["", "CCO", "InChI=1S/", "InChI=garbage"])
def test_inchi_to_key_refuses_what_is_no_inchi(text):
    with pytest.raises(InchiError) as info:
        brevantis.inchi_to_key(text)
    e = info.value
    assert (e.kind, e.operation, e.detail) == (
        InchiErrorKind.InvalidInput,
        "inchi_to_key",
        "the InChI engine returned no identifier",
    )
    assert str(e) == "inchi_to_key failed (InvalidInput): the InChI engine returned no identifier"


def test_params_and_loose_options_exclude_each_other():
    m = Molecule.from_smiles("CCO")
    with pytest.raises(TypeError, match="mutually exclusive"):
        m.to_inchi(InchiWriteParams(), options="")
    with pytest.raises(TypeError, match="mutually exclusive"):
        m.to_inchi_key(InchiWriteParams(), options="")
    with pytest.raises(TypeError, match="mutually exclusive"):
        Molecule.from_inchi(ETHANOL, InchiReadParams(), sanitize=True)
    assert m.to_inchi(InchiWriteParams()) == m.to_inchi(options="") == ETHANOL


def test_options_reach_the_engine():
    m = Molecule.from_smiles("C/C=C/C")
    fixed = m.to_inchi(options="/FixedH")
    assert fixed.startswith("InChI=1/")
    assert m.to_inchi(InchiWriteParams(options="-FixedH")) == fixed
    assert m.to_inchi(options="") == E_BUTENE


def test_option_objects_hold_their_fields():
    r = InchiReadParams()
    assert (r.sanitize, r.remove_hs) == (True, True)
    r.remove_hs = False
    assert r.remove_hs is False
    w = InchiWriteParams()
    assert w.options == ""
    w.options = "/SUU"
    assert w.options == "/SUU"
    with pytest.raises(TypeError):
        w.options = None


def test_writing_leaves_the_molecule_unchanged():
    m = Molecule.from_smiles("c1ccccc1O")
    before = m.to_smiles()
    m.to_inchi()
    m.to_inchi_key()
    assert m.to_smiles() == before


def test_aromatic_system_that_cannot_be_kekulized_is_a_toolkit_error():
    m = Molecule.from_smiles_with_params("c1cccc1", brevantis.SmilesParseParams(sanitize=False))
    with pytest.raises(InchiError) as info:
        m.to_inchi()
    assert info.value.kind == InchiErrorKind.Toolkit
    assert info.value.operation == "mol_to_inchi"
    assert info.value.detail.startswith("ToolkitError: ")
    with pytest.raises(InchiError) as info:
        m.to_inchi_key()
    assert info.value.operation == "mol_to_inchi_key"


def test_threads_agree():
    smiles = ["CCO", "c1ccccc1", "C[C@@H](C(=O)O)N", "C/C=C/C"] * 10
    expected = [Molecule.from_smiles(s).to_inchi() for s in smiles]
    results = [None] * len(smiles)

    def work(i):
        results[i] = Molecule.from_smiles(smiles[i]).to_inchi()

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(smiles))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == expected
