"""The recorder installs as an ordinary Python package, table included, as the
README says: a virtual environment that sees Debian's PyVISA, and pip."""

import os

from conftest import PYTHON, RECORDER_SOURCE, environment, run


def test_installed_package_records_without_the_repository(tmp_path):
    venv = tmp_path / "env"
    done = run([PYTHON, "-m", "venv", "--system-site-packages", str(venv)])
    assert done.returncode == 0, done.stderr.decode()
    source = tmp_path / "source"
    # pip builds in the source folder: build from a copy, not the repository.
    done = run(["cp", "-rL", RECORDER_SOURCE, str(source)])
    assert done.returncode == 0, done.stderr.decode()
    done = run([str(venv / "bin" / "pip"), "install", "-q", "--no-build-isolation", "--no-deps",
                "--no-index", str(source)])
    assert done.returncode == 0, done.stderr.decode()

    env = environment()
    del env["PYTHONPATH"]  # only what was installed
    program = tmp_path / "program.py"
    program.write_text("import pyvisa\nprint(pyvisa.ResourceManager('@quorl').visalib)\n")
    capture = tmp_path / "c.jsonl"
    done = run([str(venv / "bin" / "pyvisa-quorl"), "-o", str(capture), "--backend", "@py",
                str(program)], env=env, cwd=str(tmp_path))
    assert done.returncode == 0, done.stderr.decode()
    assert b"pyvisa_py" in done.stdout or b"Visa Library" in done.stdout
    assert '"function": "viOpenDefaultRM"' in capture.read_text()
    installed = run([str(venv / "bin" / "python"), "-c",
                     "import pyvisa_quorl, os; print(os.path.dirname(pyvisa_quorl.__file__))"],
                    env=env, cwd=str(tmp_path))
    assert str(venv) in installed.stdout.decode()
    assert os.path.isfile(os.path.join(installed.stdout.decode().strip(), "visa-api.json"))
