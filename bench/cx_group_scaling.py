"""Seconds to read and to write CXSMILES with many stereo or substance groups.

Most shapes are a chain of `C[C@H](F)` units (three atoms, one centre each)
ended by a carbon, whose extension block grows with the chain: one `&` or `o`
group per centre, one `&` group gathered from one record per centre, one
group holding every centre (also with the centres' tags alternating), groups
of alternating kinds, two "or" groups taking every other centre, an "or"
group per pair of neighbouring centres, or one data or polymer substance
group per unit. Two more are a mixture of `C[C@H](F)Cl` molecules, with a
group each or with none. For each shape and size (atoms, 8k to 64k by
default) a fresh interpreter reads the text with `Molecule.from_smiles`,
writes it back with `to_cx_smiles()` (or, with `--writer fragment`, with
`to_fragment_cx_smiles` of every atom), and prints both times and the
written text's digest, so
that two builds' outputs compare. A run that passes the time limit is
reported as such and the larger sizes of that shape are skipped.

    python bench/cx_group_scaling.py [--shape SHAPE ...] [--limit SECONDS] [ATOMS ...]
    python bench/cx_group_scaling.py --module DIR ...   # the module in DIR, put first on the path
    python bench/cx_group_scaling.py --writer fragment ...
"""

import argparse
import hashlib
import time

from fresh_runs import module_env, run_measure


def centres(k):
    return [3 * i + 1 for i in range(k)]


def chain(k):
    return "C[C@H](F)" * k + "C"


def mixed_chain(k):
    return "".join("C[C@H](F)" if i % 2 else "C[C@@H](F)" for i in range(k)) + "C"


def fragments(k):
    return ".".join(["C[C@H](F)Cl"] * k)


# Each shape's SMILES and extension block for k units of three atoms.
SHAPES = {
    "and_per_centre": lambda k: (chain(k), ",".join(f"&{i + 1}:{a}" for i, a in enumerate(centres(k)))),
    "or_per_centre": lambda k: (chain(k), ",".join(f"o{i + 1}:{a}" for i, a in enumerate(centres(k)))),
    "and_one_record_each": lambda k: (chain(k), ",".join(f"&1:{a}" for a in centres(k))),
    "and_one_group": lambda k: (chain(k), "&1:" + ",".join(str(a) for a in centres(k))),
    "and_one_group_mixed": lambda k: (mixed_chain(k), "&1:" + ",".join(str(a) for a in centres(k))),
    "alternating_kinds": lambda k: (
        chain(k),
        ",".join(f"{'&' if i % 2 else 'o'}{i // 2 + 1}:{a}" for i, a in enumerate(centres(k))),
    ),
    "and_per_fragment": lambda k: (
        fragments(k * 3 // 4),
        ",".join(f"&{i + 1}:{4 * i + 1}" for i in range(k * 3 // 4)),
    ),
    "fragments_alone": lambda k: (fragments(k * 3 // 4), ""),
    "or_two_alternating": lambda k: (
        chain(k),
        "o1:" + ",".join(map(str, centres(k)[0::2])) + ",o2:" + ",".join(map(str, centres(k)[1::2])),
    ),
    "or_pairs": lambda k: (chain(k), ",".join(f"o{j + 1}:{a},{a + 3}" for j, a in enumerate(centres(k)[0:-1:2]))),
    "data_sgroups": lambda k: (chain(k), ",".join(f"SgD:{a}:d{i}:{i}::::" for i, a in enumerate(centres(k)))),
    "polymer_sgroups": lambda k: (chain(k), ",".join(f"Sg:n:{a},{a + 1}:n:ht:::" for a in centres(k))),
}


def text_for(shape, atoms):
    smiles, block = SHAPES[shape](atoms // 3)
    return smiles + " |" + block + "|" if block else smiles


def measure(shape, atoms, writer):
    from brevantis import Molecule

    text = text_for(shape, atoms)
    start = time.perf_counter()
    m = Molecule.from_smiles(text)
    read = time.perf_counter() - start
    every_atom = list(range(m.num_atoms()))
    start = time.perf_counter()
    written = m.to_cx_smiles() if writer == "molecule" else m.to_fragment_cx_smiles(every_atom)
    write = time.perf_counter() - start
    digest = hashlib.sha256(written.encode()).hexdigest()[:16]
    print(f"{read:.3f} {write:.3f} {digest}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("atoms", nargs="*", type=int, default=[8192, 16384, 32768, 65536])
    parser.add_argument("--shape", action="append", choices=sorted(SHAPES))
    parser.add_argument("--limit", type=float, default=120.0)
    parser.add_argument("--module")
    parser.add_argument("--writer", choices=["molecule", "fragment"], default="molecule")
    parser.add_argument("--measure", nargs=3, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.measure:
        measure(args.measure[0], int(args.measure[1]), args.measure[2])
        return
    env = module_env(args.module)
    print(f"{'shape':<22}{'atoms':>9}{'read s':>10}{'write s':>10}  written sha256")
    for shape in args.shape or list(SHAPES):
        for atoms in args.atoms:
            fields, ended = run_measure(__file__, [shape, atoms, args.writer], env, args.limit)
            if fields is None:
                print(f"{shape:<22}{atoms:>9}  {ended}")
                break
            read, write, digest = fields
            print(f"{shape:<22}{atoms:>9}{float(read):>10.3f}{float(write):>10.3f}  {digest}")

if __name__ == "__main__":
    main()
