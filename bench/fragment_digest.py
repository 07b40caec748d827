"""One digest of the canonical SMILES of every fragment and of the three
scaffolds of molecules of the screening collections, on molecules read from
SMILES.

A change meant to make fragments or scaffolds faster must leave this digest
unchanged: run it before and after with the module each build installs.

    python bench/fragment_digest.py PATH [count]
"""

import hashlib
import sys

import brevantis


def forms(molecule):
    for fragment in molecule.fragments():
        yield fragment.to_smiles()
    for name in ("murcko_scaffold", "net_scaffold", "murcko_decompose"):
        try:
            yield getattr(molecule, name)().to_smiles()
        except ValueError as error:
            yield type(error).__name__


def main():
    path = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else None
    digest = hashlib.sha256()
    molecules = 0
    with open(path) as source:
        for line in source:
            if count is not None and molecules == count:
                break
            fields = line.split()
            if not fields:
                continue
            try:
                molecule = brevantis.Molecule.from_smiles(fields[0])
            except ValueError:
                continue
            molecules += 1
            for form in forms(molecule):
                digest.update(form.encode())
                digest.update(b"\n")
    print("molecules", molecules, digest.hexdigest())


if __name__ == "__main__":
    main()
