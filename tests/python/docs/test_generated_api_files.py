"""The API reference pages, the type stub and its stubtest allowlist are
what scripts/gen_api_files.py writes for the installed module today; when the
module's interface or the signature table changes, this fails until they are
written anew:

    python scripts/gen_api_files.py
"""

import importlib.util
import pathlib

import brevantis

ROOT = pathlib.Path(__file__).resolve().parents[3]


def generator():
    spec = importlib.util.spec_from_file_location("gen_api_files", ROOT / "scripts" / "gen_api_files.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_generated_api_files_are_current():
    files = generator().generated_files(brevantis)
    stale = [str(path.relative_to(ROOT)) for path, text in files.items()
             if not path.exists() or path.read_text() != text]
    written = {path.relative_to(ROOT) for path in files}
    leftover = [str(p.relative_to(ROOT)) for p in (ROOT / "docs" / "reference").glob("*.md")
                if p.relative_to(ROOT) not in written]
    assert (stale, leftover) == ([], []), "run: python scripts/gen_api_files.py"


def test_reference_lists_every_public_name_of_the_module():
    gen = generator()
    headings = {line for path, text in gen.generated_files(brevantis).items() if path.suffix == ".md"
                for line in text.splitlines() if line.startswith("#")}

    def listed(name):
        short = name.rpartition(".")[2]
        return any(h.startswith((f"## `{name}`", f"### `{short}`", f"### `{short}(")) for h in headings)

    assert [name for name, _ in gen.member_kinds(brevantis) if not listed(name)] == []
