"""One heading's section of a Markdown file, for the scripts that generate
test tables from documents."""

import pathlib


def section(location):
    """The text under the heading of LOCATION ("file.md#Heading") up to the
    next top-level heading."""
    file, _, heading = location.partition("#")
    text = pathlib.Path(file).read_text()
    start = text.index(f"# {heading}")
    end = text.find("\n# ", start + 1)
    return text[start:end if end >= 0 else len(text)]
