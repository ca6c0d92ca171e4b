"""The instrument simulators, checked with plain PyVISA over pyvisa-py and with
pyvisa-py's own RPC client classes: what a recorder's tests will rely on."""

import json
import os
import re
import socket
import struct
import subprocess
import sys
import warnings

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
if HERE not in sys.path:
    sys.path.insert(0, HERE)

from simulators import RawSocketServer, Vxi11Server, netns  # noqa: E402
from simulators.scpi_instrument import CURVE_BLOCK, CURVE_SAMPLES, IDN, ScpiInstrument  # noqa: E402
from simulators.simlog import load_json  # noqa: E402
from simulators.vxi11_server import Vxi11CoreServer  # noqa: E402

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)   # xdrlib, in pyvisa-py
    import pyvisa
    from pyvisa_py.protocols import rpc, vxi11

PYTHON = "/usr/bin/python3"
RUN_TIMEOUT = 90            # seconds, for a whole serve.py run

IDN_LINE = IDN + b"\n"
FIRST = b"+1.23456700E+00\n"
SECOND = b"+1.33456700E+00\n"
CURVE_LINE = CURVE_BLOCK + b"\n"
NO_ERROR = b'+0,"No error"\n'
UNDEFINED = b'-113,"Undefined header"\n'


# --- the instrument, without a transport ----------------------------------

# messages written, one by one (answers taken after each)  | all answers
INSTRUMENT_CASES = [
    (["*IDN?"],                                               IDN_LINE),
    (["*idn?"],                                               IDN_LINE),
    (["MEAS:VOLT:DC?", "READ?"],                              FIRST + SECOND),
    (["MEASure:VOLTage:DC?"],                                 FIRST),
    ([":meas:volt:dc?"],                                      FIRST),
    (["MEAS:VOLT:DC?", "*RST", "READ?"],                      FIRST + FIRST),
    (["*IDN?;*STB?"],                                         IDN + b";16\n"),
    (["*IDN? ; READ? "],                                      IDN + b";" + FIRST),
    (["CURV?"],                                               CURVE_LINE),
    (["NEVER?"],                                              b""),
    (["NEVER?;*IDN?"],                                        IDN_LINE),
    (["*RST;*CLS"],                                           b""),
    (["CONF:VOLT:DC 10,0.001", "CONF?"],                      b'"VOLT:DC 10,0.001"\n'),
    (["*ESE 1;*SRE 32;*OPC", "MEAS:VOLT:DC?", "*STB?"],       FIRST + b"96\n"),
    (["*ESE 1;*SRE 32;*OPC", "*ESR?", "*STB?"],               b"1\n0\n"),
    (["BOGUS", "SYST:ERR?", "SYST:ERR?"],                     UNDEFINED + NO_ERROR),
    (["BOGUS", "*STB?", "*ESR?"],                             b"4\n32\n"),
    (["BOGUS", "*CLS", "SYST:ERR?"],                          NO_ERROR),
    (["*ESE", "SYST:ERR?"],                                   b'-109,"Missing parameter"\n'),
    (["*ESE x", "SYST:ERR?"],                                 b'-104,"Data type error"\n'),
    (["*SRE 300", "SYST:ERR?"],                               b'-222,"Data out of range"\n'),
    (["*IDN? 1", "SYST:ERR?"],                                b'-108,"Parameter not allowed"\n'),
    (["\xff\x00", "SYST:ERR?"],                               UNDEFINED),
    (["B1;B2;B3;B4;B5;B6;B7;B8;B9;B10;B11", "SYST:ERR:NEXT?"], UNDEFINED),
]


@pytest.mark.parametrize("messages, answers", INSTRUMENT_CASES)
def test_instrument_answers(messages, answers):
    instrument = ScpiInstrument()
    got = b""
    for message in messages:
        instrument.write(message.encode("latin-1") + b"\n")
        got += instrument.take_all_output()
    assert got == answers


def test_error_queue_keeps_ten_and_marks_the_overflow():
    instrument = ScpiInstrument()
    instrument.write(b";".join([b"BOGUS"] * 12) + b";" + b";".join([b"SYST:ERR?"] * 11) + b"\n")
    answers = instrument.take_all_output().rstrip(b"\n").split(b";")
    assert answers == [UNDEFINED.strip()] * 9 + [b'-350,"Queue overflow"', NO_ERROR.strip()]


def test_curve_block_holds_newlines_and_its_samples():
    assert CURVE_BLOCK[:5] == b"#3400" and len(CURVE_BLOCK) == 405
    assert CURVE_BLOCK[5:].count(b"\n") >= 3
    assert list(struct.unpack("<200h", CURVE_BLOCK[5:])) == list(CURVE_SAMPLES)


def test_message_ends_at_newline_or_at_end_of_message():
    instrument = ScpiInstrument()
    instrument.write(b"*ID")
    assert not instrument.output_available()
    instrument.write(b"N?\r\nREAD?")
    assert instrument.take_all_output() == IDN_LINE
    instrument.end_message()
    assert instrument.take_all_output() == FIRST


def test_take_output_stops_at_count_at_term_char_and_at_message_end():
    instrument = ScpiInstrument()
    instrument.write(b"*IDN?\nCURV?\n")
    assert instrument.take_output(4) == (b"ACME", False)
    assert instrument.take_output(1000) == (IDN_LINE[4:], True)
    first_newline = CURVE_LINE.index(b"\n") + 1
    assert instrument.take_output(1000, 0x0A) == (CURVE_LINE[:first_newline], False)
    instrument.device_clear()
    assert not instrument.output_available()


# --- PyVISA sessions, the same script over both transports -----------------

# Run by serve.py with INSTRUMENT_RESOURCE set; writes what it saw to argv[1].
SCRIPT = r'''
import json, os, sys, warnings
warnings.simplefilter("ignore", DeprecationWarning)
import pyvisa

resource = os.environ["INSTRUMENT_RESOURCE"]
rm = pyvisa.ResourceManager("@py")
inst = rm.open_resource(resource, read_termination="\n", write_termination="\n")
inst.timeout = 20000
seen = {"resource": resource}
seen["idn"] = inst.query("*IDN?")
inst.write("*ESE 1;*SRE 32;*OPC")
seen["volts"] = inst.query("MEAS:VOLT:DC?")
seen["curve"] = inst.query_binary_values("CURV?", datatype="h", container=list)
if resource.endswith("::INSTR"):
    seen["stb"] = inst.read_stb()
else:
    seen["stb"] = int(inst.query("*STB?"))
# A read that nothing answers. Over VXI-11 pyvisa-py waits for the server's
# reply only a second past the timeout it asks for, which a loaded machine
# need not keep: the timeout asked for is long, and the server's own bound
# (10 s) ends the read.
inst.timeout = 300 if resource.endswith("::SOCKET") else 60000
try:
    inst.query("NEVER?")
    seen["never"] = "answered"
except pyvisa.VisaIOError as e:
    seen["never"] = e.error_code
inst.timeout = 20000
inst.write("BOGUS")
seen["errors"] = [inst.query("SYST:ERR?"), inst.query("SYST:ERR?")]
inst.clear()
inst.close()
rm.close()
with open(sys.argv[1], "w") as f:
    json.dump(seen, f)
'''

SCRIPT_WRITES = [b"*IDN?\n", b"*ESE 1;*SRE 32;*OPC\n", b"MEAS:VOLT:DC?\n", b"CURV?\n"]
SCRIPT_WRITES_AFTER_STB = [b"NEVER?\n", b"BOGUS\n", b"SYST:ERR?\n", b"SYST:ERR?\n"]
SCRIPT_READS = [IDN_LINE, FIRST, CURVE_LINE]
SCRIPT_READS_AFTER_STB = [UNDEFINED, NO_ERROR]


def expected_traffic(kind):
    """(received, sent) bytes of the script's session."""
    stb_write, stb_read = ([b"*STB?\n"], [b"96\n"]) if kind == "socket" else ([], [])
    received = SCRIPT_WRITES + stb_write + SCRIPT_WRITES_AFTER_STB
    sent = SCRIPT_READS + stb_read + SCRIPT_READS_AFTER_STB
    return b"".join(received), b"".join(sent)


def check_seen(seen):
    assert seen["idn"] == IDN.decode()
    assert seen["volts"] == FIRST.decode().strip()
    assert seen["curve"] == list(CURVE_SAMPLES)
    assert seen["stb"] == 96
    assert seen["never"] == pyvisa.constants.VI_ERROR_TMO
    assert seen["errors"] == ['-113,"Undefined header"', '+0,"No error"']


def serve(tmp_path, kind, *command, namespace=False):
    log = tmp_path / "log.json"
    argv = [PYTHON, "-m", "simulators.serve", "--kind", kind, "--log", str(log),
            "--timeout", "60"]
    if namespace:
        argv.append("--namespace")
    done = subprocess.run(
        argv + ["--", *command], cwd=HERE, stdin=subprocess.DEVNULL,
        capture_output=True, text=True, timeout=RUN_TIMEOUT,
    )
    return done, log


@pytest.mark.parametrize("kind, namespace, resource", [
    ("socket", False, r"TCPIP0::127\.0\.0\.1::[1-9][0-9]*::SOCKET"),
    ("vxi11",  True,  r"TCPIP0::127\.0\.0\.1::inst0::INSTR"),
])
def test_script_through_serve(tmp_path, kind, namespace, resource):
    if namespace:
        netns.check_namespaces()
    script = tmp_path / "script.py"
    script.write_text(SCRIPT)
    seen_path = tmp_path / "seen.json"
    done, log = serve(tmp_path, kind, PYTHON, str(script), str(seen_path), namespace=namespace)
    assert done.returncode == 0, done.stderr
    assert "simulator failure" not in done.stderr
    seen = json.loads(seen_path.read_text())
    check_seen(seen)

    connections = load_json(log)
    core = [c for c in connections if c["service"] != "portmapper"]
    assert len(core) == 1
    assert re.fullmatch(resource, seen["resource"])
    received, sent = expected_traffic(kind)
    transfers = core[0]["transfers"]
    assert b"".join(d for k, d in transfers if k == "in") == received
    assert b"".join(d for k, d in transfers if k == "out") == sent
    if kind == "vxi11":
        pmap = [c for c in connections if c["service"] == "portmapper"]
        assert [c["rpc_calls"] for c in pmap] == [["pmap_getport"]]
        calls = core[0]["rpc_calls"]
        assert calls[0] == "create_link" and calls[-1] == "destroy_link"
        assert calls.count("device_readstb") == 1 and calls.count("device_clear") == 1
        # the 0x0A bytes inside the block end device_reads early: more than one
        assert calls.count("device_read") > len(SCRIPT_READS + SCRIPT_READS_AFTER_STB) + 1


def test_socket_connections_have_their_own_instrument():
    with RawSocketServer() as server:
        rm = pyvisa.ResourceManager("@py")
        try:
            one = rm.open_resource(server.resource, read_termination="\n", timeout=10000)
            two = rm.open_resource(server.resource, read_termination="\n", timeout=10000)
            one.write("BOGUS")
            assert two.query("SYST:ERR?") == '+0,"No error"'
            assert one.query("SYST:ERR?") == '-113,"Undefined header"'
        finally:
            rm.close()
    first, second = server.log.connections
    assert first.received_bytes() == b"BOGUS\r\nSYST:ERR?\r\n"
    assert second.received_bytes() == b"SYST:ERR?\r\n"
    assert server.log.sent_bytes() == UNDEFINED + NO_ERROR      # in connection order
    assert server.errors == []


# --- the VXI-11 core channel and portmapper, with pyvisa-py's RPC client ------

class CoreClient(vxi11.CoreClient):
    """pyvisa-py's client, aimed straight at a port instead of asking 111;
    it waits reply_bound seconds for any reply (60 unless given), where
    pyvisa-py would wait only a second past the call's own io_timeout, which
    a loaded machine need not keep."""

    def __init__(self, port, reply_bound=None):
        self.packer = vxi11.Vxi11Packer()
        self.unpacker = vxi11.Vxi11Unpacker("")
        self.reply_bound = reply_bound
        rpc.RawTCPClient.__init__(self, "127.0.0.1", vxi11.DEVICE_CORE_PROG,
                                  vxi11.DEVICE_CORE_VERS, port, 2000)

    def do_call(self):
        self.timeout = 60.0 if self.reply_bound is None else self.reply_bound
        super().do_call()


class PortmapperClient(rpc.PartialPortMapperClient, rpc.RawTCPClient):
    def __init__(self, port):
        rpc.RawTCPClient.__init__(self, "127.0.0.1", rpc.PMAP_PROG, rpc.PMAP_VERS, port, 2000)
        rpc.PartialPortMapperClient.__init__(self)


@pytest.fixture
def core():
    """A core server without portmapper (no port 111) and a linked client."""
    with Vxi11Server(portmapper=False, max_io_wait=5.0) as server:
        client = CoreClient(server.port)
        error, link, abort_port, max_recv = client.create_link(7, False, 0, "inst0")
        assert error == 0 and max_recv > 0
        yield server, client, link
        client.close()
    assert server.errors == []


def test_device_read_honours_request_size_term_char_and_end(core):
    server, client, link = core
    assert client.device_write(link, 1000, 0, vxi11.OP_FLAG_END, b"*IDN?;*IDN?") == (0, 11)
    answer = IDN + b";" + IDN_LINE
    assert client.device_read(link, 10, 1000, 0, 0, 0) == (0, vxi11.RX_REQCNT, answer[:10])
    assert client.device_read(link, 1000, 1000, 0, 0, 0) == (0, vxi11.RX_END, answer[10:])

    client.device_write(link, 1000, 0, vxi11.OP_FLAG_END, b"CURV?\n")
    cut = CURVE_LINE.index(b"\n") + 1
    term = vxi11.OP_FLAG_TERMCHAR_SET
    assert client.device_read(link, 1000, 1000, 0, term, 0x0A) == (0, vxi11.RX_CHR, CURVE_LINE[:cut])
    client.device_clear(link, 0, 0, 1000)
    assert client.device_read(link, 1000, 0, 0, 0, 0)[0] == vxi11.ErrorCodes.io_timeout
    assert server.log.sent_bytes() == answer + CURVE_LINE[:cut]


def test_unanswered_read_times_out_within_the_servers_bound():
    with Vxi11Server(portmapper=False, max_io_wait=0.2) as server:
        client = CoreClient(server.port, reply_bound=30.0)
        _, link, _, _ = client.create_link(1, False, 0, "inst0")
        client.device_write(link, 1000, 0, vxi11.OP_FLAG_END, b"NEVER?\n")
        # 60 s asked for, but the server answers after 0.2 s: a server that
        # waited longer would leave the client without a reply after 30 s
        error, reason, data = client.device_read(link, 100, 60000, 0, 0, 0)
        assert (error, data) == (vxi11.ErrorCodes.io_timeout, b"")
        client.close()


def test_status_byte_and_link_procedures(core):
    server, client, link = core
    client.device_write(link, 1000, 0, vxi11.OP_FLAG_END, b"*ESE 1;*SRE 32;*OPC\n")
    assert client.device_read_stb(link, 0, 0, 1000) == (0, 96)
    for call in (client.device_trigger, client.device_remote, client.device_local):
        assert call(link, 0, 0, 1000) == 0
    assert client.device_lock(link, 0, 0) == 0
    assert client.device_unlock(link) == 0
    assert server.instruments[0].triggers == 1
    assert client.destroy_link(link) == 0
    assert client.destroy_link(link) == vxi11.ErrorCodes.invalid_link_identifier


@pytest.mark.parametrize("call", [
    lambda c, bad: c.device_write(bad, 1000, 0, vxi11.OP_FLAG_END, b"*IDN?\n")[0],
    lambda c, bad: c.device_read(bad, 100, 1000, 0, 0, 0)[0],
    lambda c, bad: c.device_read_stb(bad, 0, 0, 1000)[0],
    lambda c, bad: c.device_clear(bad, 0, 0, 1000),
    lambda c, bad: c.destroy_link(bad),
])
def test_unknown_link_is_refused(core, call):
    server, client, link = core
    assert call(client, link + 100) == vxi11.ErrorCodes.invalid_link_identifier


def test_unknown_device_name_is_refused(core):
    server, client, link = core
    assert client.create_link(8, False, 0, "gpib0,5")[0] == vxi11.ErrorCodes.device_not_accessible


def rpc_call(sock, xid, prog, vers, proc, args=b""):
    header = struct.pack(">IIIIII", xid, 0, 2, prog, vers, proc) + b"\0" * 16
    record = header + args
    sock.sendall(struct.pack(">I", 0x80000000 | len(record)) + record)
    mark = struct.unpack(">I", recv_exactly(sock, 4))[0]
    reply = recv_exactly(sock, mark & 0x7FFFFFFF)
    xid_back, kind, status = struct.unpack(">III", reply[:12])
    assert (xid_back, kind) == (xid, 1)
    return status, reply[12:]


def recv_exactly(sock, size):
    data = b""
    while len(data) < size:
        chunk = sock.recv(size - len(data))
        assert chunk, "server closed the connection"
        data += chunk
    return data


# program, version, procedure, arguments          | accept status (after accepted)
BAD_CALLS = [
    (0x0607AF, 1, 11, b"\0\0\0\1",                  4),     # device_write cut short
    (0x0607AF, 1, 11, b"\0" * 16 + b"\xff" * 4,     4),     # opaque longer than the call
    (0x0607AF, 1, 99, b"",                          3),     # no such procedure
    (0x0607AF, 2, 10, b"",                          2),     # no such version
    (0x0607B0, 1, 1,  b"",                          1),     # abort channel: not served
]


@pytest.mark.parametrize("prog, vers, proc, args, accept_status", BAD_CALLS)
def test_bad_calls_answer_an_rpc_error_and_the_server_goes_on(prog, vers, proc, args, accept_status):
    with Vxi11Server(portmapper=False) as server:
        with socket.create_connection(("127.0.0.1", server.port), timeout=5) as sock:
            status, rest = rpc_call(sock, 5, prog, vers, proc, args)
            assert status == 0                              # accepted...
            assert struct.unpack(">I", rest[8:12])[0] == accept_status
            status, rest = rpc_call(sock, 6, 0x0607AF, 1, 0)   # ...and still serving
            assert struct.unpack(">I", rest[8:12])[0] == 0
    assert server.errors == []


def test_portmapper_tells_the_core_port():
    with Vxi11Server(portmapper_port=0) as server:
        pmap = PortmapperClient(server.portmapper.port)
        tcp, udp = rpc.IPPROTO_TCP, rpc.IPPROTO_UDP
        assert pmap.get_port((vxi11.DEVICE_CORE_PROG, 1, tcp, 0)) == server.port
        assert pmap.get_port((vxi11.DEVICE_CORE_PROG, 1, udp, 0)) == 0
        assert pmap.get_port((vxi11.DEVICE_CORE_PROG, 2, tcp, 0)) == 0
        assert (vxi11.DEVICE_CORE_PROG, 1, tcp, server.port) in pmap.dump()
        pmap.call_0()
        pmap.close()
    assert server.log.rpc_calls("portmapper") == ["pmap_getport"] * 3 + ["pmap_dump", "pmap_null"]


# --- stopping, serve.py, namespaces ------------------------------------------

def test_stop_ends_every_thread_with_clients_still_connected():
    # The read waits far longer than the stop may take, however slow the
    # machine: a stop that waited for it would fail.
    with Vxi11Server(portmapper=False, max_io_wait=600.0) as vxi, RawSocketServer() as raw:
        idle = socket.create_connection(("127.0.0.1", raw.port), timeout=5)
        idle.sendall(b"*IDN")
        client = CoreClient(vxi.port)
        _, link, _, _ = client.create_link(1, False, 0, "inst0")
        client.device_write(link, 1000, 0, vxi11.OP_FLAG_END, b"NEVER?\n")
        # a read left waiting 600 s for an answer that never comes
        client.start_call(vxi11.DEVICE_READ)
        client.packer.pack_device_read_parms((link, 100, 600000, 0, 0, 0))
        rpc._sendrecord(client.sock, client.packer.get_buf())
        assert raw.stop(timeout=60.0) == []
        assert vxi.stop(timeout=60.0) == []
        idle.settimeout(60.0)
        # Closed: an end, or a reset where the server closed before it had
        # read what the client sent, as TCP does then.
        try:
            assert idle.recv(10) == b""
        except ConnectionResetError:
            pass
        idle.close()
        client.close()


# command run by serve.py                                      | --timeout | exit status
# (the commands that end by themselves get a bound they never reach, on a
# machine however loaded)
EXIT_CASES = [
    (["/bin/sh", "-c", 'test -n "$INSTRUMENT_RESOURCE" && exit 3'], "60",      3),
    (["/bin/sh", "-c", "kill -TERM $$"],                            "60",      128 + 15),
    (["/bin/sh", "-c", "sleep 600"],                                "1",       128 + 9),
    (["/nonexistent/program"],                                      "60",      127),
]


@pytest.mark.parametrize("command, timeout, status", EXIT_CASES)
def test_serve_exits_with_the_childs_status_and_writes_the_log(tmp_path, command, timeout, status):
    argv = [PYTHON, "-m", "simulators.serve", "--kind", "socket",
            "--log", str(tmp_path / "log.json"), "--timeout", timeout, "--", *command]
    done = subprocess.run(argv, cwd=HERE, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=RUN_TIMEOUT)
    assert done.returncode == status, done.stderr
    assert load_json(tmp_path / "log.json") == []


def test_namespace_failure_says_why(monkeypatch):
    monkeypatch.setattr(netns, "_checked", None)
    monkeypatch.setattr(netns, "_tool", lambda name, *fallbacks: "/nonexistent/" + name)
    with pytest.raises(netns.NamespaceError, match=r"^cannot make a network namespace: .*"
                       r"\(VXI-11 tests need root and unshare\)$"):
        netns.check_namespaces()
