"""PyVISA's ctypes backend (@ivi) loading the recording VISA library.

PyVISA finds a vendor's library by its full path (its own find_library
takes it from the loader's cache) and loads it with ctypes, which the
library path cannot redirect. Under `quorl record` (QUORL_PYVISA_CTYPES_LIBRARY
names the recording libvisa.so.0) the backend loads the recording library
instead, which passes every call on to the library the program asked for
(QUORL_VISA_LIBRARY): each call is recorded by the library, once.
"""

import os


def _same_file(a: str, b: str) -> bool:
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


def load_recording_library(recording: str) -> None:
    """Makes the ctypes backend open recording for whatever path it opens."""
    from pyvisa.ctwrapper import highlevel as ctypes_highlevel

    original = ctypes_highlevel.Library
    if getattr(original, "_quorl_recording", False):
        return

    def load(path, *args, **kwargs):
        wanted = str(path)
        if not _same_file(wanted, recording):
            if os.sep in wanted and os.path.isfile(wanted):
                # The program's own choice of library is the one to pass on to.
                os.environ["QUORL_VISA_LIBRARY"] = os.path.realpath(wanted)
            path = recording
        return original(path, *args, **kwargs)

    load._quorl_recording = True
    ctypes_highlevel.Library = load
