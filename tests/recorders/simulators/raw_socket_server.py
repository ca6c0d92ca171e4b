"""The instrument on a raw TCP socket (VISA TCPIP0::127.0.0.1::PORT::SOCKET).

Each connection has an instrument of its own, so a test's state (error queue,
readings count) never leaks into another connection. Messages end at "\\n";
each response is sent as soon as its message has run.
"""

from .scpi_instrument import ScpiInstrument
from .tcp_server import TcpServer

RECV_SIZE = 65536


class RawSocketServer(TcpServer):
    service = "raw-socket"

    def __init__(self, host="127.0.0.1", port=0, log=None, instrument=ScpiInstrument):
        super().__init__(host, port, log)
        self.make_instrument = instrument
        self.instruments = []       # one per connection, in accepted order

    @property
    def resource(self):
        return f"TCPIP0::{self.host}::{self.port}::SOCKET"

    def handle(self, sock, conn_log):
        instrument = self.make_instrument()
        self.instruments.append(instrument)
        while True:
            data = sock.recv(RECV_SIZE)
            if not data:
                return
            conn_log.received(data)
            instrument.write(data)
            answer = instrument.take_all_output()
            if answer:
                sock.sendall(answer)
                conn_log.sent(answer)
