/* The Team Management page for Cockpit. It knows no teaming rule of its own: what it shows and
 * offers comes from `zvteam --json`, and every change to the teams is a teaming document applied
 * with `zvteam apply --confirm-timeout`, kept by `zvteam confirm` once the server answers again. */
"use strict";

const ZVTEAM = "zvteam";
const PENDING_KEY = "mivora-team.pending";
const params = new URLSearchParams(window.location.search);
// How long a change waits for its confirmation; a change that cut this browser off goes by itself then.
const CONFIRM_SECONDS = Math.max(1, Math.min(86400, parseInt(params.get("confirm-timeout") || "60", 10) || 60));

const CONFIG_FILE = "/etc/mivora-team/cockpit.json";
// The machine zvteam runs on: ?machine=, else the server's CONFIG_FILE, else zvteam's own default.
let machineArgs = [];

const $ = id => document.getElementById(id);
const state = { list: null, selected: "f:teams", focused: null, collapsed: new Set(), busy: false, dataSeq: 0 };

// --- talking to zvteam -------------------------------------------------------------------------

// One zvteam run: argv as given (never a shell line), as the administrator when Cockpit allows it,
// so the page reads the same state directory it changes. Resolves with the exit status, the JSON
// answer (when there is one) and standard error.
function zv(args, input) {
    return new Promise(resolve => {
        const proc = cockpit.spawn([ZVTEAM, ...machineArgs, "--json", ...args], { superuser: "try", err: "message" });
        const parse = text => { try { return text ? JSON.parse(text) : null } catch (e) { return null } };
        proc.then(out => resolve({ status: 0, doc: parse(out), stderr: "" }),
                  (ex, out) => resolve({
                      status: ex.exit_status === undefined || ex.exit_status === null ? -1 : ex.exit_status,
                      doc: parse(out), stderr: ex.message || String(ex), problem: ex.problem
                  }));
        proc.input(input === undefined ? "" : input);
    });
}

function ok(r) {
    return r.status === 0 || r.status === 3;
}

// --- alerts and errors, as zvteam words them ---------------------------------------------------

function el(tag, attrs, ...children) {
    const node = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) {
        if (v === undefined || v === null || v === false) continue;
        if (k === "class") node.className = v;
        else if (k.startsWith("on")) node.addEventListener(k.slice(2), v);
        else node.setAttribute(k, v === true ? "" : v);
    }
    for (const c of children.flat()) if (c !== null && c !== undefined && c !== false) node.append(c.nodeType ? c : String(c));
    return node;
}

// The lines of a failure: the code and message with its cause, what was and was not done.
function failureLines(r) {
    const d = r.doc || {};
    const lines = [];
    let title;
    if (d.error) {
        title = "The machine cannot be used";
        lines.push(d.error);
    } else if (d.code !== undefined) {
        title = `error ${d.code}: ${d.message}${d.cause ? ": " + d.cause : ""}`;
    } else {
        title = r.problem === "not-found" ? "zvteam is not installed on this server" : "zvteam refused the request";
        if (r.stderr) lines.push(r.stderr.trim());
    }
    for (const p of d.problems || []) lines.push(`${p.where}: ${p.text} (error ${p.code})`);
    if (d.failedStep) lines.push(`Step ${d.failedStep} failed.`);
    if (d.detail) lines.push(d.detail);
    if (d.rolledBack === true) lines.push("Everything the change did was undone.");
    if (d.undo && d.undo.notPutBack)
        for (const n of d.undo.notPutBack) lines.push(`Not put back: "${n.team}" (${n.cause})`);
    if (d.notRestored && d.notRestored.length) lines.push(`Not as they were: ${d.notRestored.join(", ")}`);
    if (d.lockHolder) lines.push(`The network-configuration lock is held by ${d.lockHolder}.`);
    if (d.problems || d.rolledBack === true || d.changed === false) lines.push("Nothing was changed.");
    return { title, lines };
}

function alertBox(variant, title, lines, { live } = {}) {
    const box = el("div", { class: `pf-v5-c-alert pf-m-inline pf-m-${variant}`, role: live ? "alert" : null },
                   el("p", { class: "pf-v5-c-alert__title" },
                      el("span", { class: "pf-v5-screen-reader" }, variant === "danger" ? "Error: " : variant === "warning" ? "Warning: " : variant === "success" ? "Done: " : "Note: "),
                      title));
    if (lines && lines.length)
        box.append(el("div", { class: "pf-v5-c-alert__description" }, lines.map(l => el("p", {}, l))));
    return box;
}

function notify(variant, title, lines) {
    const box = alertBox(variant, title, lines, { live: variant === "danger" || variant === "warning" });
    const close = el("div", { class: "pf-v5-c-alert__action" },
                     el("button", { type: "button", class: "pf-v5-c-button pf-m-plain", "aria-label": "Close: " + title, onclick: () => box.remove() }, "×"));
    box.insertBefore(close, box.children[1] || null);
    $("alerts").prepend(box);
    while ($("alerts").children.length > 4) $("alerts").lastChild.remove();
    // What went well fades; what went wrong stays until it is closed.
    if (variant === "success" || variant === "info") setTimeout(() => box.remove(), 15000);
    return box;
}

// --- the tree ----------------------------------------------------------------------------------

function treeNodes(list) {
    const folder = (key, label, children) => ({ key, label, kind: "folder", children });
    const vlanNode = (team, v) => ({ key: v.id, label: v.name, kind: "vlan", team, vlan: v, detail: v.tagged ? `tagged ${v.vlanId}` : "untagged", mark: "vlan", children: [] });
    const adapterNode = (a, team) => ({ key: a.id, label: a.name, kind: team ? "member" : "adapter", adapter: a, team, mark: a.connection, detail: a.connection.replace(/-/g, " "), children: [] });
    const teams = list.teams.filter(t => t.type !== "vlan").map(t => ({
        key: t.id, label: t.name, kind: "team", team: t, detail: t.typeName, mark: "team",
        children: [folder("v:" + t.id, "Virtual Adapters", t.vlans.map(v => vlanNode(t, v))),
                   folder("p:" + t.id, "Physical Adapters", t.members.map(m => adapterNode(m, t)))]
    }));
    const vlanTeams = list.teams.filter(t => t.type === "vlan").map(t => ({
        key: t.id, label: t.name, kind: "vlanteam", team: t, detail: "Vlan", mark: "team",
        children: t.vlans.map(v => vlanNode(t, v))
    }));
    return [folder("f:teams", "Teams", teams),
            folder("f:maker", "Trevik Adapters", [...vlanTeams, ...list.adapters.filter(a => a.maker).map(a => adapterNode(a, null))]),
            folder("f:other", "Other Vendor Adapters", list.adapters.filter(a => !a.maker).map(a => adapterNode(a, null)))];
}

const byKey = new Map();

function renderTree() {
    const tree = $("tree");
    byKey.clear();
    const roots = treeNodes(state.list);
    const render = (node, level) => {
        byKey.set(node.key, node);
        const expandable = node.children.length > 0;
        const expanded = expandable ? !state.collapsed.has(node.key) : null;
        const markText = node.mark ? { connected: "connected", "media-disconnected": "cable unplugged", "not-usable": "not usable", "not-present": "not present", "not-bound": "not bound by the teaming driver", team: "team", vlan: "VLAN" }[node.mark] : "folder";
        const li = el("li", {
            role: "treeitem", "aria-level": level, "aria-expanded": expandable ? String(expanded) : null,
            "aria-selected": String(state.selected === node.key), tabindex: "-1", "data-key": node.key,
            "aria-label": node.detail ? `${node.label}, ${node.detail}` : node.label
        },
        el("div", { class: "zv-row", onclick: e => { e.stopPropagation(); select(node.key, true) } },
           el("span", { class: "zv-toggle", "aria-hidden": "true", onclick: expandable ? e => { e.stopPropagation(); toggle(node.key) } : null }, expandable ? (expanded ? "▾" : "▸") : ""),
           el("span", { class: `zv-state zv-state-${node.mark || "folder"}`, "aria-hidden": "true", title: markText }),
           el("span", { class: "zv-label" }, node.label, node.detail ? el("span", { class: "zv-kind" }, "  " + node.detail) : null)));
        if (expandable) li.append(el("ul", { role: "group" }, node.children.map(c => render(c, level + 1))));
        return li;
    };
    tree.replaceChildren(...roots.map(r => render(r, 1)));
    if (!byKey.has(state.selected)) state.selected = "f:teams";
    const focusKey = byKey.has(state.focused) ? state.focused : state.selected;
    const focusItem = tree.querySelector(`[data-key="${CSS.escape(focusKey)}"]`);
    if (focusItem) focusItem.tabIndex = 0;
}

function visibleItems() {
    return [...$("tree").querySelectorAll('[role="treeitem"]')].filter(li => !li.parentElement.closest('[aria-expanded="false"]'));
}

function focusItem(li) {
    for (const i of $("tree").querySelectorAll('[role="treeitem"][tabindex="0"]')) i.tabIndex = -1;
    li.tabIndex = 0;
    li.focus();
    state.focused = li.dataset.key;
}

function toggle(key) {
    if (state.collapsed.has(key)) state.collapsed.delete(key); else state.collapsed.add(key);
    renderTree();
    const li = $("tree").querySelector(`[data-key="${CSS.escape(key)}"]`);
    if (li) focusItem(li);
}

$("tree").addEventListener("keydown", e => {
    const items = visibleItems();
    const current = e.target.closest('[role="treeitem"]');
    const i = items.indexOf(current);
    if (i < 0) return;
    const key = current.dataset.key;
    let next = null;
    switch (e.key) {
    case "ArrowDown": next = items[i + 1]; break;
    case "ArrowUp": next = items[i - 1]; break;
    case "Home": next = items[0]; break;
    case "End": next = items[items.length - 1]; break;
    case "ArrowRight":
        if (current.getAttribute("aria-expanded") === "false") { toggle(key); e.preventDefault(); return }
        next = current.getAttribute("aria-expanded") === "true" ? items[i + 1] : null;
        break;
    case "ArrowLeft":
        if (current.getAttribute("aria-expanded") === "true") { toggle(key); e.preventDefault(); return }
        next = current.parentElement.closest('[role="treeitem"]');
        break;
    case "Enter": case " ":
        select(key, false); e.preventDefault(); return;
    default: return;
    }
    e.preventDefault();
    if (next) { focusItem(next); select(next.dataset.key, false) }
});

function select(key, focus) {
    state.selected = key;
    for (const li of $("tree").querySelectorAll('[role="treeitem"]'))
        li.setAttribute("aria-selected", String(li.dataset.key === key));
    const li = $("tree").querySelector(`[data-key="${CSS.escape(key)}"]`);
    if (li && focus) focusItem(li);
    else if (li) state.focused = key;
    showData();
}

// --- Team Data ---------------------------------------------------------------------------------

function lineList(lines) {
    return el("ul", {}, lines.map(l => el("li", {}, l.text, l.children && l.children.length ? lineList(l.children) : null)));
}

async function showData() {
    const node = byKey.get(state.selected);
    const seq = ++state.dataSeq;
    renderActions(node);
    const target = $("team-data");
    if (!node || node.kind === "folder") {
        $("data-title").textContent = node ? node.label : "Team Data";
        target.replaceChildren(el("p", {}, node && node.key === "f:teams" && !node.children.length ? "There are no teams yet. Create Team makes one." : "Select a team, an adapter or a VLAN to see its data."));
        return;
    }
    const r = await zv(["status", node.key]);
    if (seq !== state.dataSeq) return;
    if (!ok(r) || !r.doc) {
        const f = failureLines(r);
        target.replaceChildren(alertBox("danger", f.title, f.lines));
        return;
    }
    const d = r.doc;
    $("data-title").textContent = `${d.caption}: ${d.name}`;
    const parts = [];
    if (d.kind === "team" && d.members)
        for (const m of d.members.filter(m => m.why))
            parts.push(el("p", { class: "zv-why" }, `${m.name} carries no traffic: ${m.why}`));
    if (d.why) parts.push(el("p", { class: "zv-why" }, `Not carrying traffic: ${d.why}`));
    for (const [section, title] of [["properties", "Properties"], ["information", "Information"], ["status", "Status"]])
        if (d[section] && d[section].length) parts.push(el("h3", {}, title), lineList(d[section]));
    target.replaceChildren(el("div", { class: "zv-data" }, parts));
}

function renderActions(node) {
    const actions = [];
    const button = (label, run, primary) => el("button", { type: "button", class: `pf-v5-c-button ${primary ? "pf-m-primary" : "pf-m-secondary"}`, onclick: run, disabled: state.busy }, label);
    if (node && node.kind === "team")
        actions.push(button("Modify Team", () => modifyTeamDialog(node.team), true), button("Advanced Properties", () => propertiesDialog(node.team)),
                     button("Add Vlan", () => vlanDialog(node.team, null, null)), button("Delete Team", () => deleteTeam(node.team)));
    else if (node && node.kind === "vlanteam")
        actions.push(button("Add Vlan", () => vlanDialog(node.team, null, null), true), button("Delete Team", () => deleteTeam(node.team)));
    else if (node && node.kind === "adapter")
        actions.push(button("Add to Team", () => addToTeamDialog(node.adapter), true), button("Add Vlan", () => vlanDialog(null, node.adapter, null)));
    else if (node && node.kind === "member")
        actions.push(button("Remove From Team", () => removeFrom(node.team, node.adapter.id, node.adapter.name)));
    else if (node && node.kind === "vlan")
        actions.push(button("Modify Vlan", () => vlanDialog(node.team, null, node.vlan), true), button("Remove From Team", () => removeFrom(node.team, node.vlan.id, node.vlan.name)));
    $("actions").replaceChildren(...actions);
    $("actions").hidden = actions.length === 0;
}

// --- reading the machine -----------------------------------------------------------------------

async function refresh() {
    const r = await zv(["list"]);
    if (!ok(r) || !r.doc || !r.doc.teams) {
        const f = failureLines(r);
        notify("danger", f.title, f.lines);
        $("loading").textContent = "The teams and adapters could not be read.";
        return false;
    }
    state.list = r.doc;
    $("loading").hidden = true;
    $("panes").hidden = false;
    renderTree();
    showData();
    setBusy(state.busy);
    return true;
}

let refreshTimer = null;
function refreshSoon() {
    clearTimeout(refreshTimer);
    refreshTimer = setTimeout(() => { if (!state.busy) refresh() }, 100);
}

// Events from `zvteam monitor`: a cable, a failover, another program's change.
function watch() {
    let buffer = "";
    const proc = cockpit.spawn([ZVTEAM, ...machineArgs, "--json", "monitor"], { superuser: "try", err: "ignore" });
    proc.stream(chunk => {
        buffer += chunk;
        let nl;
        while ((nl = buffer.indexOf("\n")) >= 0) {
            const line = buffer.slice(0, nl);
            buffer = buffer.slice(nl + 1);
            try {
                const ev = JSON.parse(line);
                if (ev.message) $("last-event").textContent = `${new Date(ev.time).toLocaleTimeString()}: ${ev.message}`;
            } catch (e) { continue }
            refreshSoon();
        }
    });
    proc.then(() => setTimeout(watch, 2000), ex => {
        if (ex && (ex.problem === "disconnected" || ex.problem === "terminated")) disconnected(ex.problem);
        else if (!state.disconnected) setTimeout(watch, 2000);
    });
}

function setBusy(busy) {
    state.busy = busy;
    for (const id of ["create-team", "save-file", "restore-file", "export-document", "custom-settings", "refresh"])
        $(id).disabled = busy || !state.list;
    for (const b of $("actions").querySelectorAll("button")) b.disabled = busy;
}

// --- changes -----------------------------------------------------------------------------------

class Refused extends Error {}

function pendingChanges() {
    try { return JSON.parse(window.localStorage.getItem(PENDING_KEY) || "[]") } catch (e) { return [] }
}
function storePending(list) {
    window.localStorage.setItem(PENDING_KEY, JSON.stringify(list));
}

function forget(record) {
    storePending(pendingChanges().filter(p => p.key !== record.key));
}

function planLines(plan) {
    return (plan || []).map(s => s.text);
}

// Makes the teams what `edit` makes of the present teaming document. Resolves with null when done,
// or with the failure (zvteam's answer) for the dialog to show; nothing is changed then.
async function change(what, edit) {
    const exported = await zv(["export"]);
    if (!ok(exported) || !exported.doc) return exported;
    const doc = exported.doc;
    try {
        edit(doc);
    } catch (e) {
        if (e instanceof Refused) return { status: 2, doc: { problems: [], changed: false }, stderr: e.message, refusedText: e.message };
        throw e;
    }
    const text = JSON.stringify(doc);
    const check = await zv(["apply", "-", "--prune", "--check"], text);
    if (check.status === 0) {
        notify("info", `${what}: nothing to change`, []);
        return null;
    }
    if (check.status !== 4) return check;
    // Recorded before the change: if the change cuts this browser off, its answer never arrives,
    // and the page must still know about it when it is opened again.
    const record = { key: `${Date.now()}-${Math.random().toString(36).slice(2)}`, change: null, started: Date.now(),
                     deadline: Date.now() + (CONFIRM_SECONDS + 5) * 1000, what, plan: planLines(check.doc.plan) };
    storePending([...pendingChanges(), record]);
    const applied = await zv(["apply", "-", "--prune", "--confirm-timeout", String(CONFIRM_SECONDS)], text);
    if (applied.problem || applied.status < 0) return applied; // no answer: the record stays
    if (!ok(applied) || !applied.doc || !applied.doc.pending) forget(record);
    if (!ok(applied) || !applied.doc) {
        await refresh();
        return applied;
    }
    if (applied.doc.pending) {
        Object.assign(record, { change: applied.doc.change, deadline: applied.doc.pending.deadline * 1000, plan: planLines(applied.doc.plan) });
        storePending([...pendingChanges().filter(p => p.key !== record.key), record]);
        await confirmChange(record);
    }
    if (applied.status === 3) notify("warning", `${what}: a reboot is required to complete it`, []);
    await refresh();
    return null;
}

// The server answered again after the change, so the change did not cut this browser off: keep it.
async function confirmChange(record) {
    const heard = await zv(["list"]);
    if (!ok(heard)) return; // unreachable: the change goes by itself at its deadline
    const r = await zv(["confirm"]);
    // No answer from zvteam (the connection went): the record stays for the next time the page opens.
    if (r.problem || r.status < 0) return;
    forget(record);
    if (ok(r) && r.doc && r.doc.confirmed)
        notify("success", `${record.what}: done`, record.plan);
    else
        await reportUndone(record, r);
}

// A change this page made and could not confirm: say what became of it.
async function reportUndone(record, confirmAnswer) {
    const since = new Date(record.started - 1000).toISOString().replace(/\.\d+Z$/, "Z");
    const log = await zv(["log", "--since", since]);
    // A change whose answer never arrived has no id here: any undo since it started is its.
    const entries = log.doc && log.doc.entries
        ? log.doc.entries.filter(e => e.event === "undo-change" && (!record.change || e.change === record.change)) : [];
    if (!record.change && !entries.length) {
        notify("warning", `${record.what}: the connection was lost during the change`,
               ["No change of it waits for its confirmation, and none was undone: the teams are as the tree shows them."]);
        return;
    }
    const lines = [`It was not confirmed before its deadline (${new Date(record.deadline).toLocaleTimeString()}), so the server undid it by itself.`];
    for (const e of entries) if (e.message) lines.push(e.message);
    if (!entries.length && confirmAnswer && confirmAnswer.doc && confirmAnswer.doc.detail) lines.push(confirmAnswer.doc.detail);
    notify("warning", `${record.what}: the change was undone`, lines);
}

// Changes this page left waiting (the browser was cut off): keep those still in time, report the rest.
async function settlePending() {
    for (const record of pendingChanges()) {
        if (Date.now() < record.deadline - 500) {
            await confirmChange(record);
        } else {
            forget(record);
            await reportUndone(record, null);
        }
    }
}

// --- dialogs -----------------------------------------------------------------------------------

let dialogSeq = 0;

// A modal: the title, the body, and OK's work, which resolves with true to close or shows why not.
function openDialog({ title, body, okLabel, run, danger }) {
    const id = "dlg" + (++dialogSeq);
    const opener = document.activeElement;
    const errors = el("div", { class: "zv-alerts", "aria-live": "assertive" });
    const okButton = el("button", { type: "submit", class: `pf-v5-c-button ${danger ? "pf-m-danger" : "pf-m-primary"}` }, okLabel || "OK");
    const cancel = el("button", { type: "button", class: "pf-v5-c-button pf-m-link", onclick: () => close() }, "Cancel");
    const form = el("form", { class: "pf-v5-c-form", novalidate: true }, body);
    const box = el("div", { class: "pf-v5-c-modal-box pf-m-md", role: "dialog", "aria-modal": "true", "aria-labelledby": id + "-title" },
                   el("header", { class: "pf-v5-c-modal-box__header" }, el("h1", { class: "pf-v5-c-modal-box__title", id: id + "-title" }, title)),
                   el("div", { class: "pf-v5-c-modal-box__body" }, errors, form),
                   el("footer", { class: "pf-v5-c-modal-box__footer" }, okButton, cancel));
    const backdrop = el("div", { class: "zv-modal-backdrop" }, box);
    const close = () => { document.removeEventListener("keydown", onKey); backdrop.remove(); if (opener && opener.isConnected) opener.focus(); else $("tree").querySelector('[tabindex="0"]')?.focus() };
    const submit = async e => {
        e.preventDefault();
        if (okButton.disabled) return;
        okButton.disabled = true;
        okButton.textContent = "Working…";
        setBusy(true);
        try {
            const failure = await run();
            if (!failure) { close(); return }
            const f = failure.refusedText ? { title: failure.refusedText, lines: ["Nothing was changed."] } : failureLines(failure);
            errors.replaceChildren(alertBox("danger", f.title, f.lines, { live: true }));
        } finally {
            setBusy(false);
            okButton.disabled = false;
            okButton.textContent = okLabel || "OK";
        }
        if (backdrop.isConnected && !box.contains(document.activeElement)) okButton.focus();
    };
    okButton.addEventListener("click", submit);
    form.addEventListener("submit", submit);
    const onKey = e => {
        if (e.key === "Escape") { e.preventDefault(); close() }
        if (e.key === "Enter" && e.target.tagName === "INPUT" && !["checkbox", "radio", "file"].includes(e.target.type)) submit(e);
        if (e.key === "Tab") { // keep the focus in the dialog
            const f = [...box.querySelectorAll("button, input, select, textarea")].filter(x => !x.disabled && x.offsetParent !== null);
            if (!f.length) return;
            if (e.shiftKey && document.activeElement === f[0]) { e.preventDefault(); f[f.length - 1].focus() }
            else if (!e.shiftKey && document.activeElement === f[f.length - 1]) { e.preventDefault(); f[0].focus() }
        }
    };
    document.addEventListener("keydown", onKey);
    $("dialog-root").append(backdrop);
    (box.querySelector("input:not([disabled]), select, textarea") || okButton).focus();
    return { box, errors, close };
}

function field(label, control, help) {
    const id = control.id || (control.id = "f" + (++dialogSeq));
    return el("div", { class: "pf-v5-c-form__group" },
              el("div", { class: "pf-v5-c-form__group-label" }, el("label", { class: "pf-v5-c-form__label", for: id }, el("span", { class: "pf-v5-c-form__label-text" }, label))),
              el("div", { class: "pf-v5-c-form__group-control" }, el("span", { class: `pf-v5-c-form-control${control.tagName === "SELECT" ? " pf-m-select" : ""}` }, control,
                    control.tagName === "SELECT" ? el("span", { class: "pf-v5-c-form-control__utilities" }, el("span", { class: "pf-v5-c-form-control__toggle-icon", "aria-hidden": "true" }, "▾")) : null),
                 help ? el("p", { class: "pf-v5-c-form__helper-text" }, help) : null));
}

function select_(options, value) {
    return el("select", {}, options.map(([v, text, disabled]) => el("option", { value: v, selected: v === value, disabled }, text)));
}

function radioGroup(legend, name, buttons, value, onchange) {
    return el("fieldset", { class: "pf-v5-c-form__fieldset pf-v5-c-form__group" },
              el("legend", { class: "pf-v5-c-form__label" }, el("span", { class: "pf-v5-c-form__label-text" }, legend)),
              buttons.map(b => {
                  const id = "r" + (++dialogSeq);
                  return el("div", { class: "pf-v5-c-radio" },
                            el("input", { class: "pf-v5-c-radio__input", type: "radio", name, id, value: b.value, checked: b.value === value, disabled: !b.enabled, onchange }),
                            el("label", { class: "pf-v5-c-radio__label", for: id }, b.text));
              }));
}

async function choices(members) {
    const r = await zv(["choices", ...members.flatMap(m => ["--member", m])]);
    return ok(r) && r.doc ? r.doc : Promise.reject(r);
}

const memberRef = a => typeof a === "string" ? a : a.name;
const refName = r => r === null || r === undefined ? null : typeof r === "string" ? r : r.name;

// The fields of a team of `type`, as the choices for that type say they apply.
function teamFields(t, typeChoices, form) {
    delete t.failback; delete t.failbackDelay; delete t.distribution; delete t.lacpMode;
    t.type = typeChoices.type;
    t.preferredPrimary = form.primary || null;
    if (typeChoices.group === "Failback Type") {
        t.failback = form.choice;
        if (typeChoices.delayWith.includes(form.choice)) t.failbackDelay = form.delay === "" ? 0 : Number(form.delay);
    } else {
        t.distribution = form.choice;
    }
    if (typeChoices.lacpMode) t.lacpMode = form.lacp;
    t.staticMac = form.mac || null;
    return t;
}

// Create Team and Modify Team share one form; Create also picks the members.
async function teamDialog(existing) {
    let all;
    try { all = await choices([]) } catch (r) { const f = failureLines(r); notify("danger", f.title, f.lines); return }
    const name = el("input", { type: "text", value: existing ? existing.name : "", placeholder: all.defaultName, autocomplete: "off" });
    const type = select_(all.types.map(t => [t.type, t.typeName]), existing ? existing.type : "failsafe");
    const memberBox = el("div", { class: "zv-checklist", role: "group", "aria-label": "Adapters" });
    const primary = el("select", {});
    const delay = el("input", { type: "number", min: "0", max: "299", value: existing ? String(existing.failbackDelay) : "0" });
    const lacp = select_([["active", "Active"], ["passive", "Passive"]], existing ? existing.lacpMode : "active");
    const mac = el("input", { type: "text", value: existing && existing.staticMac ? existing.staticMac : "", placeholder: "the default address", list: "mac-list", autocomplete: "off" });
    const macList = el("datalist", { id: "mac-list" });
    const choiceHolder = el("div", {});
    const delayGroup = field("Failback Delay (seconds)", delay);
    const lacpGroup = field("LACP mode", lacp);
    let chosen = existing ? (existing.type === "failsafe" ? existing.failback : existing.distribution) : null;
    let current = all;
    const checked = () => [...memberBox.querySelectorAll("input:checked")].map(i => i.value);
    const typeChoices = () => current.types.find(t => t.type === type.value);

    const redraw = async () => {
        if (!existing) current = await choices(checked()).catch(() => current);
        const tc = typeChoices();
        if (!existing) {
            const picked = new Set(checked());
            memberBox.replaceChildren(...state.list.adapters.map(a => {
                const refusal = tc.refusals[a.id];
                const id = "m" + (++dialogSeq);
                return el("div", { class: "pf-v5-c-check" },
                          el("input", { class: "pf-v5-c-check__input", type: "checkbox", id, value: a.name, checked: picked.has(a.name), disabled: !!refusal && !picked.has(a.name), onchange: redraw, "aria-describedby": refusal ? id + "-why" : null }),
                          el("label", { class: "pf-v5-c-check__label", for: id }, a.name),
                          refusal ? el("span", { class: "zv-refusal", id: id + "-why" }, refusal) : null);
            }));
            const focusBack = memberBox.querySelector(`[value="${CSS.escape(document.activeElement && document.activeElement.value || "")}"]`);
            if (focusBack) focusBack.focus();
        }
        const candidates = existing ? existing.members.filter(m => m.maker) : current.primaryCandidates;
        const wasPrimary = primary.value || (existing ? refName(existing.preferredPrimary) : "");
        primary.replaceChildren(el("option", { value: "" }, "None"), ...candidates.map(c => el("option", { value: c.name, selected: c.name === wasPrimary }, c.name)));
        const proposed = tc.proposed[primary.value ? "withPrimary" : "withoutPrimary"];
        const value = tc.buttons.some(b => b.value === chosen && b.enabled) ? chosen : proposed;
        choiceHolder.replaceChildren(radioGroup(tc.group, "choice", tc.buttons, value, e => { chosen = e.target.value; showDependent() }));
        macList.replaceChildren(...(current.macAddresses || []).map(m => el("option", { value: m.mac })));
        showDependent();
    };
    const showDependent = () => {
        const tc = typeChoices();
        const v = choiceHolder.querySelector("input:checked");
        delayGroup.hidden = !(v && tc.delayWith.includes(v.value));
        lacpGroup.hidden = !tc.lacpMode;
    };
    type.addEventListener("change", () => { chosen = null; redraw() });
    primary.addEventListener("change", () => { if (!chosen) redraw() });

    const body = [field("Team Name", name), field("Team Type", type)];
    if (!existing) body.push(el("div", { class: "pf-v5-c-form__group" }, el("span", { class: "pf-v5-c-form__label-text" }, "Adapters"), memberBox));
    body.push(field("Preferred Primary", primary), choiceHolder, delayGroup, lacpGroup, field("MAC Address", mac, "Leave empty for the default address."), macList);
    openDialog({
        title: existing ? `Modify Team: ${existing.name}` : "Create Team",
        body,
        okLabel: existing ? "Modify" : "Create",
        run: () => {
            const teamName = name.value.trim() || (existing ? existing.name : current.defaultName);
            const form = { primary: primary.value, choice: choiceHolder.querySelector("input:checked")?.value, delay: delay.value, lacp: lacp.value, mac: mac.value.trim() };
            const tc = typeChoices();
            if (existing)
                return change(`Modify Team "${existing.name}"`, doc => {
                    const t = doc.teams.find(x => x.name === existing.name);
                    if (!t) throw new Refused(`The team "${existing.name}" is no longer on the machine.`);
                    t.name = teamName;
                    teamFields(t, tc, form);
                });
            const members = checked();
            if (!members.length) return Promise.resolve({ status: 2, refusedText: "Select at least one adapter for the team." });
            return change(`Create Team "${teamName}"`, doc => {
                doc.teams.push(teamFields({ name: teamName, members }, tc, form));
            });
        }
    });
    await redraw();
}

const createTeamDialog = () => teamDialog(null);
const modifyTeamDialog = team => teamDialog(team);

function confirmDialog(title, question, okLabel, work) {
    openDialog({ title, body: [el("p", {}, question)], okLabel, danger: true, run: work });
}

async function deleteTeam(team) {
    let c;
    try { c = await choices([]) } catch (r) { const f = failureLines(r); notify("danger", f.title, f.lines); return }
    confirmDialog(`Delete Team: ${team.name}`, c.questions.deleteTeam, "Delete",
                  () => change(`Delete Team "${team.name}"`, doc => { doc.teams = doc.teams.filter(t => !sameTeam(t, team)) }));
}

// A document's team for a team of the list: by name, a Vlan team by its adapter.
function sameTeam(docTeam, team) {
    if (team.type === "vlan") return docTeam.type === "vlan" && docTeam.members.some(m => memberRef(m) === team.members[0].name);
    return docTeam.name === team.name;
}

async function removeFrom(team, partId, partName) {
    const r = await zv(["removal", team.id, partId]);
    if (!ok(r) || !r.doc) { const f = failureLines(r); notify("danger", f.title, f.lines); return }
    const isVlan = team.vlans.some(v => v.id === partId);
    const remove = () => change(`Remove "${partName}" from "${team.name}"`, doc => {
        const t = doc.teams.find(x => sameTeam(x, team));
        if (!t) throw new Refused(`The team "${team.name}" is no longer on the machine.`);
        if (r.doc.removal === "deletes-team") doc.teams = doc.teams.filter(x => x !== t);
        else if (isVlan) t.vlans = t.vlans.filter(v => v.name !== partName);
        else t.members = t.members.filter(m => memberRef(m) !== partName);
    });
    if (r.doc.removal === "refused") notify("danger", r.doc.text.trim(), ["Nothing was changed."]);
    else if (r.doc.removal === "deletes-team") confirmDialog(`Remove From Team: ${partName}`, r.doc.text.trim(), "Delete the team", remove);
    else confirmDialog(`Remove From Team: ${partName}`, `Remove "${partName}" from "${team.name}"?`, "Remove", remove);
}

function addToTeamDialog(adapter) {
    const teams = state.list.teams.filter(t => t.type !== "vlan");
    if (!teams.length) { notify("info", "There is no team to add the adapter to.", ["Create Team makes one."]); return }
    const team = select_(teams.map(t => [t.name, t.name]), teams[0].name);
    openDialog({
        title: `Add to Team: ${adapter.name}`, body: [field("Team", team)], okLabel: "Add",
        run: () => change(`Add "${adapter.name}" to "${team.value}"`, doc => {
            const t = doc.teams.find(x => x.name === team.value);
            if (!t) throw new Refused(`The team "${team.value}" is no longer on the machine.`);
            // An adapter with VLANs of its own carries them in a Vlan team, which goes when it joins.
            doc.teams = doc.teams.filter(x => !(x.type === "vlan" && x.members.some(m => memberRef(m) === adapter.name)));
            t.members.push(adapter.name);
        })
    });
}

// Add Vlan (to a team, or to an adapter in no team) and Modify Vlan.
function vlanDialog(team, adapter, vlan) {
    const name = el("input", { type: "text", value: vlan ? vlan.name : "", placeholder: "Vlan<id>", autocomplete: "off" });
    const id = el("input", { type: "number", min: "0", max: "4094", value: vlan ? String(vlan.vlanId) : "" });
    const tagged = el("input", { class: "pf-v5-c-check__input", type: "checkbox", id: "vlan-tagged", checked: vlan ? vlan.tagged : true, disabled: !!adapter || (team && team.type === "vlan") });
    const owner = team ? team.name : adapter.name;
    openDialog({
        title: vlan ? `Modify Vlan: ${vlan.name}` : `Add Vlan: ${owner}`,
        body: [field("VLAN Name", name), field("VLAN ID", id, "1 to 4094 for a tagged VLAN, 0 for the untagged one"),
               el("div", { class: "pf-v5-c-check" }, tagged, el("label", { class: "pf-v5-c-check__label", for: "vlan-tagged" }, "Tagged"))],
        okLabel: vlan ? "Modify" : "Add",
        run: () => {
            const entry = { id: id.value === "" ? NaN : Number(id.value), tagged: tagged.checked };
            if (!tagged.checked && id.value === "") entry.id = 0;
            if (name.value.trim()) entry.name = name.value.trim();
            return change(vlan ? `Modify Vlan "${vlan.name}"` : `Add Vlan to "${owner}"`, doc => {
                let t = team ? doc.teams.find(x => sameTeam(x, team)) : null;
                if (team && !t) throw new Refused(`The team "${team.name}" is no longer on the machine.`);
                if (!t) {
                    t = { type: "vlan", members: [adapter.name], vlans: [] };
                    doc.teams.push(t);
                }
                if (!t.vlans) t.vlans = [];
                if (vlan) {
                    const v = t.vlans.find(x => x.name === vlan.name);
                    if (!v) throw new Refused(`The VLAN "${vlan.name}" is no longer on the team.`);
                    Object.assign(v, entry);
                    if (!entry.name) v.name = vlan.name;
                } else {
                    t.vlans.push(entry);
                }
            });
        }
    });
}

async function propertiesDialog(team) {
    const [r, c] = await Promise.all([zv(["properties", team.id]), choices([]).catch(x => x)]);
    if (!ok(r) || !r.doc) { const f = failureLines(r); notify("danger", f.title, f.lines); return }
    const texts = c && c.propertyValues ? c.propertyValues : {};
    const controls = r.doc.properties.map(p => {
        const options = texts[String(p.id)];
        const control = options ? select_(options.map(o => [String(o.value), o.text]), String(p.value))
            : el("input", { type: "number", min: String(p.minimum), max: String(p.maximum), value: String(p.value) });
        control.dataset.keyword = p.keyword;
        control.dataset.default = String(p.default);
        return { p, control, group: field(p.name || p.keyword, control, options ? null : `${p.minimum} to ${p.maximum}, default ${p.default}`) };
    });
    openDialog({
        title: `Advanced Properties: ${team.name}`, body: controls.map(x => x.group), okLabel: "Apply",
        run: () => change(`Advanced Properties of "${team.name}"`, doc => {
            const t = doc.teams.find(x => x.name === team.name);
            if (!t) throw new Refused(`The team "${team.name}" is no longer on the machine.`);
            t.properties = {};
            for (const { p, control } of controls) {
                const value = control.value === "" ? NaN : Number(control.value);
                if (!(value === p.default)) t.properties[p.keyword] = value;
            }
        })
    });
}

async function settingsDialog() {
    const r = await zv(["settings"]);
    if (!ok(r) || !r.doc) { const f = failureLines(r); notify("danger", f.title, f.lines); return }
    const retries = el("input", { type: "number", min: "0", max: "3600", value: String(r.doc.lockRetries) });
    const cna = el("input", { class: "pf-v5-c-check__input", type: "checkbox", id: "allow-cna", checked: r.doc.allow8023adOverCna });
    openDialog({
        title: "Custom Settings",
        body: [field("Lock retry count", retries, "Tries, a second apart, for the network-configuration lock"),
               el("div", { class: "pf-v5-c-check" }, cna, el("label", { class: "pf-v5-c-check__label", for: "allow-cna" }, "Allow 802.3ad team over CNA"))],
        run: async () => {
            // The two machine-wide settings are not teams: they are stored as they are, as the sheet does.
            const s = await zv(["settings", "--lock-retries", retries.value.trim() || "x", "--allow-8023ad-over-cna", cna.checked ? "on" : "off"]);
            if (!ok(s)) return s;
            notify("success", "Custom Settings: stored", []);
            return null;
        }
    });
}

// --- files -------------------------------------------------------------------------------------

function download(name, blob) {
    const a = el("a", { href: URL.createObjectURL(blob), download: name });
    document.body.append(a);
    a.click();
    setTimeout(() => { URL.revokeObjectURL(a.href); a.remove() }, 1000);
}

// A private folder on the server for one file; removed after use.
async function withServerFolder(work) {
    const dir = (await cockpit.spawn(["mktemp", "-d", "--tmpdir", "mivora-team.XXXXXXXXXX"], { superuser: "try", err: "message" })).trim();
    try { return await work(dir) } finally { cockpit.spawn(["rm", "-rf", "--", dir], { superuser: "try", err: "ignore" }) }
}

async function saveToFile() {
    setBusy(true);
    try {
        await withServerFolder(async dir => {
            const path = dir + "/teams.zvs";
            const r = await zv(["save", path]);
            if (!ok(r)) { const f = failureLines(r); notify("danger", f.title, f.lines); return }
            const bytes = await cockpit.file(path, { binary: true, superuser: "try", max_read_size: 4 * 1024 * 1024 }).read();
            download("teams.zvs", new Blob([bytes], { type: "application/octet-stream" }));
            notify("success", "Save To File: teams.zvs", []);
        });
    } catch (e) {
        notify("danger", "The configuration could not be saved", [e.message || String(e)]);
    } finally { setBusy(false) }
}

async function exportDocument() {
    const r = await zv(["export"]);
    if (!ok(r) || !r.doc) { const f = failureLines(r); notify("danger", f.title, f.lines); return }
    download("teams.json", new Blob([JSON.stringify(r.doc, null, 2) + "\n"], { type: "application/json" }));
}

// Restore: the file's checks (verify), the question, then its teams as one change that undoes itself.
async function restoreFile(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    setBusy(true);
    let verified, questions;
    try {
        verified = await withServerFolder(async dir => {
            const path = dir + "/upload.zvs";
            await cockpit.file(path, { binary: true, superuser: "try" }).replace(bytes);
            return zv(["verify", path]);
        });
        questions = (await choices([])).questions;
    } catch (e) {
        notify("danger", "The file could not be read", [e.message || String(e.stderr || e)]);
        return;
    } finally { setBusy(false) }
    if (!ok(verified) || !verified.doc || !verified.doc.valid) {
        const d = verified.doc || {};
        notify("danger", d.code ? `error ${d.code}: ${d.message}` : "The file was refused", [`${file.name}: ${d.reason || verified.stderr}`, "Nothing was changed."]);
        return;
    }
    const fileTeams = verified.doc.teams;
    const restore = () => change(`Restore From File "${file.name}"`, doc => { doc.teams = fileTeams.map(documentTeam) });
    const summary = el("ul", { class: "zv-plan" }, fileTeams.map(t => el("li", {}, `${t.name} (${t.typeName}): ${t.members.map(m => m.name).join(", ")}`)));
    openDialog({
        title: "Restore From File", okLabel: "Restore", danger: true,
        body: [el("p", { style: "white-space: pre-line" }, questions.restore), el("p", {}, `${file.name} holds ${fileTeams.length} team(s):`), summary],
        run: async () => {
            const failure = await restore();
            // The file's 802.3ad team over a converged adapter: the sheet's question, then again.
            // (apply names the rule 50046, restore 50063.)
            const cnaRefused = failure && failure.doc && (failure.doc.problems || []).some(p => p.code === 50046 || p.code === 50063);
            if (!cnaRefused) return failure;
            setTimeout(() => confirmDialog("Restore From File", questions.allowCna.trim(), "Yes", async () => {
                const s = await zv(["settings", "--allow-8023ad-over-cna", "on"]);
                return ok(s) ? restore() : s;
            }));
            return null;
        }
    });
}

// A team of the file, as `verify` lists it, in the teaming document's words.
function documentTeam(t) {
    const ref = a => a ? { name: a.name, hardwareId: a.hardwareId, location: a.location } : null;
    const members = t.members.map(ref);
    const d = { name: t.name, type: t.type, members };
    if (t.type === "vlan") {
        delete d.name;
    } else {
        const primary = t.members.find(m => m.id === t.preferredPrimary);
        d.preferredPrimary = primary ? ref(primary) : null;
        if (t.type === "failsafe") { d.failback = t.failback; d.failbackDelay = t.failbackDelay }
        else d.distribution = t.distribution;
        if (t.type === "dynamic") d.lacpMode = t.lacpMode;
        d.staticMac = t.staticMac;
    }
    d.vlans = t.vlans.map(v => ({ name: v.name, id: v.vlanId, tagged: v.tagged }));
    d.properties = Object.fromEntries((t.properties || []).map(p => [p.keyword, p.value]));
    return d;
}

// --- start -------------------------------------------------------------------------------------

$("create-team").addEventListener("click", createTeamDialog);
$("save-file").addEventListener("click", saveToFile);
$("export-document").addEventListener("click", exportDocument);
$("custom-settings").addEventListener("click", settingsDialog);
$("refresh").addEventListener("click", refresh);
$("restore-file").addEventListener("click", () => { $("upload").value = ""; $("upload").click() });
$("upload").addEventListener("change", () => { if ($("upload").files[0]) restoreFile($("upload").files[0]) });

function disconnected(problem) {
    if (state.disconnected) return;
    state.disconnected = true;
    notify("danger", "The connection to the server was lost", [
        problem || "disconnected",
        "A change that was waiting for its confirmation is undone by the server at its deadline; this page says so when it is opened again."]);
    setBusy(true);
}
if (cockpit.transport && cockpit.transport.addEventListener)
    cockpit.transport.addEventListener("close", (ev, options) => disconnected(options && options.problem));

async function chooseMachine() {
    let machine = params.get("machine");
    if (!machine) {
        try {
            const text = await cockpit.file(CONFIG_FILE).read();
            if (text) machine = JSON.parse(text).machine;
        } catch (e) {
            notify("warning", `${CONFIG_FILE} cannot be read`, [e.message || String(e)]);
        }
    }
    if (machine) machineArgs = ["--machine", String(machine)];
}

(async () => {
    await chooseMachine();
    if (await refresh()) {
        watch();
        await settlePending();
        document.body.dataset.ready = "true";
    }
})();
