"""Records every PyVISA program that Python runs while QUORL_CAPTURE is set,
as `python3 -m pyvisa_quorl` would, for `quorl record -- python3 SCRIPT`:
once the program imports pyvisa, every VISA library it opens is recorded
(but for the backends QUORL_PYVISA_SKIP names, which another recorder
records); with QUORL_PYVISA_CTYPES_LIBRARY, PyVISA's ctypes backend loads
that recording VISA library. With QUORL_REPLAY, for `quorl replay`, every
library it opens answers from that capture instead (pyvisa_quorl.replay).
The sitecustomize that this one stands before
still runs.
"""

import importlib.abc
import importlib.util
import os
import sys

_HERE = os.path.dirname(os.path.abspath(__file__))
_PYVISA = "pyvisa.highlevel"
_RECORDER = "pyvisa_quorl.backend"


def _run_next_sitecustomize():
    """The sitecustomize further along the path (Debian's), as if this one were not there."""
    for entry in sys.path:
        if not entry or os.path.abspath(entry) == _HERE:
            continue
        path = os.path.join(entry, "sitecustomize.py")
        if os.path.isfile(path):
            spec = importlib.util.spec_from_file_location("_quorl_next_sitecustomize", path)
            if spec and spec.loader:
                spec.loader.exec_module(importlib.util.module_from_spec(spec))
            return


def _start_recording():
    if os.environ.get("QUORL_REPLAY"):
        from pyvisa_quorl import replay
        replay.start()
        return
    from pyvisa_quorl import backend, ctypes_backend
    backend.record_every_library()
    recording = os.environ.get("QUORL_PYVISA_CTYPES_LIBRARY")
    if recording:
        ctypes_backend.load_recording_library(recording)


class _RecordWhenImported(importlib.abc.MetaPathFinder):
    """Waits for pyvisa.highlevel, lets it load and hooks the recorder in;
    when it is the recorder's own import of PyVISA (a program that imports
    pyvisa_quorl first), once the recorder has loaded."""

    def __init__(self):
        self.waiting = {_PYVISA, _RECORDER}
        self.deferred = False

    def find_spec(self, name, path, target=None):
        if name not in self.waiting:
            return None
        self.waiting.discard(name)
        if not self.waiting:
            sys.meta_path.remove(self)
        spec = importlib.util.find_spec(name)
        if spec is None or spec.loader is None:
            return spec
        original = spec.loader.exec_module

        def exec_module(module):
            original(module)
            if name == _PYVISA:
                if _RECORDER in sys.modules:  # being imported: not ready
                    self.deferred = True
                else:
                    _start_recording()
            elif self.deferred:
                _start_recording()

        spec.loader.exec_module = exec_module
        return spec


try:
    _run_next_sitecustomize()
except Exception:  # the other one's failure is not ours to report
    pass

if os.environ.get("QUORL_CAPTURE") or os.environ.get("QUORL_REPLAY"):
    sys.meta_path.insert(0, _RecordWhenImported())
