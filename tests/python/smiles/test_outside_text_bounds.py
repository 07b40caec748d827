"""Outside text is bounded in cost: deep nesting is refused without work that
grows with its square, writers grow with what they write, and when memory
runs out the MemoryError says which reader ran out."""

import json
import os
import subprocess
import sys
import textwrap

import pytest

from brevantis import Molecule, SmilesWriteParams


def run_capped(body, headroom_mb):
    """Runs `body` in an interpreter whose address space may grow by
    `headroom_mb` past what it holds once the module is loaded; returns what
    the body printed as JSON."""
    script = textwrap.dedent("""
        import json, resource, brevantis
        brevantis.Molecule.from_smiles("CCO").to_smiles()
        brevantis.parse_smarts("[$(CO)]C")
        with open("/proc/self/statm") as statm:
            held = int(statm.read().split()[0]) * resource.getpagesize()
        cap = held + {headroom} * 2**20
        resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
    """).format(headroom=headroom_mb) + textwrap.dedent(body)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr[-2000:]
    return json.loads(done.stdout)


# AddressSanitizer ends the process on a failed allocation instead of letting
# it throw, so the out-of-memory path can only be seen in an ordinary build.
under_address_sanitizer = pytest.mark.skipif(
    "libasan" in os.environ.get("LD_PRELOAD", ""),
    reason="the address sanitizer aborts on a failed allocation")


@under_address_sanitizer
def test_running_out_of_memory_names_the_reader():
    # Ten million atoms' worth of text in a few hundred megabytes.
    outcome = run_capped("""
        text = "C" * (10 * 2**20)
        readers = {
            "from_smiles": lambda: brevantis.Molecule.from_smiles(text),
            "parse_smarts": lambda: brevantis.parse_smarts(text),
            "parse_smirks": lambda: brevantis.parse_smirks(text + ">>C"),
            "reaction_from_smirks": lambda: brevantis.reaction_from_smirks(text + ">>C"),
        }
        seen = {}
        for name, read in readers.items():
            try:
                read()
                seen[name] = "read"
            except MemoryError as e:
                seen[name] = str(e)
        print(json.dumps(seen))
    """, headroom_mb=300)
    # reaction_from_smirks is Reaction.from_smirks under a module-level name.
    assert outcome == {
        "from_smiles": "out of memory in from_smiles",
        "parse_smarts": "out of memory in parse_smarts",
        "parse_smirks": "out of memory in parse_smirks",
        "reaction_from_smirks": "out of memory in from_smirks",
    }


@under_address_sanitizer
def test_long_query_chains_are_read_in_a_few_hundred_bytes_per_byte():
    # A query atom, its bond and its neighbours once took over 350 bytes per
    # byte of "C" chain; this headroom holds a MiB of chain only when they
    # take much less.
    outcome = run_capped("""
        side = "C" * 2**20
        seen = {}
        for name, read in (("parse_smarts", lambda: brevantis.parse_smarts(side)),
                           ("parse_smirks", lambda: brevantis.parse_smirks(side[: 2**19] + ">>" + side[: 2**19]))):
            try:
                seen[name] = read().num_atoms() if name == "parse_smarts" else "read"
            except MemoryError as e:
                seen[name] = str(e)
            read = None
        print(json.dumps(seen))
    """, headroom_mb=320)
    assert outcome == {"parse_smarts": 2**20, "parse_smirks": "read"}


@under_address_sanitizer
@pytest.mark.parametrize("unit, headroom_mb", [("C1CC1.", 210), ("C(C1CCC2(CC1)CC1CCCCC1C2)", 250)],
                         ids=["fragments", "rings"])
def test_many_small_rings_are_read_in_little_more_than_their_rows(unit, headroom_mb):
    # Two MiB of text. Ring closures and fragment starts were once kept on
    # the atoms past the parse, and every bond's order list took an
    # allocation of its own: the read then needed over 640 MiB. Later, a
    # record per ring digit carrying a whole bond, and the parser's items
    # held while rings were resolved, took the fragments 240 MiB and the
    # rings 270; the query itself holds about 165 and 220.
    outcome = run_capped("""
        text = {unit!r} * (2 * 2**20 // len({unit!r})) + "C"
        try:
            seen = brevantis.parse_smarts(text).num_atoms()
        except MemoryError as e:
            seen = str(e)
        print(json.dumps(seen))
    """.format(unit=unit), headroom_mb=headroom_mb)
    assert outcome == unit.count("C") * (2 * 2**20 // len(unit)) + 1


def test_deep_recursive_smarts_is_refused_in_little_memory():
    # A hundred thousand nested "$(": each level's text holds all deeper
    # ones, and copies of them would take tens of gigabytes.
    outcome = run_capped("""
        depth = 100000
        text = "[$(" * depth + "C" + ")]" * depth
        seen = []
        for read in (lambda: brevantis.parse_smarts(text), lambda: brevantis.parse_smirks(text + ">>C"),
                     lambda: brevantis.reaction_from_smirks(text + ">>C")):
            try:
                read()
                seen.append("read")
            except Exception as e:
                seen.append(type(e).__name__ + ": " + str(e))
        print(json.dumps(seen))
    """, headroom_mb=200)
    assert len(outcome) == 3
    for seen in outcome:
        assert "recursive SMARTS nesting is deeper than 256 levels" in seen, seen


@pytest.mark.parametrize("text", [
    "C" + "C(C1CC1)" * 30000 + "C",
    "[13CH3]" + "C1CC1[13CH2]" * 20000,
], ids=["branches_and_rings", "brackets_and_rings"])
def test_long_texts_are_written_whole(text):
    # The writer makes room as it goes; every kind of item crosses the
    # points where it grows.
    assert Molecule.from_smiles(text).to_smiles_with_params(SmilesWriteParams(canonical=False)) == text


def centres(k):
    return ",".join(str(4 * i + 1) for i in range(k))


# A mixture of k copies of one component with stereo, with its extension
# block. Checked by hand on three copies, the writer gives the text back:
# each copy as written alone, the groups numbered in turn.
MIXTURES = {
    "centres": ("C[C@H](F)Cl", lambda k: ""),
    "one_or_group": ("C[C@H](F)Cl", lambda k: f" |o1:{centres(k)}|"),
    "and_group_each": ("C[C@H](F)Cl", lambda k: " |" + ",".join(f"&{i + 1}:{4 * i + 1}" for i in range(k)) + "|"),
    "cis_trans": ("C/C=C/C", lambda k: ""),
    "ring_stereo": ("C[C@H]1CC[C@@H](C)CC1", lambda k: ""),
}


@pytest.mark.parametrize("shape", sorted(MIXTURES))
def test_mixtures_of_many_components_are_written_as_each_alone(shape):
    component, block = MIXTURES[shape]
    k = 3000
    smiles = ".".join([component] * k)
    molecule = Molecule.from_smiles(smiles + block(k))
    assert molecule.to_cx_smiles() == smiles + block(k)
    assert molecule.to_smiles() == smiles


BENCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "bench")


@under_address_sanitizer
@pytest.mark.parametrize("reader", ["smiles", "cxsmiles", "smarts", "smirks", "mol", "mol2", "xyz", "pdb", "mmcif",
                                    "inchi"])
def test_every_reader_reads_each_shape_in_two_gigabytes(reader):
    # The texts of the reader memory benchmark, a tenth of their size there:
    # a chain, many fragments, ring-rich and branch-rich molecules, each
    # read whole under an address space of 2 GB.
    script = textwrap.dedent("""
        import json, resource, sys
        sys.path.insert(0, {bench!r})
        import reader_texts
        cap = 2 * 2**30
        resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
        read = {{}}
        for shape in reader_texts.SHAPES:
            text = reader_texts.reader_text({reader!r}, shape, 2**20)
            result = reader_texts.read({reader!r}, text)
            read[shape] = len(text) > 2**10 and result is not None
            del text, result
        print(json.dumps(read))
    """).format(bench=BENCH, reader=reader)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr[-2000:]
    assert json.loads(done.stdout) == {shape: True for shape in ("chain", "fragments", "rings", "branches")}


# One molecule of four MiB of text, and the address space its read may
# take beyond the text, in MiB. A ring-rich molecule has possible stereo
# centres along its whole length, so that perception ranks all its atoms at
# once; a branch-rich one has centres whose neighbours tie, so that the
# ranking's inputs are read and kept for later. The read keeps about 130
# and 60 bytes per input byte; the ranking's working rows and its inputs,
# held twice while they were packed, once added about 40 and 12, and these
# headrooms hold the reads only when they add much less.
LARGE_MOLECULE_HEADROOM_MB = {"rings": 660, "branches": 278}


@under_address_sanitizer
@pytest.mark.parametrize("shape", sorted(LARGE_MOLECULE_HEADROOM_MB))
def test_a_large_molecule_is_read_in_little_more_than_it_keeps(shape):
    outcome = run_capped("""
        import sys
        sys.path.insert(0, {bench!r})
        import reader_texts
        text = reader_texts.reader_text("smiles", {shape!r}, 4 * 2**20)
        try:
            seen = brevantis.Molecule.from_smiles(text).num_atoms() == text.count("C")
        except MemoryError as e:
            seen = str(e)
        print(json.dumps(seen))
    """.format(bench=BENCH, shape=shape), headroom_mb=LARGE_MOLECULE_HEADROOM_MB[shape])
    assert outcome is True


@under_address_sanitizer
def test_a_long_ladder_of_fused_rings_is_read_in_two_gigabytes():
    # One ring system of 75,000 four-rings, its ring closures numbered after
    # its chain bonds under two labels, so that each ring's bonds lie in
    # three stretches far apart. Every four-ring is a relevant cycle; none
    # of the longer cycles around several of them is.
    script = textwrap.dedent("""
        import json, resource, sys
        sys.path.insert(0, {bench!r})
        from fingerprint_memory import ladder
        cap = 2 * 2**30
        resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
        import brevantis
        m = brevantis.Molecule.from_smiles(ladder(150_000))
        print(json.dumps([m.num_atoms(), m.num_rings()]))
    """).format(bench=BENCH)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr[-2000:]
    assert json.loads(done.stdout) == [150_000, 74_999]
