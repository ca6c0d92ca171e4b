"""The capture file: its header, and each record written whole as one line.

Every record is handed to the system by one os.write loop under one lock
before the recorder goes on, so records of several threads never interleave
and a program that is killed leaves every record it made. A capture whose
name ends in .gz or .zst is one gzip member or zstd frame, into which each
record is flushed whole as it is written, so that a killed program leaves a
capture readable to its last record; the member or frame is ended when the
program exits.
"""

import atexit
import os
import zlib
import sys
import threading
import time

HEADER = b'{"format": "quorl-capture", "version": 1}\n'


class CaptureError(Exception):
    """The capture cannot be opened or written."""


class _Gzip:
    """A gzip member, each record flushed into it to a whole block; a record
    after its end starts another."""

    def __init__(self):
        self._compressor = zlib.compressobj(wbits=31)  # 15 bits of window, gzip's header

    def record(self, data: bytes) -> bytes:
        return self._compressor.compress(data) + self._compressor.flush(zlib.Z_SYNC_FLUSH)

    def end(self) -> bytes:
        ended = self._compressor.flush(zlib.Z_FINISH)
        self._compressor = zlib.compressobj(wbits=31)
        return ended


class _Zstd:
    """A zstd frame, each record flushed into it to a whole block; a record
    after its end starts another."""

    def __init__(self, zstandard):
        self._flush = zstandard.COMPRESSOBJ_FLUSH_BLOCK
        self._make = zstandard.ZstdCompressor(write_checksum=True).compressobj
        self._compressor = self._make()

    def record(self, data: bytes) -> bytes:
        return self._compressor.compress(data) + self._compressor.flush(self._flush)

    def end(self) -> bytes:
        ended = self._compressor.flush()
        self._compressor = self._make()
        return ended


def _encoder(path: str):
    """How the records are written into the capture at path: as they are
    (None), or through a compressor."""
    if path.endswith(".gz"):
        return _Gzip()
    if path.endswith(".zst"):
        try:
            import zstandard
        except ImportError:
            raise CaptureError(f"cannot write capture {path}: writing zstd needs the "
                               "zstandard module (Debian's python3-zstandard)") from None
        return _Zstd(zstandard)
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
        if self._encode is not None:
            atexit.register(self._end)

    def _write(self, data: bytes, end: bool = False) -> None:
        if self._encode is not None:
            data = self._encode.end() if end else self._encode.record(data)
        view = memoryview(data)
        while view:
            view = view[os.write(self._fd, view):]

    def _end(self) -> None:
        """Ends the member or frame as the program exits, for tools that want
        it ended (gzip -t); quorl reads it either way."""
        with self._lock:
            if self.failed is None:
                try:
                    self._write(b"", end=True)
                except OSError:
                    pass  # the records are all in; only the ending is missing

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
