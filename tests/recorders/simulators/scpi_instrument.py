"""A small SCPI instrument: parses program messages, queues response messages.

Transport-neutral: a server feeds it the bytes it receives (write), tells it
where a message ends when the transport says so (end_message, the VXI-11 END
flag), and takes the queued responses (take_output).

Behaviour, as the tests rely on it:
- A program message ends at "\\n" (or at end_message); its units are separated
  by ";" and each unit's header is absolute (no SCPI implied-path rule).
- Headers are case-insensitive, in short or long form ("MEAS" or "MEASure").
- The responses of one message's queries are joined by ";" and the message is
  terminated by a single "\\n", as IEEE 488.2 does.
- Answers stay queued until read; a new message does not discard them.
- Unknown header: error -113 and the command-error bit (5) of the event status
  register; NEVER? answers nothing at all.
- Status byte: bit 2 error queue not empty, bit 4 message available, bit 5
  (ESR & ESE) != 0, bit 6 (status byte & SRE) != 0. So after
  "*ESE 1;*SRE 32;*OPC" and a measurement whose answer was read, *STB? gives 96.
"""

import threading

IDN = b"ACME Test,Model 4200,SN1A2B3C,2.1.7"

# CURV? block: 200 little-endian int16 samples of a ramp -3000..2970 in steps of
# 30; samples 15, 143 and 186..193 put 0x0A bytes inside the block, which a
# reader stopping at the first "\n" would cut short.
CURVE_SAMPLES = tuple(30 * (i - 100) for i in range(200))
CURVE_DATA = b"".join(s.to_bytes(2, "little", signed=True) for s in CURVE_SAMPLES)
CURVE_BLOCK = b"#3" + str(len(CURVE_DATA)).encode() + CURVE_DATA

FIRST_READING = 1.234567
READING_STEP = 0.1          # each reading since power-on or *RST adds this

ERROR_QUEUE_SIZE = 10
MAX_MESSAGE = 1 << 20       # longer unterminated input is dropped (-223)

# Status byte and event status register bits
STB_EAV = 1 << 2
STB_MAV = 1 << 4
STB_ESB = 1 << 5
STB_MSS = 1 << 6
ESR_OPC = 1 << 0
ESR_EXE = 1 << 4
ESR_CME = 1 << 5

NO_ERROR = (0, "No error")
ERRORS = {
    -104: "Data type error",
    -108: "Parameter not allowed",
    -109: "Missing parameter",
    -113: "Undefined header",
    -222: "Data out of range",
    -223: "Too much data",
    -350: "Queue overflow",
}


def reading(index):
    """The text of the index-th reading (0 = first), e.g. '+1.23456700E+00'."""
    return f"{FIRST_READING + READING_STEP * index:+.8E}"


def format_error(code, text):
    return f'{code:+d},"{text}"'.encode()


class ScpiInstrument:
    # header (uppercase letters: short form) | method | takes parameters
    COMMANDS = (
        ("*IDN?",                 "_idn",       False),
        ("*RST",                  "_rst",       False),
        ("*CLS",                  "_cls",       False),
        ("*ESE",                  "_ese",       True),
        ("*ESE?",                 "_ese_q",     False),
        ("*SRE",                  "_sre",       True),
        ("*SRE?",                 "_sre_q",     False),
        ("*ESR?",                 "_esr_q",     False),
        ("*STB?",                 "_stb_q",     False),
        ("*OPC",                  "_opc",       False),
        ("*OPC?",                 "_opc_q",     False),
        ("*TRG",                  "_trg",       False),
        ("*WAI",                  "_wai",       False),
        ("CONFigure:VOLTage:DC",  "_conf",      True),
        ("CONFigure?",            "_conf_q",    False),
        ("MEASure:VOLTage:DC?",   "_measure",   True),
        ("READ?",                 "_measure",   False),
        ("CURVe?",                "_curve",     False),
        ("SYSTem:ERRor?",         "_syst_err",  False),
        ("SYSTem:ERRor:NEXT?",    "_syst_err",  False),
        ("NEVER?",                "_never",     False),
    )

    def __init__(self):
        self._lock = threading.RLock()
        self._input = bytearray()
        self._output = []           # queued response messages, each a bytearray
        self._pending = None        # response units of the message being run
        self.errors = []            # (code, text), oldest first
        self.esr = 0
        self.ese = 0
        self.sre = 0
        self.triggers = 0
        self._reset_settings()

    def _reset_settings(self):
        self.configuration = ("DEF", "DEF")
        self.readings = 0

    # --- transport side -------------------------------------------------

    def write(self, data):
        """Feeds received bytes; every complete "\\n"-terminated message runs."""
        with self._lock:
            self._input += data
            while True:
                end = self._input.find(b"\n")
                if end < 0:
                    break
                message = bytes(self._input[:end])
                del self._input[: end + 1]
                self._run(message)
            if len(self._input) > MAX_MESSAGE:
                self._input.clear()
                self._error(-223)

    def end_message(self):
        """The transport marked the end of a message (VXI-11 END)."""
        with self._lock:
            if self._input:
                message = bytes(self._input)
                self._input.clear()
                self._run(message)

    def output_available(self):
        with self._lock:
            return bool(self._output)

    def take_output(self, max_bytes, term_char=None):
        """Up to max_bytes of the oldest response, stopping after term_char
        (an int) if given. Returns (data, end): end when the response's last
        byte was taken."""
        with self._lock:
            if not self._output:
                return b"", False
            message = self._output[0]
            size = min(max_bytes, len(message))
            if term_char is not None:
                stop = message.find(bytes([term_char]), 0, size)
                if stop >= 0:
                    size = stop + 1
            data = bytes(message[:size])
            del message[:size]
            end = not message
            if end:
                self._output.pop(0)
            return data, end

    def take_all_output(self):
        with self._lock:
            data = b"".join(self._output)
            self._output.clear()
            return data

    def device_clear(self):
        """Device clear: forgets unfinished input and unread output."""
        with self._lock:
            self._input.clear()
            self._output.clear()

    def trigger(self):
        with self._lock:
            self.triggers += 1

    @property
    def status_byte(self):
        with self._lock:
            stb = 0
            if self.errors:
                stb |= STB_EAV
            if self._output or self._pending:
                stb |= STB_MAV
            if self.esr & self.ese:
                stb |= STB_ESB
            if stb & self.sre & ~STB_MSS:
                stb |= STB_MSS
            return stb

    # --- parsing ----------------------------------------------------------

    def _run(self, message):
        self._pending = []
        for unit in message.decode("latin-1").split(";"):
            unit = unit.strip()
            if unit:
                self._run_unit(unit)
        units, self._pending = self._pending, None
        if units:
            self._output.append(bytearray(b";".join(units) + b"\n"))

    def _run_unit(self, unit):
        header, _, rest = unit.partition(" ")
        params = [p.strip() for p in rest.split(",")] if rest.strip() else []
        command = self._find(header)
        if command is None:
            self._error(-113)
            return
        method, takes_params = command
        if params and not takes_params:
            self._error(-108)
            return
        getattr(self, method)(params)

    def _find(self, header):
        parts = header.lstrip(":").upper().split(":")
        for pattern, method, takes_params in self.COMMANDS:
            mnemonics = pattern.split(":")
            if len(mnemonics) == len(parts) and all(
                _matches(m, p) for m, p in zip(mnemonics, parts)
            ):
                return method, takes_params
        return None

    def _answer(self, data):
        self._pending.append(data)

    def _error(self, code):
        if len(self.errors) >= ERROR_QUEUE_SIZE:
            self.errors[-1] = (-350, ERRORS[-350])
            return
        self.errors.append((code, ERRORS[code]))
        self.esr |= ESR_CME if -199 <= code <= -100 else ESR_EXE

    def _byte_parameter(self, params):
        if not params:
            self._error(-109)
            return None
        try:
            value = int(params[0])
        except ValueError:
            self._error(-104)
            return None
        if not 0 <= value <= 255:
            self._error(-222)
            return None
        return value

    # --- commands -----------------------------------------------------------

    def _idn(self, params):
        self._answer(IDN)

    def _rst(self, params):
        self._reset_settings()

    def _cls(self, params):
        self.errors.clear()
        self.esr = 0

    def _ese(self, params):
        value = self._byte_parameter(params)
        if value is not None:
            self.ese = value

    def _ese_q(self, params):
        self._answer(str(self.ese).encode())

    def _sre(self, params):
        value = self._byte_parameter(params)
        if value is not None:
            self.sre = value & ~STB_MSS

    def _sre_q(self, params):
        self._answer(str(self.sre).encode())

    def _esr_q(self, params):
        self._answer(str(self.esr).encode())
        self.esr = 0

    def _stb_q(self, params):
        self._answer(str(self.status_byte).encode())

    def _opc(self, params):
        self.esr |= ESR_OPC

    def _opc_q(self, params):
        self._answer(b"1")

    def _trg(self, params):
        self.triggers += 1

    def _wai(self, params):
        pass

    def _conf(self, params):
        range_, resolution = (params + ["DEF", "DEF"])[:2]
        self.configuration = (range_, resolution)

    def _conf_q(self, params):
        self._answer(('"VOLT:DC %s,%s"' % self.configuration).encode())

    def _measure(self, params):
        self._answer(reading(self.readings).encode())
        self.readings += 1

    def _curve(self, params):
        self._answer(CURVE_BLOCK)

    def _syst_err(self, params):
        code, text = self.errors.pop(0) if self.errors else NO_ERROR
        self._answer(format_error(code, text))

    def _never(self, params):
        pass


def _matches(mnemonic, part):
    """SCPI mnemonic match: the short form (its uppercase letters, plus a
    trailing '?') or the whole long form."""
    query = mnemonic.endswith("?")
    stem = mnemonic[:-1] if query else mnemonic
    short = "".join(c for c in stem if not c.islower()) + ("?" if query else "")
    return part == short or part == mnemonic.upper()
