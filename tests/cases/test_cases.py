"""The end-to-end cases of TESTLIST: each row runs the built quorl from the
repository's folder on one capture and compares its standard output,
standard error and exit status with the row's, byte for byte.

    /usr/bin/python3 -m pytest tests/cases/test_cases.py            # every case
    /usr/bin/python3 -m pytest 'tests/cases/test_cases.py::test_case[NAME]'
    /usr/bin/python3 tests/cases/test_cases.py --regenerate [NAME...]

QUORL_BIN names the quorl to run (default: build/test/bin/quorl). The last
form rewrites the expected files of the cases named (all when none is) from
what quorl does now: read the differences before committing them."""

import os
import shlex
import subprocess
import sys
from pathlib import Path

import pytest

CASES = Path(__file__).resolve().parent
ROOT = CASES.parent.parent
TESTLIST = CASES / "TESTLIST"
QUORL = os.environ.get("QUORL_BIN", str(ROOT / "build/test/bin/quorl"))
# A run that hangs is stopped, so that no case waits for ever.
HANG = 300
FIELDS = ("name", "input", "output", "status", "error")


class Case:
    """One row: name, input capture (under captures/, or a path from the
    repository's folder), expected output and error (under expected/; "-"
    for none), exit status, then quorl's arguments, where {input} stands
    for the capture's path from the repository's folder."""

    def __init__(self, line, number):
        words = shlex.split(line)
        if len(words) < len(FIELDS):
            raise ValueError(f"TESTLIST:{number}: fewer than {len(FIELDS)} fields")
        self.name, self.input, self.output, status, self.error = words[:len(FIELDS)]
        self.status = int(status)
        self.args = words[len(FIELDS):]

    def input_path(self):
        """The capture's path from the repository's folder, or None."""
        if self.input == "-":
            return None
        if (CASES / "captures" / self.input).exists():
            return (CASES / "captures" / self.input).relative_to(ROOT).as_posix()
        return self.input

    def command(self):
        path = self.input_path()
        return [QUORL] + [arg.replace("{input}", path or "") for arg in self.args]

    def run(self):
        """quorl's (status, output, error); the capture is also its standard
        input, for the cases that read it as "-"."""
        path = self.input_path()
        with open(ROOT / path if path else os.devnull, "rb") as stdin:
            done = subprocess.run(self.command(), stdin=stdin, capture_output=True, cwd=ROOT,
                                  timeout=HANG)
        return done.returncode, done.stdout, done.stderr


def expected(name):
    return b"" if name == "-" else (CASES / "expected" / name).read_bytes()


def read_table():
    cases = []
    for number, line in enumerate(TESTLIST.read_text().splitlines(), 1):
        if line.strip() and not line.startswith("#"):
            cases.append(Case(line, number))
    return cases


TABLE = read_table()


@pytest.mark.parametrize("case", TABLE, ids=[case.name for case in TABLE])
def test_case(case):
    status, output, error = case.run()
    # Standard error first: it says why the output differs, when it does.
    assert error == expected(case.error), shlex.join(case.command())
    assert output == expected(case.output), shlex.join(case.command())
    assert status == case.status, shlex.join(case.command())


def test_table_holds_together():
    """Names unique, every file named there, every file in the folder used,
    no case without a check of its output."""
    names = [case.name for case in TABLE]
    assert len(names) == len(set(names))
    used_inputs = {case.input for case in TABLE}
    used_expected = {name for case in TABLE for name in (case.output, case.error)} - {"-"}
    for case in TABLE:
        path = case.input_path()
        assert path is None or (ROOT / path).is_file(), case.name
        assert "{input}" in " ".join(case.args) or case.input in ("-",) or "-" in case.args, \
            case.name
        for name in (case.output, case.error):
            assert name == "-" or (CASES / "expected" / name).is_file(), (case.name, name)
    assert {p.name for p in (CASES / "captures").iterdir()} <= used_inputs
    assert {p.name for p in (CASES / "expected").iterdir()} == used_expected


def regenerate(names):
    """Writes the expected files of the cases named from quorl's runs now."""
    unknown = set(names) - {case.name for case in TABLE}
    if unknown:
        sys.exit(f"no such case: {' '.join(sorted(unknown))}")
    for case in TABLE:
        if names and case.name not in names:
            continue
        status, output, error = case.run()
        for name, data in ((case.output, output), (case.error, error)):
            if name != "-":
                (CASES / "expected" / name).write_bytes(data)
            elif data:
                print(f"{case.name}: unexpected output for a \"-\" column", file=sys.stderr)
        if status != case.status:
            print(f"{case.name}: exit status {status}, the table says {case.status}",
                  file=sys.stderr)


if __name__ == "__main__":
    if sys.argv[1:2] != ["--regenerate"]:
        sys.exit(__doc__)
    regenerate(sys.argv[2:])
