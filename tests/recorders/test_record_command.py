"""quorl record around the program: the capture it holds open while the
program runs, what the recorders inside tell it of captures cut short or
written under another name, and programs recorded without a real VISA
library."""

import errno
import fcntl
import json
import os
import re
import signal
import subprocess
import time

import pytest

from conftest import PYTHON, environment, quorl, quorl_path, read_capture, run

DEADLINE = 60  # seconds for a condition the test waits for

# Queries COUNT times, prints its process id, exits with STATUS.
QUERIES = """\
import os, sys
import pyvisa
count, status = int(sys.argv[1]), int(sys.argv[2])
rm = pyvisa.ResourceManager("@py")
inst = rm.open_resource(os.environ["INSTRUMENT_RESOURCE"], read_termination="\\n",
                        write_termination="\\n")
for _ in range(count):
    inst.query("*IDN?")
inst.close()
rm.close()
print(os.getpid(), flush=True)
sys.exit(status)
"""


def serve(log, command, env=None):
    argv = [PYTHON, "-m", "simulators.serve", "--kind", "socket", "--log", str(log), "--", *command]
    return subprocess.run(argv, env=env or environment(), capture_output=True, timeout=180)


def no_real_library():
    """quorl record's environment with no libvisa.so.0 where the loader looks."""
    env = environment()
    env.pop("LD_LIBRARY_PATH", None)
    if any(os.path.exists(os.path.join(d, "libvisa.so.0"))
           for d in ("/lib", "/usr/lib", "/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu")):
        pytest.skip("a VISA library is installed on this machine")
    return env


def queries_program(tmp_path):
    program = tmp_path / "queries.py"
    program.write_text(QUERIES)
    return str(program)


def call_numbers(capture):
    return [r["call"] for r in read_capture(capture) if r["phase"] == "in"]


def file_size_limited(size, command):
    """command with no file of its growing past size (Python ignores SIGXFSZ:
    such a write fails with EFBIG)."""
    return [PYTHON, "-c", "import os, resource, sys; "
            f"resource.setrlimit(resource.RLIMIT_FSIZE, ({size}, {size})); "
            "os.execv(sys.argv[1], sys.argv[1:])", *command]


# How a capture is cut: (case, the program's own exit status, quorl record's)
CUTS = [
    ("file size limit", 0, 2),
    ("file size limit", 3, 3),   # the program's own failure is kept
    ("reader gone",     0, 2),
]


@pytest.mark.parametrize("case, program_status, status", CUTS)
def test_capture_cut_short_fails_and_says_where_it_stops(case, program_status, status, tmp_path):
    capture = tmp_path / "capture.jsonl"
    command = [quorl_path(), "record", "-o", str(capture), "--", PYTHON, queries_program(tmp_path),
               "300", str(program_status)]
    env = no_real_library()
    if case == "file size limit":
        done = serve(tmp_path / "log.json", file_size_limited(40000, command), env=env)
    else:
        os.mkfifo(capture)
        reader = subprocess.Popen(["head", "-c", "20000", str(capture)], stdout=subprocess.DEVNULL)
        try:
            done = serve(tmp_path / "log.json", command, env=env)
        finally:
            reader.wait(timeout=DEADLINE)
    errors = done.stderr.decode().splitlines()
    assert done.returncode == status, errors
    stops = [line for line in errors if line.startswith(f"quorl record: {capture} stops ")]
    assert len(stops) == 1, errors
    why = "File too large" if case == "file size limit" else "Broken pipe"
    match = re.fullmatch(rf"quorl record: {re.escape(str(capture))} stops after call (\d+): {why}",
                         stops[0])
    assert match, stops
    assert not [line for line in errors if line.startswith("pyvisa_quorl:")], errors
    if case == "file size limit":
        # The capture holds whole records up to the call said, none of a later one.
        calls = call_numbers(capture)
        assert calls == list(range(1, int(match.group(1)) + 1))
        assert (tmp_path / "capture.jsonl").stat().st_size <= 40000
        listed, _, list_errors = quorl("list", str(capture))
        assert (listed, list_errors) == (0, "")


def test_runner_outside_quorl_record_says_it_itself(tmp_path):
    """Without quorl record, or with a report descriptor that is not open,
    the recorder says it on standard error and its runner exits with 2."""
    capture = tmp_path / "capture.jsonl"
    program = queries_program(tmp_path)
    for extra in ({}, {"QUORL_REPORT_FD": "250"}):
        done = serve(tmp_path / "log.json",
                     file_size_limited(40000, [PYTHON, "-m", "pyvisa_quorl", "-o", str(capture),
                                               "--backend", "@py", program, "300", "0"]),
                     env=environment(**extra))
        assert done.returncode == 2, done.stderr.decode()
        assert done.stderr.decode().splitlines() == [
            f"pyvisa_quorl: cannot write capture {capture}: File too large; recording stopped"]


# A capture another process of the program has: (case, the program run)
TAKEN = [
    ("filled before", "{python} {program} 2 0 && {python} {program} 3 0"),
    ("locked",        "flock {capture} {python} {program} 3 0"),
]


@pytest.mark.parametrize("case, shell", TAKEN)
def test_capture_taken_by_another_process_says_where_the_recording_went(case, shell, tmp_path):
    capture = tmp_path / "capture.jsonl"
    script = shell.format(python=PYTHON, program=queries_program(tmp_path), capture=capture)
    done = serve(tmp_path / "log.json", [quorl_path(), "record", "-o", str(capture), "--",
                                         "sh", "-c", script], env=no_real_library())
    assert done.returncode == 0, done.stderr.decode()
    pid = done.stdout.decode().split()[-1]
    actual = tmp_path / f"capture.{pid}.jsonl"
    assert done.stderr.decode().splitlines() == [
        f"quorl record: {capture} was taken: this recording is in {actual}"]
    # Each process's calls whole, in a capture of its own.
    queries = [r for r in read_capture(actual) if r["function"] == "viWrite" and r["phase"] == "in"]
    assert len(queries) == 3
    if case == "filled before":
        first = [r for r in read_capture(capture) if r["function"] == "viWrite" and r["phase"] == "in"]
        assert len(first) == 2
    else:
        assert read_capture(capture) == []


def wait_for(condition, what):
    deadline = time.monotonic() + DEADLINE
    while not condition():
        if time.monotonic() > deadline:
            pytest.fail(f"{what}: not in {DEADLINE} s")
        time.sleep(0.02)


def held_for_writing(pid, capture):
    """Whether process pid holds capture open for writing."""
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}") != str(capture):
                continue
            with open(f"/proc/{pid}/fdinfo/{fd}") as info:
                flags = int(re.search(r"flags:\s*(\d+)", info.read()).group(1), 8)
        except OSError:
            continue
        if flags & os.O_ACCMODE in (os.O_WRONLY, os.O_RDWR):
            return True
    return False


def read_lease_refused(capture):
    """A view's check for a writer: a read lease, refused while any process
    holds the file open for writing."""
    fd = os.open(capture, os.O_RDONLY)
    try:
        fcntl.fcntl(fd, fcntl.F_SETLEASE, fcntl.F_RDLCK)
    except OSError as e:
        assert e.errno == errno.EAGAIN
        return True
    else:
        fcntl.fcntl(fd, fcntl.F_SETLEASE, fcntl.F_UNLCK)
        return False
    finally:
        os.close(fd)


def test_capture_is_held_for_writing_from_before_the_first_call_to_after_the_last(tmp_path):
    capture = tmp_path / "capture.jsonl"
    step = tmp_path / "step"
    # Says where it is, before its first call and after its last, and waits
    # for the test at each.
    program = tmp_path / "steps.py"
    program.write_text(f"""\
import os, sys, time
import pyvisa

def pause(name):
    open({str(step)!r} + "." + name, "w").close()
    while not os.path.exists({str(step)!r} + "." + name + ".go"):
        time.sleep(0.02)

pause("before")
rm = pyvisa.ResourceManager("@py")
inst = rm.open_resource(os.environ["INSTRUMENT_RESOURCE"], read_termination="\\n",
                        write_termination="\\n")
inst.query("*IDN?")
inst.close()
rm.close()
pause("after")
""")
    argv = [PYTHON, "-m", "simulators.serve", "--kind", "socket", "--log", str(tmp_path / "log.json"),
            "--", quorl_path(), "record", "-o", str(capture), "--", PYTHON, str(program)]
    previous = signal.signal(signal.SIGIO, signal.SIG_IGN)  # a lease's owner may be sent it
    server = subprocess.Popen(argv, env=no_real_library(), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
    try:
        for name in ("before", "after"):
            wait_for(lambda: os.path.exists(f"{step}.{name}"), f"the program {name} its calls")
            quorl_pid = int(subprocess.run(["pgrep", "-P", str(server.pid)], capture_output=True,
                                           text=True, timeout=10).stdout.split()[0])
            assert held_for_writing(quorl_pid, capture), name
            assert read_lease_refused(capture), name
            open(f"{step}.{name}.go", "w").close()
        _, errors = server.communicate(timeout=180)
        assert server.returncode == 0, errors.decode()
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()
        signal.signal(signal.SIGIO, previous)
    assert [r["function"] for r in read_capture(capture) if r["phase"] == "in"][-2:] == [
        "viClose", "viClose"]


def test_program_runs_without_a_real_library(tmp_path):
    """A PyVISA program on pyvisa-py needs no VISA library: it is recorded;
    a program linked with one gets each call failed, said once."""
    capture = tmp_path / "capture.jsonl"
    env = no_real_library()
    done = serve(tmp_path / "log.json", [quorl_path(), "record", "-o", str(capture), "--", PYTHON,
                                         queries_program(tmp_path), "2", "0"], env=env)
    assert done.returncode == 0, done.stderr.decode()
    assert done.stderr == b""
    assert len([r for r in read_capture(capture) if r["function"] == "viWrite"]) == 4

    done = run([quorl_path(), "record", "-o", str(capture), "--", "true"], env=env)
    assert (done.returncode, done.stderr) == (0, b""), done.stderr.decode()


# quorl record's own words before the program, and the program's: what
# follows the program's name is the program's, exactly.
PASSED_ON = [
    (["--"],                                ["--keep", "7", "-o", "-", "--", "", "a b", "\x01\n", "--help"]),
    ([],                                    ["-o", "x", "--visa-library", "--help"]),
    (["-o", "c.jsonl", "--keep=0", "--"],   ["--", "-", "-h"]),
    (["--keep", "0"],                       ["=", "--keep=1"]),
]


@pytest.mark.parametrize("options, arguments", PASSED_ON)
def test_program_is_given_its_arguments_exactly(options, arguments, tmp_path):
    done = run([quorl_path(), "record", *options, "printf", "%s\\0", *arguments], cwd=str(tmp_path))
    assert (done.returncode, done.stderr.decode()) == (0, "")
    assert done.stdout.decode().split("\0")[:-1] == arguments
