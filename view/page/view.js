// The page of `quorl view`: the list of calls, scrolled through the whole
// capture with only the rows in sight fetched, the conversation on each
// channel beside it (Talk), and the property sheet of the chosen call drawn
// from the controls the server's sheet holds. Every text of
// the capture goes in as text (textContent), never as markup.
"use strict";

// The most a scrolled element may be tall before browsers stop placing it
// exactly; longer lists scroll in proportion.
const kMaxSpace = 8000000;
const kPollMs = 500;
const kMaxExport = 10000;
const kLastCall = 4294967295;
const kTalkPage = 500;      // lines of the Talk view asked for at once
const kTalkMost = 200000;   // lines it draws at most
const kColumns = 7;

const list = document.getElementById("list");
const listSpace = document.getElementById("list-space");
const listRows = document.getElementById("list-rows");

let rowHeight = 20;
let state = null;          // the latest /api/state
let filter = "";           // the filter the list shows, "" for every call
let total = 0;             // the rows of the list: calls, or the matches so far
let filterDone = true;     // every call read so far was tested against the filter
let firstShown = 1;        // the position of the first row in sight
let shown = [];            // the rows drawn last, from position `firstShown`
let cursor = 0;            // the selected position, 0 for none
let cursorCall = 0;        // its call number, once known
let anchor = 0;            // the other end of a selected range
let anchorCall = 0;
let sheetCall = 0;         // the call whose sheet is shown
let sheetReturned = true;  // whether that call had returned when its sheet was drawn
let rowsBusy = false;
let rowsAgain = false;
let sheetSeq = 0;
let lastScroll = -1;

// ---- Small helpers ------------------------------------------------------

// A text of the capture as the list's rows show it: its control characters
// (U+0000 to U+001F but the tab, and U+007F) escaped as quorl list escapes
// them, so that a row stays one line.
function shownText(text) {
  return text.replace(/[\x00-\x08\x0A-\x1F\x7F]/g, (c) => {
    if (c === "\n") return "\\n";
    if (c === "\r") return "\\r";
    return "\\x" + c.charCodeAt(0).toString(16).toUpperCase().padStart(2, "0");
  });
}

function element(tag, text, className) {
  const node = document.createElement(tag);
  if (text !== undefined && text !== null) node.textContent = text;
  if (className) node.className = className;
  return node;
}

async function getJson(url, options) {
  const response = await fetch(url, options);
  const body = await response.json();
  if (!response.ok) throw new Error(body.error || response.statusText);
  return body;
}

function note(text) {
  document.getElementById("note").textContent = text || "";
}

function report(error) {
  note(String(error && error.message ? error.message : error));
}

function seconds(microseconds) {
  return microseconds === undefined ? "" : (microseconds / 1e6).toFixed(6);
}

function filterArgument() {
  return filter ? `&filter=${encodeURIComponent(filter)}` : "";
}

// A control's text with its "&" mnemonic underlined, as a dialog shows it.
function mnemonicText(text, into) {
  let plain = "";
  for (let at = 0; at < text.length; ++at) {
    if (text[at] !== "&") {
      plain += text[at];
    } else if (text[at + 1] === "&") {
      plain += "&";
      ++at;
    } else if (at + 1 < text.length) {
      into.append(plain, element("u", text[at + 1]));
      plain = "";
      ++at;
    }
  }
  into.append(plain);
  return into;
}

// ---- Where rows stand ---------------------------------------------------

function rowsInSight() {
  return Math.max(1, Math.floor(list.clientHeight / rowHeight));
}

function lastTop() {
  return Math.max(1, total - rowsInSight() + 1);
}

function spaceHeight() {
  return Math.min(total * rowHeight, kMaxSpace);
}

function scaled() {
  return total * rowHeight > kMaxSpace;
}

function scrollFor(position) {
  if (!scaled()) return (position - 1) * rowHeight;
  const range = Math.max(1, spaceHeight() - list.clientHeight);
  return ((position - 1) / Math.max(1, lastTop() - 1)) * range;
}

function topFor(scroll) {
  let position;
  if (!scaled()) {
    position = Math.floor(scroll / rowHeight) + 1;
  } else {
    const range = Math.max(1, spaceHeight() - list.clientHeight);
    position = 1 + Math.round((scroll / range) * (lastTop() - 1));
  }
  return Math.min(Math.max(1, position), Math.max(1, total));
}

function placeRows() {
  listSpace.style.height = `${spaceHeight()}px`;
  listRows.style.transform = `translateY(${scrollFor(firstShown)}px)`;
}

function scrollToTop(position) {
  firstShown = Math.min(Math.max(1, position), lastTop());
  placeRows();
  lastScroll = Math.round(scrollFor(firstShown));
  list.scrollTop = lastScroll;
  requestRows();
}

function bringIntoSight(position, centre) {
  const count = rowsInSight();
  // A call gone to stands in the middle of the list, where the eye looks.
  if (centre) scrollToTop(position - Math.floor((count - 1) / 2));
  else if (position < firstShown) scrollToTop(position);
  else if (position > firstShown + count - 1) scrollToTop(position - count + 1);
  else requestRows();
}

list.addEventListener("scroll", () => {
  if (Math.abs(list.scrollTop - lastScroll) < 1) return;
  lastScroll = -1;
  firstShown = topFor(list.scrollTop);
  placeRows();
  requestRows();
});

// ---- The list -----------------------------------------------------------

function setTotal(count) {
  if (count === total) return;
  total = count;
  placeRows();
}

// Fetches the rows in sight, one request at a time: a scroll while one is
// out asks again once it is back.
async function requestRows() {
  if (rowsBusy) {
    rowsAgain = true;
    return;
  }
  rowsBusy = true;
  try {
    await fetchRows();
  } catch (error) {
    report(error);
  } finally {
    rowsBusy = false;
    if (rowsAgain) {
      rowsAgain = false;
      requestRows();
    }
  }
}

async function fetchRows() {
  const from = firstShown;
  const count = Math.min(rowsInSight() + 1, 1000);
  const usedFilter = filter;
  if (total === 0 && !usedFilter && (!state || state.calls === 0)) {
    drawRows([], from);
    return;
  }
  const body = await getJson(`/api/rows?from=${from}&count=${count}${filterArgument()}`);
  if (usedFilter !== filter) return;
  if (usedFilter) {
    filterDone = body.done;
    setTotal(body.matches);
    // The server tests a filter a slice at a time: ask on until it is through.
    if (!body.done) setTimeout(requestRows, 100);
  } else {
    setTotal(body.calls);
  }
  // The counter tells the matches as they grow.
  if (state) showState();
  if (from === firstShown) drawRows(body.rows, from);
  else rowsAgain = true;
}

function rowElement() {
  const row = element("div", undefined, "row");
  for (let column = 0; column < kColumns; ++column) row.append(element("span"));
  row.addEventListener("mousedown", (event) => {
    const position = Number(row.dataset.position);
    if (!position) return;
    event.preventDefault();
    list.focus();
    selectRow(position, Number(row.dataset.call), event.shiftKey);
    if (!event.shiftKey) openSheet(Number(row.dataset.call));
  });
  return row;
}

function drawRows(rows, from) {
  shown = rows;
  while (listRows.children.length < rows.length) listRows.append(rowElement());
  while (listRows.children.length > rows.length) listRows.lastChild.remove();
  rows.forEach((row, index) => {
    const position = from + index;
    const node = listRows.children[index];
    node.dataset.position = String(position);
    node.dataset.call = String(row.n);
    if (position === cursor) cursorCall = row.n;
    if (position === anchor) anchorCall = row.n;
    node.classList.toggle("error", Boolean(row.error));
    node.classList.toggle("open", !row.returned);
    node.title = row.returned ? "" : "not returned yet";
    const description = " ".repeat(Math.min(row.indent, 40)) + shownText(row.description) +
        (row.exception ? `  raised ${shownText(row.exception)}` : "");
    const duration = row.returned ? seconds(row.duration_us) : "…";
    // Start counts from the capture's first time stamp, as list --times does.
    const texts = [String(row.n), shownText(row.status), description, shownText(row.messages || ""),
                   String(row.thread), seconds(row.since_us), duration];
    texts.forEach((text, column) => {
      if (node.children[column].textContent !== text) node.children[column].textContent = text;
    });
    // The sheet of a call that has just returned is drawn again with its output.
    if (row.n === sheetCall && row.returned && !sheetReturned) {
      sheetReturned = true;
      openSheet(sheetCall);
    }
  });
  markSelection();
}

function markSelection() {
  const low = Math.min(anchor || cursor, cursor);
  const high = Math.max(anchor || cursor, cursor);
  for (const node of listRows.children) {
    const position = Number(node.dataset.position);
    node.classList.toggle("selected", position === cursor);
    node.classList.toggle("in-selection", cursor !== 0 && position >= low && position <= high);
  }
}

function selectRow(position, call, extend, centre) {
  if (total === 0) return;
  cursor = Math.min(Math.max(1, position), total);
  const known = shown[cursor - firstShown];
  cursorCall = call || (known ? known.n : 0);
  if (!filter && !cursorCall) cursorCall = cursor;
  if (!extend || !anchor) {
    anchor = cursor;
    anchorCall = cursorCall;
  }
  markSelection();
  bringIntoSight(cursor, centre);
}

// Selects a call in the list (the nearest after it when a filter leaves it
// out), in the middle of the list, and opens its sheet.
async function showCall(call) {
  if (total === 0) return;
  const position = await positionOf(call);
  const found = await callAt(position);
  selectRow(position, found, false, true);
  if (found) openSheet(found);
}

// The call at a position of the list, fetched when it is not in sight.
async function callAt(position) {
  const known = shown[position - firstShown];
  if (known) return known.n;
  if (!filter) return position;
  const body = await getJson(`/api/rows?from=${position}&count=1${filterArgument()}`);
  return body.rows.length ? body.rows[0].n : 0;
}

// The position of the first row whose call is `call` or later, by halving
// the positions of the filtered list.
async function positionOf(call) {
  if (!filter) return Math.min(call, total);
  let low = 1;
  let high = total;
  while (low < high) {
    const middle = Math.floor((low + high) / 2);
    if ((await callAt(middle)) < call) low = middle + 1;
    else high = middle;
  }
  return low;
}

list.addEventListener("keydown", (event) => {
  const page = Math.max(1, rowsInSight() - 1);
  const moves = {
    ArrowDown: cursor + 1,
    ArrowUp: cursor - 1,
    PageDown: cursor + page,
    PageUp: cursor - page,
    Home: 1,
    End: total,
  };
  if (event.key === "/") {
    event.preventDefault();
    document.getElementById("find").focus();
    return;
  }
  if (event.key === "Enter") {
    event.preventDefault();
    if (cursor) callAt(cursor).then((call) => { if (call) openSheet(call); }).catch(report);
    return;
  }
  if (!(event.key in moves)) return;
  event.preventDefault();
  if (total === 0) return;
  // With nothing selected yet, a move starts at the first row.
  const absolute = event.key === "Home" || event.key === "End";
  selectRow(cursor || absolute ? moves[event.key] : 1, 0, event.shiftKey);
});

// ---- Go to, search and filter -----------------------------------------

document.getElementById("goto-form").addEventListener("submit", async (event) => {
  event.preventDefault();
  const wanted = Number(document.getElementById("goto").value);
  if (!Number.isInteger(wanted) || wanted < 1) {
    note("Go to: a call number from 1");
    return;
  }
  try {
    note("");
    await showCall(wanted);
  } catch (error) {
    report(error);
  }
});

async function findCall(direction) {
  const text = document.getElementById("find").value;
  if (!text) return;
  const from = cursorCall || (direction === "next" ? 0 : kLastCall);
  note("Searching…");
  try {
    const body = await getJson(`/api/find?text=${encodeURIComponent(text)}&from=${from}` +
                               `&direction=${direction}${filterArgument()}`);
    if (body.n === null) {
      note(`"${text}" not found ${direction === "next" ? "after" : "before"} this call`);
      return;
    }
    note("");
    selectRow(await positionOf(body.n), body.n, false);
    openSheet(body.n);
  } catch (error) {
    report(error);
  }
}

document.getElementById("find-form").addEventListener("submit", (event) => {
  event.preventDefault();
  findCall("next");
});
document.getElementById("find-previous").addEventListener("click", () => findCall("previous"));
document.getElementById("find").addEventListener("keydown", (event) => {
  if (event.key === "Enter" && event.shiftKey) {
    event.preventDefault();
    findCall("previous");
  } else if (event.key === "Escape") {
    list.focus();
  }
});

async function applyFilter(expression) {
  document.getElementById("filter").value = expression;
  const wanted = expression.trim();
  // The server tells what it makes of an expression before the list changes.
  // One that it refuses leaves the list as it was, marked as not the
  // filter's.
  if (wanted) {
    try {
      await getJson(`/api/rows?from=1&count=1&filter=${encodeURIComponent(wanted)}`);
    } catch (error) {
      report(error);
      markFilter(false);
      return;
    }
  }
  note("");
  markFilter(true);
  filter = wanted;
  filterDone = !filter;
  cursor = anchor = cursorCall = anchorCall = 0;
  shown = [];
  total = filter ? 0 : (state ? state.calls : 0);
  scrollToTop(1);
}

// Whether the list shows what the filter field says.
function markFilter(good) {
  const field = document.getElementById("filter");
  if (good) field.removeAttribute("aria-invalid");
  else field.setAttribute("aria-invalid", "true");
  document.getElementById("list-pane").classList.toggle("stale", !good);
  document.getElementById("list-pane").title = good ? "" : "the filter does not parse: the list is not filtered by it";
  if (state) showState();
}

document.getElementById("filter-form").addEventListener("submit", (event) => {
  event.preventDefault();
  applyFilter(document.getElementById("filter").value);
});
document.getElementById("errors-only").addEventListener("click", () => applyFilter("status=error"));
document.getElementById("not-returned").addEventListener("click", () => applyFilter("returned=no"));
document.getElementById("filter-clear").addEventListener("click", () => applyFilter(""));

// ---- Export -------------------------------------------------------------

async function download(from, to) {
  let last = to;
  if (last - from + 1 > kMaxExport) {
    last = from + kMaxExport - 1;
    note(`Exported the first ${kMaxExport} calls of ${from} to ${to}`);
  } else {
    note("");
  }
  const response = await fetch(`/api/export?from=${from}&to=${last}${filterArgument()}`);
  if (!response.ok) throw new Error((await response.json()).error);
  const url = URL.createObjectURL(await response.blob());
  const link = element("a");
  link.href = url;
  link.download = `calls-${from}-${last}.txt`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

document.getElementById("export-selected").addEventListener("click", async () => {
  try {
    if (!cursor) {
      note("Select calls to export (Shift extends the selection)");
      return;
    }
    const ends = [await callAt(anchor), await callAt(cursor)];
    await download(Math.min(...ends), Math.max(...ends));
  } catch (error) {
    report(error);
  }
});

document.getElementById("export-filtered").addEventListener("click", async () => {
  try {
    if (!filter) {
      note("No filter: export selected calls instead");
      return;
    }
    if (total === 0) {
      note("No call matches the filter");
      return;
    }
    await download(await callAt(1), await callAt(total));
  } catch (error) {
    report(error);
  }
});

// ---- The property sheet -------------------------------------------------

// Dialog units in pixels for a template's font, as the system reckons them:
// a quarter of the font's average character width (that of the 52 letters,
// (width / 26 + 1) / 2) across and an eighth of its height down.
const fontUnits = new Map();

function fontCss(font) {
  return `${font.points}pt "${font.name}", sans-serif`;
}

function unitsOf(font) {
  const key = fontCss(font);
  if (!fontUnits.has(key)) {
    const probe = element("span", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    probe.id = "font-probe";
    probe.style.font = key;
    document.body.append(probe);
    const box = probe.getBoundingClientRect();
    probe.remove();
    const average = Math.floor((Math.round(box.width) / 26 + 1) / 2);
    fontUnits.set(key, {x: average / 4, y: Math.round(box.height) / 8});
  }
  return fontUnits.get(key);
}

async function openSheet(call, page) {
  await sheetRequest(call, page === undefined ? "" : `&page=${page}`, "GET");
}

async function actOnSheet(argument) {
  await sheetRequest(sheetCall, argument, "POST");
}

async function sheetRequest(call, arguments_, method) {
  if (!call) return;
  const seq = ++sheetSeq;
  try {
    const sheet = await getJson(`/api/sheet?n=${call}${arguments_}`, {method});
    if (seq !== sheetSeq) return;
    if (call !== sheetCall) {
      const known = shown.find((row) => row.n === call);
      sheetReturned = known ? known.returned : true;
    }
    sheetCall = call;
    drawSheet(sheet);
  } catch (error) {
    report(error);
  }
}

function drawSheet(sheet) {
  document.getElementById("sheet").hidden = false;
  document.getElementById("sheet-title").textContent = sheet.title;
  const tabs = document.getElementById("tabs");
  tabs.replaceChildren();
  sheet.pages.forEach((page, index) => {
    const tab = element("button", page.caption);
    tab.type = "button";
    tab.setAttribute("role", "tab");
    tab.setAttribute("aria-selected", String(index === sheet.active));
    if (index === sheet.active) tab.classList.add("active");
    tab.addEventListener("click", () => openSheet(sheetCall, index));
    tabs.append(tab);
  });
  const frame = document.getElementById("page-frame");
  frame.replaceChildren();
  const page = sheet.pages[sheet.active];
  if (page) frame.append(drawPage(page));
  showHelp(sheet.help);
  showMessages(sheet.messages);
}

function drawPage(page) {
  const units = unitsOf(page.font);
  const dialog = element("div", undefined, "dialog");
  dialog.dataset.page = page.caption;
  dialog.style.font = fontCss(page.font);
  dialog.style.width = `${page.size[0] * units.x}px`;
  dialog.style.height = `${page.size[1] * units.y}px`;
  for (const control of page.controls) {
    if (!control.visible) continue;
    const node = drawControl(control);
    const [x, y, width, height] = control.rect;
    node.style.left = `${x * units.x}px`;
    node.style.top = `${y * units.y}px`;
    node.style.width = `${width * units.x}px`;
    // A drop-down list's height in its template counts its open list.
    if (control.kind !== "combobox") node.style.height = `${height * units.y}px`;
    if (control.font) node.style.font = fontCss(control.font);
    node.dataset.id = String(control.id);
    node.dataset.kind = control.kind;
    if (!control.enabled) node.classList.add("disabled");
    dialog.append(node);
  }
  return dialog;
}

function drawControl(control) {
  switch (control.kind) {
    case "listview": {
      const box = element("div", undefined, "control-listview");
      const table = element("table");
      const head = element("tr");
      for (const column of control.columns) {
        const th = element("th", column.text);
        th.style.width = `${column.width}px`;
        th.style.maxWidth = `${column.width}px`;
        head.append(th);
      }
      table.append(element("thead"), element("tbody"));
      table.tHead.append(head);
      for (const row of control.rows) {
        const tr = element("tr");
        for (const cell of row) tr.append(element("td", cell));
        table.tBodies[0].append(tr);
      }
      box.append(table);
      return box;
    }
    case "listbox": {
      const box = element("div", undefined, "control-list");
      control.items.forEach((item, index) => {
        const line = element("div", item);
        if (index === control.selected) line.className = "selected";
        box.append(line);
      });
      return box;
    }
    case "combobox": {
      const select = element("select", undefined, "control-combo");
      control.items.forEach((item, index) => {
        const option = element("option", item);
        option.value = String(index);
        option.selected = index === control.selected;
        select.append(option);
      });
      select.disabled = !control.enabled;
      select.addEventListener("change", () => actOnSheet(`&buffer=${select.value}`));
      return select;
    }
    case "button": {
      const button = mnemonicText(control.text, element("button", undefined, "control-button"));
      button.type = "button";
      button.disabled = !control.enabled;
      button.addEventListener("click", () => actOnSheet(`&click=${control.id}`));
      return button;
    }
    case "groupbox": {
      const group = element("div", undefined, "control-group");
      group.append(mnemonicText(control.text, element("span", undefined, "legend")));
      return group;
    }
    case "static":
      return mnemonicText(control.text, element("div", undefined, "control-static"));
    case "edit": {
      const edit = element("div", control.text, "control-edit");
      if (control.rect[3] <= 14) edit.classList.add("single");
      return edit;
    }
    default:
      return element("div", control.text, "control-static");
  }
}

// Help requests open the help file where the host would: each is listed as
// the request it makes of the help viewer.
function showHelp(requests) {
  if (!requests.length) return;
  const into = document.getElementById("help-requests");
  const actions = {1: "context help of window", 2: "help on window", 3: "keyword"};
  for (const help of requests) {
    const action = actions[help.action] || `action ${help.action}`;
    const what = help.action === 3 || help.data ? help.data : String(help.window);
    into.append(element("li", `${help.file}: ${action} ${what}`));
  }
  document.getElementById("help").hidden = false;
}

// Message boxes, one after the other, each until its OK.
const waitingMessages = [];

function showMessages(messages) {
  waitingMessages.push(...messages);
  nextMessage();
}

function nextMessage() {
  const box = document.getElementById("message-box");
  if (!box.hidden || !waitingMessages.length) return;
  document.getElementById("message-text").textContent = waitingMessages.shift();
  box.hidden = false;
  document.getElementById("message-ok").focus();
}

document.getElementById("message-ok").addEventListener("click", () => {
  document.getElementById("message-box").hidden = true;
  nextMessage();
  if (document.getElementById("message-box").hidden) list.focus();
});

// ---- Talk ---------------------------------------------------------------

const talkLines = document.getElementById("talk-lines");
let talkLoaded = 0;     // the lines drawn, from the first
let talkDone = false;   // every line is drawn (or as many as are drawn)
let talkBusy = false;

function talkShown() {
  return !document.getElementById("talk-pane").hidden;
}

function drawChannels(channels) {
  const into = document.getElementById("talk-channels");
  if (into.children.length === channels.length) {
    channels.forEach((channel, index) => {
      const text = channelText(channel);
      if (into.children[index].textContent !== text) into.children[index].textContent = text;
    });
    return;
  }
  into.replaceChildren(...channels.map((channel) => element("li", channelText(channel))));
}

function channelText(channel) {
  return channel.resource ? `${channel.channel} = ${shownText(channel.resource)}` : channel.channel;
}

function talkLineElement(line) {
  const node = element("div", undefined, `talk-line ${line.direction}`);
  const calls = line.last !== line.first ? `${line.first}-${line.last}` : String(line.first);
  const latency = line.latency_us === undefined ? "" : `${(line.latency_us / 1000).toFixed(3)} ms`;
  node.append(element("span", calls), element("span", shownText(line.text)), element("span", latency));
  node.dataset.call = String(line.first);
  node.title = line.latency_us === undefined ? "" : "time from the query's call to the reply's end";
  node.addEventListener("mousedown", (event) => {
    event.preventDefault();
    for (const other of talkLines.querySelectorAll(".selected")) other.classList.remove("selected");
    node.classList.add("selected");
    showCall(line.first).catch(report);
  });
  return node;
}

// Draws the lines there are after those drawn, a page at a time; asks
// again while the server is still making them.
async function fetchTalk() {
  if (talkBusy || talkDone || !talkShown()) return;
  talkBusy = true;
  try {
    for (;;) {
      const body = await getJson(`/api/talk?from=${talkLoaded + 1}&count=${kTalkPage}`);
      drawChannels(body.channels);
      talkLines.append(...body.lines.map(talkLineElement));
      talkLoaded += body.lines.length;
      if (!body.available) talkLines.replaceChildren(element("div", "The plug-in offers no conversations.", "talk-line"));
      if (!body.available || talkLoaded >= kTalkMost) {
        talkDone = true;
        break;
      }
      if (body.done && talkLoaded >= body.total) {
        talkDone = true;
        break;
      }
      if (!body.lines.length) {
        // Being made: on a capture being read the poll asks again.
        if (state && state.done) setTimeout(fetchTalk, 100);
        break;
      }
    }
  } catch (error) {
    report(error);
  } finally {
    talkBusy = false;
  }
}

document.getElementById("talk-toggle").addEventListener("click", () => {
  const pane = document.getElementById("talk-pane");
  pane.hidden = !pane.hidden;
  document.getElementById("talk-toggle").setAttribute("aria-pressed", String(!pane.hidden));
  placeRows();
  requestRows();
  fetchTalk();
});

// ---- The capture's state ------------------------------------------------

function showState() {
  const calls = `${state.calls} call${state.calls === 1 ? "" : "s"}`;
  const parts = [filter ? `${total}${filterDone ? "" : "+"} of ${calls}` : calls];
  if (document.getElementById("list-pane").classList.contains("stale")) parts.push("filter not applied");
  if (state.errors) parts.push(`${state.errors} lines rejected`);
  const progress = document.getElementById("progress");
  const reading = !state.done && state.size > 0 && state.read < state.size;
  // A reading that failed stopped there: the calls before it are shown.
  if (state.failure) {
    parts.push(`reading failed: ${state.failure}`);
  } else if (reading) {
    parts.push(`reading ${Math.floor((100 * state.read) / state.size)} %`);
  } else if (state.following) {
    parts.push("following");
  } else if (!state.done) {
    parts.push("reading");
  }
  document.getElementById("state").textContent = parts.join(", ");
  document.getElementById("state").classList.toggle("failed", Boolean(state.failure));
  progress.max = state.size > 0 ? state.size : 1;
  progress.value = state.size > 0 ? state.read : (state.done ? 1 : 0);
  progress.classList.toggle("finished", state.done);
}

// Whether the call of the sheet shown has returned, also when its row is out
// of sight; its sheet is drawn again when it has.
async function checkSheetCall() {
  const call = sheetCall;
  const body = await getJson(`/api/rows?from=${call}&count=1`);
  if (call === sheetCall && !sheetReturned && body.rows.length && body.rows[0].returned) {
    sheetReturned = true;
    openSheet(call);
  }
}

async function poll() {
  try {
    const previous = state;
    state = await getJson("/api/state");
    // The list starts with the filter quorl view was given.
    if (!previous && state.filter) await applyFilter(state.filter);
    const grew = !previous || previous.calls !== state.calls;
    if (!filter) setTotal(state.calls);
    showState();
    const waiting = shown.some((row) => !row.returned);
    if (grew || waiting || (filter && !filterDone)) requestRows();
    if (sheetCall && !sheetReturned) await checkSheetCall();
    if (!talkDone) fetchTalk();
  } catch (error) {
    report(error);
  }
  if (!state || !state.done || state.following) setTimeout(poll, kPollMs);
}

function start() {
  const probe = rowElement();
  probe.style.visibility = "hidden";
  listRows.append(probe);
  rowHeight = probe.getBoundingClientRect().height || rowHeight;
  probe.remove();
  window.addEventListener("resize", () => {
    placeRows();
    requestRows();
  });
  list.focus();
  poll();
}

start();
