"""The page's conversation in headless chromium: the Talk view with its
channels named by resource and each reply's latency, a message that selects
its call; the list's Messages and Start columns, the call counter under a
filter, a filter that does not parse, Find in messages, and Go that brings
its call to the middle of the list."""

import re
import subprocess

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from conftest import by_id, go_to, open_page, quorl_path, rows, sheet_title, wait_for, wait_rows
from test_view_page import EXAMPLE, HEADER, close_call, numbers, record, selected, write_capture


def hex_of(text):
    return text.encode("latin-1").hex().upper()


def pointer(name, type_code, address):
    return {"name": name, "type": type_code, "hex": address.to_bytes(4, "little").hex().upper()}


class Conversation:
    """A capture of sessions opened by resource, with writes and reads whose
    times are given: each call starts at its time and lasts `took`."""

    def __init__(self):
        self.text = HEADER
        self.calls = 0

    def _call(self, function, api_id, inputs, outputs, time_s, took, ret):
        self.calls += 1
        self.text += record(self.calls, "in", function, inputs, time_s, api_id=api_id)
        self.text += record(self.calls, "out", function, outputs, time_s + took, ret=ret,
                            api_id=api_id)
        return self.calls

    def open(self, resource, vi, time_s):
        return self._call("viOpen", 257, [
            {"name": "sesn", "type": 33, "u32": 4097},
            {"name": "rsrcName", "type": 46, "text": resource},
            {"name": "accessMode", "type": 1, "u32": 0},
            {"name": "openTimeout", "type": 1, "u32": 0},
            pointer("vi", 34, 0x19FE80)], [
            {"name": "*vi", "type": 33, "u32": vi},
            {"name": "status", "type": 23, "u32": 0}], time_s, 0.001, 0)

    def write(self, vi, text, time_s, took=0.001):
        return self._call("viWrite", 259, [
            {"name": "vi", "type": 33, "u32": vi}, pointer("buf", 10, 0x4000),
            {"name": "*buf", "type": 10, "hex": hex_of(text)},
            {"name": "count", "type": 1, "u32": len(text)}, pointer("retCount", 2, 0x4100)], [
            {"name": "*retCount", "type": 1, "u32": len(text)},
            {"name": "status", "type": 23, "u32": 0}], time_s, took, 1)

    def read(self, vi, text, time_s, took):
        return self._call("viRead", 258, [
            {"name": "vi", "type": 33, "u32": vi}, pointer("buf", 10, 0x5000),
            {"name": "count", "type": 1, "u32": 256}, pointer("retCount", 2, 0x5100)], [
            {"name": "*buf", "type": 10, "hex": hex_of(text)},
            {"name": "*retCount", "type": 1, "u32": len(text)},
            {"name": "status", "type": 23, "u32": 0x3FFF0005}], time_s, took, 2)


def two_instruments(tmp_path):
    """Two instruments, their queries interleaved: the latency of a reply
    is from the end of its query's call to the end of the reply's."""
    made = Conversation()
    made.open("TCPIP0::10.0.0.7::inst0::INSTR", 11, 0.010)                 # 1
    made.open("ASRL3::INSTR", 12, 0.020)                                   # 2
    made.write(11, "*IDN?\n", 0.100)                                       # 3, ends 0.101
    made.write(12, "MEAS:VOLT?\n", 0.102)                                  # 4, ends 0.103
    made.read(11, "ACME,4200\n", 0.104, 0.0025)                            # 5, ends 0.1065
    made.read(12, "+1.25E+00\n", 0.107, 0.0410)                            # 6, ends 0.148
    made.write(11, "*RST\n", 0.150)                                        # 7
    return write_capture(tmp_path, "two.jsonl", made.text)


def talk_lines(driver):
    return driver.execute_script(
        "return [...document.querySelectorAll('#talk-lines .talk-line')].map("
        "l => [...l.children].map(c => c.textContent).concat([l.className]))")


def messages(lines):
    """The lines of messages and failures, without talk's channel lines."""
    return [line for line in lines if not re.match(r"^S\d+ = ", line[1])]


def talk_line(driver, direction, call):
    return driver.find_element(By.CSS_SELECTOR,
                               f"#talk-lines .talk-line.{direction}[data-call='{call}']")


def wait_talk(driver, condition, message=""):
    return wait_for(driver, lambda d: (lambda t: t if t and condition(t) else None)(talk_lines(d)),
                    message)


def test_talk_view_channels_latency_and_selection(view, page, tmp_path):
    viewed = view(two_instruments(tmp_path))
    open_page(page, viewed.url)
    shown = messages(wait_talk(page, lambda t: len(messages(t)) == 5, "the Talk view did not fill"))
    assert [line[:3] for line in shown] == [
        ["3", "S1 -> *IDN?", ""],
        ["4", "S2 -> MEAS:VOLT?", ""],
        ["5", "S1 <- ACME,4200", "5.500 ms"],
        ["6", "S2 <- +1.25E+00", "45.000 ms"],
        ["7", "S1 -> *RST", ""],
    ]
    assert "received" in shown[2][-1] and "sent" in shown[0][-1]
    channels = [item.text for item in page.find_elements(By.CSS_SELECTOR, "#talk-channels li")]
    assert channels == ["S1 = TCPIP0::10.0.0.7::inst0::INSTR", "S2 = ASRL3::INSTR"]

    # A message selects its call in the list, and the call's sheet.
    talk_line(page, "received", 6).click()
    wait_for(page, lambda d: selected(d) == "6", "the reply's call was not selected")
    wait_for(page, lambda d: sheet_title(d) == "Call Properties: viRead", "no sheet of call 6")
    talk_line(page, "sent", 3).click()
    wait_for(page, lambda d: selected(d) == "3", "the query's call was not selected")
    wait_for(page, lambda d: sheet_title(d) == "Call Properties: viWrite", "no sheet of call 3")
    assert "selected" in talk_line(page, "sent", 3).get_attribute("class")
    assert "selected" not in talk_line(page, "received", 6).get_attribute("class")

    # The list's Messages column holds each call's messages as talk shows them.
    listed = wait_rows(page, lambda r: len(r) == 7)
    assert [row[3] for row in listed] == ["", "", "-> *IDN?", "-> MEAS:VOLT?", "<- ACME,4200",
                                          "<- +1.25E+00", "-> *RST"]

    # The view can be put away and back.
    by_id(page, "talk-toggle").click()
    wait_for(page, lambda d: not by_id(d, "talk-pane").is_displayed(), "Talk did not go")
    by_id(page, "talk-toggle").click()
    wait_for(page, lambda d: by_id(d, "talk-pane").is_displayed(), "Talk did not come back")


def test_talk_view_is_what_talk_writes(view, page, tmp_path):
    for capture in (EXAMPLE, two_instruments(tmp_path)):
        written = subprocess.run([quorl_path(), "talk", capture], capture_output=True,
                                 text=True, check=True).stdout.splitlines()
        expected = written
        viewed = view(capture)
        open_page(page, viewed.url)
        shown = wait_talk(page, lambda t, n=len(expected): len(t) == n,
                          f"not the {len(expected)} lines of talk")
        assert [f"{line[0]:>6}  {line[1]}" for line in shown] == expected


def test_start_column_counts_as_list_times_does(view, page):
    listed = subprocess.run([quorl_path(), "list", "--times", EXAMPLE], capture_output=True,
                            text=True, check=True).stdout.splitlines()
    # "   N  STATUS  START  DURATION  DESCRIPTION", the status maybe blank.
    starts = {int(line.split()[0]): re.search(r"\s(\d+\.\d{6})\s", line).group(1)
              for line in listed}
    viewed = view(EXAMPLE)
    open_page(page, viewed.url)
    shown = wait_rows(page, lambda r: len(r) >= 20)
    for row in shown:
        assert row[5] == starts[int(row[0])], row
    assert shown[0][5] == "0.000000"


def test_counter_bad_filter_and_find_in_messages(view, page):
    viewed = view(EXAMPLE)
    open_page(page, viewed.url)
    wait_rows(page, lambda r: len(r) >= 20)
    wait_for(page, lambda d: by_id(d, "state").text.startswith("34 calls"), "not all read")
    field = by_id(page, "filter")
    field.clear()
    field.send_keys("function=viClose", Keys.ENTER)
    wait_rows(page, lambda r: numbers(r) == [4, 6, 31, 33, 34], "the filter did not apply")
    wait_for(page, lambda d: by_id(d, "state").text.startswith("5 of 34 calls"),
             "the counter does not count the matches")

    # A filter that does not parse leaves the list, marked as not its own.
    field.clear()
    field.send_keys("function=", Keys.ENTER)
    wait_for(page, lambda d: by_id(d, "filter").get_attribute("aria-invalid") == "true",
             "the filter field was not marked")
    assert by_id(page, "note").text.startswith("filter: ")
    assert "stale" in by_id(page, "list-pane").get_attribute("class")
    assert "filter not applied" in by_id(page, "state").text
    # The browser logs the server's refusal, and nothing else.
    refused = [entry for entry in page.get_log("browser") if entry["level"] == "SEVERE"]
    assert refused and all("/api/rows" in entry["message"] and "400" in entry["message"]
                           for entry in refused), refused
    # One that parses takes the marks away.
    field.clear()
    field.send_keys("function=viRead", Keys.ENTER)
    wait_for(page, lambda d: by_id(d, "filter").get_attribute("aria-invalid") is None,
             "the mark stayed")
    assert "stale" not in by_id(page, "list-pane").get_attribute("class")
    wait_for(page, lambda d: by_id(d, "state").text.startswith("4 of 34 calls"), "no count")
    by_id(page, "filter-clear").click()
    wait_rows(page, lambda r: len(r) >= 20)

    # Find looks in the messages too: the reply holds the model, which the
    # description does not show.
    by_id(page, "find").send_keys("Model 4200", Keys.ENTER)
    wait_for(page, lambda d: selected(d) == "12", "Find did not look in the messages")


def test_go_brings_the_call_to_the_middle(view, page, tmp_path):
    count = 5000
    text = HEADER + "".join(close_call(call, call * 0.001) for call in range(1, count + 1))
    viewed = view(write_capture(tmp_path, "many.jsonl", text))
    open_page(page, viewed.url)
    wait_for(page, lambda d: by_id(d, "state").text.startswith(f"{count} calls"), "not all read")
    for wanted in (2500, 40, count - 3):
        go_to(page, wanted)
        wait_for(page, lambda d: selected(d) == str(wanted), f"go to did not reach {wanted}")
        place = page.execute_script(
            "const l = document.getElementById('list').getBoundingClientRect();"
            "const r = document.querySelector('#list-rows .row.selected').getBoundingClientRect();"
            "return [r.top + r.height / 2 - l.top, l.height, r.height]")
        middle, height, row = place
        if wanted == 2500:
            # In the middle, to within a row.
            assert abs(middle - height / 2) <= row, place
        else:
            # Near an end, as near the middle as the list goes, and in sight.
            assert 0 <= middle <= height, place
