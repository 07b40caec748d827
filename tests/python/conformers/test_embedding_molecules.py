"""Conformers of real molecules: every preset keeps the stereo it is given,
a seed reproduces its conformers on any number of threads, and the runs that
cannot embed say so."""

import subprocess
import sys
import textwrap

import numpy as np
import pytest

import brevantis as bv

PRESETS = ["dg", "kdg", "etdg", "etdg_v2", "etkdg", "etkdg_v2", "etkdg_v3", "sr_etkdg_v3"]
MOLECULES = {
    "ethanol": "CCO",
    "R centre": "F[C@H](Cl)C(=O)O",
    "S centre": "F[C@@H](Cl)C(=O)O",
    "two centres": "C[C@H]1CC[C@@H](C)C[C@H]1O",
    "E alkene": "C/C=C/CC",
    "Z alkene": "C/C=C\\CC",
    "cyclohexane": "C1CCCCC1",
    "macrocycle": "C1CCCCCCCCCCCCC1",
}

# Paclitaxel, a taxane of 113 atoms with its hydrogens.
TAXANE = ("CC1=C2[C@H](C(=O)[C@@]3([C@H](C[C@@H]4[C@]([C@H]3[C@@H]([C@@](C2(C)C)(C[C@@H]1OC(=O)[C@@H]"
          "([C@H](C5=CC=CC=C5)NC(=O)C6=CC=CC=C6)O)O)OC(=O)C7=CC=CC=C7)(CO4)OC(=O)C)O)C)OC(=O)C")
# Molecules whose refinement once refused every conformer: the strain of
# linear triple-bond angles in a ring, and a triaziridine cage once taken
# for aromatic, whose nitrogens then had to be planar.
MUST_EMBED = {
    "cyclooctyne": "C1CCC#CCCC1",
    "cyclodecadiyne": "C1CC#CCCCC#CC1",
    "diazacyclodecadiyne": "CN1CC#CCN(C)CC#CC1",
    "triaziridine cage": "CC(=O)O[C@H]1[C@H]2[C@@H](OC(C)=O)[C@H]3[C@@H](OC(C)=O)[C@@H]1n1n2n13",
    "taxane": TAXANE,
}


def preset(name, **fields):
    params = getattr(bv.EmbedParams, name)()
    params.random_seed = 42
    for key, value in fields.items():
        setattr(params, key, value)
    return params


def dihedral(x, a, b, c, d):
    n1, n2 = np.cross(x[b] - x[a], x[c] - x[b]), np.cross(x[c] - x[b], x[d] - x[c])
    return np.degrees(np.arccos(np.clip(n1 @ n2 / np.linalg.norm(n1) / np.linalg.norm(n2), -1, 1)))


def stereo_from_structure(smiles, rows):
    """The canonical SMILES of the same atoms, told only their coordinates."""
    flat = bv.Molecule.from_smiles(smiles.replace("@", "")).with_hydrogens()
    flat.add_3d_conformer_(rows.tolist())
    return flat.with_chiral_tags_from_structure().without_hydrogens().to_smiles()


@pytest.mark.parametrize("name", PRESETS)
def test_every_preset_embeds_the_stereo_it_is_given(name):
    for label, smiles in MOLECULES.items():
        molecule = bv.Molecule.from_smiles(smiles).with_hydrogens()
        result = molecule.with_3d_conformers_result_with_params(2, preset(name))
        assert result.conf_ids() == [0, 1], label
        embedded = result.molecule()
        for conf in embedded.conformers_3d():
            x = embedded.coordinates_3d(conf.id())
            for bond in embedded.bonds():
                length = np.linalg.norm(x[bond.begin()] - x[bond.end()])
                assert 0.9 < length < 2.0, (label, length)
            if "@" in smiles:
                assert stereo_from_structure(smiles, x) == bv.Molecule.from_smiles(smiles).to_smiles(), label
            if "/" in smiles:
                cis = dihedral(x, 0, 1, 2, 3) < 90
                assert cis == ("\\" in smiles), label


def angle(x, a, b, c):
    u, v = x[a] - x[b], x[c] - x[b]
    return np.degrees(np.arccos(np.clip(u @ v / np.linalg.norm(u) / np.linalg.norm(v), -1, 1)))


@pytest.mark.parametrize("label", MUST_EMBED)
def test_hard_molecules_embed_with_the_defaults(label):
    smiles = MUST_EMBED[label]
    molecule = bv.Molecule.from_smiles(smiles).with_hydrogens()
    result = molecule.with_3d_conformers_result_with_params(3, preset("etkdg_v3", track_failures=True))
    assert result.conf_ids() == [0, 1, 2], result.params().failures
    embedded = result.molecule()
    neighbours = {}
    for bond in embedded.bonds():
        neighbours.setdefault(bond.begin(), []).append(bond.end())
        neighbours.setdefault(bond.end(), []).append(bond.begin())
    triple = [(b.begin(), b.end()) for b in embedded.bonds() if b.order_name() == "TRIPLE"]
    for conf in embedded.conformers_3d():
        x = embedded.coordinates_3d(conf.id())
        for bond in embedded.bonds():
            assert 0.9 < np.linalg.norm(x[bond.begin()] - x[bond.end()]) < 1.8, label
        # Each triple bond stays straight at both ends.
        for ends in triple:
            for centre, partner in (ends, ends[::-1]):
                for outer in neighbours[centre]:
                    if outer != partner:
                        assert angle(x, outer, centre, partner) > 170, label
        if "@" in smiles:
            assert stereo_from_structure(smiles, x) == bv.Molecule.from_smiles(smiles).to_smiles(), label


@pytest.mark.parametrize("smiles", ["O.O.O." + TAXANE, TAXANE + ".O.O.O"], ids=["water first", "water last"])
def test_a_hydrate_embeds_whichever_fragment_comes_first(smiles):
    # Twenty conformers of one run: seeds 1 to 20. Each fragment takes its
    # own number of attempts, ten per atom; the record keeps the last one's.
    molecule = bv.Molecule.from_smiles(smiles).with_hydrogens()
    result = molecule.with_3d_conformers_result_with_params(20, preset("etkdg_v3", random_seed=1, num_threads=4))
    assert result.conf_ids() == list(range(20))
    assert result.params().max_iterations == (30 if smiles.endswith("O") else 1130)


def test_a_seed_gives_the_same_conformers_on_any_thread_count():
    molecule = bv.Molecule.from_smiles("OCC(C)C[C@H](N)CC=C").with_hydrogens()

    def coordinates(threads):
        m = molecule.with_3d_conformers_with_params(5, preset("etkdg_v3", num_threads=threads))
        return [m.coordinates_3d(c.id()) for c in m.conformers_3d()]

    one, four = coordinates(1), coordinates(4)
    assert len(one) == 5
    assert all(np.array_equal(a, b) for a, b in zip(one, four))
    assert all(np.array_equal(a, b) for a, b in zip(one, coordinates(1)))
    assert not np.array_equal(one[0], one[1])


def test_impossible_starts_are_counted_and_random_boxes_take_over():
    # No metric-matrix start can pass with num_zero_fail 0: each conformer
    # counts its four failed starts and is then started from random boxes.
    params = preset("dg", num_zero_fail=0, max_iterations=4, track_failures=True)
    molecule = bv.Molecule.from_smiles("CCO").with_hydrogens()
    result = molecule.with_3d_conformers_result_with_params(3, params)
    assert (result.conf_ids(), result.generated_count(), result.molecule().num_3d_conformers()) == ([0, 1, 2], 3, 3)
    assert result.params().failures[0] == 12
    # Without a box to draw in, nothing is left to start from.
    params.box_size_mult = 0.0
    single = molecule.with_3d_conformer_result_with_params(params)
    assert (single.conf_id(), single.ok()) == (-1, False)
    assert single.params().failures == [4] + [0] * 14


def test_a_large_peptide_embeds_with_the_defaults():
    # 203 atoms: almost no draw of distances between the bounds gives a
    # metric-matrix start, so the conformer comes from random boxes.
    smiles = "N[C@@H](C)C(=O)" * 20 + "O"
    params = bv.EmbedParams()
    params.random_seed = 7
    molecule = bv.Molecule.from_smiles(smiles).with_hydrogens()
    result = molecule.with_3d_conformer_result_with_params(params)
    assert result.ok() and result.conf_id() == 0
    x = result.molecule().coordinates_3d(0)
    bonded = set()
    for bond in molecule.bonds():
        bonded.add((min(bond.begin(), bond.end()), max(bond.begin(), bond.end())))
        assert 0.9 < np.linalg.norm(x[bond.begin()] - x[bond.end()]) < 1.7
    heavy = [a.id() for a in molecule.atoms() if a.atomic_number() > 1]
    gaps = [np.linalg.norm(x[i] - x[j]) for n, i in enumerate(heavy) for j in heavy[n + 1:] if (i, j) not in bonded]
    assert min(gaps) > 2.0  # no chain runs through another
    assert stereo_from_structure(smiles, x) == bv.Molecule.from_smiles(smiles).to_smiles()


def test_impossible_stereo_gives_no_conformer_and_counts_why():
    # Both bridgeheads of a bicyclo[2.2.2]octane: one pair of labels fits
    # the cage, the other cannot.
    possible, impossible = "C[C@]12CC[C@](C)(CC1)C2", "C[C@]12CC[C@@](C)(CC1)C2"
    params = preset("etkdg_v3", max_iterations=30, track_failures=True)
    fits = bv.Molecule.from_smiles(possible).with_hydrogens().with_3d_conformers_result_with_params(2, params)
    assert fits.conf_ids() == [0, 1]
    refused = bv.Molecule.from_smiles(impossible).with_hydrogens().with_3d_conformers_result_with_params(2, params)
    assert refused.conf_ids() == [] and refused.molecule().num_3d_conformers() == 0
    failures = refused.params().failures
    assert sum(failures) == 60  # every iteration of both conformers failed, each once
    assert failures[2] + failures[3] + failures[6] + failures[7] + failures[10] > 0  # for its stereo


def test_a_timeout_reports_the_failure_id():
    params = preset("dg", timeout=1, track_failures=True)
    # Far more conformers than one second embeds.
    result = bv.Molecule.from_smiles("CCO").with_hydrogens().with_3d_conformers_result_with_params(50000, params)
    assert result.conf_ids() == [-1]
    assert result.generated_count() == 0
    assert result.molecule().num_3d_conformers() == 0
    assert result.params().failures[11] >= 1


def test_pruning_keeps_conformers_that_differ():
    molecule = bv.Molecule.from_smiles("CCO").with_hydrogens()
    # Over the three heavy atoms every ethanol conformer is the same.
    pruned = molecule.with_3d_conformers_result_with_params(5, preset("etkdg_v3", prune_rms_thresh=0.5))
    assert pruned.conf_ids() == [0]
    butanol = bv.Molecule.from_smiles("CCCCCCO").with_hydrogens()
    kept = butanol.with_3d_conformers_result_with_params(6, preset("etkdg_v3", prune_rms_thresh=0.01))
    assert kept.conf_ids() == list(range(6))
    few = butanol.with_3d_conformers_result_with_params(6, preset("etkdg_v3", prune_rms_thresh=1.5))
    assert 1 <= few.generated_count() < 6 and few.conf_ids() == list(range(few.generated_count()))


def test_the_coordinate_map_holds_its_atoms():
    placed = {0: (0.0, 0.0, 0.0), 1: (1.52, 0.0, 0.0), 2: (2.05, 1.42, 0.0)}
    molecule = bv.Molecule.from_smiles("CCO").with_hydrogens()
    for random in (False, True):
        m = molecule.with_3d_conformers_with_params(2, preset("etkdg_v3", coord_map=placed, use_random_coords=random))
        assert m.num_3d_conformers() == 2
        for conf in m.conformers_3d():
            x = m.coordinates_3d(conf.id())
            for a in placed:
                for b in placed:
                    want = np.linalg.norm(np.subtract(placed[a], placed[b]))
                    assert abs(np.linalg.norm(x[a] - x[b]) - want) < 0.1
            if random:
                assert np.array_equal(x[:3], np.array(list(placed.values())))
    with pytest.raises(bv.OperationError, match="coordMap atom index is out of range"):
        molecule.with_3d_conformer_with_params(preset("dg", coord_map={9: (0, 0, 0)}))


@pytest.mark.parametrize("smiles", ["CCO.CCO", "CC(=O)[O-].[Na+]"], ids=["two ethanols", "sodium acetate"])
def test_a_coordinate_map_ignored_for_fragments_places_no_atom(smiles):
    # Fragments are embedded one by one, so the map's atom indices cannot
    # name their atoms: random starts neither place nor fix any atom by it.
    placed = {0: (10.0, 10.0, 10.0), 1: (11.5, 10.0, 10.0)}
    molecule = bv.Molecule.from_smiles(smiles).with_hydrogens()
    result = molecule.with_3d_conformers_result_with_params(
        2, preset("etkdg_v3", coord_map=placed, use_random_coords=True))
    assert result.conf_ids() == [0, 1]
    assert result.params().coord_map == {key: list(xyz) for key, xyz in placed.items()}
    embedded = result.molecule()
    for conf in embedded.conformers_3d():
        x = embedded.coordinates_3d(conf.id())
        for xyz in placed.values():
            assert not (x == xyz).all(axis=1).any()


def test_custom_pairs_act_on_the_atoms_they_name_in_each_fragment():
    # Butanol's C1 and O (atoms 1 and 5, its own points 0 and 4) pushed apart;
    # the water before it (atoms 0, 6 and 7) is embedded on its own, where the
    # pair does not reach.
    molecule = bv.Molecule.from_smiles("O.CCCCO").with_hydrogens()
    free = molecule.with_3d_conformer_with_params(preset("etkdg_v3")).coordinates_3d(0)
    pushed = molecule.with_3d_conformer_with_params(preset("etkdg_v3", cpci={(1, 5): 5.0})).coordinates_3d(0)
    assert np.linalg.norm(pushed[1] - pushed[5]) > np.linalg.norm(free[1] - free[5]) + 1.0
    assert np.array_equal(pushed[[0, 6, 7]], free[[0, 6, 7]])


def test_an_interrupt_stops_the_run_and_gives_the_handler_back():
    # The signal comes from another process after a delay; on a loaded
    # machine it can land before the run has started, where Python raises it
    # with no cause. Such a run says nothing about the embedding: try again.
    # A process started in the background of a shell inherits the signal
    # ignored, so the script sets the interpreter's own handler first.
    script = textwrap.dedent("""
        import os, signal, subprocess
        signal.signal(signal.SIGINT, signal.default_int_handler)
        import brevantis as bv
        m = bv.Molecule.from_smiles("CCCCO").with_hydrogens()
        params = bv.EmbedParams.dg()
        params.random_seed = 1
        try:
            subprocess.Popen(["sh", "-c", f"sleep 1; kill -INT {os.getpid()}"])
            m.with_3d_conformers_with_params(1000000, params)
            print("finished")
        except KeyboardInterrupt as stop:
            print("interrupted:", stop.__cause__)
        print(signal.getsignal(signal.SIGINT) is signal.default_int_handler)
    """)
    for _ in range(3):
        run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
        if run.stdout.splitlines() != ["interrupted: None", "True"]:
            break
    assert run.stdout.splitlines() == [
        "interrupted: conformer operation failed: Interrupted, cancelling conformer generation", "True"]
