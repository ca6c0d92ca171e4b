"""quorl installed as a Linux tool: cmake --install into a temporary prefix,
the installed quorl run from another folder on the example (its plug-in and
recorders found from its own place), the PyVISA recorder where python3 finds
it, the man page shown by man -l and naming every option quorl has, bash
completion, and the Debian package that cpack builds."""

import os
import re
import subprocess
import sysconfig

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
QUORL = os.environ.get("QUORL_BIN") or os.path.join(ROOT, "build", "release", "bin", "quorl")
BUILD = os.path.dirname(os.path.dirname(QUORL))
EXAMPLE = os.path.join(ROOT, "examples", "visa-session.jsonl")
PYTHON = "/usr/bin/python3"
TIMEOUT = 300
# The PyVISA recorder's accelerator, a module of Debian's python3.
ACCELERATOR = "_accelerator" + sysconfig.get_config_var("EXT_SUFFIX")


def run(argv, **options):
    env = dict(os.environ)
    for name in ("LD_LIBRARY_PATH", "PYTHONPATH", "QUORL_REGISTRY", "MANPATH"):
        env.pop(name, None)
    env.update(options.pop("env", {}))
    return subprocess.run(argv, capture_output=True, text=True, timeout=TIMEOUT, env=env, **options)


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    prefix = tmp_path_factory.mktemp("prefix")
    done = run(["cmake", "--install", BUILD, "--prefix", str(prefix)])
    assert done.returncode == 0, done.stderr
    return prefix


def test_installed_quorl_works_from_any_folder(prefix, tmp_path):
    for path in ["bin/quorl", "lib/quorl/libquorl_visa.so", "lib/quorl/libQuorlClasses.so",
                 "lib/quorl/libquorl_platform.so", "lib/quorl/recorders/visa.json",
                 "lib/quorl/recorders/visa/lib/libvisa.so.0",
                 "lib/quorl/recorders/visa/libquorl_visa_preload.so",
                 "share/man/man1/quorl.1", "share/bash-completion/completions/quorl"]:
        assert (prefix / path).is_file(), path
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    installed = str(prefix / "bin" / "quorl")
    built = run([QUORL, "list", EXAMPLE])
    listed = run([installed, "list", EXAMPLE], cwd=elsewhere)
    assert (listed.returncode, listed.stderr) == (0, "")
    assert listed.stdout == built.stdout and len(listed.stdout.splitlines()) > 20
    version = run([installed, "--version"], cwd=elsewhere)
    assert version.returncode == 0, version.stderr
    assert re.fullmatch(r"quorl \d+\.\d+\.\d+", version.stdout.splitlines()[0])
    assert version.stdout.splitlines()[1].endswith(f"({prefix}/lib/quorl/libquorl_visa.so)")
    # Through a link on PATH, as /usr/local/bin links often are.
    os.symlink(installed, elsewhere / "quorl")
    linked = run(["./quorl", "list", EXAMPLE], cwd=elsewhere)
    assert linked.stdout == built.stdout


def test_pyvisa_recorder_is_a_package_of_debians_python(prefix, tmp_path):
    """With its accelerator beside it, where quorl record's copy has its own."""
    packages = prefix / "lib" / "python3" / "dist-packages"
    for folder in (packages, prefix / "lib" / "quorl" / "recorders" / "pyvisa"):
        done = run([PYTHON, "-c", "import pyvisa_quorl, os; print(pyvisa_quorl.__file__); "
                    "print(os.path.isfile(os.path.join(os.path.dirname(pyvisa_quorl.__file__), 'visa-api.json')))\n"
                    "from pyvisa_quorl import accelerated; print(accelerated.module.__file__)"],
                   cwd=tmp_path, env={"PYTHONPATH": str(folder)})
        assert done.returncode == 0, done.stderr
        assert done.stdout.splitlines() == [str(folder / "pyvisa_quorl" / "__init__.py"), "True",
                                            str(folder / "pyvisa_quorl" / ACCELERATOR)]


def options_of(text):
    return set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*|-o)\b", text))


def test_man_page_shows_and_names_every_command_and_option(prefix):
    shown = run(["man", "-l", str(prefix / "share" / "man" / "man1" / "quorl.1")],
                env={"MANPAGER": "cat", "MANWIDTH": "120"})
    assert shown.returncode == 0, shown.stderr
    assert shown.stderr == ""
    page = shown.stdout
    for heading in ["NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "EXIT STATUS", "ENVIRONMENT",
                    "FILES"]:
        assert re.search(rf"^{heading}$", page, re.M), heading
    helps = run([QUORL, "--help"]).stdout
    commands = re.findall(r"^  ([a-z]+)  ", helps.split("Commands:")[1].split("\n\n")[0], re.M)
    assert {"list", "export", "props", "view", "record", "help"} <= set(commands)
    for command in commands:
        assert re.search(rf"^   {command}$", page, re.M), command
        helps += run([QUORL, command, "--help"]).stdout
    missing = options_of(helps) - options_of(page) - {"--help"} - {"-h"}
    assert not missing, f"not in the man page: {sorted(missing)}"
    # The filter's grammar, written once in quorl's source, as --help shows it.
    listed = run([QUORL, "list", "--help"]).stdout
    grammar = listed[listed.index("--filter EXPR ("):].strip().splitlines()
    lines = {line.strip() for line in page.splitlines()}
    assert len(grammar) > 10 and [line for line in grammar if line.strip() not in lines] == []
    statuses = page.split("\nEXIT STATUS\n")[1].split("\nENVIRONMENT\n")[0]
    assert re.findall(r"^ +(\d+) ", statuses, re.M) == ["0", "1", "2"]


def completions(prefix, *words):
    script = (f"source {prefix}/share/bash-completion/completions/quorl; "
              f"COMP_WORDS=({' '.join(repr(w) for w in words)}); COMP_CWORD={len(words) - 1}; "
              "_quorl; printf '%s\\n' \"${COMPREPLY[@]}\"")
    done = run(["bash", "-c", script])
    assert done.returncode == 0, done.stderr
    return done.stdout.split()


def test_bash_completes_commands_options_and_their_values(prefix):
    assert completions(prefix, "quorl", "") == ["list", "export", "props", "stats", "timeline",
                                               "view", "talk", "diff", "record", "replay", "help", "--plugin",
                                               "--registry", "--version", "--help"]
    assert completions(prefix, "quorl", "ex") == ["export"]
    assert "--omit-buffers" in completions(prefix, "quorl", "export", "--")
    assert completions(prefix, "quorl", "--plugin", "x.so", "stats", "--by", "") == ["function", "thread"]
    assert completions(prefix, "quorl", "list", "--color", "=", "a") == ["auto", "always"]


def test_debian_package_holds_quorl_and_declares_what_it_needs(tmp_path):
    done = run(["cpack", "-B", str(tmp_path)], cwd=BUILD)
    assert done.returncode == 0, done.stdout + done.stderr
    version = run([QUORL, "--version"]).stdout.split()[1]
    package = tmp_path / f"quorl_{version}_amd64.deb"
    assert package.is_file(), os.listdir(tmp_path)
    listed = run(["dpkg-deb", "-c", str(package)])
    assert listed.returncode == 0, listed.stderr
    files = {line.split()[-1] for line in listed.stdout.splitlines()}
    for path in ["./usr/bin/quorl", "./usr/lib/quorl/libquorl_visa.so",
                 "./usr/lib/quorl/recorders/visa/lib/libvisa.so.0",
                 "./usr/lib/python3/dist-packages/pyvisa_quorl/__init__.py",
                 "./usr/lib/python3/dist-packages/pyvisa_quorl/" + ACCELERATOR,
                 "./usr/lib/quorl/recorders/pyvisa/pyvisa_quorl/" + ACCELERATOR,
                 "./usr/share/man/man1/quorl.1", "./usr/share/bash-completion/completions/quorl"]:
        assert path in files, path
    depends = run(["dpkg-deb", "-f", str(package), "Depends"]).stdout
    for needed in ["libc6", "libstdc++6", "zlib1g", "libzstd1", "libsimdjson14", "python3"]:
        assert re.search(rf"\b{re.escape(needed)}\b", depends), needed
