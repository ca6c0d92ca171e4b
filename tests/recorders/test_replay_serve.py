"""quorl replay --serve end to end: captures recorded from PyVISA programs on
pyvisa-py against the simulators over real sockets, the simulators stopped,
then each capture served on TCP to raw-socket clients and to PyVISA."""

import json
import os
import random
import re
import signal
import socket
import subprocess
import threading
import warnings

import pytest

from conftest import EXAMPLES, HERE, PYTHON, quorl, quorl_path, run
from simulators import RawSocketServer
from simulators.scpi_instrument import IDN

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)  # xdrlib, in pyvisa-py
    import pyvisa

MEASURE = os.path.join(EXAMPLES, "measure.py")
PLANNED = os.path.join(HERE, "programs", "planned_queries.py")
# What a wait for a condition gives up after: a bound, never a pace.
DEADLINE = 120
SERVED = re.compile(r"quorl replay: S(\d+) (\S+) at (\S+):(\d+)")


class Lines:
    """A stream's lines as a thread of its own reads them, to be waited for."""

    def __init__(self, stream):
        self.lines = []
        self.ended = False
        self._changed = threading.Condition()
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for line in stream:
            with self._changed:
                self.lines.append(line.decode("latin-1").rstrip("\n"))
                self._changed.notify_all()
        with self._changed:
            self.ended = True
            self._changed.notify_all()

    def wait(self, predicate, what):
        with self._changed:
            self._changed.wait_for(lambda: predicate(self.lines) or self.ended, DEADLINE)
            assert predicate(self.lines), f"{what}: {self.lines}"

    def join(self):
        self._thread.join(DEADLINE)


class Served:
    """quorl replay --serve running on a capture, its channels once it has
    printed them all."""

    def __init__(self, capture, *options, channels=1):
        self.process = subprocess.Popen(
            [quorl_path(), "replay", "--serve", *options, str(capture)],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.out = Lines(self.process.stdout)
        self.err = Lines(self.process.stderr)
        self.out.wait(lambda lines: len(lines) >= channels, "the served channels")
        self.channels = [SERVED.fullmatch(line) for line in self.out.lines]
        assert all(self.channels), (self.out.lines, self.err.lines)

    def port(self, channel=0):
        return int(self.channels[channel].group(4))

    def stop(self, sent=signal.SIGTERM):
        self.process.send_signal(sent)
        status = self.process.wait(DEADLINE)
        self.out.join()
        self.err.join()
        return status

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(DEADLINE)


def connect(port, host="127.0.0.1"):
    return socket.create_connection((host, port), timeout=DEADLINE)


def receive(sock, size):
    data = bytearray()
    while len(data) < size:
        chunk = sock.recv(min(size - len(data), 1 << 16))
        assert chunk, f"the server closed after {len(data)} of {size} bytes"
        data += chunk
    return bytes(data)


def replay_all(port, messages):
    """Sends all messages at once, while taking the replies, then says it
    has no more: everything the server answers, up to its closing."""
    with connect(port) as sock:
        def send():
            sock.sendall(messages)
            sock.shutdown(socket.SHUT_WR)
        sender = threading.Thread(target=send)
        sender.start()
        data = bytearray()
        while chunk := sock.recv(1 << 16):
            data += chunk
        sender.join(DEADLINE)
        return bytes(data)


class PatternInstrument:
    """An instrument on a raw socket whose answers hold every byte value:
    "DATA? SIZE" gets a definite-length block of SIZE bytes and a line feed,
    other bytes each time it is asked; "*IDN?" the simulator's identity;
    anything else nothing."""

    def __init__(self):
        self._input = bytearray()
        self._output = []
        self._asked = {}

    def write(self, data):
        self._input += data
        while (end := self._input.find(b"\n")) >= 0:
            message = bytes(self._input[:end + 1])
            del self._input[:end + 1]
            self._output.append(self.answer(message))

    def answer(self, message):
        if message == b"*IDN?\n":
            return IDN + b"\n"
        words = message.split()
        if len(words) != 2 or words[0] != b"DATA?":
            return b""
        asked = self._asked.get(message, 0)
        self._asked[message] = asked + 1
        size = int(words[1])
        data = random.Random(f"{message!r} {asked}").randbytes(size)
        return b"#%d%d" % (len(str(size)), size) + data + b"\n"

    @staticmethod
    def reply_size(message):
        if message == "*IDN?\n":
            return len(IDN) + 1
        size = int(message.split()[1]) if message.startswith("DATA? ") else None
        return 0 if size is None else 3 + len(str(size)) + size

    def take_all_output(self):
        data = b"".join(self._output)
        self._output.clear()
        return data


def record_plan(tmp_path, plan, instruments, keep="0"):
    """Runs planned_queries.py recorded against instruments of their own;
    returns the capture and, for each instrument, what it received and what
    it sent, by its resource name."""
    servers = [RawSocketServer(instrument=PatternInstrument).start() for _ in range(instruments)]
    try:
        plan_path = tmp_path / "plan.json"
        plan_path.write_text(json.dumps(plan), encoding="utf-8")
        capture = tmp_path / "capture.jsonl"
        done = run([PYTHON, "-m", "pyvisa_quorl", "-o", str(capture), "--backend", "@py",
                    "--keep", keep, PLANNED, str(plan_path), *(s.resource for s in servers)])
        assert done.returncode == 0, done.stderr.decode()
    finally:
        for server in servers:
            server.stop()
    assert not any(server.errors for server in servers)
    return capture, {s.resource: (s.log.received_bytes(), s.log.sent_bytes()) for s in servers}


def planned(rng, instruments, messages, large):
    """A plan of messages to the instruments: commands without an answer,
    the identity, blocks of sizes drawn from a few (so that messages repeat),
    and one large block."""
    sizes = [0, 1, rng.randrange(2, 300), rng.randrange(300, 70000)]
    plan = []
    for _ in range(messages):
        draw = rng.random()
        if draw < 0.15:
            message = "*RST\n"
        elif draw < 0.25:
            message = "*IDN?\n"
        else:
            message = f"DATA? {rng.choice(sizes)}\n"
        plan.append([rng.randrange(instruments), message])
    plan.insert(rng.randrange(len(plan) + 1), [0, f"DATA? {large}\n"])
    return [[index, message, PatternInstrument.reply_size(message)] for index, message in plan]


@pytest.fixture(scope="module")
def measured(tmp_path_factory):
    """The PyVISA example recorded on pyvisa-py against the raw-socket
    simulator, which is stopped when it ends: its capture and its output."""
    folder = tmp_path_factory.mktemp("measured")
    capture = folder / "measure.jsonl"
    done = run([PYTHON, "-m", "simulators.serve", "--kind", "socket",
                "--log", str(folder / "simulator.json"), "--",
                PYTHON, "-m", "pyvisa_quorl", "-o", str(capture), "--backend", "@py", MEASURE])
    assert done.returncode == 0, done.stderr.decode()
    return capture, done.stdout


# --- the PyVISA example's capture ------------------------------------------

def test_a_pyvisa_program_gets_the_recorded_answers(measured):
    capture, output = measured
    with Served(capture) as served:
        name = served.channels[0].group(2)
        assert served.channels[0].group(1, 3) == ("1", "127.0.0.1")
        assert re.fullmatch(r"TCPIP0::127\.0\.0\.1::\d+::SOCKET", name)
        done = run([PYTHON, MEASURE, f"TCPIP::127.0.0.1::{served.port()}::SOCKET"])
        assert done.returncode == 0, done.stderr.decode()
        assert done.stdout == output
        assert served.stop() == 0
    assert served.err.lines == []


def test_a_raw_socket_client_gets_the_recorded_answers(measured):
    capture, _ = measured
    with Served(capture) as served, connect(served.port()) as sock:
        sock.sendall(b"*IDN?\n")
        assert receive(sock, len(IDN) + 1) == IDN + b"\n"
        # The waveform comes whole, its line feeds inside the block and all.
        sock.sendall(b"CURV?\n")
        block = receive(sock, 406)
        assert block[:5] == b"#3400" and block[-1:] == b"\n"
        # Commands, a query recorded without an answer, then one with.
        sock.sendall(b"*RST;*CLS\nCONF:VOLT:DC 10,0.001\nNEVER?\nSYST:ERR?\n")
        assert receive(sock, 14) == b'+0,"No error"\n'
        sock.shutdown(socket.SHUT_WR)
        assert sock.recv(1) == b""
        assert served.stop() == 0
    assert served.err.lines == []


def test_an_unknown_message_gets_no_answer_and_one_line(measured):
    capture, _ = measured
    with Served(capture) as served:
        resource = served.channels[0].group(2)
        with connect(served.port()) as sock:
            # The first bytes back are the answer to the second message.
            sock.sendall(b"MEAS:CURR?\n*IDN?\n")
            assert receive(sock, len(IDN) + 1) == IDN + b"\n"
        rm = pyvisa.ResourceManager("@py")
        try:
            inst = rm.open_resource(f"TCPIP::127.0.0.1::{served.port()}::SOCKET",
                                    read_termination="\n", write_termination="\n")
            inst.timeout = 200
            with pytest.raises(pyvisa.VisaIOError) as raised:
                inst.query("*TST?")
            assert raised.value.abbreviation == "VI_ERROR_TMO"
            inst.timeout = 20000
            assert inst.query("*IDN?") == IDN.decode()
            inst.close()
        finally:
            rm.close()
        assert served.stop() == 0
    assert served.err.lines == [
        f'quorl replay: S1 {resource}: no answer to "MEAS:CURR?\\n": the capture never recorded it',
        f'quorl replay: S1 {resource}: no answer to "*TST?\\n": the capture never recorded it',
    ]


@pytest.mark.parametrize("sent", [signal.SIGTERM, signal.SIGINT])
def test_a_signal_ends_it_with_0_while_clients_are_connected(measured, sent):
    capture, _ = measured
    with Served(capture) as served, connect(served.port()) as silent, \
            connect(served.port()) as halfway:
        halfway.sendall(b"*IDN")
        with connect(served.port()) as sock:
            sock.sendall(b"*IDN?\n")
            assert receive(sock, len(IDN) + 1) == IDN + b"\n"
        assert served.stop(sent) == 0
        assert silent.recv(1) == b""
    assert served.err.lines == []


def ipv6_loopback():
    try:
        with socket.create_server(("::1", 0), family=socket.AF_INET6):
            return True
    except OSError:
        return False


@pytest.mark.parametrize("address, shown, warned", [
    ("::1",       "[::1]",   False),
    ("localhost", "localhost", False),
    ("0.0.0.0",   "0.0.0.0", True),
])
def test_the_address_to_listen_on(measured, address, shown, warned):
    if address == "::1" and not ipv6_loopback():
        pytest.skip("no IPv6 loopback here")
    capture, _ = measured
    with Served(capture, "--listen", address) as served:
        line = served.out.lines[0]
        assert line.endswith(f" at {shown}:{served.port()}"), line
        host = {"::1": "::1", "localhost": "localhost"}.get(address, "127.0.0.1")
        with connect(served.port(), host) as sock:
            sock.sendall(b"*IDN?\n")
            assert receive(sock, len(IDN) + 1) == IDN + b"\n"
        assert served.stop() == 0
    warning = [f"quorl replay: warning: {address} may be reached from other machines: anyone "
               "who reaches it can talk to the recorded instruments"]
    assert served.err.lines == (warning if warned else [])


# --- captures of planned messages --------------------------------------------

def test_each_message_gets_its_replies_in_the_recorded_order_wrapping_round(tmp_path):
    plan = [[0, "DATA? 5\n", 9], [0, "*RST\n", 0], [0, "DATA? 5\n", 9], [0, "DATA? 5\n", 9]]
    capture, logs = record_plan(tmp_path, plan, 1)
    [(_, sent)] = logs.values()
    replies = [sent[0:9], sent[9:18], sent[18:27]]
    assert len(set(replies)) == 3  # each asking got another answer
    with Served(capture) as served, connect(served.port()) as sock:
        for expected in replies + replies[:2]:
            sock.sendall(b"DATA? 5\n")
            assert receive(sock, 9) == expected
        # After *RST, the next of the recorded ones.
        sock.sendall(b"*RST\nDATA? 5\n")
        assert receive(sock, 9) == replies[1]
        assert served.stop() == 0
    assert served.err.lines == []


@pytest.mark.parametrize("seed, instruments, messages, clients, large", [
    (1, 1, 1,  1, 1 << 20),
    (2, 1, 30, 3, 200000),
    (3, 2, 40, 2, 3 << 20),
    (4, 2, 200, 4, 70000),
])
def test_every_client_gets_exactly_what_the_capture_holds(tmp_path, seed, instruments, messages,
                                                          clients, large):
    rng = random.Random(seed)
    plan = planned(rng, instruments, messages, large)
    capture, logs = record_plan(tmp_path, plan, instruments)
    # Every byte value is in the replies the clients are to get.
    assert set(b"".join(sent for _, sent in logs.values())) == set(range(256))
    with Served(capture, channels=instruments) as served:
        assert [m.group(1) for m in served.channels] == [str(k + 1) for k in range(instruments)]
        # Each served channel is one of the instruments, by its name.
        names = [m.group(2) for m in served.channels]
        assert sorted(names) == sorted(logs)
        results = {}

        def client(channel, number):
            received, _ = logs[names[channel]]
            results[channel, number] = replay_all(served.port(channel), received)

        threads = [threading.Thread(target=client, args=(channel, number))
                   for channel in range(instruments) for number in range(clients)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(DEADLINE)
        assert served.stop() == 0
    for (channel, number), received in sorted(results.items()):
        assert received == logs[names[channel]][1], (channel, number)
    assert len(results) == instruments * clients
    assert served.err.lines == []


def test_the_ports_follow_the_first_one_asked_for(tmp_path):
    capture, logs = record_plan(tmp_path, [[0, "*IDN?\n", 36], [1, "DATA? 3\n", 7]], 2)
    # Two free ports side by side, out of the range the system hands out.
    for first in random.Random(os.getpid()).sample(range(20000, 30000, 2), 50):
        try:
            with socket.create_server(("127.0.0.1", first)), \
                    socket.create_server(("127.0.0.1", first + 1)):
                break
        except OSError:
            continue
    with Served(capture, "--port", str(first), channels=2) as served:
        assert [served.port(0), served.port(1)] == [first, first + 1]
        for channel in range(2):
            received, sent = logs[served.channels[channel].group(2)]
            assert replay_all(served.port(channel), received) == sent
        assert served.stop() == 0


def test_clients_that_leave_mid_reply_or_send_garbage_harm_no_other(tmp_path):
    big = 4 << 20
    plan = [[0, message, PatternInstrument.reply_size(message)]
            for message in ("*IDN?\n", f"DATA? {big}\n")]
    capture, logs = record_plan(tmp_path, plan, 1)
    [(_, sent)] = logs.values()
    reply = sent[36:]
    with Served(capture) as served:
        resource = served.channels[0].group(2)
        # One that leaves a large reply after its first bytes, resetting the
        # connection; one that leaves at once.
        with connect(served.port()) as sock:
            sock.sendall(f"DATA? {big}\n".encode())
            assert receive(sock, 1000) == reply[:1000]
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        connect(served.port()).close()
        # Garbage longer than any message, of every byte value but the line
        # feed, is dropped up to its end; what follows is answered.
        garbage = bytes(b for b in random.Random(7).randbytes(100000) if b not in b"\n#")
        assert replay_all(served.port(), garbage + b"\n*IDN?\n") == IDN + b"\n"
        assert replay_all(served.port(), f"DATA? {big}\n".encode()) == reply
        assert served.stop() == 0
    assert served.err.lines == [
        f"quorl replay: S1 {resource}: a message longer than any the capture holds (14 bytes) "
        "is dropped"]


def test_a_reply_the_capture_holds_only_part_of_is_not_sent(tmp_path):
    # Recorded keeping of each read's buffer only its first and last 500 bytes.
    plan = [[0, message, PatternInstrument.reply_size(message)]
            for message in ("DATA? 100000\n", "*IDN?\n")]
    capture, _ = record_plan(tmp_path, plan, 1, keep="1000")
    with Served(capture) as served:
        resource = served.channels[0].group(2)
        assert replay_all(served.port(), b"DATA? 100000\n*IDN?\n") == IDN + b"\n"
        assert served.stop() == 0
    assert len(served.err.lines) == 1
    assert re.fullmatch(
        rf'quorl replay: S1 {re.escape(resource)}: no answer to "DATA\? 100000\\n" \(call \d+\): '
        r"the capture holds only part of its reply \(.+\)", served.err.lines[0])


def test_the_channels_served_are_those_talk_shows(tmp_path):
    capture, logs = record_plan(tmp_path, [[1, "*IDN?\n", 36], [0, "DATA? 1\n", 5]], 2)
    status, talk, errors = quorl("talk", str(capture))
    assert (status, errors) == (0, "")
    sent = [line[8:] for line in talk.splitlines() if " -> " in line]
    assert sent == ["S1 -> *IDN?", "S2 -> DATA? 1"]
    opened = list(logs)  # in the order the program opened them
    with Served(capture, channels=2) as served:
        # The second instrument talked first: talk calls it S1.
        assert [m.group(1, 2) for m in served.channels] == [("1", opened[1]), ("2", opened[0])]
        assert served.stop() == 0


def test_lines_that_cannot_be_written_end_it_before_it_serves(measured):
    capture, _ = measured
    with open("/dev/full", "wb") as full:
        done = subprocess.run([quorl_path(), "replay", "--serve", str(capture)], stdout=full,
                              stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=DEADLINE)
    assert done.returncode == 2
    assert done.stderr == b"quorl replay: write error: No space left on device\n"


def test_rejected_lines_are_said_and_what_was_read_is_served(measured, tmp_path):
    capture, _ = measured
    damaged = tmp_path / "damaged.jsonl"
    damaged.write_bytes(capture.read_bytes() + b"{not a record\n")
    with Served(damaged) as served:
        served.err.wait(lambda lines: len(lines) >= 1, "the rejected line")
        with connect(served.port()) as sock:
            sock.sendall(b"*IDN?\n")
            assert receive(sock, len(IDN) + 1) == IDN + b"\n"
        assert served.stop() == 1
    assert len(served.err.lines) == 1 and " error: " in served.err.lines[0], served.err.lines


def test_clients_past_the_most_at_once_are_turned_away(measured):
    capture, _ = measured
    with Served(capture) as served:
        resource = served.channels[0].group(2)
        held = []
        try:
            # Each one answered: the server has taken it before the next.
            for _ in range(256):
                sock = connect(served.port())
                held.append(sock)
                sock.sendall(b"*IDN?\n")
                assert receive(sock, len(IDN) + 1) == IDN + b"\n"
            with connect(served.port()) as refused:
                assert refused.recv(1) == b""
            served.err.wait(lambda lines: len(lines) >= 1, "the client turned away")
        finally:
            for sock in held:
                sock.close()
        assert served.stop() == 0
    assert served.err.lines == [f"quorl replay: S1 {resource}: a client is turned away: 256 "
                                "clients are connected already"]
