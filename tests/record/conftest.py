"""What the recorder's tests share: where quorl, the recorder, the simulators
and the example programs are, and how to run them with Debian's python3."""

import json
import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
RECORDER = os.path.join(ROOT, "record", "pyvisa")
EXAMPLES = os.path.join(ROOT, "examples", "pyvisa")
PYTHON = "/usr/bin/python3"
COMMAND_TIMEOUT = 180  # seconds; every command a test runs is bounded

sys.path.insert(0, RECORDER)
sys.path.insert(0, HERE)


def quorl_path() -> str:
    path = os.environ.get("QUORL_BIN") or os.path.join(ROOT, "build", "release", "bin", "quorl")
    if not os.access(path, os.X_OK):
        pytest.fail(f"no quorl at {path}: build it, or set QUORL_BIN")
    return path


def environment(**extra) -> dict:
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join((RECORDER, HERE))
    for name in ("PYVISA_LIBRARY", "QUORL_CAPTURE", "QUORL_PYVISA_BACKEND", "QUORL_KEEP"):
        env.pop(name, None)
    env.update(extra)
    return env


def run(argv, env=None, timeout=COMMAND_TIMEOUT, cwd=None):
    return subprocess.run(argv, env=env or environment(), cwd=cwd, capture_output=True,
                          timeout=timeout)


def quorl(*arguments):
    """quorl's exit status, standard output and standard error."""
    done = run([quorl_path(), *arguments])
    return done.returncode, done.stdout.decode("latin-1"), done.stderr.decode("latin-1")


def read_capture(path):
    """The capture's records, after checking its header."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    assert lines and json.loads(lines[0]) == {"format": "quorl-capture", "version": 1}
    return [json.loads(line) for line in lines[1:]]
