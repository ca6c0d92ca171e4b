"""Instrument simulators that the recorder's tests start and stop themselves.

A SCPI instrument (scpi_instrument) served over a raw TCP socket
(raw_socket_server) or over VXI-11 (vxi11_server, with portmapper), each
logging every byte it receives and sends (simlog).
"""

from .raw_socket_server import RawSocketServer
from .simlog import SimulatorLog
from .vxi11_server import Vxi11Server

__all__ = ["RawSocketServer", "SimulatorLog", "Vxi11Server"]
