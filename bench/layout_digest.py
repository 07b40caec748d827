"""One digest of the 2D layouts (MOL blocks and the coordinates to the last bit) of the first muv molecules and
of a few large synthetic shapes (spiro chains, ladders, chains of rings).

A change of the layout's data structures must leave this digest unchanged:
run it before and after with the module each build installs.

    python bench/layout_digest.py [count]
"""

import hashlib
import pathlib
import sys

from brevantis import Molecule

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from fingerprint_memory import ladder, spiro  # noqa: E402

DATA = pathlib.Path(__file__).resolve().parent.parent / "tests" / "data" / "muv.smi"

SYNTHETIC = [spiro(61), spiro(201), spiro(401), ladder(60), ladder(300), "C1CC1" * 1 + ".C1CC1" * 40, "C" * 300]


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 5000
    texts = [line.split()[0] for line in DATA.read_text().splitlines()[:count] if line.strip()]
    digest = hashlib.sha256()
    failed = 0
    for text in texts + SYNTHETIC:
        try:
            laid = Molecule.from_smiles(text).with_2d_coordinates()
            block = laid.to_mol() + laid.coordinates_2d().tobytes().hex()
        except Exception as e:  # a molecule the layout refuses is part of the digest too
            failed += 1
            block = type(e).__name__
        digest.update(block.encode())
        digest.update(b"\0")
    print(f"{len(texts)} muv + {len(SYNTHETIC)} synthetic, {failed} refused: {digest.hexdigest()}")


if __name__ == "__main__":
    main()
