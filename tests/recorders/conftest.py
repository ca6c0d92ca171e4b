"""What the recorder's tests share: where quorl, the recorder, the simulators
and the example programs are, and how to run them with Debian's python3."""

import json
import os
import subprocess
import sys
import zlib

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
RECORDER_SOURCE = os.path.join(ROOT, "recorders", "pyvisa")
EXAMPLES = os.path.join(ROOT, "examples", "pyvisa")
PYTHON = "/usr/bin/python3"
COMMAND_TIMEOUT = 180  # seconds; every command a test runs is bounded
QUORL = os.environ.get("QUORL_BIN") or os.path.join(ROOT, "build", "release", "bin", "quorl")
# The recorder as the build lays it out beside quorl, with its accelerator,
# as quorl record runs it (QUORL_PYVISA_RECORDER: another the build made);
# the source tree's (Python alone) without a build.
BUILT_RECORDER = (os.environ.get("QUORL_PYVISA_RECORDER")
                  or os.path.join(os.path.dirname(QUORL), "recorders", "pyvisa"))
RECORDER = BUILT_RECORDER if os.path.isdir(BUILT_RECORDER) else RECORDER_SOURCE

sys.path.insert(0, RECORDER)
sys.path.insert(0, HERE)


def quorl_path() -> str:
    path = QUORL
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


def members(data: bytes):
    """A compressed capture's gzip members or zstd frames: each one's text,
    and whether it is ended (only the last may not be, when its program was
    killed); a plain capture is one text."""
    if data[:2] == b"\x1f\x8b":
        make = lambda: zlib.decompressobj(wbits=31)
    elif data[:4] == b"\x28\xb5\x2f\xfd":
        import zstandard
        make = lambda: zstandard.ZstdDecompressor().decompressobj()
    else:
        return [(data, True)]
    found = []
    while data:
        decoder = make()
        found.append((decoder.decompress(data), decoder.eof))
        data = decoder.unused_data if decoder.eof else b""
    assert all(ended for _, ended in found[:-1])
    return found


def capture_text(path) -> str:
    """A capture's text, decompressed when it is compressed."""
    with open(path, "rb") as f:
        return b"".join(text for text, _ in members(f.read())).decode("utf-8")


def read_capture(path):
    """The capture's records, after checking its header; the room of blank
    lines after the last record that a killed program leaves is read past,
    as quorl reads it, but not blank lines between records."""
    text = capture_text(path)
    lines = (text.rstrip("\n") + "\n").splitlines()
    assert lines and json.loads(lines[0]) == {"format": "quorl-capture", "version": 1}
    return [json.loads(line) for line in lines[1:]]


@pytest.fixture(params=["accelerated", "pure"])
def recording_path(request, monkeypatch):
    """Each test that takes it runs twice: with the accelerator, and with the
    Python alone (accelerated.module set aside, as QUORL_PYVISA_PURE=1 sets it
    aside), for the captures the recorder opens and the libraries it records."""
    from pyvisa_quorl import accelerated
    if request.param == "pure":
        monkeypatch.setattr(accelerated, "module", None)
    elif accelerated.module is None:
        pytest.skip("no accelerator here: the recorder is the source tree's, not a build's")
    return request.param
