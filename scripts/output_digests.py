#!/usr/bin/env python3
"""Prints what every reader makes of the molecules of SMILES files, one line
per molecule and path, so that two builds can be compared with diff.

Each molecule is read from its SMILES, written out in each format, and read
back through that format's reader; a line holds the path, the molecule's line
number and a digest of the result: canonical SMILES, the MOL block, the
molecule's stored properties and computed names, and the atoms' CIP codes.
A path that fails prints its error's class name instead. The last line per
path is a digest of all its lines.

Paths: smiles (also keeping hydrogens, and raw: neither removal nor
sanitization), cxsmiles (with 2D coordinates), mol and sdf round trips,
mol2 (with hydrogen atoms) and xyz (texts written here from the 2D layout), inchi (also keeping hydrogens),
pdb, the structure reader's conversion (bio, also keeping hydrogens), and SMIRKS templates (smirks).

Usage: output_digests.py OUT [--limit N] [SMILES_FILE ...]
       (default: the first 2,000 lines of muv.smi and hiv.smi)
"""

import hashlib
import sys
from pathlib import Path

import brevantis
from brevantis import BioStructure, Molecule

DATA = Path("/work/shared/data")
DEFAULT = [DATA / "muv.smi", DATA / "hiv.smi"]
MOL2_BOND = {1: "1", 2: "2", 3: "3", 4: "ar"}
KEEP_HS = brevantis.SmilesParseParams(remove_hs=False)
RAW = brevantis.SmilesParseParams(remove_hs=False, sanitize=False)
BIO_KEEP_HS = brevantis.BioMoleculeParams()
BIO_KEEP_HS.remove_hs = False


def describe(m):
    props = m.properties()
    stored = sorted(props.props().items())
    fields = [m.to_smiles(), m.to_mol(),
              ";".join(f"{k}={v.kind()}:{brevantis.property_value_to_text(v)}" for k, v in stored),
              ",".join(props.computed_prop_names()),
              ",".join(m.atom_property_string(i, "_CIPCode") or "" for i in range(m.num_atoms()))]
    return "\x1e".join(fields)


def describe_raw(m):
    # Unsanitized: canonical SMILES and the MOL block may refuse it.
    fields = []
    for write in (m.to_smiles, m.to_mol):
        try:
            fields.append(write())
        except (ValueError, RuntimeError) as exc:
            fields.append(f"!{type(exc).__name__}")
    fields.append(";".join(f"{k}={brevantis.property_value_to_text(v)}" for k, v in sorted(m.properties().props().items())))
    return "\x1e".join(fields)


def mol_atoms_bonds(block):
    lines = block.splitlines()
    counts = lines[3]
    na, nb = int(counts[0:3]), int(counts[3:6])
    atoms = [(ln[31:34].strip(), float(ln[0:10]), float(ln[10:20]), float(ln[20:30]))
             for ln in lines[4:4 + na]]
    bonds = [(int(ln[0:3]), int(ln[3:6]), int(ln[6:9])) for ln in lines[4 + na:4 + na + nb]]
    return atoms, bonds


def mol2_text(m):
    atoms, bonds = mol_atoms_bonds(m.to_mol())
    out = ["@<TRIPOS>MOLECULE", "digest", f"{len(atoms)} {len(bonds)} 0 0 0", "SMALL", "NO_CHARGES", "",
           "@<TRIPOS>ATOM"]
    for i, (el, x, y, z) in enumerate(atoms, 1):
        out.append(f"{i} {el}{i} {x:.4f} {y:.4f} {z:.4f} {el} 1 UNL 0.0000")
    out.append("@<TRIPOS>BOND")
    for j, (a, b, order) in enumerate(bonds, 1):
        out.append(f"{j} {a} {b} {MOL2_BOND.get(order, '1')}")
    return "\n".join(out) + "\n"


def xyz_text(m):
    atoms, _ = mol_atoms_bonds(m.to_mol())
    return "\n".join([str(len(atoms)), "digest"] + [f"{el} {x:.4f} {y:.4f} {z:.4f}" for el, x, y, z in atoms]) + "\n"


def xyz_describe(m):
    return "\x1e".join([m.to_xyz(), str(m.num_atoms()), str(m.num_bonds())])


def paths(smiles):
    base = Molecule.from_smiles(smiles)
    laid = base.with_2d_coordinates()
    # Mol2 types here carry no hydrogen counts: the hydrogens are atoms.
    laid_h = base.with_hydrogens().with_2d_coordinates()
    yield "smiles", lambda: describe(base)
    yield "smiles_keep_hs", lambda: describe(Molecule.from_smiles_with_params(smiles, KEEP_HS))
    yield "smiles_raw", lambda: describe_raw(Molecule.from_smiles_with_params(smiles, RAW))
    yield "cxsmiles", lambda: describe(Molecule.from_smiles(laid.to_cx_smiles()))
    yield "mol", lambda: describe(Molecule.from_mol(laid.to_mol()))
    yield "sdf", lambda: describe(Molecule.from_sdf(laid.to_sdf()))
    yield "mol2", lambda: describe(Molecule.from_mol2(mol2_text(laid_h)))
    yield "xyz", lambda: xyz_describe(Molecule.from_xyz_block(xyz_text(laid)))
    yield "inchi", lambda: describe(Molecule.from_inchi(base.to_inchi()))
    yield "inchi_keep_hs", lambda: describe(Molecule.from_inchi(base.to_inchi(), remove_hs=False))
    yield "pdb", lambda: describe(Molecule.from_pdb(laid.to_pdb()))
    yield "bio", lambda: describe(BioStructure.from_pdb(laid.to_pdb()).to_molecule())
    yield "bio_keep_hs", lambda: describe(BioStructure.from_pdb(laid_h.to_pdb()).to_molecule_with_params(BIO_KEEP_HS))
    yield "smirks", lambda: brevantis.reaction_from_smirks(f"{smiles}>>{smiles}").to_smirks()


def digest(text):
    return hashlib.sha1(text.encode()).hexdigest()[:16]


def main():
    args = sys.argv[1:]
    # An option where the output file belongs would otherwise become a file
    # of that name in the working directory.
    if not args or args[0].startswith("-"):
        sys.exit(__doc__)
    out = Path(args.pop(0))
    limit = 2000
    if args[:1] == ["--limit"]:
        limit = int(args[1])
        args = args[2:]
    files = [Path(f) for f in args] or DEFAULT
    totals = {}
    with out.open("w") as sink:
        for path in files:
            lines = path.read_text().splitlines()[:limit]
            for number, line in enumerate(lines, 1):
                smiles = line.split()[0] if line.strip() else ""
                if not smiles:
                    continue
                where = f"{path.name}:{number}"
                try:
                    routes = list(paths(smiles))
                except (ValueError, RuntimeError, OverflowError) as exc:
                    routes = [("smiles", lambda exc=exc: f"!{type(exc).__name__}")]
                for name, run in routes:
                    try:
                        value = digest(run())
                    except (ValueError, RuntimeError, OverflowError) as exc:
                        value = f"!{type(exc).__name__}"
                    entry = f"{name}\t{where}\t{value}"
                    totals.setdefault(name, hashlib.sha1()).update(entry.encode())
                    sink.write(entry + "\n")
        for name, h in sorted(totals.items()):
            sink.write(f"total\t{name}\t{h.hexdigest()}\n")


if __name__ == "__main__":
    main()
