"""A capture read back for a replay: its calls, each with its input and
output values, in the order they were entered.

Plain, gzip and zstd captures are read as quorl reads them (told apart by
their first bytes); a compressed stream cut short is read as far as it
decodes, and a line cut short or not a record ends the calls there, so that
a capture cut short replays up to where it stops.
"""

import json
import zlib
from dataclasses import dataclass, field
from typing import Dict, List, Optional

from .capture_format import FORMAT_NAME, FORMAT_VERSION


class CaptureProblem(Exception):
    """The file is not a capture that can be replayed."""


@dataclass(eq=False)
class RecordedCall:
    number: int
    thread: int
    function: str
    inputs: List[dict]
    start: float = 0.0
    end: float = 0.0
    outputs: Optional[List[dict]] = None  # None: the call never returned
    ret: int = -1
    exception: str = ""
    nested: bool = False  # made inside another call of its thread
    parent: str = ""  # the function of the call it was made in

    @property
    def returned(self) -> bool:
        return self.outputs is not None

    @property
    def status(self) -> Optional[int]:
        if self.outputs is None or not 0 <= self.ret < len(self.outputs):
            return None
        value = scalar(self.outputs[self.ret])
        return value - (1 << 32) if isinstance(value, int) and value >= 1 << 31 else value

    def input(self, name: str) -> Optional[dict]:
        return _named(self.inputs, name)

    def output(self, name: str) -> Optional[dict]:
        return _named(self.outputs or [], name)


def _named(values, name):
    for value in values:
        if value.get("name") == name:
            return value
    return None


def data(value: dict) -> bytes:
    """A value's bytes, as its byte form gives them."""
    if "hex" in value:
        return bytes.fromhex(value["hex"])
    if "text" in value:
        return value["text"].encode("latin-1")
    for form, size in (("u8", 1), ("u16", 2), ("u32", 4), ("u64", 8)):
        if form in value:
            return int(value[form]).to_bytes(size, "little")
    for form, size in (("i8", 1), ("i16", 2), ("i32", 4), ("i64", 8)):
        if form in value:
            return int(value[form]).to_bytes(size, "little", signed=True)
    import struct
    if "f32" in value:
        return struct.pack("<f", value["f32"])
    if "f64" in value:
        return struct.pack("<d", value["f64"])
    return b""


def scalar(value: dict):
    """A value as a number where its form is one, else its bytes."""
    for form in ("u8", "u16", "u32", "u64", "i8", "i16", "i32", "i64"):
        if form in value:
            return int(value[form])
    for form in ("f32", "f64"):
        if form in value:
            return float(value[form])
    return data(value)


def _text_of(raw: bytes) -> str:
    if raw[:2] == b"\x1f\x8b":
        out, rest = [], raw
        while rest:
            decoder = zlib.decompressobj(wbits=31)
            try:
                out.append(decoder.decompress(rest))
            except zlib.error:
                break
            if not decoder.eof:
                break  # cut short: what decoded is the capture
            rest = decoder.unused_data
        raw = b"".join(out)
    elif raw[:4] == b"\x28\xb5\x2f\xfd":
        try:
            import zstandard
        except ImportError:
            raise CaptureProblem("a zstd capture needs python3-zstandard")
        decoder = zstandard.ZstdDecompressor().decompressobj()
        out, rest = [], raw
        while rest:
            try:
                out.append(decoder.decompress(rest))
            except zstandard.ZstdError:
                break
            rest = decoder.unused_data
            if not rest or not decoder.eof:
                break
            decoder = zstandard.ZstdDecompressor().decompressobj()
        raw = b"".join(out)
    return raw.decode("utf-8", "replace")


@dataclass
class Capture:
    path: str
    calls: List[RecordedCall] = field(default_factory=list)  # every call, in input order
    cut: Optional[str] = None  # where and why the capture stops early


def load(path: str) -> Capture:
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as error:
        raise CaptureProblem(f"cannot read {path}: {error.strerror}")
    lines = _text_of(raw).split("\n")
    try:
        header = json.loads(lines[0])
    except ValueError:
        header = None
    if not isinstance(header, dict) or header.get("format") != FORMAT_NAME:
        raise CaptureProblem(f"{path} is not a quorl capture (its first line is no capture header)")
    if header.get("version") != FORMAT_VERSION:
        raise CaptureProblem(f"{path} is a capture of version {header.get('version')}, "
                             f"not {FORMAT_VERSION}")
    capture = Capture(path)
    open_calls: Dict[int, RecordedCall] = {}
    stacks: Dict[int, List[RecordedCall]] = {}  # each thread's open calls
    for number, line in enumerate(lines[1:], start=2):
        if not line.strip():
            continue
        try:
            record = json.loads(line)
            call, phase = int(record["call"]), record["phase"]
            thread = int(record.get("thread", 1))
        except (ValueError, KeyError, TypeError):
            # The last line of a program killed mid-write, or a bad line.
            capture.cut = f"line {number} is not a whole record"
            break
        if phase == "in":
            entry = RecordedCall(call, thread, str(record.get("function", "")),
                                 list(record.get("values", [])), float(record.get("time", 0.0)))
            stack = stacks.setdefault(thread, [])
            if stack:
                entry.nested, entry.parent = True, stack[-1].function
            stack.append(entry)
            open_calls[call] = entry
            capture.calls.append(entry)
        elif phase == "out" and call in open_calls:
            entry = open_calls.pop(call)
            entry.outputs = list(record.get("values", []))
            entry.ret = int(record.get("ret", -1))
            entry.exception = str(record.get("exception", ""))
            entry.end = float(record.get("time", entry.start))
            stack = stacks.get(entry.thread, [])
            if stack and stack[-1] is entry:
                stack.pop()
            else:
                stack[:] = [c for c in stack if c is not entry]
    return capture
