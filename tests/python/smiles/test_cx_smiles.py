import pytest

import brevantis

from brevantis import (
    CxCoordinateSelection,
    CxSmilesFields,
    CxSmilesWriteParams,
    Molecule,
    MoleculeBuilder,
    SmilesError,
    SmilesParseParams,
    SmilesWriteParams,
)


@pytest.mark.parametrize(
    "text",
    [
        "CC |(0,0,;1.5,0,)|",
        "CCO |(0,0,;1.2,0.5,-0.3;2.4,0,0.25)|",
        "CCO |$A;;B&#59;c$|",
        "CCO |$_AV:1.5;;x&#36;y$|",
        "C[CH]C |^1:1|",
        "[C]C |^5:0|",
        "CCO |atomProp:0.p.1:2.q.x y|",
        "C[C@H](F)[C@H](C)Cl |o1:1,&1:3|",
        "CC(C)(C)[C@H](F)Cl |a:4|",
        "CCCC |SgD:0,1:pKa:4.5::::|",
        "CCCC |SgD:0:a:1::::,SgD:1:b:2::::,SgH:0:1|",
        "*CC* |Sg:n:1,2:n:ht:::|",
        "*CC(C)O |LN:1:1.3|",
        "C[C@H](F)Cl |(0,0,;1,0,;1.5,0.8,;1.5,-0.8,),wU:1.0|",
        "CCC |(0,0,;1,0,;2,0,),w:1.1|",
        # A wedge next to an atropisomer axis between two rings.
        "Cc1ccccc1-c1ccccc1C |wU:6.6|",
        "C[C@H](F)Cl |(0,0,;1,0,;1.5,0.8,;1.5,-0.8,),wD:1.0|",
        "C[C]C |^2:1|",
        "[CH3][Fe][CH3] |C:1.1|",
        "O[H]O |H:1.1|",
        "C[OH]~[Fe] |Z:1|",
        "C1=CCCCCCCCC1 |ctu:0|",
        "OC1CCC(O)CC1 |LN:1:1.3.0.2|",
        "*C(*)C |$_AP1;;_AP2;$|",
        "*C(*)C |$_AP002;;_AP01;$|",
        "*CC* |$Mod_p;;;Pol_p$|",
        "CCO |SgD:2:PKA:4.5:=:info:tag:|",
        "*CC(*)C* |Sg:n:1,2:n:ht:0,2:1,3:|",
        "*CC* |Sg:mon:1,2::eu:::,Sg:c:0,1,2,3::eu:::,SgH:1:0|",
    ],
)
def test_blocks_read_and_write_back(text):
    assert Molecule.from_smiles(text).to_cx_smiles() == text


@pytest.mark.parametrize(
    "text, written",
    [
        # Group numbers are handed out again, counting from 1 within a kind.
        ("C[C@H](F)Cl |&3:1|", "C[C@H](F)Cl |&1:1|"),
        # Positions follow the written order, not the order read.
        ("OCCN |$O1;;;N1$|", "NCCO |$N1;;;O1$|"),
        # Wedges need coordinates to mean anything.
        ("C[C@H](F)Cl |wU:1.0|", "C[C@H](F)Cl"),
        ("CC", "CC"),
        # Ring double-bond configuration goes into the SMILES marks.
        ("C1CC=CCCCCCC1 |c:2|", "C1=C\\CCCCCCCC/1"),
        ("C1CC=CCCCCCC1 |t:2|", "C1=C/CCCCCCCC/1"),
        # A data text read as one value keeps its comma as an entity.
        ("CCO |SgD:2:a&#58;b:1,2:<:::|", "CCO |SgD:2:a&#58;b:1&#44;2:<:::|"),
    ],
)
def test_written_positions_and_dropped_fields(text, written):
    assert Molecule.from_smiles(text).to_cx_smiles() == written



@pytest.mark.parametrize(
    "text, smiles, cx",
    [
        ("CC=CC |w:1.0|", "CC=CC", "CC=CC |w:1.0|"),
        ("C/C=C/C |w:0.0|", "CC=CC", "CC=CC |w:0.0|"),
        ("CCC |(0,0,;1,0,;2,0,),w:1.1|", "CCC", "CCC |(0,0,;1,0,;2,0,),w:1.1|"),
        # The wavy bond to a hydrogen leaves its centre of unknown configuration.
        ("[H]C(F)(Cl)CBr |w:1.0|", "FC(Cl)CBr", "FC(Cl)CBr"),
    ],
)
def test_wavy_marks_mean_an_unknown_configuration_in_every_writer(text, smiles, cx):
    m = Molecule.from_smiles(text)
    assert m.to_smiles() == smiles
    assert Molecule.from_smiles(m.to_random_smiles(1, 5)[0]).to_smiles() == smiles
    assert m.to_cx_smiles() == cx

@pytest.mark.parametrize("mark", ["wU:6.6", "wD:6.5", "wU:7.8", "wD:7.8", "wU:7.13"])
def test_axis_marks_without_coordinates_read_back_in_any_written_order(mark):
    # The far end's neighbours of a mark keep their atom order in some
    # written orders and swap it in others; read back, the text must say
    # the same again, in its own written order and canonically.
    biaryl = Molecule.from_smiles(f"Cc1ccccc1-c1ccccc1C |{mark}|")
    as_read = CxSmilesWriteParams(smiles=SmilesWriteParams(canonical=False, rooted_at_atom=0))
    for root in range(biaryl.num_atoms()):
        rooted = CxSmilesWriteParams(smiles=SmilesWriteParams(canonical=False, rooted_at_atom=root))
        text = biaryl.to_cx_smiles_with_params(rooted)
        assert Molecule.from_smiles(text).to_cx_smiles_with_params(as_read) == text, root
    canonical = biaryl.to_cx_smiles()
    assert Molecule.from_smiles(canonical).to_cx_smiles() == canonical


def test_field_selection_and_coordinate_choice():
    m = Molecule.from_smiles("CCO |(0,0,;1,1,;2,0,),$A;;$|")
    only_labels = CxSmilesWriteParams(fields=CxSmilesFields.ATOM_LABELS)
    assert m.to_cx_smiles_with_params(only_labels) == "CCO |$A;;$|"
    assert m.to_cx_smiles_with_params(CxSmilesWriteParams(fields=CxSmilesFields.ALL_BUT_COORDS)) == "CCO |$A;;$|"
    assert m.to_cx_smiles_with_params(CxSmilesWriteParams(fields=CxSmilesFields.NONE)) == "CCO"
    three_d = CxSmilesWriteParams(coordinate_selection=CxCoordinateSelection.three_d(0))
    assert m.to_cx_smiles_with_params(three_d) == "CCO |(0,0,;1,1,;2,0,),$A;;$|"
    missing = CxSmilesWriteParams(coordinate_selection=CxCoordinateSelection.three_d(7))
    with pytest.raises(Exception, match=r"requested CX coordinate set ThreeD \{ id: 7 \} is unavailable"):
        m.to_cx_smiles_with_params(missing)
    two = Molecule.from_smiles("CC |(0,0,;1,0,),(0,0,;0,1,)|")
    with pytest.raises(Exception, match=r"CX coordinate selection is ambiguous \(0 2D and 2 3D sets\)"):
        two.to_cx_smiles()
    stereo_off = CxSmilesWriteParams(smiles=SmilesWriteParams(isomeric_smiles=False))
    assert Molecule.from_smiles("C[C@H](F)Cl |&1:1|").to_cx_smiles_with_params(stereo_off) == "CC(F)Cl"
    # A coordinate with no text that reads back as it is fails the write, naming the atom.
    with pytest.raises(brevantis.SmilesWriteError, match="invalid detached model: CX coordinate x of atom 1 is not finite"):
        Molecule.from_smiles("CC |(0,0,;nan,0,)|").to_cx_smiles()


@pytest.mark.parametrize(
    "text, message",
    [
        ("CC |$A;B$", "invalid CX extension: failure parsing CXSMILES extensions at byte 6"),
        ("CC |&1:0,1,0|", "invalid CX extension: failure parsing CXSMILES extensions at byte 9"),
        ("CC |^9:0|", "invalid CX extension: invalid CX radical marker at byte 2"),
        ("CC |$a&#59b$|", "quoted block not terminated with ';' at byte 3"),
        ("CC |w:|", "invalid CX extension: invalid CX wedge record at byte 3"),
        ("CCC |C:2.0|", "invalid CX extension: failure parsing CXSMILES extensions"),
        ("CC |rb:0:2|", "unsupported CX record: CX ring-bond query records require a QueryGraph"),
    ],
)
def test_malformed_blocks_fail_with_their_message(text, message):
    with pytest.raises(Exception, match=message.replace("(", r"\(").replace(")", r"\)")) as caught:
        Molecule.from_smiles(text)
    assert type(caught.value).__name__ == "SmilesError"


def test_lenient_parse_drops_a_bad_block_and_keeps_the_name():
    lenient = SmilesParseParams(strict_cxsmiles=False)
    assert Molecule.from_smiles_with_params("CC |$A;B$ ethane", lenient).to_cx_smiles() == "CC"
    named = Molecule.from_smiles("CC |$A;B$| ethane")
    assert named.to_cx_smiles() == "CC |$A;B$|"
    # Text no field reader knows is passed over in both modes, and the fields
    # around it kept.
    for params in (lenient, SmilesParseParams()):
        assert Molecule.from_smiles_with_params("CC |$A;B$,Q|", params).to_cx_smiles() == "CC |$A;B$|"


@pytest.mark.parametrize("mark, same_as", [("wU", "F[C@H](Cl)Br"), ("wD", "F[C@@H](Cl)Br")])
def test_wedges_on_a_drawing_give_the_centre_its_configuration(mark, same_as):
    drawn = Molecule.from_smiles(f"FC(Cl)Br |(1,0,;0,0,;-0.5,0.866,;-0.5,-0.866,),{mark}:1.0|")
    smiles_only = CxSmilesWriteParams(fields=CxSmilesFields.NONE)
    assert drawn.to_cx_smiles_with_params(smiles_only) == Molecule.from_smiles(same_as).to_smiles()
    assert drawn.to_smiles() == Molecule.from_smiles(same_as).to_smiles()
    assert drawn.to_cx_smiles().endswith(f"{mark}:1.0|")


@pytest.mark.parametrize("smiles", ["C/C=C/[C@H]1CCOC1", "C/C=C/[C@@H]1CCOC1", "O1C[C@H](/C=C\\C)CC1"])
def test_a_wedge_on_a_bond_that_also_sets_a_double_bond_keeps_both(smiles):
    # The writer chooses the bond to the double bond for the wedge: the
    # bond's slash then marks the double bond and its wedge the centre.
    drawn = Molecule.from_smiles(smiles).with_2d_coordinates()
    assert Molecule.from_smiles(drawn.to_cx_smiles()).to_smiles() == drawn.to_smiles()


def test_a_wedge_gives_an_untagged_centre_its_tag_beside_a_marked_double_bond():
    untagged = Molecule.from_smiles("FC(Cl)/C=C/C |(0,0,;1,0,;1,1,;2,0.5,;3,0,;4,0,),wU:1.2|")
    assert untagged.to_smiles() == Molecule.from_smiles("C/C=C/[C@@H](F)Cl").to_smiles()


@pytest.mark.parametrize("centre", ["[C@H]", "[C@@H]"])
def test_a_centre_drawn_without_a_mark_gets_a_chosen_wedge(centre):
    coordinates = "(0,0,;1,0,;1.5,0.8,;1.5,-0.8,)"
    m = Molecule.from_smiles(f"C{centre}(F)Cl |{coordinates}|")
    written = m.to_cx_smiles()
    assert written.startswith(f"C{centre}(F)Cl |{coordinates},w")
    # The wedge alone, without the tag, gives the centre back.
    untagged = Molecule.from_smiles(written.replace(centre, "C", 1))
    assert untagged.to_smiles() == m.to_smiles()


def _centres(k):
    return [3 * i + 1 for i in range(k)]


def _per_centre(k):
    return ",".join(f"&{i + 1}:{a}" for i, a in enumerate(_centres(k)))


def _alternating(k, kind_of):
    return ",".join(f"{kind_of(i)}{i // 2 + 1}:{a}" for i, a in enumerate(_centres(k)))


# Chains of k `C[C@H](F)` units, one centre each, with a group per centre, all
# centres gathered into one group a record at a time, or groups of two kinds
# in turn: the groups read and the text written, in the form checked by hand
# for four units (`C[C@H](F)C[C@H](F)C[C@H](F)C[C@H](C)F |&1:1,&2:4,&3:7,&4:10|`,
# `...C[C@@H](C)F |&1:1,4,7,10|`, `...C[C@H](C)F |o1:1,o2:7,&1:4,&2:10|`).
GROUP_SHAPES = {
    "group_per_centre": (
        _per_centre,
        lambda k: [(i + 1, [a]) for i, a in enumerate(_centres(k))],
        lambda k: "C[C@H](F)" * (k - 1) + "C[C@H](C)F |" + _per_centre(k) + "|",
    ),
    "one_group_a_record_at_a_time": (
        lambda k: ",".join(f"&1:{a}" for a in _centres(k)),
        lambda k: [(1, _centres(k))],
        lambda k: "C[C@H](F)" * (k - 1) + "C[C@@H](C)F |&1:" + ",".join(map(str, _centres(k))) + "|",
    ),
    "kinds_in_turn": (
        lambda k: _alternating(k, lambda i: "&" if i % 2 else "o"),
        lambda k: [(i // 2 + 1, [a]) for i, a in enumerate(_centres(k))],
        lambda k: "C[C@H](F)" * (k - 1)
        + "C[C@H](C)F |"
        + ",".join(f"o{j + 1}:{a}" for j, a in enumerate(_centres(k)[0::2]))
        + ","
        + ",".join(f"&{j + 1}:{a}" for j, a in enumerate(_centres(k)[1::2]))
        + "|",
    ),
}


@pytest.mark.parametrize("shape", sorted(GROUP_SHAPES))
@pytest.mark.parametrize("units", [4, 1500])
def test_many_stereo_groups_read_and_write(shape, units):
    block, groups, written = GROUP_SHAPES[shape]
    m = Molecule.from_smiles("C[C@H](F)" * units + "C |" + block(units) + "|")
    assert [(g.id(), g.atoms()) for g in m.topology().stereo_groups] == groups(units)
    assert m.to_cx_smiles() == written(units)


def test_repeated_atom_after_many_groups_fails_the_read():
    text = "C[C@H](F)" * 1500 + "C |" + _per_centre(1500) + ",&700:1,&1:4,&1:1|"
    with pytest.raises(SmilesError) as info:
        Molecule.from_smiles(text)
    assert str(info.value) == "SMILES parsing failed: Duplicate atom in StereoGroup"


# Atoms the graph cannot tell apart are told apart by what the block says
# about them, so the block does not follow the atom order read: the text is
# the same written from every root's order, and atoms with data come first.
@pytest.mark.parametrize(
    "text, canonical",
    [
        ("CC |$;R1$|", "CC |$R1;$|"),
        ("OCCO |$;;A;$|", "OCCO |$;A;;$|"),
        ("CC(C)C |$;;;X$|", "CC(C)C |$X;;;$|"),
        ("CCC |$_AV:;;x$|", "CCC |$_AV:x;;$|"),
        ("CC |atomProp:1.p.1|", "CC |atomProp:0.p.1|"),
        ("CCCC |SgD:3:a:1::::|", "CCCC |SgD:0:a:1::::|"),
        ("*CC* |Sg:n:2:n:ht:::|", "*CC* |Sg:n:1:n:ht:::|"),
        ("c1ccccc1 |$;;;R;;$|", "c1ccccc1 |$R;;;;;$|"),
        ("*CC(C)O |LN:1:1.3|", "*CC(C)O |LN:1:1.3|"),
        ("*C(*)C |$_AP2;;_AP1;$|", "*C(*)C |$_AP1;;_AP2;$|"),
        ("CC |$B;A$|", "CC |$A;B$|"),
        # Copies of one fragment, ordered by their data.
        ("CC.CC |$;;;R1$|", "CC.CC |$R1;;;$|"),
        ("CC.CC |$B;;A;$|", "CC.CC |$A;;B;$|"),
        # Without data the ranks are the graph's alone.
        ("OCCN |$O1;;;N1$|", "NCCO |$N1;;;O1$|"),
    ],
)
def test_atom_data_does_not_follow_the_atom_order(text, canonical):
    m = Molecule.from_smiles(text)
    assert m.to_cx_smiles() == canonical
    for root in range(m.num_atoms()):
        rooted = CxSmilesWriteParams(smiles=SmilesWriteParams(canonical=False, rooted_at_atom=root))
        assert Molecule.from_smiles(m.to_cx_smiles_with_params(rooted)).to_cx_smiles() == canonical


def _without_properties(m):
    """The molecule's atoms and bonds under an empty property store: no mark
    of earlier stereo perception, as a molecule a caller builds."""
    return Molecule.from_parts(m.topology(), m.to_builder().coordinates(), MoleculeBuilder.new().properties())


def _without_bond(text, begin, end):
    b = Molecule.from_smiles(text).to_builder()
    b.remove_bond_between_atoms(begin, end)
    return b.build()


# A molecule no perception has seen is perceived before the block speaks of
# its stereo: a tag the text drops takes its wedge and its group along, and
# what perception confirms stays as a molecule read from SMILES has it.
@pytest.mark.parametrize(
    "molecule, written",
    [
        (lambda: _without_bond("C[C@H](Cl)CC |o1:1|", 3, 4), "C.CC(C)Cl"),
        (
            lambda: _without_bond("C[C@H](Cl)CC |&1:1,(0,0,;1,0,;1,1,;2,0,;3,0,)|", 3, 4),
            "C.CC(C)Cl |(3,0,;0,0,;1,0,;2,0,;1,1,)|",
        ),
        (
            lambda: Molecule.from_smiles("C[C@H](F)Cl |o1:1,(0,0,;1,0,;2,0,;1,1,)|"),
            "C[C@H](F)Cl |(0,0,;1,0,;2,0,;1,1,),wU:1.0,o1:1|",
        ),
        (lambda: Molecule.from_smiles("C[C@H]1CC[C@@H](C)CC1 |&1:1|"), "C[C@H]1CC[C@H](C)CC1 |&1:4|"),
    ],
    ids=["dropped_centre", "dropped_centre_drawn", "kept_centre_drawn", "ring_pair_group"],
)
def test_unperceived_molecules_write_the_stereo_perception_confirms(molecule, written):
    m = _without_properties(molecule())
    assert "_StereochemDone" not in m.properties().props()
    assert m.to_cx_smiles() == written
    assert Molecule.from_smiles(written).to_cx_smiles() == written
