"""The capture file: its header, and each record written whole as one line.

Every record is handed to the system by one os.write loop under one lock
before the recorder goes on, so records of several threads never interleave
and a program that is killed leaves every record it made. A capture whose
name ends in .gz or .zst is compressed a record at a time: the header and
each record are a gzip member or a zstd frame of their own, which is what a
killed program leaves readable to its last record.
"""

import gzip
import os
import sys
import threading
import time

HEADER = b'{"format": "quorl-capture", "version": 1}\n'


class CaptureError(Exception):
    """The capture cannot be opened or written."""


def _encoder(path: str):
    """How each record is written into the capture at path: as it is, or as a
    whole gzip member or zstd frame."""
    if path.endswith(".gz"):
        # No time in the member's header: the same record, the same bytes.
        return lambda data: gzip.compress(data, mtime=0)
    if path.endswith(".zst"):
        try:
            import zstandard
        except ImportError:
            raise CaptureError(f"cannot write capture {path}: writing zstd needs the "
                               "zstandard module (Debian's python3-zstandard)") from None
        return zstandard.ZstdCompressor().compress
    return None


class Capture:
    def __init__(self, path: str):
        self.path = path
        self._encode = _encoder(path)
        try:
            # No truncation before the open succeeds; a FIFO blocks here until
            # its reader comes, which is what a live view wants.
            self._fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC, 0o666)
        except OSError as e:
            raise CaptureError(f"cannot write capture {path}: {e.strerror}") from None
        self._lock = threading.Lock()
        self._start = time.monotonic()
        self._calls = 0
        self._threads = {}
        self.failed = None  # the first write error, once there is one
        try:
            self._write(HEADER)
        except OSError as e:
            os.close(self._fd)
            raise CaptureError(f"cannot write capture {path}: {e.strerror}") from None

    def _write(self, data: bytes) -> None:
        if self._encode is not None:
            data = self._encode(data)
        view = memoryview(data)
        while view:
            view = view[os.write(self._fd, view):]

    def now(self) -> float:
        return time.monotonic() - self._start

    def write_input(self, make_line):
        """Numbers the call, writes make_line(call, thread, time); returns (call, thread)."""
        with self._lock:
            self._calls += 1
            number = self._calls
            ident = threading.get_ident()
            thread = self._threads.get(ident)
            if thread is None:
                thread = self._threads[ident] = len(self._threads) + 1
            self._put(make_line(number, thread, self.now()))
        return number, thread

    def write_output(self, line: str) -> None:
        with self._lock:
            self._put(line)

    def report(self, message: str) -> None:
        print(f"pyvisa_quorl: {message}", file=sys.stderr, flush=True)

    def _put(self, line: str) -> None:
        if self.failed is not None:
            return
        try:
            self._write(line.encode("ascii"))
        except OSError as e:
            # The program goes on as it would without the recorder; the loss
            # is said once, and the runner's exit status shows it.
            self.failed = e
            print(f"pyvisa_quorl: cannot write capture {self.path}: {e.strerror}; "
                  "recording stopped", file=sys.stderr, flush=True)
