// SPDX-License-Identifier: MIT
// The page: a game between the person and ORZA. The board is cm-chessboard (with its markers,
// promotion dialog and accessibility extensions), the rules (which moves are legal, when the
// game is over) are chess.js, and ORZA runs in a Web Worker (engine-worker.js), asked for each
// move with "position ... moves ..." and "go movetime N". The game is kept in the browser's
// storage after every change and taken up again on the next visit; sw.js keeps the files for a
// visit without the server.
import { Chessboard, COLOR, INPUT_EVENT_TYPE } from "./vendor/cm-chessboard/src/Chessboard.js";
import { Markers, MARKER_TYPE } from "./vendor/cm-chessboard/src/extensions/markers/Markers.js";
import {
    PromotionDialog,
    PROMOTION_DIALOG_RESULT_TYPE,
} from "./vendor/cm-chessboard/src/extensions/promotion-dialog/PromotionDialog.js";
import { Accessibility } from "./vendor/cm-chessboard/src/extensions/accessibility/Accessibility.js";
import { Arrows } from "./vendor/cm-chessboard/src/extensions/arrows/Arrows.js";
import { Chess, DEFAULT_POSITION } from "./vendor/chess.js/chess.js";
import {
    checkFen,
    ENGINE_HASH,
    impossibleReason,
    material,
    movetextUpTo,
    moveWords,
    negateScore,
    parseScore,
    parseTypedMove,
    pieceName,
    scoreText,
    sideName,
    whiteShare,
} from "./rules.js";
import { features, piecesFile } from "./features.js";
import { LEVELS } from "./levels.js";

const $ = (id) => document.getElementById(id);
const MOVE_TIME_MIN_MS = 10;
const MOVE_TIME_MAX_MS = 600000;
// ORZA takes a draw offer when its last score, from its own side, is at or below this (in
// centipawns): when it does not think it stands better. A mate it sees against itself counts
// as below; a mate it sees for itself, or no score yet (book moves only), as above.
const DRAW_ACCEPT_MAX_CP = 0;
// A limited level plays at full strength once its side is this many pawns ahead, or has a queen
// or rook against a bare king: the two lowest levels would not mate even three queens up.
const WON_LEAD_PAWNS = 14;
// A tab that took up a game from another tab, ORZA to move there, searches itself when no move
// came from it this long after its time per move (that tab was closed, say).
const OTHER_TAB_GRACE_MS = 5000;
const GAME_KEY = "orza.game";
const SETTINGS_KEY = "orza.settings";

const other = (color) => (color === "w" ? "b" : "w");

// ---------------------------------------------------------------- storage

// Storage may be missing or full (a private window, a locked-down browser): the page then
// plays on and only forgets.
function readStored(key) {
    try {
        const text = localStorage.getItem(key);
        return text ? JSON.parse(text) : null;
    } catch (error) {
        console.warn(`ORZA: the stored ${key} could not be read: ${error}`);
        return null;
    }
}

function writeStored(key, value) {
    try {
        localStorage.setItem(key, JSON.stringify(value));
    } catch (error) {
        console.warn(`ORZA: the browser did not keep ${key}: ${error}`);
    }
}

const settings = Object.assign(
    { moveTimeMs: 1000, elo: null, sound: true },
    readStored(SETTINGS_KEY) ?? {},
);
const saveSettings = () => writeStored(SETTINGS_KEY, settings);

// ---------------------------------------------------------------- the game

// The game: where it started, the moves since (chess.js keeps them), who plays what, and how it
// ended when the rules did not end it (a resignation, a draw agreed, a result read from a PGN).
const game = {
    chess: new Chess(),
    startFen: DEFAULT_POSITION,
    person: "w",
    flipped: false, // the board shown from the other side
    started: today(),
    ending: null, // {result: "1-0" | "0-1" | "1/2-1/2", text, comment}
    scores: [], // ORZA's last score of each search: {ply, color (the side that searched), cp | mate}
    movers: [], // who made each move: "person", "orza", or for a loaded game's moves its player's name
    record: null, // a loaded PGN's {tags, movetext, plies}: kept for the PGN out, with its annotations
    awaitingTab: null, // ORZA's move is being searched in another tab of the page (a timer)
    view: null, // the ply looked at in the move list; null: the game as it stands
    drawDeclinedAt: -1, // the ply at which ORZA last declined a draw
    message: "", // a passing note shown after the status (a refused move, a stopped engine)
    animations: 0, // board animations under way
};

function today() {
    const d = new Date();
    const two = (n) => String(n).padStart(2, "0");
    return `${d.getFullYear()}.${two(d.getMonth() + 1)}.${two(d.getDate())}`;
}

const history = () => game.chess.history({ verbose: true });
const playLan = (chess, m) => chess.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] });
const uciMoves = () => history().map((m) => m.lan);
const isPersonsTurn = () => game.chess.turn() === game.person;
const orzaColor = () => other(game.person);

function findMove(from, to, promotion) {
    return (
        game.chess
            .moves({ square: from, verbose: true })
            .find((m) => m.to === to && (m.promotion ?? "") === (promotion ?? "")) ?? null
    );
}

// The end by the rules, or the recorded one: {result, text} or null.
function gameResult() {
    const chess = game.chess;
    if (chess.isCheckmate()) {
        return chess.turn() === "w"
            ? { result: "0-1", text: "Checkmate: Black wins, 0-1" }
            : { result: "1-0", text: "Checkmate: White wins, 1-0" };
    }
    const draw = (text) => ({ result: "1/2-1/2", text: `${text}, 1/2-1/2` });
    if (chess.isStalemate()) return draw("Stalemate: a draw");
    if (chess.isInsufficientMaterial()) return draw("Draw: neither side can mate");
    if (chess.isThreefoldRepetition()) return draw("Draw by threefold repetition");
    if (chess.isDrawByFiftyMoves()) return draw("Draw by the fifty-move rule");
    return game.ending;
}
const isOver = () => gameResult() !== null;

// A game from its start and moves (each checked by chess.js); throws on a move it refuses.
function loadGame({ startFen, moves, person, flipped, started, ending, scores, movers, record }, fromOtherTab = false) {
    const chess = new Chess(startFen);
    for (const m of moves) playLan(chess, m);
    closePromotionDialog();
    if (engine.search) restartEngine();
    else if (engine.loaded) send("ucinewgame");
    game.chess = chess;
    game.startFen = startFen;
    game.person = person === "b" ? "b" : "w";
    game.flipped = Boolean(flipped);
    game.started = started || today();
    game.ending = ending ?? null;
    game.scores = Array.isArray(scores) ? scores.filter((s) => s.ply <= moves.length) : [];
    game.record = record?.tags && typeof record.movetext === "string" ? record : null;
    // Games kept before moves had their players: each move by the side its player plays now.
    game.movers =
        Array.isArray(movers) && movers.length === moves.length
            ? movers
            : chess.history({ verbose: true }).map((m) => (m.color === game.person ? "person" : "orza"));
    clearTimeout(game.awaitingTab);
    game.awaitingTab = null;
    game.view = null;
    game.drawDeclinedAt = -1;
    game.message = "";
    $("thinking").replaceChildren();
    orientBoard();
    showPosition(false);
    features.gameLoaded();
    update();
    if (isPersonsTurn() || isOver()) return;
    if (fromOtherTab) {
        // That tab is searching ORZA's move; this one searches only if no move comes from it.
        game.awaitingTab = setTimeout(() => {
            game.awaitingTab = null;
            engineMove();
        }, settings.moveTimeMs + OTHER_TAB_GRACE_MS);
        update();
    } else {
        engineMove();
    }
}

function newGame(color, fen = DEFAULT_POSITION) {
    loadGame({ startFen: fen, moves: [], person: color });
}

function savedGame() {
    return {
        startFen: game.startFen,
        moves: uciMoves(),
        person: game.person,
        flipped: game.flipped,
        started: game.started,
        ending: game.ending,
        scores: game.scores,
        movers: game.movers,
        record: game.record,
    };
}

let lastSaved = "";
let followingTab = false; // taking up another tab's game, which is stored already
function saveGame() {
    const record = savedGame();
    const text = JSON.stringify(record);
    if (text === lastSaved) return;
    lastSaved = text;
    if (!followingTab) writeStored(GAME_KEY, record);
}

// Another tab of the page changed the game: this one takes it up, so that neither overwrites
// the other's moves. ORZA's move is searched in the tab where the person moved.
function followOtherTab(text) {
    let record;
    try {
        record = JSON.parse(text);
        const checked = checkFen(record.startFen);
        if (checked.error) throw new Error(checked.error);
        record = { ...record, startFen: checked.fen, moves: record.moves ?? [] };
    } catch (error) {
        console.warn(`ORZA: the game from another tab could not be taken up: ${error.message}`);
        return;
    }
    if (JSON.stringify({ ...savedGame(), ...record }) === JSON.stringify(savedGame())) return;
    followingTab = true;
    try {
        loadGame(record, true);
    } catch (error) {
        console.warn(`ORZA: the game from another tab could not be taken up: ${error.message}`);
    } finally {
        followingTab = false;
    }
}

function restoreGame() {
    const record = readStored(GAME_KEY);
    if (!record) return false;
    try {
        const checked = checkFen(record.startFen);
        if (checked.error) throw new Error(checked.error);
        loadGame({ ...record, startFen: checked.fen, moves: record.moves ?? [] });
        return true;
    } catch (error) {
        console.warn(`ORZA: the stored game could not be taken up: ${error.message}`);
        game.message = "The game kept from the last visit could not be read; a new game starts.";
        return false;
    }
}

function afterMove(move, mover) {
    game.movers.push(mover);
    clearTimeout(game.awaitingTab);
    game.awaitingTab = null;
    features.moved(move);
    game.message = "";
    playSound(move);
    showPosition(true);
    update();
    if (!isOver() && !isPersonsTurn()) engineMove();
}

function personMoves(move) {
    if (!move || !isPersonsTurn() || isOver() || game.view !== null) return update();
    afterMove(game.chess.move(move), "person");
}

function takeBack() {
    if (!history().some((m) => m.color === game.person)) return;
    closePromotionDialog();
    if (engine.search) restartEngine();
    for (let m = game.chess.undo(); m && m.color !== game.person; m = game.chess.undo()) {
        // the engine's replies go first, then the person's move
    }
    const plies = history().length;
    game.scores = game.scores.filter((s) => s.ply <= plies);
    game.movers = game.movers.slice(0, plies);
    // A loaded game's own moves taken back: its annotations go with them.
    if (game.record) game.record = { ...game.record, plies: Math.min(game.record.plies, plies) };
    game.ending = null;
    game.view = null;
    game.message = "";
    $("thinking").replaceChildren();
    showPosition(true);
    update();
}

function switchSides() {
    if (isOver()) return;
    if (closePromotionDialog()) showPosition(false);
    if (engine.search) restartEngine();
    clearTimeout(game.awaitingTab); // the person decides here now
    game.awaitingTab = null;
    game.person = other(game.person);
    game.view = null;
    orientBoard();
    update();
    if (!isPersonsTurn()) engineMove();
}

function flipBoard() {
    if (closePromotionDialog()) showPosition(false);
    game.flipped = !game.flipped;
    orientBoard();
    update();
}

function resign() {
    if (isOver()) return;
    if (engine.search) restartEngine();
    const winner = orzaColor();
    game.ending = {
        result: winner === "w" ? "1-0" : "0-1",
        text: `You resigned: ${sideName(winner)} wins, ${winner === "w" ? "1-0" : "0-1"}`,
        comment: `${sideName(game.person)} resigns.`,
    };
    game.view = null;
    game.message = "";
    update();
}

// ORZA's last score, from its own side (its colour now: a switch of sides turns the sign).
function orzaScore() {
    const last = game.scores.at(-1);
    if (!last) return null;
    return last.color === orzaColor() ? last : negateScore(last);
}

function offerDraw() {
    if (isOver() || !isPersonsTurn()) return;
    const score = orzaScore();
    const accepts =
        score && ("mate" in score ? score.mate < 0 : score.cp <= DRAW_ACCEPT_MAX_CP);
    if (accepts) {
        game.ending = {
            result: "1/2-1/2",
            text: "Draw agreed, 1/2-1/2",
            comment: "Draw agreed.",
        };
        game.view = null;
        game.message = `ORZA accepts the draw (its score: ${scoreText(score)}).`;
    } else {
        game.drawDeclinedAt = history().length;
        game.message = score
            ? `ORZA declines the draw: it counts itself ${scoreText(score)}.`
            : "ORZA declines the draw: it has not weighed a position of this game yet.";
    }
    update();
}

// A position from a FEN: checked as ORZA checks it (and corrected where it corrects), then the
// engine must take it too. Gives the notes of what was corrected.
async function setUp(text) {
    const checked = checkFen(text);
    if (checked.error) throw new Error(checked.error);
    const impossible = impossibleReason(checked.fen);
    if (impossible) throw new Error(`${impossible}: no game reaches this position`);
    if (engine.failed) throw new Error("ORZA is not running.");
    if (engine.search) restartEngine();
    if (!engine.loaded) await loadedPromise;
    const answer = await query([`position fen ${checked.fen}`]);
    if (answer.some((l) => l.startsWith("info string Illegal position"))) {
        throw new Error("ORZA refuses this position, though the page found nothing wrong with it.");
    }
    newGame(checked.fen.split(" ")[1], checked.fen);
    return checked.notes;
}

// A game from a PGN: its start (the FEN tag, checked as a set-up is) and moves. The person
// takes the side that ORZA does not play in it, or else the side to move.
async function importPgn(text) {
    const fenTag = /\[\s*FEN\s+"([^"]*)"\s*\]/i.exec(text);
    let startFen = DEFAULT_POSITION;
    let notes = [];
    if (fenTag) {
        const checked = checkFen(fenTag[1]);
        if (checked.error) throw new Error(`its FEN tag: ${checked.error}`);
        const impossible = impossibleReason(checked.fen);
        if (impossible) throw new Error(`its FEN tag: ${impossible}: no game reaches this position`);
        startFen = checked.fen;
        notes = checked.notes;
        text = text.replace(fenTag[0], `[FEN "${startFen}"]`);
    }
    const chess = new Chess();
    try {
        chess.loadPgn(text);
    } catch (error) {
        throw new Error(error.message.replace(/^Invalid (PGN|move)/, "not a PGN this page can read"));
    }
    const headers = chess.getHeaders();
    const moves = chess.history({ verbose: true }).map((m) => m.lan);
    const isOrza = (name) => /^ORZA\b/i.test(name ?? "");
    let person = chess.turn();
    if (isOrza(headers.White) && !isOrza(headers.Black)) person = "b";
    if (isOrza(headers.Black) && !isOrza(headers.White)) person = "w";
    let ending = null;
    const result = headers.Result;
    if (["1-0", "0-1", "1/2-1/2"].includes(result) && !chess.isGameOver()) {
        // Its closing comment stays in its moves as written (the PGN out keeps them).
        ending = { result, text: `The game was over: ${result}` };
    }
    if (engine.failed) throw new Error("ORZA is not running.");
    if (!engine.loaded) await loadedPromise;
    const started = /^\d{4}\.\d\d\.\d\d$/.test(headers.Date ?? "") ? headers.Date : today();
    // The game's own tags and its moves as written (comments, NAGs, variations) are kept; its
    // moves are its players'.
    const names = { w: playerName(headers.White, "w"), b: playerName(headers.Black, "b") };
    const movers = chess.history({ verbose: true }).map((m) => {
        if (isOrza(names[m.color])) return "orza";
        return m.color === person && isOrza(names[other(m.color)]) ? "person" : names[m.color];
    });
    const body = text
        .replace(/^(\s*\[\s*\w+\s+"(?:[^"\\]|\\.)*"\s*\])*/, "").replace(/(1-0|0-1|1\/2-1\/2|\*)\s*$/, "").trim();
    const record = { tags: Object.entries(headers), movetext: body, plies: moves.length };
    loadGame({ startFen, moves, person, ending, started, movers, record });
    return notes;
}

// ---------------------------------------------------------------- PGN out

function pgnText() {
    const chess = new Chess(game.startFen); // sets the SetUp and FEN tags for a set-up
    for (const m of uciMoves()) playLan(chess, m);
    const result = gameResult()?.result ?? "*";
    if (game.record) return loadedPgnText(chess, result);
    const orzaName = engine.name || "ORZA";
    const level =
        (settings.elo && levels.offered ? `${settings.elo} Elo, ` : "") +
        `${settings.moveTimeMs / 1000} s a move`;
    const tags = {
        Event: "Casual game",
        Site: "ORZA in a browser",
        Date: game.started,
        Round: "-",
        White: game.person === "w" ? "Player" : orzaName,
        Black: game.person === "b" ? "Player" : orzaName,
        Result: result,
        Level: level,
    };
    if (settings.elo && levels.offered) tags[orzaColor() === "w" ? "WhiteElo" : "BlackElo"] = String(settings.elo);
    Object.assign(tags, features.pgnTags());
    for (const [key, value] of Object.entries(tags)) chess.setHeader(key, value);
    if (game.ending?.comment) chess.setComment(game.ending.comment);
    return chess.pgn({ maxWidth: 79 }) + "\n";
}

// A loaded game's PGN: its own tags (the result brought up to date), its moves as they were
// written, with their comments, NAGs and variations, then the moves played here.
function loadedPgnText(chess, result) {
    const { tags, movetext, plies } = game.record;
    const kept = Math.min(plies, history().length);
    const lines = [];
    const roster = new Map(tags);
    roster.set("Result", result);
    // The opening's name where the game brought none of its own.
    if (!roster.has("ECO") && !roster.has("Opening")) {
        for (const [key, value] of Object.entries(features.openingTags())) roster.set(key, value);
    }
    if (game.startFen !== DEFAULT_POSITION) {
        roster.set("SetUp", "1");
        roster.set("FEN", game.startFen);
    }
    for (const [key, value] of roster) lines.push(`[${key} "${String(value).replace(/[\\"]/g, "\\$&")}"]`);
    const words = [movetextUpTo(movetext, kept)];
    const moves = chess.history({ verbose: true });
    // Black's first move here takes its number after the start or an annotation.
    const numbered = kept === 0 || /[)}]$|\$\d+$/.test(words[0]);
    moves.slice(kept).forEach((m, i) => {
        const label = moveLabel(m, kept + i).split(" ")[0];
        if (m.color === "w" || (i === 0 && numbered)) words.push(label);
        words.push(m.san);
    });
    if (game.ending?.comment) words.push(`{${game.ending.comment}}`);
    words.push(result);
    // Lines of at most 79 characters, broken between words.
    const text = [];
    let line = "";
    for (const word of words.filter(Boolean).join(" ").split(/ +/)) {
        if (line && line.length + 1 + word.length > 79) {
            text.push(line);
            line = word;
        } else {
            line = line ? `${line} ${word}` : word;
        }
    }
    if (line) text.push(line);
    return `${lines.join("\n")}\n\n${text.join("\n")}\n`;
}

function downloadPgn() {
    const blob = new Blob([pgnText()], { type: "application/x-chess-pgn" });
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = `orza-${game.started.replaceAll(".", "-")}.pgn`;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    note("The PGN is downloaded.");
}

async function copyText(text, what) {
    try {
        await navigator.clipboard.writeText(text);
        note(`${what} copied.`);
    } catch {
        // No clipboard for this page (an old browser, a permission refused): the text goes into
        // the box, selected, for the person to copy.
        const box = $("record");
        box.value = text;
        box.focus();
        box.select();
        const copied = document.execCommand?.("copy");
        note(copied ? `${what} copied.` : `${what} is in the box: select it and copy it.`);
    }
}

function note(text, isError = false) {
    const p = $("record-note");
    p.textContent = text;
    p.classList.toggle("error", isError);
}

// ---------------------------------------------------------------- the engine in its worker

const engine = {
    worker: null,
    loaded: false, // answered its first "isready"
    failed: false,
    name: "", // from its "id name"
    search: null, // the search under way: {fen, ply}, so that its lines can be shown as moves
    readyWaiters: [], // one resolver per "isready" sent, in order
    collect: null, // lines gathered for a query until its "readyok"
};
// Strength levels: shown once the engine offers UCI_Elo in its answer to "uci" (the range from
// the option's min and max); until then the control stays hidden and nothing is sent.
const levels = { offered: false, min: 0, max: 0 };
let markLoaded;
const loadedPromise = new Promise((resolve) => (markLoaded = resolve));

function startEngine() {
    engine.worker = new Worker("engine-worker.js");
    engine.loaded = false;
    engine.search = null;
    engine.readyWaiters = [];
    engine.collect = null;
    engine.worker.onmessage = (event) => onEngineMessage(event.data);
    engine.worker.onerror = (event) => {
        event.preventDefault();
        engineFailed(event.message || "the worker could not run");
    };
    send("uci");
    // Full strength (and a level finishing a won game) plays the modern search on this table.
    send(ENGINE_HASH);
    whenReady().then(
        () => {
            sendLevel();
            engine.loaded = true;
            markLoaded();
            update();
            // A set-up waiting for the engine's word on its position decides what comes next.
            if (!engine.collect && !isOver() && !isPersonsTurn()) engineMove();
        },
        () => {},
    ); // a worker replaced before it was ready
}

// A search cannot be interrupted inside the worker, so a new game or a take-back while ORZA
// thinks replaces the worker; the game itself lives on the page.
function restartEngine() {
    engine.worker.terminate();
    for (const waiter of engine.readyWaiters) waiter.reject(new Error("engine restarted"));
    startEngine();
}

function send(line) {
    engine.worker.postMessage(line);
}

function whenReady() {
    return new Promise((resolve, reject) => {
        engine.readyWaiters.push({ resolve, reject });
        send("isready");
    });
}

function engineFailed(text) {
    engine.failed = true;
    engine.search = null;
    console.error(`ORZA: ${text}`);
    game.message = "ORZA stopped working; reload the page to start it again.";
    update();
}

function onEngineMessage(message) {
    if (message.type === "failed") return engineFailed(message.line);
    // Emscripten's notes, such as a server that gives .wasm files the wrong type.
    if (message.type === "stderr") return console.warn(`ORZA: ${message.line}`);
    if (message.type === "quit") return engineFailed("the engine ended");
    if (message.type !== "line") return;
    const line = message.line;
    if (line === "readyok") {
        const waiter = engine.readyWaiters.shift();
        if (waiter) waiter.resolve();
        return;
    }
    if (line.startsWith("id name ")) engine.name = line.slice(8).trim();
    else if (line.startsWith("option name UCI_Elo ")) offerLevels(line);
    if (engine.collect) engine.collect.push(line);
    if (!engine.search) return;
    features.engineLine(line);
    if (line.startsWith("info depth ")) showThinking(line);
    else if (line === "info string book move") addThinkingLine("book move");
    else if (line.startsWith("info string Illegal move")) {
        console.error(`ORZA: ${line} after ${positionCommand()}`);
        game.message = `ORZA did not take the moves of this game (${line.slice(12)}).`;
    } else if (line.startsWith("bestmove ")) enginePlayed(line.split(/\s+/)[1]);
}

// Lines the engine prints in answer to the given ones, up to its "readyok".
async function query(lines) {
    engine.collect = [];
    for (const line of lines) send(line);
    try {
        await whenReady();
        return engine.collect;
    } finally {
        engine.collect = null;
    }
}

function offerLevels(line) {
    const min = Number(/ min (\d+)/.exec(line)?.[1]);
    const max = Number(/ max (\d+)/.exec(line)?.[1]);
    if (!(min > 0 && max >= min)) return;
    levels.offered = true;
    levels.min = min;
    levels.max = max;
    const select = $("strength");
    select.replaceChildren(new Option("Full strength", ""));
    // ORZA's own levels, each with its measured rating (levels.js: build.sh reads them from the
    // engine's sources); another engine's range in steps of 100.
    const own = min === LEVELS[0] && max === LEVELS.at(-1);
    const offered = [];
    if (own) offered.push(...LEVELS);
    else for (let elo = Math.ceil(min / 100) * 100; elo <= max; elo += 100) offered.push(elo);
    for (const elo of offered) select.add(new Option(`${elo} Elo`, String(elo)));
    if (settings.elo !== null) settings.elo = Math.min(max, Math.max(min, settings.elo));
    showLevel();
    $("strength-control").hidden = false;
}

// The strength menu shows the level nearest the chosen rating.
function showLevel() {
    const select = $("strength");
    const offered = [...select.options].map((o) => Number(o.value)).filter((v) => v > 0);
    const nearest = (elo) => offered.reduce((a, b) => (Math.abs(b - elo) < Math.abs(a - elo) ? b : a));
    select.value = settings.elo === null || !offered.length ? "" : String(nearest(settings.elo));
}

function sendLevel() {
    if (!levels.offered) return;
    if (settings.elo === null) {
        send("setoption name UCI_LimitStrength value false");
    } else {
        send("setoption name UCI_LimitStrength value true");
        send(`setoption name UCI_Elo value ${settings.elo}`);
    }
}

function setLevel(value) {
    settings.elo = value === "" || value === null ? null : Math.round(Number(value));
    saveSettings();
    applyLevel();
}

function applyLevel() {
    if (engine.loaded && !engine.search) sendLevel();
    else if (engine.search) restartEngine(); // the level takes effect from ORZA's next move
}

function positionCommand() {
    const moves = uciMoves();
    const start =
        game.startFen === DEFAULT_POSITION ? "position startpos" : `position fen ${game.startFen}`;
    return moves.length ? `${start} moves ${moves.join(" ")}` : start;
}

// ORZA's side has won beyond doubt: far ahead in material, or a queen or rook against a bare king.
function orzaHasWon() {
    const { balance } = material([], game.chess);
    const lead = orzaColor() === "w" ? balance : -balance;
    const pieces = game.chess.board().flat().filter(Boolean);
    const bare = pieces.every((p) => p.color === orzaColor() || p.type === "k");
    const mating = pieces.some((p) => p.color === orzaColor() && (p.type === "q" || p.type === "r"));
    return lead >= WON_LEAD_PAWNS || (bare && mating);
}

function engineMove() {
    if (!engine.loaded || engine.failed || engine.search || isOver() || game.awaitingTab) return;
    // A limited level that has won the game plays its moves at full strength, to mate.
    const fullStrength = levels.offered && settings.elo !== null && orzaHasWon();
    engine.search = { fen: game.chess.fen(), ply: history().length, fullStrength };
    $("thinking").replaceChildren();
    if (fullStrength) {
        send("setoption name UCI_LimitStrength value false");
        addThinkingLine("full strength to end a won game");
    }
    send(positionCommand());
    send(features.goCommand() ?? `go movetime ${settings.moveTimeMs}`);
    update();
}

function enginePlayed(text) {
    const search = engine.search;
    engine.search = null;
    if (search.fullStrength) sendLevel();
    if (search.fen !== game.chess.fen()) return update();
    const move =
        text && text !== "0000" ? findMove(text.slice(0, 2), text.slice(2, 4), text[4]) : null;
    if (!move) {
        console.error(`ORZA: no legal move in its answer "bestmove ${text}" for ${search.fen}`);
        game.message = `ORZA gave no move it could play (${text}).`;
        return update();
    }
    afterMove(game.chess.move(move), "orza");
}

// ---------------------------------------------------------------- the engine's thinking

// The line in standard notation from the position searched; moves past one that does not
// fit (none should) stay in coordinates.
function lineText(fen, uciLine) {
    const chess = new Chess(fen);
    let number = Number(fen.split(" ")[5]) || 1;
    const parts = [];
    for (let i = 0; i < uciLine.length; i++) {
        const m = uciLine[i];
        let played = null;
        try {
            played = chess.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] });
        } catch {
            parts.push(...uciLine.slice(i));
            break;
        }
        if (played.color === "w") parts.push(`${number}.`);
        else if (i === 0) parts.push(`${number}...`);
        if (played.color === "b") number++;
        parts.push(played.san);
    }
    return parts.join(" ");
}

function showThinking(line) {
    const { fen, ply } = engine.search;
    const depth = /depth (\d+)/.exec(line)?.[1] ?? "?";
    const nodes = Number(/ nodes (\d+)/.exec(line)?.[1] ?? 0);
    const time = Number(/ time (\d+)/.exec(line)?.[1] ?? 0);
    const pv = / pv (.*)$/.exec(line)?.[1]?.trim().split(/\s+/) ?? [];
    const color = fen.split(" ")[1];
    const score = parseScore(line);
    // A level that errs searches several lines; the position's score is its best line's.
    const lineNumber = Number(/ multipv (\d+)/.exec(line)?.[1] ?? 1);
    if (score && lineNumber === 1) {
        game.scores = game.scores.filter((s) => s.ply !== ply);
        game.scores.push({ ply, color, ...score });
    }
    addThinkingLine(
        `depth ${depth}  ${scoreText(color === "w" ? score : negateScore(score))}  ` +
            `${nodes.toLocaleString("en")} nodes  ${(time / 1000).toFixed(1)} s  ` +
            lineText(fen, pv),
        lineNumber,
    );
    renderEvaluation();
}

// The newest iteration on top, its lines in their order (best first).
let lastThinkingLine = null;
function addThinkingLine(text, lineNumber = 1) {
    const div = document.createElement("div");
    div.className = "line";
    div.textContent = text;
    if (lineNumber > 1 && lastThinkingLine?.isConnected) lastThinkingLine.after(div);
    else $("thinking").prepend(div);
    lastThinkingLine = div;
}

// ---------------------------------------------------------------- the board

// The pieces named for screen readers ("white knight on f3"), each time the board draws them.
function namePieces(group) {
    for (const piece of group.querySelectorAll("g[data-piece][data-square]")) {
        const code = piece.getAttribute("data-piece");
        const label = `${pieceName(code[0], code[1])} on ${piece.getAttribute("data-square")}`;
        if (piece.getAttribute("aria-label") !== label) {
            piece.setAttribute("role", "img");
            piece.setAttribute("aria-label", label);
        }
    }
}

const board = new Chessboard($("board"), {
    position: DEFAULT_POSITION,
    assetsUrl: "vendor/cm-chessboard/assets/",
    style: { pieces: { file: piecesFile(settings) }, animationDuration: 200 },
    extensions: [
        { class: Markers, props: { autoMarkers: MARKER_TYPE.frame } },
        { class: PromotionDialog, props: { language: "en" } },
        { class: Arrows },
        {
            class: Accessibility,
            props: {
                language: "en",
                keyboardMoveInput: true, // arrow keys move a focus frame, Enter or Space pick up and put down
                movePieceForm: false, // the page's own move box takes standard notation too
                boardAsTable: true,
                piecesAsList: true,
                brailleNotationInAlt: false,
            },
        },
    ],
});
const piecesGroup = board.view.piecesGroup;
new MutationObserver(() => namePieces(piecesGroup)).observe(piecesGroup, { childList: true });
namePieces(piecesGroup);
// The library's table of the board has an empty header cell in its corner, a header of
// nothing for a screen reader: it becomes a plain cell each time the table is drawn.
function plainCorner(root) {
    for (const th of root.querySelectorAll("th:empty")) th.replaceWith(document.createElement("td"));
}
const boardTable = board.context.querySelector(".cm-chessboard-accessibility") ?? board.context;
new MutationObserver(() => plainCorner(boardTable)).observe(boardTable, { childList: true, subtree: true });
plainCorner(boardTable);
// The promotion dialog is a dialog for screen readers only while it shows its pieces (the
// library keeps its empty group, named, on the board at all times).
const dialogGroup = board.view.svg.querySelector(".promotion-dialog-group");
const DIALOG_ROLE = { role: "dialog", "aria-modal": "true", "aria-label": dialogGroup.getAttribute("aria-label") };
function dialogRole() {
    for (const [name, value] of Object.entries(DIALOG_ROLE)) {
        if (dialogGroup.firstChild) dialogGroup.setAttribute(name, value);
        else dialogGroup.removeAttribute(name);
    }
}
new MutationObserver(dialogRole).observe(dialogGroup, { childList: true });
dialogRole();

function onBoardInput(event) {
    switch (event.type) {
        case INPUT_EVENT_TYPE.moveInputStarted: {
            if (!isPersonsTurn()) return features.premoveStarted(event);
            const moves = game.chess.moves({ square: event.squareFrom, verbose: true });
            board.removeLegalMovesMarkers();
            board.addLegalMovesMarkers(moves);
            return moves.length > 0;
        }
        case INPUT_EVENT_TYPE.validateMoveInput: {
            board.removeLegalMovesMarkers();
            if (!isPersonsTurn()) return features.premoveMade(event);
            // The king dropped on its own rook castles.
            const candidates = game.chess
                .moves({ square: event.squareFrom, verbose: true })
                .filter((m) => m.to === event.squareTo || features.castlesOnRook(m, event.squareTo));
            if (candidates.length === 0) return false;
            if (candidates[0].promotion) {
                board.showPromotionDialog(event.squareTo, game.person, (result) => {
                    if (result.type === PROMOTION_DIALOG_RESULT_TYPE.pieceSelected) {
                        personMoves(
                            findMove(event.squareFrom, event.squareTo, result.piece.charAt(1)),
                        );
                    } else {
                        showPosition(true);
                    }
                });
                return true;
            }
            // The board moves the piece itself once this returns (by pointer or by keys); the
            // game follows after that.
            queueMicrotask(() => personMoves(candidates[0]));
            return true;
        }
        case INPUT_EVENT_TYPE.moveInputCanceled:
            board.removeLegalMovesMarkers();
            return undefined;
        default:
            return undefined;
    }
}

// The promotion dialog closed with no piece chosen and no word to its caller, for a position
// that replaces the one it was opened on (the board library has no call of its own for this).
// Gives whether it was open.
function closePromotionDialog() {
    if (!board.isPromotionDialogShown()) return false;
    const dialog = board.getExtension(PromotionDialog);
    dialog.state.callback = null;
    dialog.setDisplayState("hidden");
    return true;
}

// The board turns to the wanted side; a turn asked for while one is under way (the board
// library takes one at a time) is made when that one ends.
let turning = false;
function orientBoard() {
    if (turning) return;
    const color = game.flipped ? other(game.person) : game.person;
    const orientation = color === "w" ? COLOR.white : COLOR.black;
    if (board.getOrientation() === orientation) return;
    turning = true;
    boardTask(
        board.setOrientation(orientation).finally(() => {
            turning = false;
            orientBoard();
        }),
    );
}

// The board takes a move input only once its animations are done (one started earlier would
// swallow the clicks), so the person's turn begins when the last of them ends.
function boardTask(promise) {
    game.animations++;
    Promise.resolve(promise).finally(() => {
        game.animations--;
        update();
    });
}

// The position after the given number of plies.
function positionAt(ply) {
    const chess = new Chess(game.startFen);
    for (const m of history().slice(0, ply)) playLan(chess, m.lan);
    return chess;
}

function shownPly() {
    return game.view ?? history().length;
}

function showPosition(animated) {
    const fen = game.view === null ? game.chess.fen() : positionAt(game.view).fen();
    boardTask(board.setPosition(fen, animated));
}

function drawMarkers() {
    board.removeMarkers(MARKER_TYPE.square);
    board.removeMarkers(MARKER_TYPE.circleDanger);
    const ply = shownPly();
    const last = history()[ply - 1];
    if (last) {
        board.addMarker(MARKER_TYPE.square, last.from);
        board.addMarker(MARKER_TYPE.square, last.to);
    }
    const chess = game.view === null ? game.chess : positionAt(ply);
    if (chess.inCheck()) {
        const king = chess.findPiece({ type: "k", color: chess.turn() })[0];
        if (king) board.addMarker(MARKER_TYPE.circleDanger, king);
    }
}

// ---------------------------------------------------------------- looking back

function lookAt(ply) {
    if (board.isPromotionDialogShown()) return; // the move being made goes first
    const plies = history().length;
    const view = Math.max(0, Math.min(plies, ply));
    const next = view === plies ? null : view;
    if (next === game.view) return;
    game.view = next;
    showPosition(true);
    update();
}

function moveLabel(m, i) {
    const startNumber = Number(game.startFen.split(" ")[5]) || 1;
    const firstColor = game.startFen.split(" ")[1];
    const number = startNumber + Math.floor((i + (firstColor === "b" ? 1 : 0)) / 2);
    return `${number}${m.color === "w" ? "." : "..."} ${m.san}`;
}

// ---------------------------------------------------------------- sound

let audio = null;

// A short knock for a move, lower for a capture, made by WebAudio (no sound files).
function playSound(move) {
    if (!settings.sound || !window.AudioContext) return;
    audio ??= new AudioContext();
    if (audio.state === "suspended") audio.resume().catch(() => {});
    const t = audio.currentTime;
    const osc = audio.createOscillator();
    const gain = audio.createGain();
    osc.type = "triangle";
    osc.frequency.setValueAtTime(move?.captured ? 300 : 520, t);
    osc.frequency.exponentialRampToValueAtTime(move?.captured ? 140 : 260, t + 0.09);
    gain.gain.setValueAtTime(0.0001, t);
    gain.gain.exponentialRampToValueAtTime(0.35, t + 0.006);
    gain.gain.exponentialRampToValueAtTime(0.0001, t + 0.13);
    osc.connect(gain).connect(audio.destination);
    osc.start(t);
    osc.stop(t + 0.14);
}

// ---------------------------------------------------------------- what the page shows

// Who made a move of the game, as the status names them.
function moverName(ply) {
    const mover = game.movers[ply];
    return mover === "orza" ? "ORZA" : mover === "person" ? "You" : mover;
}

function statusText() {
    const moves = history();
    const last = moves.at(-1);
    const said = last ? moveWords(last, game.chess) : "";
    const who = last ? moverName(moves.length - 1) : "";
    const byOrza = who === "ORZA";
    const result = gameResult();
    if (result) return last && !game.ending ? `${who} played ${said}. ${result.text}` : result.text;
    if (!engine.loaded && !engine.failed) return "Loading ORZA…";
    const side = sideName(game.chess.turn());
    const check = game.chess.inCheck() ? `${side} is in check. ` : "";
    const played = last ? `${who} played ${said}. ` : "";
    if (engine.search) return `${byOrza ? "" : played}ORZA is thinking…`;
    if (game.awaitingTab) return `${played}ORZA is thinking in another tab of this page…`;
    // "check" is said with the move, else on its own.
    if (isPersonsTurn()) return `${played || check}It is your move (${side}).`;
    return `${check}ORZA to move.`;
}

function renderMoves() {
    const list = $("moves");
    const moves = history();
    const current = shownPly();
    list.replaceChildren();
    let item = null;
    moves.forEach((m, i) => {
        if (m.color === "w" || !item) {
            item = document.createElement("li");
            item.value = Number(moveLabel(m, i).split(".")[0]);
            if (m.color === "b") {
                item.append(Object.assign(document.createElement("span"), { textContent: "…" }));
            }
            list.append(item);
        }
        const button = document.createElement("button");
        button.type = "button";
        button.className = "move";
        button.textContent = m.san;
        button.dataset.ply = String(i + 1);
        button.setAttribute("aria-label", moveLabel(m, i));
        if (i + 1 === current) {
            button.classList.add("current");
            button.setAttribute("aria-current", "step");
        }
        item.append(button);
    });
    // The move shown kept in sight inside the list (not by scrolling the page).
    const row = list.querySelector(".current")?.closest("li");
    if (row) {
        if (row.offsetTop < list.scrollTop) list.scrollTop = row.offsetTop;
        const below = row.offsetTop + row.offsetHeight - list.clientHeight;
        if (below > list.scrollTop) list.scrollTop = below;
    }
    const plies = moves.length;
    $("first-move").disabled = current === 0;
    $("previous-move").disabled = current === 0;
    $("next-move").disabled = current === plies;
    $("back-to-game").disabled = game.view === null;
    const review = $("review");
    if (game.view === null) {
        review.textContent = "";
    } else {
        const at = game.view === 0 ? "the start" : moveLabel(moves[game.view - 1], game.view - 1);
        review.textContent = `Looking back at ${at} (${game.view} of ${plies}); → or End returns to the game.`;
    }
}

// A player's name from a PGN tag; the side's name where the tag is missing or unknown ("?").
function playerName(tag, color) {
    return tag && tag.trim() !== "?" && tag.trim() !== "" ? tag.trim() : sideName(color);
}

// The players of the game: a loaded game's, else the person and ORZA.
function renderPlayers() {
    const tags = new Map(game.record?.tags ?? []);
    const name = (color) =>
        game.record ? playerName(tags.get(color === "w" ? "White" : "Black"), color) : color === game.person ? "You" : "ORZA";
    $("players").textContent = `White: ${name("w")} · Black: ${name("b")}`;
}

function renderMaterial() {
    const ply = shownPly();
    const chess = game.view === null ? game.chess : positionAt(ply);
    const { taken, balance } = material(history().slice(0, ply), chess);
    const bottom = board.getOrientation() === COLOR.black ? "b" : "w";
    for (const [id, color] of [
        ["taken-bottom", bottom],
        ["taken-top", other(bottom)],
    ]) {
        const box = $(id);
        box.replaceChildren();
        const lead = color === "w" ? balance : -balance;
        for (const type of taken[color]) {
            const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
            svg.setAttribute("viewBox", "0 0 40 40");
            svg.setAttribute("aria-hidden", "true");
            const use = document.createElementNS("http://www.w3.org/2000/svg", "use");
            use.setAttribute("href", `#${other(color)}${type}`);
            svg.append(use);
            box.append(svg);
        }
        if (lead > 0) box.append(Object.assign(document.createElement("span"), { textContent: `+${lead}` }));
        const names = taken[color].map((t) => pieceName(other(color), t).split(" ")[1]);
        box.setAttribute(
            "aria-label",
            `${sideName(color)} has taken ${names.length ? names.join(", ") : "nothing"}` +
                (lead > 0 ? `, ${lead} ahead in material` : ""),
        );
    }
}

// ORZA's last score at or before the ply shown, from White's side.
function evaluationAt(ply) {
    const s = game.scores.filter((x) => x.ply <= ply).at(-1);
    if (!s) return null;
    const { ply: _p, color, ...score } = s;
    return color === "w" ? score : negateScore(score);
}

function renderEvaluation() {
    const score = evaluationAt(shownPly());
    const bar = $("eval-bar");
    const share = whiteShare(score);
    bar.style.setProperty("--white", `${(share * 100).toFixed(1)}%`);
    bar.classList.toggle("black-bottom", board.getOrientation() === COLOR.black);
    $("eval-text").textContent = score ? scoreText(score) : "";
    bar.setAttribute(
        "aria-label",
        score ? `ORZA's evaluation: ${scoreText(score)} from White's side` : "ORZA's evaluation: none yet",
    );
}

function update() {
    const result = gameResult();
    // The status is a live region, read whole at each change. While the board still moves on the
    // person's turn it says no "your move" (the board takes no move yet) and otherwise stays as
    // it is, so that ORZA's move is said once, when the board shows it.
    const status = $("status");
    const text = statusText() + (game.message ? ` ${game.message}` : "");
    if (game.animations > 0 && engine.loaded && isPersonsTurn() && !result) {
        if (status.textContent.includes("your move")) status.textContent = "Setting up the board…";
    } else if (status.textContent !== text) {
        status.textContent = text;
    }
    renderPlayers();
    renderMoves();
    renderMaterial();
    renderEvaluation();
    drawMarkers();
    $("fen").textContent = (game.view === null ? game.chess : positionAt(game.view)).fen();
    $("take-back").disabled = !history().some((m) => m.color === game.person);
    $("switch-sides").disabled = Boolean(result);
    const live = engine.loaded && !engine.failed && !result;
    $("resign").disabled = !live;
    $("offer-draw").disabled =
        !live || !isPersonsTurn() || engine.search !== null || game.drawDeclinedAt === history().length;
    const personMayMove =
        live &&
        game.animations === 0 &&
        game.view === null &&
        ((!engine.search && isPersonsTurn()) || features.premovesTaken());
    // A promotion left half made goes when the person may not move on (the game ended, say).
    if ((!live || (!isPersonsTurn() && !features.premovesTaken())) && closePromotionDialog()) showPosition(false);
    if (personMayMove && !board.isMoveInputEnabled() && !board.isPromotionDialogShown()) {
        board.enableMoveInput(onBoardInput, game.person === "w" ? COLOR.white : COLOR.black);
    } else if (!personMayMove && board.isMoveInputEnabled()) {
        board.disableMoveInput();
    }
    board.view.svg.setAttribute(
        "aria-label",
        `Chess board, ${board.getOrientation() === COLOR.black ? "Black" : "White"} at the bottom` +
            (board.isMoveInputEnabled() ? "; arrow keys choose a square, Enter picks up and puts down" : ""),
    );
    features.update();
    saveGame();
}

function setMoveTime(ms) {
    const value = Math.round(Number(ms));
    if (!Number.isFinite(value)) throw new Error(`not a time in milliseconds: ${ms}`);
    settings.moveTimeMs = Math.min(MOVE_TIME_MAX_MS, Math.max(MOVE_TIME_MIN_MS, value));
    saveSettings();
    showMoveTime();
}

function showMoveTime() {
    const select = $("move-time");
    if (![...select.options].some((o) => Number(o.value) === settings.moveTimeMs)) {
        select.add(new Option(`${settings.moveTimeMs / 1000} s`, String(settings.moveTimeMs)));
    }
    select.value = String(settings.moveTimeMs);
}

// ---------------------------------------------------------------- controls

const on = (id, handler) => $(id).addEventListener("click", handler);
on("new-white", () => newGame("w"));
on("new-black", () => newGame("b"));
on("take-back", takeBack);
on("switch-sides", switchSides);
on("flip", flipBoard);
on("offer-draw", offerDraw);
on("resign", () => {
    $("resign-confirm").hidden = false;
    $("resign-no").focus();
});
on("resign-yes", () => {
    $("resign-confirm").hidden = true;
    resign();
    $("resign").focus();
});
on("resign-no", () => {
    $("resign-confirm").hidden = true;
    $("resign").focus();
});
on("first-move", () => lookAt(0));
on("previous-move", () => lookAt(shownPly() - 1));
on("next-move", () => lookAt(shownPly() + 1));
on("back-to-game", () => lookAt(Infinity));
$("moves").addEventListener("click", (event) => {
    const ply = event.target.closest("button.move")?.dataset.ply;
    if (ply) lookAt(Number(ply));
});
$("move-time").addEventListener("change", (event) => setMoveTime(event.target.value));
$("strength").addEventListener("change", (event) => setLevel(event.target.value));
$("sound").addEventListener("change", (event) => {
    settings.sound = event.target.checked;
    saveSettings();
    if (settings.sound) playSound(null); // the browser lets a page sound only after a gesture
});
on("download-pgn", downloadPgn);
on("copy-pgn", () => copyText(pgnText(), "The PGN"));
on("copy-fen", () => copyText($("fen").textContent, "The FEN"));
$("load-form").addEventListener("submit", async (event) => {
    event.preventDefault();
    const text = $("record").value.trim();
    if (text === "") return note("Paste a PGN or a FEN into the box first.", true);
    // A FEN is one line whose first field has a slash; anything else is read as a PGN.
    const isFen = !text.includes("\n") && /^[^\s[]*\//.test(text);
    try {
        const notes = isFen ? await setUp(text) : await importPgn(text);
        const changed = notes.length ? ` Changed as ORZA reads it: ${notes.join("; ")}.` : "";
        note(`${isFen ? "Position set up" : "Game loaded"}: you play ${sideName(game.person)}.${changed}`);
    } catch (error) {
        note(`Not loaded: ${error.message}`, true);
    }
});
$("move-form").addEventListener("submit", (event) => {
    event.preventDefault();
    const box = $("move-input");
    const say = (text) => ($("move-error").textContent = text);
    if (isOver()) return say("The game is over.");
    if (!isPersonsTurn() || engine.search) return say("It is ORZA's move.");
    if (game.view !== null) lookAt(Infinity);
    const { move, error } = parseTypedMove(game.chess, box.value);
    if (error) return say(error);
    say("");
    box.value = "";
    personMoves(move);
});
// The arrow keys look back through the game, except where they have a use of their own:
// on the board (its keyboard input), in text boxes and lists, and in the promotion dialog.
document.addEventListener("keydown", (event) => {
    if (event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey) return;
    const target = event.target;
    if (target.closest?.("input, textarea, select, #board")) return;
    const steps = { ArrowLeft: () => shownPly() - 1, ArrowRight: () => shownPly() + 1, Home: () => 0, End: () => Infinity };
    if (!(event.key in steps)) return;
    event.preventDefault();
    lookAt(steps[event.key]());
});
// A click on the board does not give it the keyboard's focus (whose frame starts on a1): Tab
// does.
board.view.svg.addEventListener("mousedown", (event) => event.preventDefault());
// A keyboard selection left on the board by Escape leaves no markers behind.
board.view.svg.addEventListener("keydown", (event) => {
    if (event.key === "Escape") board.removeLegalMovesMarkers();
});
window.addEventListener("pointerdown", () => audio?.state === "suspended" && audio.resume(), true);
window.addEventListener("storage", (event) => {
    if (event.key === GAME_KEY && event.newValue) followOtherTab(event.newValue);
    if (event.key === SETTINGS_KEY && event.newValue) followOtherTabSettings(event.newValue);
});

// The settings chosen in another tab hold here too: they are shown and applied, not stored
// again (the other tab stored them).
function followOtherTabSettings(text) {
    let theirs;
    try {
        theirs = JSON.parse(text);
    } catch {
        return;
    }
    if (!theirs || typeof theirs !== "object") return;
    const before = { ...settings };
    Object.assign(settings, theirs);
    showMoveTime();
    $("sound").checked = settings.sound;
    if (levels.offered) {
        showLevel();
        if (settings.elo !== before.elo) applyLevel();
    }
    features.settingsChanged(before);
    update();
}

// For tests and scripts.
window.orzaPage = {
    ready: () => loadedPromise,
    newGame(color) {
        if (color !== "white" && color !== "black")
            throw new Error(`newGame: "white" or "black", not ${color}`);
        newGame(color === "white" ? "w" : "b");
    },
    fen: () => game.chess.fen(),
    moves: () => uciMoves(),
    status: () => $("status").textContent,
    person: () => game.person,
    orientation: () => board.getOrientation(),
    pgn: pgnText,
    setMoveTime,
    setUp,
    takeBack,
};

// The clock, hints and analysis, opening names, premoves, past games and the board's looks
// (features.js), given what they need of the page.
features.install({
    game,
    engine,
    board,
    settings,
    saveSettings,
    update,
    history,
    uciMoves,
    positionAt,
    shownPly,
    lookAt,
    gameResult,
    isOver,
    isPersonsTurn,
    orzaColor,
    newGame,
    restartEngine,
    pgnText,
    importPgn,
    lineText,
    setLevel,
    findMove,
    personMoves,
    engineMoves: (move) => afterMove(game.chess.move(move), "orza"),
});

// ---------------------------------------------------------------- start

$("move-time").value = String(settings.moveTimeMs);
setMoveTime(settings.moveTimeMs);
$("sound").checked = settings.sound;
// From a file (file://) the browser runs no engine worker: index.html's own script says how to
// serve the page instead.
if (location.protocol !== "file:") {
    startEngine();
    if (!restoreGame()) {
        orientBoard();
        update();
    }
    if ("serviceWorker" in navigator) {
        navigator.serviceWorker
            .register("sw.js")
            .catch((error) => console.warn(`ORZA: no offline copy (${error.message})`));
    }
}
