"""Python values as the capture's value objects, one JSON text each.

Integers take the u/i byte forms of their type's size, reals f32/f64, strings
and buffers text where every byte is printable and hex otherwise.
"""

import functools
import json
import math
import re
import struct
from json.encoder import encode_basestring_ascii as _json_string  # json.dumps of a str

from .api import ADDRESS_SIZE

# Codes whose values are shown as strings.
STRING_CODES = frozenset((45, 46, 48, 79))

_BINARY = re.compile(rb"[^\x20-\x7e\t\n\r]").search
_BITS = {1: 8, 2: 16, 4: 32, 8: 64}
_ELEMENT = {1: "B", 2: "H", 4: "I", 8: "Q"}


def as_int(value) -> int:
    """A handle, code or count as PyVISA or ctypes gives it."""
    if isinstance(value, int):
        return int(value)
    value = getattr(value, "value", value)  # ctypes scalars and enumerations
    if value is None:
        return 0
    return int(value)


def as_bytes(value, element: int = 1) -> bytes:
    if isinstance(value, (bytes, bytearray, memoryview)):
        return bytes(value)
    if isinstance(value, str):
        try:
            return value.encode("latin-1")
        except UnicodeEncodeError:
            return value.encode("utf-8")
    if value is None:
        return b""
    if isinstance(value, (tuple, list)) and all(isinstance(v, str) for v in value):
        # A list of names, as a backend's list_resources gives them: each
        # after the other with its NUL, as a C multi-string.
        return b"".join(as_bytes(v) + b"\0" for v in value)
    try:
        return bytes(memoryview(value))  # ctypes arrays and the like
    except TypeError:
        pass
    # A sequence of numbers, as the memory I/O methods take and give them.
    mask = (1 << (8 * element)) - 1
    return struct.pack("<%d%s" % (len(value), _ELEMENT[element]),
                       *(as_int(v) & mask for v in value))


@functools.lru_cache(maxsize=4096)
def head(name: str, code: int) -> str:
    """A value object's start; the same few names and codes come again and again."""
    return '{"name": %s, "type": %d, ' % (json.dumps(name), code)


def integer(prefix: str, size: int, value) -> str:
    v = as_int(value)
    bits = _BITS.get(size)
    if bits is None:
        return prefix + '"hex": "%s"}' % (v & ((1 << (8 * size)) - 1)).to_bytes(size, "little").hex()
    if v < 0 and v >= -(1 << (bits - 1)):
        return prefix + '"i%d": %d}' % (bits, v)
    return prefix + '"u%d": %d}' % (bits, v & ((1 << bits) - 1))


def integer_form(prefix: str, size: int):
    """integer(prefix, size, value) as a function of value, the rest worked
    out once: a call's scalars are written with it."""
    bits = _BITS.get(size)
    if bits is None:
        return lambda value: integer(prefix, size, value)
    signed = '%s"i%d": ' % (prefix, bits)
    unsigned = '%s"u%d": ' % (prefix, bits)
    low = -(1 << (bits - 1))
    mask = (1 << bits) - 1

    def form(value) -> str:
        v = value if type(value) is int else as_int(value)
        if low <= v < 0:
            return f"{signed}{v}}}"
        return f"{unsigned}{v & mask}}}"

    return form


def real(prefix: str, size: int, value) -> str:
    v = float(value)
    if math.isfinite(v) and (size == 8 or abs(v) <= 3.4028234663852886e38):
        return prefix + '"f%d": %r}' % (8 * size, v)
    return prefix + '"hex": "%s"}' % struct.pack("<f" if size == 4 else "<d", v).hex()


def address(prefix: str, value: int) -> str:
    return prefix + '"hex": "%s"}' % (value & 0xFFFFFFFFFFFFFFFF).to_bytes(ADDRESS_SIZE, "little").hex()


def address_form(prefix: str):
    """address(prefix, value) as a function of value."""
    start = prefix + '"hex": "'

    def form(value: int) -> str:
        return start + (value & 0xFFFFFFFFFFFFFFFF).to_bytes(ADDRESS_SIZE, "little").hex() + '"}'

    return form


def data(prefix: str, raw: bytes, keep: int, element: int = 1) -> str:
    """A buffer's bytes; longer than keep, its first and last halves only."""
    abbreviated = ""
    if keep and len(raw) > keep:
        whole = max(keep // element, 1)
        first, last = (whole + 1) // 2 * element, whole // 2 * element
        abbreviated = '"abbreviated": true, "fullSize": %d, ' % len(raw)
        raw = raw[:first] + (raw[len(raw) - last:] if last else b"")
    # A string's closing NUL does not make it binary.
    if _BINARY(raw, 0, len(raw) - 1 if raw[-1:] == b"\0" else len(raw)) is None:
        return f'{prefix}{abbreviated}"text": {_json_string(raw.decode("latin-1"))}}}'
    return f'{prefix}{abbreviated}"hex": "{raw.hex()}"}}'


def text(prefix: str, value) -> str:
    return data(prefix, as_bytes(value), 0)


def json_text(value: str) -> str:
    """A JSON string whose characters all stand for one byte."""
    return json.dumps(value.encode("latin-1", "backslashreplace").decode("latin-1"))
