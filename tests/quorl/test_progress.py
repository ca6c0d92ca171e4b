"""The progress line of a long read: shown on standard error only when it is
a terminal (a pseudo-terminal here), once reading has taken a few seconds;
taken away before a message and at the end; nothing on a pipe."""

import fcntl
import os
import pty
import select
import struct
import subprocess
import termios
import threading
import time

QUORL = os.environ["QUORL_BIN"]
HEADER = b'{"format": "quorl-capture", "version": 1}\n'


def calls(first, count):
    lines = b""
    for n in range(first, first + count):
        for phase, extra in ((b"in", b""), (b"out", b'"ret": 0, ')):
            lines += (b'{"call": %d, "phase": "%s", "api": 3, "id": 259, "function": "viWrite", %s'
                      b'"values": [{"name": "status", "type": 23, "u32": 0}]}\n' % (n, phase, extra))
    return lines


def unread(pipe):
    """The bytes written to a pipe that its reader has not read yet."""
    return struct.unpack("i", fcntl.ioctl(pipe.fileno(), termios.FIONREAD, b"\0\0\0\0"))[0]


def slow_list(stderr):
    """quorl list of a capture whose second half comes three seconds after
    quorl has read its first, with a bad line in it, standard error to the
    given file; returns (exit status, output)."""
    process = subprocess.Popen([QUORL, "list", "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=stderr)

    def feed():
        process.stdin.write(HEADER + calls(1, 2000))
        process.stdin.flush()
        # quorl's reading has begun, however slowly it started: the pause
        # counts from there, and is longer than the two seconds after which
        # the progress shows.
        deadline = time.monotonic() + 120
        while unread(process.stdin) and time.monotonic() < deadline:
            time.sleep(0.01)
        time.sleep(3)
        process.stdin.write(calls(2001, 1000) + b"not a record\n" + calls(3001, 1000))
        process.stdin.close()

    feeder = threading.Thread(target=feed)
    feeder.start()
    out = process.stdout.read()
    status = process.wait(timeout=60)
    feeder.join()
    return status, out


def test_progress_on_a_terminal_goes_before_messages_and_at_the_end():
    master, slave = pty.openpty()
    status, out = slow_list(slave)
    os.close(slave)
    shown = b""
    while select.select([master], [], [], 1)[0]:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    os.close(master)
    assert status == 1
    assert len(out.splitlines()) == 4000
    clear = b"\r\x1b[K"
    assert clear + b"quorl: reading -: " in shown, shown
    # The message stands on a line of its own, the progress taken away first.
    assert clear + b"-:6002: error: " in shown, shown
    # Nothing of the progress is left at the end.
    assert shown.endswith(clear), shown


def test_nothing_but_messages_when_standard_error_is_no_terminal():
    read, write = os.pipe()
    status, out = slow_list(write)
    os.close(write)
    with os.fdopen(read, "rb") as f:
        errors = f.read()
    assert status == 1
    assert len(out.splitlines()) == 4000
    assert errors.startswith(b"-:6002: error: ") and errors.count(b"\n") == 1, errors
