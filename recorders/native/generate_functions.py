"""Generates the recording library's VISA functions from record/visa-api.json.

    generate_functions.py TABLE FUNCTIONS_CPP FUNCTIONS_H EXPORTS_MAP PROTOTYPES_H

Every function of the table gets a C definition with visa.h's prototype that
records its input, calls the real library's function and records what it
wrote; the functions of HAND_WRITTEN get only their index here, their bodies
are written by hand. The variadic forms call the real library's va_list
forms. EXPORTS_MAP is the linker's version script: these names and nothing
else.
"""

import json
import sys

# Their bodies are in event_handlers.cpp: the handler is wrapped.
HAND_WRITTEN = {"viInstallHandler", "viUninstallHandler"}
STRING_CODES = {45, 46}
SIGNED = {"ViInt8", "ViInt16", "ViInt32", "ViInt64"}
REALS = {"ViReal32", "ViReal64"}
# Addresses with nothing typed behind them.
OPAQUE = {"ViAddr", "ViHndlr"}
BUFFER_TYPES = {"ViBuf", "ViPBuf", "ViConstBuf"}
STRING_BUFLEN = 256  # VI_FIND_BUFLEN: a character array without a count


class TableError(Exception):
    pass


def is_buffer(p, t):
    return ("count" in p or "filled" in p or p["type"] in BUFFER_TYPES
            or (t.get("to") is not None and p["type"] == "ViA" + t["to"][2:]))


def is_void(name):
    return name.startswith(("viPeek", "viPoke"))


def va_list_form(name):
    return "viV" + name[2:]


def c_params(function):
    out = []
    for p in function["params"]:
        if p["type"] == "...":
            out.append("...")
        else:
            out.append(f'{p["type"]} {p["name"]}')
    return ", ".join(out)


def scalar(line, name, tname, types, expr):
    """A statement recording expr, a value of type tname."""
    t = types[tname]
    if tname in SIGNED:
        return f'{line}.Signed("{name}", {t["code"]}, {t["size"]}, static_cast<std::int64_t>({expr}));'
    if tname in REALS:
        return f'{line}.Real("{name}", {t["code"]}, {t["size"]}, static_cast<double>({expr}));'
    if tname in OPAQUE or (t.get("to") is not None):
        return f'{line}.Address("{name}", {t["code"]}, reinterpret_cast<const void*>({expr}));'
    if t["size"] not in (1, 2, 4, 8):
        raise TableError(f"{tname}: no integer form of size {t['size']}")
    return f'{line}.Unsigned("{name}", {t["code"]}, {t["size"]}, static_cast<std::uint64_t>({expr}));'


def count_expr(function, p, types):
    """The buffer's length in elements, from its count parameter."""
    names = {q["name"]: q for q in function["params"]}
    source = names.get(p["count"])
    if source is None:
        raise TableError(f'{function["name"]}: {p["name"]} counts by unknown {p["count"]}')
    return f'Elements({p["count"]})'


def generate(table):
    types = {t["type"]: t for t in table["types"]}
    functions = table["functions"]
    by_name = {f["name"]: f for f in functions}
    body = []
    index = []
    for number, f in enumerate(functions):
        index.append(f'  k_{f["name"]} = {number},')
    for f in functions:
        name = f["name"]
        if name in HAND_WRITTEN:
            continue
        params = f["params"]
        variadic = params and params[-1]["type"] == "..."
        real_name = name
        if variadic:
            real_name = va_list_form(name)
            if real_name not in by_name:
                raise TableError(f"{name}: no {real_name} in the table")
        void = is_void(name)
        ret = "void" if void else "ViStatus"
        fid = int(f["id"], 16)
        real_params = [p for p in by_name[real_name]["params"]]
        real_type = ", ".join(p["type"] for p in real_params)
        lines = []
        lines.append(f'extern "C" QUORL_VISA_EXPORT {ret} {name}({c_params(f)}) {{')
        lines.append(f'  using Real = {ret} (*)({real_type});')
        lines.append(f'  const auto real = reinterpret_cast<Real>(RealFunction(k_{real_name}));')
        lines.append(f'  CallRecord call({fid}, "{name}");')
        # Input record.
        lines.append('  if (call.On()) {')
        lines.append('    RecordLine& in = call.Values();')
        filled_params = {p["filled"] for p in params if "filled" in p}
        for p in params:
            pname, ptype = p["name"], p["type"]
            if ptype == "...":
                lines.append(f'    in.Bytes("...", {types["..."]["code"]}, nullptr, 0);')
                continue
            t = types[ptype]
            if ptype == "ViVAList":
                # A va_list parameter is the address of its argument area.
                lines.append(f'    in.Address("{pname}", {t["code"]}, static_cast<const void*>({pname}));')
                continue
            buffer = is_buffer(p, t)
            element = types[t["to"]]["size"] if buffer and t.get("to") in types else 1
            if p["dir"] == "in":
                if buffer:
                    lines.append(f'    in.Address("{pname}", {t["code"]}, {pname});')
                    if "count" in p:
                        lines.append(f'    if ({pname} != nullptr) in.Data("*{pname}", {t["code"]}, {pname}, Bytes({count_expr(f, p, types)}, {element}), {element}, KeepBytes());')
                    else:
                        lines.append(f'    if ({pname} != nullptr) in.Data("*{pname}", {t["code"]}, {pname}, std::strlen(reinterpret_cast<const char*>({pname})), 1, KeepBytes());')
                elif t["code"] in STRING_CODES:
                    lines.append(f'    if ({pname} == nullptr) in.Address("{pname}", 14, nullptr);')
                    lines.append(f'    else in.Data("{pname}", {t["code"]}, {pname}, std::strlen({pname}), 1, 0);')
                else:
                    lines.append('    ' + scalar("in", pname, ptype, types, pname))
            else:
                lines.append(f'    in.Address("{pname}", {t["code"]}, {pname});')
        lines.append('    call.In();')
        lines.append('  }')
        # The real call; a filled count the program leaves null is taken
        # into a local, so that the buffer's data can still be recorded.
        args = []
        for p in params:
            if p["type"] == "...":
                continue
            if p["name"] in filled_params:
                inner = types[p["type"]]["to"]
                lines.append(f'  {inner} {p["name"]}Local = 0;')
                lines.append(f'  {p["type"]} {p["name"]}Used = {p["name"]} != nullptr ? {p["name"]} : &{p["name"]}Local;')
                args.append(f'{p["name"]}Used')
            else:
                args.append(p["name"])
        if variadic:
            lines.append('  va_list arguments;')
            lines.append(f'  va_start(arguments, {params[-2]["name"]});')
            args.append("arguments")
        call_expr = f'real({", ".join(args)})'
        if void:
            lines.append(f'  if (real != nullptr) {call_expr};')
            lines.append(f'  else MissingStatus(k_{real_name});')
        else:
            lines.append(f'  const ViStatus returned = real != nullptr ? {call_expr} : MissingStatus(k_{real_name});')
        if variadic:
            lines.append('  va_end(arguments);')
        # Output record.
        outputs = []
        indent = '      ' if not void else '    '
        for p in params:
            pname, ptype = p["name"], p["type"]
            if ptype in ("...", "ViVAList") or p["dir"] == "in":
                continue
            t = types[ptype]
            buffer = is_buffer(p, t)
            element = types[t["to"]]["size"] if buffer and t.get("to") in types else 1
            if buffer:
                if "filled" in p:
                    length = f'std::min<std::size_t>(Bytes(*{p["filled"]}Used, {element}), Bytes({count_expr(f, p, types)}, {element}))'
                elif "count" in p:
                    if "Async" in name:
                        continue  # filled later, by the asynchronous operation
                    length = f'Bytes({count_expr(f, p, types)}, {element})'
                elif t.get("to") == "ViChar":
                    length = f'StringBytes({pname}, {STRING_BUFLEN})'
                else:
                    length = f'std::strlen(reinterpret_cast<const char*>({pname}))'
                outputs.append(f'{indent}if ({pname} != nullptr) out.Data("*{pname}", {t["code"]}, {pname}, {length}, {element}, KeepBytes());')
            elif ptype == "ViPAttrState":
                attr = next(q["name"] for q in params if q["type"] == "ViAttr")
                outputs.append(f'{indent}if ({pname} != nullptr) AttributeValue(out, "*{pname}", {attr}, {pname});')
            else:
                inner = t.get("to")
                if inner is None:
                    raise TableError(f"{name}: {pname} is written but has no type behind it")
                outputs.append(f'{indent}if ({pname} != nullptr) ' + scalar("out", "*" + pname, inner, types, f'*{pname}'))
        # Output record: what the call wrote, unless it failed, then the status.
        lines.append('  if (call.On()) {')
        if outputs:
            lines.append('    RecordLine& out = call.Values();')
            if not void:
                lines.append('    if (returned >= 0) {')
            lines.extend(outputs)
            if not void:
                lines.append('    }')
        if not void:
            lines.append('    call.Status(returned);')
        else:
            lines.append('    call.Out(-1);')
        lines.append('  }')
        if not void:
            lines.append('  return returned;')
        lines.append('}')
        body.append("\n".join(lines))

    attributes = sorted((int(a["id"], 16), a["type"]) for a in table["attributes"])
    attr_rows = []
    for code, tname in attributes:
        t = types[tname]
        kind = ("kString" if t["code"] in STRING_CODES else "kSigned" if tname in SIGNED
                else "kReal" if tname in REALS else "kAddress" if (tname in OPAQUE or t.get("to")) else "kUnsigned")
        attr_rows.append(f'    {{0x{code:08X}u, {t["code"]:2d}, {t["size"]}, AttributeKind::{kind}}},  // {tname}')

    cpp = f'''// Generated by recorders/native/generate_functions.py from recorders/visa-api.json: do not edit.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "recorders/native/call_record.h"
#include "recorders/native/visa_functions.h"
#include "recorders/native/visa_prototypes.h"

namespace quorl_record {{

const AttributeType kAttributeTypes[] = {{
{chr(10).join(attr_rows)}
}};
const std::size_t kAttributeTypeCount = sizeof kAttributeTypes / sizeof kAttributeTypes[0];

const char* const kFunctionNames[kFunctionCount] = {{
{chr(10).join(f'    "{f["name"]}",' for f in functions)}
}};

}}  // namespace quorl_record

using namespace quorl_record;

{(chr(10) + chr(10)).join(body)}
'''
    header = f'''// Generated by recorders/native/generate_functions.py from recorders/visa-api.json: do not edit.
#ifndef QUORL_RECORD_NATIVE_VISA_FUNCTIONS_H
#define QUORL_RECORD_NATIVE_VISA_FUNCTIONS_H

#include <cstddef>

namespace quorl_record {{

// Each VISA function's place in the table, which is also its place in the
// table of the real library's addresses.
enum FunctionIndex : std::size_t {{
{chr(10).join(index)}
}};
constexpr std::size_t kFunctionCount = {len(functions)};
extern const char* const kFunctionNames[kFunctionCount];

}}  // namespace quorl_record

#endif
'''
    prototypes = "\n".join(
        f'{"void" if is_void(f["name"]) else "ViStatus"} {f["name"]}({c_params(f)});' for f in functions)
    prototypes_h = f'''/* Generated by recorders/native/generate_functions.py from recorders/visa-api.json: do not edit. */
/* The VISA functions' prototypes, as visa.h declares them in a 64-bit program. */
#ifndef QUORL_RECORD_NATIVE_VISA_PROTOTYPES_H
#define QUORL_RECORD_NATIVE_VISA_PROTOTYPES_H

#include "recorders/native/visa_types.h"

#ifdef __cplusplus
extern "C" {{
#endif

{prototypes}

#ifdef __cplusplus
}}
#endif

#endif
'''
    exports = "{\n  global:\n" + "".join(f'    {f["name"]};\n' for f in functions) + "  local:\n    *;\n};\n"
    return cpp, header, exports, prototypes_h


def main(argv):
    if len(argv) != 6:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        table = json.load(f)
    try:
        outputs = generate(table)
    except (TableError, KeyError, StopIteration) as e:
        sys.stderr.write(f"generate_functions.py: {argv[1]}: {e!r}\n")
        return 1
    for path, text in zip(argv[2:], outputs):
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
