"""Count the Murcko scaffolds of a SMILES file: read each line, strip salts
and solvents by keeping the largest fragment, reduce it to its scaffold and
write one line per scaffold with the number of molecules that share it.

    python examples/scaffold_counts.py [input.smi] [output.tsv] [limit]

Without arguments it reads the first 2,000 molecules of tests/data/muv.smi
and writes the table to standard output."""

import collections
import pathlib
import sys

import brevantis
from brevantis import Molecule

here = pathlib.Path(__file__).resolve().parent
source = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else here.parent / "tests" / "data" / "muv.smi"
target = sys.argv[2] if len(sys.argv) > 2 else "-"
limit = int(sys.argv[3]) if len(sys.argv) > 3 else (None if len(sys.argv) > 1 else 2000)

counts = collections.Counter()
read = failed = 0
with open(source, encoding="utf-8") as lines:
    for line in lines:
        if limit is not None and read >= limit:
            break
        fields = line.split()
        if not fields:
            continue
        read += 1
        try:
            parent = Molecule.from_smiles(fields[0]).largest_fragment()
            scaffold = parent.murcko_scaffold().to_smiles()
        except (brevantis.SmilesError, brevantis.OperationError) as error:
            failed += 1
            print(f"skipped {fields[0]}: {error}", file=sys.stderr)
            continue
        # Acyclic molecules have an empty scaffold.
        counts[scaffold or "(acyclic)"] += 1

rows = [f"{count}\t{scaffold}" for scaffold, count in counts.most_common()]
if target == "-":
    print("\n".join(rows[:20]))
    if len(rows) > 20:
        print(f"... {len(rows) - 20} more")
else:
    pathlib.Path(target).write_text("\n".join(["count\tscaffold", *rows]) + "\n", encoding="utf-8")
print(f"{read} molecules, {failed} skipped, {len(counts)} distinct scaffolds", file=sys.stderr)
