// SPDX-License-Identifier: MIT
// The page's features in headless Chromium or Firefox, each tried as a player meets it, by
// clicks and keys: the game kept over a reload and a reload with the server stopped, PGN out
// (download and copy) and in, FEN set-ups corrected or refused with their reason, the move list
// to look back with, the flip button and two quick "Switch sides", resigning and draw offers,
// captured material and the evaluation bar, the move sound, typed moves, a game by keyboard
// alone, the names a screen reader gets, the thinking shown whole on a phone, the web app
// manifest, the message for a page opened from a file, and the strength control's wiring; and
// screenshots of the page mid-game.
// Each part runs in a browser context of its own (its own storage). Builds nothing itself.
//   node tests/web/page_features.mjs [--browser chromium|firefox]
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { Chess } from "chess.js";
import {
    browserName,
    check,
    click,
    DESKTOP,
    launch,
    loadRecord,
    noErrors,
    pageOpener,
    PHONE,
    replay,
    runParts,
    site,
    startServer,
    state,
    status,
    typeMove,
    waitStatus,
    YOUR_MOVE,
} from "./lib.mjs";

const which = browserName();

let server = await startServer();
const { browser, close } = await launch(which);
const downloads = mkdtempSync(path.join(os.tmpdir(), "orza-downloads-"));

const openPage = pageOpener(browser, () => server.url, {
    downloadBehavior: { policy: "allow", downloadPath: downloads },
});

// The pieces the board shows: square → "wn" and so on.
const boardPieces = (page) =>
    page.$$eval(".pieces g[data-piece][data-square]", (els) =>
        Object.fromEntries(els.map((e) => [e.dataset.square, e.dataset.piece])),
    );

function piecesOf(chess) {
    const pieces = {};
    for (const row of chess.board()) for (const p of row) if (p) pieces[p.square] = p.color + p.type;
    return pieces;
}

const samePieces = (a, b) => JSON.stringify(Object.entries(a).sort()) === JSON.stringify(Object.entries(b).sort());

// Where square a1 is drawn: true when at the bottom left (White's view).
const whiteAtBottom = (page) =>
    page.evaluate(() => {
        const box = (s) => document.querySelector(`rect[data-square="${s}"]`).getBoundingClientRect();
        return box("a1").y > box("a8").y && box("a1").x < box("h1").x;
    });

// The PGN that the Download button saves (read, then removed, so that the next one is new).
async function downloadPgn(page) {
    await page.click("#download-pgn");
    for (let i = 0; i < 100; i++) {
        const files = readdirSync(downloads).filter((f) => f.endsWith(".pgn"));
        if (files.length) {
            await new Promise((r) => setTimeout(r, 200));
            const file = path.join(downloads, files[0]);
            const text = readFileSync(file, "utf8");
            rmSync(file);
            return text;
        }
        await new Promise((r) => setTimeout(r, 100));
    }
    throw new Error(`no PGN was downloaded: ${readdirSync(downloads)}`);
}

// ---------------------------------------------------------------- the parts

// The game kept over a reload, then over a reload with the server stopped, where ORZA still
// plays.
async function keptAndOffline() {
    const { page, errors } = await openPage();
    // The engine offers its levels (UCI_Elo), so the page offers them: full strength, then the
    // engine's levels, weakest first (page_more.mjs checks them against the engine's table).
    check(!(await page.$eval("#strength-control", (el) => el.hidden)), "kept: no strength control");
    const levels = await page.$$eval("#strength option", (els) => els.map((e) => e.textContent));
    const elos = levels.slice(1).map((t) => Number(/^(\d+) Elo$/.exec(t)?.[1]));
    check(
        levels[0] === "Full strength" && elos.length > 1 && elos.every((e, i) => i === 0 || e > elos[i - 1]),
        `kept: the strength control offers ${levels}`,
    );
    await click(page, "e2", false);
    await click(page, "e4", false);
    await waitStatus(page, YOUR_MOVE);
    const legal = replay((await state(page)).moves).moves({ verbose: true });
    await click(page, legal[0].from, false);
    await click(page, legal[0].to, false);
    await waitStatus(page, YOUR_MOVE);
    await page.click("#flip");
    await page.waitForFunction(() => orzaPage.orientation() === "b");
    const before = await state(page);
    check(before.moves.length === 4, `kept: 4 plies played, not ${before.moves}`);

    await page.reload({ waitUntil: "load" });
    await page.evaluate(() => orzaPage.ready());
    await waitStatus(page, YOUR_MOVE);
    let after = await state(page);
    check(
        JSON.stringify(after.moves) === JSON.stringify(before.moves) && after.fen === before.fen,
        `kept: after a reload the moves ${after.moves}, not ${before.moves}`,
    );
    check(after.orientation === "b" && !(await whiteAtBottom(page)), "kept: the flipped board is not kept");
    check((await page.$eval("#move-time", (el) => el.value)) === "100", "kept: the time per move is not kept");
    check(
        samePieces(await boardPieces(page), piecesOf(replay(after.moves))),
        "kept: the board does not show the kept position",
    );
    noErrors("kept", errors);

    // Offline: the service worker has the files; the server goes.
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 10000 });
    await server.stop();
    await page.reload({ waitUntil: "load" });
    await page.evaluate(() => orzaPage.ready());
    await waitStatus(page, YOUR_MOVE);
    after = await state(page);
    check(
        JSON.stringify(after.moves) === JSON.stringify(before.moves),
        `offline: after a reload without the server the moves ${after.moves}`,
    );
    const next = replay(after.moves).moves({ verbose: true })[0];
    await click(page, next.from, false);
    await click(page, next.to, false);
    await waitStatus(page, YOUR_MOVE);
    after = await state(page);
    check(after.moves.length === 6, `offline: ORZA did not answer a move: ${after.moves}`);
    check(!/stopped working/.test(after.status), `offline: ${after.status}`);
    server = await startServer(server.port);
    await page.browserContext().close();
}

// PGN out by download and by copy, with its tags; read back by chess.js and by the page.
async function pgnRoundTrip() {
    const { page, context, errors } = await openPage();
    for (const text of ["e4", "Nf3", "Bc4"]) {
        const legal = replay((await state(page)).moves).moves();
        const move = legal.includes(text) ? text : legal[0];
        await typeMove(page, move);
        await waitStatus(page, YOUR_MOVE);
    }
    const played = (await state(page)).moves;
    const pgn = await downloadPgn(page);
    check(pgn === (await page.evaluate(() => orzaPage.pgn())), "pgn: the download is not the page's PGN");
    const today = new Date();
    const date = `${today.getFullYear()}.${String(today.getMonth() + 1).padStart(2, "0")}.${String(today.getDate()).padStart(2, "0")}`;
    for (const [tag, value] of [
        ["Event", /^Casual game$/],
        ["Site", /\S/],
        ["Date", new RegExp(`^${date.replaceAll(".", "\\.")}$`)],
        ["Round", /^-$/],
        ["White", /^Player$/],
        ["Black", /^ORZA \S+/],
        ["Result", /^\*$/],
        ["Level", /^0\.1 s a move$/],
    ]) {
        const found = new RegExp(`^\\[${tag} "([^"]*)"\\]$`, "m").exec(pgn);
        check(found && value.test(found[1]), `pgn: tag ${tag} is ${found?.[1]}, wanted ${value}`);
    }
    const read = new Chess();
    read.loadPgn(pgn);
    check(
        JSON.stringify(read.history({ verbose: true }).map((m) => m.lan)) === JSON.stringify(played),
        `pgn: chess.js reads ${read.history()} from the PGN, the game was ${played}`,
    );

    // Copy: the clipboard holds the PGN (read back where the browser lets a test read it).
    if (which === "chromium") {
        await context.overridePermissions(server.url, ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
    }
    await page.click("#copy-pgn");
    await page.waitForFunction(() => /copied|in the box/.test(document.getElementById("record-note").textContent));
    if (which === "chromium") {
        const copied = await page.evaluate(() => navigator.clipboard.readText());
        check(copied === pgn, "pgn: the copied PGN is not the downloaded one");
    } else {
        const note = await page.$eval("#record-note", (el) => el.textContent);
        const box = await page.$eval("#record", (el) => el.value);
        check(/copied/.test(note) || box === pgn, `pgn: copy said "${note}"`);
    }

    // Read back by the page, after a new game as Black: White was the player, so the person
    // plays White again.
    await page.click("#new-black");
    await waitStatus(page, YOUR_MOVE);
    const note = await loadRecord(page, pgn);
    check(/Game loaded: you play White/.test(note), `pgn: loading said "${note}"`);
    await waitStatus(page, YOUR_MOVE);
    let now = await state(page);
    check(
        JSON.stringify(now.moves) === JSON.stringify(played) && now.person === "w",
        `pgn: loaded ${now.moves} for ${now.person}, exported ${played}`,
    );

    // A set-up game: its PGN has SetUp and FEN, and comes back the same.
    const fen = "4k3/8/8/8/8/8/4P3/4K2R w K - 0 1";
    await loadRecord(page, fen);
    await waitStatus(page, YOUR_MOVE);
    await typeMove(page, "e4");
    await waitStatus(page, YOUR_MOVE);
    const setUpMoves = (await state(page)).moves;
    const setUpPgn = await downloadPgn(page);
    check(/^\[SetUp "1"\]$/m.test(setUpPgn) && setUpPgn.includes(`[FEN "${fen}"]`), "pgn: no SetUp and FEN tags for a set-up");
    const again = new Chess();
    again.loadPgn(setUpPgn);
    check(
        JSON.stringify(again.history({ verbose: true }).map((m) => m.lan)) === JSON.stringify(setUpMoves),
        "pgn: chess.js reads other moves from the set-up game's PGN",
    );
    await page.click("#new-white");
    await loadRecord(page, setUpPgn);
    await waitStatus(page, YOUR_MOVE);
    now = await state(page);
    check(
        JSON.stringify(now.moves) === JSON.stringify(setUpMoves) && replay(now.moves, fen).fen() === now.fen,
        `pgn: the set-up game came back as ${now.moves} at ${now.fen}`,
    );
    check(/Not loaded/.test(await loadRecord(page, "1. e4 e5 2. Ke3")), "pgn: a PGN with an illegal move is loaded");
    noErrors("pgn", errors);
    await context.close();
}

// The move list: a click on a move shows the position after it, the arrow keys and Home/End
// step through, the board takes no move meanwhile, and the game goes on from where it stands.
async function lookingBack() {
    const { page, context, errors } = await openPage();
    for (let i = 0; i < 3; i++) {
        const legal = replay((await state(page)).moves).moves();
        await typeMove(page, legal[i % legal.length]);
        await waitStatus(page, YOUR_MOVE);
    }
    const { moves } = await state(page);
    // The board shows the position after the ply once its animations end.
    const shows = async (ply) => {
        const want = piecesOf(replay(moves.slice(0, ply)));
        for (let i = 0; i < 30; i++) {
            if (samePieces(await boardPieces(page), want)) return true;
            await new Promise((r) => setTimeout(r, 100));
        }
        return false;
    };
    const settle = () => new Promise((r) => setTimeout(r, 300));
    await page.click('#moves button[data-ply="2"]');
    await settle();
    check(await shows(2), "look back: a click on the second move does not show its position");
    check(/Looking back/.test(await page.$eval("#review", (el) => el.textContent)), "look back: no word that the board looks back");
    // The board takes no move now.
    const legal = replay(moves).moves({ verbose: true })[0];
    await click(page, legal.from, false);
    await click(page, legal.to, false);
    await settle();
    check((await state(page)).moves.length === moves.length, "look back: a move was played while looking back");
    for (const [key, ply] of [
        ["ArrowLeft", 1],
        ["ArrowRight", 2],
        ["ArrowRight", 3],
        ["Home", 0],
        ["ArrowRight", 1],
    ]) {
        await page.keyboard.press(key);
        await settle();
        check(await shows(ply), `look back: ${key} does not show ply ${ply}`);
    }
    await page.click("#back-to-game");
    await settle();
    check(await shows(moves.length), "look back: “Back to the game” does not show the game");
    await page.keyboard.press("Home");
    await page.keyboard.press("End");
    await settle();
    check(await shows(moves.length), "look back: End does not show the game");
    await click(page, legal.from, false);
    await click(page, legal.to, false);
    await page.waitForFunction((n) => orzaPage.moves().length > n, { timeout: 5000 }, moves.length);
    await waitStatus(page, YOUR_MOVE);
    noErrors("look back", errors);
    await context.close();
}

// The flip button turns the board, not the sides; two clicks on "Switch sides" within 60 ms
// leave the board the right way up.
async function flipAndSwitch() {
    const { page, context, errors } = await openPage();
    const warnings = [];
    page.on("console", (m) => m.type() === "warn" && warnings.push(m.text()));
    await page.click("#flip");
    await page.waitForFunction(() => orzaPage.orientation() === "b");
    await new Promise((r) => setTimeout(r, 600));
    check(!(await whiteAtBottom(page)) && (await state(page)).person === "w", "flip: the board is not turned");
    await page.click("#flip");
    await page.waitForFunction(() => orzaPage.orientation() === "w");
    await new Promise((r) => setTimeout(r, 600));
    check(await whiteAtBottom(page), "flip: the board is not turned back");

    await page.evaluate(() =>
        document
            .getElementById("switch-sides")
            .addEventListener("click", () => window.switchClicks.push(performance.now())),
    );
    for (let round = 0; round < 3; round++) {
        await page.evaluate(() => (window.switchClicks = []));
        await page.click("#switch-sides", { count: 2 });
        const clicks = await page.evaluate(() => window.switchClicks);
        check(clicks.length === 2 && clicks[1] - clicks[0] < 60, `switch: clicks ${clicks} not within 60 ms`);
        await new Promise((r) => setTimeout(r, 1500));
        const now = await state(page);
        check(now.person === "w", `switch: two switches leave the person ${now.person}`);
        check(
            now.orientation === "w" && (await whiteAtBottom(page)),
            `switch: after two quick switches the board shows ${now.orientation} at the bottom`,
        );
        check(!warnings.some((w) => /setOrientation/.test(w)), `switch: ${warnings.join("; ")}`);
    }
    await waitStatus(page, YOUR_MOVE);
    noErrors("switch", errors);
    await context.close();
}

// Draw offers decided by ORZA's score, and a resignation with its confirmation.
async function drawAndResign() {
    const { page, context, errors } = await openPage();
    // ORZA a queen up: it declines, before it has searched and after (a score, or a mate found).
    await loadRecord(page, "3qk3/8/8/8/8/8/8/4K3 w - - 0 1");
    await waitStatus(page, YOUR_MOVE);
    await page.click("#offer-draw");
    check(/declines the draw: it has not weighed/.test(await status(page)), `draw: ${await status(page)}`);
    await typeMove(page, "Ke2");
    await waitStatus(page, YOUR_MOVE);
    await page.click("#offer-draw");
    check(/declines the draw: it counts itself [+#]/.test(await status(page)), `draw: ${await status(page)}`);
    check(await page.$eval("#offer-draw", (el) => el.disabled), "draw: a second offer before ORZA moved");
    // ORZA a queen down: it accepts.
    await loadRecord(page, "4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    await waitStatus(page, YOUR_MOVE);
    await typeMove(page, "Qd2");
    await waitStatus(page, YOUR_MOVE);
    await page.click("#offer-draw");
    check(/Draw agreed, 1\/2-1\/2/.test(await status(page)), `draw: not accepted: ${await status(page)}`);
    check(/\[Result "1\/2-1\/2"\]/.test(await page.evaluate(() => orzaPage.pgn())), "draw: the PGN's result");

    await page.click("#new-white");
    await typeMove(page, "d4");
    await waitStatus(page, YOUR_MOVE);
    await page.click("#resign");
    await page.click("#resign-no");
    check(YOUR_MOVE.test(await status(page)), "resign: “No” resigned");
    await page.click("#resign");
    await page.click("#resign-yes");
    check(/You resigned: Black wins, 0-1/.test(await status(page)), `resign: ${await status(page)}`);
    const pgn = await page.evaluate(() => orzaPage.pgn());
    check(/\[Result "0-1"\]/.test(pgn) && /\{White resigns\.\} 0-1/.test(pgn), `resign: the PGN:\n${pgn}`);
    await page.reload({ waitUntil: "load" });
    await page.evaluate(() => orzaPage.ready());
    check(/You resigned/.test(await status(page)), "resign: the resignation is not kept over a reload");
    noErrors("draw and resign", errors);
    await context.close();
}

// The pieces taken beside the board, and the evaluation bar from ORZA's last score.
async function materialAndEvaluation() {
    const { page, context, errors } = await openPage();
    await loadRecord(page, "4k3/8/8/3p4/4P3/8/8/3QK3 w - - 0 1");
    await waitStatus(page, YOUR_MOVE);
    await click(page, "e4", false);
    await click(page, "d5", false);
    await waitStatus(page, YOUR_MOVE);
    const taken = await page.$eval("#taken-bottom", (el) => ({
        label: el.getAttribute("aria-label"),
        pieces: [...el.querySelectorAll("use")].map((u) => u.getAttribute("href")),
        text: el.textContent,
    }));
    check(
        taken.label === "White has taken pawn, 10 ahead in material" &&
            JSON.stringify(taken.pieces) === '["#bp"]' &&
            taken.text.includes("+10"),
        `material: below the board ${JSON.stringify(taken)}`,
    );
    check(
        (await page.$eval("#taken-top", (el) => el.getAttribute("aria-label"))) === "Black has taken nothing",
        "material: above the board",
    );
    const bar = await page.$eval("#eval-bar", (el) => ({
        label: el.getAttribute("aria-label"),
        white: parseFloat(el.style.getPropertyValue("--white")),
    }));
    const line = await page.$eval("#thinking .line", (el) => el.textContent);
    const score = /^depth \d+\s+(\S+)/.exec(line)?.[1];
    check(
        score && bar.label === `ORZA's evaluation: ${score} from White's side`,
        `evaluation: the bar says "${bar.label}", the thinking "${line}"`,
    );
    check(bar.white > 90, `evaluation: White a queen up has ${bar.white}% of the bar`);
    noErrors("material", errors);
    await context.close();
}

// A level that errs chooses among four lines of its own, but the page asks for one (MultiPV 1):
// the thinking shows one line for the level's search (depth 1), and the evaluation bar its score.
async function erringLevelLines() {
    const { page, context, errors } = await openPage();
    await page.select("#strength", "800");
    await loadRecord(page, "4k3/8/8/3p4/4P3/8/8/3QK3 w - - 0 1");
    await waitStatus(page, YOUR_MOVE);
    await click(page, "e4", false);
    await click(page, "d5", false);
    await waitStatus(page, YOUR_MOVE);
    const lines = await page.$$eval("#thinking .line", (els) => els.map((el) => el.textContent));
    check(
        lines.length === 1 && /^depth 1\s/.test(lines[0]),
        `erring level: not one line for its one search:\n${lines.join("\n")}`,
    );
    const bar = await page.$eval("#eval-bar", (el) => el.getAttribute("aria-label"));
    const best = /^depth \d+\s+(\S+)/.exec(lines[0] ?? "")?.[1];
    check(bar === `ORZA's evaluation: ${best} from White's side`, `erring level: the bar says "${bar}", the line "${lines[0]}"`);
    noErrors("erring level", errors);
    await context.close();
}

// The move sound: on at first, one for each move (WebAudio oscillators, counted), none once it
// is switched off, and the choice kept.
async function moveSound() {
    const { page, context, errors } = await openPage({
        before: () => {
            window.oscillators = 0;
            const make = AudioContext.prototype.createOscillator;
            AudioContext.prototype.createOscillator = function () {
                window.oscillators++;
                return make.call(this);
            };
        },
    });
    check(await page.$eval("#sound", (el) => el.checked), "sound: not on at first");
    await typeMove(page, "e4");
    await waitStatus(page, YOUR_MOVE);
    const sounds = await page.evaluate(() => window.oscillators);
    check(sounds === 2, `sound: ${sounds} sounds for two moves, not 2`);
    await page.click("#sound");
    await typeMove(page, replay((await state(page)).moves).moves()[0]);
    await waitStatus(page, YOUR_MOVE);
    check((await page.evaluate(() => window.oscillators)) === sounds, "sound: a sound while it is off");
    await page.reload({ waitUntil: "load" });
    check(!(await page.$eval("#sound", (el) => el.checked)), "sound: the choice is not kept");
    noErrors("sound", errors);
    await context.close();
}

// Moves typed in standard notation and in coordinates, castling, promotions and refusals.
async function typedMoves() {
    const { page, context, errors } = await openPage();
    const error = () => page.$eval("#move-error", (el) => el.textContent);
    await typeMove(page, "e4");
    await waitStatus(page, YOUR_MOVE);
    const reply = replay((await state(page)).moves);
    const coordinates = reply.moves({ verbose: true }).find((m) => m.piece === "n");
    await typeMove(page, coordinates.from + coordinates.to);
    await waitStatus(page, YOUR_MOVE);
    check((await state(page)).moves[2] === coordinates.lan, `typed: ${coordinates.lan} not played`);
    await typeMove(page, "Ke3");
    check(/Ke3 is not a legal move here/.test(await error()), `typed: Ke3 said "${await error()}"`);
    await typeMove(page, "hello");
    check(/not a legal move/.test(await error()), `typed: "hello" said "${await error()}"`);

    await loadRecord(page, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    await waitStatus(page, YOUR_MOVE);
    await typeMove(page, "0-0");
    await page.waitForFunction(() => orzaPage.moves()[0] === "e1g1", { timeout: 5000 });
    await loadRecord(page, "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    await waitStatus(page, YOUR_MOVE);
    await typeMove(page, "b7b8");
    check(/Say which piece/.test(await error()), `typed: b7b8 said "${await error()}"`);
    await typeMove(page, "b8=N");
    await page.waitForFunction(() => orzaPage.moves()[0] === "b7b8n", { timeout: 5000 });
    await loadRecord(page, "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    await waitStatus(page, YOUR_MOVE);
    await typeMove(page, "b7b8r+");
    await page.waitForFunction(() => orzaPage.moves()[0] === "b7b8r", { timeout: 5000 });
    noErrors("typed", errors);
    await context.close();
}

// Presses Tab until the element matches (at most 80 presses).
async function tabTo(page, selector, shift = false) {
    for (let i = 0; i < 80; i++) {
        if (await page.evaluate((s) => document.activeElement?.matches(s), selector)) return;
        if (shift) await page.keyboard.down("Shift");
        await page.keyboard.press("Tab");
        if (shift) await page.keyboard.up("Shift");
    }
    throw new Error(`Tab does not reach ${selector}`);
}

// A game by keyboard alone: Tab to the board, the arrow keys to a square, Enter to pick up and
// put down; a typed move; a promotion chosen in the dialog by keys. ORZA's moves are said in
// words by the status.
async function keyboardGame() {
    const { page, context, errors } = await openPage();
    const focus = { file: 0, rank: 0 }; // the board's keyboard frame starts on a1
    const goTo = async (square, color) => {
        const file = square.charCodeAt(0) - 97;
        const rank = Number(square[1]) - 1;
        const flip = color === "b" ? -1 : 1;
        while (focus.file !== file) {
            const right = (file > focus.file ? 1 : -1) * flip > 0;
            await page.keyboard.press(right ? "ArrowRight" : "ArrowLeft");
            focus.file += file > focus.file ? 1 : -1;
        }
        while (focus.rank !== rank) {
            const up = (rank > focus.rank ? 1 : -1) * flip > 0;
            await page.keyboard.press(up ? "ArrowUp" : "ArrowDown");
            focus.rank += rank > focus.rank ? 1 : -1;
        }
    };
    const boardMove = async (move, color) => {
        await goTo(move.from, color);
        await page.keyboard.press("Enter");
        await goTo(move.to, color);
        await page.keyboard.press("Enter");
    };
    await page.focus("body");
    await tabTo(page, "#board svg.cm-chessboard");
    let seed = 7;
    for (let i = 0; i < 4; i++) {
        const before = await state(page);
        const legal = replay(before.moves).moves({ verbose: true });
        seed = (seed * 31 + 11) % 997;
        const move = legal[seed % legal.length];
        await boardMove(move, "w");
        await page.waitForFunction((n) => orzaPage.moves().length > n, { timeout: 5000 }, before.moves.length);
        await waitStatus(page, YOUR_MOVE);
        const now = await state(page);
        check(now.moves[before.moves.length] === move.lan, `keyboard: ${move.lan} not played: ${now.moves}`);
        const chess = replay(now.moves);
        const last = chess.history({ verbose: true }).at(-1);
        const names = { p: "pawn", n: "knight", b: "bishop", r: "rook", q: "queen", k: "king" };
        const said = last.flags.includes("k") || last.flags.includes("q")
            ? "black castles"
            : `black ${names[last.piece]} from ${last.from}`;
        check(now.status.startsWith(`ORZA played ${said}`), `keyboard: ORZA's ${last.san} said as "${now.status}"`);
    }
    // One typed move: Tab from the board reaches the move box.
    await tabTo(page, "#move-input");
    const legal = replay((await state(page)).moves).moves();
    const typedBefore = (await state(page)).moves.length;
    await page.keyboard.type(legal[legal.length - 1]);
    await page.keyboard.press("Enter");
    await page.waitForFunction((n) => orzaPage.moves().length > n + 1, { timeout: 30000 }, typedBefore);
    await waitStatus(page, YOUR_MOVE);
    // A promotion by keys: the dialog opens on the queen; three steps down is the knight.
    await tabTo(page, "#record");
    await page.keyboard.type("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    await tabTo(page, "#load-form button[type=submit]");
    await page.keyboard.press("Enter");
    await waitStatus(page, YOUR_MOVE);
    await tabTo(page, "#board svg.cm-chessboard", true);
    await boardMove({ from: "b7", to: "b8" }, "w");
    await page.waitForSelector(".promotion-dialog-button-group", { timeout: 5000 });
    await new Promise((r) => setTimeout(r, 200));
    for (let i = 0; i < 3; i++) await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => orzaPage.moves()[0] === "b7b8n", { timeout: 5000 });
    check(true, "keyboard: promotion");
    noErrors("keyboard", errors);
    await context.close();
}

// What a screen reader gets: the pieces named ("white knight on g1") and renamed as they move,
// the board named and reachable by Tab, the library's table of the board.
async function accessibility() {
    const { page, context, errors } = await openPage();
    const names = async () => {
        if (which !== "chromium") {
            // Firefox gives no accessibility tree to this driver: the names in the page instead.
            return page.$$eval("[aria-label]", (els) => els.map((e) => e.getAttribute("aria-label")));
        }
        const all = [];
        const walk = (node) => {
            if (node.name) all.push(node.name);
            for (const child of node.children ?? []) walk(child);
        };
        walk(await page.accessibility.snapshot({ interestingOnly: false }));
        return all;
    };
    let seen = await names();
    for (const want of ["white knight on g1", "black king on e8", "white pawn on e2", "black queen on d8"]) {
        check(seen.includes(want), `accessibility: no "${want}"`);
    }
    check(seen.filter((n) => / on [a-h][1-8]$/.test(n)).length === 32, "accessibility: not 32 pieces named");
    check(seen.some((n) => /^Chess board, White at the bottom/.test(n)), "accessibility: the board is not named");
    check(
        await page.$eval("#board svg", (el) => el.getAttribute("tabindex") === "0"),
        "accessibility: the board cannot be reached by Tab",
    );
    check(
        await page.$eval(".cm-chessboard-accessibility table", (el) => /Knight White/.test(el.textContent)),
        "accessibility: no table of the board",
    );
    await click(page, "g1", false);
    await click(page, "f3", false);
    await waitStatus(page, YOUR_MOVE);
    seen = await names();
    check(
        seen.includes("white knight on f3") && !seen.includes("white knight on g1"),
        "accessibility: the knight's name does not follow its move",
    );
    if (which === "chromium") {
        const snapshot = await page.accessibility.snapshot();
        const find = (node) => (node.role === "status" ? node : (node.children ?? []).map(find).find(Boolean));
        const live = find(snapshot);
        check(live && /ORZA played black/.test(JSON.stringify(live)), "accessibility: the status does not say ORZA's move");
    }
    noErrors("accessibility", errors);
    await context.close();
}

// ORZA's thinking on a phone: every line whole (wrapped, no tooltip).
async function thinkingWhole() {
    const { page, context, errors } = await openPage({ viewport: PHONE });
    await page.select("#move-time", "1000");
    await loadRecord(page, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    await waitStatus(page, YOUR_MOVE);
    await page.tap("#switch-sides");
    await waitStatus(page, YOUR_MOVE);
    const lines = await page.$$eval("#thinking .line", (els) =>
        els.map((e) => ({
            text: e.textContent,
            whole: e.scrollWidth <= e.clientWidth + 1,
            wrapped: e.getBoundingClientRect().height > 1.6 * parseFloat(getComputedStyle(e).lineHeight),
            title: e.hasAttribute("title"),
        })),
    );
    check(lines.length > 0, "thinking: no lines");
    check(lines.every((l) => l.whole && !l.title), `thinking: a line cut: ${JSON.stringify(lines.find((l) => !l.whole))}`);
    check(lines.some((l) => l.wrapped), "thinking: no line long enough to wrap (the test shows nothing)");
    noErrors("thinking", errors);
    await context.close();
}

// FEN set-ups: castling rights without their rook dropped (the fault: O-O offered, ORZA stuck),
// en passant squares kept or dropped, and refusals with their reasons.
async function setUps() {
    const { page, context, errors } = await openPage();
    let note = await loadRecord(page, "4k3/8/8/8/8/8/4P3/4K3 w KQkq - 0 1");
    check(/White's king-side castling dropped/.test(note), `set-up: "${note}"`);
    await waitStatus(page, YOUR_MOVE);
    check((await state(page)).fen === "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", `set-up: ${(await state(page)).fen}`);
    await click(page, "e1", false);
    const marked = await page.$$eval(".markers g[data-square], g.markers [data-square]", (els) =>
        els.map((e) => e.dataset.square),
    );
    const dots = await page.evaluate(() =>
        [...document.querySelectorAll("[data-square]")]
            .filter((e) => e.querySelector?.(".marker-dot"))
            .map((e) => e.dataset.square),
    );
    check(!dots.includes("g1") && !dots.includes("c1"), `set-up: castling offered: ${dots} ${marked}`);
    await click(page, "e1", false);
    await typeMove(page, "O-O");
    check(/not a legal move/.test(await page.$eval("#move-error", (el) => el.textContent)), "set-up: O-O taken");
    await typeMove(page, "e4");
    await waitStatus(page, YOUR_MOVE);
    const after = await state(page);
    check(after.moves.length === 2 && !/gave no move|did not take/.test(after.status), `set-up: ${after.status}`);

    note = await loadRecord(page, "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    await waitStatus(page, YOUR_MOVE);
    await typeMove(page, "exd6");
    await page.waitForFunction(() => orzaPage.moves()[0] === "e5d6", { timeout: 5000 });
    note = await loadRecord(page, "4k3/8/8/3pP3/8/8/8/4K3 w - c6 0 1");
    check(/en passant square c6 dropped/.test(note), `set-up: "${note}"`);
    await waitStatus(page, YOUR_MOVE);

    for (const [fen, reason] of [
        ["4k3/8/8/8/8/8/4r3/4K3 b - - 0 1", /White is in check with Black to move/],
        ["4k3/pppppppp/pppppppp/8/8/8/8/4K3 w - - 0 1", /Black has 17 pieces; a side has 16 at most/],
        ["4k3/8/8/8/8/8/8/3KK3 w - - 0 1", /White has 2 kings/],
        ["4k2P/8/8/8/8/8/8/4K3 w - - 0 1", /white pawn stands on h8/],
        ["4k3/8/8/8/8/8/8/4K3 w -K - 0 1", /castling rights are "-" or letters of KQkq/],
        ["4k3/8/8/8/8/8/8/4K3 x - - 0 1", /side to move is "w" or "b"/],
        ["4k3/8/8/8/8/8/4K3 w - - 0 1", /eight ranks/],
    ]) {
        note = await loadRecord(page, fen);
        check(/^Not loaded: /.test(note) && reason.test(note), `set-up: ${fen} said "${note}", wanted ${reason}`);
    }
    noErrors("set-up", errors);
    await context.close();
}

// The web app manifest and its icons; Chromium's own word on whether the page can be installed.
async function manifest() {
    // Chromium installs no app from an incognito context: the default one here.
    const { page, context, errors } = await openPage({ context: browser.defaultBrowserContext() });
    const found = await page.evaluate(async () => {
        const link = document.querySelector('link[rel="manifest"]');
        const manifest = await (await fetch(link.href)).json();
        const icons = [];
        for (const icon of manifest.icons) {
            const img = new Image();
            img.src = new URL(icon.src, link.href).href;
            await img.decode();
            icons.push(`${icon.sizes}:${img.naturalWidth}x${img.naturalHeight}`);
        }
        return { manifest, icons };
    });
    check(found.manifest.name === "Play ORZA" && found.manifest.display === "standalone", "manifest: name or display");
    check(found.manifest.start_url === "./", "manifest: start_url");
    for (const size of ["192x192", "512x512"]) {
        check(found.icons.includes(`${size}:${size}`), `manifest: no icon of ${size}: ${found.icons}`);
    }
    if (which === "chromium") {
        const cdp = await page.createCDPSession();
        const { errors: manifestErrors } = await cdp.send("Page.getAppManifest");
        check(manifestErrors.length === 0, `manifest: ${JSON.stringify(manifestErrors)}`);
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 10000 });
        const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
        check(installabilityErrors.length === 0, `manifest: not installable: ${JSON.stringify(installabilityErrors)}`);
    }
    noErrors("manifest", errors);
    await page.close();
}

// index.html opened from disk says at once that it must be served.
async function fromFile() {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.goto(pathToFileURL(path.join(site, "index.html")).href, { waitUntil: "load" });
    try {
        await waitStatus(page, /must be served, not opened from a file: in its folder run python3 -m http\.server -b 127\.0\.0\.1 8000 \(or web\/serve\.sh/, 5000);
    } catch (error) {
        check(false, `file: ${error.message}`);
    }
    await context.close();
}

// The strength control's wiring, with an engine that offers levels: a worker whose "uci" answer
// gains an UCI_Elo option. The control shows the offered range, the choice goes to the engine
// before its next search and into the PGN, and is kept.
async function strengthWiring() {
    const offer = () => {
        window.sentToEngine = [];
        const RealWorker = window.Worker;
        window.Worker = class extends RealWorker {
            postMessage(line) {
                window.sentToEngine.push(String(line));
                super.postMessage(line);
            }
            set onmessage(handler) {
                super.onmessage = (event) => {
                    handler(event);
                    if (event.data?.type === "line" && event.data.line === "uciok") {
                        // as an engine with levels would list it, before its "uciok"
                        handler({ data: { type: "line", line: "option name UCI_Elo type spin default 2400 min 1000 max 2400" } });
                    }
                };
            }
        };
    };
    const { page, context, errors } = await openPage({ before: offer });
    check(!(await page.$eval("#strength-control", (el) => el.hidden)), "strength: no control though levels are offered");
    const options = await page.$$eval("#strength option", (els) => els.map((e) => e.textContent));
    check(options[0] === "Full strength" && options[1] === "1000 Elo" && options.at(-1) === "2400 Elo" && options.length === 16, `strength: ${options}`);
    await page.select("#strength", "1500");
    await typeMove(page, "e4");
    await waitStatus(page, YOUR_MOVE);
    let sent = await page.evaluate(() => window.sentToEngine);
    const go = sent.findIndex((l) => l.startsWith("go "));
    const elo = sent.indexOf("setoption name UCI_Elo value 1500");
    check(elo >= 0 && elo < go && sent[elo - 1] === "setoption name UCI_LimitStrength value true", `strength: sent ${sent}`);
    check(/\[Level "1500 Elo, 0\.1 s a move"\]/.test(await page.evaluate(() => orzaPage.pgn())), "strength: the PGN's Level");
    check(/\[BlackElo "1500"\]/.test(await page.evaluate(() => orzaPage.pgn())), "strength: the PGN's BlackElo");
    await page.reload({ waitUntil: "load" });
    await page.evaluate(() => orzaPage.ready());
    check((await page.$eval("#strength", (el) => el.value)) === "1500", "strength: the choice is not kept");
    sent = await page.evaluate(() => window.sentToEngine);
    check(sent.includes("setoption name UCI_Elo value 1500"), `strength: not sent after a reload: ${sent}`);
    await page.select("#strength", "");
    sent = await page.evaluate(() => window.sentToEngine);
    check(sent.at(-1) === "setoption name UCI_LimitStrength value false", `strength: full strength sent as ${sent.at(-1)}`);
    noErrors("strength", errors);
    await context.close();
}

// Screenshots of the page mid-game (an Italian game, ORZA to move as White, one second a move),
// on a desktop and on a phone: build-web/page-desktop-BROWSER.png and page-phone-BROWSER.png.
async function screenshots() {
    const pgn =
        '[White "ORZA"]\n[Black "Player"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. c3 Nf6 5. d4 exd4 ' +
        "6. cxd4 Bb4+ 7. Bd2 Bxd2+ 8. Nbxd2 d5 9. exd5 Nxd5 10. Qb3 Nce7 11. O-O O-O *";
    for (const [name, viewport] of [
        ["desktop", DESKTOP],
        ["phone", PHONE],
    ]) {
        const { page, context, errors } = await openPage({ viewport });
        await page.select("#move-time", "1000");
        await loadRecord(page, pgn);
        await waitStatus(page, YOUR_MOVE);
        await page.evaluate(() => window.scrollTo(0, 0));
        await new Promise((r) => setTimeout(r, 800)); // the evaluation bar's transition
        const file = path.join(site, "..", `page-${name}-${which}.png`);
        await page.screenshot({ path: file });
        console.log(`screenshot: ${file}`);
        noErrors("screenshots", errors);
        await context.close();
    }
}

const parts = {
    keptAndOffline,
    pgnRoundTrip,
    lookingBack,
    flipAndSwitch,
    drawAndResign,
    materialAndEvaluation,
    erringLevelLines,
    moveSound,
    typedMoves,
    keyboardGame,
    accessibility,
    thinkingWhole,
    setUps,
    manifest,
    fromFile,
    strengthWiring,
    screenshots,
};
await runParts(parts, `page features (${which})`, async () => {
    await close();
    await server.stop();
    rmSync(downloads, { recursive: true, force: true });
});
