"""One measurement per fresh interpreter, for the scaling scripts.

A script that times one size in a process of its own calls itself with
`--measure` and its arguments; what it prints are the fields read back here.
"""

import os
import subprocess
import sys


def module_env(module):
    """This process's environment, with `module` (a directory holding a
    build of the module) first on the module path when given."""
    env = dict(os.environ)
    if module:
        env["PYTHONPATH"] = os.pathsep.join(filter(None, [module, env.get("PYTHONPATH")]))
    return env


def run_measure(script, arguments, env, limit):
    """The fields `script --measure ARGUMENTS` prints, and None; or None and
    what ended the run (over `limit` seconds, or its last error line)."""
    command = [sys.executable, script, "--measure", *map(str, arguments)]
    try:
        run = subprocess.run(command, env=env, capture_output=True, text=True, timeout=limit)
    except subprocess.TimeoutExpired:
        return None, f"over {limit:.0f} s"
    if run.returncode != 0:
        return None, f"failed: {run.stderr.strip().splitlines()[-1:]}"
    return run.stdout.split(), None
