"""Replay mode, for `quorl replay CAPTURE -- PROGRAM`: QUORL_REPLAY names the
capture, and every VISA library the program opens, whatever backend it
names, is the replaying backend (replay_library.py). With QUORL_CAPTURE
too (quorl replay -o), the replayed calls are recorded as any backend's.

QUORL_REPLAY_REPORT names the file of the matching (replay_report.py);
QUORL_REPLAY_TIMING=1 makes each answered call take as long as it took.
"""

import os
import sys

from pyvisa import highlevel

from . import replay_capture, replay_library, session
from .replay_matching import Matcher
from .replay_report import Report

# The exit status of a program whose capture cannot be replayed: bad input.
EXIT_UNUSABLE = 2


def _library():
    library = replay_library.ReplayLibrary()
    if os.environ.get("QUORL_CAPTURE"):
        from . import recorder
        recorder.instrument(library, session.table(), session.capture(), session.settings.keep_bytes())
    return library


def start() -> None:
    """Loads the capture and makes every library the program opens replay it."""
    report = Report(os.environ.get("QUORL_REPLAY_REPORT"))
    path = os.environ["QUORL_REPLAY"]
    try:
        capture = replay_capture.load(path)
    except replay_capture.CaptureProblem as problem:
        report.unusable(str(problem))
        sys.stdout.flush()
        os._exit(EXIT_UNUSABLE)
    if capture.cut:
        report.say(f"{path} is cut short ({capture.cut}): its calls up to there are replayed")
    api = session.table()
    replay_library.configure(replay_library.Replaying(
        api, Matcher(api, capture), report, os.environ.get("QUORL_REPLAY_TIMING") == "1"))

    def open_visa_library(specification=""):
        return _library()

    original_new = highlevel.ResourceManager.__new__

    def resource_manager_new(cls, visa_library=""):
        if isinstance(visa_library, highlevel.VisaLibraryBase) and not isinstance(
                visa_library, replay_library.ReplayLibrary):
            visa_library = _library()
        return original_new(cls, visa_library)

    highlevel.open_visa_library = open_visa_library
    highlevel.ResourceManager.__new__ = resource_manager_new
