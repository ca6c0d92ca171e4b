"""quorl replay: a recorded run answers the program again with its
instruments gone; a changed program is told where it departs."""

import json
import os
import random
import re
import time

import pytest

from conftest import EXAMPLES, PYTHON, environment, quorl, read_capture, run

MEASURE = os.path.join(EXAMPLES, "measure.py")
EXAMPLE_CAPTURE = os.path.join(EXAMPLES, "measure-capture.jsonl")
EXAMPLE_RESOURCE = "TCPIP0::127.0.0.1::44419::SOCKET"


def serve(kind, log, command):
    argv = [PYTHON, "-m", "simulators.serve", "--kind", kind, "--log", str(log)]
    if kind == "vxi11":
        argv.append("--namespace")
    return run(argv + ["--", *command])


def replay(capture, *command, options=(), env=None):
    """quorl replay's run: (status, stdout, stderr)."""
    from conftest import quorl_path
    done = run([quorl_path(), "replay", *options, str(capture), "--", *command],
               env=env or environment())
    return done.returncode, done.stdout.decode("latin-1"), done.stderr.decode("latin-1")


def opened_resource(capture):
    return next(v["text"] for r in read_capture(capture)
                if r["phase"] == "in" and r["function"] == "viOpen"
                for v in r["values"] if v["name"] == "name")


def report_lines(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f]


@pytest.mark.parametrize("kind", ["socket", "vxi11"])
def test_recorded_run_replays_without_its_instrument(kind, tmp_path):
    from conftest import quorl_path
    capture = tmp_path / "capture.jsonl"
    recorded = serve(kind, tmp_path / "log.json",
                     [quorl_path(), "record", "-o", str(capture), "--", PYTHON, MEASURE])
    assert recorded.returncode == 0, recorded.stderr.decode()
    # The simulator is gone: only the capture answers now.
    again = tmp_path / "again.jsonl"
    report = tmp_path / "report.jsonl"
    status, out, errors = replay(capture, PYTHON, MEASURE, opened_resource(capture),
                                 options=("-o", str(again), "--report", str(report)))
    assert (status, errors) == (0, "")
    assert out == recorded.stdout.decode("latin-1")
    assert "no answer: VI_ERROR_TMO" in out
    assert quorl("diff", str(capture), str(again)) == (0, "", "")
    lines = report_lines(report)
    assert {line["outcome"] for line in lines} == {"answered"}
    assert [line["call"] for line in lines] == list(range(1, len(lines) + 1))
    recorded_calls = [r["call"] for r in read_capture(capture) if r["phase"] == "in"]
    assert [line["capture"] for line in lines] == recorded_calls


# A changed program: (case, the change to measure.py or its resource, the
# message quorl replay prints).
CHANGES = [
    ("another write",   ("MEAS:VOLT:DC?", "MEAS:CURR:DC?"), None,
     r'quorl replay: call 11 \(S1 TCPIP0::127\.0\.0\.1::44419::SOCKET\): the program wrote '
     r'"MEAS:CURR:DC\?\\n" where the capture has "MEAS:VOLT:DC\?\\n"'),
    ("an extra call",   ('inst.write("*RST;*CLS")', 'inst.write("*RST;*CLS")\n    inst.write("*CLS")'), None,
     r'quorl replay: call 10 \(S1 [^)]*\): the program wrote "\*CLS\\n" where the capture has '
     r'"CONF:VOLT:DC 10,0\.001\\n"'),
    ("a call too many", ('inst.close()', 'inst.query("*IDN?")\n    inst.close()'), None,
     r'quorl replay: call 32 \(S1 [^)]*\): the program called viWrite "\*IDN\?\\n" where the '
     r'capture has viDisableEvent'),
    ("another resource", None, "TCPIP0::127.0.0.1::5025::SOCKET",
     r'quorl replay: the program called viParseRsrcEx \("TCPIP0::127\.0\.0\.1::5025::SOCKET"\), '
     r'a resource the capture never opened \(it opens "TCPIP0::127\.0\.0\.1::44419::SOCKET"\)'),
]


@pytest.mark.parametrize("case, change, resource, message", CHANGES, ids=[c[0] for c in CHANGES])
def test_changed_program_is_told_where_it_departs(case, change, resource, message, tmp_path):
    program = tmp_path / "measure.py"
    text = open(MEASURE, encoding="utf-8").read()
    if change:
        assert change[0] in text
        text = text.replace(change[0], change[1], 1)
    program.write_text(text)
    report = tmp_path / "report.jsonl"
    status, out, errors = replay(EXAMPLE_CAPTURE, PYTHON, str(program), resource or EXAMPLE_RESOURCE,
                                 options=("--report", str(report)))
    assert status == 1
    first = [line for line in errors.splitlines() if line.startswith("quorl replay:")][0]
    assert re.fullmatch(message, first), errors
    diverged = [line for line in report_lines(report) if line["outcome"] == "diverged"]
    assert diverged and diverged[0]["message"] == first[len("quorl replay: "):]
    # The call failed with the status the manual names.
    assert diverged[0]["status"] in (0xBFFF003A, 0xBFFF0011)


def test_capture_cut_short_says_so(tmp_path):
    lines = open(EXAMPLE_CAPTURE, encoding="utf-8").read().splitlines(keepends=True)
    cut = tmp_path / "cut.jsonl"
    # Up to the input of call 12, its output and the rest lost, and half a line.
    end = next(i for i, line in enumerate(lines) if '"call": 12, "phase": "in"' in line)
    cut.write_text("".join(lines[:end + 1]) + lines[end + 1][:40])
    status, out, errors = replay(cut, PYTHON, MEASURE, EXAMPLE_RESOURCE)
    assert status == 1
    assert f"quorl replay: {cut} is cut short (line {end + 2} is not a whole record)" in errors
    assert ("quorl replay: call 12 (S1 TCPIP0::127.0.0.1::44419::SOCKET): the capture ends "
            "before viRead returned (it is cut short)") in errors
    assert out.startswith("instrument: ACME Test")


def test_capture_of_another_program_is_named(tmp_path):
    other = os.path.join(EXAMPLES, "..", "visa-session.jsonl")
    status, out, errors = replay(other, PYTHON, MEASURE, EXAMPLE_RESOURCE)
    assert status == 1
    assert ('quorl replay: the program called viParseRsrcEx ("TCPIP0::127.0.0.1::44419::SOCKET"), '
            'a resource the capture never opened (it opens "') in errors


@pytest.mark.parametrize("content, message", [
    (None, "quorl replay: cannot read {path}: no such file"),
    ('{"format": "other"}\n', '{path}:1: error: not a quorl capture: the first line must be '
                              '{{"format": "quorl-capture", "version": 1}}'),
    ("", "{path}: error: empty file, no capture header"),
])
def test_what_is_not_a_capture_is_refused(content, message, tmp_path):
    """Before any program runs: a native one would not read the capture to notice."""
    path = tmp_path / "capture.jsonl"
    if content is not None:
        path.write_text(content)
    status, out, errors = replay(path, "/bin/true")
    assert status == 2
    assert message.format(path=path) in errors.splitlines()


def test_exit_status_is_the_programs(tmp_path):
    program = tmp_path / "fails.py"
    program.write_text(open(MEASURE, encoding="utf-8").read().replace("return 0", "return 7"))
    assert replay(EXAMPLE_CAPTURE, PYTHON, str(program), EXAMPLE_RESOURCE)[0] == 7
    assert replay(EXAMPLE_CAPTURE, str(tmp_path / "none"))[0] == 127


# What a property run does, on each thread's instrument: writes and reads
# of the sizes the capture says, by PyVISA's library calls.
PROGRAM = """\
import json, sys, threading
import pyvisa
plan = json.load(open(sys.argv[1]))
rm = pyvisa.ResourceManager()
lib = rm.visalib
seen = {}
def work(resource, steps):
    session, _ = lib.open(rm.session, resource)
    got = []
    for kind, value in steps:
        if kind == "write":
            lib.write(session, bytes.fromhex(value))
        else:
            data, status = lib.read(session, value)
            got.append(data.hex())
    lib.close(session)
    seen[resource] = got
threads = [threading.Thread(target=work, args=item) for item in plan.items()]
for t in threads: t.start()
for t in threads: t.join()
rm.close()
json.dump(seen, open(sys.argv[2], "w"))
"""


def _record(lines, call, thread, function, ident, inputs, outputs=None, ret=-1):
    base = {"call": call, "thread": thread, "api": 3, "id": ident, "function": function}
    lines.append({**base, "phase": "in", "time": call * 1e-3, "values": inputs})
    if outputs is not None:
        lines.append({**base, "phase": "out", "time": call * 1e-3, "ret": ret, "values": outputs})


def _write_interleaved(path, lines, per_thread, rng, number, status):
    """Writes the capture: lines, then each thread's records in its order,
    the threads interleaved at random, then the resource manager's close."""
    while any(per_thread):
        queue = rng.choice([q for q in per_thread if q])
        thread, (function, ident, inputs, outputs, ret) = queue.pop(0)
        _record(lines, next(number), thread, function, ident, inputs, outputs, ret)
    _record(lines, next(number), 1, "viClose", 260, [{"name": "vi", "type": 37, "u32": 1}], [status], 0)
    with open(path, "w", encoding="utf-8") as f:
        f.write('{"format": "quorl-capture", "version": 1}\n')
        f.writelines(json.dumps(line) + "\n" for line in lines)


def synthetic_capture(path, seed, threads, calls, largest):
    """A capture of PROGRAM on `threads` instruments, each of `calls` writes
    and reads of random sizes up to largest, every byte value among them,
    the threads' records interleaved; and the plan that PROGRAM follows."""
    rng = random.Random(seed)
    status = {"name": "return", "type": 23, "u32": 0}
    lines, number = [], iter(range(1, 1 << 30))
    _record(lines, next(number), 1, "viOpenDefaultRM", 256, [{"name": "vi", "type": 34, "hex": "00" * 8}],
            [{"name": "*vi", "type": 33, "u32": 1}, status], 1)
    plan, per_thread = {}, []
    for t in range(threads):
        resource = f"TCPIP0::10.0.0.{t + 1}::5025::SOCKET"
        handle = 100 + t
        steps, records = [], []
        records.append(("viOpen", 257, [{"name": "sesn", "type": 33, "u32": 1},
                                        {"name": "name", "type": 46, "text": resource},
                                        {"name": "mode", "type": 1, "u32": 0},
                                        {"name": "timeout", "type": 1, "u32": 0},
                                        {"name": "vi", "type": 34, "hex": "00" * 8}],
                        [{"name": "*vi", "type": 33, "u32": handle}, status], 1))
        for _ in range(calls):
            size = rng.choice([0, 1, rng.randrange(2, 300), largest])
            data = bytes(rng.randrange(256) for _ in range(size)) if size < 4096 else \
                bytes(range(256)) * (size // 256) + bytes(rng.randrange(256) for _ in range(size % 256))
            if rng.random() < 0.5:
                steps.append(("write", data.hex()))
                records.append(("viWrite", 259, [{"name": "vi", "type": 33, "u32": handle},
                                                 {"name": "buf", "type": 10, "hex": "00" * 8},
                                                 {"name": "*buf", "type": 10, "hex": data.hex()},
                                                 {"name": "cnt", "type": 1, "u32": size},
                                                 {"name": "retCnt", "type": 2, "hex": "00" * 8}],
                                [{"name": "*retCnt", "type": 1, "u32": size}, status], 1))
            else:
                steps.append(("read", size + 10))
                records.append(("viRead", 258, [{"name": "vi", "type": 33, "u32": handle},
                                                {"name": "buf", "type": 10, "hex": "00" * 8},
                                                {"name": "cnt", "type": 1, "u32": size + 10},
                                                {"name": "retCnt", "type": 2, "hex": "00" * 8}],
                                [{"name": "*buf", "type": 10, "hex": data.hex()},
                                 {"name": "*retCnt", "type": 1, "u32": size},
                                 {"name": "return", "type": 23, "u32": 0x3FFF0006}], 2))
        records.append(("viClose", 260, [{"name": "vi", "type": 37, "u32": handle}], [status], 0))
        plan[resource] = steps
        per_thread.append([(t + 2, r) for r in records])
    _write_interleaved(path, lines, per_thread, rng, number, status)
    return plan


@pytest.mark.parametrize("seed, threads, calls, largest", [
    (1, 1, 1, 0),
    (2, 1, 40, 255),
    (3, 3, 25, 70000),
    (4, 6, 15, 1 << 20),
])
def test_what_the_program_reads_is_what_the_capture_holds(seed, threads, calls, largest, tmp_path):
    capture = tmp_path / "capture.jsonl"
    plan = synthetic_capture(capture, seed, threads, calls, largest)
    (tmp_path / "plan.json").write_text(json.dumps(plan))
    (tmp_path / "program.py").write_text(PROGRAM)
    status, out, errors = replay(capture, PYTHON, str(tmp_path / "program.py"), str(tmp_path / "plan.json"),
                                 str(tmp_path / "seen.json"))
    assert (status, errors) == (0, "")
    seen = json.loads((tmp_path / "seen.json").read_text())
    # What each instrument answered, as the capture holds it.
    records = read_capture(capture)
    inputs = {r["call"]: r for r in records if r["phase"] == "in"}
    handles = {r["values"][0]["u32"]: inputs[r["call"]]["values"][1]["text"]
               for r in records if r["phase"] == "out" and r["function"] == "viOpen"}
    held = {resource: [] for resource in plan}
    for r in records:
        if r["phase"] == "out" and r["function"] == "viRead":
            held[handles[inputs[r["call"]]["values"][0]["u32"]]].append(r["values"][0]["hex"])
    assert seen == held


def test_timing_keeps_the_recorded_durations(tmp_path):
    """Each call takes at least as long as it took: a lower bound, whatever the machine."""
    lines = open(EXAMPLE_CAPTURE, encoding="utf-8").read().splitlines()
    records = [json.loads(line) for line in lines[1:]]
    recorded = sum(r["time"] for r in records if r["phase"] == "out") - \
        sum(r["time"] for r in records if r["phase"] == "in")
    started = time.monotonic()
    status, out, errors = replay(EXAMPLE_CAPTURE, PYTHON, MEASURE, EXAMPLE_RESOURCE, options=("--timing",))
    assert (status, errors) == (0, "")
    assert time.monotonic() - started >= recorded


def test_the_examples_pytest_test_passes(tmp_path):
    from conftest import quorl_path
    example = os.path.join(EXAMPLES, "test_measure.py")
    done = run([PYTHON, "-m", "pytest", "-q", "-p", "no:cacheprovider", "--basetemp", str(tmp_path / "t"),
                example], env=environment(QUORL=quorl_path()))
    assert done.returncode == 0, done.stdout.decode() + done.stderr.decode()


# The native programs, on the stand-in library (a test fixture: the vendor's
# library cannot be had).
FIXTURES = os.environ.get("QUORL_RECORD_TESTS") or os.path.join(os.path.dirname(EXAMPLES), "..", "build",
                                                                 "release", "bin", "record-tests")
STANDIN = os.path.join(FIXTURES, "standin", "libvisa.so.0")


def recorded_on_two_instruments(tmp_path):
    """two_instruments recorded against two raw-socket simulators, stopped
    when it returns: (its run, the capture, the resource names)."""
    from conftest import quorl_path
    from simulators.raw_socket_server import RawSocketServer
    capture = tmp_path / "native.jsonl"
    with RawSocketServer() as first, RawSocketServer() as second:
        resources = [first.resource, second.resource]
        done = run([quorl_path(), "record", "-o", str(capture), "--visa-library", STANDIN, "--",
                    os.path.join(FIXTURES, "two_instruments"), *resources])
    assert done.returncode == 0, done.stderr.decode()
    return done, capture, resources


def by_resource(capture, resource, path):
    """The records of the thread that opened resource, as a capture of their own."""
    records = read_capture(capture)
    inputs = {r["call"]: r for r in records if r["phase"] == "in"}
    [thread] = {r["thread"] for r in inputs.values() if r["function"] == "viOpen"
                and any(v.get("text") == resource for v in r["values"])}
    with open(path, "w", encoding="utf-8") as f:
        f.write('{"format": "quorl-capture", "version": 1}\n')
        f.writelines(json.dumps(r) + "\n" for r in records if r["thread"] == thread)
    return str(path)


def test_native_program_on_two_instruments_replays(tmp_path):
    done, capture, resources = recorded_on_two_instruments(tmp_path)
    assert done.stdout.decode().count("0xBFFF0015") == 2  # each thread's read timed out
    again = tmp_path / "again.jsonl"
    report = tmp_path / "report.jsonl"
    status, out, errors = replay(capture, os.path.join(FIXTURES, "two_instruments"), *resources,
                                 options=("-o", str(again), "--report", str(report)))
    assert (status, errors) == (0, "")
    assert out == done.stdout.decode()
    assert {line["outcome"] for line in report_lines(report)} == {"answered"}
    # Without -o nothing of the replay is recorded: no capture where it runs.
    folder = tmp_path / "folder"
    folder.mkdir()
    from conftest import quorl_path
    done_again = run([quorl_path(), "replay", str(capture), "--", os.path.join(FIXTURES, "two_instruments"),
                      *resources], cwd=folder)
    assert done_again.returncode == 0 and list(folder.iterdir()) == []
    # Each thread's calls, the formatted calls' writes and reads inside
    # them, as recorded: the threads' interleaving alone is the run's own.
    for n, resource in enumerate(resources):
        assert quorl("diff", by_resource(capture, resource, tmp_path / f"a{n}.jsonl"),
                     by_resource(again, resource, tmp_path / f"b{n}.jsonl")) == (0, "", "")


def test_changed_native_programs_are_told_where_they_depart(tmp_path):
    done, capture, resources = recorded_on_two_instruments(tmp_path)
    status, out, errors = replay(capture, os.path.join(FIXTURES, "two_instruments"), resources[0],
                                 "TCPIP0::127.0.0.1::9::SOCKET")
    assert status == 1
    assert ('quorl replay: the program called viOpen ("TCPIP0::127.0.0.1::9::SOCKET"), a resource '
            'the capture never opened') in errors
    # Another program on the first instrument, on one thread (so that what it
    # does first is known): it writes where the capture sets an attribute.
    status, out, errors = replay(capture, os.path.join(FIXTURES, "sized_writes"), "1", "1", "1", "1",
                                 "0", env=environment(INSTRUMENT_RESOURCE=resources[0]))
    assert status == 1
    assert re.search(r'quorl replay: call \d+ \(S\d TCPIP0::127\.0\.0\.1::\d+::SOCKET\): the program '
                     r'called viWrite "\\x07" where the capture has viSetAttribute', errors), errors


def echo_capture(path, seed, threads, calls, largest):
    """A capture of replay_echo on `threads` instruments: each sends `calls`
    messages of random sizes up to largest, every byte value among them,
    which the program writes back, then a read times out; the threads'
    records interleaved. Returns what each instrument sends."""
    rng = random.Random(seed)
    status = {"name": "return", "type": 23, "u32": 0}
    lines, number = [], iter(range(1, 1 << 30))
    _record(lines, next(number), 1, "viOpenDefaultRM", 256, [{"name": "vi", "type": 34, "hex": "00" * 8}],
            [{"name": "*vi", "type": 33, "u32": 1}, status], 1)
    sent, per_thread = {}, []
    for t in range(threads):
        resource, handle = f"TCPIP0::10.0.1.{t + 1}::5025::SOCKET", 200 + t
        vi = {"name": "vi", "type": 33, "u32": handle}
        records = [("viOpen", 257, [{"name": "sesn", "type": 33, "u32": 1},
                                    {"name": "name", "type": 46, "text": resource}],
                    [{"name": "*vi", "type": 33, "u32": handle}, status], 1)]
        sent[resource] = []
        for _ in range(calls):
            size = rng.choice([0, 1, rng.randrange(2, 300), largest])
            data = bytes((rng.randrange(256) + i) % 256 for i in range(size))
            sent[resource].append(data.hex())
            records.append(("viRead", 258, [vi, {"name": "cnt", "type": 1, "u32": 2 << 20}],
                            [{"name": "*buf", "type": 10, "hex": data.hex()},
                             {"name": "*retCnt", "type": 1, "u32": size}, status], 2))
            records.append(("viWrite", 259, [vi, {"name": "*buf", "type": 10, "hex": data.hex()},
                                             {"name": "cnt", "type": 1, "u32": size}],
                            [{"name": "*retCnt", "type": 1, "u32": size}, status], 1))
        records.append(("viRead", 258, [vi, {"name": "cnt", "type": 1, "u32": 2 << 20}],
                        [{"name": "return", "type": 23, "u32": 0xBFFF0015}], 0))
        records.append(("viClose", 260, [{"name": "vi", "type": 37, "u32": handle}], [status], 0))
        per_thread.append([(t + 2, r) for r in records])
    _write_interleaved(path, lines, per_thread, rng, number, status)
    return sent


@pytest.mark.parametrize("seed, threads, calls, largest", [
    (1, 1, 1, 0),
    (2, 2, 30, 255),
    (3, 4, 12, 1 << 20),
])
def test_what_a_native_program_reads_is_what_the_capture_holds(seed, threads, calls, largest, tmp_path):
    capture = tmp_path / "capture.jsonl"
    sent = echo_capture(capture, seed, threads, calls, largest)
    out = tmp_path / "read"
    status, _, errors = replay(capture, os.path.join(FIXTURES, "replay_echo"), str(out), *sent)
    # Everything read was written back as the capture has it: no departure.
    assert (status, errors) == (0, "")
    for n, resource in enumerate(sent, start=1):
        assert (tmp_path / f"read.{n}").read_text().split("\n")[:-1] == sent[resource]


@pytest.mark.parametrize("compression", ["gzip", "zstd"])
def test_compressed_captures_replay(compression, tmp_path):
    """Read as quorl reads them, by the PyVISA replay and by the recording library."""
    raw = open(EXAMPLE_CAPTURE, "rb").read()
    if compression == "gzip":
        import gzip
        packed = gzip.compress(raw)
    else:
        zstandard = pytest.importorskip("zstandard")
        packed = zstandard.ZstdCompressor().compress(raw)
    capture = tmp_path / f"capture.jsonl.{'gz' if compression == 'gzip' else 'zst'}"
    capture.write_bytes(packed)
    status, out, errors = replay(capture, PYTHON, MEASURE, EXAMPLE_RESOURCE)
    assert (status, errors) == (0, "")
    assert "reading: 1.234567 V" in out
    done, native, resources = recorded_on_two_instruments(tmp_path)
    packed = gzip.compress(native.read_bytes()) if compression == "gzip" else \
        zstandard.ZstdCompressor().compress(native.read_bytes())
    native.with_suffix(capture.suffix).write_bytes(packed)
    status, out, errors = replay(native.with_suffix(capture.suffix), os.path.join(FIXTURES, "two_instruments"),
                                 *resources)
    assert (status, errors, out) == (0, "", done.stdout.decode())
