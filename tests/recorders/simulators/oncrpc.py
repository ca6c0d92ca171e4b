"""ONC RPC version 2 over TCP: XDR encoding, record marking and a server that
dispatches calls to one program's procedures.

A program is a mapping of procedure number to (name, handler); a handler takes
an XdrReader over the call's arguments and the connection's context and
returns the XDR-encoded results. A short or malformed argument list answers
GARBAGE_ARGS; an unknown program, version or procedure answers the matching
RPC error, so a bad client never stops the server.
"""

import struct

from .tcp_server import TcpServer

RPC_VERSION = 2
CALL, REPLY = 0, 1
MSG_ACCEPTED, MSG_DENIED = 0, 1
SUCCESS, PROG_UNAVAIL, PROG_MISMATCH, PROC_UNAVAIL, GARBAGE_ARGS = 0, 1, 2, 3, 4
RPC_MISMATCH = 0
AUTH_NULL = 0

LAST_FRAGMENT = 0x80000000
MAX_RECORD = 16 << 20       # a bigger record closes the connection
MAX_OPAQUE = MAX_RECORD


class XdrError(ValueError):
    """Arguments that do not decode."""


class XdrReader:
    def __init__(self, data, offset=0):
        self.data = data
        self.offset = offset

    def _take(self, size):
        end = self.offset + size
        if end > len(self.data):
            raise XdrError("arguments too short")
        chunk = self.data[self.offset:end]
        self.offset = end
        return chunk

    def uint(self):
        return struct.unpack(">I", self._take(4))[0]

    def int(self):
        return struct.unpack(">i", self._take(4))[0]

    def bool(self):
        value = self.uint()
        if value > 1:
            raise XdrError("bad bool")
        return bool(value)

    def opaque(self, limit=MAX_OPAQUE):
        size = self.uint()
        if size > limit:
            raise XdrError("opaque too long")
        data = self._take(size)
        self._take(-size % 4)
        return bytes(data)

    def string(self, limit=MAX_OPAQUE):
        return self.opaque(limit).decode("latin-1")

    def done(self):
        if self.offset != len(self.data):
            raise XdrError("arguments too long")


class XdrWriter:
    def __init__(self):
        self.parts = []

    def uint(self, value):
        self.parts.append(struct.pack(">I", value & 0xFFFFFFFF))
        return self

    def int(self, value):
        self.parts.append(struct.pack(">i", value))
        return self

    def bool(self, value):
        return self.uint(1 if value else 0)

    def opaque(self, data):
        self.uint(len(data))
        self.parts.append(bytes(data) + b"\0" * (-len(data) % 4))
        return self

    def bytes(self):
        return b"".join(self.parts)


def recv_exactly(sock, size):
    """size bytes, or None if the peer closed first."""
    chunks = bytearray()
    while len(chunks) < size:
        data = sock.recv(size - len(chunks))
        if not data:
            return None
        chunks += data
    return bytes(chunks)


def recv_record(sock):
    """One record-marked record, or None when the peer closed. Raises XdrError
    when the record is too big to be a call of ours."""
    record = bytearray()
    while True:
        header = recv_exactly(sock, 4)
        if header is None:
            return None
        mark = struct.unpack(">I", header)[0]
        size = mark & ~LAST_FRAGMENT
        if len(record) + size > MAX_RECORD:
            raise XdrError("record too big")
        fragment = recv_exactly(sock, size)
        if fragment is None:
            return None
        record += fragment
        if mark & LAST_FRAGMENT:
            return bytes(record)


def send_record(sock, record):
    sock.sendall(struct.pack(">I", LAST_FRAGMENT | len(record)) + record)


def _reply_header(xid, accept_status):
    w = XdrWriter().uint(xid).uint(REPLY).uint(MSG_ACCEPTED)
    return w.uint(AUTH_NULL).opaque(b"").uint(accept_status)


class RpcServer(TcpServer):
    """Serves one program and version; subclasses fill in `program`,
    `version`, `procedures` ({number: (name, handler)}), and may override
    `new_context` for per-connection state and `closed` to release it."""

    program = None
    version = None
    procedures = {}

    def new_context(self, conn_log):
        return None

    def closed(self, context):
        pass

    def handle(self, sock, conn_log):
        context = self.new_context(conn_log)
        try:
            while not self.stopping.is_set():
                try:
                    record = recv_record(sock)
                except XdrError:
                    return
                if record is None:
                    return
                reply = self.dispatch(record, context, conn_log)
                if reply is not None:
                    send_record(sock, reply)
        finally:
            self.closed(context)

    def dispatch(self, record, context, conn_log):
        args = XdrReader(record)
        try:
            xid = args.uint()
            if args.uint() != CALL:
                return None             # not a call: nothing to answer
            rpc_version = args.uint()
            program, version, procedure = args.uint(), args.uint(), args.uint()
            args.uint(), args.opaque(400)   # credentials, ignored
            args.uint(), args.opaque(400)   # verifier, ignored
        except XdrError:
            return None                 # no usable header: drop it
        if rpc_version != RPC_VERSION:
            w = XdrWriter().uint(xid).uint(REPLY).uint(MSG_DENIED)
            return w.uint(RPC_MISMATCH).uint(RPC_VERSION).uint(RPC_VERSION).bytes()
        if program != self.program:
            conn_log.call(f"unavailable program {program:#x}")
            return _reply_header(xid, PROG_UNAVAIL).bytes()
        if version != self.version:
            conn_log.call(f"unavailable version {version}")
            w = _reply_header(xid, PROG_MISMATCH)
            return w.uint(self.version).uint(self.version).bytes()
        if procedure not in self.procedures:
            conn_log.call(f"unavailable procedure {procedure}")
            return _reply_header(xid, PROC_UNAVAIL).bytes()
        name, handler = self.procedures[procedure]
        conn_log.call(name)
        try:
            results = handler(self, args, context, conn_log)
        except XdrError:
            return _reply_header(xid, GARBAGE_ARGS).bytes()
        return _reply_header(xid, SUCCESS).bytes() + results
