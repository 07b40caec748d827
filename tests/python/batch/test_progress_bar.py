"""The batch progress bar: drawn on a terminal standard error, silent
otherwise."""

import os
import pty
import subprocess
import sys

SCRIPT = "import brevantis as b; b.MoleculeBatch.from_smiles_list(['CCO', 'N', 'O'], progress_bar=True, n_jobs=2)"


def run(term, tty):
    env = dict(os.environ)
    env.pop("TERM", None)
    if term is not None:
        env["TERM"] = term
    if not tty:
        done = subprocess.run([sys.executable, "-c", SCRIPT], env=env, stderr=subprocess.PIPE, check=True)
        return done.stderr.decode()
    main, child = pty.openpty()
    try:
        proc = subprocess.Popen([sys.executable, "-c", SCRIPT], env=env, stderr=child)
        os.close(child)
        child = -1
        out = b""
        while True:
            try:
                chunk = os.read(main, 4096)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
        assert proc.wait() == 0
        return out.decode(errors="replace")
    finally:
        if child >= 0:
            os.close(child)
        os.close(main)


def test_bar_draws_only_on_a_terminal_with_a_usable_term():
    drawn = run("xterm", True)
    assert "Parsing SMILES" in drawn and "3/3" in drawn and "0/3" in drawn
    assert "[00:00:00]" in drawn
    for term, tty in [("xterm", False), ("dumb", True), (None, True)]:
        assert run(term, tty) == "", (term, tty)
