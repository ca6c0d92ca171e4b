"""The recorder's accelerator: what it writes, as a property. Calls with
varied values (buffers of every size around the keep limits and of every
byte, integers at the bounds of each width and past them, the types PyVISA
and programs hand over, results of every shape, errors) are recorded with
the accelerator and with the Python alone, on one thread and on several,
across a fork: the records are the same byte for byte, but for their times
and the addresses of the values a call writes (which are its arguments'
own); the calls are numbered densely, each thread's in its order. And it is
the accelerator built with quorl that the tests beside this one use."""

import enum
import inspect
import json
import os
import random
import re
import sys
import threading
from collections import namedtuple

import pytest
from pyvisa.constants import StatusCode
from pyvisa.errors import VisaIOError
from pyvisa.highlevel import VisaLibraryBase

from conftest import BUILT_RECORDER, PYTHON, RECORDER, environment, run
from pyvisa_quorl import accelerated, api
from pyvisa_quorl.capture import Capture
from pyvisa_quorl.methods import METHODS
from pyvisa_quorl.recorder import _is_buffer as is_buffer, instrument

TABLE = api.load()
KEEPS = [0, 1, 2, 7, 256, 65536]
SIZES = [0, 1, 2, 3, 6, 7, 8, 255, 256, 257, 513, 65535, 65536, 65537, 200000]
THREADS = 4


class Mode(enum.IntEnum):
    LOCAL = 1


class Odd(int):
    """An int whose int() is not its value: the Python writes int()'s."""

    def __int__(self):
        return 7


Pair = namedtuple("Pair", "value status")


def integers(bits):
    top = 1 << bits
    return [0, 1, top // 2 - 1, top // 2, top - 2, top - 1, top, top + 1, -1, -2, -(top // 2),
            -(top // 2) - 1, 1 << 64, (1 << 64) - 1, -(1 << 63), 1 << 100]


INTEGERS = sorted({n for bits in (8, 16, 32, 64) for n in integers(bits)})
# What a program or PyVISA hands over where an integer goes.
ODD_INTEGERS = [True, False, StatusCode.success_max_count_read, Mode.LOCAL, Odd(5), 2.5, None,
                "12", b"\x01"]
STATUSES = [StatusCode.success, StatusCode.success_termination_character_read,
            StatusCode.error_timeout, 0, 5, -1, (1 << 31) - 1, -(1 << 31), -(1 << 31) - 1,
            (1 << 32) + 3, 1 << 70, True]


def byte_strings(rng):
    """Buffers: every byte value, text with every escape, a closing NUL,
    every size around the keep limits."""
    fixed = [bytes(range(256)), b'"\\\n\r\t/ ~', b"ACME,4200\n", b"SOCKET\0", b"\0", b"a\0b",
             b"\x7f", b"\xff" * 3]
    sized = []
    for size in SIZES:
        sized.append(bytes(rng.choice(b"ABCxyz019 ,.:*?\n\"\\") for _ in range(size)))
        binary = bytes(rng.randrange(256) for _ in range(min(size, 4096)))
        sized.append((binary * (size // 4096 + 1))[:size])
    return fixed + sized


class Script:
    """Calls and what each hands back, made once: the same objects for every
    run, so that a buffer's address (its object's) is the same in each."""

    def __init__(self, seed, count):
        rng = random.Random(seed)
        self.buffers = byte_strings(rng)
        self.calls = []
        for i in range(count):
            row = rng.choice(METHODS) if i % 3 else self._common(rng)
            self.calls.append(self._call(rng, row))

    @staticmethod
    def _common(rng):
        """A third of the calls of the methods a measurement calls most."""
        name = rng.choice(["write", "read", "read_stb", "clear", "in_16", "out_32",
                           "status_description"])
        return next(row for row in METHODS if row[0] == name)

    def _integer(self, rng):
        pool = INTEGERS if rng.random() < 0.85 else ODD_INTEGERS
        return rng.choice(pool)

    def _buffer(self, rng):
        raw = rng.choice(self.buffers)
        kind = rng.random()
        if kind < 0.08:
            return bytearray(raw)
        if kind < 0.12:
            return memoryview(raw)
        if kind < 0.16:
            return raw.decode("latin-1")
        return raw

    def _string(self, rng):
        return rng.choice(["TCPIP0::127.0.0.1::5025::SOCKET", "", "caf\u00e9", "\u20ac 5",
                           "GPIB0::7::INSTR\0", b"ASRL1::INSTR", b"bytes\0", bytearray(b"ba")])

    def _argument(self, rng, param):
        t = TABLE.types[param.type]
        if is_buffer(param, t):
            if t.to in TABLE.types and TABLE.types[t.to].size > 1:
                return [self._integer(rng) for _ in range(rng.randrange(4))]
            return self._buffer(rng)
        if t.code in (45, 46, 48, 79):
            return self._string(rng)
        if param.type.startswith("ViReal"):
            return rng.choice([0.0, -1.5, 1e300, float("inf")])
        return self._integer(rng)

    def _result(self, rng, param):
        t = TABLE.types[param.type]
        inner = TABLE.types.get(t.to)
        if rng.random() < 0.05:
            return None
        if inner is not None and inner.name == "ViChar":
            return self._string(rng)
        if is_buffer(param, t):
            if inner is not None and inner.size > 1:
                return [self._integer(rng) for _ in range(rng.randrange(4))]
            return self._buffer(rng)
        if param.type == "ViPAttrState":
            return rng.choice([5, "text\0", 2.5, True, -3, 1 << 40])
        if inner is not None and inner.name.startswith("ViReal"):
            return -0.125
        return self._integer(rng)

    def _call(self, rng, row):
        name, function, extended, arguments, results = row
        params = {p.name: p for p in TABLE.functions[function].params}
        args = [self._argument(rng, params[c]) for c in arguments.split()]
        kwargs = {}
        if rng.random() < 0.1 and args:
            signature = inspect.signature(getattr(VisaLibraryBase, name, lambda self: None))
            names = [p for p in signature.parameters if p not in ("self", "extended")]
            if len(names) == len(args):
                kwargs[names[-1]] = args.pop()
        if extended != "-" and rng.random() < 0.3:
            kwargs["extended"] = True
        if rng.random() < 0.1 and args:
            args = args[:-1]  # one too few: the method's TypeError, recorded
        shape = rng.random()
        values = [self._result(rng, params[r]) if r != "-" else object() for r in results.split()]
        if function == "list_resources":
            outcome = ("return", tuple(rng.choice(["ASRL1::INSTR", "TCPIP0::1.2.3.4::INSTR"])
                                       for _ in range(rng.randrange(3))))
        elif shape < 0.06:
            outcome = ("raise", VisaIOError(rng.choice([StatusCode.error_timeout,
                                                        StatusCode.error_connection_lost])))
        elif shape < 0.09:
            outcome = ("raise", rng.choice([TypeError("unexpected"), KeyError("k"),
                                            KeyboardInterrupt()]))
        elif shape < 0.12:
            outcome = ("return", rng.choice([None, 3.5, "text", [1, 2], (1,), ()]))
        elif shape < 0.14 and len(values) == 1:
            outcome = ("return", Pair(values[0], StatusCode.success))
        elif not values or shape < 0.2:
            outcome = ("return", rng.choice(STATUSES))
        else:
            outcome = ("return", (*values, rng.choice(STATUSES)))
        return name, tuple(args), kwargs, outcome


def _method(row):
    name = row[0]

    def method(self, *args, **kwargs):
        kind, value = self.outcome
        if kind == "raise":
            raise value
        base = getattr(VisaLibraryBase, name, None)
        if base is not None:
            inspect.signature(base).bind(self, *args, **kwargs)  # PyVISA's own TypeError
        return value

    method.__name__ = name
    base = getattr(VisaLibraryBase, name, None)
    if base is not None:
        method.__signature__ = inspect.signature(base)
    return method


class Backend:
    """Each method of the table: hands back, or raises, what the script says
    for the call being made."""

    outcome = ("return", StatusCode.success)


for _row in METHODS:
    setattr(Backend, _row[0], _method(_row))


def play(library, calls):
    for name, args, kwargs, outcome in calls:
        library.outcome = outcome
        try:
            getattr(library, name)(*args, **kwargs)
        except BaseException:  # what the script raised, or a call that does not bind
            pass


# Each function's parameters that its call writes, by position.
WRITTEN = {f.name: {i: p.name for i, p in enumerate(f.params) if p.dir != "in"}
           for f in TABLE.functions.values()}
_FUNCTION = re.compile(r'"function": "(\w+)"')
_TIME = re.compile(r'"time": [0-9.]+, ')


def masked(line, numbers=False):
    """A record but for its time and the addresses of what its call writes
    (which the Python takes from the arguments' tuple, the accelerator from
    their vector); numbers: and but for its call and thread numbers."""
    line = _TIME.sub("", line)
    for name in WRITTEN[_FUNCTION.search(line).group(1)].values():
        line = re.sub(r'(\{"name": "%s", "type": \d+, "hex": ")[0-9a-f]{16}"' % re.escape(name),
                      r'\1ADDRESS"', line)
    if numbers:
        line = re.sub(r'^\{"call": \d+, "phase": "(in|out)", "thread": \d+, ', r'{"phase": "\1", ',
                      line)
    return line


def lines_of(path):
    text = path.read_text(encoding="ascii")
    # The room after the last record, cut when the program exits.
    text = text.rstrip("\n") + "\n"
    assert "\n\n" not in text
    lines = text.splitlines()
    assert lines[0] == '{"format": "quorl-capture", "version": 1}'
    return lines[1:]


def recorded(path, keep, scripts):
    """scripts played on threads of their own (one: on this thread), each
    with a library of its own, into one capture; its record lines."""
    capture = Capture(str(path))
    libraries = [instrument(Backend(), TABLE, capture, keep) for _ in scripts]
    if len(scripts) == 1:
        play(libraries[0], scripts[0])
    else:
        start = threading.Barrier(len(scripts))

        def worker(library, calls):
            start.wait()
            play(library, calls)
        threads = [threading.Thread(target=worker, args=pair) for pair in zip(libraries, scripts)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=600)
            assert not t.is_alive()
    capture._trim()
    return lines_of(path)


def use(mode, monkeypatch):
    if mode == "pure":
        monkeypatch.setattr(accelerated, "module", None)
    else:
        monkeypatch.undo()
        if accelerated.module is None:
            pytest.skip("no accelerator here: the recorder is the source tree's, not a build's")


def check_numbering(lines):
    """Calls numbered from 1 without a gap; each call's input record before
    its output record, on the thread that made it; each thread's calls in
    order. Returns each thread's records, in order."""
    records = [json.loads(line) for line in lines]
    inputs = [r["call"] for r in records if r["phase"] == "in"]
    assert sorted(inputs) == list(range(1, len(inputs) + 1))
    thread_of, last, by_thread = {}, {}, {}
    for r, line in zip(records, lines):
        if r["phase"] == "in":
            thread_of[r["call"]] = r["thread"]
            assert r["call"] > last.get(r["thread"], 0)
            last[r["thread"]] = r["call"]
        else:
            assert thread_of.get(r["call"]) == r["thread"]
        by_thread.setdefault(r["thread"], []).append(line)
    outputs = [r["call"] for r in records if r["phase"] == "out"]
    assert sorted(outputs) == sorted(inputs)
    assert sorted(by_thread) == list(range(1, len(by_thread) + 1))
    return by_thread


def check_addresses(lines):
    """A call's written values' addresses are its arguments' slots, 8 bytes
    a parameter in the function's order."""
    for line in lines:
        record = json.loads(line)
        if record["phase"] != "in":
            continue
        positions = {name: i for i, name in WRITTEN[record["function"]].items()}
        slots = {}
        for value in record["values"]:
            if value["name"] in positions and "hex" in value:
                address = int.from_bytes(bytes.fromhex(value["hex"]), "little")
                slots[positions[value["name"]]] = address
        if len(slots) >= 2:
            bases = {address - 8 * position for position, address in slots.items()}
            assert len(bases) == 1, line


@pytest.mark.parametrize("keep", KEEPS)
def test_records_are_the_pythons_byte_for_byte(keep, monkeypatch, tmp_path):
    script = Script(keep, 1500)
    written = {}
    for mode in ("accelerated", "pure"):
        use(mode, monkeypatch)
        written[mode] = recorded(tmp_path / f"{mode}.jsonl", keep, [script.calls])
    monkeypatch.undo()
    assert len(written["accelerated"]) == len(written["pure"]) > 2 * 1000
    for accelerated_line, pure_line in zip(written["accelerated"], written["pure"]):
        assert masked(accelerated_line) == masked(pure_line)
    check_numbering(written["accelerated"])
    check_addresses(written["accelerated"])


def test_threads_number_densely_and_keep_their_order(monkeypatch, tmp_path):
    scripts = [Script(100 + i, 1200).calls for i in range(THREADS)]
    use("pure", monkeypatch)
    alone = [[masked(line, numbers=True)
              for line in recorded(tmp_path / f"alone{i}.jsonl", 256, [script])]
             for i, script in enumerate(scripts)]
    use("accelerated", monkeypatch)
    # The interpreter's lock passed on every microsecond or so, not every 5
    # ms: the threads' calls interleave.
    switch = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    try:
        captures = [recorded(tmp_path / f"together{attempt}.jsonl", 256, scripts)
                    for attempt in range(3)]
    finally:
        sys.setswitchinterval(switch)
    for together in captures:
        by_thread = check_numbering(together)
        assert len(by_thread) == THREADS
        threads = [json.loads(line)["thread"] for line in together]
        assert sum(a != b for a, b in zip(threads, threads[1:])) > THREADS  # interleaved
        # A thread's records are those of its script played alone; which
        # thread is which number depends on who called first.
        got = sorted([masked(line, numbers=True) for line in lines] for lines in by_thread.values())
        assert got == sorted(alone)


def test_forked_child_records_as_the_python_does(monkeypatch, tmp_path):
    script = Script(7, 600).calls
    parts = script[:200], script[200:400], script[400:]
    written = {}
    for mode in ("accelerated", "pure"):
        use(mode, monkeypatch)
        path = tmp_path / f"{mode}.jsonl"
        capture = Capture(str(path))
        library = instrument(Backend(), TABLE, capture, 256)
        play(library, parts[0])
        child = os.fork()
        if child == 0:
            status = 1
            try:
                play(library, parts[1])
                status = 0
            finally:
                os._exit(status)
        _, status = os.waitpid(child, 0)
        assert status == 0
        play(library, parts[2])
        capture._trim()
        written[mode] = (lines_of(path), lines_of(tmp_path / f"{mode}.{child}.jsonl"))
    monkeypatch.undo()
    for accelerated_lines, pure_lines in zip(written["accelerated"], written["pure"]):
        assert [masked(line) for line in accelerated_lines] == [masked(line) for line in pure_lines]
        check_numbering(accelerated_lines)
    parent, child = written["accelerated"]
    assert json.loads(child[0])["call"] == 1  # the child numbers from 1
    assert len(child) > 300 and len(parent) > 700


def test_the_accelerator_is_the_one_built_beside_quorl(tmp_path):
    """Under CTest the tests run the recorder laid out in the build, whose
    accelerator the common calls go through; QUORL_PYVISA_PURE=1 sets it
    aside."""
    if not os.environ.get("QUORL_BIN"):
        pytest.skip("not under CTest: QUORL_BIN names no build")
    assert RECORDER == BUILT_RECORDER
    assert accelerated.module is not None
    assert os.path.dirname(accelerated.module.__file__) == os.path.join(BUILT_RECORDER, "pyvisa_quorl")
    program = ("from pyvisa_quorl import accelerated, recorder, api; from pyvisa_quorl.capture "
               "import Capture; import sys\n"
               "class Library:\n"
               "    def write(self, session, data): return len(data), 0\n"
               "    def read(self, session, count): return b'x', 0\n"
               "library = recorder.instrument(Library(), api.load(), Capture(sys.argv[1]), 0)\n"
               "print(type(library.write).__name__, type(library.read).__name__,"
               " accelerated.module is not None)\n")
    for extra, expected in (({}, "Recording Recording True"),
                            ({"QUORL_PYVISA_PURE": "1"}, "function function False")):
        done = run([PYTHON, "-c", program, str(tmp_path / "c.jsonl")], env=environment(**extra))
        assert done.returncode == 0, done.stderr.decode()
        assert done.stdout.decode().split() == expected.split()
