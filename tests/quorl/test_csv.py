"""--csv of list, stats and talk: read back with Python's csv module, each
row holds the fields of the same command's --json line, commas, quotes and
line ends in fields included."""

import csv
import io
import json
import os
import subprocess
from pathlib import Path

import pytest

QUORL = os.environ["QUORL_BIN"]
ROOT = Path(__file__).resolve().parents[2]
HEADER = '{"format": "quorl-capture", "version": 1}\n'


def record(n, phase, function, values, time):
    return json.dumps({"call": n, "phase": phase, "thread": 1, "time": time, "api": 3,
                       "id": 259, "function": function, "values": values}) + "\n"


def session(vi):
    return {"name": "vi", "type": 33, "u32": vi}


def status(value):
    return {"name": "status", "type": 23, "u32": value}


def conversation(tmp_path):
    """Writes and reads whose bytes hold commas, quotes, CR and LF, on a
    channel whose resource has a comma and a quote."""
    text = HEADER
    n = 0
    time = 1.0

    def call(function, inputs, outputs):
        nonlocal n, text, time
        n += 1
        text += record(n, "in", function, inputs, time)
        time += 0.00125
        text += record(n, "out", function, outputs, time)
        time += 0.0005

    call("viOpen", [{"name": "sesn", "type": 33, "u32": 4096},
                    {"name": "name", "type": 46, "text": 'TCPIP0::lab,"3"::inst0::INSTR'}],
         [{"name": "*vi", "type": 33, "u32": 7}, status(0)])
    messages = [b'SOUR:LIST 1,"a b",3\r\n', b"*IDN?\n"]
    replies = [b'ACME,"4200",\r\nrev 2\n', b'say "hi", bye\n', b"#15a,b\"c\n", b""]
    for sent in messages:
        call("viWrite", [session(7), {"name": "*buf", "type": 10, "hex": sent.hex()}],
             [{"name": "*retCount", "type": 1, "u32": len(sent)}, status(0)])
    for reply in replies:
        call("viRead", [session(7)],
             [{"name": "*buf", "type": 10, "hex": reply.hex()},
              status(0xBFFF0015 if not reply else 0x3FFF0005)])
    path = tmp_path / "conversation.jsonl"
    path.write_text(text)
    return path


def run(*args):
    done = subprocess.run([QUORL, *args], capture_output=True, cwd=ROOT)
    assert done.returncode == 0, done.stderr.decode()
    assert done.stderr == b""
    return done.stdout


def flattened(obj, prefix=""):
    fields = {}
    for key, value in obj.items():
        if isinstance(value, dict):
            fields.update(flattened(value, prefix + key + "."))
        else:
            fields[prefix + key] = value
    return fields


def same_field(text, value):
    if value is None:
        return text == ""
    if isinstance(value, bool):
        return text == ("true" if value else "false")
    if isinstance(value, (int, float)):
        return text != "" and float(text) == value
    return text == value


COMMANDS = [
    ["list", "--messages"],
    ["list", "--times"],
    ["stats"],
    ["stats", "--by", "thread"],
    ["talk"],
    ["talk", "--blocks"],
]


@pytest.mark.parametrize("command", COMMANDS, ids=[" ".join(c) for c in COMMANDS])
@pytest.mark.parametrize("capture", ["conversation", "example"])
def test_csv_rows_hold_the_fields_of_json(command, capture, tmp_path):
    path = str(conversation(tmp_path) if capture == "conversation"
               else ROOT / "examples/visa-session.jsonl")
    lines = run(*command, "--json", path).decode("utf-8").splitlines()
    objects = [flattened(json.loads(line)) for line in lines]
    out = run(*command, "--csv", path)
    # RFC 4180: every record ends in CRLF, also the last.
    assert out.endswith(b"\r\n")
    rows = list(csv.reader(io.StringIO(out.decode("utf-8"), newline=""), strict=True))
    header, rows = rows[0], rows[1:]
    assert len(set(header)) == len(header)
    assert len(rows) == len(objects)
    for row, fields in zip(rows, objects):
        assert len(row) == len(header)
        assert set(fields) <= set(header), set(fields) - set(header)
        for column, text in zip(header, row):
            assert same_field(text, fields.get(column)), (column, text, fields.get(column))


def test_csv_fields_with_commas_quotes_and_line_ends_come_back_whole(tmp_path):
    out = run("talk", "--csv", str(conversation(tmp_path)))
    table = list(csv.DictReader(io.StringIO(out.decode("utf-8"), newline="")))
    assert [row["direction"] for row in table] == ["opened", "sent", "sent", "received",
                                                    "received", "received", "failure"]
    assert {row["resource"] for row in table} == {'TCPIP0::lab,"3"::inst0::INSTR'}
    assert [row["text"] for row in table[1:5]] == [
        'SOUR:LIST 1,"a b",3\r\n', "*IDN?\n", 'ACME,"4200",\r\nrev 2\n', 'say "hi", bye\n']
    # A block's data only with --blocks, as in --json.
    assert table[5]["text"] == "#15\n"
    assert (table[5]["block.declared"], table[5]["block.problem"]) == ("5", "none")
    # The first reply answers the query of call 3; the others none.
    assert [row["query"] for row in table[3:6]] == ["3", "", ""]
    assert [row["out_of_step"] for row in table[3:6]] == ["", "no query before it",
                                                           "no query before it"]
    assert (table[6]["function"], table[6]["status"]) == ("viRead", "VI_ERROR_TMO")


def test_csv_and_json_together_are_refused(tmp_path):
    done = subprocess.run([QUORL, "list", "--csv", "--json", str(conversation(tmp_path))],
                          capture_output=True)
    assert (done.returncode, done.stdout) == (2, b"")
    assert done.stderr == b"quorl: list: --csv and --json exclude each other\n"


def test_talk_json_times_are_the_captures():
    """Each message's start and duration, and each reply's latency, from the
    time stamps of the calls' records."""
    capture = ROOT / "examples/visa-session.jsonl"
    records = [json.loads(line) for line in capture.read_text().splitlines()[1:]]
    first = records[0]["time"]
    entered = {r["call"]: r["time"] for r in records if r["phase"] == "in"}
    returned = {r["call"]: r["time"] for r in records if r["phase"] == "out"}
    lines = [json.loads(line) for line in run("talk", "--json", str(capture)).splitlines()]
    replies = 0
    for line in lines:
        start = line["call"]
        assert line["time"] == pytest.approx(entered[start] - first, abs=1e-9)
        if line["direction"] == "opened":
            continue
        end = line.get("last_call", start)
        assert line["duration"] == pytest.approx(returned[end] - entered[start], abs=1e-9)
        if "query" in line:
            replies += 1
            assert line["latency"] == pytest.approx(returned[end] - returned[line["query"]],
                                                    abs=1e-9)
    assert replies == 2
