import threading

import pytest

import brevantis
from brevantis import InchiError, InchiErrorKind, InchiReadParams, InchiWriteParams, Molecule

ETHANOL = "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3"
L_ALANINE = "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1"
D_ALANINE = "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m1/s1"
E_BUTENE = "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3+"
Z_BUTENE = "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3-"

# Standard InChI and InChIKey of 30 molecules with stereo, charges, isotopes
# and metals, as the InChI library gives them from each molecule's MOL block
# (the metal complexes' dative bonds written as single bonds to explicit
# hydrogens); the keys of the well-known ones are also those published. The
# atoms' order does not matter.
KNOWN = [
    ("ethanol", "OCC", ETHANOL, "LFQSCWFLJHTTHZ-UHFFFAOYSA-N"),
    ("benzene", "c1ccccc1", "InChI=1S/C6H6/c1-2-4-6-5-3-1/h1-6H", "UHOVQNZJYSORNB-UHFFFAOYSA-N"),
    ("caffeine", "Cn1cnc2c1c(=O)n(C)c(=O)n2C",
     "InChI=1S/C8H10N4O2/c1-10-4-9-6-5(10)7(13)12(3)8(14)11(6)2/h4H,1-3H3", "RYYVLZVUVIJVGH-UHFFFAOYSA-N"),
    ("aspirin", "CC(=O)Oc1ccccc1C(=O)O",
     "InChI=1S/C9H8O4/c1-6(10)13-8-5-3-2-4-7(8)9(11)12/h2-5H,1H3,(H,11,12)", "BSYNRYMUTXBXSQ-UHFFFAOYSA-N"),
    ("L-alanine", "C[C@@H](C(=O)O)N", L_ALANINE, "QNAYBMKLOCPYGJ-REOHCLBHSA-N"),
    ("D-alanine", "C[C@H](C(=O)O)N", D_ALANINE, "QNAYBMKLOCPYGJ-UWTATZPHSA-N"),
    ("L-threonine", "C[C@@H](O)[C@H](N)C(=O)O",
     "InChI=1S/C4H9NO3/c1-2(6)3(5)4(7)8/h2-3,6H,5H2,1H3,(H,7,8)/t2-,3+/m1/s1", "AYFVYJQAPQTCCC-GBXIJSLDSA-N"),
    ("cholesterol", "CC(C)CCC[C@@H](C)[C@H]1CC[C@@H]2[C@@]1(CC[C@H]3[C@H]2CC=C4[C@@]3(CC[C@@H](C4)O)C)C",
     "InChI=1S/C27H46O/c1-18(2)7-6-8-19(3)23-11-12-24-22-10-9-20-17-21(28)13-15-26(20,4)25(22)14-16-27(23,24)5"
     "/h9,18-19,21-25,28H,6-8,10-17H2,1-5H3/t19-,21+,22+,23-,24+,25+,26+,27-/m1/s1",
     "HVYWMOMLDIMFJA-DPAQBDIFSA-N"),
    ("beta-D-glucose", "OC[C@H]1O[C@@H](O)[C@H](O)[C@@H](O)[C@@H]1O",
     "InChI=1S/C6H12O6/c7-1-2-3(8)4(9)5(10)6(11)12-2/h2-11H,1H2/t2-,3-,4+,5-,6-/m1/s1",
     "WQZGKKKJIJFFOK-VFUOTHLCSA-N"),
    ("R sulfoxide", "C[S@@](=O)c1ccccc1", "InChI=1S/C7H8OS/c1-9(8)7-5-3-2-4-6-7/h2-6H,1H3/t9-/m1/s1",
     "JXTGICXCHWMCPM-SECBINFHSA-N"),
    ("E 2-butene", "C/C=C/C", E_BUTENE, "IAQRGUVFOMOMEM-ONEGZZNKSA-N"),
    ("Z 2-butene", "C/C=C\\C", Z_BUTENE, "IAQRGUVFOMOMEM-ARJAWSKDSA-N"),
    ("2-butene", "CC=CC", "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3", "IAQRGUVFOMOMEM-UHFFFAOYSA-N"),
    ("E cyclooctene", "C1CCC/C=C/CC1", "InChI=1S/C8H14/c1-2-4-6-8-7-5-3-1/h1-2H,3-8H2/b2-1+",
     "URYYVOIYTNXXBN-OWOJBTEDSA-N"),
    ("sodium chloride", "[Na+].[Cl-]", "InChI=1S/ClH.Na/h1H;/q;+1/p-1", "FAPWRFPIFSIZLT-UHFFFAOYSA-M"),
    ("acetate", "CC(=O)[O-]", "InChI=1S/C2H4O2/c1-2(3)4/h1H3,(H,3,4)/p-1", "QTBSBXVTEAMEQO-UHFFFAOYSA-M"),
    ("ammonium", "[NH4+]", "InChI=1S/H3N/h1H3/p+1", "QGZKDVFQNNGYKY-UHFFFAOYSA-O"),
    ("glycine zwitterion", "[NH3+]CC(=O)[O-]", "InChI=1S/C2H5NO2/c3-1-2(4)5/h1,3H2,(H,4,5)",
     "DHMQDGOQFOQNFH-UHFFFAOYSA-N"),
    ("nitrobenzene", "O=[N+]([O-])c1ccccc1", "InChI=1S/C6H5NO2/c8-7(9)6-4-2-1-3-5-6/h1-5H",
     "LQNUZADURLCDLV-UHFFFAOYSA-N"),
    ("pyridinium", "c1cc[nH+]cc1", "InChI=1S/C5H5N/c1-2-4-6-5-3-1/h1-5H/p+1", "JUJWROOIHBZHMG-UHFFFAOYSA-O"),
    # The library's MOL reader gives ClO4 with a charge for this structure; the
    # adapter's normalization of chlorine-oxygen groups gives the published
    # standard InChI.
    ("perchlorate", "[O-][Cl+3]([O-])([O-])[O-]", "InChI=1S/ClHO4/c2-1(3,4)5/h(H,2,3,4,5)/p-1",
     "VLTRZXGMWDSKGL-UHFFFAOYSA-M"),
    ("heavy water", "[2H]O[2H]", "InChI=1S/H2O/h1H2/i/hD2", "XLYOFNOQVPJJNP-ZSJDYOACSA-N"),
    ("carbon-13 methane", "[13CH4]", "InChI=1S/CH4/h1H4/i1+1", "VNWKTOKETHGBQD-OUBTZVSYSA-N"),
    ("deuterochloroform", "[2H]C(Cl)(Cl)Cl", "InChI=1S/CHCl3/c2-1(3)4/h1H/i1D", "HEDRZPFGACZZDS-MICDWDOJSA-N"),
    ("uranium-235 hexafluoride", "F[235U](F)(F)(F)(F)F", "InChI=1S/6FH.U/h6*1H;/q;;;;;;+6/p-6/i;;;;;;1-3",
     "SANRKQGLYCLAFE-MGTGSAQDSA-H"),
    ("copper(II) acetate", "[Cu+2].CC(=O)[O-].CC(=O)[O-]",
     "InChI=1S/2C2H4O2.Cu/c2*1-2(3)4;/h2*1H3,(H,3,4);/q;;+2/p-2", "OPQARKPSCNTWTJ-UHFFFAOYSA-L"),
    ("hexaamminecobalt(III)", "[NH3]->[Co+3](<-[NH3])(<-[NH3])(<-[NH3])(<-[NH3])<-[NH3]",
     "InChI=1S/Co.6H3N/h;6*1H3/q+3;;;;;;", "DYLMFCCYOUSRTK-UHFFFAOYSA-N"),
    ("cisplatin", "N->[Pt](Cl)(Cl)<-N", "InChI=1S/2ClH.2H3N.Pt/h2*1H;2*1H3;/q;;;;+2/p-2",
     "LXZZYRPGZAFOLE-UHFFFAOYSA-L"),
    ("methyl radical", "[CH3]", "InChI=1S/CH3/h1H3", "WCYWZMWISLQXQU-UHFFFAOYSA-N"),
    ("tetrazole", "c1nn[nH]n1", "InChI=1S/CH2N4/c1-2-4-5-3-1/h1H,(H,2,3,4,5)", "KJUGUADJHNHALS-UHFFFAOYSA-N"),
]


@pytest.mark.parametrize("name,smiles,inchi,key", KNOWN, ids=[k[0] for k in KNOWN])
def test_molecules_give_their_standard_inchi_and_key(name, smiles, inchi, key):
    m = Molecule.from_smiles(smiles)
    assert m.to_inchi() == inchi
    assert m.to_inchi_with_params(InchiWriteParams()) == inchi
    assert m.to_inchi_key() == key
    assert m.to_inchi_key_with_params(InchiWriteParams()) == key
    assert brevantis.inchi_to_key(inchi) == key
    assert m.to_smiles() == Molecule.from_smiles(smiles).to_smiles()
    for other_order in m.to_random_smiles(2, 7):
        assert Molecule.from_smiles(other_order).to_inchi() == inchi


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


# The engine rebuilds these groups as hypervalent or oddly charged atoms;
# reading gives them back in their usual charge-separated form.
CHARGE_SEPARATED = [
    ("nitro", "InChI=1S/CH3NO2/c1-2(3)4/h1H3", "C[N+](=O)[O-]"),
    ("aryl nitro", "InChI=1S/C6H5NO2/c8-7(9)6-4-2-1-3-5-6/h1-5H", "O=[N+]([O-])c1ccccc1"),
    ("pyridine N-oxide", "InChI=1S/C5H5NO/c7-6-4-2-1-3-5-6/h1-5H", "[O-][n+]1ccccc1"),
    ("amine N-oxide", "InChI=1S/C3H9NO/c1-4(2,3)5/h1-3H3", "C[N+](C)(C)[O-]"),
    ("sulfoxide", "InChI=1S/C2H6OS/c1-4(2)3/h1-2H3", "CS(C)=O"),
    ("sulfone", "InChI=1S/C2H6O2S/c1-5(2,3)4/h1-2H3", "CS(C)(=O)=O"),
    ("sulfonate", "InChI=1S/CH4O3S/c1-5(2,3)4/h1H3,(H,2,3,4)/p-1", "CS(=O)(=O)[O-]"),
    ("sulfobetaine", "InChI=1S/C5H13NO3S/c1-6(2,3)4-5-10(7,8)9/h4-5H2,1-3H3", "C[N+](C)(C)CCS(=O)(=O)[O-]"),
    ("sulfate ester betaine", "InChI=1S/C5H13NO4S/c1-6(2,3)4-5-10-11(7,8)9/h4-5H2,1-3H3",
     "C[N+](C)(C)CCOS(=O)(=O)[O-]"),
    ("perchlorate", "InChI=1S/ClHO4/c2-1(3,4)5/h(H,2,3,4,5)/p-1", "[O-][Cl+3]([O-])([O-])[O-]"),
    ("methyl azide", "InChI=1S/CH3N3/c1-3-4-2/h1H3", "CN=[N+]=[N-]"),
    ("phenyl azide", "InChI=1S/C6H5N3/c7-9-8-6-4-2-1-3-5-6/h1-5H", "[N-]=[N+]=Nc1ccccc1"),
    ("acyl azide", "InChI=1S/C2H3N3O/c1-2(6)4-5-3/h1H3", "CC(=O)N=[N+]=[N-]"),
    ("diazomethane", "InChI=1S/CH2N2/c1-3-2/h1H2", "C=[N+]=[N-]"),
    ("diazopropane", "InChI=1S/C3H6N2/c1-3(2)5-4/h1-2H3", "CC(C)=[N+]=[N-]"),
    ("nitrous oxide", "InChI=1S/N2O/c1-2-3", "[N-]=[N+]=O"),
    ("isocyanide", "InChI=1S/C2H3N/c1-3-2/h1H3", "[C-]#[N+]C"),
    ("ammonium ylide", "InChI=1S/C4H11N/c1-5(2,3)4/h1H2,2-4H3", "[CH2-][N+](C)(C)C"),
    ("tetrazolide", "InChI=1S/C2H3N4/c1-2-3-5-6-4-2/h1H3/q-1", "Cc1nn[n-]n1"),
    ("benzotriazolide", "InChI=1S/C6H4N3/c1-2-4-6-5(3-1)7-9-8-6/h1-4H/q-1", "c1ccc2[n-]nnc2c1"),
    ("cumulene", "InChI=1S/C6H8/c1-3-5-6-4-2/h3-4H,1-2H3", "CC=C=C=CC"),
    ("allene", "InChI=1S/C5H8/c1-3-5-4-2/h3-4H,1-2H3", "CC=C=CC"),
]


@pytest.mark.parametrize("name,inchi,smiles", CHARGE_SEPARATED, ids=[c[0] for c in CHARGE_SEPARATED])
def test_charge_separated_groups_come_back_in_their_usual_form(name, inchi, smiles):
    m = Molecule.from_inchi(inchi)
    assert m.to_smiles() == Molecule.from_smiles(smiles).to_smiles()
    assert m.to_inchi() == inchi


# Oxyanions and their acids in every charge state, as the SMILES reader gives
# them. The engine rebuilds a halogen's oxygens as double bonds (chlorate as
# [Cl-](=O)(=O)=O, chloric acid as O=[Cl+]([O-])O) and may add a bare
# proton to an ion; the molecule read back is the one written.
OXYANIONS = [
    "[O-]Cl", "OCl", "[O-][Cl+][O-]", "O[Cl+][O-]", "[O-][Cl+2]([O-])[O-]", "O[Cl+2]([O-])[O-]",
    "[O-][Cl+3]([O-])([O-])[O-]", "O[Cl+3]([O-])([O-])[O-]",
    "[O-]Br", "[O-][Br+][O-]", "[O-][Br+2]([O-])[O-]", "O[Br+2]([O-])[O-]", "[O-][Br+3]([O-])([O-])[O-]",
    "[O-]I", "[O-][I+2]([O-])[O-]", "O[I+2]([O-])[O-]", "[O-][I+3]([O-])([O-])[O-]", "O[I+3]([O-])([O-])[O-]",
    "[Na+].[O-][Cl+2]([O-])[O-]", "[K+].[O-][I+3]([O-])([O-])[O-]", "[O-][Cl+2]([O-])[O-].[O-][Br+][O-]",
    "[O-]S([O-])=O", "OS([O-])=O", "OS(O)=O", "[O-]S([O-])(=O)=O", "OS([O-])(=O)=O", "OS(O)(=O)=O",
    "[O-]P([O-])([O-])=O", "OP([O-])([O-])=O", "OP(O)([O-])=O", "OP(O)(O)=O",
    "[O-][N+]([O-])=O", "O[N+]([O-])=O", "[O-]N=O", "ON=O",
    "[O-][Se]([O-])(=O)=O", "O[Se]([O-])(=O)=O", "O[Se](O)(=O)=O", "[O-][Se]([O-])=O",
    "[O-][As]([O-])([O-])=O", "O[As](O)(O)=O",
]


@pytest.mark.parametrize("smiles", OXYANIONS)
def test_oxyanions_round_trip_through_their_inchi(smiles):
    m = Molecule.from_smiles(smiles)
    inchi = m.to_inchi()
    back = Molecule.from_inchi(inchi)
    assert back.to_inchi() == inchi
    assert back.to_smiles() == m.to_smiles()
    assert Molecule.from_inchi(inchi, sanitize=False, remove_hs=False).to_inchi() == inchi


# Double bonds in chains, rings and conjugated runs, and stereocentres on
# sulfur and on a carbon whose hydrogen is deuterium.
STEREO = [
    ("E oxime", "InChI=1S/C2H5NO/c1-2-3-4/h2,4H,1H3/b3-2+", "C/C=N/O"),
    ("Z oxime", "InChI=1S/C2H5NO/c1-2-3-4/h2,4H,1H3/b3-2-", "C/C=N\\O"),
    ("E difluoroethene", "InChI=1S/C2H2F2/c3-1-2-4/h1-2H/b2-1+", "F/C=C/F"),
    ("Z difluoroethene", "InChI=1S/C2H2F2/c3-1-2-4/h1-2H/b2-1-", "F/C=C\\F"),
    ("fully substituted", "InChI=1S/C2Cl2F2/c3-1(5)2(4)6/b2-1+", "F/C(Cl)=C(/F)Cl"),
    ("E stilbene", "InChI=1S/C14H12/c1-3-7-13(8-4-1)11-12-14-9-5-2-6-10-14/h1-12H/b12-11+",
     "c1ccc(/C=C/c2ccccc2)cc1"),
    ("E hexene", "InChI=1S/C6H12/c1-3-5-6-4-2/h3,5H,4,6H2,1-2H3/b5-3+", "C/C=C/CCC"),
    ("EE hexadiene", "InChI=1S/C6H10/c1-3-5-6-4-2/h3-6H,1-2H3/b5-3+,6-4+", "C/C=C/C=C/C"),
    ("Z cyclooctene", "InChI=1S/C8H14/c1-2-4-6-8-7-5-3-1/h1-2H,3-8H2/b2-1-", "C1=C\\CCCCCC/1"),
    ("E cyclooctene", "InChI=1S/C8H14/c1-2-4-6-8-7-5-3-1/h1-2H,3-8H2/b2-1+", "C1=C/CCCCCC/1"),
    ("R sulfoxide", "InChI=1S/C7H8OS/c1-9(8)7-5-3-2-4-6-7/h2-6H,1H3/t9-/m1/s1", "C[S@@](=O)c1ccccc1"),
    ("S sulfoxide", "InChI=1S/C7H8OS/c1-9(8)7-5-3-2-4-6-7/h2-6H,1H3/t9-/m0/s1", "C[S@](=O)c1ccccc1"),
    ("deuterated centre", "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3/i2D/t2-/m0/s1", "[2H][C@@H](C)O"),
    ("its mirror image", "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3/i2D/t2-/m1/s1", "[2H][C@H](C)O"),
]


@pytest.mark.parametrize("name,inchi,smiles", STEREO, ids=[c[0] for c in STEREO])
def test_stereo_is_read_from_the_inchi(name, inchi, smiles):
    m = Molecule.from_inchi(inchi)
    assert m.to_smiles() == Molecule.from_smiles(smiles).to_smiles()
    assert m.to_inchi() == inchi
    assert Molecule.from_inchi(inchi, remove_hs=False).to_inchi() == inchi


def test_structure_that_fails_sanitization_names_the_failing_step():
    # A neutral four-valent nitrogen: the engine rebuilds it, chemistry refuses it.
    text = "InChI=1S/C4H12N/c1-5(2,3)4/h1-4H3"
    with pytest.raises(InchiError) as info:
        Molecule.from_inchi(text, remove_hs=False)
    e = info.value
    assert (e.kind, e.operation) == (InchiErrorKind.SanitizeFailed, "mol_from_inchi")
    assert e.detail.startswith("MolSanitizeException: ")
    assert "Explicit valence for atom # 4 N, 4, is greater than permitted" in e.detail
    with pytest.raises(InchiError) as info:
        Molecule.from_inchi(text)
    e = info.value
    assert (e.kind, e.operation) == (InchiErrorKind.Toolkit, "mol_from_inchi")
    assert e.detail.startswith("ToolkitError: ")
    assert str(e) == f"mol_from_inchi failed (Toolkit): {e.detail}"
    # Without sanitization the atom stays as the engine gave it.
    assert Molecule.from_inchi(text, sanitize=False).num_atoms() == 5


def test_isotopic_hydrogens_stay_after_hydrogen_removal():
    m = Molecule.from_inchi("InChI=1S/CH4/h1H4/i1D")
    assert m.num_atoms() == 2
    assert m.to_smiles() == Molecule.from_smiles("[2H]C").to_smiles()


@pytest.mark.parametrize("inchi", ROUND_TRIP)
def test_inchi_round_trips_through_a_molecule(inchi):
    assert Molecule.from_inchi(inchi).to_inchi() == inchi
    assert Molecule.from_inchi(inchi, sanitize=False, remove_hs=False).to_inchi() == inchi


def test_reading_keeps_hydrogens_when_asked():
    assert Molecule.from_inchi(ETHANOL).num_atoms() == 3
    assert Molecule.from_inchi(ETHANOL, remove_hs=False).num_atoms() == 3
    assert Molecule.from_inchi(E_BUTENE, remove_hs=False).num_atoms() == 6
    assert Molecule.from_inchi(E_BUTENE).num_atoms() == 4
    # Without sanitization no hydrogen is removed, whatever remove_hs says.
    assert Molecule.from_inchi(E_BUTENE, sanitize=False).num_atoms() == 6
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


@pytest.mark.parametrize(
    "text, error, noted",
    [
        (None, TypeError, True),
        (bytearray(b"InChI=1S/H2O/h1H2"), TypeError, True),
        (b"InChI=1S/\xff", UnicodeDecodeError, True),
        # The argument was taken; its text has no UTF-8 form.
        ("InChI=1S/\ud800", UnicodeEncodeError, False),
    ],
)
def test_text_arguments_that_cannot_be_read(text, error, noted):
    with pytest.raises(error) as info:
        brevantis.inchi_to_key(text)
    assert getattr(info.value, "__notes__", []) == (["while processing 'inchi'"] if noted else [])


def test_params_and_loose_options_exclude_each_other():
    m = Molecule.from_smiles("CCO")
    with pytest.raises(TypeError, match="^params and options are mutually exclusive$"):
        m.to_inchi(InchiWriteParams(), options="")
    with pytest.raises(TypeError, match="^params and options are mutually exclusive$"):
        m.to_inchi_key(InchiWriteParams(), options="")
    with pytest.raises(TypeError, match="^params and keyword options are mutually exclusive$"):
        Molecule.from_inchi(ETHANOL, InchiReadParams(), sanitize=True)
    assert repr(Molecule.from_inchi(ETHANOL, InchiReadParams(), sanitize=None)) == repr(Molecule.from_inchi(ETHANOL))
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
    assert InchiWriteParams.__text_signature__ == "(options=...)"
    assert InchiReadParams.__text_signature__ == "(sanitize=True, remove_hs=True)"
    w.options = "/SUU"
    assert w.options == "/SUU"
    with pytest.raises(TypeError):
        w.options = None


@pytest.mark.parametrize("exclusive", [False, True])
def test_option_fields_are_assigned_in_place_under_an_exclusive_borrow(exclusive):
    r = InchiReadParams()

    def assign():
        try:
            r.sanitize = False
        except RuntimeError as refused:
            return str(refused)

    # The other field is not read back, so a held borrow of either kind
    # refuses the assignment alike.
    assert brevantis._binding_borrow_probe(r, exclusive, assign) == "Already borrowed"
    assert (r.sanitize, r.remove_hs) == (True, True)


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
