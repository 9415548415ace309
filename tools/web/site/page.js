// The page: a game between the person and ORZA. The board is cm-chessboard, the rules (which moves
// are legal, when the game is over) are chess.js, and ORZA runs in a Web Worker
// (engine-worker.js), asked for each move with "position ... moves ..." and "go movetime N".
import { Chessboard, COLOR, INPUT_EVENT_TYPE } from "./vendor/cm-chessboard/src/Chessboard.js";
import { Markers, MARKER_TYPE } from "./vendor/cm-chessboard/src/extensions/markers/Markers.js";
import {
    PromotionDialog,
    PROMOTION_DIALOG_RESULT_TYPE,
} from "./vendor/cm-chessboard/src/extensions/promotion-dialog/PromotionDialog.js";
import { Chess, DEFAULT_POSITION, validateFen } from "./vendor/chess.js/chess.js";

const $ = (id) => document.getElementById(id);
const MOVE_TIME_MIN_MS = 10;
const MOVE_TIME_MAX_MS = 600000;

// The game: where it started, the moves since (chess.js keeps them), and who plays what.
const game = {
    chess: new Chess(),
    startFen: DEFAULT_POSITION,
    fromStartpos: true, // the engine is told "position startpos" and may answer from its book
    person: "w",
    moveTimeMs: 1000,
    result: null, // the game's end in words, once it is over
    message: "", // a passing note shown after the status (a refused move, a stopped engine)
    animations: 0, // board animations under way
};

// ---------------------------------------------------------------- the engine in its worker

const engine = {
    worker: null,
    loaded: false, // answered its first "isready"
    failed: false,
    search: null, // the search under way: {fen}, so that its lines can be shown as moves
    readyWaiters: [], // one resolver per "isready" sent, in order
    collect: null, // lines gathered for a query until its "readyok"
};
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
    whenReady().then(
        () => {
            engine.loaded = true;
            markLoaded();
            update();
            // A set-up waiting for the engine's word on its position decides what comes next.
            if (!engine.collect && !isPersonsTurn()) engineMove();
        },
        () => {},
    ); // a worker replaced before it was ready
}

// A stuck search cannot be interrupted inside the worker, so a new game or a take-back while
// ORZA thinks replaces the worker; the game itself lives on the page.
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
    if (engine.collect) engine.collect.push(line);
    if (!engine.search) return;
    if (line.startsWith("info depth ")) showThinking(line);
    else if (line === "info string book move") addThinkingLine("book move");
    else if (line.startsWith("bestmove ")) enginePlayed(line.split(/\s+/)[1]);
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

function positionCommand() {
    const moves = uciMoves();
    const start = game.fromStartpos ? "position startpos" : `position fen ${game.startFen}`;
    return moves.length ? `${start} moves ${moves.join(" ")}` : start;
}

function engineMove() {
    if (!engine.loaded || engine.failed || engine.search || game.result) return;
    engine.search = { fen: game.chess.fen() };
    $("thinking").replaceChildren();
    send(positionCommand());
    send(`go movetime ${game.moveTimeMs}`);
    update();
}

function enginePlayed(text) {
    const search = engine.search;
    engine.search = null;
    if (search.fen !== game.chess.fen()) return update();
    const move =
        text && text !== "0000" ? findMove(text.slice(0, 2), text.slice(2, 4), text[4]) : null;
    if (!move) {
        console.error(`ORZA: no legal move in its answer "bestmove ${text}" for ${search.fen}`);
        game.message = `ORZA gave no move it could play (${text}).`;
        return update();
    }
    game.chess.move(move);
    afterMove(true);
}

// ---------------------------------------------------------------- the engine's thinking

function scoreText(line, whiteToMove) {
    const mate = / score mate (-?\d+)/.exec(line);
    const cp = / score cp (-?\d+)/.exec(line);
    const sign = whiteToMove ? 1 : -1; // shown from White's side
    if (mate) {
        const n = Number(mate[1]) * sign;
        return n === 0 ? "#0" : n > 0 ? `#${n}` : `#-${-n}`;
    }
    if (cp) {
        const value = (Number(cp[1]) * sign) / 100;
        return (value > 0 ? "+" : "") + value.toFixed(2);
    }
    return "?";
}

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
    const fen = engine.search.fen;
    const depth = /depth (\d+)/.exec(line)?.[1] ?? "?";
    const nodes = Number(/ nodes (\d+)/.exec(line)?.[1] ?? 0);
    const time = Number(/ time (\d+)/.exec(line)?.[1] ?? 0);
    const pv = / pv (.*)$/.exec(line)?.[1]?.trim().split(/\s+/) ?? [];
    const score = scoreText(line, fen.split(" ")[1] === "w");
    addThinkingLine(
        `depth ${depth}  ${score}  ${nodes.toLocaleString("en")} nodes  ` +
            `${(time / 1000).toFixed(1)} s  ` +
            lineText(fen, pv),
    );
}

function addThinkingLine(text) {
    const div = document.createElement("div");
    div.className = "line";
    div.textContent = text;
    div.title = text;
    $("thinking").prepend(div);
}

// ---------------------------------------------------------------- the game

function uciMoves() {
    return game.chess.history({ verbose: true }).map((m) => m.from + m.to + (m.promotion ?? ""));
}

function isPersonsTurn() {
    return game.chess.turn() === game.person;
}

function findMove(from, to, promotion) {
    return (
        game.chess
            .moves({ square: from, verbose: true })
            .find((m) => m.to === to && (m.promotion ?? "") === (promotion ?? "")) ?? null
    );
}

function resultText(chess) {
    if (chess.isCheckmate()) {
        return chess.turn() === "w" ? "Checkmate: Black wins, 0-1" : "Checkmate: White wins, 1-0";
    }
    if (chess.isStalemate()) return "Stalemate: a draw, 1/2-1/2";
    if (chess.isInsufficientMaterial()) return "Draw: neither side can mate, 1/2-1/2";
    if (chess.isThreefoldRepetition()) return "Draw by threefold repetition, 1/2-1/2";
    if (chess.isDrawByFiftyMoves()) return "Draw by the fifty-move rule, 1/2-1/2";
    return null;
}

function afterMove(animated) {
    game.result = resultText(game.chess);
    game.message = "";
    showPosition(animated);
    update();
    if (!game.result && !isPersonsTurn()) engineMove();
}

function newGame(color, fen = DEFAULT_POSITION) {
    if (engine.search) restartEngine();
    else if (engine.loaded) send("ucinewgame");
    game.chess = new Chess(fen);
    game.startFen = fen;
    game.fromStartpos = fen === DEFAULT_POSITION;
    game.person = color;
    game.result = resultText(game.chess);
    game.message = "";
    $("thinking").replaceChildren();
    orientBoard();
    showPosition(false);
    update();
    if (!isPersonsTurn()) engineMove();
}

function takeBack() {
    const history = game.chess.history({ verbose: true });
    if (!history.some((m) => m.color === game.person)) return;
    if (engine.search) restartEngine();
    for (let m = game.chess.undo(); m && m.color !== game.person; m = game.chess.undo()) {
        // the engine's replies go first, then the person's move
    }
    game.result = null;
    game.message = "";
    $("thinking").replaceChildren();
    showPosition(true);
    update();
}

function switchSides() {
    if (game.result) return;
    if (engine.search) restartEngine();
    game.person = game.person === "w" ? "b" : "w";
    orientBoard();
    update();
    if (!isPersonsTurn()) engineMove();
}

// A position from the set-up box: chess.js checks the text, then the engine must take it too.
async function setUp(fen) {
    fen = fen.trim().replace(/\s+/g, " ");
    const check = validateFen(fen);
    if (!check.ok) throw new Error(check.error);
    if (engine.failed) throw new Error("ORZA is not running.");
    if (engine.search) restartEngine();
    const answer = await query([`position fen ${fen}`]);
    if (answer.some((l) => l.startsWith("info string Illegal position"))) {
        throw new Error("ORZA cannot play from this position.");
    }
    const mover = fen.split(" ")[1];
    newGame(mover, fen);
}

function setMoveTime(ms) {
    const value = Math.round(Number(ms));
    if (!Number.isFinite(value)) throw new Error(`not a time in milliseconds: ${ms}`);
    game.moveTimeMs = Math.min(MOVE_TIME_MAX_MS, Math.max(MOVE_TIME_MIN_MS, value));
    const select = $("move-time");
    if (![...select.options].some((o) => Number(o.value) === game.moveTimeMs)) {
        const option = new Option(`${game.moveTimeMs / 1000} s`, String(game.moveTimeMs));
        select.add(option);
    }
    select.value = String(game.moveTimeMs);
}

// ---------------------------------------------------------------- the board

const board = new Chessboard($("board"), {
    position: DEFAULT_POSITION,
    assetsUrl: "vendor/cm-chessboard/assets/",
    style: { pieces: { file: "pieces/standard.svg" }, animationDuration: 200 },
    extensions: [
        { class: Markers, props: { autoMarkers: MARKER_TYPE.frame } },
        { class: PromotionDialog },
    ],
});

function onBoardInput(event) {
    switch (event.type) {
        case INPUT_EVENT_TYPE.moveInputStarted: {
            const moves = game.chess.moves({ square: event.squareFrom, verbose: true });
            board.addLegalMovesMarkers(moves);
            return moves.length > 0;
        }
        case INPUT_EVENT_TYPE.validateMoveInput: {
            board.removeLegalMovesMarkers();
            const candidates = game.chess
                .moves({ square: event.squareFrom, verbose: true })
                .filter((m) => m.to === event.squareTo);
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
            event.chessboard.state.moveInputProcess.then(() => personMoves(candidates[0]));
            return true;
        }
        case INPUT_EVENT_TYPE.moveInputCanceled:
            board.removeLegalMovesMarkers();
            return undefined;
        default:
            return undefined;
    }
}

function orientBoard() {
    const orientation = game.person === "w" ? COLOR.white : COLOR.black;
    if (board.getOrientation() !== orientation) boardTask(board.setOrientation(orientation));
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

function showPosition(animated) {
    boardTask(board.setPosition(game.chess.fen(), animated));
}

function personMoves(move) {
    if (!move || !isPersonsTurn() || game.result) return update();
    game.chess.move(move);
    afterMove(true);
}

function drawMarkers() {
    board.removeMarkers(MARKER_TYPE.square);
    board.removeMarkers(MARKER_TYPE.circleDanger);
    const last = game.chess.history({ verbose: true }).at(-1);
    if (last) {
        board.addMarker(MARKER_TYPE.square, last.from);
        board.addMarker(MARKER_TYPE.square, last.to);
    }
    if (game.chess.inCheck()) {
        const king = game.chess.findPiece({ type: "k", color: game.chess.turn() })[0];
        if (king) board.addMarker(MARKER_TYPE.circleDanger, king);
    }
}

// ---------------------------------------------------------------- what the page shows

function statusText() {
    if (game.result) return game.result;
    if (!engine.loaded && !engine.failed) return "Loading ORZA…";
    const side = game.chess.turn() === "w" ? "White" : "Black";
    const check = game.chess.inCheck() ? `${side} is in check. ` : "";
    if (engine.search) return `${check}ORZA is thinking…`;
    if (isPersonsTurn() && game.animations > 0) {
        const last = game.chess.history().at(-1);
        return last ? `${check}ORZA played ${last}.` : `${check}Setting up the board…`;
    }
    if (isPersonsTurn()) return `${check}It is your move (${side}).`;
    return `${check}ORZA to move.`;
}

function renderMoves() {
    const list = $("moves");
    list.replaceChildren();
    const history = game.chess.history({ verbose: true });
    let number = Number(game.startFen.split(" ")[5]) || 1;
    let item = null;
    history.forEach((m, i) => {
        if (m.color === "w" || !item) {
            item = document.createElement("li");
            item.value = number;
            if (m.color === "b")
                item.append(Object.assign(document.createElement("span"), { textContent: "…" }));
            list.append(item);
        }
        const span = document.createElement("span");
        span.textContent = m.san;
        if (i === history.length - 1) span.className = "last";
        item.append(span);
        if (m.color === "b") number++;
    });
    list.scrollTop = list.scrollHeight;
}

function update() {
    $("status").textContent = statusText() + (game.message ? ` ${game.message}` : "");
    renderMoves();
    drawMarkers();
    const fenBox = $("fen");
    if (document.activeElement !== fenBox) fenBox.value = game.chess.fen();
    $("take-back").disabled = !game.chess
        .history({ verbose: true })
        .some((m) => m.color === game.person);
    $("switch-sides").disabled = Boolean(game.result);
    const personMayMove =
        engine.loaded &&
        !engine.failed &&
        !engine.search &&
        !game.result &&
        isPersonsTurn() &&
        game.animations === 0;
    if (personMayMove && !board.isMoveInputEnabled() && !board.isPromotionDialogShown()) {
        board.enableMoveInput(onBoardInput, game.person === "w" ? COLOR.white : COLOR.black);
    } else if (!personMayMove && board.isMoveInputEnabled()) {
        board.disableMoveInput();
    }
}

// ---------------------------------------------------------------- controls

$("new-white").addEventListener("click", () => newGame("w"));
$("new-black").addEventListener("click", () => newGame("b"));
$("take-back").addEventListener("click", takeBack);
$("switch-sides").addEventListener("click", switchSides);
$("move-time").addEventListener("change", (event) => setMoveTime(event.target.value));
$("setup").addEventListener("submit", (event) => {
    event.preventDefault();
    $("setup-error").textContent = "";
    setUp($("fen").value).catch((error) => {
        $("setup-error").textContent = `Not set up: ${error.message}`;
    });
});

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
    setMoveTime,
    setUp,
    takeBack,
};

startEngine();
update();
