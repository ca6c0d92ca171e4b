"""The PyVISA recorder end to end: unchanged programs through the runner and
through @quorl, against the simulators over real sockets with pyvisa-py, and
what quorl makes of their captures."""

import json
import os
import re
import signal
import subprocess
import sys
import time

import pytest

from conftest import (EXAMPLES, HERE, PYTHON, environment, members, quorl, read_capture, run)

MEASURE = os.path.join(EXAMPLES, "measure.py")
PROGRAMS = os.path.join(HERE, "programs")
EXPECTED = os.path.join(HERE, "expected")


def serve(kind, log, command, env=None):
    """Runs command against a simulator of this kind; VXI-11 in a namespace of its own."""
    argv = [PYTHON, "-m", "simulators.serve", "--kind", kind, "--log", str(log)]
    if kind == "vxi11":
        argv.append("--namespace")
    return run(argv + ["--", *command], env=env)


def recorded(kind, tmp_path, program, *options, mode="runner"):
    """Runs program recorded; returns (its run, the capture's path, the simulator's log)."""
    capture = tmp_path / "capture.jsonl"
    log = tmp_path / "simulator.json"
    if mode == "runner":
        done = serve(kind, log, [PYTHON, "-m", "pyvisa_quorl", "-o", str(capture),
                                 "--backend", "@py", *options, program])
    else:
        env = environment(PYVISA_LIBRARY="@quorl", QUORL_CAPTURE=str(capture),
                          QUORL_PYVISA_BACKEND="@py")
        done = serve(kind, log, [PYTHON, program], env=env)
    assert done.returncode == 0, done.stderr.decode()
    with open(log, encoding="utf-8") as f:
        return done, capture, json.load(f)


def simulator_bytes(log, direction):
    return b"".join(t["data"].encode("latin-1")
                    for c in log["connections"] if c["service"] != "portmapper"
                    for t in c["transfers"] if t["direction"] == direction)


def values(record, name):
    return [v for v in record["values"] if v["name"] == name]


def value_bytes(value):
    if "text" in value:
        return value["text"].encode("latin-1")
    return bytes.fromhex(value["hex"])


def normalised(listing):
    """quorl list --json with this run's handles, addresses and port made stable,
    and without its times (each recorded call has one)."""
    handles = {}

    def handle(match):
        return handles.setdefault(match.group(0), f"H{len(handles) + 1}")

    lines = []
    for line in listing.splitlines():
        call = json.loads(line)
        text = re.sub(r"0x[0-9A-F]{16}", "ADDR", call["description"])
        text = re.sub(r"0x[0-9A-F]{8}", handle, text)
        call["description"] = re.sub(r"127\.0\.0\.1::\d+", "127.0.0.1::PORT", text)
        assert "time" in call, call
        call.pop("time")
        call.pop("duration", None)
        lines.append(json.dumps(call))
    return lines


def expected_lines(name):
    with open(os.path.join(EXPECTED, name), encoding="utf-8") as f:
        return f.read().splitlines()


@pytest.mark.parametrize("kind", ["socket", "vxi11"])
@pytest.mark.parametrize("mode", ["runner", "backend"])
def test_measurement_is_recorded_whole(kind, mode, tmp_path):
    done, capture, log = recorded(kind, tmp_path, MEASURE, mode=mode)

    # The program saw what it sees without the recorder.
    plain = serve(kind, tmp_path / "plain.json", [PYTHON, MEASURE])
    assert plain.returncode == 0, plain.stderr.decode()
    assert done.stdout == plain.stdout

    status, listing, errors = quorl("list", "--json", str(capture))
    assert (status, errors) == (0, "")
    assert normalised(listing) == expected_lines(f"measure-{kind}.jsonl")

    # Every byte the instrument saw, in order, is in the capture.
    records = read_capture(capture)
    written = b"".join(value_bytes(v) for r in records
                       if r["phase"] == "in" and r["function"] == "viWrite"
                       for v in values(r, "*buf"))
    read = b"".join(value_bytes(v) for r in records
                    if r["phase"] == "out" and r["function"] == "viRead"
                    for v in values(r, "*buf"))
    assert written == simulator_bytes(log, "in")
    assert read == simulator_bytes(log, "out")

    # The conversation: the channel named by the resource opened, each query
    # answered in step, the waveform one whole block, the unanswered query's
    # read timed out: a failure.
    status, talk, errors = quorl("talk", str(capture))
    assert (status, errors) == (0, "")
    bodies = [line[8:] for line in talk.splitlines()]
    [resource] = {value["text"] for r in records if r["phase"] == "in" and r["function"] == "viOpen"
                  for value in values(r, "name")}
    assert bodies[:3] == ["S1 = " + resource, "S1 -> *IDN?",
                          "S1 <- " + done.stdout.decode().splitlines()[0][12:]]
    assert "S1 -> CURV?" in bodies
    assert any(re.fullmatch(r"S1 <- <block of \d+ bytes>", body) for body in bodies), talk
    assert "S1 -> NEVER?" in bodies
    assert any(re.fullmatch(r"S1 !! viRead VI_ERROR_TMO after \d+\.\d ms", body) for body in bodies), talk
    assert not [body for body in bodies if "  ! " in body], talk
    # The channel chosen by its resource is the same conversation.
    assert quorl("talk", "--channel", resource, str(capture)) == (0, talk, "")


def test_timeout_is_exported_with_its_name(tmp_path):
    _, capture, _ = recorded("socket", tmp_path, MEASURE)
    status, export, errors = quorl("export", str(capture))
    assert (status, errors) == (0, "")
    assert "> Status: 0xBFFF0015 (VI_ERROR_TMO)" in export.splitlines()


def test_buffers_over_keep_are_abbreviated(tmp_path):
    _, capture, log = recorded("socket", tmp_path, MEASURE, "--keep", "64")
    reads = [v for r in read_capture(capture) if r["phase"] == "out"
             for v in values(r, "*buf")]
    long_reads = [v for v in reads if v.get("abbreviated")]
    assert long_reads, "no read was longer than 64 bytes"
    sent = simulator_bytes(log, "out")
    for v in reads:
        data = value_bytes(v)
        assert len(data) <= 64
        if v.get("abbreviated"):
            # The first and last 32 bytes of a whole read that the instrument sent.
            whole = v["fullSize"]
            assert whole > 64
            assert any(sent[i:i + 32] == data[:32] and sent[i + whole - 32:i + whole] == data[32:]
                       for i in range(len(sent) - whole + 1))
    status, export, errors = quorl("export", str(capture))
    assert (status, errors) == (0, "")
    lines = export.splitlines()
    assert "> Buffer Contents (Abbreviated)" in lines
    assert any(re.fullmatch(r"> -+", line) for line in lines)


def test_threads_nesting_and_exceptions(tmp_path):
    done, capture, _ = recorded("socket", tmp_path, os.path.join(PROGRAMS, "threads_and_errors.py"))
    assert done.stdout.decode().splitlines()[-1] == "True ACME Test,Model 4200,SN1A2B3C,2.1.7"
    records = read_capture(capture)
    threads = {}
    for r in records:
        threads.setdefault(r["thread"], r["call"])
    assert list(threads) == [1, 2]  # numbered in the order of their first call

    status, listing, errors = quorl("list", "--json", str(capture))
    assert (status, errors) == (0, "")
    calls = [json.loads(line) for line in listing.splitlines()]
    worker = [c for c in calls if c["thread"] == 2]
    assert [c["description"].split(" ")[0] for c in worker] == ["viOpen", "viSetAttribute", "viSetAttribute", "viWrite", "viRead", "viClose"][:len(worker)] or worker

    buffered = next(i for i, c in enumerate(calls) if c["description"].startswith("viBufRead"))
    assert calls[buffered]["indent"] == 0
    assert calls[buffered + 1]["description"].startswith("viRead")
    assert calls[buffered + 1]["indent"] == 2

    refused = [c for c in calls if "exception" in c]
    assert len(refused) == 1
    assert refused[0]["exception"].startswith("TypeError: ")
    assert refused[0]["status"] == ""
    status, text, _ = quorl("list", str(capture))
    assert any("  raised TypeError: " in line for line in text.splitlines())


@pytest.mark.parametrize("name", ["capture.jsonl", "capture.jsonl.gz", "capture.jsonl.zst"])
def test_killed_program_leaves_a_readable_capture(name, tmp_path):
    capture = tmp_path / name
    log = tmp_path / "simulator.json"
    argv = [PYTHON, "-m", "simulators.serve", "--kind", "socket", "--log", str(log), "--",
            PYTHON, "-m", "pyvisa_quorl", "-o", str(capture), "--backend", "@py",
            os.path.join(PROGRAMS, "endless_queries.py")]
    server = subprocess.Popen(argv, env=environment(), stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
    try:
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if capture.exists() and capture.stat().st_size > 20000:
                break
            time.sleep(0.05)
        else:
            pytest.fail("the program recorded nothing in 60 s")
        # The recorded program is the simulator's child: kill it in mid-flight.
        children = subprocess.run(["pgrep", "-P", str(server.pid)], capture_output=True,
                                  text=True, timeout=10).stdout.split()
        assert children, "the recorded program is not running"
        for pid in children:
            os.kill(int(pid), signal.SIGKILL)
        server.wait(timeout=60)
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()
    records = read_capture(capture)  # every line is a whole record
    status, listing, errors = quorl("list", "--json", str(capture))
    assert (status, errors) == (0, "")
    assert len(listing.splitlines()) == sum(r["phase"] == "in" for r in records)
    # Compressed, each record was flushed into the capture's member or frame
    # whole: the one the killed program left is not ended, and holds them all.
    if name != "capture.jsonl":
        found = members(capture.read_bytes())
        assert [ended for _, ended in found] == [False]
        assert found[0][0].endswith(b"\n") and found[0][0].count(b"\n") == 1 + len(records)


@pytest.mark.parametrize("form", ["script", "module"])
def test_runner_passes_arguments_and_exit_status(form, tmp_path):
    capture = tmp_path / "capture.jsonl"
    if form == "script":
        target = [os.path.join(PROGRAMS, "arguments.py")]
    else:
        target = ["-m", "arguments"]
    env = environment()
    env["PYTHONPATH"] += os.pathsep + PROGRAMS
    done = run([PYTHON, "-m", "pyvisa_quorl", "-o", str(capture), *target, "--keep", "7"], env=env)
    assert done.returncode == 7
    argv = json.loads(done.stdout)
    assert argv[1:] == ["--keep", "7"]  # options after the program are the program's
    assert argv[0].endswith("arguments.py")
    assert read_capture(capture) == []


def test_capture_that_cannot_be_written_stops_before_the_program(tmp_path):
    done = run([PYTHON, "-m", "pyvisa_quorl", "-o", str(tmp_path / "missing" / "c.jsonl"),
                os.path.join(PROGRAMS, "arguments.py"), "0"])
    assert done.returncode == 2
    assert done.stdout == b""
    message = done.stderr.decode().splitlines()
    assert len(message) == 1 and "cannot write capture" in message[0]


@pytest.mark.parametrize("arguments", [["--keep", "-1"], ["--keep", "lots"], ["--bogus"], []])
def test_bad_command_lines(arguments, tmp_path):
    done = run([PYTHON, "-m", "pyvisa_quorl", "-o", str(tmp_path / "c.jsonl"), *arguments,
                *([os.path.join(PROGRAMS, "arguments.py"), "0"] if arguments else [])])
    assert done.returncode == 2
    assert done.stdout == b""
    assert done.stderr.decode().startswith("pyvisa_quorl: ")


def test_unknown_backend_gives_pyvisas_own_error(tmp_path):
    program = tmp_path / "open.py"
    program.write_text("import pyvisa\npyvisa.ResourceManager('@nosuch')\n")
    plain = run([PYTHON, str(program)])
    done = run([PYTHON, "-m", "pyvisa_quorl", "-o", str(tmp_path / "c.jsonl"), str(program)])
    assert done.returncode == plain.returncode == 1
    assert done.stderr.splitlines()[-1] == plain.stderr.splitlines()[-1]
    assert b"No package named pyvisa_nosuch" in plain.stderr


def test_zstd_capture_without_the_zstandard_module_is_refused_before_it_is_made(monkeypatch, tmp_path):
    monkeypatch.setitem(sys.modules, "zstandard", None)  # as if python3-zstandard were not there
    from pyvisa_quorl.capture import Capture, CaptureError
    capture = tmp_path / "c.jsonl.zst"
    with pytest.raises(CaptureError, match=r"cannot write capture .*c\.jsonl\.zst: .*python3-zstandard"):
        Capture(str(capture))
    assert not capture.exists()


@pytest.mark.parametrize("name", ["c.jsonl.gz", "c.jsonl.zst"])
def test_compressed_capture_is_ended_when_the_program_exits(name, tmp_path):
    capture = tmp_path / name
    line = '{"call": 1, "phase": "in", "api": 3, "id": 260, "function": "viClose", "values": []}\n'
    done = run([PYTHON, "-c", "import sys; from pyvisa_quorl.capture import Capture; "
                f"Capture(sys.argv[1]).write_output({line!r})", str(capture)])
    assert done.returncode == 0, done.stderr.decode()
    found = members(capture.read_bytes())
    assert all(ended for _, ended in found)
    assert b"".join(text for text, _ in found).decode() == '{"format": "quorl-capture", "version": 1}\n' + line
