"""A plain capture written through a shared mapping of the file, as the
recording VISA library writes one: each record is copied into the kernel's
page cache, where it stays when the program is killed, without a system call
(a write(2) a record took as long as the rest of the recorder's work on a
query). The file grows ahead by newlines, 2 MiB at a time (a capture's blank
lines are read past); the room left is cut when the program exits, and by
quorl record after a program that was killed.

Not thread-safe: the capture's lock is held around each call. Where the
accelerator is installed, its MappedFile writes the same file in its place.
"""

import mmap
import os

GROWTH = 2 << 20
_NEWLINES = b"\n" * (64 << 10)
_POPULATE_WRITE = 23  # MADV_POPULATE_WRITE


class MappedFile:
    def __init__(self, fd: int, tail: int):
        """fd: open for reading and writing; tail: where the records go on."""
        self._fd = fd
        self.tail = tail
        self._size = tail  # the file's size: room up to it is written
        self._map = None
        self._base = 0  # the offset the mapping starts at
        self._limit = tail  # where what the mapping may be written ends

    def put(self, data: bytes) -> None:
        """Raises OSError when there is no room for data (a full disk, a
        file-size limit): nothing of it is in the file then."""
        end = self.tail + len(data)
        if end > self._limit:
            self._grow(end)
        self._map[self.tail - self._base:end - self._base] = data
        self.tail = end

    def trim(self) -> None:
        """The room after the last record cut; a record after it grows the
        file again."""
        os.ftruncate(self._fd, self.tail)
        self._size = self._limit = self.tail

    def close(self) -> None:
        """The mapping let go (a forked child's, which is the parent's)."""
        if self._map is not None:
            self._map.close()
            self._map = None
        self._limit = self._size = self.tail

    def _grow(self, end: int) -> None:
        target = end + GROWTH
        size = self._size
        try:
            while size < target:
                size += os.pwrite(self._fd, _NEWLINES[:min(len(_NEWLINES), target - size)], size)
        except OSError:
            if size < end:
                self._size = size
                raise
            # Room for this record at least: the next that does not fit fails.
        self._size = size
        if self._map is not None:
            self._map.close()
        self._base = self.tail - self.tail % mmap.ALLOCATIONGRANULARITY
        self._map = mmap.mmap(self._fd, size - self._base, offset=self._base)
        self._limit = size
        # The room's pages made ready to be written now, in one go, rather
        # than at a fault of each as records reach it (Linux 5.14).
        start = (self.tail - self._base) // mmap.PAGESIZE * mmap.PAGESIZE
        try:
            self._map.madvise(_POPULATE_WRITE, start, size - self._base - start)
        except (OSError, ValueError, OverflowError):
            pass
