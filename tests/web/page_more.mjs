// SPDX-License-Identifier: MIT
// The page's play-site features in headless Chromium or Firefox, by clicks and keys: the clock
// (ORZA on its own clock, a loss on time, the low-time warning, the times kept over a reload),
// a hint, analysis (three lines with arrows, for a position of the game and a set-up one),
// the review of a finished game, opening names by position, premoves, castling by dropping the
// king on its rook, "Move now", the result banner and a rematch, the question before a new game
// replaces an unfinished one, the past games, the board's looks and the strength menu; the page
// offline; full strength on the modern search; screenshots (build-web/more-*-BROWSER.png). Builds nothing itself.
//   node tests/web/page_more.mjs [--browser chromium|firefox]
import { readFileSync } from "node:fs";
import path from "node:path";
import { Chess } from "chess.js";
import { browserName, check, drag, finish, launch, root, startServer, waitStatus, watchErrors } from "./lib.mjs";

const which = browserName();
const DESKTOP = { width: 1100, height: 900 };
const PHONE = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
const YOUR_MOVE = /your move/;
const shot = (name) => path.join(root, `build-web/more-${name}-${which}.png`);

let server = await startServer();
const { browser, close } = await launch(which);

// Every line the page sends to its engine workers, kept in window.sent.
const RECORD_SENT = () => {
    window.sent = [];
    const post = Worker.prototype.postMessage;
    Worker.prototype.postMessage = function (message) {
        window.sent.push(...String(message).split("\n"));
        return post.call(this, message);
    };
};

async function openPage({ viewport = DESKTOP, moveTime = "100" } = {}) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const errors = [];
    watchErrors(page, errors);
    await page.evaluateOnNewDocument(RECORD_SENT);
    await page.setViewport(viewport);
    await page.goto(server.url, { waitUntil: "load" });
    await page.evaluate(() => orzaPage.ready());
    await page.select("#move-time", moveTime);
    return { page, context, errors };
}

function noErrors(what, errors) {
    check(errors.length === 0, `${what}: errors on the page: ${errors.join("; ")}`);
}

async function typeMove(page, text) {
    await page.click("#move-input", { count: 3 });
    await page.keyboard.press("Backspace");
    await page.type("#move-input", text);
    await page.keyboard.press("Enter");
}

async function loadRecord(page, text) {
    await page.$eval("#record-note", (el) => (el.textContent = ""));
    await page.$eval("#record", (el) => (el.value = ""));
    await page.type("#record", text);
    await page.click("#load-form button[type=submit]");
    await page.waitForFunction(() => document.getElementById("record-note").textContent !== "");
    return page.$eval("#record-note", (el) => el.textContent);
}

const legalFrom = (fen, line) => {
    const chess = new Chess(fen);
    try {
        for (const m of line) chess.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] });
        return true;
    } catch {
        return false;
    }
};

// ------------------------------------------------------------------ the clock

async function clock() {
    const { page, context, errors } = await openPage();
    // The load itself: under a second to the page's load event.
    const loadMs = await page.evaluate(() => performance.getEntriesByType("navigation")[0].loadEventEnd);
    check(loadMs < 1000, `load: ${loadMs.toFixed(0)} ms to the load event, not under 1000`);
    console.log(`page load: ${loadMs.toFixed(0)} ms to the load event`);

    const options = await page.$$eval("#time-control option", (os) => os.map((o) => o.value));
    check(
        ["No clock", "1+0", "3+2", "5+0", "10+0", "15+10", "30+0"].every((c) => options.includes(c)),
        `clock: the time controls offered: ${options}`,
    );
    await page.select("#time-control", "3+2");
    check((await page.$eval("#move-time", (el) => el.disabled)) === true, "clock: time per move still offered");
    const start = await page.evaluate(() => orzaPage.clock());
    check(start.white === 180000 && start.black === 180000, `clock: 3+2 starts at ${JSON.stringify(start)}`);
    await typeMove(page, "e4");
    await waitStatus(page, YOUR_MOVE);
    await typeMove(page, "Nf3");
    await waitStatus(page, /ORZA played .*your move/);
    const go = await page.evaluate(() => window.sent.filter((l) => l.startsWith("go ")));
    check(
        go.length >= 2 && go.every((l) => /^go wtime \d+ btime \d+ winc 2000 binc 2000$/.test(l)),
        `clock: ORZA not on its clock: ${go}`,
    );
    // White's first move is free; its second took time and gained 2 s.
    const wtimes = go.map((l) => Number(/wtime (\d+)/.exec(l)[1]));
    check(wtimes[0] === 180000 && wtimes[1] > 180000 && wtimes[1] <= 182000, `clock: White's times sent ${wtimes}`);
    const shown = await page.$eval("#clock-bottom", (el) => [el.textContent, el.hidden, el.classList.contains("running")]);
    check(/^3:0\d$/.test(shown[0]) && !shown[1] && shown[2], `clock: the person's clock shows ${shown}`);
    const before = await page.evaluate(() => orzaPage.clock());
    await page.reload({ waitUntil: "load" });
    await page.evaluate(() => orzaPage.ready());
    const after = await page.evaluate(() => orzaPage.clock());
    check(
        Math.abs(after.black - before.black) < 50 && before.white - after.white < 1500 && after.white <= before.white,
        `clock: not kept over a reload: ${JSON.stringify(before)} then ${JSON.stringify(after)}`,
    );
    await page.screenshot({ path: shot("clock") });

    // A loss on time, with the low-time warning first: 3 s for the game.
    await page.evaluate(() => orzaPage.setClock(0.05, 0));
    await page.waitForFunction(() => document.getElementById("clock-warning").textContent !== "", { timeout: 5000 });
    const low = await page.$eval("#clock-bottom", (el) => [el.className, el.getAttribute("aria-label")]);
    check(/\blow\b/.test(low[0]) && /time is low/.test(low[1]), `clock: no low-time warning: ${low}`);
    await waitStatus(page, /White lost on time: Black wins, 0-1/, 8000);
    check(/lost on time/.test(await page.evaluate(() => orzaPage.pgn())), "clock: the PGN does not say the loss on time");
    check(/\[TimeControl "3\+0"\]/.test(await page.evaluate(() => orzaPage.pgn())), "clock: no TimeControl tag");
    const banner = await page.$eval("#result-banner", (el) => [el.hidden, el.textContent]);
    check(!banner[0] && /lost on time/.test(banner[1]), `clock: no result banner: ${banner}`);
    await page.click("#banner-close");
    // Time up against a lone king: a draw.
    await loadRecord(page, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    await page.evaluate(() => orzaPage.setClock(0.05, 0));
    await typeMove(page, "e3");
    await waitStatus(page, /White's time is up, but Black cannot mate: a draw, 1\/2-1\/2/, 8000);
    await page.click("#banner-close");
    await page.evaluate(() => orzaPage.setClock(0, 0));
    check((await page.$eval("#clock-bottom", (el) => el.hidden)) === true, "clock: shown with no clock");
    noErrors("clock", errors);
    await context.close();
}

// ------------------------------------------------------------------ hint, analysis, review

async function hintAndAnalysis() {
    const { page, context, errors } = await openPage();
    await typeMove(page, "e4");
    await waitStatus(page, YOUR_MOVE);
    const fen = await page.evaluate(() => orzaPage.fen());
    await page.click("#hint");
    await page.waitForFunction(() => /^Hint: /.test(document.getElementById("hint-text").textContent), {
        timeout: 10000,
    });
    const hinted = await page.evaluate(() => orzaPage.hint());
    check(legalFrom(fen, [hinted]), `hint: ${hinted} is no legal move`);
    const arrow = await page.$$eval("#board g.arrow", (as) => as.map((a) => a.getAttribute("data-arrow")));
    check(arrow.length === 1 && arrow[0] === hinted.slice(0, 4), `hint: the board shows ${arrow}, not ${hinted}`);

    // Analysis by the keyboard: Tab to the button, Enter.
    await page.focus("#hint");
    await page.keyboard.press("Tab");
    check((await page.evaluate(() => document.activeElement.id)) === "analyse", "analysis: Tab does not reach Analyse");
    await page.keyboard.press("Enter");
    // The lines and the arrows as one moment shows them (a new iteration's first line clears
    // the other two until they come again).
    const shown = await page.waitForFunction(
        () => {
            const lines = orzaPage.lines();
            if (lines.length !== 3 || lines[0].depth < 5) return false;
            const arrows = [...document.querySelectorAll("#board g.arrow")].map((a) => a.getAttribute("data-arrow"));
            return { lines, arrows };
        },
        { timeout: 15000 },
    );
    let { lines, arrows } = await shown.jsonValue();
    check(lines.every((l) => legalFrom(fen, l.pv)), `analysis: a line is not legal: ${JSON.stringify(lines)}`);
    check(new Set(lines.map((l) => l.pv[0])).size === 3, "analysis: three lines, not three different moves");
    check(
        arrows.length === 3 && lines.every((l) => arrows.includes(l.pv[0].slice(0, 4))),
        `analysis: arrows ${arrows} for ${lines.map((l) => l.pv[0])}`,
    );
    await page.screenshot({ path: shot("analysis") });
    // A position of the game looked back at: the lines follow it.
    await page.focus("#first-move");
    await page.click("#first-move");
    const startFen = new Chess().fen();
    await page.waitForFunction(
        (f) => orzaPage.lines().length === 3 && document.getElementById("fen").textContent === f,
        { timeout: 15000 },
        startFen,
    );
    lines = await page.evaluate(() => orzaPage.lines());
    check(lines.every((l) => legalFrom(startFen, l.pv)), `analysis: lines not of the start: ${JSON.stringify(lines)}`);
    await page.click("#back-to-game");
    // A set-up position: mate in one for White (Ra8#).
    await loadRecord(page, "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1");
    await page.waitForFunction(() => orzaPage.lines().length >= 1, {
        timeout: 15000,
    });
    lines = await page.evaluate(() => orzaPage.lines());
    check(lines[0].pv[0] === "a1a8" && lines[0].score.mate === 1, `analysis: set-up mate in one: ${JSON.stringify(lines[0])}`);
    const text = await page.$eval("#analysis-lines", (el) => el.textContent);
    check(/#1 depth \d+: 1\. Ra8#/.test(text), `analysis: the lines read "${text}"`);
    await page.click("#analyse");
    check((await page.evaluate(() => orzaPage.lines().length)) === 0, "analysis: lines left after it stopped");
    check((await page.$$("#board g.arrow")).length === 0, "analysis: arrows left after it stopped");
    noErrors("hint and analysis", errors);
    await context.close();
}

async function review() {
    const { page, context, errors } = await openPage();
    // Black's 3...Nf6?? allows the mate.
    await loadRecord(page, '[White "Player"]\n[Black "Bob"]\n[Result "1-0"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0');
    await page.waitForSelector("#review-game:not([hidden])");
    await page.click("#review-game");
    await page.waitForFunction(() => /^Review done/.test(document.getElementById("review-status").textContent), {
        timeout: 30000,
    });
    const marked = await page.$$eval("#moves button.move[data-mark]", (bs) =>
        bs.map((b) => [b.dataset.ply, b.dataset.mark, b.getAttribute("aria-label")]),
    );
    check(
        marked.some(([ply, mark]) => ply === "6" && mark === "??"),
        `review: 3...Nf6 not marked a blunder: ${JSON.stringify(marked)}`,
    );
    check(
        (await page.$eval("#review-graph", (el) => !el.hidden && el.querySelectorAll("circle.blunder").length)) >= 1,
        "review: no graph with the blunder",
    );
    // A click on the graph's left end shows the start.
    const box = await (await page.$("#review-graph")).boundingBox();
    await page.mouse.click(box.x + 2, box.y + box.height / 2);
    check((await page.$eval("#fen", (el) => el.textContent)) === new Chess().fen(), "review: the graph's click");
    await page.screenshot({ path: shot("review") });
    noErrors("review", errors);
    await context.close();
}

// ------------------------------------------------------------------ opening names

async function openings() {
    const { page, context, errors } = await openPage();
    // A game played here: the page's own tags and the opening's.
    await typeMove(page, "e4");
    await waitStatus(page, YOUR_MOVE);
    await page.waitForFunction(() => orzaPage.openingName() !== "", { timeout: 10000 });
    const played = await page.evaluate(() => orzaPage.pgn());
    check(
        /\[Event "Casual game"\]/.test(played) && /\[Level "/.test(played) && /\[ECO "[A-E]\d\d"\]/.test(played) && /\[Opening "/.test(played),
        `openings: a played game's tags:\n${played}`,
    );
    await loadRecord(page, "1. e4 e5 2. Nf3 Nc6 3. Bc4 *");
    // The same position by another order of moves.
    await loadRecord(page, '[White "Player"]\n[Black "Bob"]\n\n1. Nf3 Nc6 2. e4 e5 3. Bc4 *');
    const name = await page.evaluate(() => orzaPage.openingName());
    const shown = await page.$eval("#opening", (el) => el.textContent);
    check(name === "C50 Italian Game", `openings: 1.Nf3 Nc6 2.e4 e5 3.Bc4 is "${name}"`);
    check(shown === `Opening: ${name}`, `openings: the page shows "${shown}"`);
    const pgn = await page.evaluate(() => orzaPage.pgn());
    check(/\[ECO "C50"\]/.test(pgn) && /\[Opening "Italian Game"\]/.test(pgn), `openings: the PGN's tags:\n${pgn}`);
    await page.click("#first-move");
    check((await page.$eval("#opening", (el) => el.textContent)) === "", "openings: a name for the start");
    await page.keyboard.press("ArrowRight");
    check(
        (await page.$eval("#opening", (el) => el.textContent)) === "Opening: A04 Reti",
        `openings: after 1.Nf3: "${await page.$eval("#opening", (el) => el.textContent)}"`,
    );
    noErrors("openings", errors);
    await context.close();
}

// ------------------------------------------------------------------ premoves, castling, Move now

async function premovesAndCastling() {
    const { page, context, errors } = await openPage({ moveTime: "2000" });
    // A position out of ORZA's book, so that it thinks its 2 s.
    await loadRecord(page, "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1");
    await waitStatus(page, YOUR_MOVE);
    await typeMove(page, "e4");
    await waitStatus(page, /ORZA is thinking/);
    // The board takes input once the move's animation is done.
    await page.waitForFunction(() => /arrow keys choose/.test(document.querySelector("#board svg").getAttribute("aria-label")));
    await drag(page, "d2", "d4");
    const note = await page.$eval("#premove-note", (el) => el.textContent);
    check(/Premove d2-d4/.test(note), `premove: no note: "${note}"`);
    await page.screenshot({ path: shot("premove") });
    await page.waitForFunction(() => orzaPage.moves().length === 3, { timeout: 10000 });
    check((await page.evaluate(() => orzaPage.moves()[2])) === "d2d4", "premove: not played after ORZA's move");
    // "Move now": ORZA plays at once what its search found so far.
    await page.select("#move-time", "10000");
    await page.waitForFunction(() => orzaPage.moves().length === 4, { timeout: 10000 });
    await typeMove(page, "a3");
    const asked = Date.now();
    await page.waitForSelector("#move-now:not([disabled])", { timeout: 5000 });
    await page.click("#move-now");
    await waitStatus(page, YOUR_MOVE, 5000);
    check(Date.now() - asked < 5000, `move now: ORZA took ${Date.now() - asked} ms of its 10 s`);
    check((await page.evaluate(() => orzaPage.moves().length)) === 6, "move now: no move");

    // Castling by dropping the king on the rook, both wings.
    await page.select("#move-time", "100");
    await loadRecord(page, "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1");
    await waitStatus(page, YOUR_MOVE);
    await drag(page, "e1", "h1");
    await waitStatus(page, YOUR_MOVE);
    check((await page.evaluate(() => orzaPage.moves()[0])) === "e1g1", "castling: king on rook h1");
    // By keys: the board's frame starts on a1; the king picked up on e1, put down on a1.
    await loadRecord(page, "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1");
    await waitStatus(page, YOUR_MOVE);
    // Shift+Tab from the move box reaches the board.
    const toBoard = async () => {
        await page.focus("#move-input");
        for (let i = 0; i < 5 && !(await page.evaluate(() => document.activeElement.matches("#board svg"))); i++) {
            await page.keyboard.down("Shift");
            await page.keyboard.press("Tab");
            await page.keyboard.up("Shift");
        }
    };
    await toBoard();
    for (const key of ["ArrowRight", "ArrowRight", "ArrowRight", "ArrowRight", "Enter"]) await page.keyboard.press(key);
    for (const key of ["ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "Enter"]) await page.keyboard.press(key);
    await waitStatus(page, YOUR_MOVE);
    check((await page.evaluate(() => orzaPage.moves()[0])) === "e1c1", "castling: king on rook a1 by keys");
    // A premove by keys (the frame is back on a1): a2 picked up, put down on a3.
    await page.select("#move-time", "2000");
    await typeMove(page, "h3");
    await waitStatus(page, /ORZA is thinking/);
    await page.waitForFunction(() => /arrow keys choose/.test(document.querySelector("#board svg").getAttribute("aria-label")));
    await toBoard();
    for (const key of ["ArrowUp", "Enter", "ArrowUp", "Enter"]) await page.keyboard.press(key);
    const keyed = await page.$eval("#premove-note", (el) => el.textContent);
    check(/Premove a2-a3/.test(keyed), `premove by keys: no note: "${keyed}"`);
    await page.waitForFunction(() => orzaPage.moves().length === 5, { timeout: 10000 });
    check((await page.evaluate(() => orzaPage.moves()[4])) === "a2a3", "premove by keys: not played");
    noErrors("premoves and castling", errors);
    await context.close();
}

// ------------------------------------------------------------------ a new game, banner, past games

async function gamesAndBanner() {
    const { page, context, errors } = await openPage();
    await typeMove(page, "e4");
    await waitStatus(page, YOUR_MOVE);
    await page.click("#new-black");
    check((await page.$eval("#new-confirm", (el) => el.hidden)) === false, "new game: no question");
    check((await page.evaluate(() => document.activeElement.id)) === "new-no", "new game: the focus is not on No");
    await page.keyboard.press("Enter"); // No: play on
    check((await page.evaluate(() => orzaPage.moves().length)) === 2, "new game: No replaced the game");
    await page.click("#new-black");
    await page.click("#new-yes");
    await waitStatus(page, YOUR_MOVE);
    check((await page.evaluate(() => orzaPage.person())) === "b", "new game: Yes did not start it");
    check((await page.$eval("#past-games-count", (el) => el.textContent)) === "1", "past games: the unfinished one");
    // A resignation: the banner, then a rematch with the other colour.
    await page.click("#resign");
    await page.click("#resign-yes");
    await page.waitForSelector("#result-banner:not([hidden])");
    const banner = await page.$eval("#banner-text", (el) => el.textContent);
    check(/You resigned: White wins, 1-0/.test(banner), `banner: "${banner}"`);
    await page.screenshot({ path: shot("banner") });
    await page.click("#rematch");
    await waitStatus(page, YOUR_MOVE);
    check((await page.evaluate(() => orzaPage.person())) === "w", "rematch: not with the other colour");
    check((await page.$eval("#result-banner", (el) => el.hidden)) === true, "rematch: the banner stays");
    // A new game after a finished one is not asked about.
    await page.click("#new-white");
    check((await page.$eval("#new-confirm", (el) => el.hidden)) === true, "new game: asked with no move made");
    // The past games: kept over a reload, each a PGN chess.js reads.
    await page.reload({ waitUntil: "load" });
    await page.evaluate(() => orzaPage.ready());
    await page.click("#past-games summary");
    const games = await page.evaluate(() => JSON.parse(localStorage.getItem("orza.games")));
    check(games.length === 2, `past games: ${games.length} kept, not 2`);
    const results = games.map((g) => {
        const chess = new Chess();
        chess.loadPgn(g.pgn);
        return chess.getHeaders().Result;
    });
    check(results[0] === "1-0" && results[1] === "*", `past games: results ${results}`);
    await page.click("#past-games-list li:first-child button:last-child");
    check(
        (await page.$eval("#record", (el) => el.value)) === games[0].pgn,
        "past games: the PGN does not go into the box",
    );
    noErrors("games and banner", errors);
    await context.close();
}

// ------------------------------------------------------------------ looks and strength

async function looksAndStrength() {
    const { page, context, errors } = await openPage();
    await page.click(".looks summary");
    await page.select("#board-theme", "green");
    check(await page.$eval("#board svg.cm-chessboard", (el) => el.classList.contains("green")), "looks: green board");
    await page.select("#piece-set", "letters");
    await page.waitForFunction(() => document.querySelector("#cm-chessboard-sprite #wk text")?.textContent === "K");
    // The page's theme by keys: focus the list and choose "Dark".
    await page.focus("#page-theme");
    await page.select("#page-theme", "dark");
    const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    check(background === "rgb(29, 31, 33)", `looks: dark page background ${background}`);
    await page.select("#board-size", "large");
    const width = await page.$eval(".board-column", (el) => el.getBoundingClientRect().width);
    check(Math.abs(width - 720) < 1, `looks: a large board column of ${width} px`);
    check(await page.$eval("#sound", (el) => el.checked), "sound: not on at first");
    await typeMove(page, "d4");
    await waitStatus(page, YOUR_MOVE);
    await page.screenshot({ path: shot("dark") });
    await page.reload({ waitUntil: "load" });
    await page.evaluate(() => orzaPage.ready());
    const kept = await page.evaluate(() => [
        document.documentElement.dataset.theme,
        document.querySelector("#board svg.cm-chessboard").classList.contains("green"),
        document.getElementById("piece-set").value,
    ]);
    check(kept[0] === "dark" && kept[1] && kept[2] === "letters", `looks: not kept over a reload: ${kept}`);

    // The strength menu: the engine's levels of search/strength.h, by their ratings.
    const header = readFileSync(path.join(root, "search/strength.h"), "utf8");
    const table = /strength_levels\[\] = \{([^;]*)\};/.exec(header)[1];
    const levels = [...table.matchAll(/\{\s*(\d+)\s*,/g)].map((m) => m[1]);
    const offered = await page.$$eval("#strength option", (os) => os.map((o) => o.value));
    check(
        JSON.stringify(offered) === JSON.stringify(["", ...levels]),
        `strength: offered ${offered}, the engine's levels ${levels}`,
    );
    await page.select("#strength", levels[2]);
    await page.evaluate(() => orzaPage.setLevel(1240));
    check((await page.$eval("#strength", (el) => el.value)) === "1230", "strength: setLevel(1240) shows no 1230");
    await typeMove(page, "e4");
    await waitStatus(page, YOUR_MOVE);
    const sent = await page.evaluate(() => window.sent.filter((l) => l.includes("UCI_Elo value")));
    check(sent.at(-1) === "setoption name UCI_Elo value 1240", `strength: sent ${sent}`);
    await page.evaluate(() => orzaPage.setLevel(null));
    check((await page.$eval("#strength", (el) => el.value)) === "", "strength: setLevel(null) is not full strength");
    const refused = await page.evaluate(() => {
        try {
            orzaPage.setLevel(5000);
            return false;
        } catch {
            return true;
        }
    });
    check(refused, "strength: setLevel(5000) taken");
    noErrors("looks and strength", errors);
    await context.close();
}

// ------------------------------------------------------------------ full strength

// Full strength plays the modern search on the page's table, one thread: the page sends its
// Hash (rules.js) and never Threads, and ORZA's thinking, 2 s a move from a middlegame out of
// its book, reaches depth 10 or more (the classic search gets to about 7 in that time).
async function fullStrength() {
    const { page, context, errors } = await openPage({ moveTime: "2000" });
    const rules = readFileSync(path.join(root, "web/site/rules.js"), "utf8");
    const hash = `setoption name Hash value ${/ENGINE_HASH_MB = (\d+);/.exec(rules)[1]}`;
    await page.evaluate(() => orzaPage.setLevel(null));
    await loadRecord(page, "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - - 0 10");
    await typeMove(page, "a3");
    await waitStatus(page, YOUR_MOVE);
    const thinking = await page.$$eval("#thinking .line", (ls) => ls.map((l) => l.textContent));
    const depth = Math.max(0, ...thinking.map((l) => Number(/^depth (\d+)/.exec(l)?.[1] ?? 0)));
    check(depth >= 10, `full strength: depth ${depth} in 2 s, not the modern search? ${thinking.slice(0, 3).join(" | ")}`);
    const sent = await page.evaluate(() => window.sent);
    check(sent.includes(hash), `full strength: "${hash}" not sent: ${sent.filter((l) => l.startsWith("setoption"))}`);
    check(!sent.some((l) => /name Threads/.test(l)), "full strength: Threads sent");
    await page.screenshot({ path: shot("full") });
    noErrors("full strength", errors);
    await context.close();
}

// ------------------------------------------------------------------ offline, phone

async function offlineAndPhone() {
    const { page, context, errors } = await openPage({ viewport: PHONE });
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.select("#time-control", "5+0");
    await loadRecord(page, "1. d4 d5 2. c4 *");
    await page.waitForFunction(() => orzaPage.openingName() !== "", { timeout: 10000 });
    await waitStatus(page, YOUR_MOVE);
    await new Promise((r) => setTimeout(r, 300));
    await server.stop();
    await page.reload({ waitUntil: "load" });
    await page.evaluate(() => orzaPage.ready());
    await page.waitForFunction(() => orzaPage.openingName() !== "", { timeout: 10000 });
    const name = await page.evaluate(() => orzaPage.openingName());
    check(/^D\d\d Queen's Gambit/.test(name), `offline: the opening is "${name}"`);
    const left = await page.evaluate(() => orzaPage.clock());
    check(left.white === 300000 && left.black > 290000 && left.black < 300000, `offline: the clock ${JSON.stringify(left)}`);
    await page.click("#hint");
    await page.waitForFunction(() => /^Hint: /.test(document.getElementById("hint-text").textContent), {
        timeout: 10000,
    });
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({ path: shot("phone") });
    server = await startServer(server.port);
    noErrors("offline and phone", errors.filter((e) => !/request failed|Failed to load|ERR_CONNECTION/.test(e)));
    await context.close();
}

for (const part of [fullStrength, clock, hintAndAnalysis, review, openings, premovesAndCastling, gamesAndBanner, looksAndStrength, offlineAndPhone]) {
    try {
        await part();
    } catch (error) {
        check(false, `${part.name}: ${error.stack ?? error}`);
    }
}
await close();
await server.stop();
finish(`page_more (${which})`);
