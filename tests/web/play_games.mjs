// SPDX-License-Identifier: MIT
// The page in headless Chromium or Firefox (puppeteer-core, the browsers from Debian): serves
// build-web/site with web/serve.sh, plays two whole games by clicking squares (as White on
// a desktop-sized window, every fourth move dragged; as Black on a phone-sized one by tapping),
// and checks every move and the result with chess.js, that the thinking shows lines, that the
// last move is marked, that take-back and the set-up box work, and that nothing is logged as an
// error. Saves a look at each game in progress: SCREENSHOT (desktop) and SCREENSHOT with
// -phone.png for .png. Builds nothing itself.
//   node tests/web/play_games.mjs [--browser chromium|firefox] [SCREENSHOT]
//     (default build-web/screenshot-BROWSER.png)
import { existsSync, statSync } from "node:fs";
import path from "node:path";
import { Chess } from "chess.js";
import {
    browserName,
    check,
    click,
    drag,
    finish,
    launch,
    plainArguments,
    root,
    site,
    startServer,
    watchErrors,
} from "./lib.mjs";

const which = browserName();
const screenshot = path.resolve(
    plainArguments()[0] ?? path.join(root, `build-web/screenshot-${which}.png`),
);
const phoneShot = screenshot.replace(/\.png$/, "") + "-phone.png";
const MOVE_TIME_MS = 100;
const MAX_MOVES = 60; // the person's moves in one game
const TURN_TIMEOUT_MS = 30000;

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
        if (personMoves <= 12) {
            await page.waitForFunction(() => /your move|1-0|0-1|1\/2-1\/2/.test(orzaPage.status()));
            await page.screenshot({ path: tap ? phoneShot : screenshot });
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
        await page.$eval("#record", (el) => (el.value = ""));
        await page.type("#record", fen);
        await page.click("#load-form button[type=submit]");
    };
    await setUp("not a position");
    await page.waitForFunction(() => document.getElementById("record-note").textContent !== "");
    check(
        /Not loaded/.test(await page.$eval("#record-note", (el) => el.textContent)),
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
const PHONE = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };

// A new screen size; turning touch on or off reloads the page, which takes up the game it kept.
async function setScreen(page, viewport) {
    await page.setViewport(viewport);
    await page.waitForFunction(() => window.orzaPage);
    await page.evaluate(() => orzaPage.ready());
    await page.evaluate((ms) => orzaPage.setMoveTime(ms), MOVE_TIME_MS);
}

const { url, log, stop } = await startServer();
const { browser, close } = await launch(which);
const errors = [];
try {
    const page = await browser.newPage();
    watchErrors(page, errors);
    await page.setViewport(DESKTOP);
    const loadStart = log.length;
    await page.goto(url, { waitUntil: "load" });
    await page.evaluate(() => orzaPage.ready());
    // The service worker's copy of the site is made on the first visit too.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await new Promise((r) => setTimeout(r, 500));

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
    await setScreen(page, PHONE);
    const overflow = await page.evaluate(
        () => document.documentElement.scrollWidth - window.innerWidth,
    );
    check(overflow <= 0, `the phone-sized page is ${overflow} px too wide`);
    await playGame(page, "black", 2, true);

    await setScreen(page, DESKTOP);
    await setUpChecks(page);
} catch (error) {
    check(false, `${error.stack ?? error}`);
} finally {
    await close();
    await stop();
}
for (const e of errors) check(false, e);
check(existsSync(screenshot), `a screenshot of the game in progress at ${screenshot}`);
console.log(`screenshots: ${screenshot}, ${phoneShot}`);
finish(`browser test (${which})`);
