"""PDB text with metadata records for the metadata and annotation tests."""


def record(*fields):
    """A line with each (column, text) pair placed at its 1-based column."""
    line = ""
    for column, text in fields:
        start = column - 1
        if len(line) < start + len(text):
            line = line.ljust(start + len(text))
        line = line[:start] + text + line[start + len(text) :]
    return line + "\n"


def remark(number, text, pad=False):
    line = f"REMARK {number:>3} {text}"
    return (line.ljust(80) if pad else line) + "\n"


def atom(serial, name, residue, chain, seq, x, element, record_name="ATOM"):
    return (
        f"{record_name:<6}{serial:>5} {name:<4} {residue:>3} {chain}{seq:>4}    "
        f"{x:8.3f}{0.0:8.3f}{0.0:8.3f}{1.0:6.2f}{10.0:6.2f}          {element:>2}  \n"
    )


REFINEMENT = "".join(
    remark(3, text)
    for text in [
        "  PROGRAM     : REFMAC 5.8.0135",
        " DATA USED IN REFINEMENT.",
        "  RESOLUTION RANGE HIGH (ANGSTROMS) : 1.80",
        "  NUMBER OF REFLECTIONS             : 25000",
        "  FREE R VALUE                     : 0.220",
        " FIT IN THE HIGHEST RESOLUTION BIN.",
        "  BIN R VALUE           (WORKING SET) : 0.300",
        "   B11 (A**2) : -0.50",
        "  BOND LENGTHS              : 2360 ; 2.000 ; HARMONIC",
        "  TLS GROUP : 1",
        "   ORIGIN FOR THE GROUP (A):  10.1000  20.2000  30.3000",
        "     T11:   0.0512 T22:   0.0353",
        "     S12:   0.0012 S21:  -0.0010",
        "  TLS GROUP : 2",
        "   SELECTION: CHAIN B",
    ]
) + record((1, "REMARK   3"), (15, "RESIDUE RANGE :"), (30, "A"), (35, "   12A"), (45, "A"), (50, "   100"))

EXPERIMENT = "".join(
    remark(200, text)
    for text in [
        " EXPERIMENTAL DETAILS",
        "  EXPERIMENT TYPE                : X-RAY DIFFRACTION",
        "  TEMPERATURE           (KELVIN) : 100",
        "  MONOCHROMATIC OR LAUE    (M/L) : M",
        "  WAVELENGTH OR RANGE        (A) : 0.9763, 1.0",
        "  PH                             : 7.0 - 8.0",
        "  DATA SCALING SOFTWARE          : AIMLESS",
    ]
)

ASSEMBLY = "".join(
    remark(350, text, pad=True)
    for text in [
        "BIOMOLECULE: 1",
        "AUTHOR DETERMINED BIOLOGICAL UNIT: MONOMERIC",
        "SOFTWARE USED: PISA",
        "APPLY THE FOLLOWING TO CHAINS: A",
    ]
) + "".join(
    f"REMARK 350   BIOMT{row} {1:>3}{m[0]:10.6f}{m[1]:10.6f}{m[2]:10.6f}     {t:10.5f}\n"
    for row, m, t in [(1, (1, 0, 0), 0.0), (2, (0, 1, 0), 0.0), (3, (0, 0, 1), 5.0)]
)

ATOMS = (
    atom(1, " N", "ALA", "A", 1, 0.0, "N")
    + atom(2, " CA", "ALA", "A", 1, 1.458, "C")
    + atom(3, " N", "MSE", "A", 2, 3.0, "N", "HETATM")
    + atom(4, " CA", "MSE", "A", 2, 4.4, "C", "HETATM")
)

ANNOTATIONS = (
    record((1, "HELIX"), (8, "  1"), (12, "  1"), (16, "ALA"), (20, "A"), (22, "   1"), (28, "MSE"), (32, "A"),
           (34, "   2"), (39, " 1"), (73, "    2"))
    + record((1, "HELIX"), (8, "  2"), (12, "  2"), (16, "ALA"), (20, "A"), (22, "   1"), (28, "MSE"), (32, "A"),
             (34, "   2"), (39, "11"))
    + record((1, "SHEET"), (8, "  1"), (12, "  S"), (15, " 2"), (18, "ALA"), (22, "A"), (23, "   1"), (29, "ALA"),
             (33, "A"), (34, "   1"), (39, " 0"))
    + record((1, "SHEET"), (8, "  2"), (12, "  S"), (15, " 2"), (18, "MSE"), (22, "A"), (23, "   2"), (29, "MSE"),
             (33, "A"), (34, "   2"), (39, "-1"))
    + record((1, "CISPEP"), (8, "  1"), (12, "ALA"), (16, "A"), (18, "   1"), (26, "MSE"), (30, "A"), (32, "   2"),
             (44, "  0"), (54, " -3.40"))
    + record((1, "MODRES"), (8, "1ABC"), (13, "MSE"), (17, "A"), (19, "   2"), (25, "MET"), (30, "SELENOMETHIONINE"))
)

CRYSTAL = "CRYST1   52.000   58.000   63.000  90.00  90.00 120.00 P 1           1\n"


def full_text():
    return (
        CRYSTAL
        + ANNOTATIONS
        + remark(2, "RESOLUTION.    2.50 ANGSTROMS.")
        + REFINEMENT
        + EXPERIMENT
        + remark(300, "REMARK: THE ASSEMBLY")
        + ASSEMBLY
        + ATOMS
        + "END\n"
    )
