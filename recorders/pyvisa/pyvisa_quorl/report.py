"""What the recorder tells `quorl record` (QUORL_REPORT_FD): a capture cut
short, a capture written under another name. One line an event, its fields
separated by tabs, in one write, so that the lines of several processes do
not interleave. Without the variable, or with a descriptor that cannot be
written, nothing is reported there and the caller says it on standard error.
"""

import os


def _fd():
    text = os.environ.get("QUORL_REPORT_FD", "")
    return int(text) if text.isdigit() else None


def _send(*fields: str) -> bool:
    fd = _fd()
    if fd is None:
        return False
    line = "\t".join(f.replace("\t", " ").replace("\n", " ") for f in fields) + "\n"
    data = line.encode("utf-8", "surrogateescape")
    try:
        return os.write(fd, data) == len(data)
    except OSError:
        return False


def cut(capture: str, detail: str) -> bool:
    """The capture stops early: detail says where and why."""
    return _send("cut", capture, detail)


def moved(capture: str, actual: str) -> bool:
    """capture was taken by another process: the recording is in actual."""
    return _send("moved", capture, actual)
