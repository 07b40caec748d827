"""Texts of about a given size for every reader, in four shapes.

The shapes are SMILES texts: a chain "C" * n, many cyclopropane fragments,
a ring-rich chain (each atom carries a cyclohexane spiro-joined to a fused
pair of rings) and a branch-rich chain "C(C)(C)" repeated. The file
formats are written by the module's own writers from the molecule of a
shape, without laying out coordinates (every atom at the origin): MOL
(V3000), XYZ (the MOL text read as 3D), PDB, mmCIF (the PDB text's
structure) and CXSMILES (the MOL text's molecule, with its coordinates). Mol2 has no writer in the module, so its
text is laid out here from the MOL text's atoms and bonds. InChI is the
InChI of a chain. A reader whose format caps the atom count (PDB's five
serial digits, the 4,096 atoms the InChI reader takes) gets the largest
text under its cap, so its text may fall short of the size asked for.

Used by bench/long_smiles_memory.py --readers and by the reader memory
test, which runs the shapes scaled down.
"""

SHAPES = ("chain", "fragments", "rings", "branches")
READERS = ("smiles", "cxsmiles", "smarts", "smirks", "mol", "mol2", "xyz", "pdb", "mmcif", "inchi")

_UNITS = {
    "chain": ("", "C", ""),
    "fragments": ("", "C1CC1.", "C1CC1"),
    "rings": ("", "C(C1CCC2(CC1)CC1CCCCC1C2)", "C"),
    "branches": ("", "C(C)(C)", "C"),
}

# Atoms of a PDB text: five serial digits.
_PDB_ATOMS = 99_999
# Atoms other than hydrogen the InChI reader takes (its text is refused
# past 32,767 bytes as well).
_INCHI_ATOMS = 4_096


def shape_smiles(shape, units):
    head, unit, tail = _UNITS[shape]
    return head + unit * units + tail


def _units_for(shape, size, bytes_of):
    """The unit count whose text is about `size` bytes, `bytes_of(units)`
    giving a text's size (measured on a small text and scaled)."""
    probe = 64
    per_unit = bytes_of(probe) / probe
    return max(1, int(size / per_unit))


def _molecule(shape, units):
    from brevantis import Molecule

    return Molecule.from_smiles(shape_smiles(shape, units))


def _mol_text(shape, units):
    from brevantis import MolBlockWriteParams

    params = MolBlockWriteParams(format="v3000", include_coordinates=False)
    return _molecule(shape, units).to_mol_with_params(params)


def _mol2_text(shape, units):
    atoms, bonds = [], []
    for line in _mol_text(shape, units).splitlines():
        fields = line.split()
        if line.startswith("M  V30 ") and len(fields) >= 8 and fields[2].isdigit() and "." in fields[4]:
            atoms.append((fields[3], fields[4], fields[5], fields[6]))
        elif line.startswith("M  V30 ") and len(fields) == 6 and fields[2].isdigit():
            bonds.append((fields[3], fields[4], fields[5]))
    out = ["@<TRIPOS>MOLECULE", "shape", f"{len(atoms)} {len(bonds)} 0 0 0", "SMALL", "NO_CHARGES", "", "@<TRIPOS>ATOM"]
    for i, (element, x, y, z) in enumerate(atoms, 1):
        out.append(f"{i} {element}{i} {x} {y} {z} {element}.3 1 UNL 0.0000")
    out.append("@<TRIPOS>BOND")
    for i, (order, a, b) in enumerate(bonds, 1):
        out.append(f"{i} {a} {b} {order}")
    return "\n".join(out) + "\n"


def _xyz_text(shape, units):
    from brevantis import Molecule

    mol = _mol_text(shape, units).replace("          2D", "          3D", 1)
    return Molecule.from_mol(mol).to_xyz()


def _pdb_text(shape, units):
    from brevantis import Molecule

    return Molecule.from_mol(_mol_text(shape, units)).to_pdb()


def _mmcif_text(shape, units):
    from brevantis import BioStructure

    return BioStructure.from_pdb(_pdb_text(shape, units)).to_mmcif()


def _inchi_text(shape, units):
    return _molecule("chain", units).to_inchi()


def _cxsmiles_text(shape, units):
    from brevantis import Molecule

    return Molecule.from_mol(_mol_text(shape, units)).to_cx_smiles()


def _smirks_text(shape, units):
    side = shape_smiles(shape, units)
    return side + ">>" + side


_WRITERS = {
    "smiles": shape_smiles,
    "smarts": shape_smiles,
    "smirks": _smirks_text,
    "cxsmiles": _cxsmiles_text,
    "mol": _mol_text,
    "mol2": _mol2_text,
    "xyz": _xyz_text,
    "pdb": _pdb_text,
    "mmcif": _mmcif_text,
    "inchi": _inchi_text,
}


def _atoms_per_unit(shape):
    head, unit, tail = _UNITS[shape]
    return sum(unit.count(c) for c in "CNOcno")


def reader_text(reader, shape, size):
    """The text for `reader` of `shape`, about `size` bytes (less where the
    format caps the atom count)."""
    write = _WRITERS[reader]
    units = _units_for(shape, size, lambda u: len(write(shape, u)))
    cap = {"pdb": _PDB_ATOMS, "mmcif": _PDB_ATOMS, "inchi": _INCHI_ATOMS}.get(reader)
    if cap is not None:
        per_unit = 1 if reader == "inchi" else _atoms_per_unit(shape)
        units = min(units, (cap - 1) // per_unit)
    return write(shape, units)


def read(reader, text):
    """Reads `text` with the module's reader for `reader`."""
    import brevantis
    from brevantis import Molecule

    calls = {
        "smiles": Molecule.from_smiles,
        "cxsmiles": Molecule.from_smiles,
        "smarts": brevantis.parse_smarts,
        "smirks": brevantis.parse_smirks,
        "mol": Molecule.from_mol,
        "mol2": Molecule.from_mol2,
        "xyz": Molecule.from_xyz_block,
        "pdb": Molecule.from_pdb,
        "mmcif": Molecule.from_mmcif,
        "inchi": Molecule.from_inchi,
    }
    return calls[reader](text)
