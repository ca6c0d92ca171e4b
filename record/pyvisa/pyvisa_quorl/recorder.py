"""Recording a VISA library object's calls: each method of the table is
replaced, on the object itself, by one that writes the call's input record,
calls the real method, writes its output record and hands back exactly what
the real method gave. Calls the backend makes into itself go through the same
object, so they are recorded too, nested in the call that made them.
"""

import inspect
import weakref

from pyvisa.errors import VisaIOError

from . import values as V
from .api import Api, Param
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


def _input_encoder(plan, function):
    described, counts = plan.kinds[function.name]
    steps = [_input_step(plan, described, counts, i) for i in range(len(described))]

    def encode(given, frame, keep):
        return ", ".join([step(given, frame, keep) for step in steps])
    return encode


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


def _make_recording(method, plan: _Plan, capture, keep):
    # Each function's value forms and record head, worked out once.
    encoders = {f.name: (_input_encoder(plan, f), _output_encoder(plan, f),
                         '"api": 3, "id": %d, "function": "%s", ' % (f.id, f.name))
                for f in (plan.function, plan.extended) if f}

    def recording(*args, **kwargs):
        function, given = plan.bind(args, kwargs)
        encode_input, encode_output, head = encoders[function.name]
        try:
            inputs = encode_input(given, id(args), keep)
        except Exception as error:  # a value the table did not foresee
            inputs = ""
            capture.report(f"{function.name}: cannot record its arguments: {error!r}")

        def input_line(call, thread, time):
            return ('{"call": %d, "phase": "in", "thread": %d, "time": %.6f, %s"values": [%s]}\n'
                    % (call, thread, time, head, inputs))

        call, thread = capture.write_input(input_line)
        prefix = '{"call": %d, "phase": "out", "thread": %d, "time": ' % (call, thread)
        try:
            result = method(*args, **kwargs)
        except VisaIOError as error:
            time = capture.now()
            status = _STATUS(error.error_code)
            capture.write_output('%s%.6f, %s"ret": 0, "values": [%s]}\n' % (prefix, time, head, status))
            raise
        except BaseException as error:
            time = capture.now()
            capture.write_output('%s%.6f, %s"ret": -1, "exception": %s, "values": []}\n'
                                 % (prefix, time, head, V.json_text(_exception_text(error))))
            raise
        time = capture.now()
        try:
            outputs, ret = _returned(plan, encode_output, given, result, keep)
        except Exception as error:  # a value the table did not foresee
            outputs, ret = [], -1
            capture.report(f"{function.name}: cannot record what it returned: {error!r}")
        capture.write_output('%s%.6f, %s"ret": %d, "values": [%s]}\n'
                             % (prefix, time, head, ret, ", ".join(outputs)))
        return result

    recording.__wrapped__ = method
    recording.__name__ = getattr(method, "__name__", "recording")
    recording.__doc__ = getattr(method, "__doc__", None)
    return recording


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
