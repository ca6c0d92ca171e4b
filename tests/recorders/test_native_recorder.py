"""The native VISA recorder end to end: VISA programs (C programs linked with
-lvisa or loading it by name, PyVISA's ctypes backend) recorded by `quorl
record` through the recording libvisa.so.0 and the preload library, passing
their calls on to the tests' stand-in VISA library, which talks to the
instrument simulators over liblxi; what quorl makes of the captures, checked
against what the simulator saw."""

import ctypes
import glob
import json
import os
import re
import shlex
import subprocess
import time

import pytest

from conftest import COMMAND_TIMEOUT, HERE, PYTHON, ROOT, capture_text, environment, members, quorl, quorl_path, run

FIXTURES = os.environ.get("QUORL_RECORD_TESTS") or os.path.join(ROOT, "build", "release", "bin", "record-tests")
STANDIN = os.path.join(FIXTURES, "standin", "libvisa.so.0")
EXPECTED = os.path.join(HERE, "expected")
SANITIZED = os.environ.get("QUORL_SANITIZE") in ("1", "ON", "TRUE")
THREAD_SANITIZED = os.environ.get("QUORL_TSAN") in ("1", "ON", "TRUE")
FUNCTIONS = [f["name"] for f in json.load(open(os.path.join(ROOT, "recorders", "visa-api.json")))["functions"]]


def recorders():
    return os.path.join(os.path.dirname(quorl_path()), "recorders")


def recording_library():
    return os.path.join(recorders(), "visa", "lib", "libvisa.so.0")


def preload_library():
    return os.path.join(recorders(), "visa", "libquorl_visa_preload.so")


def program(name):
    return os.path.join(FIXTURES, name)


def python_program():
    """Debian's python3; in the sanitized build with the sanitizer's runtime
    first, as the recording library it loads needs it."""
    if THREAD_SANITIZED:
        # Loaded at the start, the runtime gets the static TLS that a dlopen
        # of an instrumented library cannot.
        runtime = subprocess.run(["gcc", "-print-file-name=libtsan.so"], capture_output=True,
                                 text=True).stdout.strip()
        return ["env", f"LD_PRELOAD={runtime}", PYTHON]
    if not SANITIZED:
        return [PYTHON]
    runtime = subprocess.run(["gcc", "-print-file-name=libasan.so"], capture_output=True,
                             text=True).stdout.strip()
    return ["env", f"LD_PRELOAD={runtime}", "ASAN_OPTIONS=detect_leaks=0", PYTHON]


def serve(kind, log, command, env=None):
    argv = [PYTHON, "-m", "simulators.serve", "--kind", kind, "--log", str(log)]
    if kind == "vxi11":
        argv.append("--namespace")
    return run(argv + ["--", *command], env=env)


def recorded(tmp_path, command, *options, kind="socket", env=None, status=0, name="capture.jsonl"):
    """Runs command under quorl record against a simulator; returns (its run,
    the capture, the simulator's log)."""
    capture = tmp_path / name
    log = tmp_path / "simulator.json"
    done = serve(kind, log, [quorl_path(), "record", "-o", str(capture), "--visa-library", STANDIN,
                             *options, "--", *command], env=env)
    assert done.returncode == status, done.stderr.decode()
    with open(log, encoding="utf-8") as f:
        return done, capture, json.load(f)


def read_capture(path):
    """The capture's records after its header; blank lines, which a program
    that ended without exiting leaves after its last record, skipped."""
    lines = [line for line in capture_text(path).splitlines() if line.strip()]
    assert lines and json.loads(lines[0]) == {"format": "quorl-capture", "version": 1}
    return [json.loads(line) for line in lines[1:]]


def listing(capture):
    status, text, errors = quorl("list", "--json", str(capture))
    assert (status, errors) == (0, "")
    return [json.loads(line) for line in text.splitlines()]


def normalised(calls):
    """The calls' lines with this run's handles, addresses and port made stable,
    and without their times (each recorded call has one)."""
    handles = {}

    def handle(match):
        return handles.setdefault(match.group(0), f"H{len(handles) + 1}")

    out = []
    for call in calls:
        text = re.sub(r"0x[0-9A-F]{16}", "ADDR", call["description"])
        text = re.sub(r"0x0000[0-9A-F]{4}\b", handle, text)
        text = re.sub(r"127\.0\.0\.1::\d+", "127.0.0.1::PORT", text)
        call = dict(call, description=text)
        assert "time" in call, call
        call.pop("time")
        call.pop("duration", None)
        out.append(json.dumps(call))
    return out


def expected_lines(name):
    with open(os.path.join(EXPECTED, name), encoding="utf-8") as f:
        return f.read().splitlines()


def value_bytes(value):
    return value["text"].encode("latin-1") if "text" in value else bytes.fromhex(value["hex"])


def values(record, name):
    return [v for v in record["values"] if v["name"] == name]


def connection_bytes(log):
    """Each instrument connection's bytes in and out, as the simulator saw them."""
    return sorted((b"".join(t["data"].encode("latin-1") for t in c["transfers"] if t["direction"] == "in"),
                   b"".join(t["data"].encode("latin-1") for t in c["transfers"] if t["direction"] == "out"))
                  for c in log["connections"] if c["service"] != "portmapper")


def session_bytes(records):
    """Each instrument session's bytes written and read, as the capture has
    them; a handle that a later viOpen gives again is another session."""
    written, read = {}, {}
    opened = {}
    inputs = {r["call"]: r for r in records if r["phase"] == "in"}
    for r in records:
        if r["phase"] != "out":
            continue
        if r["function"] == "viOpen" and values(r, "*vi"):
            vi = values(r, "*vi")[0]["u32"]
            opened[vi] = opened.get(vi, 0) + 1
        if r["function"] not in ("viWrite", "viRead"):
            continue
        source = inputs[r["call"]]
        vi = values(source, "vi")[0]["u32"]
        session = (vi, opened.get(vi, 0))
        if r["function"] == "viWrite":
            written[session] = written.get(session, b"") + b"".join(value_bytes(v) for v in values(source, "*buf"))
        else:
            read[session] = read.get(session, b"") + b"".join(value_bytes(v) for v in values(r, "*buf"))
    return sorted((written.get(s, b""), read.get(s, b"")) for s in set(written) | set(read))


def check_pairs(records):
    """Every call has its input record, then its output record with the same
    thread and function; a thread's times never go back."""
    seen = {}
    for thread in {r["thread"] for r in records}:
        times = [r["time"] for r in records if r["thread"] == thread]
        assert times == sorted(times)
    for r in records:
        key = r["call"]
        if r["phase"] == "in":
            assert key not in seen
            seen[key] = r
        else:
            assert (seen[key]["thread"], seen[key]["function"]) == (r["thread"], r["function"])


@pytest.mark.parametrize("library", [recording_library, preload_library])
def test_library_exports_every_function_of_the_table_and_nothing_else(library):
    done = run(["nm", "-D", "--defined-only", library()])
    assert done.returncode == 0, done.stderr.decode()
    exported = sorted(line.split()[-1] for line in done.stdout.decode().splitlines() if line.strip())
    assert exported == sorted(FUNCTIONS)


@pytest.mark.parametrize("kind", ["socket", "vxi11"])
def test_two_threads_of_a_program_linked_with_lvisa(kind, tmp_path):
    if kind == "vxi11" and (SANITIZED or THREAD_SANITIZED):
        pytest.skip("the sanitizers' xdr_string has no real function behind it with libtirpc, "
                    "which liblxi's VXI-11 client uses")
    done, capture, log = recorded(tmp_path, [program("two_threads")], kind=kind)
    assert sorted(done.stdout.decode().split("\n")) == ["", "first done", "second done"]
    records = read_capture(capture)
    check_pairs(records)
    # Threads in the order of their first call: the main thread, then the two.
    first_calls = {}
    for r in records:
        first_calls.setdefault(r["thread"], r["call"])
    assert list(first_calls) == [1, 2, 3]
    assert sorted(first_calls.values()) == list(first_calls.values())
    # Every byte each session wrote and read, as its connection carried it.
    assert session_bytes(records) == connection_bytes(log)
    # A read without a count asked for: its address null, its data there.
    reads = [r for r in records if r["function"] == "viRead"]
    unasked = [r for r in reads if r["phase"] == "in" and values(r, "retCnt")[0]["hex"] == "00" * 8]
    assert len(unasked) == 20
    outputs = {r["call"]: r for r in reads if r["phase"] == "out"}
    for r in unasked:
        out = outputs[r["call"]]
        assert [v["name"] for v in out["values"]] == ["*buf", "return"]
        assert value_bytes(values(out, "*buf")[0]).startswith(b"+")
    calls = listing(capture)
    assert len(calls) == 2 + 2 * (3 + 3 * 20)
    assert {c["indent"] for c in calls} == {0}


def test_program_that_loads_the_soname_by_name(tmp_path):
    done, capture, log = recorded(tmp_path, [program("dlopen_by_name")], "--keep", "16")
    assert done.stdout.decode() == "ACME Test,Model 4200,SN1A2B3C,2.1.7\n"
    assert normalised(listing(capture)) == expected_lines("native-dlopen.jsonl")
    # The answer longer than the keep limit: its first and last 8 bytes.
    [answer] = [v for r in read_capture(capture) if r["phase"] == "out" for v in values(r, "*buf")]
    sent = connection_bytes(log)[0][1]
    assert (answer["abbreviated"], answer["fullSize"]) == (True, len(sent))
    assert value_bytes(answer) == sent[:8] + sent[-8:]


def formatted_and_events():
    """The program, with a resource to find that the stand-in cannot open
    before the instrument's."""
    return ["sh", "-c", f'STANDIN_VISA_RESOURCES="ASRL1::INSTR;$INSTRUMENT_RESOURCE" '
                        f'exec {program("formatted_and_events")}']


def test_formatted_io_search_handler_and_asynchronous_read(tmp_path):
    done, capture, log = recorded(tmp_path, formatted_and_events())
    lines = done.stdout.decode().splitlines()
    assert lines[:2] == ["ACME Test,Model 4200,SN1A2B3C,2.1.7", "1.23"]
    assert lines[3] == "viGpibSendIFC 0xBFFF0067"
    # The nested calls under viFindRsrc and the formatted I/O, the handler's
    # call on the library's thread with the call it made nested in it.
    assert normalised(listing(capture)) == expected_lines("native-formatted.jsonl")
    # Every byte but the asynchronous read's, whose data comes after its call
    # returned: the capture has its job id and the count the handler got.
    [(written, read)] = session_bytes(read_capture(capture))
    [(sent, answered)] = connection_bytes(log)[-1:]
    assert written == sent
    assert answered == read + b"ACME Test,Model 4200,SN1A2B3C,2.1.7\n"
    assert lines[2] == "job 1 read 36 bytes"
    # The conversation: the channel named by its resource where it first
    # appears; formatted I/O once, as the nested calls that carry its bytes
    # show it (viQueryf's reply after its query, none out of step); the
    # asynchronous read's data comes with its event.
    status, talk, errors = quorl("talk", str(capture))
    assert (status, errors) == (0, "")
    bodies = [line[8:] for line in talk.splitlines()]
    assert re.fullmatch(r"S1 = TCPIP0::127\.0\.0\.1::\d+::SOCKET", bodies[0])
    assert re.fullmatch(r"S1 !! viGpibSendIFC VI_ERROR_NSUP_OPER after \d+\.\d ms", bodies[-1])
    assert bodies[1:-1] == [
        "S1 -> *IDN?",
        "S1 <- ACME Test,Model 4200,SN1A2B3C,2.1.7",
        "S1 -> MEAS:VOLT:DC?",
        "S1 <- +1.23456700E+00",
        "S1 -> *IDN?",
        "S1 <- (the data comes with the completion event, not captured)",
    ]
    # The calls that carry the bytes are the nested viWrite and viRead.
    assert [line[:6].strip() for line in talk.splitlines()][1:5] == ["10", "12", "14", "15"]


def test_pyvisa_program_is_recorded_once_whatever_its_backend(tmp_path):
    """The same script through PyVISA's ctypes backend (recorded by the
    library), through pyvisa-py (recorded by the PyVISA recorder) and
    through PyVISA's own choice (no library in the loader's cache here:
    pyvisa-py): each call once, and the buffers recorded alike by all."""
    script = tmp_path / "measure.py"
    script.write_text(
        "import os, sys, pyvisa\n"
        "rm = pyvisa.ResourceManager(sys.argv[1])\n"
        "inst = rm.open_resource(os.environ['INSTRUMENT_RESOURCE'], read_termination='\\n', write_termination='\\n')\n"
        "print(inst.query('*IDN?'))\n"
        "print(inst.query('MEAS:VOLT:DC?'))\n"
        "inst.close()\n"
        "rm.close()\n")
    buffers = {}
    for backend in (f"{STANDIN}@ivi", "@py", ""):
        folder = tmp_path / (backend[-3:] or "default")
        folder.mkdir()
        done, capture, log = recorded(folder, [*python_program(), str(script), backend])
        assert done.stdout.decode().splitlines() == ["ACME Test,Model 4200,SN1A2B3C,2.1.7", "+1.23456700E+00"]
        records = read_capture(capture)
        check_pairs(records)
        functions = [r["function"] for r in records if r["phase"] == "in"]
        assert functions.count("viOpenDefaultRM") == 1
        assert functions.count("viWrite") == 2
        assert session_bytes(records) == connection_bytes(log)
        listing(capture)
        buffers[backend] = [v for r in records if r["function"] in ("viWrite", "viRead")
                            for v in values(r, "*buf")]
    assert len(set(json.dumps(b) for b in buffers.values())) == 1


def test_pyvisa_ctypes_backend_loads_the_recording_library_by_its_path(tmp_path):
    """Without quorl record: PYVISA_LIBRARY names the recording library."""
    capture = tmp_path / "capture.jsonl"
    script = ("import os, pyvisa\n"
              "rm = pyvisa.ResourceManager()\n"
              "inst = rm.open_resource(os.environ['INSTRUMENT_RESOURCE'], read_termination='\\n')\n"
              "print(inst.query('*IDN?'))\n")
    env = environment(PYVISA_LIBRARY=recording_library(), QUORL_VISA_LIBRARY=STANDIN,
                      QUORL_CAPTURE=str(capture))
    done = serve("socket", tmp_path / "simulator.json", [*python_program(), "-c", script], env=env)
    assert done.returncode == 0, done.stderr.decode()
    assert done.stdout.decode() == "ACME Test,Model 4200,SN1A2B3C,2.1.7\n"
    functions = [c["description"].split(" ")[0] for c in listing(capture)]
    assert functions[:3] == ["viOpenDefaultRM", "viParseRsrcEx", "viOpen"]
    assert functions.count("viWrite") == 1 and functions.count("viRead") == 1


def test_installed_quorl_finds_its_recorders(tmp_path):
    """quorl in PREFIX/bin, the recorders installed in PREFIX/lib/quorl/recorders."""
    build = os.path.dirname(os.path.dirname(quorl_path()))
    prefix = tmp_path / "prefix"
    done = run(["cmake", "--install", build, "--prefix", str(prefix)])
    assert done.returncode == 0, done.stderr.decode()
    installed = str(prefix / "bin" / "quorl")
    capture = tmp_path / "capture.jsonl"
    done = serve("socket", tmp_path / "simulator.json",
                 [installed, "record", "-o", str(capture), "--visa-library", STANDIN, "--",
                  program("dlopen_by_name")])
    assert done.returncode == 0, done.stderr.decode()
    status, text, errors = quorl("list", str(capture))
    assert (status, errors) == (0, "")
    assert len(text.splitlines()) == 7
    # And the installed quorl reads it, with the plug-in in lib/quorl/.
    listed = run([installed, "list", str(capture)], cwd=str(tmp_path))
    assert listed.returncode == 0, listed.stderr.decode()
    assert listed.stdout.decode() == text
    # The script's recorder, from the installed folders too.
    done = run([installed, "record", "-o", str(capture), "--visa-library", STANDIN, "--",
                *python_program(), "-c", "import pyvisa_quorl; print(pyvisa_quorl.__file__)"])
    assert done.returncode == 0, done.stderr.decode()
    assert done.stdout.decode().startswith(str(prefix / "lib" / "quorl" / "recorders"))


def test_forked_child_writes_a_capture_of_its_own(tmp_path):
    done, capture, log = recorded(tmp_path, [program("fork_and_kill"), "fork"])
    child = int(re.fullmatch(r"child (\d+) exit 0\n", done.stdout.decode()).group(1))
    child_capture = tmp_path / f"capture.{child}.jsonl"
    assert sorted(glob.glob(str(tmp_path / "capture*.jsonl"))) == sorted([str(capture), str(child_capture)])
    parent, child_records = read_capture(capture), read_capture(child_capture)
    check_pairs(parent)
    check_pairs(child_records)
    written = lambda records: [value_bytes(v) for r in records if r["function"] == "viWrite"
                               for v in values(r, "*buf")]
    assert written(parent) == [b"*IDN?\n", b"SYST:ERR?\n"]
    assert written(child_records) == [b"MEAS:VOLT:DC?\n"]
    assert child_records[0]["call"] == 1 and child_records[0]["thread"] == 1
    assert sorted(session_bytes(parent) + session_bytes(child_records)) == connection_bytes(log)
    listing(capture)
    listing(child_capture)
    assert child_capture.read_bytes().endswith(b"]}\n")


def test_killed_program_leaves_every_record_it_made(tmp_path):
    _, capture, _ = recorded(tmp_path, [program("fork_and_kill"), "kill"], status=128 + 9)
    calls = listing(capture)
    assert [c["description"].split(" ")[0] for c in calls] == [
        "viOpenDefaultRM", "viOpen", "viSetAttribute", "viWrite", "viRead", "viClose", "viOpen", "viWrite"]
    assert calls[-1]["status"] == "0"
    # The newlines the capture had grown by are cut after the program.
    assert capture.read_bytes().endswith(b"]}\n")


@pytest.mark.parametrize("name", ["capture.jsonl.gz", "capture.jsonl.zst"])
def test_killed_program_leaves_a_compressed_capture_readable_to_its_last_record(name, tmp_path):
    """Compressed: the header that quorl record wrote, a member or frame of
    its own, then the records' one, each record flushed into it whole: a
    program killed leaves them all readable, its member not ended; one that
    exits ends it."""
    _, capture, log = recorded(tmp_path, [program("fork_and_kill"), "kill"], status=128 + 9, name=name)
    calls = listing(capture)
    assert [c["description"].split(" ")[0] for c in calls] == [
        "viOpenDefaultRM", "viOpen", "viSetAttribute", "viWrite", "viRead", "viClose", "viOpen", "viWrite"]
    records = read_capture(capture)
    check_pairs(records)
    found = members(capture.read_bytes())
    assert [ended for _, ended in found] == [True, False]
    assert found[0][0].count(b"\n") == 1
    assert found[1][0].endswith(b"\n") and found[1][0].count(b"\n") == len(records)
    # From a program run without quorl record, that exits: every member ended.
    direct = tmp_path / ("direct" + name[len("capture"):])
    done = run_directly(tmp_path, [program("two_threads")], QUORL_VISA_LIBRARY=STANDIN,
                        QUORL_CAPTURE=str(direct))
    assert done.returncode == 0, done.stderr.decode()
    assert len(listing(direct)) == 2 + 2 * (3 + 3 * 20)
    check_pairs(read_capture(direct))
    if not THREAD_SANITIZED:  # whose own thread outlives the program's exit handlers
        assert all(ended for _, ended in members(direct.read_bytes()))


def test_preload_library_records_a_program_linked_with_the_vendor_library(tmp_path):
    """The preload build under LD_PRELOAD: the library's calls into its own
    viWrite and viRead are seen nested; a library opened by name and reached
    through dlsym on its handle is not seen at all."""
    capture = tmp_path / "capture.jsonl"
    log = tmp_path / "simulator.json"
    env = environment(LD_LIBRARY_PATH=os.path.dirname(STANDIN), LD_PRELOAD=preload_library(),
                      QUORL_CAPTURE=str(capture))
    if SANITIZED:
        python = python_program()
        env["LD_PRELOAD"] = python[1].split("=", 1)[1] + ":" + preload_library()
        env["ASAN_OPTIONS"] = "detect_leaks=0"
    done = serve("socket", log, formatted_and_events(), env=env)
    assert done.returncode == 0, done.stderr.decode()
    assert normalised(listing(capture)) == expected_lines("native-formatted.jsonl")

    capture.unlink()
    done = serve("socket", log, [program("dlopen_by_name")], env=env)
    assert done.returncode == 0, done.stderr.decode()
    assert not capture.exists()


def run_directly(tmp_path, command, **extra):
    """A program with the recording library first on its library path, without quorl record."""
    env = environment(LD_LIBRARY_PATH=os.path.dirname(recording_library()), **extra)
    return serve("socket", tmp_path / "simulator.json", command, env=env)


def test_program_that_exits_leaves_its_capture_ending_with_its_last_record(tmp_path):
    if THREAD_SANITIZED:
        pytest.skip("ThreadSanitizer's own thread is still there when the program exits, "
                    "so the recorder rightly leaves the capture as it is")
    capture = tmp_path / "capture.jsonl"
    done = run_directly(tmp_path, [program("two_threads")], QUORL_VISA_LIBRARY=STANDIN,
                        QUORL_CAPTURE=str(capture))
    assert done.returncode == 0, done.stderr.decode()
    last = capture.read_bytes().splitlines()[-1]
    assert json.loads(last)["function"] == "viClose"
    assert len(listing(capture)) == 2 + 2 * (3 + 3 * 20)


def test_capture_that_cannot_be_written_leaves_the_program_unrecorded(tmp_path):
    done = run_directly(tmp_path, [program("two_threads")], QUORL_VISA_LIBRARY=STANDIN,
                        QUORL_CAPTURE="/dev/full")
    assert done.returncode == 0, done.stderr.decode()
    assert done.stderr.decode().splitlines() == [
        "quorl VISA recorder: cannot write capture /dev/full: No space left on device; "
        "the program goes on unrecorded"]


@pytest.mark.parametrize("library, message", [
    ("/nonexistent/libvisa.so.0", "cannot load the VISA library /nonexistent/libvisa.so.0"),
    ("recording", "names the recording library itself"),
])
def test_real_library_that_cannot_be_loaded_fails_every_call(library, message, tmp_path):
    capture = tmp_path / "capture.jsonl"
    library = recording_library() if library == "recording" else library
    done = run_directly(tmp_path, [program("two_threads")], QUORL_VISA_LIBRARY=library,
                        QUORL_CAPTURE=str(capture))
    assert done.returncode == 1
    errors = done.stderr.decode().splitlines()
    assert len(errors) == 2 and message in errors[0] and "every VISA call fails" in errors[0]
    assert "viOpenDefaultRM(&manager): 0xBFFF0000" in errors[1]
    assert [c["status"] for c in listing(capture)] == ["0xBFFF0000"]


def test_function_the_real_library_lacks_is_not_supported(tmp_path):
    """The preload library with nothing after it: each function is missing,
    said once."""
    capture = tmp_path / "capture.jsonl"
    script = ("import ctypes, sys\n"
              f"lib = ctypes.CDLL({preload_library()!r})\n"
              "s = ctypes.c_uint32()\n"
              "print([hex(lib.viOpenDefaultRM(ctypes.byref(s)) & 0xFFFFFFFF) for _ in range(2)])\n")
    done = run([*python_program(), "-c", script], env=environment(QUORL_CAPTURE=str(capture)))
    assert done.returncode == 0, done.stderr.decode()
    assert done.stdout.decode() == "['0xbfff0067', '0xbfff0067']\n"
    assert done.stderr.decode().splitlines() == [
        "quorl VISA recorder: the VISA library has no function viOpenDefaultRM; "
        "its calls return VI_ERROR_NSUP_OPER"]
    assert [c["status"] for c in listing(capture)] == ["0xBFFF0067", "0xBFFF0067"]


# quorl record's command line: (arguments, exit status, message on standard error)
COMMAND_LINES = [
    ([],                                              2,   "quorl: record: PROGRAM is missing"),
    (["-o", "c.jsonl", "--"],                         2,   "quorl: record: PROGRAM is missing"),
    (["--", "no-such-program-here"],                  127, "cannot run no-such-program-here: no such program"),
    (["--keep", "x", "--", "true"],                   2,   "quorl: --keep: \"x\" is not a decimal number"),
    (["--keep", "-1", "--", "true"],                  2,   "quorl: --keep: -1 is out of range"),
    (["--frobnicate", "--", "true"],                  2,   "quorl: record: unknown option \"--frobnicate\""),
    (["--kep", "1", "--", "true"],                    2,   "quorl: record: unknown option \"--kep\"; did you mean \"--keep\"?"),
    (["-o", "-", "--", "true"],                       2,   "quorl: record: -o -: standard output is the program's"),
    (["--output", "-", "--", "true"],                 2,   "quorl: record: -o -: standard output is the program's"),
    (["-o", "/nonexistent/c.jsonl", "--", "true"],    2,   "cannot write capture /nonexistent/c.jsonl"),
    (["-o", "/dev/full", "--", "true"],               2,   "cannot write capture /dev/full: No space left"),
    (["--visa-library", "/nonexistent", "--", "true"], 2,  "--visa-library /nonexistent: no such file"),
    (["--visa-library", "/dev/null", "--", "true"],    2,  "--visa-library /dev/null: not a regular file, so not a library"),
    (["--visa-library", "/tmp", "--", "true"],         2,  "--visa-library /tmp: a folder, not a library"),
    (["--visa-library", "/etc/passwd", "--", "true"],  2,  "--visa-library /etc/passwd: not a shared library (no ELF header)"),
]


@pytest.mark.parametrize("arguments, status, message", COMMAND_LINES)
def test_bad_command_lines_run_nothing(arguments, status, message, tmp_path):
    marker = tmp_path / "ran"
    arguments = [a if a != "true" else "touch" for a in arguments]
    if arguments and arguments[-1] == "touch":
        arguments.append(str(marker))
    env = environment(LD_LIBRARY_PATH=os.path.dirname(STANDIN))
    done = run([quorl_path(), "record", *arguments], env=env, cwd=str(tmp_path))
    assert done.returncode == status
    errors = done.stderr.decode().splitlines()
    assert errors and message in errors[0], errors
    assert not marker.exists()
    # Nor is a capture begun.
    assert list(tmp_path.iterdir()) == []


def test_exit_status_and_default_capture_and_library_found_on_the_path(tmp_path):
    env = environment(LD_LIBRARY_PATH=os.path.dirname(STANDIN))
    done = run([quorl_path(), "record", "--", "sh", "-c", "echo $QUORL_VISA_LIBRARY; exit 7"],
               env=env, cwd=str(tmp_path))
    assert done.returncode == 7, done.stderr.decode()
    assert os.path.samefile(done.stdout.decode().strip(), STANDIN)
    assert read_capture(tmp_path / "quorl-capture.jsonl") == []
    # Without a real library anywhere the loader looks, the program runs and
    # is recorded; each call into the library fails, said once.
    if not any(os.path.exists(os.path.join(d, "libvisa.so.0"))
               for d in ("/lib", "/usr/lib", "/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu")):
        env = environment()
        env.pop("LD_LIBRARY_PATH", None)
        capture = tmp_path / "alone.jsonl"
        done = serve("socket", tmp_path / "simulator.json",
                     [quorl_path(), "record", "-o", str(capture), "--", program("two_threads")], env=env)
        assert done.returncode == 1
        errors = done.stderr.decode().splitlines()
        assert len(errors) == 2 and "no VISA library to pass the calls on to" in errors[0]
        assert "--visa-library PATH" in errors[0] and "every VISA call fails" in errors[0]
        assert "viOpenDefaultRM(&manager): 0xBFFF0000" in errors[1]
        assert [c["status"] for c in listing(capture)] == ["0xBFFF0000"]


def strict_records(path):
    """The capture's records, each line of it one JSON object: no blank lines,
    no blanks after the last record."""
    data = path.read_bytes()
    assert data.endswith(b"\n")
    lines = data[:-1].split(b"\n")
    assert all(line.startswith(b"{") and line.endswith(b"}") for line in lines), \
        [line[:80] for line in lines if not (line.startswith(b"{") and line.endswith(b"}"))][:3]
    assert json.loads(lines[0]) == {"format": "quorl-capture", "version": 1}
    return [json.loads(line) for line in lines[1:]]


def sized_write(t, r, n):
    return bytes((t * 37 + r * 101 + n * 7 + i * 13) % 256 for i in range(n))


def check_sized_writes(records, threads, length, rounds, filler):
    """The capture holds, record for record, what sized_writes did: calls
    numbered densely in the records' order, each thread's calls in its
    order, each output after its input, every byte of every write."""
    inputs = [r for r in records if r["phase"] == "in"]
    assert [r["call"] for r in inputs] == list(range(1, len(inputs) + 1))
    open_calls = {}
    for r in records:
        if r["phase"] == "in":
            open_calls[r["call"]] = r
        else:
            source = open_calls.pop(r["call"])
            assert (source["thread"], source["function"]) == (r["thread"], r["function"])
    assert open_calls == {}
    by_thread = {}
    for r in inputs:
        by_thread.setdefault(r["thread"], []).append(r)
    assert sorted(by_thread) == list(range(1, threads + 2))
    assert [r["function"] for r in by_thread.pop(1)] == ["viOpenDefaultRM", "viClose"]
    expected_functions = ["viOpen"] + ["viWrite", *["viGetAttribute"] * filler] * (rounds * length) + ["viClose"]
    seen = set()
    for calls in by_thread.values():
        assert [c["function"] for c in calls] == expected_functions
        buffers = [value_bytes(values(c, "*buf")[0]) for c in calls if c["function"] == "viWrite"]
        # Which thread of the program this is: its first write tells.
        t = next(t for t in range(threads) if sized_write(t, 0, 1) == buffers[0])
        seen.add(t)
        assert buffers == [sized_write(t, r, n) for r in range(rounds) for n in range(1, length + 1)]
    assert seen == set(range(threads))


# sized_writes: (threads, started at once, longest write, rounds, attribute calls after each write)
SIZED_WRITES = [
    (1,   1,  700, 1, 0),    # every record size on one thread
    (8,   8,  700, 1, 0),    # ... on 8 at once
    (32,  32, 100, 1, 0),
    (120, 8,  3,   1, 0),    # thread numbers past 9 and 99
    (1,   1,  120, 5, 170),  # call numbers past 9, 99, ... 99,999
]


@pytest.mark.parametrize("build", ["soname", "preload"])
@pytest.mark.parametrize("threads, at_once, length, rounds, filler", SIZED_WRITES)
def test_capture_holds_every_record_exactly_whatever_its_size_and_numbers(
        build, threads, at_once, length, rounds, filler, tmp_path):
    """The soname build under quorl record, the preload build without it (its
    program's last thread trims the capture): either way a strict JSON Lines
    capture of exactly the calls made."""
    command = [program("sized_writes"), str(threads), str(at_once), str(length), str(rounds), str(filler)]
    if build == "soname":
        done, capture, _ = recorded(tmp_path, command, "--keep", "0")
    else:
        if THREAD_SANITIZED:
            pytest.skip("ThreadSanitizer's own thread outlives the program's, so the capture is "
                        "trimmed only by quorl record")
        capture = tmp_path / "capture.jsonl"
        env = environment(LD_LIBRARY_PATH=os.path.dirname(STANDIN), LD_PRELOAD=preload_library(),
                          QUORL_CAPTURE=str(capture), QUORL_KEEP="0")
        if SANITIZED:
            env["LD_PRELOAD"] = python_program()[1].split("=", 1)[1] + ":" + preload_library()
            env["ASAN_OPTIONS"] = "detect_leaks=0"
        done = serve("socket", tmp_path / "simulator.json", command, env=env)
        assert done.returncode == 0, done.stderr.decode()
    assert done.stderr.decode() == ""
    records = strict_records(capture)
    check_sized_writes(records, threads, length, rounds, filler)
    calls = listing(capture)
    assert len(calls) == len(records) // 2


def reporting(report, command):
    """command with QUORL_REPORT_FD open on the file report, as quorl record
    sets it up."""
    return ["sh", "-c", 'exec 9>>"$0"; QUORL_REPORT_FD=9 exec "$@"', str(report), *command]


def serving(tmp_path, command, env):
    """command started against a simulator, not waited for."""
    argv = [PYTHON, "-m", "simulators.serve", "--kind", "socket", "--log", str(tmp_path / "simulator.json"),
            "--", *command]
    return subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def direct_environment(capture, **extra):
    return environment(LD_LIBRARY_PATH=os.path.dirname(recording_library()), QUORL_VISA_LIBRARY=STANDIN,
                       QUORL_CAPTURE=str(capture), **extra)


def input_calls(records):
    calls = [r["call"] for r in records if r["phase"] == "in"]
    assert calls == list(range(1, len(calls) + 1))
    return len(calls)


@pytest.mark.parametrize("name", ["capture.jsonl", "capture.jsonl.gz", "capture.jsonl.zst"])
def test_file_size_limit_cuts_the_capture_and_the_program_goes_on(name, tmp_path):
    """Under a file-size limit the recorder's writes fail (SIGXFSZ held back):
    one message, one cut line to quorl record (here to a file of the test's
    own), the capture whole to where it stops and filled up to the limit,
    the program unharmed."""
    capture, report = tmp_path / name, tmp_path / "report"
    limit = 200000 if name.endswith(".jsonl") else 20000  # the writes' bytes compress well
    command = ["prlimit", f"--fsize={limit}:{limit}", "--",
               *reporting(report, [program("sized_writes"), "1", "1", "300", "4", "0"])]
    done, _, _ = recorded(tmp_path, command, "--keep", "0", name=name)
    assert done.stderr.decode().splitlines() == [
        f"quorl VISA recorder: cannot write capture {capture}: File too large; the program goes on unrecorded"]
    records = strict_records(capture) if name.endswith(".jsonl") else read_capture(capture)
    kept = input_calls(records)
    assert 10 < kept < 1200
    assert report.read_text() == f"cut\t{capture}\tafter call {kept}: File too large\n"
    size = capture.stat().st_size
    assert size <= limit
    if name.endswith(".jsonl"):
        # Filled to within a record of the limit.
        assert limit - size < 2 * 300 + 300
    assert len(listing(capture)) == kept


def test_reader_following_the_capture_finds_each_record_whole_once_it_saw_its_brace(tmp_path):
    """While 8 threads record, the capture read again and again: a place
    whose opening brace was there in one reading holds its whole record in
    the next, and every line up to the first that begins with a blank (a
    place still being filled) begins with a brace. One reading alone may
    catch a record as it is copied in, its brace there and some of its other
    bytes not yet: the kernel's copy of a read takes a page's bytes in no
    set order. quorl view reads each place again once it found it whole."""
    capture = tmp_path / "capture.jsonl"
    process = serving(tmp_path, [program("sized_writes"), "8", "8", "300", "3", "0"],
                      direct_environment(capture, QUORL_KEEP="0"))
    braced = set()  # offsets of the places whose brace the last reading saw
    checked = 0
    while process.poll() is None:
        data = capture.read_bytes() if capture.exists() else b""
        seen = set()
        at = 0
        for line in data.split(b"\n")[:-1]:
            if line.startswith(b" "):
                break
            assert line.startswith(b"{"), line[:200]
            seen.add(at)
            if at in braced:
                assert isinstance(json.loads(line), dict), line[:200]
                checked += 1
            at += len(line) + 1
        braced = seen
    assert checked > 0
    _, errors = process.communicate(timeout=COMMAND_TIMEOUT)
    assert process.returncode == 0, errors.decode()
    # ThreadSanitizer's own thread outlives the program's: the blanks stay.
    records = read_capture(capture) if THREAD_SANITIZED else strict_records(capture)
    check_sized_writes(records, 8, 300, 3, 0)


def process_tree():
    """Each process's children, from /proc."""
    children = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat", encoding="latin-1") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    return children


def descendants_of(children, pid):
    return [d for c in children.get(pid, []) for d in [c, *descendants_of(children, c)]]


def in_openat(pid):
    try:
        with open(f"/proc/{pid}/syscall", encoding="latin-1") as f:
            return f.read().split()[0] == "257"
    except (OSError, IndexError):
        return False


def test_fifo_capture_waits_for_its_reader_and_gives_it_every_record(tmp_path):
    """The program waits in the capture's open for a reader to come (it would
    otherwise write into the FIFO with none and end, its records lost); the
    reader then gets every record."""
    capture = tmp_path / "capture.jsonl"
    os.mkfifo(capture)
    process = serving(tmp_path, [program("sized_writes"), "2", "2", "200", "1", "0"],
                      direct_environment(capture, QUORL_KEEP="0"))
    deadline = time.monotonic() + COMMAND_TIMEOUT
    while process.poll() is None and time.monotonic() < deadline:
        if any(in_openat(p) for p in descendants_of(process_tree(), process.pid)):
            break
        time.sleep(0.01)
    fd = os.open(capture, os.O_RDONLY | os.O_NONBLOCK)
    os.set_blocking(fd, True)
    data = b""
    while chunk := os.read(fd, 1 << 16):
        data += chunk
    os.close(fd)
    _, errors = process.communicate(timeout=COMMAND_TIMEOUT)
    assert process.returncode == 0, errors.decode()
    saved = tmp_path / "saved.jsonl"
    saved.write_bytes(data)
    check_sized_writes(strict_records(saved), 2, 200, 1, 0)


# A capture streamed on as it is made: (threads, started at once, longest write, rounds)
STREAMS = [
    (1,  1,  700, 1),    # every record size
    (8,  8,  300, 2),    # records of threads at once
    (32, 32, 40,  1),
]


@pytest.mark.parametrize("threads, at_once, length, rounds", STREAMS)
def test_capture_streamed_through_a_descriptor_of_its_own_is_whole(threads, at_once, length,
                                                                   rounds, tmp_path):
    """The README's way of sending a capture to another machine: -o /dev/fd/3
    on a pipe, the program's own output moved to standard error, cat standing
    in for ssh. What comes out of the pipe is every record, whole."""
    saved = tmp_path / "saved.jsonl"
    command = [quorl_path(), "record", "-o", "/dev/fd/3", "--visa-library", STANDIN, "--keep", "0",
               "--", program("sized_writes"), str(threads), str(at_once), str(length), str(rounds), "0"]
    shell = f"set -o pipefail; {shlex.join(command)} 3>&1 >&2 | cat > {shlex.quote(str(saved))}"
    done = serve("socket", tmp_path / "simulator.json", ["bash", "-c", shell])
    assert done.returncode == 0, done.stderr.decode()
    assert done.stderr.decode() == ""
    check_sized_writes(strict_records(saved), threads, length, rounds, 0)


def test_fifo_reader_that_goes_away_leaves_the_program_going_on_unrecorded(tmp_path):
    capture, report = tmp_path / "capture.jsonl", tmp_path / "report"
    os.mkfifo(capture)
    process = serving(tmp_path, reporting(report, [program("sized_writes"), "1", "1", "400", "3", "0"]),
                      direct_environment(capture, QUORL_KEEP="0"))
    fd = os.open(capture, os.O_RDONLY)
    data = b""
    while data.count(b"\n") < 3:
        data += os.read(fd, 4096)
    os.close(fd)
    _, errors = process.communicate(timeout=COMMAND_TIMEOUT)
    assert process.returncode == 0, errors.decode()
    assert errors.decode().splitlines() == [
        f"quorl VISA recorder: the reader of capture {capture} went away; the program goes on unrecorded"]
    assert re.fullmatch(rf"cut\t{re.escape(str(capture))}\tafter call \d+: Broken pipe\n", report.read_text())


def test_capture_taken_by_another_process_is_told_as_moved(tmp_path):
    """A capture that another process holds: this one writes NAME.PID and
    says so to quorl record; a bad descriptor in QUORL_REPORT_FD is ignored."""
    capture, report = tmp_path / "capture.jsonl", tmp_path / "report"
    capture.write_text('{"format": "quorl-capture", "version": 1}\n{"call": 1}\n')
    done = serve("socket", tmp_path / "simulator.json", reporting(report, [program("two_threads")]),
                 env=direct_environment(capture))
    assert done.returncode == 0, done.stderr.decode()
    [moved] = glob.glob(str(tmp_path / "capture.*.jsonl"))
    assert report.read_text() == f"moved\t{capture}\t{moved}\n"
    assert len(listing(moved)) == 2 + 2 * (3 + 3 * 20)
    for bad in ("77", "x", ""):
        for path in glob.glob(str(tmp_path / "capture.*.jsonl")):
            os.unlink(path)
        done = serve("socket", tmp_path / "simulator.json", [program("two_threads")],
                     env=direct_environment(capture, QUORL_REPORT_FD=bad))
        assert (done.returncode, done.stderr.decode()) == (0, "")


@pytest.mark.parametrize("keep", [" 5", "5 ", "+5", "-5", "x", "5_0"])
def test_bad_keep_limit_is_said_when_the_recorder_starts(keep, tmp_path):
    """Said by the library as soon as it is loaded, in a program that makes
    no VISA call at all; refused alike by the PyVISA recorder."""
    env = environment(LD_PRELOAD=preload_library(), QUORL_CAPTURE=str(tmp_path / "capture.jsonl"),
                      QUORL_KEEP=keep)
    if SANITIZED or THREAD_SANITIZED:
        env["LD_PRELOAD"] = python_program()[1].split("=", 1)[1] + ":" + preload_library()
        env["ASAN_OPTIONS"] = "detect_leaks=0"
    done = run(["true"], env=env)
    assert done.returncode == 0
    assert done.stderr.decode().splitlines() == [
        f'quorl VISA recorder: QUORL_KEEP must be a number of bytes (0 keeps everything), not "{keep}"; '
        "keeping 65536"]
    from pyvisa_quorl import capture, session
    with pytest.raises(capture.CaptureError, match="QUORL_KEEP must be a number of bytes"):
        session.parse_keep(keep, "QUORL_KEEP")


@pytest.mark.parametrize("megabytes", [1, 3])
def test_full_disk_is_filled_to_the_last_record_that_fits(megabytes, tmp_path):
    """A small tmpfs as the full disk (mounting one needs root: skipped
    without): the capture takes what is free, down to the last record that
    fits, then is cut; one message, one cut line, the program unharmed."""
    disk = tmp_path / "disk"
    disk.mkdir()
    mounted = run(["mount", "-t", "tmpfs", "-o", f"size={megabytes}m", "quorl-full-disk", str(disk)])
    if mounted.returncode != 0:
        pytest.skip("cannot mount a tmpfs here: " + mounted.stderr.decode().strip())
    try:
        capture, report = disk / "capture.jsonl", tmp_path / "report"
        done = serve("socket", tmp_path / "simulator.json",
                     [quorl_path(), "record", "-o", str(capture), "--visa-library", STANDIN, "--keep", "0", "--",
                      *reporting(report, [program("sized_writes"), "1", "1", "300", "20", "0"])])
        assert done.returncode == 0, done.stderr.decode()
        assert done.stderr.decode().splitlines() == [
            f"quorl VISA recorder: cannot write capture {capture}: No space left on device; "
            "the program goes on unrecorded"]
        records = strict_records(capture)
        kept = input_calls(records)
        assert kept < 6002
        assert report.read_text() == f"cut\t{capture}\tafter call {kept}: No space left on device\n"
        # What was free, taken to within a record (the largest is under 1 KB)
        # and the file system's page.
        assert capture.stat().st_size > megabytes * 1048576 - 4096 - 1024
        assert len(listing(capture)) == kept
    finally:
        run(["umount", str(disk)])
