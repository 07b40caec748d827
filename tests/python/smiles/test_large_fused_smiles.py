import pytest

from brevantis import Molecule


def label(j):
    return str(j) if j < 10 else f"%{j}" if j < 100 else f"%({j})"


def acene_by_rows(k):
    s = "c1ccc2" + "".join("cc" + label(j) for j in range(3, k + 1)) + "cccc"
    return s + "".join("c" + label(j) + "c" for j in range(k, 1, -1)) + "1"


def acene_by_rungs(k):
    s, open_ = "c1ccc2c(c1)", 2
    for _ in range(3, k + 1):
        other = 3 - open_
        s += f"cc{other}c(c{open_})"
        open_ = other
    return s + f"cccc{open_}"


# Large fused systems are ranked from the molecule's own ring record; next to
# another fragment they are ranked as a part, which searches their rings
# afresh. Both give the same text, whatever the atom order.
@pytest.mark.parametrize(
    "orders",
    [
        (acene_by_rows(30), acene_by_rungs(30)),
        (acene_by_rows(60), acene_by_rungs(60)),
    ],
    ids=["acene 30", "acene 60"],
)
def test_large_fused_systems_write_alike_alone_and_as_a_part(orders):
    alone = {Molecule.from_smiles(text).to_smiles() for text in orders}
    assert len(alone) == 1
    canonical = alone.pop()
    for text in orders:
        parts = Molecule.from_smiles(text + ".CO").to_smiles().split(".")
        assert sorted(parts) == sorted([canonical, "CO"])
