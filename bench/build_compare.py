"""The interpreter environments a benchmark runs its measurement in.

With `--compare DIR` first among the arguments, two: the module installed in
DIR put first on the module path ("base "), and this interpreter's own
("head "); otherwise this interpreter's alone. Returns them with the
arguments that follow.
"""

import os
from pathlib import Path


def measured_builds(args):
    if args[:1] != ["--compare"]:
        return [("", None)], args
    base = dict(os.environ, PYTHONPATH=str(Path(args[1]).resolve()))
    head = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    return [("base ", base), ("head ", head)], args[2:]
