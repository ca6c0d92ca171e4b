"""The recorder's settings and its one capture per process.

Settings come from the environment (QUORL_CAPTURE, QUORL_PYVISA_BACKEND,
QUORL_KEEP, QUORL_PYVISA_SKIP) unless the runner sets them first.
"""

import os
import threading
from typing import Optional

from . import api as _api
from .capture import Capture, CaptureError
from .capture_format import DEFAULT_CAPTURE

DEFAULT_KEEP = 65536
# The most of a buffer kept, "0 keeps everything" included: in hexadecimal
# or escaped text at most twice its size, its record stays within the
# 256 MiB of the longest record line that quorl reads.
MOST_KEPT = 64 << 20


class Settings:
    def __init__(self):
        self.capture: Optional[str] = None
        self.backend: Optional[str] = None
        self.keep: Optional[int] = None
        # The runner's capture is its own to write over; one named by the
        # environment may hold another process's records (quorl record).
        self.runner = False

    def capture_path(self) -> str:
        return self.capture or os.environ.get("QUORL_CAPTURE") or DEFAULT_CAPTURE

    def backend_spec(self) -> Optional[str]:
        if self.backend is not None:
            return self.backend
        return os.environ.get("QUORL_PYVISA_BACKEND")

    def skipped(self) -> frozenset:
        """The backends that another recorder records (QUORL_PYVISA_SKIP, as
        "ivi"): the ctypes backend when the recording VISA library is the one
        it loads, so that each call is recorded once."""
        text = os.environ.get("QUORL_PYVISA_SKIP") or ""
        return frozenset(name.strip().lstrip("@") for name in text.split(",") if name.strip())

    def keep_bytes(self) -> int:
        if self.keep is not None:
            return self.keep
        text = os.environ.get("QUORL_KEEP")
        if text is None or text == "":
            return DEFAULT_KEEP
        return parse_keep(text, "QUORL_KEEP")


def parse_keep(text: str, what: str) -> int:
    # Digits only, as the recording VISA library takes it: int() would also
    # take blanks around them, a sign and underscores.
    keep = int(text, 10) if text.isascii() and text.isdigit() else -1
    if keep < 0:
        raise CaptureError(f"{what} must be a number of bytes (0 keeps everything), not {text!r}")
    # Everything is kept up to MOST_KEPT: a longer buffer's record would be
    # longer than any record line a reader takes.
    return MOST_KEPT if keep == 0 or keep > MOST_KEPT else keep


settings = Settings()
_lock = threading.Lock()
_capture: Optional[Capture] = None
_table = None


def capture() -> Capture:
    """The process's capture, opened at the first need."""
    global _capture
    with _lock:
        if _capture is None:
            _capture = Capture(settings.capture_path(), replace=settings.runner)
        return _capture


def table():
    global _table
    with _lock:
        if _table is None:
            _table = _api.load()
        return _table
