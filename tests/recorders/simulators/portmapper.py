"""A portmapper (program 100000, version 2) over TCP, on 127.0.0.1:111 by
default, so a VXI-11 client finds the core server's ephemeral port.

Answers NULL, GETPORT and DUMP from its own table; SET and UNSET answer false
(the table belongs to the test that built it). pyvisa-py asks over TCP only,
so there is no UDP service.
"""

from .oncrpc import RpcServer, XdrWriter

PMAP_PROGRAM = 100000
PMAP_VERSION = 2
PMAP_PORT = 111
IPPROTO_TCP = 6
IPPROTO_UDP = 17


def _mapping(args):
    prog, vers, prot, port = args.uint(), args.uint(), args.uint(), args.uint()
    args.done()
    return prog, vers, prot, port


def _null(server, args, context, conn_log):
    args.done()
    return b""


def _set(server, args, context, conn_log):
    _mapping(args)
    return XdrWriter().bool(False).bytes()


def _getport(server, args, context, conn_log):
    prog, vers, prot, _ = _mapping(args)
    return XdrWriter().uint(server.mappings.get((prog, vers, prot), 0)).bytes()


def _dump(server, args, context, conn_log):
    args.done()
    w = XdrWriter()
    for (prog, vers, prot), port in sorted(server.mappings.items()):
        w.bool(True).uint(prog).uint(vers).uint(prot).uint(port)
    return w.bool(False).bytes()


class Portmapper(RpcServer):
    service = "portmapper"
    program = PMAP_PROGRAM
    version = PMAP_VERSION
    procedures = {
        0: ("pmap_null",    _null),
        1: ("pmap_set",     _set),
        2: ("pmap_unset",   _set),
        3: ("pmap_getport", _getport),
        4: ("pmap_dump",    _dump),
    }

    def __init__(self, host="127.0.0.1", port=PMAP_PORT, log=None, mappings=None):
        # SO_REUSEADDR: a test after another in the same namespace must get
        # port 111 back while the last connections sit in TIME_WAIT.
        super().__init__(host, port, log, reuse_address=True)
        # (program, version, protocol) -> port
        self.mappings = dict(mappings or {})
        self.mappings.setdefault((PMAP_PROGRAM, PMAP_VERSION, IPPROTO_TCP), port)

    def start(self):
        try:
            super().start()
        except OSError as e:
            raise OSError(
                e.errno,
                f"portmapper cannot listen on {self.host}:{self.requested_port}: "
                f"{e.strerror} (port 111 needs root and no rpcbind: run inside a "
                "network namespace of the test's own, see netns.py)",
            ) from e
        self.mappings[(PMAP_PROGRAM, PMAP_VERSION, IPPROTO_TCP)] = self.port
        return self
