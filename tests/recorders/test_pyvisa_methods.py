"""The recorder's table of PyVISA methods, checked against the table of the
VISA API and against PyVISA's own VisaLibraryBase; and the value forms the
recorder writes."""

import inspect
import json
import re

import pytest
from pyvisa.highlevel import VisaLibraryBase

from pyvisa_quorl import api, session, values
from pyvisa_quorl.methods import METHODS
from pyvisa_quorl.recorder import OPERATION_IDS, RETURN_NAME

TABLE = api.load()
ROWS = {row[0]: row for row in METHODS}


def python_parameters(method):
    signature = inspect.signature(getattr(VisaLibraryBase, method))
    return [p for p in list(signature.parameters)[1:] if p != "extended"]


@pytest.mark.parametrize("row", METHODS, ids=[row[0] for row in METHODS])
def test_row_agrees_with_the_api_and_pyvisa(row):
    method, function, extended, arguments, results = row
    assert function in TABLE.functions
    params = {p.name: p for p in TABLE.functions[function].params}
    for name in arguments.split():
        assert name in params, f"{function} has no parameter {name}"
        assert params[name].dir in ("in", "inout")
    for name in results.split():
        if name != "-":
            assert name in params and params[name].writes, f"{function} writes no {name}"
    if extended != "-":
        ex = TABLE.functions[extended]
        assert [p.name for p in ex.params] == list(params)
    # The private find methods are the IVI backend's own; the rest are PyVISA's interface.
    if hasattr(VisaLibraryBase, method):
        assert len(python_parameters(method)) == len(arguments.split())
        has_extended = "extended" in inspect.signature(getattr(VisaLibraryBase, method)).parameters
        assert has_extended == (extended != "-")


def test_every_visa_function_of_pyvisa_is_recorded():
    """Each VisaLibraryBase method that performs one VISA function has its row."""
    missing = []
    for name, member in inspect.getmembers(VisaLibraryBase, inspect.isfunction):
        match = re.search(r"Corresponds to (vi\w+) function", member.__doc__ or "")
        if match and name not in ROWS:
            missing.append(name)
    assert missing == []


def test_operations_are_not_visa_functions():
    with open(api.table_path(), encoding="utf-8") as f:
        table = json.load(f)
    visa = {row["name"] for row in table["functions"]}
    for row in table["operations"]:
        assert int(row["id"], 16) >= OPERATION_IDS and row["name"] not in visa


def test_return_value_name_is_no_parameters():
    assert all(RETURN_NAME != p.name for f in TABLE.functions.values() for p in f.params)


@pytest.mark.parametrize("raw, keep, element, expected", [
    (b"*IDN?\n",               0,  1, {"text": "*IDN?\n"}),
    (b"SOCKET\0",              0,  1, {"text": "SOCKET\u0000"}),
    (b"\x00\x01",              0,  1, {"hex": "0001"}),
    (b"#3400\xff",             0,  1, {"hex": "23333430 30ff".replace(" ", "")}),
    (bytes(range(10)),         4,  1, {"abbreviated": True, "fullSize": 10, "hex": "00010809"}),
    (bytes(range(10)),         5,  1, {"abbreviated": True, "fullSize": 10, "hex": "0001020809"}),
    (bytes(range(10)),         10, 1, {"hex": "00010203040506070809"}),
    (bytes(range(12)),         6,  2, {"abbreviated": True, "fullSize": 12, "hex": "000102030a0b"}),
    (bytes(range(1, 11)),      1,  1, {"abbreviated": True, "fullSize": 10, "hex": "01"}),
])
def test_buffer_forms(raw, keep, element, expected):
    value = json.loads(values.data(values.head("*buf", 10), raw, keep, element))
    assert value == {"name": "*buf", "type": 10, **expected}


LONGEST_LINE = 256 << 20  # the longest record line quorl reads


@pytest.mark.parametrize("keep, kept", [
    ("0",                   64 << 20),  # everything, as far as a reader takes it
    (str((64 << 20) + 1),   64 << 20),
    (str(64 << 20),         64 << 20),
    ("1000",                1000),
])
def test_the_most_kept_leaves_a_record_a_reader_takes(keep, kept):
    assert session.parse_keep(keep, "--keep") == kept
    # A buffer past the most kept, in its longest form: two characters a byte.
    raw = b"\"" * ((64 << 20) + 3)
    text = values.data(values.head("*buf", 10), raw, session.parse_keep(keep, "--keep"))
    # Even a record of two such buffers stays within the longest line.
    assert len(text) <= 2 * kept + 100 <= LONGEST_LINE // 2 + 100
    value = json.loads(text)
    assert (value["abbreviated"], value["fullSize"], len(value["text"])) == (True, len(raw), kept)


@pytest.mark.parametrize("size, number, expected", [
    (4, 5000,               {"u32": 5000}),
    (4, -1073807339,        {"i32": -1073807339}),
    (2, 65535,              {"u16": 65535}),
    (2, -2,                 {"i16": -2}),
    (8, 2 ** 64 - 1,        {"u64": 2 ** 64 - 1}),
    (4, 2 ** 32 + 7,        {"u32": 7}),  # as C would truncate it
])
def test_integer_forms(size, number, expected):
    assert json.loads(values.integer(values.head("n", 1), size, number)) == {"name": "n", "type": 1, **expected}


def test_exception_text_stands_for_bytes():
    # A character above U+00FF cannot stand for one byte: it is written as its escape.
    assert json.loads(values.json_text("caf\u00e9 \u20ac")) == "caf\u00e9 \\u20ac"


class _Library:
    """A backend whose values the table does not foresee."""

    def write(self, session, data):
        return object(), 0

    def read(self, session, count):
        raise KeyboardInterrupt


def test_values_it_cannot_record_leave_the_call_alone(tmp_path, capsys):
    from pyvisa_quorl.capture import Capture
    from pyvisa_quorl.recorder import instrument

    library = _Library()
    capture = Capture(str(tmp_path / "c.jsonl"))
    instrument(library, TABLE, capture, 0)
    strange = object()
    result = library.write(strange, strange)  # neither a handle nor bytes
    assert result[1] == 0 and result[0] is not strange
    with pytest.raises(KeyboardInterrupt):
        library.read(1, 10)
    # A capture being written ends in room: blank lines, which quorl reads past.
    lines = (tmp_path / "c.jsonl").read_text().splitlines()
    records = [json.loads(line) for line in lines[1:] if line]
    assert [(r["call"], r["phase"]) for r in records] == [(1, "in"), (1, "out"), (2, "in"), (2, "out")]
    assert records[3]["exception"] == "KeyboardInterrupt" and records[3]["ret"] == -1
    assert "cannot record" in capsys.readouterr().err
