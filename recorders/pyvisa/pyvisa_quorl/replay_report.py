"""What a replay tells quorl replay and its user: each divergence's message
on standard error as it happens, and the matching of every call as JSON
lines in the file QUORL_REPLAY_REPORT names (the program's call, the
capture's call, the outcome), which quorl replay reads once the program
has ended (its exit status) and hands on as --report.
"""

import json
import os
import sys
import threading
from typing import Optional

PREFIX = "quorl replay: "


class Report:
    def __init__(self, path: Optional[str]):
        self._lock = threading.Lock()
        self._fd = None
        if path:
            try:
                self._fd = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT | os.O_CLOEXEC, 0o666)
            except OSError as error:
                self.say(f"cannot write the report {path}: {error.strerror}")

    def say(self, message: str) -> None:
        with self._lock:
            sys.stdout.flush()
            sys.stderr.write(PREFIX + message + "\n")
            sys.stderr.flush()

    def _line(self, entry: dict) -> None:
        if self._fd is None:
            return
        text = (json.dumps(entry) + "\n").encode("utf-8")
        with self._lock:
            try:
                os.write(self._fd, text)  # one write a line: threads never interleave
            except OSError as error:
                sys.stderr.write(f"{PREFIX}cannot write the report: {error.strerror}\n")
                self._fd = None

    def answered(self, number: int, function: str, recorded: int) -> None:
        self._line({"call": number, "function": function, "capture": recorded, "outcome": "answered"})

    def diverged(self, number: int, function: str, divergence) -> None:
        self.say(divergence.message)
        recorded = divergence.recorded.number if divergence.recorded is not None else None
        self._line({"call": number, "function": function, "capture": recorded, "outcome": "diverged",
                    "status": divergence.status & 0xFFFFFFFF, "message": divergence.message})

    def unusable(self, message: str) -> None:
        """The capture cannot be replayed at all."""
        self.say(message)
        self._line({"call": None, "function": None, "capture": None, "outcome": "unusable",
                    "message": message})
