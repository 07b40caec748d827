"""PDB texts built for the conversion tests and benchmark: many small
models, a packed cluster of carbons, and an NMR-like ensemble of a
20-residue alanine strand with hydrogens."""

import math
import random


def atom_line(serial, name, residue, chain, seq, xyz, element, record="ATOM"):
    x, y, z = xyz
    return (
        f"{record:<6}{serial % 100000:>5} {name:<4} {residue:>3} {chain}{seq:>4}    "
        f"{x:8.3f}{y:8.3f}{z:8.3f}  1.00 10.00          {element:>2}  \n"
    )


def many_models(count):
    """`count` MODEL records, each one ethane carbon pair at the same place."""
    out = []
    for m in range(count):
        out.append(f"MODEL     {m + 1:>4}\n")
        out.append(atom_line(1, " C1", "LIG", "A", 1, (0.0, 0.0, 0.0), "C", "HETATM"))
        out.append(atom_line(2, " C2", "LIG", "A", 1, (1.5, 0.0, 0.0), "C", "HETATM"))
        out.append("ENDMDL\n")
    return "".join(out) + "END\n"


def carbon_cluster(count, side, seed=1):
    """`count` carbons of one residue at random in a cube of `side` A."""
    rng = random.Random(seed)
    lines = [
        atom_line(i + 1, " C", "UNL", "A", 1, tuple(rng.uniform(0, side) for _ in range(3)), "C", "HETATM")
        for i in range(count)
    ]
    return "".join(lines) + "END\n"


def _place(a, b, c, bond, angle, torsion):
    """The point d with |cd| = bond, angle bcd and torsion abcd (degrees)."""
    angle, torsion = math.radians(angle), math.radians(torsion)
    bc = [c[k] - b[k] for k in range(3)]
    norm = math.sqrt(sum(v * v for v in bc))
    bc = [v / norm for v in bc]
    ab = [b[k] - a[k] for k in range(3)]
    n = [ab[1] * bc[2] - ab[2] * bc[1], ab[2] * bc[0] - ab[0] * bc[2], ab[0] * bc[1] - ab[1] * bc[0]]
    norm = math.sqrt(sum(v * v for v in n))
    n = [v / norm for v in n]
    m = [n[1] * bc[2] - n[2] * bc[1], n[2] * bc[0] - n[0] * bc[2], n[0] * bc[1] - n[1] * bc[0]]
    d2 = [-bond * math.cos(angle), bond * math.sin(angle) * math.cos(torsion), bond * math.sin(angle) * math.sin(torsion)]
    return tuple(c[k] + d2[0] * bc[k] + d2[1] * m[k] + d2[2] * n[k] for k in range(3))


def alanine_strand(residues=20):
    """Atoms (name, element, xyz) per residue of an extended alanine chain."""
    phi, psi = -120.0, 120.0
    chain = []
    n, ca = (0.0, 0.0, 0.0), (1.458, 0.0, 0.0)
    c = _place((0.0, 1.0, 0.0), n, ca, 1.525, 111.0, 180.0)
    for i in range(residues):
        if i > 0:
            prev = chain[-1]
            pn, pca, pc, po = prev["N"], prev["CA"], prev["C"], prev["O"]
            n = _place(pn, pca, pc, 1.329, 116.0, psi)
            ca = _place(pca, pc, n, 1.458, 122.0, 180.0)
            c = _place(pc, n, ca, 1.525, 111.0, phi)
        atoms = {"N": n, "CA": ca, "C": c}
        atoms["O"] = _place(n, ca, c, 1.231, 121.0, psi + 180.0)
        atoms["CB"] = _place(c, n, ca, 1.530, 110.0, -122.0)
        atoms["HA"] = _place(c, n, ca, 1.090, 109.0, 118.0)
        for k, t in enumerate((60.0, 180.0, 300.0)):
            atoms[f"HB{k + 1}"] = _place(n, ca, atoms["CB"], 1.090, 109.5, t)
        if i > 0:
            atoms["H"] = _place(chain[-1]["O"], chain[-1]["C"], n, 1.010, 123.0, 180.0)
        chain.append(atoms)
    return chain


def nmr_ensemble(models=38, residues=20):
    """`models` slightly different copies of the strand, one MODEL each."""
    strand = alanine_strand(residues)
    out = []
    for m in range(models):
        out.append(f"MODEL     {m + 1:>4}\n")
        serial = 0
        for i, atoms in enumerate(strand):
            for name, xyz in atoms.items():
                serial += 1
                jitter = tuple(v + 0.02 * math.sin(serial * 0.7 + m * (k + 1)) for k, v in enumerate(xyz))
                label = f" {name}" if len(name) < 4 else name
                out.append(atom_line(serial, label, "ALA", "A", i + 1, jitter, name[0]))
        out.append("ENDMDL\n")
    return "".join(out) + "END\n"
