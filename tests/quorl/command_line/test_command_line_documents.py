"""The documents of quorl's command line as this build made them from its
command table: the bash completion, completing words as bash would; the man
page, whose synopsis and options are those of quorl's own help; the README's
synopsis, which the build checks and one command rewrites."""

import os
import re
import shlex
import shutil
import subprocess

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
QUORL = os.environ.get("QUORL_BIN") or os.path.join(ROOT, "build", "release", "bin", "quorl")
BUILD = os.path.dirname(os.path.dirname(QUORL))
COMPLETION = os.path.join(BUILD, "share", "bash-completion", "completions", "quorl")
MAN_PAGE = os.path.join(BUILD, "share", "man", "man1", "quorl.1")
DOCS = os.path.join(BUILD, "bin", "quorl_command_line_docs")
COMMANDS = ["list", "export", "props", "stats", "timeline", "view", "talk", "diff", "record", "replay", "help"]
TIMEOUT = 120


def run(argv, **options):
    return subprocess.run(argv, capture_output=True, text=True, timeout=TIMEOUT, **options)


@pytest.fixture
def folder(tmp_path):
    """A folder to complete file names in."""
    (tmp_path / "a.jsonl").write_text("")
    (tmp_path / "b.reg").write_text("")
    (tmp_path / "sub").mkdir()
    return tmp_path


def completions(folder, words):
    """What _quorl puts in COMPREPLY for the last of words, as bash calls it."""
    script = (f"source {shlex.quote(COMPLETION)}; "
              f"COMP_WORDS=({' '.join(shlex.quote(w) for w in words)}); COMP_CWORD={len(words) - 1}; "
              "_quorl; printf '%s\\n' \"${COMPREPLY[@]}\"")
    done = run(["bash", "-c", script], cwd=folder)
    assert (done.returncode, done.stderr) == (0, ""), words
    return [line for line in done.stdout.split("\n") if line]


FILES = ["a.jsonl", "b.reg", "sub"]

# (the words, the last being completed; the candidates, in their order)
COMPLETIONS = [
    (["quorl", ""],                                  COMMANDS + ["--plugin", "--registry", "--version", "--help"]),
    (["quorl", "l"],                                 ["list"]),
    (["quorl", "t"],                                 ["timeline", "talk"]),
    (["quorl", "--p"],                               ["--plugin"]),
    (["quorl", "--plugin", ""],                      FILES),
    (["quorl", "--plugin", "a.jsonl", "st"],         ["stats"]),
    (["quorl", "stats", "--by", ""],                 ["function", "thread"]),
    (["quorl", "--plugin", "x.so", "stats", "--by", "t"], ["thread"]),
    (["quorl", "list", "--color=a"],                 ["--color=auto", "--color=always"]),
    (["quorl", "list", "--color", "="],              ["auto", "always", "never"]),
    (["quorl", "list", "--color", "=", "a"],         ["auto", "always"]),
    (["quorl", "list", "--j"],                       ["--json"]),
    (["quorl", "list", "--json", ""],                FILES),
    (["quorl", "list", "--registry=b"],              ["--registry=b.reg"]),
    (["quorl", "list", "--filter", ""],              []),
    (["quorl", "export", "--use", ""],               []),
    (["quorl", "export", "--", "--"],                []),
    (["quorl", "props", "a.jsonl", ""],              []),
    (["quorl", "diff", "a.jsonl", ""],               FILES),
    (["quorl", "diff", "a.jsonl", "b.reg", ""],      []),
    (["quorl", "timeline", "-o", ""],                FILES),
    (["quorl", "timeline", "--output", "a"],         ["a.jsonl"]),
    (["quorl", "help", ""],                          COMMANDS),
    (["quorl", "help", "ex"],                        ["export"]),
    (["quorl", "record", "--k"],                     ["--keep"]),
    (["quorl", "record", "--visa-library", ""],      FILES),
    (["quorl", "record", "--", "bash", ""],          FILES),
    (["quorl", "record", "-o", "a.jsonl", "sh", "--"], []),
]


@pytest.mark.parametrize("words, expected", COMPLETIONS)
def test_bash_completes_commands_options_and_values(folder, words, expected):
    assert completions(folder, words) == expected


def test_bash_completes_a_program_to_record(folder):
    for words in (["quorl", "record", "--", "bas"], ["quorl", "record", "--keep", "0", "bas"]):
        assert "bash" in completions(folder, words), words


def normalised(text):
    """Text as man lays it out, its lines joined and hyphens of broken words mended."""
    return re.sub(r"\s+", " ", text.replace("\u2010\n", "")).strip()


@pytest.fixture(scope="module")
def page():
    shown = run(["man", "-l", MAN_PAGE], env=dict(os.environ, MANPAGER="cat", MANWIDTH="1000"))
    assert (shown.returncode, shown.stderr) == (0, "")
    return shown.stdout


def section(page, heading, next_heading):
    start = page.index(f"\n{heading}\n")
    return page[start:page.index(f"\n{next_heading}\n", start)]


def help_rows(text, heading):
    """The rows under a heading of quorl's help: (term, help)."""
    block = text.split(f"\n{heading}\n")[1].split("\n\n")[0]
    return [tuple(re.split(r"\s{2,}", line.strip(), maxsplit=1)) for line in block.splitlines()]


def test_man_page_synopsis_is_each_commands_usage(page):
    synopsis = normalised(section(page, "SYNOPSIS", "DESCRIPTION"))
    for command in COMMANDS:
        usage = run([QUORL, command, "--help"]).stdout.splitlines()[0]
        assert usage.startswith("usage: ")
        assert normalised(usage[len("usage: "):]) in synopsis, command
    assert "quorl [PROGRAM OPTIONS] --version" in synopsis


def test_man_page_lists_each_commands_options_with_their_help(page):
    commands = section(page, "COMMANDS", "FILTER EXPRESSIONS")
    headings = [m.start() for m in re.finditer(r"^   [a-z]+$", commands, re.M)] + [len(commands)]
    sections = {commands[a:b].split("\n")[0].strip(): normalised(commands[a:b])
                for a, b in zip(headings, headings[1:])}
    assert sorted(sections) == sorted(COMMANDS)
    for command in COMMANDS:
        for term, text in help_rows(run([QUORL, "help", command]).stdout, "Options:"):
            if term != "-h, --help":
                assert f"{term} {text}" in sections[command], (command, term)
    program = normalised(section(page, "PROGRAM OPTIONS", "COMMANDS"))
    for term, text in help_rows(run([QUORL, "--help"]).stdout,
                                "Program options, before or after the command:"):
        assert f"{term} {text}" in program, term


def test_readme_synopsis_is_checked_and_rewritten(tmp_path):
    readme = tmp_path / "README.md"
    shutil.copy(os.path.join(ROOT, "README.md"), readme)
    original = readme.read_text()
    assert run([DOCS, "readme", str(readme)]).returncode == 0
    readme.write_text(original.replace(" list [--json]", " list [--jsn]", 1))
    checked = run([DOCS, "readme", str(readme)])
    assert checked.returncode == 1
    assert "is not the one quorl's command table makes" in checked.stderr
    assert "\nquorl [--plugin PATH] [--registry FILE] list [--json]" in checked.stderr
    written = run([DOCS, "readme", str(readme), "--write"])
    assert (written.returncode, written.stderr) == (0, "")
    assert readme.read_text() == original
