"""Seconds to write a mixture of many separate molecules that carry stereo.

Each shape is one molecule made of many copies of a small component joined
by "."; the components carry a chiral centre, a double-bond configuration or
ring stereo, some with enhanced-stereo groups in the extension block (one
group holding every centre, one group per component, or one `&1` record per
centre); one alternates them with components that carry none. For each shape, writer setting and size (atoms, 8k to 64k by
default) a fresh interpreter reads the text once and times the write alone,
printing the seconds and the digest of the written text, so that two builds'
outputs compare. A run that passes the time limit is reported as such and
the larger sizes of that shape and setting are skipped.

    python bench/mixture_write_scaling.py [--shape SHAPE ...] [--writer WRITER ...] [--limit SECONDS] [ATOMS ...]
    python bench/mixture_write_scaling.py --module DIR ...   # the module in DIR, put first on the path
"""

import argparse
import hashlib
import time

from fresh_runs import module_env, run_measure

# Per shape: the component, its atom count, and the extension block for k
# components (None: plain SMILES). Centres are the second atom of each
# chiral component.
CHIRAL = "C[C@H](F)Cl"
SHAPES = {
    "chiral": (CHIRAL, 4, None),
    "chiral_or_all": (CHIRAL, 4, lambda k: "o1:" + ",".join(str(4 * i + 1) for i in range(k))),
    "chiral_and_each": (CHIRAL, 4, lambda k: ",".join(f"&1:{4 * i + 1}" for i in range(k))),
    "chiral_group_each": (CHIRAL, 4, lambda k: ",".join(f"&{i + 1}:{4 * i + 1}" for i in range(k))),
    "cis_trans": ("C/C=C/C", 4, None),
    "ring_stereo": ("C[C@H]1CC[C@@H](C)CC1", 8, None),
    # Components without stereo between those with it, copied the cheap way.
    "chiral_and_plain": (CHIRAL + ".CCO.c1ccccc1", 13, lambda k: "&1:" + ",".join(str(13 * i + 1) for i in range(k))),
}


def random_smiles(m):
    return "\n".join(m.to_random_smiles(2, 7))


def with_params(**settings):
    def write(m):
        from brevantis import SmilesWriteParams

        params = SmilesWriteParams()
        for name, value in settings.items():
            setattr(params, name, value)
        return m.to_smiles_with_params(params)

    return write


WRITERS = {
    "default": lambda m: m.to_smiles(),
    "cx": lambda m: m.to_cx_smiles(),
    "noncanonical": with_params(canonical=False),
    "kekule": with_params(kekule=True),
    "nonisomeric": with_params(isomeric_smiles=False),
    "rooted": with_params(rooted_at_atom=1),
    "random": random_smiles,
}


def text_for(shape, atoms):
    component, size, block = SHAPES[shape]
    k = max(1, atoms // size)
    smiles = ".".join([component] * k)
    return smiles + (" |" + block(k) + "|" if block else "")


def measure(shape, writer, atoms):
    from brevantis import Molecule

    m = Molecule.from_smiles(text_for(shape, atoms))
    start = time.perf_counter()
    written = WRITERS[writer](m)
    seconds = time.perf_counter() - start
    print(f"{seconds:.3f} {hashlib.sha256(written.encode()).hexdigest()[:16]}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("atoms", nargs="*", type=int, default=[8192, 16384, 32768, 65536])
    parser.add_argument("--shape", action="append", choices=sorted(SHAPES))
    parser.add_argument("--writer", action="append", choices=sorted(WRITERS))
    parser.add_argument("--limit", type=float, default=120.0)
    parser.add_argument("--module")
    parser.add_argument("--measure", nargs=3, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.measure:
        measure(args.measure[0], args.measure[1], int(args.measure[2]))
        return
    env = module_env(args.module)
    print(f"{'shape':<20}{'writer':<14}{'atoms':>9}{'write s':>10}  written sha256")
    for shape in args.shape or list(SHAPES):
        for writer in args.writer or ["default"]:
            for atoms in args.atoms:
                fields, ended = run_measure(__file__, [shape, writer, atoms], env, args.limit)
                if fields is None:
                    print(f"{shape:<20}{writer:<14}{atoms:>9}  {ended}")
                    break
                seconds, digest = fields
                print(f"{shape:<20}{writer:<14}{atoms:>9}{float(seconds):>10.3f}  {digest}")

if __name__ == "__main__":
    main()
