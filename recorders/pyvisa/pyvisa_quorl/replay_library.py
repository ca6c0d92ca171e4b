"""The replaying backend: a VISA library object whose every method of the
table (methods.py) answers from the capture instead of an instrument, so
that PyVISA's own layers above it (termination, query_binary_values, its
exceptions) do what they did in the recorded run. No VISA library is
loaded and nothing reaches the network.

A recorded status is handed to handle_return_value, as the backends do
theirs, so an error (a VI_ERROR_TMO) raises the VisaIOError it raised; a
call that diverges from the capture fails with the Divergence's status,
after its message is printed and reported.
"""

import inspect
import os
import threading
import time
from typing import Optional

from pyvisa import constants, highlevel

from . import values as V
from .api import Api
from .methods import METHODS
from .recorder import _Plan
from .replay_capture import RecordedCall, data, scalar
from .replay_matching import Divergence, Matcher, written
from .replay_report import Report


def _string(raw: bytes) -> str:
    return raw.split(b"\0", 1)[0].decode("latin-1")


class _Answers:
    """How one method's results are made from a recorded call's outputs."""

    def __init__(self, api: Api, plan: _Plan, row):
        self.api = api
        self.plan = plan
        self.results = row[4].split()
        self.method = row[0]

    def value(self, function, call: RecordedCall, name: str, given):
        """The Python value of one recorded output, as the backend gave it."""
        param = next((p for p in function.params if p.name == name), None)
        recorded = written(self.api, call, name)
        if param is None or recorded is None:
            return None
        t = self.api.types[param.type]
        if param.type == "ViPAttrState":
            value = scalar(recorded)
            if isinstance(value, bytes):
                return _string(value)
            return value
        if t.to == "ViChar" or t.code in V.STRING_CODES:
            return _string(data(recorded))
        if param.count is not None or param.filled is not None or t.to == "ViUInt8" and t.code == 10:
            return data(recorded)
        value = scalar(recorded)
        return value if not isinstance(value, bytes) else int.from_bytes(value, "little")

    def shaped(self, function, call: RecordedCall, given):
        """The method's return value but the status."""
        values = [None if name == "-" else self.value(function, call, name, given) for name in self.results]
        if function.name in ("viParseRsrc", "viParseRsrcEx"):
            interface, board = values[0], values[1]
            try:
                interface = constants.InterfaceType(interface)
            except ValueError:
                pass
            rest = values[2:] + [None] * (3 - len(values[2:]))
            return [highlevel.ResourceInfo(interface, board, *rest[:3])]
        if self.plan.operation:
            recorded = call.outputs[0] if call.outputs else None
            if self.method == "list_resources":
                raw = data(recorded) if recorded else b""
                return [tuple(name.decode("latin-1") for name in raw.split(b"\0") if name)]
            return [scalar(recorded) if recorded else None]
        return values


class Replaying:
    """The program's side of the replay: the matcher, the report, the timing."""

    def __init__(self, api: Api, matcher: Matcher, report: Report, timing: bool):
        self.api = api
        self.matcher = matcher
        self.report = report
        self.timing = timing
        self._lock = threading.Lock()
        self._program_calls = 0

    def number(self) -> int:
        with self._lock:
            self._program_calls += 1
            return self._program_calls

    def make_method(self, library, row, abstract):
        plan = _Plan(self.api, row, abstract)
        answers = _Answers(self.api, plan, row)
        replaying = self

        def replayed(*args, **kwargs):
            function, given = plan.bind(args, kwargs)
            number = replaying.number()
            try:
                call = replaying.matcher.take(function, given)
            except Divergence as divergence:
                replaying.report.diverged(number, function.name, divergence)
                session = given.get("vi", given.get("sesn"))
                return library.handle_return_value(session, divergence.status)
            replaying.report.answered(number, function.name, call.number)
            if replaying.timing and call.end > call.start:
                time.sleep(call.end - call.start)
            return replaying.answer(library, function, answers, call, given)

        replayed.__name__ = row[0]
        try:  # a recorder of the replay (-o) binds the arguments as the backend's own
            replayed.__signature__ = inspect.signature(abstract)
        except (TypeError, ValueError):
            pass
        return replayed

    def answer(self, library, function, answers: _Answers, call: RecordedCall, given):
        if call.exception:
            raise RuntimeError(call.exception)
        results = answers.shaped(function, call, given)
        status = call.status
        if answers.plan.operation:
            return results[0]
        if status is None:
            return None
        session = given.get("vi", given.get("sesn", given.get("rmSesn")))
        written = [value for name, value in zip(answers.results, results) if name != "-"]
        if status < 0 and not any(v is not None for v in written):
            return library.handle_return_value(session, status)  # raises, as the backend did
        try:
            status = constants.StatusCode(status)
        except ValueError:
            pass
        if not answers.results:
            return library.handle_return_value(session, status)
        return tuple(results) + (status,)


_replaying: Optional[Replaying] = None


def configure(replaying: Replaying) -> None:
    global _replaying
    _replaying = replaying


class ReplayLibrary(highlevel.VisaLibraryBase):
    """A backend that answers from the capture; whatever backend the program
    names, it gets this one."""

    @staticmethod
    def get_library_paths():
        return ("quorl-replay",)  # no file: the capture stands for the library

    @staticmethod
    def get_debug_info():
        return {"replay": os.environ.get("QUORL_REPLAY", "")}

    def _init(self) -> None:
        for row in METHODS:
            abstract = getattr(highlevel.VisaLibraryBase, row[0], None)
            if abstract is None or row[1] not in _replaying.api.functions:
                continue
            setattr(self, row[0], _replaying.make_method(self, row, abstract.__get__(self)))
