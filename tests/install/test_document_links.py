"""Every relative link of quorl's documents leads somewhere: in the source
tree, and in share/doc/quorl/ of a cmake --install into a temporary prefix,
where the documents keep the tree's layout. A link's #anchor must name a
heading of its target as GitHub makes them: lowercase, blanks to -, other
punctuation dropped, a repeated heading numbered -1, -2, ..."""

import os
import re
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
QUORL = os.environ.get("QUORL_BIN") or str(ROOT / "build" / "release" / "bin" / "quorl")
BUILD = Path(QUORL).parent.parent
TIMEOUT = 300

# Inline links and images; a link's target ends at a blank or its ")".
LINK = re.compile(r"!?\[(?:[^\]\[]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
CODE_SPAN = re.compile(r"(`+)(?:.(?!\1))*?.?\1", re.S)
FENCE = re.compile(r"^ {0,3}(```|~~~)")
HEADING = re.compile(r"^ {0,3}#{1,6}\s+(.*?)\s*#*\s*$")


def prose_lines(text, blank_code=True):
    """The lines outside fenced code blocks, their code spans blanked."""
    fenced = None
    for line in text.split("\n"):
        fence = FENCE.match(line)
        if fence and fenced is None:
            fenced = fence.group(1)
        elif fence and line.strip().startswith(fenced):
            fenced = None
        elif fenced is None:
            yield CODE_SPAN.sub(lambda m: " " * len(m.group(0)), line) if blank_code else line


def anchors(text):
    """The anchors GitHub gives a document's headings."""
    seen, found = {}, set()
    for line in prose_lines(text, blank_code=False):
        heading = HEADING.match(line.replace("`", ""))
        if not heading:
            continue
        slug = re.sub(r"[^\w\- ]", "", heading.group(1).lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        found.add(slug if count == 0 else f"{slug}-{count}")
    return found


def links(text):
    for line in prose_lines(text):
        for match in LINK.finditer(line):
            target = match.group(1)
            if not re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
                yield target


def broken_links(top, document, checked=None):
    """(document, link, why) for each link of document, and of the documents
    it leads to, that does not resolve under top."""
    checked = set() if checked is None else checked
    if document in checked:
        return []
    checked.add(document)
    faults = []
    text = document.read_text()
    for target in links(text):
        path, _, anchor = target.partition("#")
        where = (document.parent / path).resolve() if path else document
        name = f"{document.relative_to(top)}: {target}"
        if top.resolve() not in where.parents and where != top.resolve():
            faults.append((name, "leads out of the documents"))
        elif not where.exists():
            faults.append((name, "no such file"))
        elif anchor and (where.suffix != ".md" or anchor not in anchors(where.read_text())):
            faults.append((name, f"no heading #{anchor}"))
        elif where.suffix == ".md":
            faults.extend(broken_links(top, where, checked))
    return faults


def documents(top):
    return [top / "README.md"] + sorted((top / "docs").glob("*.md"))


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    prefix = tmp_path_factory.mktemp("prefix")
    done = subprocess.run(["cmake", "--install", str(BUILD), "--prefix", str(prefix)],
                          capture_output=True, text=True, timeout=TIMEOUT)
    assert done.returncode == 0, done.stderr
    return prefix / "share" / "doc" / "quorl"


def test_links_resolve_in_the_tree():
    faults = [f for d in documents(ROOT) for f in broken_links(ROOT, d)]
    assert faults == []


def test_every_document_is_installed_and_its_links_resolve(installed):
    assert [d.relative_to(installed) for d in documents(installed)] == \
           [d.relative_to(ROOT) for d in documents(ROOT)]
    faults = [f for d in documents(installed) for f in broken_links(installed, d)]
    assert faults == []
    # The manual is installed as the man page was made from it.
    assert "@QUORL_" not in (installed / "docs" / "quorl.1.md").read_text()


@pytest.mark.parametrize("heading, anchor", [
    ("## Using quorl", "using-quorl"),
    ("### `quorl list`", "quorl-list"),
    ("## The recorders' report to quorl record", "the-recorders-report-to-quorl-record"),
    ("## Reading captures: `list` and `export`", "reading-captures-list-and-export"),
    ("# FILTER EXPRESSIONS", "filter-expressions"),
    ("## set_up and tear-down", "set_up-and-tear-down"),
])
def test_anchors_are_githubs(heading, anchor):
    assert anchors(f"text\n\n{heading}\n") == {anchor}


def test_repeated_headings_are_numbered_and_code_is_not_a_heading():
    assert anchors("# A\n\n```\n# not a heading\n```\n\n## A\n\n### A\n") == {"a", "a-1", "a-2"}


@pytest.mark.parametrize("text, faults", [
    ("[ok](b.md#there)", []),
    ("[missing](nothing.md)", [("a.md: nothing.md", "no such file")]),
    ("[anchor](b.md#elsewhere)", [("a.md: b.md#elsewhere", "no heading #elsewhere")]),
    ("[own](#nowhere)", [("a.md: #nowhere", "no heading #nowhere")]),
    ("![image](missing.png)", [("a.md: missing.png", "no such file")]),
    ("[out](../../etc/passwd)", [("a.md: ../../etc/passwd", "leads out of the documents")]),
    ("`[code](nothing.md)` and\n```\n[fenced](nothing.md)\n```\n[web](https://example.org/x)", []),
    ("[through](b.md)", [("b.md: gone.md", "no such file")]),
])
def test_broken_links_are_found(tmp_path, text, faults):
    top = tmp_path / "top"
    top.mkdir()
    (top / "a.md").write_text(text + "\n")
    (top / "b.md").write_text("# There\n\n" + ("[gone](gone.md)\n" if "through" in text else ""))
    assert broken_links(top, top / "a.md") == faults
