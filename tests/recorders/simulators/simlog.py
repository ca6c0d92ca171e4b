"""What a simulator saw: per connection, every transfer of instrument message
bytes in order, and the RPC procedures called.

JSON form (bytes as latin-1 strings: each byte is the code point of the same
value, so json.load(...)["data"].encode("latin-1") gives the bytes back):

    {"encoding": "latin-1",
     "connections": [
       {"service": "raw-socket" | "vxi11-core" | "portmapper",
        "peer": "127.0.0.1:40312",
        "transfers": [{"direction": "in" | "out", "data": "*IDN?\\n"}, ...],
        "rpc_calls": ["create_link", "device_write", ...]}]}

"in" is received from the client, "out" sent to it. For VXI-11 the data is
that of device_write and device_read, not the RPC framing.
"""

import json
import threading

ENCODING = "latin-1"


class ConnectionLog:
    def __init__(self, service, peer):
        self.service = service
        self.peer = peer
        self.transfers = []     # (direction, bytes)
        self.rpc_calls = []     # procedure names
        self._lock = threading.Lock()

    def received(self, data):
        self._add("in", data)

    def sent(self, data):
        self._add("out", data)

    def call(self, name):
        with self._lock:
            self.rpc_calls.append(name)

    def _add(self, direction, data):
        if data:
            with self._lock:
                self.transfers.append((direction, bytes(data)))

    def received_bytes(self):
        return self._joined("in")

    def sent_bytes(self):
        return self._joined("out")

    def _joined(self, direction):
        with self._lock:
            return b"".join(d for k, d in self.transfers if k == direction)

    def to_json(self):
        with self._lock:
            return {
                "service": self.service,
                "peer": self.peer,
                "transfers": [
                    {"direction": k, "data": d.decode(ENCODING)}
                    for k, d in self.transfers
                ],
                "rpc_calls": list(self.rpc_calls),
            }


class SimulatorLog:
    """The connections of one or more servers (a VXI-11 core server and its
    portmapper share one), in the order they were accepted."""

    def __init__(self):
        self.connections = []
        self._lock = threading.Lock()

    def connection(self, service, peer):
        log = ConnectionLog(service, f"{peer[0]}:{peer[1]}")
        with self._lock:
            self.connections.append(log)
        return log

    def _of(self, service):
        with self._lock:
            return [c for c in self.connections if service in (None, c.service)]

    def received_bytes(self, service=None):
        """All "in" data of every connection (of one service if given)."""
        return b"".join(c.received_bytes() for c in self._of(service))

    def sent_bytes(self, service=None):
        return b"".join(c.sent_bytes() for c in self._of(service))

    def rpc_calls(self, service=None):
        return [name for c in self._of(service) for name in c.rpc_calls]

    def to_json(self):
        return {
            "encoding": ENCODING,
            "connections": [c.to_json() for c in self._of(None)],
        }

    def write_json(self, path):
        with open(path, "w", encoding="utf-8") as f:
            json.dump(self.to_json(), f, indent=1)
            f.write("\n")


def load_json(path):
    """Reads a written log back as a list of connections, each a dict with
    bytes in "transfers" as (direction, bytes) pairs."""
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    connections = []
    for c in doc["connections"]:
        c = dict(c)
        c["transfers"] = [
            (t["direction"], t["data"].encode(doc["encoding"])) for t in c["transfers"]
        ]
        connections.append(c)
    return connections
