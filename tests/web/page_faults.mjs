// SPDX-License-Identifier: MIT
// Faults players met on the page, each tried as they met it, in headless Chromium or Firefox:
// the promotion dialog left over a new game, a switch of sides or a flip; two tabs of one game;
// the lowest levels unable to mate; typed moves in lower case and promotions without their
// piece; a declined draw's note left beside a resignation; moves credited to the wrong player;
// a PGN's tags and annotations lost on import; ORZA's moves announced twice, the empty dialog and
// table header (and axe-core over the page); impossible set-ups taken; the layout moving once
// the board is drawn; and screenshots of some of them mended.
// Each part runs in a browser context of its own (its own storage). Builds nothing itself.
//   node tests/web/page_faults.mjs [--browser chromium|firefox] [--only PART,...]
import { createRequire } from "node:module";
import path from "node:path";
import { Chess } from "chess.js";
import {
    browserName,
    check,
    click,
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
const PROMOTION_FEN = "3k4/P7/8/8/8/8/8/4K3 w - - 0 1";
const axePath = createRequire(import.meta.url).resolve("axe-core");

const server = await startServer();
const { browser, close } = await launch(which);

const openPage = pageOpener(browser, () => server.url);

const dialogShown = (page) => page.$$eval(".promotion-dialog-button-group", (els) => els.length > 0);
const boardPiece = (page, square) =>
    page.$eval(".pieces", (el, s) => el.querySelector(`g[data-square="${s}"]`)?.dataset.piece ?? null, square);
const settle = (ms = 400) => new Promise((r) => setTimeout(r, ms));

// Axe-core over the page as it stands: the violations, as "rule: element" lines.
async function axeViolations(page) {
    if (!(await page.evaluate(() => typeof axe !== "undefined"))) await page.addScriptTag({ path: axePath });
    return page.evaluate(async () => {
        const result = await axe.run(document);
        return result.violations.flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.html.slice(0, 120)}`));
    });
}

// ---------------------------------------------------------------- the parts

// The promotion dialog, open when the person clicks New game, Switch sides or Flip board, goes
// with it: the board takes moves again, and ORZA promotes with no dialog left over its move.
async function promotionDialog() {
    for (const button of ["#new-black", "#switch-sides", "#flip", "#new-white"]) {
        const { page, context, errors } = await openPage();
        await loadRecord(page, PROMOTION_FEN);
        await waitStatus(page, YOUR_MOVE);
        await click(page, "a7", false);
        await click(page, "a8", false);
        await page.waitForSelector(".promotion-dialog-button-group", { timeout: 5000 });
        await page.click(button);
        await waitStatus(page, YOUR_MOVE);
        await settle();
        check(!(await dialogShown(page)), `promotion: the dialog stays after ${button}`);
        const now = await state(page);
        if (button === "#switch-sides") {
            check(now.moves[0]?.startsWith("a7a8") && now.person === "b", `promotion: after ${button} ORZA played ${now.moves}`);
        }
        if (button === "#flip") {
            check((await boardPiece(page, "a7")) === "wp" && now.moves.length === 0, `promotion: after ${button} the pawn is not back on a7`);
            // The same move again, the dialog answered: the move is made.
            await click(page, "a7", false);
            await click(page, "a8", false);
            await page.waitForSelector(".promotion-dialog-button-group", { timeout: 5000 });
            await settle(200);
            await page.click('.promotion-dialog-button-group[data-piece="wq"]');
            await page.waitForFunction(() => orzaPage.moves()[0] === "a7a8q", { timeout: 5000 });
        } else {
            // The board takes the person's move.
            const [legal] = replay(now.moves, button === "#switch-sides" ? PROMOTION_FEN : undefined).moves({ verbose: true });
            await click(page, legal.from, false);
            await click(page, legal.to, false);
            await page.waitForFunction((n) => orzaPage.moves().length > n, { timeout: 5000 }, now.moves.length).catch(() => {});
            check((await state(page)).moves.length > now.moves.length, `promotion: after ${button} the board takes no move`);
        }
        noErrors(`promotion ${button}`, errors);
        await context.close();
    }
}

// Two tabs of the page: each takes up the moves and settings of the other, so a reload of
// either keeps all the moves; the one left alone when the other closes mid-search plays on.
async function twoTabs() {
    const a = await openPage();
    const b = await openPage({ context: a.context });
    // A tab in the background runs no animation frames, which the waits here poll on.
    await a.page.bringToFront();
    // The settings chosen in one hold in the other.
    await a.page.select("#strength", await a.page.$eval("#strength option:nth-child(3)", (el) => el.value));
    await a.page.select("#move-time", "250");
    await a.page.select("#board-theme", "green");
    await a.page.select("#time-control", "3+2");
    await a.page.click("#premoves");
    await settle(300);
    const shown = () => [
        ...["move-time", "strength", "board-theme", "time-control"].map((id) => document.getElementById(id).value),
        document.getElementById("premoves").checked,
        document.querySelector("#board svg").classList.contains("green"),
        document.getElementById("clock-bottom").textContent,
    ];
    const seen = await b.page.evaluate(shown);
    const chosen = await a.page.evaluate(shown);
    check(JSON.stringify(seen) === JSON.stringify(chosen), `two tabs: B's settings ${seen}, A's ${chosen}`);
    await a.page.select("#strength", "");
    await a.page.select("#time-control", "No clock");
    await a.page.select("#board-theme", "default");
    await a.page.click("#premoves");
    await typeMove(a.page, "e4");
    await waitStatus(a.page, YOUR_MOVE);
    const afterA = (await state(a.page)).moves;
    try {
        await b.page.waitForFunction((n) => orzaPage.moves().length === n, { timeout: 5000 }, afterA.length);
    } catch {
        // checked below
    }
    check(JSON.stringify((await state(b.page)).moves) === JSON.stringify(afterA), `two tabs: B shows ${(await state(b.page)).moves}, A played ${afterA}`);
    await b.page.bringToFront();
    await waitStatus(b.page, YOUR_MOVE);
    await typeMove(b.page, "d4");
    await waitStatus(b.page, YOUR_MOVE);
    const afterB = (await state(b.page)).moves;
    await a.page.bringToFront();
    await a.page.reload({ waitUntil: "load" });
    await a.page.evaluate(() => orzaPage.ready());
    await waitStatus(a.page, YOUR_MOVE);
    const kept = (await state(a.page)).moves;
    check(
        JSON.stringify(kept) === JSON.stringify(afterB) && kept[0] === "e2e4" && kept.length === 4,
        `two tabs: after a reload A has ${kept}; A played e4, B then d4: ${afterB}`,
    );
    // Only the tab where the move was made searched: B's game is A's.
    await settle(1500);
    check(JSON.stringify((await state(b.page)).moves) === JSON.stringify(kept), `two tabs: B went on to ${(await state(b.page)).moves}`);
    // A closed while ORZA thinks there (out of the book, two seconds a move): B, which waits for
    // A's move, plays ORZA's itself once A's time and five seconds have passed.
    await loadRecord(a.page, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    await waitStatus(a.page, YOUR_MOVE);
    await a.page.select("#move-time", "2000");
    await typeMove(a.page, "a3");
    await waitStatus(a.page, /ORZA is thinking/);
    const errorsOfA = [...a.errors];
    await a.page.close();
    await b.page.bringToFront();
    await waitStatus(b.page, /ORZA is thinking in another tab/, 5000);
    await waitStatus(b.page, /ORZA played/, 12000).catch(() => {});
    const alone = await state(b.page);
    check(alone.moves[0] === "a2a3" && alone.moves.length === 2 && YOUR_MOVE.test(alone.status), `two tabs: B alone: ${alone.moves}, "${alone.status}"`);
    noErrors("two tabs", [...errorsOfA, ...b.errors]);
    await a.context.close();
}

// The two lowest levels, three queens up, mate the lone king (at full strength), and play at
// their level again after.
async function lowLevelsMate() {
    const { page, context, errors } = await openPage({
        before: () => {
            window.sentToEngine = [];
            const post = Worker.prototype.postMessage;
            Worker.prototype.postMessage = function (line) {
                window.sentToEngine.push(String(line));
                return post.call(this, line);
            };
        },
    });
    const levels = await page.$$eval("#strength option", (els) => els.map((e) => e.value).filter(Boolean));
    for (const level of levels.slice(0, 2)) {
        await page.select("#strength", level);
        await loadRecord(page, "7k/8/8/8/8/8/8/QQQ1K3 b - - 0 1");
        let result = "";
        for (let i = 0; i < 60; i++) {
            await waitStatus(page, /your move|Checkmate|Draw|Stalemate/);
            result = await status(page);
            if (!YOUR_MOVE.test(result)) break;
            const { moves } = await state(page);
            const legal = replay(moves, "7k/8/8/8/8/8/8/QQQ1K3 b - - 0 1").moves();
            await typeMove(page, legal[i % legal.length]);
            await page.waitForFunction((n) => orzaPage.moves().length > n, { timeout: 5000 }, moves.length);
        }
        check(/Checkmate: White wins/.test(result), `low level ${level}: three queens up, the game ended "${result}"`);
        const limits = (await page.evaluate(() => window.sentToEngine)).filter((l) => l.includes("UCI_LimitStrength"));
        check(
            limits.includes("setoption name UCI_LimitStrength value false") && limits.at(-1) === "setoption name UCI_LimitStrength value true",
            `low level ${level}: the strength sent: ${limits.slice(-4)}`,
        );
    }
    noErrors("low levels", errors);
    await context.close();
}

// Typed moves: piece letters in lower case, a promotion typed without its piece, and the
// refusal quoting what was typed.
async function typedMoves() {
    const { page, context, errors } = await openPage();
    const error = () => page.$eval("#move-error", (el) => el.textContent);
    for (const [fen, typed, want] of [
        [undefined, "nf3", "g1f3"],
        ["4k3/7p/8/8/8/8/4B3/4K3 w - - 0 1", "bd3", "e2d3"],
        ["4k3/7p/8/8/8/8/1P6/4K3 w - - 0 1", "bxc3", null], // a pawn's capture, not a bishop's: none here
        ["3k4/P7/8/8/8/8/8/4K3 w - - 0 1", "a8q", "a7a8q"],
        ["1n1k4/P7/8/8/8/8/8/4K3 w - - 0 1", "axb8r", "a7b8r"],
    ]) {
        if (fen) await loadRecord(page, fen);
        else await page.click("#new-white");
        await waitStatus(page, YOUR_MOVE);
        await typeMove(page, typed);
        if (want) {
            await page.waitForFunction((w) => orzaPage.moves()[0] === w, { timeout: 3000 }).catch(() => {});
            check((await state(page)).moves[0] === want, `typed: ${typed} gave ${(await state(page)).moves[0]} ("${await error()}"), not ${want}`);
        } else {
            check(/^bxc3 is not a legal move here/.test(await error()), `typed: ${typed} said "${await error()}"`);
        }
    }
    for (const [fen, typed, said] of [
        ["3k4/P7/8/8/8/8/8/4K3 w - - 0 1", "a8", /^Say which piece the pawn becomes: a8=Q, R, B or N/],
        ["1n1k4/P7/8/8/8/8/8/4K3 w - - 0 1", "axb8", /^Say which piece the pawn becomes: axb8=Q, R, B or N/],
        ["4k3/7p/8/8/8/8/8/4K3 w - - 0 1", "ke3", /^ke3 is not a legal move here/],
    ]) {
        await loadRecord(page, fen);
        await waitStatus(page, YOUR_MOVE);
        await typeMove(page, typed);
        check(said.test(await error()), `typed: ${typed} said "${await error()}", wanted ${said}`);
        check((await state(page)).moves.length === 0, `typed: ${typed} played a move`);
    }
    noErrors("typed", errors);
    await context.close();
}

// A declined draw offer, then a resignation: the status says the resignation alone.
async function declinedThenResigned() {
    const { page, context, errors } = await openPage();
    await loadRecord(page, "3qk3/8/8/8/8/8/8/4K3 w - - 0 1");
    await waitStatus(page, YOUR_MOVE);
    await page.click("#offer-draw");
    check(/declines the draw/.test(await status(page)), `draw: ${await status(page)}`);
    await page.click("#resign");
    await page.click("#resign-yes");
    check((await status(page)) === "You resigned: Black wins, 0-1", `resign: the status reads "${await status(page)}"`);
    noErrors("declined then resigned", errors);
    await context.close();
}

// Who played the last move, after a switch of sides while ORZA thinks and after loading a
// finished game of two other players.
async function whoPlayed() {
    const { page, context, errors } = await openPage();
    // Out of the book, so that ORZA thinks for its two seconds.
    await page.select("#move-time", "2000");
    await loadRecord(page, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    await waitStatus(page, YOUR_MOVE);
    await typeMove(page, "a3");
    await waitStatus(page, /ORZA is thinking/);
    await page.click("#switch-sides");
    await waitStatus(page, YOUR_MOVE);
    let said = await status(page);
    check(/^You played white pawn from a2 to a3\. It is your move \(Black\)/.test(said), `switch: "${said}"`);
    await loadRecord(
        page,
        '[White "Bob"]\n[Black "Alice"]\n[Result "1-0"]\n\n1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# 1-0',
    );
    said = await status(page);
    check(/^Bob played white queen from h5 takes black pawn on f7, checkmate\. Checkmate: White wins/.test(said), `finished PGN: "${said}"`);
    check(/White: Bob/.test(await page.$eval("#players", (el) => el.textContent)) &&
        /Black: Alice/.test(await page.$eval("#players", (el) => el.textContent)), "finished PGN: the players are not shown");
    noErrors("who played", errors);
    await context.close();
}

// A PGN loaded and played on keeps its tags, comments, NAGs and variations, and the players.
async function pgnAnnotations() {
    const { page, context, errors } = await openPage();
    const pgn =
        '[Event "Club night"]\n[Site "Hall"]\n[Date "2026.11.05"]\n[Round "3"]\n[White "Bob"]\n' +
        '[Black "Alice"]\n[Result "*"]\n[ECO "C44"]\n\n' +
        "1. e4 {the usual} e5 $1 2. Nf3 (2. f4 exf4 3. Nf3) 2... Nc6!? ; a line comment\n3. Bb5 *";
    const note = await loadRecord(page, pgn);
    check(/Game loaded: you play Black/.test(note), `annotations: "${note}"`);
    await waitStatus(page, YOUR_MOVE);
    await typeMove(page, "a6");
    await waitStatus(page, YOUR_MOVE);
    const out = await page.evaluate(() => orzaPage.pgn());
    for (const want of [
        '[Event "Club night"]',
        '[Site "Hall"]',
        '[Date "2026.11.05"]',
        '[Round "3"]',
        '[White "Bob"]',
        '[Black "Alice"]',
        '[ECO "C44"]',
        "{the usual}",
        "e5 $1",
        "(2. f4 exf4 3. Nf3)",
        "Nc6!?",
        "a line comment",
        "3. Bb5 a6 4.",
    ]) {
        check(out.includes(want), `annotations: no ${want} in\n${out}`);
    }
    const read = new Chess();
    read.loadPgn(out);
    check(read.history().length === 7 && read.history()[5] === "a6", `annotations: chess.js reads ${read.history()}`);
    check(/Bob played white/.test(await status(page)) === false && /ORZA played/.test(await status(page)), `annotations: ${await status(page)}`);
    // Taken back into the loaded moves: their annotations up to there stay.
    await page.click("#take-back");
    await page.click("#take-back");
    const back = await page.evaluate(() => ({ pgn: orzaPage.pgn(), moves: orzaPage.moves() }));
    check(
        back.moves.length === 3 && ["{the usual}", "e5 $1", "(2. f4 exf4 3. Nf3)"].every((t) => back.pgn.includes(t)) && !back.pgn.includes("Nc6"),
        `annotations: after two take-backs ${back.moves}\n${back.pgn}`,
    );
    noErrors("annotations", errors);
    await context.close();
}

// What a screen reader hears: ORZA's move said once; the promotion dialog in the accessibility
// tree only while it is open; axe-core finds nothing on the page, also with the dialog open.
async function screenReader() {
    const { page, context, errors } = await openPage({
        before: () => {
            window.statusTexts = [];
            document.addEventListener("DOMContentLoaded", () => {
                const el = document.getElementById("status");
                new MutationObserver(() => window.statusTexts.push(el.textContent)).observe(el, {
                    childList: true,
                    characterData: true,
                    subtree: true,
                });
            });
        },
    });
    await typeMove(page, "e4");
    await waitStatus(page, YOUR_MOVE);
    await settle(800);
    const texts = await page.evaluate(() => window.statusTexts);
    const reply = replay((await state(page)).moves).history({ verbose: true })[1];
    const heard = texts.filter((t) => t.includes(`ORZA played black`) && t.includes(`from ${reply.from}`));
    check(heard.length === 1, `screen reader: ORZA's move said ${heard.length} times: ${JSON.stringify(texts)}`);

    const dialogInTree = async () => {
        if (which !== "chromium") {
            // Firefox gives no accessibility tree to this driver: the group's role instead.
            return page.$eval(".promotion-dialog-group", (el) => el.getAttribute("role") === "dialog");
        }
        const snapshot = await page.accessibility.snapshot({ interestingOnly: false });
        const find = (node) => node.role === "dialog" || (node.children ?? []).some(find);
        return find(snapshot);
    };
    check(!(await dialogInTree()), "screen reader: the closed promotion dialog is in the accessibility tree");
    let violations = await axeViolations(page);
    check(violations.length === 0, `axe: ${violations.join("; ")}`);
    await loadRecord(page, PROMOTION_FEN);
    await waitStatus(page, YOUR_MOVE);
    await click(page, "a7", false);
    await click(page, "a8", false);
    await page.waitForSelector(".promotion-dialog-button-group", { timeout: 5000 });
    await settle(300);
    check(await dialogInTree(), "screen reader: the open promotion dialog is not in the accessibility tree");
    violations = await axeViolations(page);
    check(violations.length === 0, `axe with the dialog open: ${violations.join("; ")}`);
    await page.keyboard.press("Escape");
    noErrors("screen reader", errors);
    await context.close();
}

// Set-ups that cannot arise in a game are refused with the reason; odd ones that can are taken.
async function impossibleSetUps() {
    const { page, context, errors } = await openPage();
    for (const [fen, reason] of [
        ["4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1", /White has 9 pawns; a side has 8 at most/],
        ["4k3/8/3N4/1B6/8/8/8/4R1K1 b - - 0 1", /Black is in check from 3 pieces/],
        ["4k3/pppppppp/8/8/8/8/8/QQ2K3 w - - 0 1", null],
        ["qqqqk3/pppppp2/8/8/8/8/8/4K3 w - - 0 1", /Black has 3 more queens, rooks, bishops or knights than its first ones, but only 2 pawns missing/],
        ["4k3/8/8/8/8/8/8/1N2K1N1 b - - 0 1", null],
    ]) {
        const note = await loadRecord(page, fen);
        if (reason) check(/^Not loaded: /.test(note) && reason.test(note), `set-up: ${fen} said "${note}", wanted ${reason}`);
        else check(/^Position set up/.test(note), `set-up: ${fen} said "${note}"`);
    }
    const note = await loadRecord(page, '[SetUp "1"]\n[FEN "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1"]\n\n*');
    check(/^Not loaded: its FEN tag: White has 9 pawns/.test(note), `set-up: a PGN's FEN tag said "${note}"`);
    noErrors("set-ups", errors);
    await context.close();
}

// On a phone nothing moves once the page's script has drawn the board: every box stands where
// it stood in the page without its script.
async function noLayoutShift() {
    const boxes = (page) =>
        page.evaluate(() =>
            Object.fromEntries(
                ["board", "status", "move-form", "moves-heading", "thinking", "load-form"].map((id) => {
                    const r = document.getElementById(id).getBoundingClientRect();
                    return [id, [Math.round(r.top), Math.round(r.height)]];
                }),
            ),
        );
    const context = await browser.createBrowserContext();
    const bare = await context.newPage();
    await bare.setViewport(PHONE);
    await bare.setRequestInterception(true);
    bare.on("request", (r) => (r.url().endsWith("/page.js") ? r.abort() : r.continue()));
    await bare.goto(server.url, { waitUntil: "load" });
    const before = await boxes(bare);
    const { page, errors } = await openPage({ viewport: PHONE, context });
    await settle(600);
    const after = await boxes(page);
    for (const id of Object.keys(before)) {
        const [top0, height0] = before[id];
        const [top1] = after[id];
        check(Math.abs(top0 - top1) <= 1, `layout: #${id} moves from ${top0} to ${top1} px once the board is drawn`);
        if (id === "board") check(Math.abs(height0 - after.board[1]) <= 1, `layout: the board's box is ${height0} px high before it is drawn, ${after.board[1]} after`);
    }
    noErrors("layout", errors);
    await context.close();
}

// Screenshots of mended behaviours (build-web/faults-NAME-BROWSER.png): on a phone a finished
// game of two other players loaded (its players named, the last move theirs); on a desktop a
// promotion typed without its piece, and a set-up with nine pawns refused.
async function screenshots() {
    const shoot = async (page, name) => {
        const file = path.join(site, "..", `faults-${name}-${which}.png`);
        await page.evaluate(() => window.scrollTo(0, 0));
        await page.screenshot({ path: file, fullPage: name === "phone-loaded" });
        console.log(`screenshot: ${file}`);
    };
    let { page, context, errors } = await openPage({ viewport: PHONE });
    await loadRecord(
        page,
        '[White "Bob"]\n[Black "Alice"]\n[Result "1-0"]\n\n1. e4 {open} e5 2. Bc4 Nc6 3. Qh5 Nf6 $2 4. Qxf7# 1-0',
    );
    await settle(600);
    await shoot(page, "phone-loaded");
    noErrors("screenshots", errors);
    await context.close();
    ({ page, context, errors } = await openPage());
    await loadRecord(page, PROMOTION_FEN);
    await waitStatus(page, YOUR_MOVE);
    await typeMove(page, "a8");
    await loadRecord(page, "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1");
    await settle(400);
    await shoot(page, "desktop-refusals");
    noErrors("screenshots", errors);
    await context.close();
}

const parts = {
    promotionDialog,
    twoTabs,
    lowLevelsMate,
    typedMoves,
    declinedThenResigned,
    whoPlayed,
    pgnAnnotations,
    screenReader,
    impossibleSetUps,
    noLayoutShift,
    screenshots,
};
await runParts(parts, `page faults (${which})`, async () => {
    await close();
    await server.stop();
});
