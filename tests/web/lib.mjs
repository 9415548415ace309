// SPDX-License-Identifier: MIT
// What the browser tests share: the server (web/serve.sh on a port of 127.0.0.1 from
// 8700 to 8799), the browser (Debian's Chromium or Firefox ESR through puppeteer-core, which
// drives Firefox by WebDriver BiDi), a tally of checks, and moves by real clicks.
//   --browser chromium | firefox   (or $BROWSER; default chromium)
// The browsers: $CHROMIUM, else chromium on PATH; $FIREFOX, else firefox-esr or firefox.
import { spawn } from "node:child_process";
import { accessSync, constants, mkdtempSync, rmSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Chess } from "chess.js";
import puppeteer from "puppeteer-core";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const site = path.join(root, "build-web/site");

export function browserName() {
    const i = process.argv.indexOf("--browser");
    const name = i > 0 ? process.argv[i + 1] : (process.env.BROWSER ?? "chromium");
    if (name !== "chromium" && name !== "firefox") {
        throw new Error(`--browser chromium or firefox, not ${name}`);
    }
    return name;
}

// The arguments that are not the --browser option.
export function plainArguments() {
    const args = process.argv.slice(2);
    const i = args.indexOf("--browser");
    if (i >= 0) args.splice(i, 2);
    return args;
}

let failures = 0;
let checks = 0;
export function check(ok, what) {
    checks++;
    if (!ok) {
        failures++;
        console.log(`FAIL: ${what}`);
    }
    return ok;
}

export function finish(what) {
    console.log(`${what}: ${checks - failures} passed, ${failures} failed`);
    process.exit(failures ? 1 : 0);
}

// Errors gathered on a page (see watchErrors), each a failed check of the part.
export function noErrors(part, errors) {
    for (const e of errors) check(false, `${part}: ${e}`);
}

// Runs a test file's parts in order (--only NAME,... chooses some), an exception in one a failed
// check and the next one run; then the file's own clean-up, and the tally printed.
export async function runParts(parts, what, cleanUp) {
    const i = process.argv.indexOf("--only");
    const only = i > 0 ? process.argv[i + 1].split(",") : null;
    try {
        for (const [name, part] of Object.entries(parts)) {
            if (only && !only.includes(name)) continue;
            const started = Date.now();
            try {
                await part();
            } catch (error) {
                check(false, `${name}: ${error.stack ?? error}`);
            }
            console.log(`${name}: ${((Date.now() - started) / 1000).toFixed(1)} s`);
        }
    } finally {
        await cleanUp();
    }
    finish(what);
}

function findProgram(variable, names) {
    const candidates = process.env[variable] ? [process.env[variable]] : [];
    for (const dir of (process.env.PATH ?? "").split(path.delimiter)) {
        for (const name of names) candidates.push(path.join(dir, name));
    }
    for (const file of candidates) {
        try {
            accessSync(file, constants.X_OK);
            return file;
        } catch {
            // not this one
        }
    }
    throw new Error(`none of ${names.join(", ")} found: install it from Debian or set ${variable}`);
}

function portIsFree(port) {
    return new Promise((resolve) => {
        const server = net.createServer();
        server.once("error", () => resolve(false));
        server.listen(port, "127.0.0.1", () => server.close(() => resolve(true)));
    });
}

// A free port from 8700 to 8799, starting at one that depends on the process, so that tests
// run side by side seldom try the same.
async function freePort() {
    const first = process.pid % 100;
    for (let i = 0; i < 100; i++) {
        const port = 8700 + ((first + i) % 100);
        if (await portIsFree(port)) return port;
    }
    throw new Error("no free port from 8700 to 8799 on 127.0.0.1");
}

// serve.sh on a free port (or the one given, for a restart); resolves once the page answers.
// Its log names every file the browser fetched.
export async function startServer(port) {
    port ??= await freePort();
    const server = spawn(path.join(root, "web/serve.sh"), [String(port)], {
        stdio: ["ignore", "pipe", "pipe"],
    });
    const log = [];
    server.stdout.on("data", (d) => log.push(String(d)));
    server.stderr.on("data", (d) => log.push(String(d)));
    const url = `http://127.0.0.1:${port}/`;
    for (let tries = 0; ; tries++) {
        try {
            if ((await fetch(url)).ok) break;
        } catch {
            if (tries > 100 || server.exitCode !== null)
                throw new Error(`serve.sh did not start:\n${log.join("")}`);
            await new Promise((r) => setTimeout(r, 100));
        }
    }
    const stop = () =>
        new Promise((resolve) => {
            if (server.exitCode !== null) return resolve();
            server.once("exit", resolve);
            server.kill();
        });
    return { server, url, port, log, stop };
}

// The browser, with a profile of its own that goes when it closes.
export async function launch(name) {
    const profile = mkdtempSync(path.join(os.tmpdir(), `orza-${name}-`));
    let browser;
    if (name === "firefox") {
        browser = await puppeteer.launch({
            browser: "firefox",
            executablePath: findProgram("FIREFOX", ["firefox-esr", "firefox"]),
            headless: true,
            userDataDir: profile,
            extraPrefsFirefox: { "media.autoplay.default": 0 },
        });
    } else {
        const args = [
            "--headless",
            "--disable-gpu",
            "--disable-quic",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--autoplay-policy=no-user-gesture-required",
        ];
        if (process.getuid?.() === 0) args.push("--no-sandbox");
        browser = await puppeteer.launch({
            executablePath: findProgram("CHROMIUM", ["chromium", "chromium-browser", "google-chrome"]),
            headless: true,
            userDataDir: profile,
            args,
        });
    }
    const close = async () => {
        await browser.close().catch(() => {});
        rmSync(profile, { recursive: true, force: true });
    };
    return { browser, close };
}

// Errors on the page, in its workers and failed requests, gathered into errors.
export function watchErrors(page, errors) {
    const watch = (where, target) => {
        target.on(
            "console",
            (m) => m.type() === "error" && errors.push(`${where} console: ${m.text()}`),
        );
    };
    watch("page", page);
    page.on("pageerror", (e) => errors.push(`page error: ${e.message}`));
    page.on("requestfailed", (r) => errors.push(`request failed: ${r.url()}`));
    page.on("workercreated", (w) => {
        watch("worker", w);
        w.on?.("error", (e) => errors.push(`worker error: ${e.message ?? e}`));
    });
}

export async function click(page, square, tap) {
    const selector = `rect[data-square="${square}"]`;
    if (tap) await page.tap(selector);
    else await page.click(selector);
}

// A piece dragged with the mouse button held, as a person drags it.
export async function drag(page, from, to) {
    const centre = async (square) => {
        const box = await (await page.$(`rect[data-square="${square}"]`)).boundingBox();
        return [box.x + box.width / 2, box.y + box.height / 2];
    };
    const [x0, y0] = await centre(from);
    const [x1, y1] = await centre(to);
    await page.mouse.move(x0, y0);
    await page.mouse.down();
    await page.mouse.move(x1, y1, { steps: 8 });
    await page.mouse.up();
}

export const status = (page) => page.evaluate(() => document.getElementById("status").textContent);

// Waits until the status matches; throws with the page's state when it does not in time.
export async function waitStatus(page, pattern, timeout = 30000) {
    try {
        await page.waitForFunction(
            (source, flags) => new RegExp(source, flags).test(document.getElementById("status").textContent),
            { timeout },
            pattern.source,
            pattern.flags,
        );
    } catch {
        throw new Error(`no status ${pattern} in ${timeout} ms: "${await status(page)}"`);
    }
}

// ---------------------------------------------------------------- the page

export const DESKTOP = { width: 1100, height: 800 };
export const PHONE = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
export const YOUR_MOVE = /your move/;

// openPage({viewport, before, context}) for a test file: the page in a browser context (a new
// one with the options given, unless one is given), the script `before` run first in it, loaded
// from url() and ready, ORZA at 0.1 s a move (chosen in the list). Gives {page, context, errors}.
export function pageOpener(browser, url, contextOptions = {}) {
    return async ({ viewport = DESKTOP, before, context } = {}) => {
        context ??= await browser.createBrowserContext(contextOptions);
        const page = await context.newPage();
        const errors = [];
        watchErrors(page, errors);
        if (before) await page.evaluateOnNewDocument(before);
        await page.setViewport(viewport);
        await page.goto(url(), { waitUntil: "load" });
        await page.evaluate(() => orzaPage.ready());
        await page.select("#move-time", "100");
        return { page, context, errors };
    };
}

export const state = (page) =>
    page.evaluate(() => ({
        moves: orzaPage.moves(),
        fen: orzaPage.fen(),
        status: orzaPage.status(),
        person: orzaPage.person(),
        orientation: orzaPage.orientation(),
    }));

export async function typeMove(page, text) {
    await page.click("#move-input", { count: 3 });
    await page.keyboard.press("Backspace");
    await page.type("#move-input", text);
    await page.keyboard.press("Enter");
}

// Loads a PGN or FEN through the record box and its Load button; gives the note.
export async function loadRecord(page, text) {
    await page.$eval("#record-note", (el) => (el.textContent = ""));
    await page.click("#record", { count: 3 });
    await page.keyboard.down("Control");
    await page.keyboard.press("a");
    await page.keyboard.up("Control");
    await page.keyboard.press("Backspace");
    await page.type("#record", text);
    await page.click("#load-form button[type=submit]");
    await page.waitForFunction(() => document.getElementById("record-note").textContent !== "");
    return page.$eval("#record-note", (el) => el.textContent);
}

export function replay(moves, fen) {
    const chess = new Chess(fen);
    for (const m of moves) chess.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] });
    return chess;
}
