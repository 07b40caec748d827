"""Written stereo, from any root and in random order, reads back as the molecule's own."""

import hashlib
import itertools
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

import brevantis
from brevantis import ChiralTag, CxSmilesWriteParams, Molecule, RandomSmilesWriteParams, SmilesWriteParams

DATA = Path(__file__).resolve().parents[2] / "data"

# Double bonds alone, conjugated, in rings, next to centres and to aromatic
# rings; centres, ring stereo and both together; centres and bonds that are
# stereogenic only through the spatial order of ring atoms.
STEREO = [
    "F/C=C/F",
    "F/C=C\\F",
    "C/C=C/C(Br)=C/C",
    "O/N=C(/C)C(=C\\C)/N",
    "CC(C)(C)C(=O)/C=C(N)\\C=C\\c1ccccc1",
    "C\\C=C/C(=C\\C)/C=C/C",
    "C/C=C/C=C/C=C\\C",
    "F/C(Cl)=C(/Br)I",
    "F/C=C/C(/F)=C/F",
    "C/C=C1\\CCCC1",
    "OC(=O)/C=C\\C(=O)O",
    "c1ccccc1/C=C/c1ccccc1",
    "C/C=N/O",
    "C1CCCCCC/C=C\\CCCCCC1",
    "C1CCCCCC/C=C/CCCCCC1",
    "N[C@@H](C)C(=O)O",
    "C[C@H]1CC[C@@H](C)CC1",
    "Cl[C@H]1[C@H](Cl)[C@@H](Cl)[C@H](Cl)[C@@H](Cl)[C@@H]1Cl",
    "O[C@H]1[C@H](O)[C@@H](O)[C@H](O)[C@@H](O)[C@@H]1O",
    "O[C@@H]1[C@@H](O)[C@@H](O)[C@H](O)[C@H](O)[C@H]1O",
    "C/C=C/[C@H](O)/C=C\\C",
    "F[C@H](Cl)/C=C/[C@@H](F)Cl",
    "O=C1CCN[C@]11NCCC1=O",
    "O[C@@H]([C@H]1C[C@@H](C1)O)[C@@H]2C[C@@H](C2)O",
    "C\\1/2=C3/CC[C@H]4CC.C1C[C@H]5CC.C4C/3.C2C5",
]


def canonical(text):
    return Molecule.from_smiles(text).to_smiles()


@pytest.mark.parametrize("smiles", STEREO)
def test_every_root_writes_the_same_stereoisomer(smiles):
    m = Molecule.from_smiles(smiles)
    expected = m.to_smiles()
    assert canonical(expected) == expected
    for canonical_order in (True, False):
        for root in range(m.num_atoms()):
            params = SmilesWriteParams(rooted_at_atom=root, canonical=canonical_order)
            text = m.to_smiles_with_params(params)
            assert canonical(text) == expected, (root, canonical_order, text)


# Enumerated isomers keep each centre's hydrogen implicit, unlike text read
# from brackets; a walk that starts at such a centre writes the hydrogen first.
@pytest.mark.parametrize("smiles", ["CC(O)CC", "NC(C)C(=O)O", "CC1CCC(C)CC1", "FC(Cl)C=CC(F)Cl"])
def test_every_root_writes_enumerated_isomers_as_themselves(smiles):
    for isomer in Molecule.from_smiles(smiles).enumerate_stereoisomers():
        expected = isomer.to_smiles()
        for root in range(isomer.num_atoms()):
            params = SmilesWriteParams(rooted_at_atom=root, canonical=False)
            text = isomer.to_smiles_with_params(params)
            assert canonical(text) == expected, (root, text)
        for text in isomer.to_random_smiles(10, 3):
            assert canonical(text) == expected, text


@pytest.mark.parametrize(
    "smiles, written",
    [
        ("F/C=C/C(/F)=C/F", None),
        ("N[C@@H](C)C(=O)O", None),
        # Marks that configure nothing are dropped.
        ("FC(/F)=C/F", "FC=C(F)F"),
        ("C[C@H](C)O", "CC(C)O"),
    ],
)
def test_stereo_of_unsanitized_molecules_is_perceived_before_writing(smiles, written):
    text = Molecule.from_smiles(smiles, sanitize=False).to_smiles()
    if written is None:
        assert canonical(text) == canonical(smiles)
    else:
        assert text == written


def cut(smiles, begin, end, keep_properties=True):
    builder = Molecule.from_smiles(smiles).to_builder()
    assert builder.remove_bond_between_atoms(begin, end)
    if not keep_properties:
        # No mark that stereo was perceived: every writer perceives it.
        builder = builder.with_properties(brevantis.MoleculeBuilder.new().properties())
    return builder.build()


# Molecules whose tagged atom is no centre any more, and the text of their
# constitution. A hydrogen the atom's valence does not fill in again is its
# own and stays; one it does becomes implicit, and the written count must
# follow that.
TAG_NO_LONGER_A_CENTRE = [
    pytest.param(lambda: cut("C[C@H](F)Cl", 1, 2), "C[CH]Cl.F", id="centre-cut-to-two-bonds"),
    pytest.param(
        lambda: Molecule.from_smiles("F[C@H]Cl", sanitize=False), "F[CH]Cl", id="two-bond-centre-read-raw"
    ),
    pytest.param(lambda: cut("C[13C@H](CC)CCC", 5, 6), "C.CC[13CH](C)CC", id="implied-hydrogen"),
    pytest.param(
        lambda: cut("C[13C@H](CC)CCC", 5, 6, keep_properties=False),
        "C.CC[13CH](C)CC",
        id="implied-hydrogen-unmarked",
    ),
]


@pytest.mark.parametrize("make, constitution", TAG_NO_LONGER_A_CENTRE)
def test_a_dropped_tag_leaves_its_atom_the_hydrogens_it_has(make, constitution):
    edited = make()
    for m in (edited, edited.sanitize()):
        atoms = list(range(m.num_atoms()))
        texts = [m.to_smiles(), m.to_cx_smiles(), m.to_fragment_smiles(atoms), m.to_fragment_cx_smiles(atoms)]
        assert m.to_cx_smiles().split(" |")[0] == m.to_smiles()
        for text in texts:
            assert canonical(text) == canonical(constitution), text


@pytest.mark.parametrize("smiles", STEREO)
def test_random_smiles_write_the_same_stereoisomer(smiles):
    m = Molecule.from_smiles(smiles)
    expected = m.to_smiles()
    for text in m.to_random_smiles(20, 11):
        assert canonical(text) == expected, text


def test_random_smiles_follow_the_shared_generator():
    m = Molecule.from_smiles("OC(=O)c1ccccc1N[C@@H](C)CC")
    first = m.to_random_smiles(6, 5)
    assert first == m.to_random_smiles(6, 5)
    assert len(set(first)) > 1
    # 2^31 - 1 restarts from 1; 0 and values negative as signed 32-bit continue.
    assert m.to_random_smiles(4, 2147483647) == m.to_random_smiles(4, 1)
    assert m.to_random_smiles(0, 5) == []
    assert m.to_random_smiles(3, 0) == first[:3]
    assert m.to_random_smiles(3, 4294967295) == first[3:]
    with pytest.raises(OverflowError):
        m.to_random_smiles(1, 4294967296)
    with pytest.raises(OverflowError):
        m.to_random_smiles(-1, 1)


def test_random_smiles_options():
    m = Molecule.from_smiles("C/C=C/c1ccccc1")
    plain = m.to_random_smiles_with_params(10, 3, RandomSmilesWriteParams(isomeric_smiles=False))
    assert all("/" not in t and "\\" not in t for t in plain)
    kekule = m.to_random_smiles_with_params(10, 3, RandomSmilesWriteParams(kekule=True))
    assert all("c" not in t for t in kekule)
    assert {canonical(t) for t in kekule} == {m.to_smiles()}


@pytest.mark.parametrize("name", ["muv.smi", "hiv.smi"])
def test_random_smiles_of_collections_read_back(name):
    lines = [line.split()[0] for line in (DATA / name).read_text().splitlines() if line.strip()]
    for line in lines[::97]:
        try:
            m = Molecule.from_smiles(line)
            expected = m.to_smiles()
        except (brevantis.SmilesError, brevantis.SmilesWriteError):
            continue
        for text in m.to_random_smiles(2, 0):
            assert canonical(text) == expected, (line, text)


@pytest.mark.parametrize(
    "one, mirrored",
    [
        ("C[C@H](F)[C@H](C)Cl |&1:1,3|", "C[C@@H](F)[C@@H](C)Cl |&1:1,3|"),
        ("C[C@H](F)[C@H](C)Cl |o1:1,3|", "C[C@@H](F)[C@@H](C)Cl |o1:1,3|"),
        ("C[C@H](F)[C@H](C)Cl |&1:1|", "C[C@@H](F)[C@H](C)Cl |&1:1|"),
    ],
)
def test_a_group_and_its_mirror_image_write_one_text(one, mirrored):
    # Inverting every member of an AND or OR group names the same molecule.
    assert Molecule.from_smiles(one).to_cx_smiles() == Molecule.from_smiles(mirrored).to_cx_smiles()
    assert Molecule.from_smiles(one).to_smiles() == Molecule.from_smiles(mirrored).to_smiles()


def written_from_every_root(text):
    m = Molecule.from_smiles(text)
    for root in range(m.num_atoms()):
        params = CxSmilesWriteParams(smiles=SmilesWriteParams(canonical=False, rooted_at_atom=root))
        yield m.to_cx_smiles_with_params(params)


# Chains and a ring whose two halves are alike but for the groups and their members'
# marks: which end ranks first is for the groups' configurations to decide,
# not the atom order.
GROUPS_ON_MIRRORED_SKELETONS = [
    # one group's members agree or disagree with each other
    "C[C@@H](F)C[C@@H](F)C[C@H](F)C[C@H](F)C[C@@H](F)C[C@@H](F)C[C@@H](F)C |o1:1,7,13,19,o2:4,10,16|",
    # groups that tell the ends apart only by how their members lie
    "C[C@H](F)C[C@H](F)C[C@H](F)C[C@@H](F)C[C@@H](F)C[C@H](F)C |o1:4,16,o2:1,13|",
    "C[C@H](F)C[C@@H](F)C[C@H](F)C[C@H](F)C |&1:1,7,&3:4,10|",
    # a centre between the halves whose mark reads against the groups
    "C[C@H](F)C[C@@H](F)C[C@@H](F)C[C@@H](F)C[C@@H](F)C |o1:4,10|",
    "C[C@@H](F)C[C@H](F)C[C@H](F)C[C@H](F)C[C@H](F)C |o1:4,10,&2:13,&3:1|",
    # a ring whose mirror halves hold members of two groups
    "C1[C@H](F)C[C@@H](F)C[C@@H](F)C[C@H](F)C[C@H](F)C[C@@H](F)C[C@@H](F)C1 |o1:4,13,19,o2:7,16|",
]


GROUPS_WITH_A_CENTRE_BETWEEN_THEM = [
    # the ends in groups of one or two, a centre between them
    "C[C@@H](F)C[C@@H](F)C[C@@H](F)C |o2:1,o3:4,7|",
    "C[C@H](F)C[C@H](F)C[C@H](F)C |o1:7,o2:1|",
]


@pytest.mark.parametrize("text", GROUPS_ON_MIRRORED_SKELETONS + GROUPS_WITH_A_CENTRE_BETWEEN_THEM)
def test_groups_write_one_text_whatever_the_atom_order(text):
    texts = {Molecule.from_smiles(t).to_cx_smiles() for t in written_from_every_root(text)}
    assert len(texts) == 1, texts
    (written,) = texts
    assert Molecule.from_smiles(written).to_cx_smiles() == written


def with_groups_flipped(text, flipped):
    """The text with every tetrahedral mark of the numbered groups inverted."""
    smiles, block = text.split(" |")
    tokens = re.findall(r"\[[^\]]+\]|Br|Cl|[A-Za-z]|.", smiles)
    atom_tokens = [i for i, t in enumerate(tokens) if t[0] == "[" or t[0].isalpha()]
    for kind, number, members in re.findall(r"([o&])(\d+):([\d,]+)", block):
        if kind + number not in flipped:
            continue
        for atom in (int(a) for a in members.split(",") if a):
            i = atom_tokens[atom]
            tokens[i] = tokens[i].replace("@@", "#").replace("@", "@@").replace("#", "@")
    return "".join(tokens) + " |" + block


# Inverting every member of a group names the same molecule, however the
# members' marks read around a ring or a centre between groups.
@pytest.mark.parametrize(
    "text, flipped",
    [
        ("C1[C@H](F)C[C@H](F)C[C@H](F)C1 |o1:7,o3:1,4|", ["o1"]),
        ("C1[C@H](F)C[C@H](F)C[C@H](F)C1 |o1:7,o3:1,4|", ["o3"]),
        ("C1[C@H](F)C[C@H](F)C[C@@H](F)C[C@@H](F)C[C@H](F)C1 |&1:7,o3:1,4,10,13|", ["&1"]),
        ("C[C@H](F)C[C@@H](F)C[C@H](C)F |o1:1,o2:7|", ["o1"]),
        ("C[C@H](F)C[C@@H](F)C[C@H](C)F |o1:1,o2:4,7|", ["o1", "o2"]),
    ],
)
def test_every_reading_of_the_groups_writes_one_text(text, flipped):
    written = Molecule.from_smiles(text).to_cx_smiles()
    assert Molecule.from_smiles(with_groups_flipped(text, flipped)).to_cx_smiles() == written
    assert Molecule.from_smiles(written).to_cx_smiles() == written


def every_reading(text):
    groups = [kind + number for kind, number in re.findall(r"([o&])(\d+):", text.split(" |")[1])]
    for picked in itertools.product([False, True], repeat=len(groups)):
        yield with_groups_flipped(text, [g for g, on in zip(groups, picked) if on])


def with_fragments_reversed(text):
    smiles, block = text.split(" |")
    fragments = smiles.split(".")
    sizes = [Molecule.from_smiles(f).num_atoms() for f in fragments]
    starts = list(itertools.accumulate([0] + sizes))
    moved = {}
    at = 0
    for f in reversed(range(len(fragments))):
        for i in range(sizes[f]):
            moved[starts[f] + i] = at + i
        at += sizes[f]

    def renumber(match):
        return match.group(1) + ",".join(str(moved[int(a)]) for a in match.group(2).split(","))

    block = re.sub(r"([o&]\d+:|a:)(\d+(?:,\d+)*)", renumber, block)
    return ".".join(reversed(fragments)) + " |" + block


def labels(text):
    """Each centre's CIP label, by its element and its neighbours' (unique in these molecules)."""
    m = Molecule.from_smiles(text).with_cip_labels()
    found = []
    for i in range(m.num_atoms()):
        label = m.atom(i).cip_descriptor()
        if label is None:
            continue
        neighbours = []
        for b in range(m.num_bonds()):
            bond = m.bond(b)
            if i in (bond.begin(), bond.end()):
                other = bond.end() if bond.begin() == i else bond.begin()
                neighbours.append(str(m.atom(other).element()))
        found.append((str(m.atom(i).element()), tuple(sorted(neighbours)), str(label)))
    return sorted(found)


# Groups whose members lie in several fragments, and groups holding ring-stereo
# centres (whose tags state a relation with another ring atom, in the group or not).
GROUPS_ACROSS_FRAGMENTS_AND_ON_RING_STEREO = [
    "C[C@H](F)Cl.C[C@@H](F)Br |o1:1,5|",
    "[C@@H](F)(Cl)C.C[C@H](S)C[C@H](I)C#N.N[C@@H](C=C)C(=O)O |&1:5,13|",
    "C[C@@H](S)C[C@@H](I)C#N.N[C@H](C=C)C(=O)O.[C@H](F)(Cl)C |o1:1,8,15|",
    "[C@@H]1(F)CC[C@@H](C)CC1 |o1:4|",
    "[C@H]1(S)C[C@H](C#N)C1 |o1:0|",
    "[C@H]1(Br)CC[C@@H]([C@H](I)CC)CC1 |o1:0,5,&3:4|",
    "[C@H](F)(Cl)C.[C@H]1(F)CC[C@H](Cl)CC1 |&1:8|",
    "[C@H](O)(Br)CC.[C@H]1(F)CC[C@@H](Cl)CC1 |&3:0,9|",
    "[C@H]1(F)CC[C@H](Cl)CC1.[C@H]1(O)CC[C@@H](N)CC1 |o2:4,8,12|",
    # copies of one fragment, alike but for their groups: which copy holds a
    # member, and how a group across them reads in each, is the molecule's
    "C[C@H](O)CC.C[C@H](O)CC |o1:1|",
    "OC(=O)[C@H](F)[C@H](F)[C@@H](F)[C@H](F)C(=O)O.OC(=O)[C@H](F)[C@H](F)[C@@H](F)[C@H](F)C(=O)O |o1:3,7,17|",
    # a copy held whole by a group across both: its ends are mirror images
    # only as the group reads here
    "CO[C@H](O)[C@H](O)[C@H](O)OC.CO[C@H](O)[C@H](O)[C@H](O)OC |&1:4,12,14,16|",
    # each copy's ends in two groups across both copies: a copy alone cannot
    # tell its ends apart, the two copies together can
    "C[C@@H](Cl)[C@@H](Cl)[C@H](Cl)C.C[C@@H](Cl)[C@@H](Cl)[C@H](Cl)C |o2:1,13,o3:5,9|",
    # middle centres that are centres in some readings only, one group
    # across both copies
    "CO[C@H](O)[C@@H](O)[C@H](O)OC.CO[C@H](O)[C@@H](O)[C@H](O)OC |&1:4,14,&2:2,&3:12|",
    # ring atoms whose relation perception reads only in some readings of a
    # group across copies, whose members read as many each way
    "[C@@H]1(C)[C@@H](F)[C@H](C)[C@@H](C)1.[C@@H]1(C)[C@@H](F)[C@H](C)[C@@H](C)1 |o1:2,4,8|",
    # copies linked by an "or" group, one of them also holding a member of
    # an absolute group with a member elsewhere
    "[C@@H]1(C)[C@@H](C)CC1.[C@H]1(C)[C@H](C)CC1.[C@H]1(C)[C@H](C)CC1.[C@H]1(C)[C@H](C)CC1.C[C@H](O)CC"
    " |a:2,20,o3:12,18,o4:0|",
]


@pytest.mark.parametrize("text", GROUPS_ACROSS_FRAGMENTS_AND_ON_RING_STEREO)
def test_groups_across_fragments_and_on_ring_stereo_write_one_text_of_their_molecule(text):
    written = Molecule.from_smiles(text).to_cx_smiles()
    readings = list(every_reading(text))
    assert {Molecule.from_smiles(r).to_cx_smiles() for r in readings} == {written}
    assert Molecule.from_smiles(with_fragments_reversed(text)).to_cx_smiles() == written
    assert {Molecule.from_smiles(t).to_cx_smiles() for t in written_from_every_root(text)} == {written}
    assert Molecule.from_smiles(written).to_cx_smiles() == written
    # The text names one reading of the molecule, not a mixture of two.
    assert labels(written) in [labels(r) for r in readings]


def stereoisomers(text):
    """The stereoisomers a text names: its SMILES under every reading of its groups."""
    return {Molecule.from_smiles(r.split(" |")[0]).to_smiles() for r in every_reading(text)}


def test_a_tie_between_members_of_alike_groups_on_two_sides_is_broken():
    # Four alike centres, one in an "or" group of its own and three in
    # another: breaking their tie never ended. A process of its own, so that
    # a return of the fault fails the test rather than stops the run.
    text = "[C@H]1(O)[C@@H](O)C[C@@H](O)[C@H](O)C1 |o1:0,o2:2,5,7|"
    code = "import sys\nfrom brevantis import Molecule\nprint(Molecule.from_smiles(sys.argv[1]).to_cx_smiles())"
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    done = subprocess.run([sys.executable, "-c", code, text], capture_output=True, text=True, timeout=60, env=env)
    assert done.returncode == 0, done.stderr
    written = done.stdout.strip()
    assert {Molecule.from_smiles(r).to_cx_smiles() for r in every_reading(text)} == {written}
    assert Molecule.from_smiles(written).to_cx_smiles() == written


def fragment_text(text):
    m = Molecule.from_smiles(text)
    return m.to_fragment_cx_smiles(list(range(m.num_atoms())))


# Ring atoms whose tags state only a relation while the ring paths between them
# are alike: members of groups on those paths decide whether they are, so that
# what the reading given perceives differs from reading to reading. And rings
# of alike centres, some in a group: inverting all of them names the mirror
# image, the same molecule in one reading of the group but not in the other.
@pytest.mark.parametrize(
    "text",
    [
        "[C@@H]1(Cl)C[C@H](O)[C@@H](F)[C@@H](O)C1 |&1:7,&2:0,&3:3,5|",
        "[C@H]1(C=C)[C@H](Cl)[C@H](C=C)C[C@H](C=C)C1 |o1:9,o2:5,o3:0,3|",
        "C1[C@@H](O)[C@H](F)[C@H](O)C[C@H](F)1 |o1:3,5|",
        "[C@H]1(F)[C@@H](F)[C@H](F)[C@H](F)[C@H](F)[C@H](F)1 |o1:0,6,8|",
        "[C@@H]1(O)[C@H](O)[C@@H](O)[C@H](O)[C@@H](O)[C@@H](O)1 |&1:0,6,10|",
        "[C@@H]1(N)[C@H](N)[C@@H](N)[C@@H](N)[C@@H](N)[C@H](N)1 |&1:6,10,o2:0,2|",
        # members on both halves of a ring, as many read each way
        "[C@H]1(C)[C@H](Cl)[C@@H](C)[C@H](C)[C@H](Cl)[C@H](C)1 |&2:2,4,8,10|",
    ],
)
def test_groups_on_ring_paths_write_one_text_of_the_stereoisomers_they_name(text):
    readings = list(every_reading(text))
    (written,) = {Molecule.from_smiles(r).to_cx_smiles() for r in readings}
    assert Molecule.from_smiles(written).to_cx_smiles() == written
    assert stereoisomers(written) == stereoisomers(text)
    (fragments_written,) = {fragment_text(r) for r in readings}
    assert stereoisomers(fragments_written) == stereoisomers(text)


@pytest.mark.parametrize(
    "text",
    [
        "[C@@H]1(Br)CC[C@@H]([C@H](I)CC)CC1 |&1:4,5|",
        "[C@@H]1(F)CC[C@@H](C)CC1 |o1:4|",
        "C[C@H](F)Cl.C[C@@H](F)Br |o1:1,5|",
        "[C@H]1(F)CC[C@H](Cl)CC1.[C@H]1(O)CC[C@@H](N)CC1 |o2:4,8,12|",
        # the ring centres perception finds, and how they relate, follow the
        # reading of the "or" group, which no class of atoms decides
        "[C@@H]1(F)[C@H](F)[C@@H](O)[C@H](F)1.[C@@H]1(F)[C@H](F)[C@@H](O)[C@H](F)1."
        "[C@@H]1(F)[C@H](F)[C@@H](O)[C@H](F)1 |&1:0,4,6,8,10,12,16,22,o2:2,14|",
    ],
)
def test_fragment_texts_of_groups_follow_no_reading(text):
    readings = list(every_reading(text))
    (written,) = {fragment_text(r) for r in readings}
    assert fragment_text(written) == written
    assert labels(written) in [labels(r) for r in readings]


@pytest.mark.parametrize(
    "text, reordered",
    [
        # Two groups across three copies: the ranks of the whole selection
        # read them relatively, so ties the copies leave are broken as ranks
        # that read them as written break them.
        (
            "CO[C@@H](N)[C@@H](N)OC.CO[C@@H](N)[C@@H](N)OC.CO[C@@H](N)[C@@H](N)OC |&1:10,12,&2:2,20,&3:4,18|",
            [
                "CO[C@@H](N)[C@@H](N)OC.[C@H]([C@@H](OC)N)(N)OC.CO[C@@H](N)[C@@H](N)OC"
                " |&1:8,18,&2:9,20,&3:2,4|",
                "CO[C@@H](N)[C@@H](N)OC.CO[C@@H](N)[C@@H](N)OC.O([C@@H]([C@@H](OC)N)N)C"
                " |&1:2,12,&2:4,10,&3:17,18|",
            ],
        ),
        # Each copy's methyl end alone in one group and with the rest of its
        # copy in the other: the groups' classes cannot tell a copy's two
        # methyl ends apart, their fellows in the copy can.
        (
            "[C@@H]1(O)[C@@H](O)[C@@H](C)[C@@H]1C.[C@@H]1(C)[C@H](O)[C@@H](O)[C@H]1C"
            " |&1:8,10,12,4,&2:14,0,2,6|",
            [
                "[C@@H]1(O)[C@@H](O)[C@@H](C)[C@@H]1C.[C@@H]1(C)[C@H](O)[C@@H](O)[C@H]1C"
                " |&1:8,0,2,6,&2:10,12,14,4|"
            ],
        ),
    ],
)
def test_fragment_text_of_copies_linked_by_groups_follows_no_atom_order(text, reordered):
    # `reordered`: the same molecule in other atom orders
    written = fragment_text(text)
    assert [fragment_text(t) for t in reordered] == [written] * len(reordered)
    assert {fragment_text(r) for r in every_reading(text)} == {written}
    assert fragment_text(written) == written


# Four 3-chlorocyclobutanols in one "and" group, with a selection that
# leaves each piece's centre two alike ends.
CHLOROCYCLOBUTANOLS = (
    "[OH][C@H]1[CH2][C@@H]([Cl])[CH2]1.[OH][C@H]1[CH2][C@H]([Cl])[CH2]1"
    ".[OH][C@H]1[CH2][C@H]([Cl])[CH2]1.[OH][C@H]1[CH2][C@H]([Cl])[CH2]1 |&1:1,3,7,9,13,15,19,21|",
    [0, 1, 2, 4, 5, 6, 8, 10, 14, 15, 17, 18, 20, 21, 22, 23],
)

POLYOL_RINGS = (
    "[C@@H]1(O)[C@H](C)[C@@H](O)[C@H](O)[C@@H](O)[C@H]1O."
    "[C@@H]1(O)[C@H](C)[C@@H](O)[C@H](O)[C@H](O)[C@@H]1O."
    "[C@@H]1(O)[C@H](C)[C@@H](O)[C@@H](O)[C@@H](O)[C@@H]1O."
    "[C@@H]1(O)[C@@H](C)[C@@H](O)[C@H](O)[C@@H](O)[C@H]1O"
    " |a:6,8,10,20,26,32,36,44,o1:0,4,12,14,16,18,22,28,34,38,&1:42|"
)
POLYOL_RINGS_REORDERED = (
    "[C@@H]1(O)[C@@H](C)[C@@H](O)[C@H](O)[C@@H](O)[C@H]1O."
    "[C@@H]1(O)[C@H](C)[C@@H](O)[C@@H](O)[C@@H](O)[C@@H]1O."
    "O[C@H]1[C@H](O)[C@@H](C)[C@@H](O)[C@@H](O)[C@H]1O."
    "[C@@H]1(O)[C@H](C)[C@@H](O)[C@H](O)[C@@H](O)[C@H]1O"
    " |a:42,44,46,34,14,20,0,8,o1:36,40,25,26,28,30,32,16,22,2,&1:6|"
)


@pytest.mark.parametrize(
    "text, atoms, reordered, reordered_atoms",
    [
        # a ring carbon with its hydroxyl and an aromatic carbon, each alone:
        # the bonds left out count as hydrogens, so only the text's own
        # hydrogens and aromaticity tell them apart
        (
            "O=C(O)/C(=C\\c1ccco1)NC(=O)c1cccc2ccccc12",
            [3, 19],
            "c1cc2cccc(C(N/C(C(=O)O)=C/c3ccco3)=O)c2cc1",
            [0, 9],
        ),
        # a member of an "or" group and a methyl carbon, each alone, among
        # atoms left out that the ranking compared with them by their own
        # invariants, which left no consistent order
        (POLYOL_RINGS, [12, 15], POLYOL_RINGS_REORDERED, [29, 30]),
        # an "or" group whose one member held whole shares the group with
        # members whose bonds are cut: their tags, which the text leaves
        # out, read by the order of their neighbours
        (
            "[C@H]1(O)[C@@H](C)[C@@H](O)[C@H]1C.[C@@H]1(O)[C@H](C)[C@@H](O)[C@H]1C"
            " |o1:0,o2:4,8,10,14,&1:6,12|",
            [0, 4, 6, 7, 8, 12],
            "[C@H]1(O)[C@@H](C)[C@@H](O)[C@H]1C.C[C@H]1[C@@H](O)[C@H](C)[C@@H]1O"
            " |o1:0,o2:4,9,10,12,&1:6,14|",
            [0, 4, 6, 7, 10, 14],
        ),
        # the nitrogen of an azepane with its propyl chain and parts of the
        # ring, which the walk takes last as ring bonds of the molecule: the
        # chain and the ring's longer part looked alike to the ranking
        ("CCCN1CCCCCC1", [1, 2, 3, 4, 5, 9], "C1CCCCN(CCC)C1", [0, 4, 5, 6, 7, 9]),
        # two hydroxyl oxygens alone, one of them on antimony: the metal
        # left out brackets its neighbour's token
        ("OCC(O)C1O[Sb](O)(O)(O)OC1C(O)CO", [0, 8], "C(C1C(C(CO)O)O[Sb](O)(O)(O)O1)(CO)O", [9, 14]),
        # two phosphorus atoms alone, one of them with two double bonds left
        # out: its valence, past the default with a hydrogen, brackets it
        ("C[PH]C.C=[PH]=C", [1, 4], "C=[PH]=C.C[PH]C", [1, 4]),
        # mirror-image pieces whose centres share an "or" group with members
        # whose bonds are cut and which rank lowest: read against those, the
        # others read as they stood, one way in each reading of the group
        (
            "[CH2]1[C@H]([OH])[CH2][C@@H]([F])[C@H]([CH3])[CH2]1.[CH3][C@@H]([NH2])[C](=[O])[OH]"
            ".[CH2]1[C@@H]([OH])[CH2][C@@H]([F])[C@@H]([CH3])[CH2]1"
            ".[CH2]1[C@H]([OH])[CH2][C@H]([F])[C@H]([CH3])[CH2]1 |o1:1,4,10,16,25,28,o2:6,21|",
            [1, 4, 15, 16, 17, 18, 23, 24, 25, 26, 27, 32],
            "[C@H]1([F])[C@H]([CH3])[CH2][CH2][C@H]([OH])[CH2]1"
            ".[C@H]1([F])[CH2][C@H]([OH])[CH2][CH2][C@@H]1[CH3]"
            ".[CH2]1[C@H]([OH])[CH2][CH2][C@@H]([CH3])[C@@H]1[F].[NH2][C@H]([C]([OH])=[O])[CH3]"
            " |o1:2,16,o2:6,9,12,19,25,28|",
            [4, 5, 6, 7, 8, 9, 12, 18, 19, 20, 21, 22],
        ),
        # pieces of copies of one ring whose centres, all in one "and"
        # group, have two alike ends there: the group's members left out,
        # read in the atom order, told apart the choices between those ends
        (
            *CHLOROCYCLOBUTANOLS,
            "[C@H]1([Cl])[CH2][C@H]([OH])[CH2]1.[CH2]1[C@@H]([OH])[CH2][C@@H]1[Cl]"
            ".[CH2]1[C@@H]([Cl])[CH2][C@@H]1[OH].[Cl][C@@H]1[CH2][C@H]([OH])[CH2]1 |&1:0,3,7,10,13,16,19,21|",
            [0, 1, 2, 4, 5, 6, 8, 11, 12, 13, 15, 18, 20, 21, 22, 23],
        ),
        # the same, in an order in which the members left out, read by the
        # choices' ranked configurations, still told those choices apart
        (
            *CHLOROCYCLOBUTANOLS,
            "[C@@H]1([OH])[CH2][C@H]([Cl])[CH2]1.[C@H]1([Cl])[CH2][C@H]([OH])[CH2]1"
            ".[Cl][C@H]1[CH2][C@H]([OH])[CH2]1.[OH][C@H]1[CH2][C@H]([Cl])[CH2]1 |&1:0,3,6,9,13,15,19,21|",
            [0, 1, 2, 4, 5, 6, 7, 8, 10, 11, 12, 14, 16, 20, 21, 23],
        ),
        # pieces of two polyol chains whose centres share an "or" group with
        # centres left out: those read configurations against the
        # fragment's ranks, which the text does not show
        (
            "[CH3][CH2][C@@H]([OH])[C@@H]([Cl])[C@H]([OH])[CH]([OH])[OH]"
            ".[CH3][CH2][C@H]([OH])[C@@H]([Cl])[C@@H]([OH])[CH]([OH])[OH] |o1:2,4,6,13,15,17|",
            [0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21],
            "[C@H]([C@@H]([Cl])[C@H]([OH])[CH2][CH3])([CH]([OH])[OH])[OH]"
            ".[CH3][CH2][C@@H]([C@@H]([C@@H]([OH])[CH]([OH])[OH])[Cl])[OH] |o1:0,1,3,13,14,15|",
            [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 19, 20, 21],
        ),
        # opened pieces of a cis and a trans ring whose centres share an
        # "and" group with a ring partner left out: that partner, which the
        # text does not show, kept one piece's ring stereo as it stood
        (
            "[CH3][C@H]1[CH2][C@@H]([NH2])[CH2]1.[CH3][C@H]1[CH2][C@H]([NH2])[CH2]1 |&1:1,3,9|",
            [2, 3, 4, 5, 8, 9, 10, 11],
            "[C@H]1([NH2])[CH2][C@@H]([CH3])[CH2]1.[CH2]1[C@H]([NH2])[CH2][C@@H]1[CH3] |&1:0,7,10|",
            [0, 1, 2, 5, 6, 7, 8, 9],
        ),
        # a centre whose two ends are alike in the fragment: either mark
        # names it, and the ties between those ends fell to the atom order
        ("[CH3][CH2][C@@H]([NH2])[CH2][OH]", [1, 2, 3, 4], "[OH][CH2][C@@H]([CH2][CH3])[NH2]", [1, 2, 3, 5]),
        # the same centre in an "or" group with whole rings in other pieces:
        # written first, its mark decided how the group read
        (
            "[CH3][C@H]1[C@@H]([F])[C@H]([NH2])[C@@H]1[F].[CH3][C@H]1[C@H]([F])[C@H]([NH2])[C@H]1[F]"
            ".[CH3][C@H]1[C@@H]([F])[C@@H]([NH2])[C@H]1[F] |o1:1,2,4,6,9,10,12,14,18|",
            [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20],
            "[C@@H]1([CH3])[C@H]([F])[C@@H]([NH2])[C@H]1[F].[C@H]1([F])[C@@H]([NH2])[C@H]([F])[C@@H]1[CH3]"
            ".[NH2][C@H]1[C@@H]([F])[C@@H]([CH3])[C@@H]1[F] |o1:0,2,4,6,8,10,12,14,22|",
            [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 20, 22, 23],
        ),
        # two mirror-image rings in an "or" group with a member left out:
        # their ties take more choices than the ranking tries, and it tried
        # them in the atom order, so it stopped at another place in each
        (
            "[CH3][C@H]1[C@@H]([F])[C@H]([NH2])[C@@H]1[F].[CH3][C@H]1[C@H]([F])[C@H]([NH2])[C@H]1[F]"
            ".[CH3][C@H]([F])[CH2][CH3] |o1:1,2,4,6,9,10,12,14,17|",
            [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18],
            "[C@H]1([NH2])[C@@H]([F])[C@H]([CH3])[C@@H]1[F].[CH3][C@@H]1[C@@H]([F])[C@@H]([NH2])[C@@H]1[F]"
            ".[F][C@@H]([CH2][CH3])[CH3] |o1:0,2,4,6,9,10,12,14,17|",
            [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20],
        ),
        # single atoms of four chains, members of "or" groups with most of
        # their fellows left out: choices between the atoms left out, which
        # read nothing, used up the search, and the groups of alike members
        # were written in the atom order
        (
            "[CH3][O][C@@H]([NH2])[C@@H]([CH3])[CH2][C@@H]([F])[C@@H]([CH3])[Cl]"
            ".[CH3][O][C@@H]([NH2])[C@H]([CH3])[CH2][C@H]([F])[C@@H]([CH3])[Cl]"
            ".[CH3][O][C@H]([NH2])[C@@H]([CH3])[CH2][C@H]([F])[C@H]([CH3])[Cl]"
            ".[CH3][O][C@H]([NH2])[C@H]([CH3])[CH2][C@H]([F])[C@H]([CH3])[Cl]"
            " |o1:2,4,19,21,26,28,33,45,o2:7,16,40,43,o3:9,31,o4:38|",
            [0, 3, 9, 13, 15, 19, 32, 33, 36, 39, 43],
            "[CH2]([C@H]([C@@H]([O][CH3])[NH2])[CH3])[C@H]([C@H]([CH3])[Cl])[F]"
            ".[CH3][C@H]([CH2][C@@H]([C@H]([Cl])[CH3])[F])[C@H]([O][CH3])[NH2]"
            ".[CH3][C@H]([CH2][C@H]([F])[C@@H]([CH3])[Cl])[C@H]([NH2])[O][CH3]"
            ".[Cl][C@H]([CH3])[C@H]([F])[CH2][C@H]([C@H]([O][CH3])[NH2])[CH3]"
            " |o1:1,13,15,39,o2:7,8,16,25,29,32,42,43,o3:20,o4:27,37|",
            [3, 5, 7, 15, 22, 23, 28, 29, 37, 45, 46],
        ),
    ],
)
def test_fragment_texts_of_partial_selections_follow_no_atom_order(text, atoms, reordered, reordered_atoms):
    written = Molecule.from_smiles(text).to_fragment_cx_smiles(atoms)
    assert Molecule.from_smiles(reordered).to_fragment_cx_smiles(reordered_atoms) == written


def test_fragment_text_of_a_group_cut_by_the_selection_follows_no_reading():
    # The "and" group's members 0 and 12 lie in two copies; the selection
    # holds 12 whole and leaves 0 out, and another centre of the selection
    # has a bond cut: neither may decide how the group reads.
    text = "[C@@H]1(O)[C@@H](F)[C@H](F)[C@@H](O)1.[C@H]1(O)[C@@H](F)[C@H](F)[C@H](O)1 |o1:10,&2:0,12|"
    atoms = [3, 10, 12, 13, 14]
    assert len({Molecule.from_smiles(r).to_fragment_cx_smiles(atoms) for r in every_reading(text)}) == 1


def test_a_centre_kept_by_another_reading_keeps_its_hydrogen():
    # Each copy's middle centre is a centre only in some readings of the
    # groups of its ends; the reading taken clears one copy's and another
    # keeps it. The fragment writer wrote that one as "[C@@]", without its
    # hydrogen.
    text = "CO[C@H](O)[C@@H](O)[C@H](O)OC.CO[C@H](O)[C@@H](O)[C@H](O)OC |&2:2,&3:12|"
    m = Molecule.from_smiles(text)
    hydrogens = sorted(m.atom(i).total_hydrogens() for i in range(m.num_atoms()))
    for written in (m.to_cx_smiles(), fragment_text(text)):
        back = Molecule.from_smiles(written)
        assert sorted(back.atom(i).total_hydrogens() for i in range(back.num_atoms())) == hydrogens, written


def test_a_centre_kept_by_another_reading_keeps_its_group():
    # The middle centres read as none here and as centres once the group of
    # one end flips: the first copy's stays in the group across both copies.
    text = "CO[C@@H](O)[C@H](O)[C@H](O)OC.CO[C@@H](O)[C@H](O)[C@H](O)OC |&1:4,14,&2:6,&3:16|"
    assert Molecule.from_smiles(text).to_cx_smiles() == text


def test_a_centre_between_groups_keeps_its_mark():
    # Its ends may agree or not, flipped apart: the centre stays a centre.
    m = Molecule.from_smiles("C[C@H](F)C[C@@H](F)C[C@H](C)F |o1:1,o2:7|")
    assert m.atom(4).chiral_tag() == ChiralTag.CHI_TETRAHEDRAL_CW


def test_centres_between_groups_in_two_copies_keep_their_marks():
    # Each copy's middle centre is a centre in some readings of the groups,
    # one of which spans both copies, and none in others: no reading drops
    # one, and the text names the stereoisomers of every reading.
    text = "C[C@@H](N)[C@H](N)[C@H](N)C.C[C@@H](N)[C@H](N)[C@H](N)C |&1:1,13,&2:5|"
    for reading in every_reading(text):
        m = Molecule.from_smiles(reading)
        assert m.atom(3).chiral_tag() != ChiralTag.CHI_UNSPECIFIED, reading
        assert m.atom(11).chiral_tag() != ChiralTag.CHI_UNSPECIFIED, reading
        assert stereoisomers(m.to_cx_smiles()) == stereoisomers(text), reading


def test_groups_of_other_relative_configurations_write_other_texts():
    agreeing = Molecule.from_smiles("C[C@H](F)C[C@H](F)C[C@H](F)C |o1:1,4,7|").to_cx_smiles()
    disagreeing = Molecule.from_smiles("C[C@H](F)C[C@@H](F)C[C@H](F)C |o1:1,4,7|").to_cx_smiles()
    assert agreeing != disagreeing


# Pairs of writings and whether they name one molecule. Along a chain, like
# marks on two mirror-related centres make the meso form and unlike marks a
# chiral one, because the second centre's neighbours are listed from the
# other end.
@pytest.mark.parametrize(
    "first, second, same",
    [
        # meso forms with their marks inverted, and in another atom order
        ("OC(=O)[C@H](O)[C@H](O)C(=O)O", "OC(=O)[C@@H](O)[C@@H](O)C(=O)O", True),
        ("OC(=O)[C@H](O)[C@H](O)C(=O)O", "O[C@@H](C(=O)O)[C@H](O)C(=O)O", True),
        ("C[C@H](Br)[C@H](Br)C", "C[C@@H](Br)[C@@H](Br)C", True),
        ("C[C@H]1C[C@H]1C", "C[C@@H]1C[C@@H]1C", True),
        ("C[C@H]1CC[C@@H](C)CC1", "C[C@@H]1CC[C@H](C)CC1", True),
        # a pseudo-asymmetric middle centre between two mirror-related ends
        ("OC[C@H](O)[C@@H](O)[C@H](O)CO", "OC[C@@H](O)[C@H](O)[C@@H](O)CO", True),
        ("OC[C@@H](O)[C@H](O)[C@H](O)[C@@H](O)CO", "OC[C@H](O)[C@@H](O)[C@@H](O)[C@H](O)CO", True),
        # enantiomers of chiral diastereomers
        ("OC(=O)[C@H](O)[C@@H](O)C(=O)O", "OC(=O)[C@@H](O)[C@H](O)C(=O)O", False),
        ("C[C@H](Br)[C@@H](Br)C", "C[C@@H](Br)[C@H](Br)C", False),
        ("C[C@H]1C[C@@H]1C", "C[C@@H]1C[C@H]1C", False),
        ("OC[C@H](O)[C@@H](O)[C@H](O)[C@H](O)CO", "OC[C@@H](O)[C@H](O)[C@@H](O)[C@@H](O)CO", False),
        # meso against chiral diastereomer; cis against trans on a ring
        ("OC(=O)[C@H](O)[C@H](O)C(=O)O", "OC(=O)[C@H](O)[C@@H](O)C(=O)O", False),
        ("C[C@H]1C[C@H]1C", "C[C@H]1C[C@@H]1C", False),
        ("C[C@H]1CC[C@@H](C)CC1", "C[C@H]1CC[C@H](C)CC1", False),
    ],
)
def test_one_molecule_one_canonical_text(first, second, same):
    a, b = canonical(first), canonical(second)
    assert (a == b) is same, (a, b)
    for text in (a, b):
        assert canonical(text) == text
        assert {canonical(t) for t in Molecule.from_smiles(text).to_random_smiles(8, 5)} == {text}


# Ring stereo where inverting every ring-stereo centre is not a symmetry: the
# bridge carbon between the two bridgeheads is pseudo-asymmetric, and the
# tie between the bridgeheads' ring neighbours must be broken by the
# bridgeheads' handedness for the canonical text to read back to itself.
# Cages whose bridging atoms are ring stereo tie branches that only the ring
# stereo tells apart; the first text written is the one every atom order
# reads back to.
@pytest.mark.parametrize(
    "smiles",
    [
        "C[C@]12CNC[C@](C)(CNC1)[C@H]2O",
        "C[C@]12CNC[C@](C)(CNC1)[C@@H]2O",
        "C[C@@]12CNC[C@](C)(CNC1)[C@H]2O",
        "O[C@H]1[C@@H]2CC[C@@H]1CC2",
        "O[C@H]1[C@@H]2C[C@H]3C[C@H]1C[C@](O)(C3)C2",
        "F[C@@H]1[C@@H]2[C@H](F)[C@H]3[C@@H](F)[C@H]1[C@H]2[C@H]3F",
        # Cages whose centres only relate to one another: the mirror image
        # ranks its atoms otherwise, and both write one text.
        "COc1cccc(N2CCN([C@H]3[C@@H]4C[C@H]5C[C@@H](C4)C[C@H]3C5)CC2)c1",
        "Cc1ccc2c(c1)[C@]1(C(=O)N2C)[N@@]2C[C@]3(C)C[N@@]1C[C@](C)(C2)C3=O",
    ],
)
def test_bridged_ring_stereo_is_a_fixed_point(smiles):
    text = canonical(smiles)
    assert canonical(text) == text
    assert {canonical(t) for t in Molecule.from_smiles(text).to_random_smiles(8, 5)} == {text}


# The same cages with some of their centres in an enhanced-stereo group: the
# group keeps its members when every centre is inverted, so the CX text is
# chosen the same way and reads back to itself.
@pytest.mark.parametrize(
    "text",
    [
        "C1[C@H]2C[C@H]3C[C@H]1OP(O2)O3 |a:5,3|",
        "C1[C@H]2C[C@H]3C[C@H]1OP(O2)O3 |a:1|",
        "C1[C@H]2C[C@H]3C[C@H]1CC(O2)C3 |a:1|",
        "C1[C@H]2C[C@H]3C[C@H]1OP(O2)O3 |o1:1|",
    ],
)
def test_grouped_cage_stereo_is_a_fixed_point(text):
    written = Molecule.from_smiles(text).to_cx_smiles()
    assert Molecule.from_smiles(written).to_cx_smiles() == written


# Ring stereo on a molecule that keeps its hydrogens as atoms is written with
# them: the text stands for the molecule written, not for the one its reading
# with hydrogen removal would give.
def test_ring_stereo_with_hydrogen_atoms_keeps_them():
    keep_hs = brevantis.SmilesParseParams(remove_hs=False)
    m = Molecule.from_smiles_with_params("[H][C@@]12CCCC[C@@]1([H])CCCC2", keep_hs)
    text = m.to_smiles()
    assert text == "[H][C@]12CCCC[C@]1([H])CCCC2"
    again = Molecule.from_smiles_with_params(text, keep_hs)
    assert again.num_atoms() == m.num_atoms() == 12
    assert again.to_smiles() == text
    assert canonical(text) == canonical("C1CC[C@H]2CCCC[C@@H]2C1")


def test_both_texts_of_a_bridged_cage_give_one_canonical_text():
    # The two differ only at the bridging carbon, which swapping the
    # bridgeheads turns into each other.
    assert canonical("C[C@]12CNC[C@](C)(CNC1)[C@H]2O") == canonical("C[C@]12CNC[C@](C)(CNC1)[C@@H]2O")


# Thousands of atoms with hundreds of E/Z bonds, written as they always have
# been (the digests of the texts): chains, rings, conjugated bonds sharing a
# single bond, a trisubstituted end, crossed branches and both
# configurations in one chain.
@pytest.mark.parametrize(
    "unit, count, digest",
    [
        ("CC/C=C/C", 500, "0896fd5da980e396"),
        ("CC/C=C\\C", 500, "ab21549310b92096"),
        ("C1CC1C/C=C/C", 300, "77b3c6688fe5e56e"),
        ("C/C=C/C=C/C", 400, "ad340339602e5f36"),
        ("CC/C(C)=C/C", 400, "c9f8672c58577612"),
        ("C/C=C\\C(/C=C/C)", 300, "f814050702840588"),
        ("CC/C=C/CCC/C=C\\C", 250, "4f00be49620a34bc"),
    ],
)
def test_long_molecules_with_many_double_bonds_write_their_known_text(unit, count, digest):
    text = canonical(unit * count)
    assert hashlib.sha256(text.encode()).hexdigest()[:16] == digest


# Non-tetrahedral centres whose alike ligands can trade places: each
# arrangement has several numbers, and every atom order writes the same one.
# The cis and trans forms stay apart.
@pytest.mark.parametrize(
    "smiles",
    [
        "Cl[Pt@SP1](Cl)([NH3])[NH3]",
        "Cl[Pt@SP2](Cl)([NH3])[NH3]",
        "F[Pt@SP1](F)(Cl)Cl",
        "[H][Pt@SP2](Cl)(Cl)Cl",
        "C[Co@TB3]C",
        "C[Co@TB3](C)(C)(C)C",
        "C[Co@TB7](F)(C)(C)F",
        "F[Co@OH2](F)(F)(Cl)(Cl)Cl",
        "F[Co@OH8](F)(F)(Cl)(Cl)Cl",
    ],
)
def test_alike_ligands_of_a_shape_give_one_text(smiles):
    m = Molecule.from_smiles(smiles)
    text = m.to_smiles()
    assert canonical(text) == text
    assert {canonical(t) for seed in range(1, 9) for t in m.to_random_smiles(6, seed)} == {text}


def test_cis_and_trans_shapes_stay_apart():
    assert canonical("Cl[Pt@SP1](Cl)([NH3])[NH3]") != canonical("Cl[Pt@SP2](Cl)([NH3])[NH3]")
    assert canonical("F[Co@OH2](F)(F)(Cl)(Cl)Cl") != canonical("F[Co@OH8](F)(F)(Cl)(Cl)Cl")
    assert canonical("[H][Pt@SP1](Cl)(Cl)Cl") == canonical("[H][Pt@SP2](Cl)(Cl)Cl")
