"""What the page's tests share: quorl view started on a capture, and Debian's
chromium driven headless through chromium-driver, with its console read."""

import os
import re
import resource
import shutil
import signal
import subprocess
import tempfile

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
EXAMPLES = os.path.join(ROOT, "examples")
# Generous: under the sanitizers, on a busy machine, quorl is many times slower.
WAIT = 240  # seconds
ADDRESS = re.compile(r"^quorl: viewing (.+) at (http://127\.0\.0\.1:\d+/\?token=[A-Za-z0-9_-]+)$")


def quorl_path() -> str:
    path = os.environ.get("QUORL_BIN") or os.path.join(ROOT, "build", "release", "bin", "quorl")
    if not os.access(path, os.X_OK):
        pytest.fail(f"no quorl at {path}: build it, or set QUORL_BIN")
    return path


def artefacts() -> str:
    path = os.environ.get("QUORL_ARTEFACTS") or tempfile.gettempdir()
    os.makedirs(path, exist_ok=True)
    return path


class View:
    """quorl view on a capture, until stop(), which checks that it ended
    cleanly on SIGTERM. With an opener, a folder whose xdg-open comes first
    on the PATH, it opens the page with that."""

    def __init__(self, capture, *options, stdin=None, opener=None, file_size_limit=None):
        environment = None
        if opener:
            environment = dict(os.environ, PATH=opener + os.pathsep + os.environ.get("PATH", ""),
                               XDG_RUNTIME_DIR=opener)

        def limit():
            # A write past the limit fails rather than ending quorl.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))

        self.process = subprocess.Popen(
            [quorl_path(), "view", *([] if opener else ["--no-open"]), *options, capture],
            stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            # The example settings name their files from the repository's folder.
            cwd=ROOT, env=environment, preexec_fn=limit if file_size_limit else None,
            restore_signals=not file_size_limit)
        line = self.process.stdout.readline().rstrip("\n")
        match = ADDRESS.match(line)
        if not match:
            self.process.kill()
            _, err = self.process.communicate(timeout=WAIT)
            pytest.fail(f"quorl view printed {line!r}, stderr {err!r}")
        self.url = match.group(2)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        _, err = self.process.communicate(timeout=WAIT)
        assert self.process.returncode == 0, err


@pytest.fixture
def view():
    started = []

    def start(capture, *options, **keywords):
        started.append(View(capture, *options, **keywords))
        return started[-1]

    yield start
    for each in started:
        each.stop()


@pytest.fixture(scope="module")
def downloads():
    path = tempfile.mkdtemp(prefix="quorl-downloads-")
    yield path
    shutil.rmtree(path, ignore_errors=True)


@pytest.fixture(scope="module")
def browser(downloads):
    if not shutil.which("chromedriver") or not os.path.exists("/usr/bin/chromium"):
        pytest.fail("no chromium or chromedriver: run scripts/setup.sh")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    # --no-sandbox: the tests may run as root, where chromium's sandbox
    # cannot start.
    for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage",
                     "--disable-gpu", "--window-size=1280,800", "--no-first-run",
                     "--disable-extensions", "--disable-background-networking",
                     "--lang=en-US"):
        options.add_argument(argument)
    options.set_capability("goog:loggingOptions", {"browser": "ALL"})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    options.add_experimental_option("prefs", {
        "download.default_directory": downloads,
        "download.prompt_for_download": False,
    })
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    driver.set_page_load_timeout(WAIT)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": downloads})
    yield driver
    driver.quit()


def console_errors(driver):
    return [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]


@pytest.fixture
def page(browser):
    """The browser, checked after each test for errors in its console."""
    browser.set_window_size(1280, 800)
    browser.get_log("browser")
    yield browser
    try:
        errors = console_errors(browser)
        assert errors == [], errors
    finally:
        # The page asks its server for the state twice a second: it goes
        # before the server does (the view fixture, set up first, stops it
        # after this one), or a poll that a loaded machine held back finds
        # the server gone, in the next test's console.
        browser.get("about:blank")


def wait_for(driver, condition, message=""):
    # The page draws its rows and sheets anew: an element may go while it is
    # looked at, or not be there yet.
    return WebDriverWait(driver, WAIT, poll_frequency=0.05,
                         ignored_exceptions=(NoSuchElementException,
                                             StaleElementReferenceException)).until(
        lambda d: condition(d), message)


def rows(driver):
    """The list's rows in sight, each as its column texts."""
    return driver.execute_script(
        "return [...document.querySelectorAll('#list-rows .row')].map("
        "r => [...r.children].map(c => c.textContent).concat([r.className]))")


def wait_rows(driver, condition, message=""):
    return wait_for(driver, lambda d: (lambda r: r if r and condition(r) else None)(rows(d)),
                    message)


def by_id(driver, name):
    return driver.find_element(By.ID, name)


def open_page(driver, url):
    driver.get(url)
    # The token went into a cookie and the address lost it.
    wait_for(driver, lambda d: "token=" not in d.current_url, "the address kept its token")
    return wait_rows(driver, lambda r: True, "no rows")


def go_to(driver, number):
    field = by_id(driver, "goto")
    field.clear()
    field.send_keys(str(number))
    driver.find_element(By.CSS_SELECTOR, "#goto-form button[type=submit]").click()


def sheet_title(driver):
    return by_id(driver, "sheet-title").text


def click_tab(driver, caption):
    for tab in driver.find_elements(By.CSS_SELECTOR, "#tabs button"):
        if tab.text == caption:
            tab.click()
            break
    else:
        pytest.fail(f"no tab {caption}")
    wait_for(driver, lambda d: shown_page(d) == caption, f"the sheet did not turn to {caption}")


def shown_page(driver):
    return driver.execute_script(
        "const p = document.querySelector('#page-frame .dialog'); return p && p.dataset.page")


def control(driver, control_id):
    return driver.find_element(By.CSS_SELECTOR, f"#page-frame .dialog > [data-id='{control_id}']")


def list_view_rows(driver, control_id):
    return driver.execute_script(
        "return [...arguments[0].querySelectorAll('tbody tr')].map("
        "r => [...r.children].map(c => c.textContent))", control(driver, control_id))
