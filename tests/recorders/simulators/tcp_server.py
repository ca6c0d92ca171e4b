"""A TCP server on loopback serving each connection on a thread of its own,
that stops within a bound: the listening socket is polled, client sockets are
shut down to wake their threads, and every thread is joined with a timeout."""

import socket
import threading
import traceback

ACCEPT_POLL = 0.1       # seconds between checks of the stop flag


class TcpServer:
    service = "tcp"

    def __init__(self, host="127.0.0.1", port=0, log=None, reuse_address=False):
        from .simlog import SimulatorLog

        self.host = host
        self.requested_port = port
        self.reuse_address = reuse_address
        self.log = log if log is not None else SimulatorLog()
        self.errors = []            # tracebacks of handler failures
        self.port = None
        self._listener = None
        self._stopping = threading.Event()
        self._lock = threading.Lock()
        self._clients = set()
        self._threads = []
        self._accept_thread = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            if self.reuse_address:
                listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            listener.bind((self.host, self.requested_port))
            listener.listen(8)
            listener.settimeout(ACCEPT_POLL)
        except OSError:
            listener.close()
            raise
        self._listener = listener
        self.port = listener.getsockname()[1]
        self._accept_thread = threading.Thread(
            target=self._accept_loop, name=f"{self.service}-accept", daemon=True
        )
        self._accept_thread.start()
        return self

    def stop(self, timeout=5.0):
        """Closes the listening and client sockets and joins the threads.
        Returns the threads still alive after timeout (normally none)."""
        self._stopping.set()
        if self._accept_thread is not None:
            self._accept_thread.join(timeout)
        if self._listener is not None:
            self._listener.close()
        with self._lock:
            clients = list(self._clients)
            threads = list(self._threads)
        for sock in clients:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        for thread in threads:
            thread.join(timeout)
        return [t for t in threads + [self._accept_thread] if t and t.is_alive()]

    @property
    def stopping(self):
        return self._stopping

    def _accept_loop(self):
        while not self._stopping.is_set():
            try:
                sock, peer = self._listener.accept()
            except socket.timeout:
                continue
            except OSError:
                break
            sock.settimeout(None)
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            conn_log = self.log.connection(self.service, peer)
            thread = threading.Thread(
                target=self._serve, args=(sock, conn_log),
                name=f"{self.service}-{peer[1]}", daemon=True,
            )
            with self._lock:
                if self._stopping.is_set():
                    sock.close()
                    break
                self._clients.add(sock)
                self._threads.append(thread)
            thread.start()

    def _serve(self, sock, conn_log):
        try:
            self.handle(sock, conn_log)
        except OSError:
            pass                    # peer gone, or shut down by stop()
        except Exception:
            self.errors.append(traceback.format_exc())
        finally:
            with self._lock:
                self._clients.discard(sock)
            sock.close()

    def handle(self, sock, conn_log):
        raise NotImplementedError
