import pytest


def _atom(record, serial, name, residue, chain, seq, x, y, z, element, altloc=" ", occupancy=1.0, b=10.0):
    return (
        f"{record:<6}{serial:>5} {name:<4}{altloc}{residue:>3} {chain}{seq:>4}    "
        f"{x:8.3f}{y:8.3f}{z:8.3f}{occupancy:6.2f}{b:6.2f}          {element:>2}  \n"
    )


@pytest.fixture
def pdb_atom():
    """Formats one fixed-column ATOM or HETATM record."""
    return _atom
