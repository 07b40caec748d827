"""Peak memory of reading and writing one very long SMILES.

For a molecule of n atoms (n = 1 Mi and 5 Mi by default) it reports, in a
fresh interpreter per size: the peak resident memory `Molecule.from_smiles`
adds per input byte, what the molecule it made holds per atom, and the peak
`to_smiles()` adds per atom beyond the molecule (its output included). Peaks
are the kernel's high-water mark, reset before each call. The molecule is a
chain "C" * n unless `--shape` names another: one ring, a branched chain
"CC(C)" repeated, a chain whose atoms each carry a decalin,
cyclopropanes joined by two-atom chains, or a ladder of fused four-rings
(one ring system of the whole molecule; sizes of a tenth of a Mi and less
show its growth). For shapes
other than the chain the written text's digest is printed, so that two
builds' outputs compare.

    python bench/long_smiles_memory.py [--shape SHAPE] [MIB ...]
    python bench/long_smiles_memory.py --compare DIR [--shape SHAPE] [MIB ...]
        # the module installed in DIR (put first on the module path) and
        # this interpreter's own, in turns, in one run

With `--readers` it measures every reader instead (SMILES, CXSMILES, SMARTS,
SMIRKS, MOL, Mol2, XYZ, PDB, mmCIF, InChI) on texts of MIB MiB (10 by
default) in four shapes (bench/reader_texts.py says how each text is
made): the peak resident memory the read adds per input byte, and what the
result it made holds, per input byte and per atom. Each text is written in
one interpreter and read in a fresh one, so that neither its making nor
another read counts.

    python bench/long_smiles_memory.py --readers [--reader NAME] [--shape SHAPE] [MIB]
    python bench/long_smiles_memory.py --compare DIR --readers ...
"""

import gc
import hashlib
import os
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import reader_texts  # noqa: E402
from build_compare import measured_builds  # noqa: E402
from fingerprint_memory import ladder  # noqa: E402
from process_memory import reset_peak, status  # noqa: E402


# Each shape's text for about n atoms.
SHAPES = {
    "chain": lambda n: "C" * n,
    "ring": lambda n: "C1" + "C" * (n - 2) + "C1",
    "branched": lambda n: "CC(C)" * (n // 3),
    "decalins": lambda n: "C(C1CCC2CCCCC2C1)" * (n // 11),
    "cyclopropanes": lambda n: "C1CC1CC" * (n // 5),
    "ladder": ladder,
}


def measure(shape, n):
    from brevantis import Molecule

    text = SHAPES[shape](n)
    atoms = text.count("C")
    Molecule.from_smiles("CCO").to_smiles()
    gc.collect()
    reset_peak()
    before = status("VmRSS:")
    m = Molecule.from_smiles(text)
    parse_peak = status("VmHWM:")
    gc.collect()
    reset_peak()
    held = status("VmRSS:")
    try:
        out = m.to_smiles()
    except ValueError as e:
        # A ladder's canonical walk can hold more ring closures open than
        # SMILES allows; the failure is its written form.
        out = type(e).__name__
    write_peak = status("VmHWM:")
    if shape == "chain" and out != text:
        raise SystemExit("to_smiles changed the chain")
    digest = hashlib.sha256(out.encode()).hexdigest()[:16]
    print((parse_peak - before) / len(text), (held - before) / atoms, (write_peak - held) / atoms, digest)


def write_text(reader, shape, size, path):
    Path(path).write_text(reader_texts.reader_text(reader, shape, size))


def measure_read(reader, path):
    text = Path(path).read_text()
    # A small read first, so that tables read on first use do not count.
    reader_texts.read(reader, reader_texts.reader_text(reader, "chain", 200))
    gc.collect()
    reset_peak()
    before = status("VmRSS:")
    result = reader_texts.read(reader, text)
    peak = status("VmHWM:")
    gc.collect()
    held = status("VmRSS:")
    atoms = sum(m.num_atoms() for m in reactants_and_products(result)) if reader == "smirks" else result.num_atoms()
    print(len(text), atoms, peak - before, held - before)


def reactants_and_products(reaction):
    return list(reaction.reactant_templates()) + list(reaction.product_templates())


def readers_table(envs, args):
    readers, shapes = reader_texts.READERS, reader_texts.SHAPES
    if args[:1] == ["--reader"]:
        readers, args = (args[1],), args[2:]
    if args[:1] == ["--shape"]:
        shapes, args = (args[1],), args[2:]
    size = int(float(args[0]) * (1 << 20)) if args else 10 << 20
    with tempfile.TemporaryDirectory() as tmp:
        for reader in readers:
            # InChI texts are of a chain alone.
            for shape in shapes if reader != "inchi" else ("chain",):
                path = os.path.join(tmp, f"{reader}-{shape}")
                subprocess.check_call([sys.executable, __file__, "--write-text", reader, shape, str(size), path])
                for name, env in envs:
                    out = subprocess.check_output([sys.executable, __file__, "--measure-read", reader, path], text=True, env=env)
                    length, atoms, peak, held = map(int, out.split())
                    print(
                        f"{name}{reader:8s} {shape:9s} {length / 2**20:5.1f} MiB {atoms:9d} atoms: peak {peak / length:6.1f} B per input byte, "
                        f"result {held / length:6.1f} B per input byte, {held / atoms:6.1f} B per atom",
                        flush=True,
                    )


def main():
    args = sys.argv[1:]
    if args[:1] == ["--measure"]:
        measure(args[1], int(args[2]))
        return
    if args[:1] == ["--write-text"]:
        write_text(args[1], args[2], int(args[3]), args[4])
        return
    if args[:1] == ["--measure-read"]:
        measure_read(args[1], args[2])
        return
    envs, args = measured_builds(args)
    if args[:1] == ["--readers"]:
        readers_table(envs, args[1:])
        return
    shape = "chain"
    if args[:1] == ["--shape"]:
        shape = args[1]
        if shape not in SHAPES:
            raise SystemExit(f"unknown shape {shape!r}; one of {', '.join(SHAPES)}")
        args = args[2:]
    for mib in [float(a) for a in args] or [1.0, 5.0]:
        n = int(mib * (1 << 20))
        for name, env in envs:
            out = subprocess.check_output([sys.executable, __file__, "--measure", shape, str(n)], text=True, env=env)
            parse, held, write, digest = out.split()
            parse, held, write = float(parse), float(held), float(write)
            written = "" if shape == "chain" else f", written {digest}"
            print(
                f"{name}{shape} {mib:g} Mi: from_smiles peak {parse:6.1f} B per input byte, molecule {held:6.1f} B per atom, "
                f"to_smiles peak {write:6.1f} B per atom beyond the molecule{written}",
                flush=True,
            )


if __name__ == "__main__":
    main()
