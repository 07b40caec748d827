"""The type stubs installed with the module: stubtest finds them and finds
them true to the module, and a type checker reads the keyword forms of the
configured calls from them."""

import os
import pathlib
import subprocess
import sys

import pytest

HERE = pathlib.Path(__file__).resolve().parent


def test_stubtest_finds_the_installed_stubs_true_to_the_module(tmp_path):
    # Run outside the tree, so that neither the checkout nor its cache stands in for what is installed.
    done = subprocess.run([sys.executable, "-m", "mypy.stubtest", "brevantis",
                           "--allowlist", str(HERE / "stubtest_allowlist.txt")],
                          capture_output=True, text=True, cwd=tmp_path,
                          env=dict(os.environ, MYPY_CACHE_DIR=str(tmp_path / "cache")))
    assert done.returncode == 0, done.stdout[-4000:] + done.stderr[-2000:]


USES = '''
from brevantis import EmbedParams, Molecule, SmilesWriteParams

m = Molecule.from_smiles("CCO")
a: str = m.to_smiles()
b: str = m.to_smiles(kekule=True, canonical=False)
c: str = m.to_smiles_with_params(SmilesWriteParams(kekule=True))
d: Molecule = m.with_hydrogens().with_3d_conformer(random_seed=7)
e: Molecule = m.with_3d_conformer(EmbedParams.etkdg_v3())
'''


@pytest.mark.parametrize("source, reported", [
    pytest.param(USES, None, id="plain, keyword and configured forms"),
    pytest.param(USES + 'f: str = m.to_smiles(kekule="yes")\n', "to_smiles", id="a keyword of the wrong type"),
    pytest.param(USES + 'g: str = m.to_smiles(kekul=True)\n', "to_smiles", id="a misspelt keyword"),
    pytest.param(USES + 'h: int = m.to_smiles()\n', "Incompatible types", id="the result type"),
])
def test_a_type_checker_reads_the_call_forms(tmp_path, source, reported):
    from mypy import api

    (tmp_path / "use.py").write_text(source)
    out, err, status = api.run([str(tmp_path / "use.py"), "--no-incremental", "--cache-dir", str(tmp_path / "c")])
    if reported is None:
        assert status == 0, out + err
    else:
        assert status == 1 and reported in out, out + err
