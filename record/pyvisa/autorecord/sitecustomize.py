"""Records every PyVISA program that Python runs while QUORL_CAPTURE is set,
as `python3 -m pyvisa_quorl` would, for `quorl record -- python3 SCRIPT`:
once the program imports pyvisa, every VISA library it opens is recorded
(but for the backends QUORL_PYVISA_SKIP names, which another recorder
records); with QUORL_PYVISA_CTYPES_LIBRARY, PyVISA's ctypes backend loads
that recording VISA library. The sitecustomize that this one stands before
still runs.
"""

import importlib.abc
import importlib.util
import os
import sys

_HERE = os.path.dirname(os.path.abspath(__file__))
_TARGET = "pyvisa.highlevel"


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


class _RecordWhenImported(importlib.abc.MetaPathFinder):
    """Waits for pyvisa.highlevel, then lets it load and hooks the recorder in."""

    def find_spec(self, name, path, target=None):
        if name != _TARGET:
            return None
        sys.meta_path.remove(self)
        spec = importlib.util.find_spec(name)
        if spec is None or spec.loader is None:
            return spec
        loader = spec.loader
        original = loader.exec_module

        def exec_module(module):
            original(module)
            from pyvisa_quorl import backend, ctypes_backend
            backend.record_every_library()
            recording = os.environ.get("QUORL_PYVISA_CTYPES_LIBRARY")
            if recording:
                ctypes_backend.load_recording_library(recording)

        loader.exec_module = exec_module
        return spec


try:
    _run_next_sitecustomize()
except Exception:  # the other one's failure is not ours to report
    pass

if os.environ.get("QUORL_CAPTURE"):
    sys.meta_path.insert(0, _RecordWhenImported())
