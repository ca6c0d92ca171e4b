"""The records the PyVISA recorder writes, byte for byte: every method of its
table called with varied values (sizes, types, signs, errors) on a backend
that hands back what pyvisa-py would, checked against
expected/pyvisa-records.jsonl (a public format: the recorder's speed is
never bought with a record that reads otherwise), with the accelerator and
with the Python alone."""

import inspect
import os
import random
import re
import zlib

import pytest
from pyvisa.constants import StatusCode
from pyvisa.errors import VisaIOError
from pyvisa.highlevel import ResourceInfo, VisaLibraryBase

from conftest import HERE
from pyvisa_quorl import api
from pyvisa_quorl.capture import Capture
from pyvisa_quorl.methods import METHODS
from pyvisa_quorl.recorder import _is_buffer as is_buffer, instrument

TABLE = api.load()
EXPECTED = os.path.join(HERE, "expected", "pyvisa-records.jsonl")
KEEP = 256
# Buffer sizes: empty, short, around the keep limit, well past it.
SIZES = [0, 1, 5, 300, KEEP - 1, KEEP + 1, 3 * KEEP + 7]


def buffer(rng, size, binary):
    if binary:
        return bytes(rng.randrange(256) for _ in range(size))
    return bytes(rng.choice(b"ABCxyz019 ,.:*?\n") for _ in range(size))


def integer(rng):
    return rng.choice([0, 1, 7, 255, 65535, 2 ** 31 - 1, 2 ** 32 - 1, 2 ** 63, -1, -2, -1073807339,
                       rng.randrange(-2 ** 40, 2 ** 40)])


def argument(rng, param, variant):
    """A value for a C parameter as a program hands it to PyVISA."""
    t = TABLE.types[param.type]
    if is_buffer(param, t):
        if t.to in TABLE.types and TABLE.types[t.to].size > 1:
            return [integer(rng) for _ in range(variant % 5)]
        return buffer(rng, SIZES[variant % len(SIZES)], variant % 2 == 1)
    if t.code in (45, 46, 48, 79) or param.type in ("ViRsrc", "ViString", "ViConstString",
                                                     "ViConstRsrc", "ViKeyId", "ViConstKeyId"):
        return ["TCPIP0::127.0.0.1::5025::SOCKET", "", "caf\u00e9", "GPIB0::7::INSTR"][variant % 4]
    if param.type.startswith("ViReal"):
        return [0.0, -1.5, 1e300, float("inf"), 3.25][variant % 5]
    if param.type == "ViBoolean":
        return variant % 2 == 0
    if param.type == "ViAttrState":
        return [5, "text", 2.5, True, -3][variant % 5]
    return integer(rng)


def result(rng, param, function, variant):
    """What pyvisa-py hands back for a value the call writes."""
    t = TABLE.types[param.type]
    inner = TABLE.types.get(t.to)
    if param.name == "attrValue":
        return [5, "text\0", 2.5, True, -3, 2 ** 40][variant % 6]
    if inner is not None and inner.name == "ViChar" or param.type in ("ViPRsrc",):
        return ["ACME,4200\n", "", "x" * (KEEP + 3)][variant % 3]
    if is_buffer(param, t):
        if inner is not None and inner.size > 1:
            return [integer(rng) for _ in range(variant % 4)]
        return buffer(rng, SIZES[variant % len(SIZES)], variant % 3 == 1)
    if inner is not None and inner.name.startswith("ViReal"):
        return -0.125
    if function == "list_resources":
        return ("TCPIP0::1.2.3.4::INSTR", "ASRL1::INSTR")[: variant % 3]
    return integer(rng)


class Backend:
    """Each method of the table, handing back its results and a status as
    pyvisa-py does; now and then raising a VISA error or a TypeError."""

    def __init__(self):
        self.variants = {}  # a method's calls so far


def _make(row):
    name, function, _, _, results = row
    params = {p.name: p for p in TABLE.functions[function].params}

    def method(self, *args, **kwargs):
        self.variants[name] = variant = self.variants.get(name, 0) + 1
        rng = random.Random(zlib.crc32(f"{name} out {variant}".encode()))
        if variant % 7 == 3:
            raise VisaIOError(StatusCode.error_timeout)
        if variant % 11 == 5:
            raise TypeError(f"{name}() got an unexpected value")
        if function == "list_resources":
            return result(rng, params.get("rsrcList") or TABLE.functions[function].params[-1],
                          function, variant)
        out = [result(rng, params[r], function, variant) if r != "-" else object()
               for r in results.split()]
        if name == "parse_resource_extended":
            out = [ResourceInfo(*([1, 0, "INSTR", "TCPIP0::1.2.3.4::inst0::INSTR", None]))]
        status = [StatusCode.success, StatusCode.success_max_count_read,
                  StatusCode.success_termination_character_read][variant % 3]
        return (*out, status) if out else status

    method.__name__ = name
    base = getattr(VisaLibraryBase, name, None)
    if base is not None:
        method.__signature__ = inspect.signature(base)
    return method


for _row in METHODS:
    setattr(Backend, _row[0], _make(_row))


def calls(library):
    """Each method called several times, positionally and by keyword."""
    for row in METHODS:
        name, function, extended, arguments, _ = row
        params = {p.name: p for p in TABLE.functions[function].params}
        method = getattr(library, name)
        signature = inspect.signature(getattr(VisaLibraryBase, name, getattr(Backend, name)))
        names = [p for p in list(signature.parameters) if p not in ("self", "extended")]
        for variant in range(9):
            rng = random.Random(zlib.crc32(f"{name} in {variant}".encode()))
            values = [argument(rng, params[c], variant) for c in arguments.split()]
            kwargs = {}
            if extended != "-" and variant % 2:
                kwargs["extended"] = True
            if variant % 3 == 2 and names:
                kwargs[names[-1]] = values.pop()
            try:
                method(*values, **kwargs)
            except (VisaIOError, TypeError):
                pass


def normalised(line):
    """A record as it was written, but for its time and the addresses of the
    Python objects it was given or made, which differ from run to run."""
    line = re.sub(r'"time": [0-9.]+, ', "", line)
    return re.sub(r'("name": "[^*"][^"]*", "type": \d+, "hex": ")[0-9a-f]{16}"', r'\1ADDRESS"', line)


def recorded(tmp_path):
    path = tmp_path / "records.jsonl"
    library = Backend()
    instrument(library, TABLE, Capture(str(path)), KEEP)
    calls(library)
    # While the program runs, the records may be followed by room, newlines
    # that are cut when it exits.
    text = path.read_text(encoding="ascii").rstrip("\n") + "\n"
    assert "\n\n" not in text
    return [normalised(line) for line in text.splitlines()[1:]]


def test_records_are_exactly_as_they_were(recording_path, tmp_path):
    lines = recorded(tmp_path)
    if os.environ.get("QUORL_WRITE_EXPECTED") == "1" and recording_path == "pure":
        with open(EXPECTED, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
    with open(EXPECTED, encoding="utf-8") as f:
        expected = f.read().splitlines()
    assert len(lines) == len(expected)
    for got, want in zip(lines, expected):
        assert got == want


def test_forked_child_records_into_a_capture_of_its_own(recording_path, tmp_path):
    """The mapping is the parent's: a child that wrote into it would write
    over the parent's records. Its calls go to NAME.PID, numbered from 1."""
    class Quiet:
        def read_stb(self, session):
            return 0, StatusCode.success

        def clear(self, session):
            return StatusCode.success

        def gpib_send_ifc(self, session):
            return StatusCode.success

    path = tmp_path / "records.jsonl"
    library = Quiet()
    capture = Capture(str(path))
    instrument(library, TABLE, capture, KEEP)
    library.read_stb(1)
    child = os.fork()
    if child == 0:
        try:
            library.clear(2)
            library.clear(3)
        finally:
            os._exit(0)
    _, status = os.waitpid(child, 0)
    assert status == 0
    library.gpib_send_ifc(4)
    capture._trim()

    def calls_in(name):
        lines = (tmp_path / name).read_text(encoding="ascii").rstrip("\n").splitlines()
        return [re.search(r'"call": (\d+), "phase": "in".*"function": "(\w+)"', line).groups()
                for line in lines[1:] if '"phase": "in"' in line]

    assert calls_in("records.jsonl") == [("1", "viReadSTB"), ("2", "viGpibSendIFC")]
    assert calls_in(f"records.{child}.jsonl") == [("1", "viClear"), ("2", "viClear")]
