"""The instrument behind VXI-11 (VISA TCPIP0::127.0.0.1::inst0::INSTR).

Vxi11CoreServer is the core channel (program 0x0607AF, version 1) on an
ephemeral port; Vxi11Server runs it with a portmapper on 127.0.0.1:111, which
is where pyvisa-py looks for it (so: inside a network namespace, netns.py).

Each link has an instrument of its own. device_read waits for an answer for
the client's io_timeout, at most max_io_wait seconds, then answers the VXI-11
io_timeout error, so a query never answered (NEVER?) times out on the client
and a huge or infinite io_timeout cannot hold a test. There is no abort
channel: create_link answers abort port 0, and pyvisa-py never opens one.
"""

import itertools
import time

from .oncrpc import RpcServer, XdrWriter
from .portmapper import IPPROTO_TCP, PMAP_PORT, Portmapper
from .scpi_instrument import ScpiInstrument
from .simlog import SimulatorLog

CORE_PROGRAM = 0x0607AF
CORE_VERSION = 1

# Device_Error codes
NO_ERROR = 0
DEVICE_NOT_ACCESSIBLE = 3
INVALID_LINK = 4
OPERATION_NOT_SUPPORTED = 8
IO_TIMEOUT = 15

# Device_Flags and read reasons
FLAG_END = 8
FLAG_TERMCHAR_SET = 128
REASON_REQCNT = 1
REASON_CHR = 2
REASON_END = 4

MAX_RECV_SIZE = 65536
READ_POLL = 0.02            # seconds between checks for an answer


class Link:
    def __init__(self, device, instrument):
        self.device = device
        self.instrument = instrument


def _error(code):
    return XdrWriter().int(code).bytes()


def _generic(args):
    """Device_GenericParms: lid, flags, lock_timeout, io_timeout."""
    lid, flags, lock_timeout, io_timeout = args.int(), args.int(), args.uint(), args.uint()
    args.done()
    return lid, flags, io_timeout


def _create_link(server, args, context, conn_log):
    client_id, lock_device, lock_timeout = args.int(), args.bool(), args.uint()
    device = args.string(256)
    args.done()
    w = XdrWriter()
    if device not in server.devices:
        return w.int(DEVICE_NOT_ACCESSIBLE).int(0).uint(0).uint(0).bytes()
    lid = next(server.link_ids)
    link = Link(device, server.make_instrument())
    context[lid] = link
    server.instruments.append(link.instrument)
    return w.int(NO_ERROR).int(lid).uint(0).uint(server.max_recv_size).bytes()


def _device_write(server, args, context, conn_log):
    lid, io_timeout, lock_timeout, flags = args.int(), args.uint(), args.uint(), args.int()
    data = args.opaque()
    args.done()
    link = context.get(lid)
    if link is None:
        return XdrWriter().int(INVALID_LINK).uint(0).bytes()
    conn_log.received(data)
    link.instrument.write(data)
    if flags & FLAG_END:
        link.instrument.end_message()
    return XdrWriter().int(NO_ERROR).uint(len(data)).bytes()


def _device_read(server, args, context, conn_log):
    lid, request_size, io_timeout = args.int(), args.uint(), args.uint()
    lock_timeout, flags, term_char = args.uint(), args.int(), args.int()
    args.done()
    w = XdrWriter()
    link = context.get(lid)
    if link is None:
        return w.int(INVALID_LINK).int(0).opaque(b"").bytes()
    instrument = link.instrument
    wait = min(io_timeout / 1000.0, server.max_io_wait)
    stop = server.stopping
    deadline = time.monotonic() + wait
    while not instrument.output_available():
        remaining = deadline - time.monotonic()
        if remaining <= 0 or stop.is_set():
            return w.int(IO_TIMEOUT).int(0).opaque(b"").bytes()
        stop.wait(min(remaining, READ_POLL))
    use_term = bool(flags & FLAG_TERMCHAR_SET)
    data, end = instrument.take_output(request_size, (term_char & 0xFF) if use_term else None)
    conn_log.sent(data)
    reason = 0
    if len(data) == request_size:
        reason |= REASON_REQCNT
    if use_term and data.endswith(bytes([term_char & 0xFF])):
        reason |= REASON_CHR
    if end:
        reason |= REASON_END
    return w.int(NO_ERROR).int(reason).opaque(data).bytes()


def _device_readstb(server, args, context, conn_log):
    lid, _, _ = _generic(args)
    link = context.get(lid)
    if link is None:
        return XdrWriter().int(INVALID_LINK).uint(0).bytes()
    return XdrWriter().int(NO_ERROR).uint(link.instrument.status_byte).bytes()


def _on_link(action):
    """A procedure on Device_GenericParms answering a bare Device_Error."""
    def handler(server, args, context, conn_log):
        lid, _, _ = _generic(args)
        link = context.get(lid)
        if link is None:
            return _error(INVALID_LINK)
        action(link.instrument)
        return _error(NO_ERROR)
    return handler


def _device_lock(server, args, context, conn_log):
    lid, flags, lock_timeout = args.int(), args.int(), args.uint()
    args.done()
    return _error(NO_ERROR if lid in context else INVALID_LINK)


def _link_only(server, args, context, conn_log):
    lid = args.int()
    args.done()
    return _error(NO_ERROR if lid in context else INVALID_LINK)


def _destroy_link(server, args, context, conn_log):
    lid = args.int()
    args.done()
    return _error(NO_ERROR if context.pop(lid, None) is not None else INVALID_LINK)


def _device_enable_srq(server, args, context, conn_log):
    lid, enable, handle = args.int(), args.bool(), args.opaque(40)
    args.done()
    return _error(NO_ERROR if lid in context else INVALID_LINK)


def _device_docmd(server, args, context, conn_log):
    args.int(), args.int(), args.uint(), args.uint(), args.int(), args.bool(), args.int()
    args.opaque()
    args.done()
    return XdrWriter().int(OPERATION_NOT_SUPPORTED).opaque(b"").bytes()


def _not_supported(server, args, context, conn_log):
    return _error(OPERATION_NOT_SUPPORTED)


def _nothing(instrument):
    pass


class Vxi11CoreServer(RpcServer):
    service = "vxi11-core"
    program = CORE_PROGRAM
    version = CORE_VERSION
    procedures = {
        0:  ("null",              lambda server, args, context, conn_log: b""),
        10: ("create_link",       _create_link),
        11: ("device_write",      _device_write),
        12: ("device_read",       _device_read),
        13: ("device_readstb",    _device_readstb),
        14: ("device_trigger",    _on_link(lambda i: i.trigger())),
        15: ("device_clear",      _on_link(lambda i: i.device_clear())),
        16: ("device_remote",     _on_link(_nothing)),
        17: ("device_local",      _on_link(_nothing)),
        18: ("device_lock",       _device_lock),
        19: ("device_unlock",     _link_only),
        20: ("device_enable_srq", _device_enable_srq),
        22: ("device_docmd",      _device_docmd),
        23: ("destroy_link",      _destroy_link),
        25: ("create_intr_chan",  _not_supported),
        26: ("destroy_intr_chan", _not_supported),
    }

    def __init__(self, host="127.0.0.1", port=0, log=None, instrument=ScpiInstrument,
                 devices=("inst0",), max_io_wait=10.0, max_recv_size=MAX_RECV_SIZE):
        super().__init__(host, port, log)
        self.make_instrument = instrument
        self.devices = frozenset(devices)
        self.max_io_wait = max_io_wait
        self.max_recv_size = max_recv_size
        self.instruments = []       # one per link, in created order
        self.link_ids = itertools.count(1)

    def new_context(self, conn_log):
        return {}                   # this connection's links: lid -> Link

    def closed(self, context):
        context.clear()


class Vxi11Server:
    """The core server and, unless portmapper=False, a portmapper telling
    its port, sharing one log. A context manager."""

    def __init__(self, host="127.0.0.1", log=None, portmapper=True,
                 portmapper_port=PMAP_PORT, **core_options):
        self.log = log if log is not None else SimulatorLog()
        self.core = Vxi11CoreServer(host, 0, self.log, **core_options)
        self.portmapper = (
            Portmapper(host, portmapper_port, self.log) if portmapper else None
        )
        self.host = host

    @property
    def resource(self):
        return f"TCPIP0::{self.host}::inst0::INSTR"

    @property
    def port(self):
        return self.core.port

    @property
    def instruments(self):
        return self.core.instruments

    @property
    def errors(self):
        return self.core.errors + (self.portmapper.errors if self.portmapper else [])

    def start(self):
        self.core.start()
        if self.portmapper is not None:
            self.portmapper.mappings[(CORE_PROGRAM, CORE_VERSION, IPPROTO_TCP)] = self.core.port
            try:
                self.portmapper.start()
            except OSError:
                self.core.stop()
                raise
        return self

    def stop(self, timeout=5.0):
        left = self.core.stop(timeout)
        if self.portmapper is not None:
            left += self.portmapper.stop(timeout)
        return left

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
