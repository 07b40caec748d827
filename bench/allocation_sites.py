"""Heap allocations per molecule on a reader path, by call site.

Runs one path over the first molecules of muv.smi with the allocation
counter of `allocation_sites.c` preloaded: `from_smiles` (each molecule
dropped as it is read, as a user loop does), `roundtrip` (`from_smiles` then
`to_smiles`), `sdf` (`Molecule.from_sdf` of texts written beforehand),
`held` and `sdfheld` (the same with every molecule kept, so that the `live`
column tells what a held molecule keeps). Two warm runs go first, then one
counted run. Prints the totals per molecule (allocations and bytes asked
for), then, per call site (the first frames of the module after the
allocator's own), the allocations per molecule, those still live at the end
and the bytes per molecule.

Call sites are named only for a module with its symbols (the build tree's,
not the installed, stripped one); a stripped module gives the totals.

    python bench/allocation_sites.py MODULE_DIR [--path from_smiles] [--molecules 3000] [--depth 3] [--top 40]
"""

import argparse
import collections
import ctypes
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

DATA = Path(__file__).resolve().parent.parent / "tests" / "data" / "muv.smi"
HERE = Path(__file__).resolve().parent


def worker(path, count, dump):
    lib = ctypes.CDLL(os.environ["ALLOCATION_SITES_LIB"])
    lib.mcount_total.restype = ctypes.c_uint64
    lib.mcount_total_bytes.restype = ctypes.c_uint64
    from brevantis import Molecule

    lines = [line.split()[0] for line in DATA.read_text().splitlines()[:count] if line.strip()]
    held = []

    def parsed():
        out = []
        for s in lines:
            try:
                out.append(Molecule.from_smiles(s))
            except ValueError:
                pass
        return out

    texts = [m.with_2d_coordinates().to_sdf() for m in parsed()] if path.startswith("sdf") else []

    def run():
        held.clear()
        if texts:
            for t in texts:
                m = Molecule.from_sdf(t)
                if path == "sdfheld":
                    held.append(m)
            return
        for s in lines:
            try:
                m = Molecule.from_smiles(s)
            except ValueError:
                continue
            if path == "roundtrip":
                m.to_smiles()
            if path == "held":
                held.append(m)

    run()
    run()
    if path.endswith("held"):
        held.clear()
    lib.mcount_reset()
    lib.mcount_enable(1)
    run()
    lib.mcount_enable(0)
    lib.mcount_dump(dump.encode())
    print(lib.mcount_total() / len(lines), lib.mcount_total_bytes() / len(lines), len(lines))


def symbolize(dump, module, molecules, depth, top):
    rows = []
    offsets = set()
    for line in Path(dump).read_text().splitlines():
        head, *frames = line.split("\t")
        count, live, size = map(int, head.split(":"))
        rows.append((count, live, size, frames))
        offsets.update(int(f.split("+")[1], 16) for f in frames if f.startswith("brevantis"))
    offsets = sorted(offsets)
    names = {}
    if offsets:
        text = subprocess.run(["addr2line", "-f", "-C", "-e", str(module)] + [hex(o - 1) for o in offsets],
                              capture_output=True, text=True).stdout.split("\n")
        names = {o: text[2 * i] for i, o in enumerate(offsets)}

    def short(name):
        return re.sub(r"\(.*", "", name.replace("(anonymous namespace)::", "~"))[:110]

    allocator = re.compile(r"^(operator new|std::|__gnu_cxx|void std::|brevantis::support::detail::PodBuffer)")
    counts, lives, sizes = collections.Counter(), collections.Counter(), collections.Counter()
    for count, live, size, frames in rows:
        own = [short(names[int(f.split("+")[1], 16)]) for f in frames if f.startswith("brevantis")]
        k = 0
        while k < len(own) - 1 and allocator.match(own[k]):
            k += 1
        key = tuple(own[k:k + depth]) or ("<outside the module>",)
        counts[key] += count
        lives[key] += live
        sizes[key] += size
    print(f"{'per molecule':>12} {'live':>6} {'bytes':>8}  call site")
    for key, count in counts.most_common(top):
        print(f"{count / molecules:12.3f} {lives[key] / molecules:6.3f} {sizes[key] / molecules:8.1f}  "
              + "  <-  ".join(key))


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--worker":
        worker(sys.argv[2], int(sys.argv[3]), sys.argv[4])
        return
    parser = argparse.ArgumentParser()
    parser.add_argument("module_dir")
    parser.add_argument("--path", default="from_smiles",
                        choices=["from_smiles", "roundtrip", "held", "sdf", "sdfheld"])
    parser.add_argument("--molecules", type=int, default=3000)
    parser.add_argument("--depth", type=int, default=3)
    parser.add_argument("--top", type=int, default=40)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        lib = Path(tmp) / "allocation_sites.so"
        subprocess.check_call(["cc", "-O2", "-shared", "-fPIC", "-o", str(lib), str(HERE / "allocation_sites.c"),
                               "-ldl"])
        dump = Path(tmp) / "sites.txt"
        env = dict(os.environ, PYTHONPATH=args.module_dir, LD_PRELOAD=str(lib), ALLOCATION_SITES_LIB=str(lib))
        out = subprocess.check_output([sys.executable, __file__, "--worker", args.path, str(args.molecules),
                                       str(dump)], env=env, text=True)
        per_molecule, bytes_per_molecule, molecules = out.split()
        print(f"{args.path}: {float(per_molecule):.2f} allocations ({float(bytes_per_molecule):.0f} bytes) "
              f"per molecule over {molecules} molecules")
        module = next(Path(args.module_dir).glob("brevantis*.so"))
        sections = subprocess.run(["readelf", "-S", str(module)], capture_output=True, text=True).stdout
        if ".symtab" not in sections:
            print("(the module is stripped: no call sites)")
            return
        symbolize(dump, module, int(molecules), args.depth, args.top)


if __name__ == "__main__":
    main()
