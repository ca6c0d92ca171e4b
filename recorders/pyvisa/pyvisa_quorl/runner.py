"""The runner: records an unchanged program, as `python3 -m cProfile` profiles one.

The program sees its own arguments and sys.argv[0], its own standard output,
and the runner exits with the program's exit status (2 when the program
succeeded but its capture could not be written whole).
"""

import atexit
import os
import runpy
import sys
import traceback

from . import backend, session
from .capture import CaptureError

USAGE = ("usage: python3 -m pyvisa_quorl [-o CAPTURE] [--backend SPEC] [--keep BYTES] "
         "SCRIPT [ARGS...]\n"
         "       python3 -m pyvisa_quorl [-o CAPTURE] [--backend SPEC] [--keep BYTES] "
         "-m MODULE [ARGS...]\n")

HELP = USAGE + """
Runs a PyVISA program and records every VISA call it makes into CAPTURE
(default: quorl-capture.jsonl in the current folder), for quorl.

  -o CAPTURE      the capture file (a FIFO works, for a live view); a name
                  ending in .gz or .zst is written compressed
  --backend SPEC  the backend for resource managers that name none: @py, @ivi,
                  or a VISA library's path (default: PyVISA's own choice)
  --keep BYTES    buffers longer than BYTES keep only their first and last
                  halves (default 65536; 0 keeps everything up to 64 MiB)
  -m MODULE       run a module as a program, as python3 -m does
"""


class UsageError(Exception):
    pass


def parse(argv):
    """Options, then the program: (settings, kind, target, program arguments)."""
    options = {"capture": None, "backend": None, "keep": None}
    i = 0
    while i < len(argv):
        arg = argv[i]
        if arg in ("-h", "--help"):
            return options, "help", None, []
        name, value = None, None
        if arg.startswith("--") and "=" in arg:
            name, value = arg.split("=", 1)
        elif arg in ("-o", "--output", "--backend", "--keep", "-m"):
            name = arg
            if i + 1 >= len(argv):
                raise UsageError(f"{arg} needs a value")
            i += 1
            value = argv[i]
        elif arg == "--":
            i += 1
            break
        elif arg.startswith("-") and arg != "-":
            raise UsageError(f"unknown option {arg}")
        else:
            break
        if name == "-m":
            return options, "module", value, argv[i + 1:]
        key = {"-o": "capture", "--output": "capture", "--backend": "backend", "--keep": "keep"}.get(name)
        if key is None:
            raise UsageError(f"unknown option {name}")
        options[key] = value
        i += 1
    if i >= len(argv):
        raise UsageError("no program to run")
    return options, "script", argv[i], argv[i + 1:]


def _run(kind, target, arguments):
    if kind == "module":
        sys.argv = [target] + arguments
        runpy.run_module(target, run_name="__main__", alter_sys=True)
    else:
        sys.argv = [target] + arguments
        sys.path[0] = os.path.dirname(os.path.abspath(target))
        runpy.run_path(target, run_name="__main__")


def _exit_code(code) -> int:
    if code is None:
        return 0
    if isinstance(code, int):
        return code
    print(code, file=sys.stderr)  # as Python does with sys.exit("text")
    return 1


def main(argv) -> int:
    try:
        options, kind, target, arguments = parse(argv)
        if options["keep"] is not None:
            session.settings.keep = session.parse_keep(options["keep"], "--keep")
        if kind == "help":
            pass
        elif kind == "script" and not os.path.isfile(target):
            raise UsageError(f"cannot run {target}: no such file")
    except UsageError as e:
        sys.stderr.write(f"pyvisa_quorl: {e}\n{USAGE}")
        return 2
    except CaptureError as e:
        sys.stderr.write(f"pyvisa_quorl: {e}\n")
        return 2
    if kind == "help":
        sys.stdout.write(HELP)
        return 0
    session.settings.capture = options["capture"]
    session.settings.runner = True
    session.settings.backend = options["backend"]
    try:
        capture = session.capture()  # before the program runs, so a bad path stops here
    except CaptureError as e:
        sys.stderr.write(f"pyvisa_quorl: {e}\n")
        return 2
    backend.record_every_library()

    status = [0]

    def capture_lost():
        # Registered first, so it runs after the program's own exit handlers
        # (which may still close sessions and so write records).
        if capture.failed is not None and status[0] == 0:
            sys.stdout.flush()
            sys.stderr.flush()
            os._exit(2)

    atexit.register(capture_lost)
    try:
        _run(kind, target, arguments)
    except SystemExit as e:
        status[0] = _exit_code(e.code)
    except BaseException:
        traceback.print_exc()
        status[0] = 1
    return status[0]


def console_main() -> None:
    sys.exit(main(sys.argv[1:]))
