"""The measurement tested without its instrument: quorl replay answers
measure.py from the capture of one run against the instrument, and fails the
test, saying where, when the program no longer does what it did then.

    pytest examples/pyvisa/test_measure.py      # quorl on PATH, or QUORL=path/to/quorl

Record the golden run again when the program is meant to change:
quorl record -o measure-capture.jsonl -- python3 measure.py RESOURCE
"""

import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CAPTURE = os.path.join(HERE, "measure-capture.jsonl")
RESOURCE = "TCPIP0::127.0.0.1::44419::SOCKET"  # the instrument's name when it was recorded


def replay(tmp_path, *program):
    quorl = os.environ.get("QUORL") or shutil.which("quorl") or "quorl"
    report = tmp_path / "matching.jsonl"
    done = subprocess.run([quorl, "replay", "--report", str(report), CAPTURE, "--", *program],
                          capture_output=True, text=True, timeout=120)
    with open(report, encoding="utf-8") as f:
        return done, [json.loads(line) for line in f]


def test_measurement_reads_the_instrument_as_it_did(tmp_path):
    done, matching = replay(tmp_path, sys.executable, os.path.join(HERE, "measure.py"), RESOURCE)
    assert done.returncode == 0, done.stderr  # the divergence, if any, is said there
    assert "reading: 1.234567 V" in done.stdout
    assert "no answer: VI_ERROR_TMO" in done.stdout
    assert all(line["outcome"] == "answered" for line in matching)
