// The Cockpit page in a real browser: Debian's chromium, driven by playwright-core, against
// cockpit-ws on localhost serving a session of this user over a fresh simulated machine. Each
// change made from the page is checked with `zvteam --json` on the same state directory.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

const build = process.env.ZV_BUILD_DIR;
const require = createRequire(path.join(process.env.ZV_NODE_MODULES, "noop.js"));
const { chromium } = require("playwright-core");
const shots = process.env.ZV_WEB_SCREENSHOTS || null;
const CONFIRM_SECONDS = 4;

const root = fs.mkdtempSync(path.join(os.tmpdir(), "zv-web-"));
const stateDir = path.join(root, "state");
const logFile = path.join(root, "changes.jsonl");
const env = {
    ...process.env,
    PATH: `${build}/bin:${process.env.PATH}`,
    ZV_STATE_DIR: stateDir,
    ZV_LOG_FILE: logFile,
    XDG_DATA_DIRS: `${build}/share:/usr/local/share:/usr/share`,
};

function zvteam(...args) {
    return JSON.parse(execFileSync(`${build}/bin/zvteam`, ["--json", ...args], { env }).toString());
}
function zvsim(...args) {
    execFileSync(`${build}/bin/zvsim`, args, { env, stdio: "ignore" });
}
const team = name => zvteam("list").teams.find(t => t.name === name);

async function freePort() {
    return new Promise(resolve => {
        const s = net.createServer().listen(0, "127.0.0.1", () => { const p = s.address().port; s.close(() => resolve(p)) });
    });
}
async function until(what, fn, ms = 10000) {
    const end = Date.now() + ms;
    for (;;) {
        const v = await fn();
        if (v) return v;
        if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
        await new Promise(r => setTimeout(r, 100));
    }
}

let ws, browser, context, port;
const foreign = []; // what a page asked of anything but this cockpit-ws

async function openPage(viewport = { width: 1280, height: 800 }) {
    const page = await context.newPage();
    await page.setViewportSize(viewport);
    page.on("pageerror", e => { throw e });
    page.on("request", r => { if (!r.url().startsWith(`http://127.0.0.1:${port}/`) && !r.url().startsWith("blob:")) foreign.push(r.url()) });
    await page.goto(`http://127.0.0.1:${port}/cockpit/@localhost/mivora-team/index.html?confirm-timeout=${CONFIRM_SECONDS}`);
    await page.waitForSelector("body[data-ready=true]", { timeout: 20000 });
    return page;
}
async function shot(page, name) {
    if (shots) await page.screenshot({ path: path.join(shots, `cockpit-${name}.png`) });
}
const item = (page, name) => page.locator(`[role=treeitem][aria-label^="${name}"]`).first();
const row = (page, name) => item(page, name).locator("> .zv-row");
const dialog = page => page.locator("[role=dialog]");
async function finish(page, okText) {
    await dialog(page).getByRole("button", { name: okText, exact: true }).click();
    await dialog(page).waitFor({ state: "detached", timeout: 20000 });
}

before(async () => {
    zvteam("list"); // the default machine, made before the server reads it
    port = await freePort();
    ws = spawn("/usr/lib/cockpit/cockpit-ws", ["--no-tls", "--address", "127.0.0.1", "--port", String(port), "--local-session=cockpit-bridge"],
               { env, stdio: ["ignore", "ignore", "pipe"] });
    await until("cockpit-ws", () => new Promise(r => { const c = net.connect(port, "127.0.0.1", () => { c.end(); r(true) }).on("error", () => r(false)) }));
    browser = await chromium.launch({
        executablePath: process.env.ZV_CHROMIUM || "/usr/bin/chromium",
        args: process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [],
    });
    context = await browser.newContext();
});

after(async () => {
    if (browser) await browser.close();
    if (ws) ws.kill("SIGTERM");
    fs.rmSync(root, { recursive: true, force: true });
});

test("the page lists the machine's adapters and teams, and works from the keyboard", async () => {
    const page = await openPage();
    for (const name of ["Teams", "Trevik Adapters", "Other Vendor Adapters", "Trevik Gigabit Server Adapter #1", "Oxbend Fast Ethernet Controller"])
        await item(page, name).waitFor();
    const listed = zvteam("list").adapters.map(a => a.name);
    const shown = await page.locator("[role=treeitem]").evaluateAll(items => items.map(i => i.getAttribute("aria-label")));
    for (const name of listed) assert.ok(shown.some(s => s.startsWith(name + ",")), `${name} is in the tree`);
    // Down from "Teams" to the first maker adapter's folder and its first adapter, then its data.
    await row(page, "Teams").click();
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await assert.doesNotReject(until("the adapter's Team Data", () => page.locator("#data-title").textContent().then(t => t.includes("Trevik Gigabit Server Adapter #1"))));
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-selected")), "true");
    // PatternFly and its fonts come with the page.
    const sheets = await page.evaluate(() => [...document.styleSheets].map(s => s.href));
    assert.ok(sheets.some(h => h && h.endsWith("/mivora-team/patternfly.min.css")));
    assert.deepEqual(foreign, []);
    await shot(page, "overview");
    await page.setViewportSize({ width: 390, height: 844 });
    await shot(page, "phone");
    await page.close();
});

test("create a Failsafe team of two, add a VLAN, change a property, delete it: zvteam agrees each time", async () => {
    const page = await openPage();
    await page.getByRole("button", { name: "Create Team" }).click();
    await dialog(page).getByLabel("Team Name").fill("Office");
    await dialog(page).getByLabel("Trevik Gigabit Server Adapter #1").check();
    await dialog(page).getByLabel("Trevik Gigabit Server Adapter #2").check();
    await until("the primary choices", () => dialog(page).locator("option", { hasText: "Trevik Gigabit Server Adapter #2" }).count());
    await shot(page, "create-team");
    await finish(page, "Create");
    let office = team("Office");
    assert.equal(office.type, "failsafe");
    assert.deepEqual(office.members.map(m => m.name), ["Trevik Gigabit Server Adapter #1", "Trevik Gigabit Server Adapter #2"]);
    await page.getByText("Create Team \"Office\": done").waitFor();
    assert.match(fs.readFileSync(logFile, "utf8"), /"event":"create-team"/);

    await row(page, "Office").click();
    await page.locator("#actions").getByRole("button", { name: "Add Vlan" }).click();
    await dialog(page).getByLabel("VLAN Name").fill("Sales");
    await dialog(page).getByLabel("VLAN ID").fill("10");
    await finish(page, "Add");
    office = team("Office");
    assert.ok(office.vlans.some(v => v.name === "Sales" && v.vlanId === 10 && v.tagged));

    await row(page, "Office").click();
    await page.locator("#actions").getByRole("button", { name: "Advanced Properties" }).click();
    await dialog(page).getByLabel("Jumbo Packet").fill("9014");
    await shot(page, "properties");
    await finish(page, "Apply");
    const jumbo = zvteam("properties", "Office").properties.find(p => p.keyword === "*JumboPacket");
    assert.equal(jumbo.value, 9014);
    await row(page, "Office").click();
    await page.locator("#team-data").getByText("Jumbo Packet : 9014").waitFor();
    await shot(page, "team-data");

    // Members in and out, then the team's failback.
    await row(page, "Trevik 10G Server Adapter").click();
    await page.locator("#actions").getByRole("button", { name: "Add to Team" }).click();
    await finish(page, "Add");
    assert.equal(team("Office").members.length, 3);
    await row(page, "Trevik 10G Server Adapter").click();
    await page.locator("#actions").getByRole("button", { name: "Remove From Team" }).click();
    await finish(page, "Remove");
    assert.equal(team("Office").members.length, 2);

    await row(page, "Office").click();
    await page.locator("#actions").getByRole("button", { name: "Modify Team" }).click();
    await dialog(page).getByRole("combobox", { name: "Preferred Primary" }).selectOption("Trevik Gigabit Server Adapter #1");
    await dialog(page).getByRole("radio", { name: "Preferred Primary" }).check();
    await dialog(page).getByLabel("Failback Delay (seconds)").fill("10");
    await shot(page, "modify-team");
    await finish(page, "Modify");
    office = team("Office");
    assert.equal(office.preferredPrimary, "{7E5A0001-F00D-4C0D-8E00-000000000001}");
    assert.equal(office.failback, "primary");
    assert.equal(office.failbackDelay, 10);

    await row(page, "Office").click();
    await page.locator("#actions").getByRole("button", { name: "Delete Team" }).click();
    await dialog(page).getByText("This operation cannot be undone. Proceed?").waitFor();
    await finish(page, "Delete");
    assert.equal(team("Office"), undefined);
    assert.equal(zvteam("list").teams.length, 0);
    await page.close();
});

test("a pulled cable shows within 2 s, without a reload", async () => {
    const page = await openPage();
    const adapter = "Trevik 10G Server Adapter";
    await item(page, adapter).waitFor();
    assert.match(await item(page, adapter).getAttribute("aria-label"), /, connected$/);
    const start = Date.now();
    zvsim("adapter", "unplug", adapter);
    await until("the unplugged mark", async () => /media disconnected$/.test(await item(page, adapter).getAttribute("aria-label")), 2000);
    assert.ok(Date.now() - start <= 2000);
    await shot(page, "cable-pulled");
    zvsim("adapter", "connect", adapter);
    await until("the plugged mark", async () => /, connected$/.test(await item(page, adapter).getAttribute("aria-label")), 2000);
    await page.close();
});

test("a refused change shows zvteam's cause and code, and nothing is changed", async () => {
    execFileSync(`${build}/bin/zvteam`, ["create", "--name", "Uplink", "--type", "failsafe", "--member", "Trevik Gigabit Server Adapter #1"], { env });
    const page = await openPage({ width: 390, height: 844 });
    const before = zvteam("export");
    // A second VLAN with an id the team has already.
    await row(page, "Uplink").click();
    await page.locator("#actions").getByRole("button", { name: "Add Vlan" }).click();
    await dialog(page).getByLabel("VLAN ID").fill("0");
    await dialog(page).getByLabel("Tagged").uncheck();
    await dialog(page).getByRole("button", { name: "Add", exact: true }).click();
    const alert = dialog(page).locator(".pf-m-danger");
    await alert.waitFor({ timeout: 20000 });
    const text = await alert.textContent();
    assert.match(text, /error 5\d{4}/);
    assert.match(text, /Nothing was changed\./);
    assert.match(text, /teams\[0\] "Uplink"/);
    await shot(page, "refused-phone");
    await page.keyboard.press("Escape");
    await dialog(page).waitFor({ state: "detached" });
    assert.deepEqual(zvteam("export"), before);
    await page.close();
});

test("save the configuration as a download and restore it from an upload, with the file's question", async () => {
    const zv = (...args) => execFileSync(`${build}/bin/zvteam`, args, { env });
    zv("add-vlan", "Uplink", "--id", "20", "--name", "Storage");
    // An 802.3ad team over the converged adapter, saved while that was allowed.
    zv("settings", "--allow-8023ad-over-cna", "on");
    zv("create", "--name", "Converged", "--type", "dynamic", "--member", "Trevik Converged Network Adapter");
    const saved = zvteam("export");
    const page = await openPage();
    const [download] = await Promise.all([page.waitForEvent("download"), page.getByRole("button", { name: "Save To File" }).click()]);
    const file = path.join(root, "teams.zvs");
    await download.saveAs(file);
    assert.equal(zvteam("verify", file).valid, true);
    zv("delete", "Uplink", "Converged", "--yes");
    zv("settings", "--allow-8023ad-over-cna", "off");
    await until("the deletion on the page", async () => (await item(page, "Uplink").count()) === 0);

    await page.locator("#upload").setInputFiles(file);
    await dialog(page).getByText("Restoring earlier configuration will destroy current settings.").waitFor({ timeout: 20000 });
    await shot(page, "restore");
    await dialog(page).getByRole("button", { name: "Restore", exact: true }).click();
    await dialog(page).getByText("Do you want to turn on \"Allow 802.3ad team over CNA\" setting?").waitFor({ timeout: 20000 });
    await finish(page, "Yes");
    assert.equal(zvteam("settings").allow8023adOverCna, true);
    assert.deepEqual(zvteam("export"), saved);
    await item(page, "Storage").waitFor();
    await page.close();
});

// The page closes right after the change, so its confirmation never reaches the server: once
// after zvteam's answer reached the page, once before (the change cut the browser off).
for (const [when, held] of [["after the answer", "confirm"], ["before the answer", "--confirm-timeout"]]) {
    test(`a change whose confirmation never arrives (closed ${when}) is undone at its deadline, and the page says so`, async () => {
        const before = zvteam("export");
        const page = await openPage();
        await page.evaluate(held => {
            const spawn = cockpit.spawn;
            cockpit.spawn = (argv, options) => {
                if (!argv.includes(held)) return spawn(argv, options);
                window.held = true;
                if (held === "confirm") return spawn(["sleep", "600"], options);
                const proc = spawn(argv, options);
                return { input: data => proc.input(data), then: () => {} };
            };
        }, held);
        await page.getByRole("button", { name: "Create Team" }).click();
        await dialog(page).getByLabel("Team Name").fill("Remote");
        await dialog(page).getByLabel("Trevik 10G Server Adapter").check();
        await dialog(page).getByRole("button", { name: "Create", exact: true }).click();
        await until("the held call", () => page.evaluate(() => window.held === true), 20000);
        await until("the change", () => team("Remote"), 20000);
        await page.close();
        await until("the undo at the deadline", () => !team("Remote"), (CONFIRM_SECONDS + 10) * 1000);
        assert.deepEqual(zvteam("export"), before);

        const again = await openPage();
        await again.getByText("the change was undone").waitFor({ timeout: 20000 });
        const text = await again.locator("#alerts").textContent();
        assert.match(text, /Create Team "Remote"/);
        assert.match(text, /was not confirmed in time; it was undone/);
        if (held === "confirm") await shot(again, "undone");
        await again.close();
    });
}
