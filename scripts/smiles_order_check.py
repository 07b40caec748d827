#!/usr/bin/env python3
"""Checks that the canonical SMILES of every line of the data sets does not
depend on the order the atoms were read in, and that each writer form reads
back to itself.

    scripts/smiles_order_check.py [--jobs N] [--seeds K] [--limit L] [FILES...]

For every molecule, in the isomeric, non-isomeric and Kekule forms:
- the canonical text read back gives the same text;
- K random SMILES (atoms started and visited in random order, so the atoms
  come back renumbered) read back to the same canonical text;
- the canonical text of each reordered molecule is the text of the original.
The Kekule canonical text must also read back to the aromatic canonical text,
and the CX form must read back to itself.

Every difference is printed as one tab-separated line: file:line, check,
the text that was read, expected text, text obtained (or the error kind).
A summary goes to standard error; the exit status is 1 when a difference
was found.
"""

import argparse
import sys
import zlib
from multiprocessing import Pool
from pathlib import Path

import brevantis
from brevantis import Molecule, RandomSmilesWriteParams, SmilesWriteParams

ROOT = Path(__file__).resolve().parent.parent
DEFAULT = [Path("/work/shared/data/muv.smi"), Path("/work/shared/data/hiv.smi")]
ERRORS = (brevantis.SmilesError, brevantis.SmilesWriteError)

FORMS = {
    "isomeric": ({}, {}),
    "plain": ({"isomeric_smiles": False}, {"isomeric_smiles": False}),
    "kekule": ({"kekule": True}, {"kekule": True}),
}

# Random texts per molecule and form; each worker process sets it.
SEEDS = 3


def write(m, options):
    return m.to_smiles_with_params(SmilesWriteParams(**options))


def reread(text, options):
    """The canonical text of `text` read back, or the error kind."""
    try:
        return write(Molecule.from_smiles(text), options)
    except ERRORS as exc:
        return f"!{type(exc).__name__}"


def check_form(where, m, form, seed, found):
    canonical_options, random_options = FORMS[form]
    try:
        canonical = write(m, canonical_options)
    except ERRORS as exc:
        found.append((where, f"{form}:write", "", "", f"!{type(exc).__name__}"))
        return None
    again = reread(canonical, canonical_options)
    if again != canonical:
        found.append((where, f"{form}:reread", canonical, canonical, again))
    try:
        shuffled = m.to_random_smiles_with_params(SEEDS, seed, RandomSmilesWriteParams(**random_options))
    except ERRORS as exc:
        found.append((where, f"{form}:random", "", "", f"!{type(exc).__name__}"))
        return canonical
    for text in shuffled:
        got = reread(text, canonical_options)
        if got != canonical:
            found.append((where, f"{form}:random", text, canonical, got))
    return canonical


def check_line(job):
    where, text = job
    found = []
    try:
        m = Molecule.from_smiles(text)
    except ERRORS as exc:
        return where, "unread", found
    seed = 1 + (zlib.crc32(where.encode()) & 0x3FFFFFFF)
    canonical = {form: check_form(where, m, form, seed + i, found) for i, form in enumerate(FORMS)}
    if canonical["kekule"] is not None and canonical["isomeric"] is not None:
        got = reread(canonical["kekule"], {})
        if got != canonical["isomeric"]:
            found.append((where, "kekule:aromatic", canonical["kekule"], canonical["isomeric"], got))
    cx = ""
    try:
        cx = m.to_cx_smiles()
        got = Molecule.from_smiles(cx).to_cx_smiles()
    except ERRORS as exc:
        got = f"!{type(exc).__name__}"
    if got != cx:
        found.append((where, "cx:reread", cx, cx, got))
    return where, "read", found


def jobs(files, limit):
    for path in files:
        for number, line in enumerate(path.read_text().splitlines(), 1):
            if limit and number > limit:
                break
            fields = line.split()
            yield f"{path.name}:{number}", fields[0] if fields else ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--seeds", type=int, default=3)
    parser.add_argument("--limit", type=int, default=0)
    parser.add_argument("files", nargs="*", type=Path)
    args = parser.parse_args()
    counts = {"read": 0, "unread": 0, "with differences": 0, "differences": 0}
    with Pool(args.jobs, initializer=set_seeds, initargs=(args.seeds,)) as pool:
        for where, status, found in pool.imap(check_line, jobs(args.files or DEFAULT, args.limit), chunksize=64):
            counts[status] += 1
            if found:
                counts["with differences"] += 1
                counts["differences"] += len(found)
            for row in found:
                print("\t".join(row), flush=True)
    print(", ".join(f"{k}: {v}" for k, v in counts.items()), file=sys.stderr)
    return 1 if counts["differences"] else 0


def set_seeds(k):
    global SEEDS
    SEEDS = k


if __name__ == "__main__":
    sys.exit(main())
