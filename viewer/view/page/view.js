// The page of `quorl view`. Every text of the capture goes in as text
// (textContent), never as markup.
"use strict";

const rowsPerPage = 200;
let first = 1;          // the first call shown
let calls = 0;          // the calls read so far
let selected = 0;       // the call whose sheet is shown
let activePage = null;  // the sheet's tab to keep from call to call

function element(tag, text, className) {
  const node = document.createElement(tag);
  if (text !== undefined) node.textContent = text;
  if (className) node.className = className;
  return node;
}

async function getJson(url, options) {
  const response = await fetch(url, options);
  const body = await response.json();
  if (!response.ok) throw new Error(body.error || response.statusText);
  return body;
}

function microseconds(value) {
  return value === undefined ? "" : (value / 1e6).toFixed(6);
}

async function showState() {
  const state = await getJson("/api/state");
  const grew = state.calls !== calls;
  calls = state.calls;
  document.getElementById("state").textContent =
      `${state.calls} calls, ${state.lines} lines` + (state.errors ? `, ${state.errors} rejected` : "") +
      (state.done ? "" : ", reading…");
  if (grew) await showRows();
  if (!state.done) setTimeout(showState, 500);
}

async function showRows() {
  const body = await getJson(`/api/rows?from=${first}&count=${rowsPerPage}`);
  const tbody = document.getElementById("rows");
  tbody.replaceChildren();
  for (const row of body.rows) {
    const tr = element("tr");
    if (row.error) tr.classList.add("error");
    if (!row.returned) tr.classList.add("open");
    if (row.n === selected) tr.classList.add("selected");
    const description = " ".repeat(Math.min(row.indent, 40)) + row.description +
        (row.exception ? "  raised " + row.exception : "");
    for (const text of [String(row.n), String(row.thread), row.status, description,
                        microseconds(row.start_us), microseconds(row.duration_us)])
      tr.append(element("td", text));
    tr.addEventListener("click", () => { selected = row.n; showRows(); showSheet(); });
    tbody.append(tr);
  }
}

function sheetUrl(extra) {
  let url = `/api/sheet?n=${selected}`;
  if (activePage !== null) url += `&page=${activePage}`;
  return url + (extra || "");
}

async function showSheet(extra) {
  if (!selected) return;
  const sheet = extra ? await getJson(sheetUrl(extra), {method: "POST"}) : await getJson(sheetUrl());
  drawSheet(sheet);
}

function drawControl(control, into) {
  if (!control.visible) return;
  switch (control.kind) {
    case "listview": {
      const table = element("table");
      const head = element("tr");
      for (const column of control.columns) head.append(element("th", column.text));
      table.append(head);
      for (const row of control.rows) {
        const tr = element("tr");
        for (const cell of row) tr.append(element("td", cell));
        table.append(tr);
      }
      into.append(table);
      break;
    }
    case "button": {
      const button = element("button", control.text.replace("&", ""));
      button.type = "button";
      button.disabled = !control.enabled;
      button.addEventListener("click", () => showSheet(`&click=${control.id}`));
      into.append(button);
      break;
    }
    case "combobox": {
      const select = element("select");
      control.items.forEach((item, index) => {
        const option = element("option", item);
        option.value = String(index);
        option.selected = index === control.selected;
        select.append(option);
      });
      select.disabled = !control.enabled;
      select.addEventListener("change", () => showSheet(`&buffer=${select.value}`));
      into.append(select);
      break;
    }
    case "listbox":
      for (const item of control.items) into.append(element("div", item, "line"));
      break;
    case "groupbox": {
      const set = element("fieldset");
      set.append(element("legend", control.text));
      into.append(set);
      break;
    }
    case "static":
      if (control.text) into.append(element("span", control.text, "label"));
      break;
    default:
      if (control.text) {
        into.append(element("span", control.text));
        into.append(element("br"));
      }
  }
}

function drawSheet(sheet) {
  activePage = sheet.active;
  document.getElementById("sheet-title").textContent = sheet.title;
  const tabs = document.getElementById("tabs");
  tabs.replaceChildren();
  sheet.pages.forEach((page, index) => {
    const tab = element("button", page.caption);
    tab.type = "button";
    if (index === sheet.active) tab.classList.add("active");
    tab.addEventListener("click", () => { activePage = index; showSheet(); });
    tabs.append(tab);
  });
  const into = document.getElementById("page");
  into.replaceChildren();
  const page = sheet.pages[sheet.active];
  if (page) for (const control of page.controls) drawControl(control, into);
  const notes = document.getElementById("notes");
  notes.replaceChildren();
  for (const help of sheet.help)
    notes.append(element("li", `Help: ${help.data || "window " + help.window} in ${help.file}`));
  for (const message of sheet.messages) notes.append(element("li", `Message: ${message}`));
}

async function exportShown() {
  const last = Math.max(first, Math.min(calls, first + rowsPerPage - 1));
  const response = await fetch(`/api/export?from=${first}&to=${last}`);
  const out = document.getElementById("exported");
  out.textContent = await response.text();
  out.hidden = false;
}

function report(error) {
  document.getElementById("state").textContent = String(error);
}

document.getElementById("previous").addEventListener("click", () => {
  first = Math.max(1, first - rowsPerPage);
  showRows().catch(report);
});
document.getElementById("next").addEventListener("click", () => {
  if (first + rowsPerPage <= calls) first += rowsPerPage;
  showRows().catch(report);
});
document.getElementById("export").addEventListener("click", () => exportShown().catch(report));
showState().catch(report);
