"""Counts the molecules of a SMILES file that fail to match their own SMARTS with chirality checked.

With --last-root the SMARTS is written from the last atom, so that its
neighbour orders differ from the stored ones."""

import sys

from brevantis import Molecule, SmartsWriteParams, SubstructMatchParams, parse_smarts

CHIRAL = SubstructMatchParams(use_chirality=True)


def main(path, last_root):
    total = failed = 0
    for line in open(path):
        fields = line.split()
        if not fields:
            continue
        try:
            molecule = Molecule.from_smiles(fields[0])
        except Exception:
            continue
        total += 1
        if last_root:
            text = molecule.to_smarts_with_params(SmartsWriteParams(rooted_at_atom=molecule.num_atoms() - 1))
        else:
            text = molecule.to_smarts()
        if not molecule.has_substruct_match_with_params(parse_smarts(text), CHIRAL):
            failed += 1
            print(fields[0], text)
    print(f"{failed} of {total} fail", file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv[1], "--last-root" in sys.argv[2:])
