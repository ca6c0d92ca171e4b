"""The PyVISA recorder's capture_format.py says what capture/capture_format.h
says: the header every capture starts with and the default capture's name,
which quorl, the recording library and the PyVISA recorder must agree on."""

import importlib.util
import json
import re
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
HEADER_FILE = ROOT / "capture" / "capture_format.h"
MODULE_FILE = ROOT / "recorders" / "pyvisa" / "pyvisa_quorl" / "capture_format.py"


def cpp_constants():
    """Each `inline constexpr TYPE NAME = VALUE;` of the header, its value as
    Python reads a C string literal or an integer."""
    text = HEADER_FILE.read_text()
    found = {}
    for name, value in re.findall(r"inline constexpr [\w:]+ (k\w+)(?:\[\])? = ([^;]+);", text):
        found[name] = int(value) if value.isdigit() else json.loads(value)
    return found


def python_module():
    spec = importlib.util.spec_from_file_location("capture_format", MODULE_FILE)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_the_recorders_and_the_reader_agree_on_what_a_capture_is():
    cpp = cpp_constants()
    python = python_module()
    assert cpp == {
        "kFormatName": python.FORMAT_NAME,
        "kFormatVersion": python.FORMAT_VERSION,
        "kHeaderLine": python.HEADER.decode(),
        "kDefaultCaptureName": python.DEFAULT_CAPTURE,
    }
    # The header is the one JSON object that names the format and version.
    assert json.loads(python.HEADER) == {"format": python.FORMAT_NAME, "version": python.FORMAT_VERSION}
    assert python.HEADER.endswith(b"\n") and python.HEADER.count(b"\n") == 1
