"""Checks of recorders/visa-api.json, the VISA C API table every recorder reads.

The table is checked on its own (each check returns the faults it finds, and
the same checks are run on broken copies to show that they find them), against
the plug-in's type code classes in plugins/visa/format/type_code_table.cpp, against the
example capture, and against PyVISA as Debian installs it.

Run with /usr/bin/python3 -m pytest tests/recorders/test_visa_api.py
"""

import copy
import ctypes
import json
import re
from pathlib import Path

import pytest
from pyvisa import attributes as pyvisa_attributes
from pyvisa import constants as pyvisa_constants
from pyvisa.ctwrapper import functions as pyvisa_functions
from pyvisa.ctwrapper import types as pyvisa_types

ROOT = Path(__file__).resolve().parents[2]
TABLE = ROOT / "recorders" / "visa-api.json"
TYPE_CODE_TABLE = ROOT / "plugins" / "visa" / "format" / "type_code_table.cpp"
EXAMPLES_README = ROOT / "examples" / "README.md"
EXAMPLE_CAPTURE = ROOT / "examples" / "visa-session.jsonl"

# The identifiers that captures already use; they never change.
KEPT_IDS = {
    "viOpenDefaultRM": 0x0100, "viOpen":         0x0101, "viRead":         0x0102,
    "viWrite":         0x0103, "viClose":        0x0104, "viFindRsrc":     0x0105,
    "viFindNext":      0x0106, "viSetAttribute": 0x0107, "viGetAttribute": 0x0108,
    "viReadSTB":       0x0109, "viEnableEvent":  0x010A, "viDisableEvent": 0x010B,
    "viWaitOnEvent":   0x010C, "viIn16":         0x010D, "viIn64":         0x010E,
    "viMoveIn32":      0x010F,
}
# 0x63xx opens an indentation level of 1 instead of 2; 0x7xxx is a backend's own.
AVOIDED_ID_RANGES = [(0x6300, 0x63FF), (0x7000, 0x7FFF)]
DIRECTIONS = {"in", "out", "inout"}

# Pointer types with nothing typed behind them: an opaque address, a handler
# and a va_list are recorded as addresses only.
OPAQUE_ADDRESSES = {"ViAddr", "ViHndlr", "ViVAList"}
# The types that stand for variable arguments rather than one value.
VARIADIC = {"...", "ViVAList"}

# Sizes in a 64-bit program by the scalar class of a code; a class missing
# here (kNone) says nothing about the size.
CLASS_SIZES = {
    "kUnsignedBySize": {2, 4}, "kSignedBySize": {2, 4},
    "kUnsigned16": {2}, "kSigned16": {2}, "kPlainSigned16": {2},
    "kUnsigned8": {1}, "kSigned8": {1}, "kCharacter": {1},
    "kReal": {4, 8}, "kBoolean": {2},
    "kStatus": {4}, "kVersion": {4}, "kAttrOrEvent": {4}, "kHandle": {4},
    "kUnsigned64": {8}, "kSigned64": {8},
    "kPointer": {8}, "kString": {8},
}
# A type with one of these classes is an address and says what lies behind it.
ADDRESS_CLASSES = {"kPointer", "kString"}


def load_table():
    return json.loads(TABLE.read_text())


def load_code_classes():
    """{code: (scalar class, array class)} from the plug-in's C++ table."""
    row = re.compile(r"\{EScalarClass::(\w+),\s*EArrayClass::(\w+),\s*EDumpLayout::\w+\s*\},\s*//\s*(\d+)")
    classes = {int(m[3]): (m[1], m[2]) for m in row.finditer(TYPE_CODE_TABLE.read_text())}
    assert sorted(classes) == list(range(1, 99)), "type_code_table.cpp rows not read"
    return classes


@pytest.fixture(scope="module")
def api():
    return load_table()


@pytest.fixture(scope="module")
def code_classes():
    return load_code_classes()


def types_by_name(api):
    return {t["type"]: t for t in api["types"]}


# ---------------------------------------------------------------------------
# The table's own consistency. Each check returns a list of faults.

def unique_faults(api):
    faults = []
    keys = [("types", "type"), ("functions", "name"), ("functions", "id"),
            ("attributes", "name"), ("attributes", "id")]
    for section, key in keys:
        seen = set()
        for row in api[section]:
            value = row[key].upper() if key == "id" else row[key]
            if value in seen:
                faults.append(f"{section}: {key} {row[key]} twice")
            seen.add(value)
    return faults


def id_faults(api):
    faults = []
    ids = {}
    for function in api["functions"]:
        text = function["id"]
        if not re.fullmatch(r"0x[0-9A-F]{4}", text):
            faults.append(f"{function['name']}: id {text} is not 0x and 4 hex digits")
            continue
        value = int(text, 16)
        ids[function["name"]] = value
        if value < 0x0100:
            faults.append(f"{function['name']}: id {text} below 0x0100")
        for low, high in AVOIDED_ID_RANGES:
            if low <= value <= high:
                faults.append(f"{function['name']}: id {text} in {low:#06x}..{high:#06x}")
    for name, value in KEPT_IDS.items():
        if ids.get(name) != value:
            faults.append(f"{name}: id must stay {value:#06x}")
    for attribute in api["attributes"]:
        if not re.fullmatch(r"0x[0-9A-F]{8}", attribute["id"]):
            faults.append(f"{attribute['name']}: id {attribute['id']} is not 0x and 8 hex digits")
    return faults


def type_reference_faults(api):
    faults = []
    known = types_by_name(api)
    for t in api["types"]:
        if "to" in t and t["to"] not in known:
            faults.append(f"type {t['type']}: to {t['to']} is not a type")
    for function in api["functions"]:
        for param in function["params"]:
            if param["type"] not in known:
                faults.append(f"{function['name']}.{param['name']}: type {param['type']} unknown")
    for attribute in api["attributes"]:
        if attribute["type"] not in known:
            faults.append(f"{attribute['name']}: type {attribute['type']} unknown")
    return faults


def param_faults(api):
    faults = []
    known = types_by_name(api)
    for function in api["functions"]:
        params = {p["name"]: p for p in function["params"]}
        where = function["name"]
        if len(params) != len(function["params"]):
            faults.append(f"{where}: a parameter name twice")
        for param in function["params"]:
            name = f"{where}.{param['name']}"
            ptype = known.get(param["type"], {})
            if param.get("dir") not in DIRECTIONS:
                faults.append(f"{name}: dir {param.get('dir')!r}")
            if param["dir"] != "in" and "to" not in ptype and param["type"] not in VARIADIC:
                faults.append(f"{name}: written by the call but {param['type']} is no pointer")
            if ("count" in param or "filled" in param) and "to" not in ptype:
                faults.append(f"{name}: count or filled on {param['type']}, which is no buffer")
            if "count" in param:
                count = params.get(param["count"])
                if count is None:
                    faults.append(f"{name}: count {param['count']} is no parameter")
                elif count["dir"] != "in" or "to" in known.get(count["type"], {}):
                    faults.append(f"{name}: count {param['count']} is not a value passed in")
            if "filled" in param:
                filled = params.get(param["filled"])
                if param["dir"] == "in":
                    faults.append(f"{name}: filled on a buffer the call only reads")
                if filled is None:
                    faults.append(f"{name}: filled {param['filled']} is no parameter")
                elif filled["dir"] != "out" or "to" not in known.get(filled["type"], {}):
                    faults.append(f"{name}: filled {param['filled']} is not written by the call")
    return faults


def size_faults(api, code_classes):
    faults = []
    for t in api["types"]:
        if t["code"] not in code_classes:
            faults.append(f"{t['type']}: code {t['code']} outside 1..98")
            continue
        scalar, _ = code_classes[t["code"]]
        sizes = CLASS_SIZES.get(scalar)
        if sizes is not None and t["size"] not in sizes:
            faults.append(f"{t['type']}: {t['size']} bytes, code {t['code']} ({scalar}) has {sorted(sizes)}")
        if scalar in ADDRESS_CLASSES and "to" not in t and t["type"] not in OPAQUE_ADDRESSES:
            faults.append(f"{t['type']}: an address type without to")
        if "to" in t and scalar not in ADDRESS_CLASSES:
            faults.append(f"{t['type']}: to on code {t['code']} ({scalar}), which is no address")
    return faults


CHECKS = [unique_faults, id_faults, type_reference_faults, param_faults]


@pytest.mark.parametrize("check", CHECKS, ids=lambda c: c.__name__)
def test_table_is_consistent(api, check):
    assert check(api) == []


def test_sizes_fit_the_codes(api, code_classes):
    assert size_faults(api, code_classes) == []


def function(api, name):
    return next(f for f in api["functions"] if f["name"] == name)


def param(api, function_name, param_name):
    return next(p for p in function(api, function_name)["params"] if p["name"] == param_name)


def attribute(api, name):
    return next(a for a in api["attributes"] if a["name"] == name)


def type_row(api, name):
    return types_by_name(api)[name]


# Each breakage is made on a copy of the real table and must be reported by
# the named check; this keeps the checks above from passing vacuously.
BREAKAGES = [
    ("function id twice", unique_faults,
     lambda api: function(api, "viClear").update(id=function(api, "viFlush")["id"])),
    ("attribute code twice", unique_faults,
     lambda api: attribute(api, "VI_ATTR_TERMCHAR").update(id="0x3FFF001A")),
    ("kept id moved", id_faults, lambda api: function(api, "viMoveIn32").update(id="0x0170")),
    ("id in 0x63xx", id_faults, lambda api: function(api, "viClear").update(id="0x6310")),
    ("id in a backend's range", id_faults, lambda api: function(api, "viClear").update(id="0x7001")),
    ("id in lower case", id_faults, lambda api: function(api, "viClear").update(id="0x01a0")),
    ("unknown parameter type", type_reference_faults,
     lambda api: param(api, "viRead", "cnt").update(type="ViUint32")),
    ("unknown attribute type", type_reference_faults,
     lambda api: attribute(api, "VI_ATTR_GPIB_RECV_CIC_STATE").update(type="ViBool")),
    ("to names no type", type_reference_faults,
     lambda api: type_row(api, "ViPSession").update(to="ViSessions")),
    ("count names no parameter", param_faults,
     lambda api: param(api, "viWrite", "buf").update(count="count")),
    ("filled names no parameter", param_faults,
     lambda api: param(api, "viRead", "buf").update(filled="retCount")),
    ("count is a pointer", param_faults,
     lambda api: param(api, "viRead", "buf").update(count="retCnt")),
    ("filled on an in-buffer", param_faults,
     lambda api: param(api, "viWrite", "buf").update(filled="retCnt")),
    ("bad direction", param_faults, lambda api: param(api, "viWrite", "cnt").update(dir="input")),
    ("out through a value", param_faults, lambda api: param(api, "viWrite", "cnt").update(dir="out")),
    ("session 8 bytes", size_faults, lambda api: type_row(api, "ViSession").update(size=8)),
    ("attribute state 4 bytes", size_faults, lambda api: type_row(api, "ViAttrState").update(size=4)),
    ("pointer without to", size_faults, lambda api: type_row(api, "ViPUInt16").pop("to")),
    ("to on a value", size_faults, lambda api: type_row(api, "ViUInt16").update(to="ViUInt8")),
]


@pytest.mark.parametrize("check, breakage", [(b[1], b[2]) for b in BREAKAGES],
                         ids=[b[0] for b in BREAKAGES])
def test_checks_find_breakage(api, code_classes, check, breakage):
    broken = copy.deepcopy(api)
    breakage(broken)
    faults = check(broken, code_classes) if check is size_faults else check(broken)
    assert faults, "the breakage went unnoticed"


# ---------------------------------------------------------------------------
# The buffers' counts, where a recorder takes its lengths from.

@pytest.mark.parametrize("name, buf, count, filled", [
    ("viRead",         "buf",    "cnt",     "retCnt"),
    ("viBufRead",      "buf",    "cnt",     "retCnt"),
    ("viWrite",        "buf",    "cnt",     None),
    ("viGpibCommand",  "cmd",    "cnt",     None),
    ("viMoveIn32",     "buf32",  "length",  None),
    ("viMoveOut64Ex",  "buf64",  "length",  None),
    ("viUsbControlIn", "buf",    "wLength", "retCnt"),
    ("viFindRsrc",     "desc",   None,      None),
    ("viStatusDesc",   "desc",   None,      None),
    ("viSPrintf",      "buf",    None,      None),
])
def test_buffer_lengths(api, name, buf, count, filled):
    row = param(api, name, buf)
    assert (row.get("count"), row.get("filled")) == (count, filled)


# ---------------------------------------------------------------------------
# Agreement with the documentation and the example capture.

# The README describes a 32-bit program; these types widen in a 64-bit one.
README_32_BIT_CODES = {"ViAttrState": 31, "ViBusAddress": 1, "ViBusSize": 1}


def readme_type_codes():
    """{type: code} from examples/README.md's table of type codes."""
    codes = {}
    for line in EXAMPLES_README.read_text().splitlines():
        cells = [c.strip() for c in line.split("|")]
        if len(cells) < 4 or not cells[1].startswith("`"):
            continue
        names = re.findall(r"`([^`]+)`", cells[1])
        numbers = [int(n) for n in re.findall(r"\d+", cells[2])]
        if not numbers:
            continue
        # "`ViReal32` / `ViPReal32` | 17 / 18": one code per name in order.
        for i, name in enumerate(names):
            if re.fullmatch(r"Vi\w+|\.\.\.", name):
                codes[name] = numbers[i] if len(numbers) == len(names) else numbers[0]
    return codes


def test_codes_agree_with_examples_readme(api):
    readme = readme_type_codes()
    ours = {t["type"]: t["code"] for t in api["types"]}
    assert len(readme) > 40, "README table not read"
    differ = {name: (code, ours.get(name)) for name, code in readme.items() if ours.get(name) != code}
    assert differ == {name: (code, 95) for name, code in README_32_BIT_CODES.items()}


def test_example_capture_ids(api):
    ids = {f["name"]: int(f["id"], 16) for f in api["functions"]}
    lines = EXAMPLE_CAPTURE.read_text().splitlines()[1:]
    records = [json.loads(line) for line in lines if line.strip()]
    assert records
    assert {(r["function"], ids.get(r["function"])) for r in records} == \
           {(r["function"], r["id"]) for r in records}


# ---------------------------------------------------------------------------
# Agreement with PyVISA (Debian's python3-pyvisa).


# PyVISA declares these 32 bits wide; visa.h makes them 64-bit in a 64-bit
# program.
PYVISA_32_BIT = {"ViBusAddress", "ViBusSize", "ViAttrState"}

# PyVISA's misspellings of VISA types. ViBusSize64 is PyVISA's name for the
# 64-bit ViBusSize, which a 64-bit visa.h calls plain ViBusSize.
MENDED_SPELLINGS = {"ViUint32": "ViUInt32", "ViBool": "ViBoolean", "ViBusSize64": "ViBusSize"}

# Where PyVISA's attribute table disagrees with visa.h in a 64-bit program:
# {name: (PyVISA's code, PyVISA's type)}. Each entry is checked to be still
# true, so one that PyVISA mends shows up here.
PYVISA_ATTRIBUTE_FAULTS = {
    # The code of VI_ATTR_WIN_SIZE_32, given the 64-bit type.
    "VI_ATTR_WIN_SIZE":      (0x3FFF009A, "ViBusSize64"),
    # visa.h's types are ViAddr and ViBusAddress; PyVISA's have the same size.
    "VI_ATTR_USER_DATA":     (0x3FFF000A, "ViUInt64"),
    "VI_ATTR_WIN_BASE_ADDR": (0x3FFF009B, "ViBusAddress64"),
    "VI_ATTR_MEM_BASE":      (0x3FFF00D0, "ViBusAddress64"),
    # The 64-bit codes, read into 4 bytes.
    "VI_ATTR_RET_COUNT":     (0x3FFF4028, "ViUInt32"),
    **{f"VI_ATTR_PXI_MEM_BASE_BAR{i}": (0x3FFF0228 + i, "ViUInt32") for i in range(5)},
    **{f"VI_ATTR_PXI_MEM_SIZE_BAR{i}": (0x3FFF0238 + i, "ViUInt32") for i in range(5)},
}
# The constants behind the first entry above.
PYVISA_CONSTANT_FAULTS = {"VI_ATTR_WIN_SIZE": 0x3FFF009A}


class SignatureRecorder:
    """A stand-in for the ctypes library: remembers each function's argtypes."""

    class Function:
        argtypes = None
        restype = None
        errcheck = None

    def __init__(self):
        self.functions = {}

    def __getattr__(self, name):
        if not name.startswith("vi"):
            raise AttributeError(name)
        return self.functions.setdefault(name, SignatureRecorder.Function())


@pytest.fixture(scope="module")
def pyvisa_signatures():
    library = SignatureRecorder()
    pyvisa_functions.set_signatures(library)
    with pyvisa_functions.set_user_handle_type(library, None):
        pass
    signatures = {name: f.argtypes for name, f in library.functions.items()}
    assert len(signatures) > 80, "PyVISA declared fewer functions than expected"
    return signatures


def ctypes_size(ctype):
    """The size of one of PyVISA's types, or None for its string classes."""
    try:
        return ctypes.sizeof(ctype)
    except TypeError:
        return None


@pytest.fixture(scope="module", autouse=True)
def sixty_four_bit():
    if ctypes.sizeof(ctypes.c_void_p) != 8:
        pytest.skip("the table's sizes are those of a 64-bit program")


def test_pyvisa_32_bit_types_are_as_listed():
    # If PyVISA widens one of these, its entry must go.
    assert {name: ctypes_size(getattr(pyvisa_types, name)) for name in PYVISA_32_BIT} == \
           {name: 4 for name in PYVISA_32_BIT}


def test_pyvisa_functions(api, pyvisa_signatures):
    ours = {f["name"]: f for f in api["functions"]}
    sizes = {t["type"]: t["size"] for t in api["types"]}
    missing = sorted(set(pyvisa_signatures) - set(ours))
    assert missing == []
    faults = []
    for name, argtypes in sorted(pyvisa_signatures.items()):
        params = ours[name]["params"]
        if len(params) != len(argtypes):
            faults.append(f"{name}: {len(params)} parameters, PyVISA {len(argtypes)}")
            continue
        for p, ctype in zip(params, argtypes):
            theirs = ctypes_size(ctype)
            if theirs is None or theirs == sizes[p["type"]]:
                continue
            if p["type"] in PYVISA_32_BIT and theirs == 4:
                continue
            faults.append(f"{name}.{p['name']}: {p['type']} {sizes[p['type']]} bytes, PyVISA {theirs}")
    assert faults == []


def pyvisa_attribute_rows():
    return sorted((a.visa_name, a.attribute_id & 0xFFFFFFFF, a.visa_type)
                  for a in pyvisa_attributes.AttributesByID.values())


@pytest.mark.parametrize("name, code, visa_type", pyvisa_attribute_rows(),
                         ids=[row[0] for row in pyvisa_attribute_rows()])
def test_pyvisa_attribute(api, name, code, visa_type):
    ours = {a["name"]: a for a in api["attributes"]}
    assert name in ours
    mended = MENDED_SPELLINGS.get(visa_type, visa_type)
    agrees = (int(ours[name]["id"], 16), ours[name]["type"]) == (code, mended)
    if name in PYVISA_ATTRIBUTE_FAULTS:
        assert (code, visa_type) == PYVISA_ATTRIBUTE_FAULTS[name]
        assert not agrees, "PyVISA agrees now: drop the entry"
    else:
        assert (int(ours[name]["id"], 16), ours[name]["type"]) == (code, mended)


def test_pyvisa_misspellings_are_used():
    # A mended spelling that PyVISA no longer uses is dead weight.
    used = {a.visa_type for a in pyvisa_attributes.AttributesByID.values()}
    assert set(MENDED_SPELLINGS) <= used


def pyvisa_attribute_constants():
    return {name: getattr(pyvisa_constants, name) & 0xFFFFFFFF
            for name in dir(pyvisa_constants) if name.startswith("VI_ATTR_")}


def test_pyvisa_constants(api):
    constants = pyvisa_attribute_constants()
    differ = {a["name"]: constants[a["name"]] for a in api["attributes"]
              if a["name"] in constants and constants[a["name"]] != int(a["id"], 16)}
    assert differ == PYVISA_CONSTANT_FAULTS
    # Every code PyVISA knows, under whichever of its names, has a row.
    codes = {int(a["id"], 16) for a in api["attributes"]}
    assert sorted(name for name, code in constants.items() if code not in codes) == []
