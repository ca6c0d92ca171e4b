"""The page of quorl view in headless chromium, used as a person would: the
list, the sheet and its pages, search, filters, keys, a long capture, a
capture that grows while it is viewed, texts that look like markup, and a
reading that fails."""

import gzip
import json
import os

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from conftest import (EXAMPLES, artefacts, by_id, click_tab, control, go_to, list_view_rows,
                      open_page, rows, shown_page, sheet_title, wait_for, wait_rows)

EXAMPLE = os.path.join(EXAMPLES, "visa-session.jsonl")
SETTINGS = os.path.join(EXAMPLES, "settings.reg")
HEADER = '{"format": "quorl-capture", "version": 1}\n'
# Controls of the plug-in's pages.
PARAMETERS = 3004
STATUS_DESCRIPTION = 3003
BUFFER_COMBO = 3005
BUFFER_DUMP = 3007
HELP_ON_ATTRIBUTE = 3009


def record(call, phase, function, values, time_s, ret=-1, thread=1, api_id=260):
    """One record; `ret` is the index of the value the call returned."""
    return json.dumps({"call": call, "phase": phase, "thread": thread, "time": time_s, "api": 3,
                       "id": api_id, "function": function, "ret": ret, "values": values}) + "\n"


def close_call(call, time_s, vi=4098):
    """A returned viClose, as its two records."""
    return (record(call, "in", "viClose", [{"name": "vi", "type": 37, "u32": vi}], time_s) +
            record(call, "out", "viClose", [{"name": "status", "type": 23, "u32": 0}],
                   time_s + 0.0005, ret=0))


def write_capture(tmp_path, name, text):
    path = tmp_path / name
    path.write_text(text, encoding="latin-1")
    return str(path)


# A search for an instrument whose expression is markup, and a write whose
# reply is a second buffer.
MARKUP = "<img src=x onerror=alert(1)>"
MADE = (HEADER +
        record(1, "in", "viFindRsrc", [
            {"name": "sesn", "type": 33, "u32": 4097},
            {"name": "expr", "type": 45, "text": MARKUP},
            {"name": "findList", "type": 36, "hex": "78FE1900"},
            {"name": "retcnt", "type": 2, "hex": "74FE1900"},
            {"name": "instrDesc", "type": 14, "hex": "70FD1900"}], 0.001, api_id=261) +
        record(1, "out", "viFindRsrc", [
            {"name": "*findList", "type": 33, "u32": 4099},
            {"name": "*retcnt", "type": 1, "u32": 0},
            {"name": "status", "type": 23, "u32": 0xBFFF0011}], 0.002, ret=2, api_id=261) +
        record(2, "in", "viWrite", [
            {"name": "vi", "type": 33, "u32": 1},
            {"name": "buf", "type": 10, "hex": "00FF1200"},
            {"name": "*buf", "type": 10, "text": "<script>alert(1)</script>\n"},
            {"name": "reply", "type": 10, "hex": "00EE1200"}], 0.003, api_id=259) +
        record(2, "out", "viWrite", [
            {"name": "*reply", "type": 10, "text": "ACME,4200\n"},
            {"name": "status", "type": 23, "u32": 0}], 0.004, ret=1, api_id=259))


def numbers(shown):
    return [int(row[0]) for row in shown]


def test_example_list_sheet_pages_buffer_and_help(view, page, tmp_path):
    viewed = view(EXAMPLE, "--registry", SETTINGS)
    shown = open_page(page, viewed.url)
    wait_rows(page, lambda r: len(r) >= 20, "fewer than 20 rows in sight")
    assert numbers(rows(page))[:3] == [1, 2, 3]
    # The list's columns: number, status, description, messages, thread,
    # start, duration.
    shown = rows(page)
    assert shown[11][:5] == ["12", "0x3FFF0005", "viRead (0x00001004, {0x41,0x43,...}, 256, 36)",
                             "<- ACME Test,Model 4200,SN1A2B3C,2.1.7", "1"]
    assert "error" in shown[15][-1] and shown[15][1] == "0xBFFF0015"
    # Call 20 never returned.
    assert "open" in shown[19][-1] and "error" not in shown[19][-1]
    assert "open" not in shown[11][-1]
    # Nested calls are indented.
    assert shown[2][2].startswith("  viOpen")

    # Call 12's sheet opens on General; its Input rows are the plug-in's.
    page.find_elements(By.CSS_SELECTOR, "#list-rows .row")[11].click()
    wait_for(page, lambda d: sheet_title(d) == "Call Properties: viRead", "no sheet of call 12")
    assert shown_page(page) == "General"
    click_tab(page, "Input")
    assert list_view_rows(page, PARAMETERS) == [
        ["vi", "0x00001004"], ["&buf", "0x0019F958"], ["count", "256 (0x100)"],
        ["&retCount", "0x0019FD6C"]]
    headings = [th.text for th in control(page, PARAMETERS).find_elements(By.TAG_NAME, "th")]
    assert headings == ["Parameter", "Value"]
    # Controls stand where their template puts them: the list view at
    # (5, 10) and the buttons at y 125, in dialog units.
    box = page.execute_script(
        "const d = document.querySelector('#page-frame .dialog').getBoundingClientRect();"
        "const r = arguments[0].getBoundingClientRect(), b = arguments[1].getBoundingClientRect();"
        "return [r.left - d.left, r.top - d.top, r.width, b.top - d.top, d.width, d.height]",
        control(page, PARAMETERS), control(page, HELP_ON_ATTRIBUTE))
    unit_x, unit_y = box[4] / 244, box[5] / 154
    assert box[0] == pytest.approx(5 * unit_x, abs=1)
    assert box[1] == pytest.approx(10 * unit_y, abs=1)
    assert box[2] == pytest.approx(235 * unit_x, abs=1)
    assert box[3] == pytest.approx(125 * unit_y, abs=1)
    assert not control(page, HELP_ON_ATTRIBUTE).is_enabled()

    click_tab(page, "Output")
    assert control(page, STATUS_DESCRIPTION).text == \
        "The read stopped at the termination character."
    # Moving to another call keeps the page: call 16 opens on Output too.
    page.find_elements(By.CSS_SELECTOR, "#list-rows .row")[15].click()
    wait_for(page, lambda d: sheet_title(d) == "Call Properties: viWaitOnEvent", "no call 16")
    assert shown_page(page) == "Output"
    assert control(page, STATUS_DESCRIPTION).text == \
        "The timeout expired before the operation completed."

    # Help on Attribute of a viSetAttribute call asks the help file for the
    # attribute's keyword.
    go_to(page, 8)
    wait_for(page, lambda d: sheet_title(d) == "Call Properties: viSetAttribute", "no call 8")
    click_tab(page, "Input")
    control(page, HELP_ON_ATTRIBUTE).click()
    wait_for(page, lambda d: by_id(d, "help").is_displayed(), "no help request")
    assert "VI_ATTR_TMO_VALUE" in by_id(page, "help-requests").text
    assert "visa.chm" in by_id(page, "help-requests").text

    # The list with a sheet, for those who read about the page.
    go_to(page, 12)
    wait_for(page, lambda d: sheet_title(d) == "Call Properties: viRead", "no call 12")
    click_tab(page, "Buffer")
    wait_for(page, lambda d: "ACME Tes" in control(d, BUFFER_DUMP).text, "no dump")
    page.save_screenshot(os.path.join(artefacts(), "view-page.png"))


def test_buffer_choice_message_box_and_markup(view, page, tmp_path, downloads):
    capture = write_capture(tmp_path, "made.jsonl", MADE)
    viewed = view(capture)
    open_page(page, viewed.url)
    shown = wait_rows(page, lambda r: len(r) == 2, "no rows")
    # The expression shows as the characters it is, and the page has no
    # element the capture's text made.
    assert MARKUP[:10] in shown[0][2]
    assert page.find_elements(By.CSS_SELECTOR, "#list-rows img") == []
    page.find_elements(By.CSS_SELECTOR, "#list-rows .row")[0].click()
    wait_for(page, lambda d: sheet_title(d) == "Call Properties: viFindRsrc", "no call 1")
    assert MARKUP[:10] in control(page, 1003).text
    assert page.find_elements(By.CSS_SELECTOR, "#page-frame img") == []

    # The Buffer page of a call of two buffers: choosing the other shows its
    # contents, and the choice stays.
    page.find_elements(By.CSS_SELECTOR, "#list-rows .row")[1].click()
    wait_for(page, lambda d: sheet_title(d) == "Call Properties: viWrite", "no call 2")
    click_tab(page, "Buffer")
    combo = Select(control(page, BUFFER_COMBO))
    assert [option.text for option in combo.options] == ["*buf", "*reply"]
    # The written markup, 8 bytes a line, as characters.
    assert "<script>" in control(page, BUFFER_DUMP).text
    assert page.find_elements(By.CSS_SELECTOR, "#page-frame script") == []
    combo.select_by_index(1)
    wait_for(page, lambda d: "ACME,420" in control(d, BUFFER_DUMP).text, "no reply shown")
    assert Select(control(page, BUFFER_COMBO)).first_selected_option.text == "*reply"

    # Export of the selected calls, downloaded as a file.
    rows_shown = page.find_elements(By.CSS_SELECTOR, "#list-rows .row")
    rows_shown[0].click()
    page.find_element(By.ID, "list").send_keys(Keys.SHIFT, Keys.ARROW_DOWN)
    by_id(page, "export-selected").click()
    exported = os.path.join(downloads, "calls-1-2.txt")
    wait_for(page, lambda d: os.path.exists(exported), "nothing downloaded")
    with open(exported, encoding="latin-1") as text:
        body = text.read()
    assert "viFindRsrc" in body and "viWrite" in body


# A function named with a terminal's title sequence, a line feed, a carriage
# return, DEL and a tab, and a viPrintf format that ends in a line feed.
CONTROLS = (HEADER +
            record(1, "in", "vi\x1b]0;T\x07L\nC\rD\x7fT\tZ", [{"name": "vi", "type": 33, "u32": 1}],
                   0.001, api_id=259) +
            record(1, "out", "vi\x1b]0;T\x07L\nC\rD\x7fT\tZ", [{"name": "status", "type": 23, "u32": 0}],
                   0.002, ret=0, api_id=259) +
            record(2, "in", "viPrintf", [{"name": "vi", "type": 33, "u32": 1},
                                         {"name": "writeFmt", "type": 46, "text": ":SOUR:VOLT %g\n"}],
                   0.003, api_id=291) +
            record(2, "out", "viPrintf", [{"name": "status", "type": 23, "u32": 0}], 0.004, ret=0,
                   api_id=291))


def test_rows_show_control_characters_escaped(view, page, tmp_path):
    capture = write_capture(tmp_path, "controls.jsonl", CONTROLS)
    viewed = view(capture)
    open_page(page, viewed.url)
    shown = wait_rows(page, lambda r: len(r) == 2, "no rows")
    # As quorl list shows them: each row one line.
    assert shown[0][2] == "vi\\x1B]0;T\\x07L\\nC\\rD\\x7FT\tZ (0x00000001)"
    assert shown[1][2] == 'viPrintf (0x00000001, ":SOUR:VOLT %g\\n")'


def test_filter_search_and_keys(view, page, downloads):
    viewed = view(EXAMPLE)
    open_page(page, viewed.url)
    wait_rows(page, lambda r: len(r) >= 20)
    # Errors only: the call that timed out.
    by_id(page, "errors-only").click()
    shown = wait_rows(page, lambda r: len(r) < 20, "the filter did not apply")
    assert numbers(shown) == [16]
    assert shown[0][1] == "0xBFFF0015"
    # Its export holds that call alone.
    by_id(page, "export-filtered").click()
    exported = os.path.join(downloads, "calls-16-16.txt")
    wait_for(page, lambda d: os.path.exists(exported), "nothing downloaded")
    with open(exported, encoding="latin-1") as text:
        body = text.read()
    assert "viWaitOnEvent" in body and "viRead" not in body
    # Not returned: call 20.
    by_id(page, "not-returned").click()
    shown = wait_rows(page, lambda r: numbers(r) != [16], "the filter did not change")
    assert numbers(shown) == [20]
    # A filter typed in the box, and one that does not parse.
    field = by_id(page, "filter")
    field.clear()
    field.send_keys("function=viClose && thread=1", Keys.ENTER)
    shown = wait_rows(page, lambda r: numbers(r) != [20])
    assert numbers(shown) == [4, 6, 31, 33, 34]
    # Go to a call among the filtered ones: the first at or after it.
    go_to(page, 30)
    wait_for(page, lambda d: selected(d) == "31", "go to did not find call 31")
    by_id(page, "filter-clear").click()
    wait_rows(page, lambda r: len(r) >= 20)

    # Search: next from the start, next again, previous.
    by_id(page, "find").send_keys("viRead (", Keys.ENTER)
    wait_for(page, lambda d: sheet_title(d) == "Call Properties: viRead")
    assert selected(page) == "12"
    by_id(page, "find").send_keys(Keys.ENTER)
    wait_for(page, lambda d: selected(d) == "24", "next did not move on")
    by_id(page, "find-previous").click()
    wait_for(page, lambda d: selected(d) == "12", "previous did not move back")
    # "/" from the list goes to the search box, Escape back.
    by_id(page, "list").send_keys("/")
    wait_for(page, lambda d: d.switch_to.active_element.get_attribute("id") == "find")
    by_id(page, "find").send_keys(Keys.ESCAPE)
    wait_for(page, lambda d: d.switch_to.active_element.get_attribute("id") == "list")

    # Without settings there is no help file: the host's message box says so,
    # until OK.
    go_to(page, 8)
    wait_for(page, lambda d: sheet_title(d) == "Call Properties: viSetAttribute", "no call 8")
    click_tab(page, "Input")
    control(page, HELP_ON_ATTRIBUTE).click()
    wait_for(page, lambda d: by_id(d, "message-box").is_displayed(), "no message box")
    assert by_id(page, "message-text").text == "No help is available for this message."
    assert not by_id(page, "help").is_displayed()
    by_id(page, "message-ok").click()
    wait_for(page, lambda d: not by_id(d, "message-box").is_displayed(), "the box stayed")
    go_to(page, 12)
    wait_for(page, lambda d: sheet_title(d) == "Call Properties: viRead", "no call 12")
    click_tab(page, "General")

    # Keys: down, page down, end, home, and Enter opens the sheet.
    keys = by_id(page, "list")
    keys.send_keys(Keys.ARROW_DOWN)
    wait_for(page, lambda d: selected(d) == "13")
    keys.send_keys(Keys.END)
    wait_for(page, lambda d: selected(d) == "34")
    keys.send_keys(Keys.HOME)
    wait_for(page, lambda d: selected(d) == "1")
    keys.send_keys(Keys.PAGE_DOWN)
    wait_for(page, lambda d: selected(d) not in ("1", None))
    keys.send_keys(Keys.ARROW_UP)
    wait_for(page, lambda d: selected(d) not in ("1", "12", None))
    chosen = selected(page)
    keys.send_keys(Keys.ENTER)
    wait_for(page, lambda d: control(d, 1001).text == chosen, "Enter did not open the sheet")


def selected(driver):
    cells = driver.find_elements(By.CSS_SELECTOR, "#list-rows .row.selected > span")
    return cells[0].text if cells else None


def test_long_capture_end_and_back(view, page, tmp_path):
    count = 100000
    capture = tmp_path / "long.jsonl"
    with open(capture, "w", encoding="latin-1") as out:
        out.write(HEADER)
        for call in range(1, count + 1):
            out.write(close_call(call, call * 0.001, vi=4096 + call % 1000))
    viewed = view(str(capture))
    open_page(page, viewed.url)
    wait_for(page, lambda d: by_id(d, "state").text.startswith(f"{count} calls"), "not all read")
    # Only the rows in sight are in the page.
    assert len(rows(page)) < 100
    by_id(page, "list").send_keys(Keys.END)
    shown = wait_rows(page, lambda r: numbers(r)[-1] == count, "the end did not show")
    assert numbers(shown) == list(range(count - len(shown) + 1, count + 1))
    wait_for(page, lambda d: selected(d) == str(count))
    # Scrolling back, by the scroll bar and by the keys.
    page.execute_script("const l = document.getElementById('list');"
                        "l.scrollTop = l.scrollHeight / 2")
    shown = wait_rows(page, lambda r: abs(numbers(r)[0] - count // 2) < 1000, "no middle")
    assert numbers(shown) == list(range(numbers(shown)[0], numbers(shown)[0] + len(shown)))
    go_to(page, 77777)
    wait_for(page, lambda d: selected(d) == "77777", "go to did not reach 77777")
    by_id(page, "list").send_keys(Keys.HOME)
    shown = wait_rows(page, lambda r: numbers(r)[0] == 1, "the start did not show")

    # 800 by 600 shows 20 rows at least.
    page.set_window_size(800, 600)
    wait_for(page, lambda d: len(fully_in_sight(d)) >= 20,
             f"{len(fully_in_sight(page))} rows in sight at 800x600")


def fully_in_sight(driver):
    return driver.execute_script(
        "const l = document.getElementById('list').getBoundingClientRect();"
        "return [...document.querySelectorAll('#list-rows .row')].filter(r => {"
        "const b = r.getBoundingClientRect(); return b.top >= l.top && b.bottom <= l.bottom;})"
        ".map(r => r.dataset.call)")


def test_follows_a_capture_written_line_by_line(view, page, tmp_path):
    path = tmp_path / "growing.jsonl"
    with open(path, "w", encoding="latin-1") as out:
        out.write(HEADER)
        out.write(close_call(1, 0.001))
        out.flush()
        viewed = view(str(path))
        open_page(page, viewed.url)
        wait_for(page, lambda d: "following" in by_id(d, "state").text, "not following")
        # A call that has not returned, then more calls after it.
        out.write(record(2, "in", "viRead", [
            {"name": "vi", "type": 33, "u32": 4100},
            {"name": "buf", "type": 10, "hex": "00FF1200"},
            {"name": "count", "type": 1, "u32": 16},
            {"name": "retCount", "type": 2, "hex": "6CFD1900"}], 0.002, api_id=258))
        out.flush()
        shown = wait_rows(page, lambda r: len(r) == 2, "call 2 did not come")
        assert "open" in shown[1][-1]
        page.find_elements(By.CSS_SELECTOR, "#list-rows .row")[1].click()
        wait_for(page, lambda d: sheet_title(d) == "Call Properties: viRead")
        for call in range(3, 6):
            out.write(close_call(call, call * 0.001))
            out.flush()
            wait_rows(page, lambda r, n=call: len(r) == n, f"call {call} did not come")
        # Call 2 returns: its row and its sheet show so.
        out.write(record(2, "out", "viRead", [
            {"name": "*buf", "type": 10, "text": "late\n"},
            {"name": "*retCount", "type": 1, "u32": 5},
            {"name": "status", "type": 23, "u32": 0}], 0.01, ret=2, api_id=258))
        out.flush()
        shown = wait_rows(page, lambda r: "open" not in r[1][-1], "call 2 did not return")
        assert shown[1][1] == "0"
        wait_for(page, lambda d: control(d, 1005).text == "0", "the sheet did not update")
    # The writer closed the capture: the view follows it no more.
    wait_for(page, lambda d: "following" not in by_id(d, "state").text, "still following")


def test_a_reading_that_failed_says_so_and_why(view, page, tmp_path):
    # The decompressed text of a compressed capture goes to a temporary
    # file, which may grow to 1 MiB only: the reading fails on the way.
    capture = tmp_path / "full.jsonl.gz"
    with gzip.open(capture, "wt", encoding="latin-1") as out:
        out.write(HEADER)
        for call in range(1, 20001):
            out.write(close_call(call, call * 0.001))
    viewed = view(str(capture), file_size_limit=1 << 20)
    open_page(page, viewed.url)
    wait_for(page, lambda d: "reading failed" in by_id(d, "state").text, "no failure shown")
    text = by_id(page, "state").text
    assert text.endswith(f"reading failed: {capture}: error: cannot write a temporary file: "
                         "File too large"), text
    assert not text.startswith("0 calls"), text


def test_starts_with_the_filter_quorl_view_was_given(view, page):
    viewed = view(EXAMPLE, "--filter", "status=error")
    open_page(page, viewed.url)
    shown = wait_rows(page, lambda r: numbers(r) == [16], "the list did not start filtered")
    assert by_id(page, "filter").get_attribute("value") == "status=error"
    by_id(page, "filter-clear").click()
    wait_rows(page, lambda r: len(r) >= 20, "the filter did not go")


def test_the_page_opens_through_the_file_that_quorl_hands_the_opener(view, page, tmp_path):
    """The opener is given a file of the user's own, not the token; the file
    leads the browser to the page, which works, and is gone once used."""
    opener = tmp_path / "xdg-open"
    opener.write_text('#!/bin/sh\nprintf "%s\\n" "$@" > "$0.args.part"\nmv "$0.args.part" "$0.args"\n')
    opener.chmod(0o700)
    shown = view(EXAMPLE, opener=str(tmp_path))
    given = tmp_path / "xdg-open.args"
    wait_for(page, lambda d: given.exists(), "the opener was not started")
    launch = given.read_text().strip()
    assert shown.url.split("token=")[1] not in launch
    page.get("file://" + launch)
    wait_for(page, lambda d: d.current_url == shown.url.split("?")[0], "not led to the page")
    assert wait_rows(page, lambda r: len(r) > 1, "no rows")
    assert not os.path.exists(launch)
