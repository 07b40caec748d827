"""SMARTS reading speed as a Python user meets it.

Two figures: queries per second for the first molecules of tests/data/muv.smi
read as SMARTS with `parse_smarts` (the best of three passes over them), and
megabytes per second for one long text of each reader shape (chain, many
fragments, ring-rich, branch-rich; bench/reader_texts.py makes them), the
best of three reads. CPU time of this process.

    python bench/smarts_parse_speed.py [--compare DIR] [QUERIES] [MIB]
        # defaults: 20000 queries, 2 MiB texts; with --compare, the module
        # installed in DIR (put first on the module path) and this
        # interpreter's own, in turns
"""

import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from build_compare import measured_builds  # noqa: E402

DATA = Path(__file__).resolve().parent.parent / "tests" / "data" / "muv.smi"
ROUNDS = 3


def best_time(call):
    best = float("inf")
    for _ in range(ROUNDS):
        start = time.process_time()
        call()
        best = min(best, time.process_time() - start)
    return best


def measure(count, size):
    import reader_texts
    from brevantis import parse_smarts

    lines = [line.split()[0] for line in DATA.read_text().splitlines()[:count] if line.strip()]

    def parse_all():
        for s in lines:
            parse_smarts(s)

    print(f"muv queries: {len(lines) / best_time(parse_all):9.0f} per second", flush=True)
    for shape in reader_texts.SHAPES:
        text = reader_texts.reader_text("smarts", shape, size)
        seconds = best_time(lambda: parse_smarts(text))
        print(f"{shape:9s} {len(text) / 2**20:4.1f} MiB: {len(text) / seconds / 1e6:6.2f} MB per second", flush=True)


def main():
    args = sys.argv[1:]
    if args[:1] == ["--measure"]:
        measure(int(args[1]), int(args[2]))
        return
    envs, args = measured_builds(args)
    count = int(args[0]) if args else 20000
    size = int(float(args[1]) * (1 << 20)) if len(args) > 1 else 2 << 20
    for name, env in envs:
        out = subprocess.check_output([sys.executable, __file__, "--measure", str(count), str(size)], text=True, env=env)
        for line in out.splitlines():
            print(f"{name}{line}", flush=True)


if __name__ == "__main__":
    main()
