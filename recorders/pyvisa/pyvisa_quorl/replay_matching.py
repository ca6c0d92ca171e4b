"""How a replayed program's calls are matched to the calls of its capture.

A session is the channel of the capture that opened the same resource name
(the n-th opening of a resource is its n-th channel); on each channel the
program's calls are taken in order against the channel's recorded calls.
Calls on no channel (the resource manager's, a find list's, ...) are taken
in order among the recorded calls of the same function and resource name,
so that threads that open their instruments in another order still match.
Only the calls a program makes itself are matched: those a backend made
inside another call were answered with it.

A call that departs from the capture is a Divergence: it carries the VISA
status the call fails with and the one line quorl replay prints.
"""

import threading
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple

from .api import Api, Function
from .replay_capture import Capture, RecordedCall, data, scalar

# What a divergence fails the call with: a resource the capture never
# opened is not found, as a library says of a resource it cannot reach;
# any other departure is a setup the replay cannot carry out.
VI_ERROR_RSRC_NFOUND = -1073807343  # 0xBFFF0011
VI_ERROR_INV_SETUP = -1073807302  # 0xBFFF003A

_SESSION_TYPES = frozenset(("ViSession", "ViObject", "ViFindList", "ViEvent"))
_RESOURCE_TYPES = frozenset(("ViRsrc", "ViConstRsrc"))
_OPENS = "viOpen"
_CLOSES = "viClose"
# The scalar inputs a program's call must carry as recorded, besides its
# buffers: the attribute it sets and the value it sets it to.
_CHECKED = {"viSetAttribute": ("attrName", "attrValue"), "viGetAttribute": ("attrName",)}


def message_text(raw: bytes) -> str:
    """The bytes as talk shows them: a backslash as \\\\, every byte below 0x20
    or past 0x7E as \\n, \\r or \\xNN."""
    out = []
    for byte in raw:
        if byte == 0x5C:
            out.append("\\\\")
        elif byte == 0x0A:
            out.append("\\n")
        elif byte == 0x0D:
            out.append("\\r")
        elif byte < 0x20 or byte > 0x7E:
            out.append("\\x%02X" % byte)
        else:
            out.append(chr(byte))
    return '"' + "".join(out) + '"'


class Divergence(Exception):
    def __init__(self, status: int, message: str, recorded: Optional[RecordedCall] = None):
        super().__init__(message)
        self.status = status
        self.message = message
        self.recorded = recorded


@dataclass
class Channel:
    resource: str
    label: str = ""  # "S1 RESOURCE", as talk names it
    calls: List[RecordedCall] = field(default_factory=list)
    position: int = 0


def session_parameter(function: Function) -> Optional[str]:
    if function.params and function.params[0].type in _SESSION_TYPES and function.params[0].dir == "in":
        return function.params[0].name
    return None


def resource_parameter(function: Function) -> Optional[str]:
    for p in function.params:
        if p.type in _RESOURCE_TYPES and p.dir == "in":
            return p.name
    return None


def _talks(call: RecordedCall) -> bool:
    """Whether talk shows a line for the call: it moves bytes, formats them,
    or it failed."""
    status = call.status
    if status is not None and status < 0 or call.function in _FORMATTED:
        return True
    return any(v.get("type") == _BUFFER_CODE for v in call.inputs + (call.outputs or []))


def written(api: Api, call: RecordedCall, name: str) -> Optional[dict]:
    """The value the call wrote for its parameter name: by its name, or, in a
    capture whose values are named otherwise, by its place among the
    parameters the function writes, when every one of them is there."""
    value = call.output("*" + name)
    if value is not None or not call.outputs:
        return value
    function = api.functions.get(call.function)
    if function is None:
        return None
    names = [p.name for p in function.params if p.writes]
    values = [v for i, v in enumerate(call.outputs) if i != call.ret]
    return values[names.index(name)] if name in names and len(values) == len(names) else None


# A buffer's type code (ViBuf): a call with one moves bytes.
_BUFFER_CODE = 10
# The calls whose nested writes and reads the replay makes again (the
# recording library's formatted I/O); others' nested calls were answered
# with them.
_FORMATTED = frozenset(("viPrintf", "viVPrintf", "viScanf", "viVScanf", "viQueryf", "viVQueryf"))
# A resource name's type code: the value that names it in a capture whose
# values are named otherwise than the table names them.
_RESOURCE_CODE = 46


def _handle(call: RecordedCall, name: Optional[str]) -> Optional[int]:
    value = call.input(name) if name else None
    if value is None and name and call.inputs:
        value = call.inputs[0]  # the session is the first argument
    number = scalar(value) if value else None
    return number if isinstance(number, int) else None


def _resource(call: RecordedCall, name: Optional[str]) -> Optional[str]:
    value = call.input(name) if name else None
    if value is None and name:
        value = next((v for v in call.inputs if v.get("type") == _RESOURCE_CODE), None)
    return data(value).split(b"\0", 1)[0].decode("latin-1") if value else None


class Matcher:
    """The capture's calls by channel and by function, and the program's
    place in each; thread-safe."""

    def __init__(self, api: Api, capture: Capture):
        self.api = api
        self.capture = capture
        self._lock = threading.Lock()
        self._global: Dict[Tuple[str, Optional[str]], List[RecordedCall]] = {}
        self._global_position: Dict[Tuple[str, Optional[str]], int] = {}
        self._opened: Dict[int, Channel] = {}  # a recorded viOpen's call number: its channel
        self._program: Dict[int, Channel] = {}  # the program's open sessions
        self.answered = 0
        self._resources = set()  # every resource it opens, inside other calls too
        self._split()

    def _split(self):
        open_now: Dict[int, Channel] = {}
        numbered = 0
        counts: Dict[str, int] = {}
        for call in self.capture.calls:
            function = self.api.functions.get(call.function)
            if call.function == _OPENS and function is not None:
                self._resources.add(_resource(call, resource_parameter(function)) or "")
            if call.nested and call.parent not in _FORMATTED:
                continue
            session = _handle(call, session_parameter(function)) if function else None
            channel = open_now.get(session) if session is not None else None
            if channel is not None:
                channel.calls.append(call)
                if not channel.label and _talks(call):
                    numbered += 1
                    channel.label = f"S{numbered} {channel.resource}"
                if call.function == _CLOSES and call.returned and (call.status or 0) >= 0:
                    del open_now[session]
                continue
            resource = _resource(call, resource_parameter(function)) if function else None
            self._global.setdefault((call.function, resource), []).append(call)
            if call.function == _OPENS and call.returned and (call.status or 0) >= 0:
                handle = written(self.api, call, "vi")
                if handle is not None and resource is not None:
                    counts[resource] = counts.get(resource, 0) + 1
                    channel = Channel(resource)
                    open_now[scalar(handle)] = channel
                    self._opened[call.number] = channel
        for channel in self._opened.values():
            if not channel.label:
                numbered += 1
                channel.label = f"S{numbered} {channel.resource}"

    def take(self, function: Function, given: dict) -> RecordedCall:
        """The recorded call that answers the program's call, its place
        taken; else a Divergence. given holds the program's arguments by
        their C names."""
        with self._lock:
            session = given.get(session_parameter(function)) if session_parameter(function) else None
            session = int(session) if isinstance(session, int) else session
            channel = self._program.get(session) if session is not None else None
            if channel is not None:
                call = self._next_on_channel(channel, function, given)
                if function.name == _CLOSES and (call.status or 0) >= 0:
                    del self._program[session]
            else:
                call = self._next_global(function, given)
                opened = self._opened.get(call.number)
                handle = written(self.api, call, "vi")
                if opened is not None and handle is not None:
                    self._program[scalar(handle)] = opened
            self.answered += 1
            return call

    def _next_on_channel(self, channel: Channel, function, given) -> RecordedCall:
        where = channel.label
        if channel.position >= len(channel.calls):
            last = channel.calls[-1].number if channel.calls else None
            raise Divergence(VI_ERROR_INV_SETUP,
                             f"{where}: the program called {function.name}{describe_given(function, given)} "
                             f"after the capture's last call on this channel"
                             + (f" (call {last})" if last else ""))
        call = channel.calls[channel.position]
        self._check(call, f"call {call.number} ({where})", function, given,
                    lambda: setattr(channel, "position", channel.position + 1))
        return call

    def _next_global(self, function, given) -> RecordedCall:
        resource_name = resource_parameter(function)
        resource = given.get(resource_name) if resource_name else None
        if isinstance(resource, bytes):
            resource = resource.decode("latin-1")
        key = (function.name, resource)
        calls = self._global.get(key, [])
        position = self._global_position.get(key, 0)
        if resource is not None and not any(k[1] == resource for k in self._global):
            raise Divergence(VI_ERROR_RSRC_NFOUND,
                             f"the program called {function.name} ({message_text(resource.encode('latin-1'))}), "
                             f"a resource the capture never opened" + self._opens())
        if position >= len(calls):
            what = f" on {message_text(resource.encode('latin-1'))}" if resource is not None else ""
            raise Divergence(VI_ERROR_RSRC_NFOUND if function.name == _OPENS else VI_ERROR_INV_SETUP,
                             f"the program called {function.name}{what} {position + 1} "
                             f"time{'s' if position else ''}, where the capture has it "
                             f"{len(calls)} time{'' if len(calls) == 1 else 's'}" + self._another_program())
        call = calls[position]
        self._check(call, f"call {call.number}", function, given,
                    lambda: self._global_position.__setitem__(key, position + 1))
        return call

    def _opens(self) -> str:
        names = sorted(self._resources - {""})
        shown = ", ".join(message_text(name.encode("latin-1")) for name in names[:4])
        more = f" and {len(names) - 4} more" if len(names) > 4 else ""
        return f" (it opens {shown}{more})" if names else " (it opens none)"

    def _another_program(self) -> str:
        return (f"; is {self.capture.path} the capture of another program?"
                if self.answered <= 1 else "")

    def _check(self, call, where, function, given, advance):
        if call.function != function.name:
            raise Divergence(VI_ERROR_INV_SETUP,
                             f"{where}: the program called {function.name}{describe_given(function, given)} "
                             f"where the capture has {call.function}{describe_recorded(self.api, call)}")
        advance()
        if not call.returned:
            raise Divergence(VI_ERROR_INV_SETUP,
                             f"{where}: the capture ends before {call.function} returned "
                             f"(it is cut short)", call)
        for value in call.outputs:
            if value.get("abbreviated"):
                raise Divergence(VI_ERROR_INV_SETUP,
                                 f"{where}: the capture keeps {len(data(value))} of the "
                                 f"{int(value.get('fullSize', 0))} bytes of {value.get('name')} "
                                 f"(recorded with --keep), which cannot be answered whole", call)
        for p in function.params:
            recorded = call.input("*" + p.name)
            if p.dir != "in" or p.count is None and p.type not in ("ViBuf", "ViConstBuf"):
                continue
            if recorded is None:
                continue
            wrote = _as_bytes(given.get(p.name))
            expected = data(recorded)
            if recorded.get("abbreviated"):
                same = len(wrote) == int(recorded.get("fullSize", 0)) and _ends_match(wrote, expected)
            else:
                same = wrote == expected
            if not same:
                raise Divergence(VI_ERROR_INV_SETUP,
                                 f"{where}: the program wrote {message_text(wrote)} "
                                 f"where the capture has {message_text(expected)}", call)
        for name in _CHECKED.get(function.name, ()):
            recorded = call.input(name)
            if recorded is None or name not in given:
                continue
            program, expected = _number(given[name]), scalar(recorded)
            if program != expected:
                raise Divergence(VI_ERROR_INV_SETUP,
                                 f"{where}: the program's {function.name} has {name} "
                                 f"{_shown(program)} where the capture has {_shown(expected)}", call)


def _ends_match(whole: bytes, kept: bytes) -> bool:
    first = (len(kept) + 1) // 2
    last = len(kept) - first
    return whole[:first] == kept[:first] and (last == 0 or whole[-last:] == kept[first:])


def _as_bytes(value) -> bytes:
    if isinstance(value, (bytes, bytearray, memoryview)):
        return bytes(value)
    if isinstance(value, str):
        return value.encode("latin-1", "replace")
    return b"" if value is None else bytes(value)


def _number(value):
    if isinstance(value, (int, float)):
        return value
    value = getattr(value, "value", value)
    try:
        return int(value)
    except (TypeError, ValueError):
        return value


def _shown(value) -> str:
    if isinstance(value, int) and value >= 0x10000:
        return "0x%08X" % value
    if isinstance(value, (bytes, str)):
        return message_text(value if isinstance(value, bytes) else value.encode("latin-1", "replace"))
    return str(value)


def describe_recorded(api: Api, call: RecordedCall) -> str:
    """What a recorded call sent, as talk shows it: its written bytes."""
    function = api.functions.get(call.function)
    if function is None:
        return ""
    for p in function.params:
        if p.dir == "in" and (p.count is not None or p.type in ("ViBuf", "ViConstBuf")):
            value = call.input("*" + p.name)
            if value is not None:
                return " " + message_text(data(value))
    return ""


def describe_given(function: Function, given: dict) -> str:
    """What a program's call sends, as talk shows it: its written bytes."""
    for p in function.params:
        if p.dir == "in" and (p.count is not None or p.type in ("ViBuf", "ViConstBuf")):
            if given.get(p.name) is not None:
                return " " + message_text(_as_bytes(given[p.name]))
    return ""
