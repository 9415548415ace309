// SPDX-License-Identifier: MIT
// Hints, analysis and the review of a game, each by a search in an engine worker of its own
// (engine-worker.js), apart from the one ORZA plays with: at full strength, without its book
// for analysis and review. A hint shows one good move on the board; analysis shows ORZA's
// three best lines (MultiPV 3) for the position shown, with arrows; the review weighs every
// position of a finished game and draws the evaluation over the moves, the moves that lost
// the most marked in the move list.
import { MARKER_TYPE } from "./vendor/cm-chessboard/src/extensions/markers/Markers.js";
import { ARROW_TYPE } from "./vendor/cm-chessboard/src/extensions/arrows/Arrows.js";
import { ENGINE_HASH, negateScore, parseScore, scoreText } from "./rules.js";

const $ = (id) => document.getElementById(id);
const HINT_MS = 700;
const ANALYSIS_MS = 4000;
// Each position of a review gets a search of this many nodes (about 20 ms; a fixed depth can
// take a second in a middlegame).
const REVIEW_NODES = 300000;
// A score beyond this (a mate among them) counts as this in the graph and the losses.
const SCORE_CAP_CP = 1000;
// A move that lost at least this much (pawns x100, from the mover's side) is marked.
const MISTAKE_CP = 100;
const BLUNDER_CP = 300;
const MARKED_MOVES = 3;
const LINE_ARROWS = [ARROW_TYPE.success, ARROW_TYPE.info, ARROW_TYPE.secondary];

// Hints and analysis search as ORZA plays at full strength, with its table (ENGINE_HASH); the
// review's searches of a fixed number of nodes stay on the classic search, whose nodes are
// cheaper, so that a review keeps its pace.
// A search in a worker of its own: the lines given, then each line of output to onLine until
// "bestmove". stop() ends the worker at once.
function searchWorker(setup, onLine) {
    const worker = new Worker("engine-worker.js");
    let stopped = false;
    let fail = null;
    const done = new Promise((resolve, reject) => {
        fail = reject;
        worker.onmessage = (event) => {
            const { type, line } = event.data;
            if (stopped) return;
            if (type === "failed") return reject(new Error(line));
            if (type !== "line") return;
            onLine(line, worker);
            if (line.startsWith("bestmove ")) resolve(line.split(/\s+/)[1]);
        };
        worker.onerror = (event) => {
            event.preventDefault();
            reject(new Error(event.message || "the engine's worker could not run"));
        };
    });
    worker.postMessage(setup.join("\n"));
    return {
        worker,
        done,
        // Ends the worker; a search not done by then fails.
        stop() {
            stopped = true;
            worker.terminate();
            fail(new Error("the search was stopped"));
        },
    };
}

// The score on a White-side scale, capped: for the graph and the losses.
function whiteCp(score, color) {
    if (!score) return 0;
    const own = "mate" in score ? (score.mate > 0 ? SCORE_CAP_CP : -SCORE_CAP_CP) : score.cp;
    const capped = Math.max(-SCORE_CAP_CP, Math.min(SCORE_CAP_CP, own));
    return color === "w" ? capped : -capped;
}

export function createAnalysis(page) {
    const { game, board } = page;
    const state = {
        on: false,
        search: null, // the analysis search under way
        fen: null, // the position analysed
        lines: [], // [{multipv, depth, score (from White's side), pv}]
        hint: null, // {fen, move}
        hintSearch: null,
        review: null, // {key, evals: [White-side cp per ply], losses, marked: Map ply -> "?" | "??"}
        reviewSearch: null,
    };
    const shownFen = () => (game.view === null ? game.chess : page.positionAt(game.view)).fen();

    // ------------------------------------------------------------- arrows and markers

    function drawArrows() {
        board.removeArrows();
        board.removeMarkers(MARKER_TYPE.dot);
        const fen = shownFen();
        if (state.on && state.fen === fen) {
            state.lines.forEach((line, i) => {
                const m = line.pv[0];
                if (m && LINE_ARROWS[i]) board.addArrow(LINE_ARROWS[i], m.slice(0, 2), m.slice(2, 4));
            });
        } else if (state.hint && state.hint.fen === fen) {
            const m = state.hint.move;
            board.addArrow(ARROW_TYPE.warning, m.slice(0, 2), m.slice(2, 4));
            board.addMarker(MARKER_TYPE.dot, m.slice(0, 2));
        }
    }

    // ------------------------------------------------------------- hint

    function hint() {
        const fen = game.chess.fen();
        if (page.isOver()) return Promise.reject(new Error("the game is over"));
        if (state.hint?.fen === fen) return Promise.resolve(state.hint.move);
        // A hint already sought for this position: the same answer.
        if (state.hintSearch?.fen === fen) return state.hintSearch.answer;
        state.hintSearch?.stop();
        $("hint-text").textContent = "Looking for a good move…";
        const search = searchWorker(
            [
                "uci",
                ENGINE_HASH,
                "setoption name UCI_LimitStrength value false",
                `position fen ${fen}`,
                `go movetime ${HINT_MS}`,
            ],
            () => {},
        );
        state.hintSearch = search;
        search.fen = fen;
        search.answer = search.done.then(
            (move) => {
                search.stop();
                if (state.hintSearch === search) state.hintSearch = null;
                if (game.chess.fen() !== fen || !move || move === "0000") throw new Error("the position changed");
                state.hint = { fen, move };
                const san = page.lineText(fen, [move]);
                $("hint-text").textContent = `Hint: ${san}`;
                drawArrows();
                return move;
            },
            (error) => {
                search.stop();
                if (state.hintSearch === search) {
                    state.hintSearch = null;
                    $("hint-text").textContent = "";
                }
                throw error;
            },
        );
        return search.answer;
    }

    // ------------------------------------------------------------- analysis

    function stopAnalysis() {
        state.search?.stop();
        state.search = null;
    }

    function startAnalysis(fen) {
        stopAnalysis();
        state.fen = fen;
        state.lines = [];
        renderLines();
        const chess = page.positionAt(0);
        chess.load(fen);
        if (chess.isGameOver()) {
            $("analysis-lines").textContent = "No moves to weigh: the game is over in this position.";
            return;
        }
        const color = fen.split(" ")[1];
        const search = searchWorker(
            [
                "uci",
                ENGINE_HASH,
                "setoption name OwnBook value false",
                "setoption name UCI_LimitStrength value false",
                "setoption name MultiPV value 3",
                `position fen ${fen}`,
                `go movetime ${ANALYSIS_MS}`,
            ],
            (line) => {
                if (!line.startsWith("info depth ") || !/ pv /.test(line)) return;
                const multipv = Number(/ multipv (\d+)/.exec(line)?.[1] ?? 1);
                const score = parseScore(line);
                const entry = {
                    multipv,
                    depth: Number(/depth (\d+)/.exec(line)[1]),
                    score: color === "w" ? score : negateScore(score),
                    pv: / pv (.*)$/.exec(line)[1].trim().split(/\s+/),
                };
                state.lines[multipv - 1] = entry;
                // A new iteration's first line makes the others of the last one stale.
                if (multipv === 1) state.lines.length = 1;
                renderLines();
                drawArrows();
            },
        );
        state.search = search;
        search.done.then(
            () => search.stop(),
            (error) => {
                if (state.search !== search) return; // replaced or stopped
                search.stop();
                state.search = null;
                $("analysis-lines").textContent = `The analysis stopped: ${error.message}`;
            },
        );
    }

    function renderLines() {
        const box = $("analysis-lines");
        box.replaceChildren();
        for (const line of state.lines) {
            if (!line) continue;
            const div = document.createElement("div");
            div.className = "line";
            const score = Object.assign(document.createElement("strong"), { textContent: scoreText(line.score) });
            div.append(score, ` depth ${line.depth}: ${page.lineText(state.fen, line.pv)}`);
            box.append(div);
        }
        if (state.on && state.lines.length === 0) box.textContent = "ORZA is weighing the position…";
    }

    function analyse(on) {
        state.on = Boolean(on);
        const button = $("analyse");
        button.setAttribute("aria-pressed", String(state.on));
        button.textContent = state.on ? "Stop analysis" : "Analyse";
        $("analysis-lines").hidden = !state.on;
        if (state.on) startAnalysis(shownFen());
        else {
            stopAnalysis();
            state.fen = null;
            state.lines = [];
        }
        drawArrows();
    }

    // ------------------------------------------------------------- review

    const gameKey = () => `${game.startFen} ${page.uciMoves().join(" ")}`;

    function review() {
        state.reviewSearch?.stop();
        const key = gameKey();
        const plies = page.history().length;
        const fens = Array.from({ length: plies + 1 }, (_, i) => page.positionAt(i).fen());
        const evals = [];
        const status = $("review-status");
        status.textContent = `Reviewing the game: 0 of ${plies + 1} positions…`;
        let last = null;
        const next = (worker) => {
            const i = evals.length;
            last = null;
            worker.postMessage(`position fen ${fens[i]}\ngo nodes ${REVIEW_NODES}`);
        };
        const search = searchWorker(
            ["uci", "setoption name OwnBook value false", "setoption name UCI_LimitStrength value false", "isready"],
            (line, worker) => {
                if (line === "readyok") return next(worker);
                if (line.startsWith("info depth ")) last = parseScore(line);
                if (!line.startsWith("bestmove ")) return;
                const i = evals.length;
                const position = page.positionAt(0);
                position.load(fens[i]);
                let cp = whiteCp(last, fens[i].split(" ")[1]);
                // A finished position has no search score: mate or a draw.
                if (position.isCheckmate()) cp = position.turn() === "w" ? -SCORE_CAP_CP : SCORE_CAP_CP;
                else if (position.isGameOver()) cp = 0;
                evals.push(cp);
                status.textContent = `Reviewing the game: ${evals.length} of ${plies + 1} positions…`;
                if (evals.length <= plies) next(worker);
                else finishReview(search, key, evals);
            },
        );
        state.reviewSearch = search;
        search.done.catch(() => {}); // a review replaced by another
    }

    function finishReview(search, key, evals) {
        search.stop();
        state.reviewSearch = null;
        if (key !== gameKey()) return;
        const moves = page.history();
        const losses = moves.map((m, i) => ({
            ply: i + 1,
            loss: m.color === "w" ? evals[i] - evals[i + 1] : evals[i + 1] - evals[i],
        }));
        const marked = new Map();
        for (const { ply, loss } of [...losses].sort((a, b) => b.loss - a.loss).slice(0, MARKED_MOVES)) {
            if (loss >= MISTAKE_CP) marked.set(ply, { mark: loss >= BLUNDER_CP ? "??" : "?", loss });
        }
        state.review = { key, evals, marked };
        const count = marked.size;
        $("review-status").textContent =
            `Review done: ${count ? `${count} move${count > 1 ? "s" : ""} that lost the most marked` : "no move lost a pawn or more"}` +
            " (click the graph to see a position).";
        drawGraph();
        decorateMoves();
    }

    // The evaluation over the moves, White's share above the middle line.
    function drawGraph() {
        const svg = $("review-graph");
        const { evals, marked } = state.review;
        const width = 300;
        const height = 80;
        const x = (i) => (evals.length > 1 ? (i / (evals.length - 1)) * width : 0);
        const y = (cp) => height / 2 - (cp / SCORE_CAP_CP) * (height / 2 - 2);
        const ns = "http://www.w3.org/2000/svg";
        svg.replaceChildren();
        svg.setAttribute("viewBox", `0 0 ${width} ${height}`);
        svg.setAttribute("preserveAspectRatio", "none");
        const area = document.createElementNS(ns, "path");
        area.setAttribute(
            "d",
            `M0 ${height} ` + evals.map((cp, i) => `L${x(i).toFixed(1)} ${y(cp).toFixed(1)}`).join(" ") + ` L${width} ${height} Z`,
        );
        area.setAttribute("class", "white-share");
        const middle = document.createElementNS(ns, "line");
        Object.entries({ x1: 0, x2: width, y1: height / 2, y2: height / 2, class: "middle" }).forEach(([k, v]) =>
            middle.setAttribute(k, v),
        );
        svg.append(area, middle);
        for (const [ply, { mark }] of marked) {
            const dot = document.createElementNS(ns, "circle");
            Object.entries({ cx: x(ply), cy: y(evals[ply]), r: 3.5, class: mark === "??" ? "blunder" : "mistake" }).forEach(
                ([k, v]) => dot.setAttribute(k, v),
            );
            svg.append(dot);
        }
        const shown = document.createElementNS(ns, "line");
        const at = x(page.shownPly());
        Object.entries({ x1: at, x2: at, y1: 0, y2: height, class: "shown" }).forEach(([k, v]) => shown.setAttribute(k, v));
        svg.append(shown);
        svg.removeAttribute("hidden");
        const marks = [...marked].map(([ply, { mark }]) => `${moveName(ply)}${mark}`).join(", ");
        svg.setAttribute(
            "aria-label",
            `Evaluation over the game, from White's side: ${evals.length - 1} moves` + (marks ? `; marked: ${marks}` : ""),
        );
    }

    function moveName(ply) {
        return document.querySelector(`#moves button.move[data-ply="${ply}"]`)?.getAttribute("aria-label") ?? `ply ${ply}`;
    }

    // The marked moves in the move list, after each redraw of it.
    function decorateMoves() {
        if (!state.review || state.review.key !== gameKey()) return;
        for (const [ply, { mark, loss }] of state.review.marked) {
            const button = document.querySelector(`#moves button.move[data-ply="${ply}"]`);
            if (!button || button.dataset.mark) continue;
            button.dataset.mark = mark;
            button.classList.add(mark === "??" ? "blunder" : "mistake");
            button.textContent += mark;
            button.setAttribute(
                "aria-label",
                `${button.getAttribute("aria-label")}, ${mark === "??" ? "a blunder" : "a mistake"}: it lost ${(loss / 100).toFixed(1)} pawns`,
            );
        }
    }

    $("hint").addEventListener("click", () => hint().catch(() => {}));
    $("analyse").addEventListener("click", () => analyse(!state.on));
    $("review-game").addEventListener("click", review);
    $("review-graph").addEventListener("click", (event) => {
        if (!state.review) return;
        const box = event.currentTarget.getBoundingClientRect();
        const plies = state.review.evals.length - 1;
        page.lookAt(Math.round(((event.clientX - box.left) / box.width) * plies));
    });

    let lastFen = null;
    return {
        hint,
        analyse,
        lines: () => state.lines.filter(Boolean).map((l) => ({ ...l, pv: [...l.pv] })),
        review,
        update() {
            const fen = shownFen();
            if (fen !== lastFen) {
                lastFen = fen;
                if (state.hint && state.hint.fen !== game.chess.fen()) {
                    state.hint = null;
                    $("hint-text").textContent = "";
                }
                if (state.on) startAnalysis(fen);
                drawArrows();
            }
            const reviewed = state.review && state.review.key === gameKey();
            $("review-graph").toggleAttribute("hidden", !reviewed);
            if (reviewed) {
                decorateMoves();
                drawGraph();
            } else if (state.review) {
                state.review = null;
                $("review-status").textContent = "";
            }
            $("review-game").hidden = !page.isOver() || page.history().length === 0;
            $("hint").disabled = page.isOver() || !page.isPersonsTurn() || game.view !== null;
        },
    };
}
