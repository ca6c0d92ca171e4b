"""Recording a VISA library object's calls: each method of the table is
replaced, on the object itself, by one that writes the call's input record,
calls the real method, writes its output record and hands back exactly what
the real method gave. Calls the backend makes into itself go through the same
object, so they are recorded too, nested in the call that made them.

Where the accelerator is installed (accelerated.py), a method's common call
is recorded by it, records the same byte for byte; anything else it hands to
the Python below.
"""

import inspect
import weakref

from pyvisa.constants import StatusCode
from pyvisa.errors import VisaIOError

from . import accelerated
from . import values as V
from .api import ADDRESS_SIZE, Api, Param
from .methods import METHODS

# Identifiers from here up are a backend's own operations: no VISA status.
OPERATION_IDS = 0x7000

# The return value's name: no parameter of any VISA function has it (viReadSTB
# has one called "status").
RETURN_NAME = "return"

_BUFFER_TYPES = frozenset(("ViBuf", "ViPBuf", "ViConstBuf"))

_recorded = weakref.WeakSet()


def _is_buffer(param: Param, t) -> bool:
    """Buffers have a count, or an array type: ViA and the element's name."""
    return (param.count is not None or param.filled is not None or param.type in _BUFFER_TYPES
            or (t.to is not None and param.type == "ViA" + t.to[2:]))


def _exception_text(error: BaseException) -> str:
    kind = type(error)
    name = kind.__qualname__
    if kind.__module__ not in ("builtins", "__main__"):
        name = kind.__module__ + "." + name
    message = str(error)
    return f"{name}: {message}" if message else name


class _Plan:
    """What one method's calls record, worked out once."""

    def __init__(self, api: Api, row, method):
        _, function, extended, arguments, results = row
        self.api = api
        self.function = api.functions[function]
        self.extended = api.functions.get(extended) if extended != "-" else None
        self.operation = self.function.id >= OPERATION_IDS
        self.results = results.split()
        c_names = iter(arguments.split())
        self.positional = []  # the C name of each positional parameter
        self.keywords = {}
        self.defaults = {}
        try:
            parameters = list(inspect.signature(method).parameters.values())
        except (TypeError, ValueError):
            parameters = []
        for p in parameters:
            if p.kind in (p.VAR_POSITIONAL, p.VAR_KEYWORD):
                continue
            c_name = "extended" if p.name == "extended" else next(c_names, None)
            self.keywords[p.name] = c_name
            if p.kind != p.KEYWORD_ONLY:
                self.positional.append(c_name)
            if p.default is not p.empty and c_name is not None:
                self.defaults[c_name] = p.default
        if not parameters:
            self.positional = arguments.split()
        # No defaults to fill in and no extended to pick by: the common call's
        # binding is a zip.
        self.plain = not self.defaults and "extended" not in self.positional
        self.kinds = {f.name: self._describe(f) for f in (self.function, self.extended) if f}

    def _describe(self, function):
        """For each parameter: its type, whether it is a buffer, its element size."""
        described = []
        counts = {}
        for p in function.params:
            t = self.api.types[p.type]
            buffer = _is_buffer(p, t)
            element = self.api.types[t.to].size if buffer and t.to in self.api.types else 1
            described.append((p, t, buffer, element))
            if buffer and p.count:
                counts[p.count] = (p.name, element)
        return described, counts

    def bind(self, args, kwargs):
        if not kwargs and self.plain:
            return self.function, dict(zip(self.positional, args))
        given = dict(self.defaults)
        for c_name, value in zip(self.positional, args):
            given[c_name] = value
        for name, value in kwargs.items():
            c_name = self.keywords.get(name)
            if c_name is not None:
                given[c_name] = value
        function = self.extended if self.extended and given.get("extended") else self.function
        return function, given


def _attribute_type(plan: _Plan, function, given, value):
    """The type of the value behind viGetAttribute's address: the attribute's own."""
    for p in function.params:
        if p.type == "ViAttr" and p.name in given:
            t = plan.api.type_of_attribute(V.as_int(given[p.name]))
            if t is not None:
                return t
    types = plan.api.types
    if isinstance(value, str):
        return types["ViString"]
    if isinstance(value, bool):
        return types["ViBoolean"]
    if isinstance(value, float):
        return types["ViReal64"]
    return types["ViAttrState"]


def _scalar_form(prefix, t):
    """A scalar of type t as its value object, by what the value is: text for
    strings and bytes, a real for floats and real types, else an integer."""
    if t.code in V.STRING_CODES:
        return lambda value: V.text(prefix, value)
    integer = V.integer_form(prefix, t.size)
    if t.name.startswith("ViReal"):
        def real(value):
            if isinstance(value, (str, bytes)):
                return V.text(prefix, value)
            return V.real(prefix, t.size, value)
        return real

    def scalar(value):
        if type(value) is int:
            return integer(value)
        if isinstance(value, (str, bytes)):
            return V.text(prefix, value)
        if isinstance(value, float):
            return V.real(prefix, t.size, value)
        return integer(value)

    return scalar


def _input_step(plan, described, counts, position):
    """The value objects of one parameter in the input record, as a function
    of the call's arguments (given), its frame's address and keep."""
    p, t, buffer, element = described[position]
    name = p.name
    head = V.head(name, t.code)
    if p.dir != "in":
        # What the call writes has no Python object yet: the address is the
        # call's argument tuple's, one 8-byte slot a parameter.
        address = V.address_form(head)
        offset = 8 * position
        if p.dir != "inout":
            return lambda given, frame, keep: address(frame + offset)
        inner = plan.api.types.get(t.to, t)
        value_of = _scalar_form(V.head("*" + name, inner.code), inner)

        def inout(given, frame, keep):
            value = given.get(name)
            text = address(frame + offset)
            return text if value is None else text + ", " + value_of(value)
        return inout
    if buffer:
        null = V.address(head, 0)
        address = V.address_form(head)
        contents = V.head("*" + name, t.code)

        def in_buffer(given, frame, keep):
            value = given.get(name)
            if value is None:
                return null
            raw = value if type(value) is bytes else V.as_bytes(value, element)
            return address(id(value)) + ", " + V.data(contents, raw, keep, element)
        return in_buffer
    if t.to is not None and t.code not in V.STRING_CODES:
        # A pointer passed in: an address, a null where PyVISA gives None.
        address = V.address_form(head)
        rest = lambda value: address(0 if value is None else V.as_int(value))
    elif t.code in V.STRING_CODES:
        null = V.address(V.head(name, 14), 0)
        rest = lambda value: null if value is None else V.text(head, value)
    else:
        scalar = _scalar_form(head, t)
        rest = lambda value: scalar(0 if value is None else value)
        if name not in counts and not t.name.startswith("ViReal"):
            integer = V.integer_form(head, t.size)

            def whole(given, frame, keep):
                value = given.get(name)
                return integer(value) if type(value) is int else rest(value)
            return whole  # the most common value of all, the session's handle among them
    if name in counts:
        # A count the method takes from its buffer.
        source, size = counts[name]
        count = V.integer_form(head, t.size)

        def counted(given, frame, keep):
            if name in given:
                return rest(given[name])
            value = given.get(source)
            return count(len(value if type(value) is bytes else V.as_bytes(value, size)) // size)
        return counted
    return lambda given, frame, keep: rest(given.get(name))


# Integers whose %d is their value, as V.as_int gives it.
_PLAIN_INTS = (int, bool, StatusCode)
_MASK64 = 0xFFFFFFFFFFFFFFFF


def _scalar_integer(t):
    """The u form's text with %d for its value, and its bound, for an
    integer type; None for any other."""
    if t.code in V.STRING_CODES or t.name.startswith("ViReal") or t.size not in (1, 2, 4, 8):
        return None
    return '"u%d": %%d}' % (8 * t.size), (1 << (8 * t.size)) - 1


def _fast_input(described, counts, position, scope):
    """The common case of a parameter's value object, as an expression of v
    (its value) that is None where it does not hold; None where the step is
    all there is. Byte for byte as the step writes it; its texts go in scope."""
    p, t, buffer, element = described[position]
    head = V.head(p.name, t.code)
    k = f"k{position}"
    if p.dir == "out":
        scope[k] = head + '"hex": "'
        return f"{k} + (frame + {8 * position} & {_MASK64}).to_bytes({ADDRESS_SIZE}, 'little').hex() + end"
    if p.dir != "in" or (buffer and element != 1):
        return None
    if buffer:
        scope[k] = head + '"hex": "'
        scope[k + "d"] = V.head("*" + p.name, t.code)
        return (f"{k} + (id(v) & {_MASK64}).to_bytes({ADDRESS_SIZE}, 'little').hex() + end + ', '"
                f" + data({k}d, v, keep) if type(v) is bytes else None")
    integer = None if t.to is not None else _scalar_integer(t)
    if integer is None:
        return None
    scope[k] = head + integer[0]
    bound = integer[1]
    if p.name not in counts:
        return f"{k} % v if type(v) in plain and 0 <= v <= {bound} else None"
    source, size = counts[p.name]
    if size != 1:
        return None
    return (f"{k} % v if type(v) in plain and 0 <= v <= {bound} else"
            f" ({k} % (len(given[{source!r}]) & {bound})"
            f" if {p.name!r} not in given and type(given.get({source!r})) is bytes else None)")


def _input_encoder(plan, function):
    """The input record's values: one function a VISA function, made from the
    table once, with the common cases written out in it (no call a value);
    any other value goes to its parameter's step."""
    described, counts = plan.kinds[function.name]
    scope = {"steps": [_input_step(plan, described, counts, i) for i in range(len(described))],
             "data": V.data, "plain": _PLAIN_INTS, "end": '"}'}
    lines = ["def encode(given, frame, keep):"]
    for i, (p, *_) in enumerate(described):
        fast = _fast_input(described, counts, i, scope)
        general = f"steps[{i}](given, frame, keep)"
        if fast is None:
            lines.append(f"    x{i} = {general}")
            continue
        if p.dir == "in":
            lines.append(f"    v = given.get({p.name!r})")
        lines.append(f"    x{i} = {fast}")
        if " else None" in fast:
            lines += [f"    if x{i} is None:", f"        x{i} = {general}"]
    lines.append("    return " + (" + ', ' + ".join(f"x{i}" for i in range(len(described))) or "''"))
    exec("\n".join(lines), scope)
    return scope["encode"]


def _output_step(plan, function, p, t, buffer, element):
    """The value object of a value the call wrote, as a function of the value,
    the call's arguments and keep."""
    star = "*" + p.name
    if buffer:
        head = V.head(star, t.code)
        string = t.to == "ViChar"

        def written(value, given, keep):
            raw = value if type(value) is bytes else V.as_bytes(value, element)
            if string and not raw.endswith(b"\0"):
                raw += b"\0"  # the C call writes the string with its NUL
            return V.data(head, raw, keep, element)
        return written
    if p.type == "ViPAttrState":
        def attribute(value, given, keep):
            inner = _attribute_type(plan, function, given, value)
            return _scalar_form(V.head(star, inner.code), inner)(value)
        return attribute
    inner = plan.api.types.get(t.to, t)
    scalar = _scalar_form(V.head(star, inner.code), inner)
    return lambda value, given, keep: scalar(value)


def _output_encoder(plan, function):
    """The output record's values but the status, from what the method returned."""
    described, _ = plan.kinds[function.name]
    names = plan.results
    several = len(names) > 1
    fills = [(p.name, p.filled, element) for p, t, buffer, element in described
             if buffer and p.filled]
    steps = [(p.name, _output_step(plan, function, p, t, buffer, element))
             for p, t, buffer, element in described if p.writes]

    def encode(given, results, keep):
        if several and len(results) == 1 and isinstance(results[0], tuple):
            results = list(results[0])  # one named tuple for several values
        returned = {}
        for name, value in zip(names, results):
            if name != "-":
                returned[name] = value
        filled = {}
        for name, target, element in fills:
            if name in returned:
                value = returned[name]
                raw = value if type(value) is bytes else V.as_bytes(value, element)
                filled[target] = len(raw) // element
        out = []
        for name, form in steps:
            if name in returned:
                value = returned[name]
            elif name in filled:
                value = filled[name]
            else:
                continue
            if value is not None:
                out.append(form(value, given, keep))
        return out
    return encode


_STATUS = V.integer_form(V.head(RETURN_NAME, 23), 4)


def _returned_encoder(plan, function, encode_output):
    """_returned as one function a VISA function for the common result, a
    tuple of the values the method returns and a plain status, with each
    integer's text written out in it; any other result goes to _returned."""
    described, _ = plan.kinds[function.name]
    names = plan.results
    if plan.operation or len(set(names) - {"-"}) != len([n for n in names if n != "-"]):
        return lambda given, result, keep: _returned(plan, encode_output, given, result, keep)
    index = {name: i for i, name in enumerate(names) if name != "-"}
    fills = {p.filled: (p.name, element) for p, t, buffer, element in described
             if buffer and p.filled}
    scope = {"general": _returned, "plan": plan, "encode_output": encode_output,
             "plain": _PLAIN_INTS, "as_bytes": V.as_bytes, "data": V.data, "status_form": _STATUS,
             "status_text": V.head(RETURN_NAME, 23) + '"u32": %d}'}
    unpacked = "".join(f"r{i}, " for i in range(len(names))) + "status,"
    lines = ["def returned(given, result, keep):",
             f"    if type(result) is not tuple or len(result) != {len(names) + 1}"
             " or type(result[-1]) not in plain:",
             "        return general(plan, encode_output, given, result, keep)",
             f"    {unpacked} = result",
             "    out = []"]
    for k, (p, t, buffer, element) in enumerate(described):
        if not p.writes:
            continue
        scope[f"s{k}"] = _output_step(plan, function, p, t, buffer, element)
        integer = None if buffer or p.type == "ViPAttrState" else _scalar_integer(
            plan.api.types.get(t.to, t))
        if integer is not None:
            scope[f"t{k}"] = V.head("*" + p.name, plan.api.types.get(t.to, t).code) + integer[0]
        if p.name in index:
            v = f"r{index[p.name]}"
            lines.append(f"    if {v} is not None:")
        elif p.name in fills and fills[p.name][0] in index:
            source, size = fills[p.name]
            r = f"r{index[source]}"
            v = "n"
            lines.append(f"    n = len({r} if type({r}) is bytes else as_bytes({r}, {size})) // {size}")
            lines.append("    if True:")
        else:
            continue
        if buffer and element == 1 and t.to != "ViChar":
            # Bytes as they are: no NUL to add, nothing to convert.
            scope[f"t{k}"] = V.head("*" + p.name, t.code)
            lines.append(f"        out.append(data(t{k}, {v}, keep) if type({v}) is bytes"
                         f" else s{k}({v}, given, keep))")
        elif integer is None:
            lines.append(f"        out.append(s{k}({v}, given, keep))")
        else:
            lines.append(f"        out.append(t{k} % {v} if type({v}) in plain and 0 <= {v} <= {integer[1]}"
                         f" else s{k}({v}, given, keep))")
    lines += ["    out.append(status_text % status if 0 <= status <= 4294967295 else status_form(status))",
              "    return out, len(out) - 1"]
    exec("\n".join(lines), scope)
    return scope["returned"]


def _make_recording(method, plan: _Plan, capture, keep):
    # Each function's value forms and record texts, worked out once: the call's
    # number, thread, time and values go in by %.
    encoders = {}
    for f in (plan.function, plan.extended):
        if f:
            head = ('"api": 3, "id": %d, "function": "%s", ' % (f.id, f.name)).replace("%", "%%")
            out = '{"call": %d, "phase": "out", "thread": %d, "time": %.6f, ' + head
            encode_output = _output_encoder(plan, f)
            encoders[f.name] = (
                _input_encoder(plan, f), _returned_encoder(plan, f, encode_output),
                '{"call": %d, "phase": "in", "thread": %d, "time": %.6f, ' + head + '"values": [%s]}\n',
                out + '"ret": %d, "values": [%s]}\n',
                out + '"ret": -1, "exception": %s, "values": []}\n')

    def write_returned(function, given, call, thread, result):
        time = capture.now()
        try:
            outputs, ret = encoders[function.name][1](given, result, keep)
        except Exception as error:  # a value the table did not foresee
            outputs, ret = [], -1
            capture.report(f"{function.name}: cannot record what it returned: {error!r}")
        capture.write_output(encoders[function.name][3] % (call, thread, time, ret, ", ".join(outputs)))

    def write_raised(function, call, thread, error):
        line_out, line_raised = encoders[function.name][3:]
        if isinstance(error, VisaIOError):
            capture.write_output(line_out % (call, thread, capture.now(), 0, _STATUS(error.error_code)))
        else:
            capture.write_output(line_raised % (call, thread, capture.now(),
                                                V.json_text(_exception_text(error))))

    def recording(*args, **kwargs):
        function, given = plan.bind(args, kwargs)
        encode_input, _, line_in, _, _ = encoders[function.name]
        try:
            inputs = encode_input(given, id(args), keep)
        except Exception as error:  # a value the table did not foresee
            inputs = ""
            capture.report(f"{function.name}: cannot record its arguments: {error!r}")
        call, thread = capture.write_input(line_in, inputs)
        try:
            result = method(*args, **kwargs)
        except BaseException as error:
            write_raised(function, call, thread, error)
            raise
        write_returned(function, given, call, thread, result)
        return result

    recording.__wrapped__ = method
    recording.__name__ = getattr(method, "__name__", "recording")
    recording.__doc__ = getattr(method, "__doc__", None)
    if (accelerated.module is None or not plan.plain
            or not isinstance(capture, accelerated.module.CaptureFields)):
        return recording
    inputs = _accelerated_inputs(plan, plan.function)
    if inputs is None:
        return recording
    # The accelerator's common call without kwargs binds as plan.bind does
    # then; what it does not record itself it hands to these.
    return accelerated.module.Recording(
        method, recording,
        lambda args, call, thread, result: write_returned(
            plan.function, dict(zip(plan.positional, args)), call, thread, result),
        lambda call, thread, error: write_raised(plan.function, call, thread, error),
        capture, keep, len(plan.positional), encoders[plan.function.name][2],
        '"api": 3, "id": %d, "function": "%s", ' % (plan.function.id, plan.function.name),
        inputs, _accelerated_outputs(plan, plan.function), (RETURN_NAME, 23))


def _integer_size(t):
    """The size of an integer type's values, for the accelerator; None for
    any other type."""
    return None if _scalar_integer(t) is None else t.size


def _accelerated_inputs(plan, function):
    """The input values as the accelerator writes them (recorders/native's
    RecordLine, which writes values as values.py does), one row a parameter
    in the function's order: its kind, name, type code, and size and index
    among the arguments, or position for an address. The cases are those
    _fast_input writes; None where a parameter is of a kind left to Python,
    or one that the method does not take by position."""
    described, counts = plan.kinds[function.name]
    at = {name: i for i, name in enumerate(plan.positional)}  # as dict(zip) binds them
    rows = []
    for position, (p, t, buffer, element) in enumerate(described):
        if not p.name.isidentifier():  # RecordLine writes a name as it is
            return None
        if p.dir == "out":
            rows.append(("address", p.name, t.code, 8, position))
        elif p.dir != "in" or (buffer and element != 1):
            return None
        elif buffer:
            if p.name not in at:
                return None
            rows.append(("bytes", p.name, t.code, 1, at[p.name]))
        elif t.to is not None or _integer_size(t) is None:
            return None
        elif p.name in at:
            rows.append(("integer", p.name, t.code, t.size, at[p.name]))
        else:
            # A count the method takes from its buffer.
            source, size = counts.get(p.name, (None, 0))
            if size != 1 or source not in at:
                return None
            rows.append(("count", p.name, t.code, t.size, at[source]))
    return tuple(rows)


def _accelerated_outputs(plan, function):
    """The values of the common result (a tuple of the results and a status)
    as the accelerator writes them, one row a value in the record's order:
    its kind, name, type code, and size and index among the results, as
    _returned_encoder writes them; with the number of results before the
    status. None where the result is left to Python."""
    described, _ = plan.kinds[function.name]
    names = plan.results
    if plan.operation or len(set(names) - {"-"}) != len([n for n in names if n != "-"]):
        return None
    at = {name: i for i, name in enumerate(names) if name != "-"}
    fills = {p.filled: (p.name, element) for p, t, buffer, element in described
             if buffer and p.filled}
    rows = []
    for p, t, buffer, element in described:
        if not p.writes:
            continue
        star = "*" + p.name
        inner = plan.api.types.get(t.to, t)
        size = None if buffer or p.type == "ViPAttrState" else _integer_size(inner)
        if not p.name.isidentifier():
            return None
        if p.name in at:
            if buffer and element == 1:
                kind = "string" if t.to == "ViChar" else "bytes"
                rows.append((kind, star, t.code, 1, at[p.name]))
            elif size is not None:
                rows.append(("integer", star, inner.code, size, at[p.name]))
            else:
                return None
        elif p.name in fills and fills[p.name][0] in at:
            source, element = fills[p.name]
            if size is None or element != 1:
                return None
            rows.append(("filled", star, inner.code, size, at[source]))
    return len(names), tuple(rows)


def _returned(plan, encode_output, given, result, keep):
    """The output record's values, the status last, and the status's index (or -1)."""
    status = None
    if plan.operation:
        results = [result]
    elif isinstance(result, tuple):
        results = list(result)
        if results and isinstance(results[-1], int):
            status = results.pop()
    elif isinstance(result, int):
        results, status = [], result
    else:
        results = []
    out = encode_output(given, results, keep)
    if status is None:
        return out, -1
    out.append(_STATUS(status))
    return out, len(out) - 1


def instrument(library, api: Api, capture, keep: int):
    """Records the calls of one VISA library object; once per object."""
    if library in _recorded:
        return library
    for row in METHODS:
        method = getattr(library, row[0], None)
        if method is None or not callable(method) or row[1] not in api.functions:
            continue
        plan = _Plan(api, row, method)
        setattr(library, row[0], _make_recording(method, plan, capture, keep))
    _recorded.add(library)
    return library
