// The page in headless Chromium (puppeteer-core, the browser from Debian): serves build-web/site
// with tools/web/serve.sh, plays two whole games by clicking squares (as White on a desktop-sized
// window, every fourth move dragged; as Black on a phone-sized one by tapping), and checks every
// move and the result with chess.js, that the thinking shows lines, that the last move is marked,
// that take-back and the set-up box work, and that nothing is logged as an error. Builds nothing
// itself.
//   node tests/web/play_games.mjs [SCREENSHOT]     (default build-web/screenshot.png)
// The browser: $CHROMIUM, else chromium (or chromium-browser, google-chrome) on PATH.
import { spawn } from "node:child_process";
import { accessSync, constants, existsSync, mkdtempSync, rmSync, statSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Chess } from "chess.js";
import puppeteer from "puppeteer-core";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const site = path.join(root, "build-web/site");
const screenshot = path.resolve(process.argv[2] ?? path.join(root, "build-web/screenshot.png"));
const MOVE_TIME_MS = 100;
const MAX_MOVES = 60; // the person's moves in one game
const TURN_TIMEOUT_MS = 30000;

let failures = 0;
let checks = 0;
function check(ok, what) {
    checks++;
    if (!ok) {
        failures++;
        console.log(`FAIL: ${what}`);
    }
    return ok;
}

function findChromium() {
    const candidates = process.env.CHROMIUM ? [process.env.CHROMIUM] : [];
    for (const dir of (process.env.PATH ?? "").split(path.delimiter)) {
        for (const name of ["chromium", "chromium-browser", "google-chrome"])
            candidates.push(path.join(dir, name));
    }
    for (const file of candidates) {
        try {
            accessSync(file, constants.X_OK);
            return file;
        } catch {
            // not this one
        }
    }
    throw new Error("no Chromium found: install it (apt-get install -y chromium) or set CHROMIUM");
}

function freePort() {
    return new Promise((resolve, reject) => {
        const server = net.createServer();
        server.once("error", reject);
        server.listen(0, "127.0.0.1", () => {
            const { port } = server.address();
            server.close(() => resolve(port));
        });
    });
}

// serve.sh on a free port; resolves once the page answers. The server's log names every file
// the browser fetched, which gives the page's load size.
async function startServer() {
    const port = await freePort();
    const server = spawn(path.join(root, "tools/web/serve.sh"), [String(port)], {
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
    return { server, url, log };
}

// A small fixed-seed generator, so that a failing game can be played again.
function random(seed) {
    return () => {
        seed = (seed + 0x6d2b79f5) | 0;
        let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
        t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

const pageState = () => ({
    status: orzaPage.status(),
    moves: orzaPage.moves(),
    fen: orzaPage.fen(),
});

// The page's game replayed by chess.js: every move legal, the same position at the end.
function replay(moves, startFen) {
    const chess = new Chess(startFen);
    for (const m of moves) {
        try {
            chess.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] });
        } catch {
            return { chess, illegal: m };
        }
    }
    return { chess, illegal: null };
}

function expectedResult(chess) {
    if (chess.isCheckmate()) return chess.turn() === "w" ? "0-1" : "1-0";
    if (chess.isGameOver()) return "1/2-1/2";
    return null;
}

const RESULT = /1-0|0-1|1\/2-1\/2/;

async function click(page, square, tap) {
    const selector = `rect[data-square="${square}"]`;
    if (tap) await page.tap(selector);
    else await page.click(selector);
}

// A piece dragged with the mouse button held, as a person drags it.
async function drag(page, from, to) {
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

async function playGame(page, color, seed, tap) {
    const rand = random(seed);
    const me = color === "white" ? "w" : "b";
    await page.evaluate((c) => orzaPage.newGame(c), color);
    let sawThinkingStatus = false;
    let sawLines = false;
    let personMoves = 0;
    let state;
    for (;;) {
        await page.waitForFunction(() => /your move|1-0|0-1|1\/2-1\/2/.test(orzaPage.status()), {
            timeout: TURN_TIMEOUT_MS,
        });
        state = await page.evaluate(pageState);
        const { chess, illegal } = replay(state.moves, undefined);
        if (!check(!illegal, `${color}: move ${illegal} of ${state.moves.join(" ")} is illegal`))
            break;
        check(
            chess.fen() === state.fen,
            `${color}: the page shows ${state.fen}, chess.js ${chess.fen()}`,
        );
        const last = chess.history({ verbose: true }).at(-1);
        if (last && last.color !== me) {
            const marked = await page.evaluate(
                (a, b) =>
                    [a, b].every((s) =>
                        document.querySelector(`g[data-square="${s}"] .marker-square`),
                    ),
                last.from,
                last.to,
            );
            check(marked, `${color}: ORZA's move ${last.lan} is not marked`);
            const lines = await page.$$eval("#thinking .line", (els) =>
                els.map((e) => e.textContent),
            );
            if (lines.some((l) => /^depth \d+ /.test(l))) sawLines = true;
        }
        if (RESULT.test(state.status) || chess.isGameOver()) {
            const want = expectedResult(chess);
            check(
                want && state.status.includes(want),
                `${color}: status "${state.status}", chess.js says ${want}`,
            );
            break;
        }
        if (personMoves >= MAX_MOVES) break;
        check(chess.turn() === me, `${color}: "your move" with ${chess.turn()} to move`);

        const legal = chess.moves({ verbose: true });
        const move = legal[Math.floor(rand() * legal.length)];
        if (!tap && personMoves % 4 === 1) {
            await drag(page, move.from, move.to);
        } else {
            await click(page, move.from, tap);
            await click(page, move.to, tap);
        }
        if (move.promotion) {
            const button =
                ".promotion-dialog-group rect.promotion-dialog-button" +
                `[data-piece="${me}${move.promotion}"]`;
            await page.waitForSelector(button, { visible: true, timeout: 5000 });
            if (tap) await page.tap(button);
            else await page.click(button);
        }
        const uci = move.from + move.to + (move.promotion ?? "");
        try {
            await page.waitForFunction(
                (n, m) => orzaPage.moves()[n] === m,
                { timeout: 5000 },
                state.moves.length,
                uci,
            );
        } catch (error) {
            const now = await page.evaluate(pageState);
            throw new Error(
                `${color}: the clicks for ${uci} did not play it after ${state.moves.join(" ")}; ` +
                    `the page: ${JSON.stringify(now)}`,
            );
        }
        personMoves++;
        if (/thinking/.test(await page.evaluate(() => orzaPage.status()))) sawThinkingStatus = true;
        // A look at the game in progress, with the engine's lines beside the board: the last
        // one up to the person's twelfth move stays (a short game still leaves one).
        if (!tap && personMoves <= 12) {
            await page.waitForFunction(() => /your move|1-0|0-1|1\/2-1\/2/.test(orzaPage.status()));
            await page.screenshot({ path: screenshot });
        }
        // Take back once in the second game: the person's move and ORZA's reply go.
        if (tap && personMoves === 3) {
            await page.waitForFunction(() => /your move/.test(orzaPage.status()), {
                timeout: TURN_TIMEOUT_MS,
            });
            const before = await page.evaluate(() => orzaPage.moves().length);
            await page.tap("#take-back");
            await page.waitForFunction(() => /your move/.test(orzaPage.status()), {
                timeout: 5000,
            });
            const after = await page.evaluate(pageState);
            check(
                after.moves.length === before - 2 && /your move/.test(after.status),
                `take back: ${before} moves then ${after.moves.length}, status "${after.status}"`,
            );
        }
    }
    check(sawThinkingStatus, `${color}: the status never said "thinking"`);
    check(sawLines, `${color}: #thinking never showed a "depth" line`);
    console.log(
        `game as ${color}: ${state.moves.length} plies, ${personMoves} by the person; ` +
            state.status,
    );
    console.log(`  ${state.moves.join(" ")}`);
}

// The set-up box: a refused FEN is said; from set-up positions, an underpromotion through the
// dialog of four pieces, a stalemate and a mate are played by clicks and the endings said.
async function setUpChecks(page) {
    const setUp = async (fen) => {
        await page.$eval("#fen", (el) => (el.value = ""));
        await page.type("#fen", fen);
        await page.click("#setup button");
    };
    await setUp("not a position");
    await page.waitForFunction(() => document.getElementById("setup-error").textContent !== "");
    check(
        /Not set up/.test(await page.$eval("#setup-error", (el) => el.textContent)),
        "a bad FEN is not refused",
    );

    const play = async (fen, from, to, piece, want) => {
        await setUp(fen);
        await page.waitForFunction(
            (f) => orzaPage.fen() === f && /your move/.test(orzaPage.status()),
            {},
            fen,
        );
        await click(page, from, false);
        await click(page, to, false);
        if (piece) {
            const buttons = ".promotion-dialog-group rect.promotion-dialog-button";
            await page.waitForSelector(buttons, { visible: true, timeout: 5000 });
            check(
                (await page.$$(buttons)).length === 4,
                "the promotion dialog does not offer four pieces",
            );
            await page.click(`${buttons}[data-piece="w${piece}"]`);
        }
        const uci = from + to + (piece ?? "");
        await page.waitForFunction((m) => orzaPage.moves()[0] === m, { timeout: 5000 }, uci);
        try {
            await page.waitForFunction(
                (w) => new RegExp(w).test(orzaPage.status()),
                { timeout: TURN_TIMEOUT_MS },
                want,
            );
        } catch {
            throw new Error(
                `after ${uci} from ${fen}, no "${want}": ` +
                    JSON.stringify(await page.evaluate(pageState)),
            );
        }
        return page.evaluate(pageState);
    };
    let state = await play("4k3/1P6/8/8/8/8/P7/4K3 w - - 0 1", "b7", "b8", "n", "your move");
    check(state.fen.startsWith("1N"), `underpromotion to a knight: ${state.fen}`);
    check(
        !replay(state.moves, "4k3/1P6/8/8/8/8/P7/4K3 w - - 0 1").illegal,
        `after the promotion: ${state.moves}`,
    );
    state = await play("k7/8/2K5/8/8/8/8/1Q6 w - - 0 1", "b1", "b6", null, "1/2-1/2");
    check(/Stalemate/.test(state.status), `stalemate: status "${state.status}"`);
    state = await play("7k/5Q2/6K1/8/8/8/8/8 w - - 0 1", "f7", "g7", null, "1-0");
    check(/Checkmate/.test(state.status), `mate in one: status "${state.status}"`);
}

const DESKTOP = { width: 1100, height: 760 };

// A new screen size; turning touch on or off reloads the page, which then starts afresh.
async function setScreen(page, viewport) {
    await page.setViewport(viewport);
    await page.waitForFunction(() => window.orzaPage);
    await page.evaluate(() => orzaPage.ready());
    await page.evaluate((ms) => orzaPage.setMoveTime(ms), MOVE_TIME_MS);
}

const { server, url, log } = await startServer();
const profile = mkdtempSync(path.join(os.tmpdir(), "orza-chromium-"));
const args = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
];
if (process.getuid?.() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    userDataDir: profile,
    args,
});
const errors = [];
try {
    const page = await browser.newPage();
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
        w.on("error", (e) => errors.push(`worker error: ${e.message ?? e}`));
    });
    await page.setCacheEnabled(false);
    await page.setViewport(DESKTOP);
    const loadStart = log.length;
    await page.goto(url, { waitUntil: "load" });
    await page.evaluate(() => orzaPage.ready());

    // The page's load size: every file the server sent for this first visit.
    const files = new Set();
    for (const entry of log
        .slice(loadStart)
        .join("")
        .matchAll(/"GET (\S+) HTTP\/[\d.]+" 200/g)) {
        files.add(decodeURIComponent(entry[1].split("?")[0]));
    }
    let bytes = 0;
    for (const f of files) bytes += statSync(path.join(site, f === "/" ? "index.html" : f)).size;
    console.log(
        `load size: ${(bytes / 1024).toFixed(0)} KiB in ${files.size} files ` +
            `(${[...files].filter((f) => /orza-web/.test(f)).join(", ")} among them)`,
    );

    await setScreen(page, DESKTOP);
    await playGame(page, "white", 1, false);

    // The second game on a phone-sized screen, by touch.
    await setScreen(page, {
        width: 390,
        height: 844,
        isMobile: true,
        hasTouch: true,
        deviceScaleFactor: 2,
    });
    const overflow = await page.evaluate(
        () => document.documentElement.scrollWidth - window.innerWidth,
    );
    check(overflow <= 0, `the phone-sized page is ${overflow} px too wide`);
    await playGame(page, "black", 2, true);
    await page.screenshot({ path: screenshot.replace(/\.png$/, "-phone.png") });

    await setScreen(page, DESKTOP);
    await setUpChecks(page);
} catch (error) {
    check(false, `${error.stack ?? error}`);
} finally {
    await browser.close();
    server.kill();
    rmSync(profile, { recursive: true, force: true });
}
for (const e of errors) check(false, e);
check(existsSync(screenshot), `a screenshot of the game in progress at ${screenshot}`);
console.log(`screenshot: ${screenshot}`);
console.log(`browser test: ${checks - failures} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
