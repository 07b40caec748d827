"""The users' guide runs as written: every fenced `python` block of a page,
in page order, in one namespace per page (a later block may use what an
earlier one made), in a fresh working directory."""

import pathlib
import re

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[3]
GUIDE = ROOT / "docs" / "guide"
BLOCK = re.compile(r"^```python\n(.*?)^```$", re.M | re.S)


def blocks(page):
    """The python blocks of PAGE with the line each starts on."""
    text = page.read_text()
    return [(text.count("\n", 0, m.start()) + 2, m.group(1)) for m in BLOCK.finditer(text)]


PAGES = sorted(GUIDE.glob("*.md"))


@pytest.mark.parametrize("page", PAGES, ids=[p.stem for p in PAGES])
def test_every_example_of_the_page_runs(page, tmp_path, monkeypatch):
    found = blocks(page)
    assert found, f"{page.name} has no python example"
    monkeypatch.setenv("BREVANTIS_DOCS_ROOT", str(ROOT))
    monkeypatch.chdir(tmp_path)
    namespace = {"__name__": f"guide_{page.stem}"}
    for line, source in found:
        # Padded so that a traceback names the line of the page.
        exec(compile("\n" * (line - 1) + source, str(page), "exec"), namespace)


LINK = re.compile(r"\]\(([^)#:]+\.md)(?:#[^)]*)?\)")


def test_links_between_pages_lead_to_pages():
    pages = [ROOT / "README.md", *GUIDE.glob("*.md"), *(ROOT / "docs" / "reference").glob("*.md")]
    broken = [(page.name, link) for page in pages for link in LINK.findall(page.read_text())
              if not (page.parent / link).resolve().exists()]
    assert broken == []
