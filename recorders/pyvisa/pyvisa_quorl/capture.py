"""The capture file: its header, and each record written whole as one line.

Every record is handed to the system under one lock before the recorder goes
on, so records of several threads never interleave and a program that is
killed leaves every record it made: in a plain file, copied into a shared
mapping of it (mapped_file.py); in a FIFO or a device, by one os.write loop.
A forked child writes a capture of its own, NAME.PID. A capture whose
name ends in .gz or .zst is one gzip member or zstd frame, into which each
record is flushed whole as it is written, so that a killed program leaves a
capture readable to its last record; the member or frame is ended when the
program exits.

Where the accelerator is installed (accelerated.py), it numbers and writes
the common calls' records under the same lock and through the same fields:
the call counter, the thread table, the start, and the mapping, which is
there (not None) only while records go into it. Its own lock, mapping and
fields are used then.
"""

import atexit
import fcntl
import os
import stat
import zlib
import sys
import threading
import time

from . import accelerated, mapped_file, report
from .capture_format import HEADER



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


def with_process_id(path: str) -> str:
    """NAME.jsonl as NAME.PID.jsonl (the last extension keeps its place), as
    the recording VISA library names a capture of its own."""
    folder, name = os.path.split(path)
    stem, dot, extension = name.rpartition(".")
    pid = str(os.getpid())
    name = f"{stem}.{pid}.{extension}" if dot and stem else f"{name}.{pid}"
    return os.path.join(folder, name)


def _holds_only_header(fd: int, size: int, encode) -> bool:
    """What quorl record wrote before the program started: the header alone."""
    if size >= 256:
        return False
    data = os.pread(fd, size, 0)
    if encode is None:
        return data == HEADER
    try:
        if isinstance(encode, _Gzip):
            return zlib.decompressobj(wbits=31).decompress(data) == HEADER
        import zstandard
        return zstandard.ZstdDecompressor().decompressobj().decompress(data) == HEADER
    except Exception:  # not compressed as its name says: not ours to take
        return False


# Where the accelerator is installed, the fields it numbers and writes records
# through (_lock, _mapped, _calls, _threads, _start) are its CaptureFields';
# else they are ordinary attributes.
_FIELDS = accelerated.module.CaptureFields if accelerated.module else object


def _new_lock():
    """The capture's lock: the accelerator's where it is installed, which it
    takes without a call of Python's, else threading's."""
    return (accelerated.module or threading).Lock()


class Capture(_FIELDS):
    def __init__(self, path: str, replace: bool = True):
        """replace: a capture that holds records already is written over (the
        runner's own -o); else it is left to the process that wrote it, as is
        one whose lock another process holds, and this one writes NAME.PID."""
        self.path = path
        self._encode = _encoder(path)
        try:
            self._fd, taken = self._open(path, replace)
            if taken:
                self.path = with_process_id(path)
                self._fd = self._open_own(self.path)
        except OSError as e:
            raise CaptureError(f"cannot write capture {self.path}: {e.strerror}") from None
        if self.path != path and not report.moved(path, self.path):
            self.report(f"capture {path} is another process's (held or filled by it); "
                        f"recording into {self.path}")
        self._lock = _new_lock()
        self._begin()
        if self._encode is not None:
            atexit.register(self._end_stream)
        else:
            atexit.register(self._trim)
        os.register_at_fork(after_in_child=self._forked)

    def _begin(self) -> None:
        """The header written, numbering from the start."""
        self._start = time.monotonic()
        self._calls = 0
        self._threads = {}
        self.failed = None  # the first write error, once there is one
        # The mapping the records go into, while this process writes a plain
        # file and nothing failed: None otherwise.
        self._mapped = None
        self._end = None
        try:
            self._write(HEADER)
        except OSError as e:
            os.close(self._fd)
            raise CaptureError(f"cannot write capture {self.path}: {e.strerror}") from None
        status = os.fstat(self._fd)
        if self._encode is None and stat.S_ISREG(status.st_mode):
            # Where a record that fails part-way is cut back to.
            self._end = status.st_size
            if os.O_RDWR == fcntl.fcntl(self._fd, fcntl.F_GETFL) & os.O_ACCMODE:
                kind = accelerated.module or mapped_file  # the same file, either way
                self._mapped = kind.MappedFile(self._fd, self._end)

    def _forked(self) -> None:
        """A forked child records into a capture of its own, NAME.PID, from
        call 1, once it makes a call, as the recording VISA library does; the
        parent's file, mapping and lock stay the parent's."""
        self._lock = _new_lock()
        if self._mapped is not None:
            self._mapped.close()
            self._mapped = None
        if self._fd is not None:
            os.close(self._fd)
            self._fd = None
            self._parent = self.path

    def _open_in_child(self) -> bool:
        self.path = with_process_id(self._parent)
        self._encode = _encoder(self.path)
        try:
            self._fd = self._open_own(self.path)
            self._begin()
        except (OSError, CaptureError) as e:
            self.failed = e
            print(f"pyvisa_quorl: {e}", file=sys.stderr, flush=True)
            return False
        return True

    def _open(self, path: str, replace: bool):
        """The capture's descriptor, and whether another process has it."""
        try:
            fifo = stat.S_ISFIFO(os.stat(path).st_mode)
        except OSError:
            fifo = False
        if fifo:
            # No truncation before the open succeeds; a FIFO blocks here until
            # its reader comes, which is what a live view wants.
            return os.open(path, os.O_WRONLY | os.O_CLOEXEC), False
        try:
            fd = os.open(path, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o666)
        except PermissionError:
            fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_CLOEXEC, 0o666)
        try:
            # Held while the process lives, as the recording VISA library
            # holds its own: quorl record trims only a capture no one writes.
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            os.close(fd)
            return -1, True
        except OSError:
            pass  # a file system without locks: the capture is this process's
        size = os.fstat(fd).st_size
        if not replace and size > 0:
            try:
                only_header = _holds_only_header(fd, size, self._encode)
            except OSError:
                only_header = False
            if not only_header:
                os.close(fd)
                return -1, True
        os.ftruncate(fd, 0)
        return fd, False

    @staticmethod
    def _open_own(path: str) -> int:
        fd = os.open(path, os.O_RDWR | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC, 0o666)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            pass
        return fd

    def _write(self, data: bytes, end: bool = False) -> None:
        if self._encode is not None:
            data = self._encode.end() if end else self._encode.record(data)
        view = memoryview(data)
        while view:
            view = view[os.write(self._fd, view):]

    def _end_stream(self) -> None:
        """Ends the member or frame as the program exits, for tools that want
        it ended (gzip -t); quorl reads it either way."""
        with self._lock:
            if self.failed is None and self._fd is not None:
                try:
                    self._write(b"", end=True)
                except OSError:
                    pass  # the records are all in; only the ending is missing

    def now(self) -> float:
        return time.monotonic() - self._start

    def write_input(self, line, values: str):
        """Numbers the call, writes line % (call, thread, time, values);
        returns (call, thread)."""
        with self._lock:
            if self._fd is None and self.failed is None:
                self._open_in_child()  # numbering from 1 there
            self._calls += 1
            number = self._calls
            ident = threading.get_ident()
            thread = self._threads.get(ident)
            if thread is None:
                thread = self._threads[ident] = len(self._threads) + 1
            self._put(line % (number, thread, time.monotonic() - self._start, values), True)
        return number, thread

    def write_output(self, line: str) -> None:
        with self._lock:
            self._put(line)

    def report(self, message: str) -> None:
        print(f"pyvisa_quorl: {message}", file=sys.stderr, flush=True)

    def _trim(self) -> None:
        """The room after the last record cut, as the program exits."""
        with self._lock:
            if self._mapped is not None:
                try:
                    self._mapped.trim()
                except OSError:
                    pass  # quorl reads past the blank lines

    def _put(self, line: str, opening: bool = False) -> None:
        """opening: line is the input record of the call numbered last."""
        if self.failed is not None:
            return
        if self._fd is None and not self._open_in_child():
            return
        data = line.encode("ascii")
        try:
            if self._mapped is not None:
                self._mapped.put(data)
            else:
                self._write(data)
                if self._end is not None:
                    self._end += len(data)
        except OSError as e:
            # The program goes on as it would without the recorder; the loss
            # is said once (to quorl record, which says it, or here), and the
            # runner's exit status shows it.
            self.failed = e
            end = self._mapped.tail if self._mapped is not None else self._end
            self._mapped = None
            if end is not None:
                try:
                    os.ftruncate(self._fd, end)  # a record written part-way, the room
                except OSError:
                    pass
            # Each call's input record is written as it is numbered, under the
            # lock: those before this one's are all in.
            recorded = self._calls - 1 if opening else self._calls
            where = f"after call {recorded}" if recorded else "before its first call"
            if not report.cut(self.path, f"{where}: {e.strerror}"):
                print(f"pyvisa_quorl: cannot write capture {self.path}: {e.strerror}; "
                      "recording stopped", file=sys.stderr, flush=True)
