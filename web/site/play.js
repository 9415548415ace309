// SPDX-License-Identifier: MIT
// Play as on a play site: premoves (a move made while ORZA thinks, played at once after its
// reply when it is legal then), castling by dropping the king on its rook, "Move now" (ORZA
// plays the best move of its search so far), a banner with the result and a rematch at the
// end, a question before a new game replaces an unfinished one, and the past games kept in
// the browser (orza.games, newest first), each as its PGN.
import { MARKER_TYPE } from "./vendor/cm-chessboard/src/extensions/markers/Markers.js";

const $ = (id) => document.getElementById(id);
const GAMES_KEY = "orza.games";
const GAMES_KEPT = 100;

function readGames() {
    try {
        const games = JSON.parse(localStorage.getItem(GAMES_KEY) ?? "[]");
        return Array.isArray(games) ? games.filter((g) => typeof g?.pgn === "string") : [];
    } catch {
        return [];
    }
}

function writeGames(games) {
    try {
        localStorage.setItem(GAMES_KEY, JSON.stringify(games.slice(0, GAMES_KEPT)));
    } catch (error) {
        console.warn(`ORZA: the past games were not kept: ${error}`);
    }
}

const tag = (pgn, name) => new RegExp(`\\[${name} "([^"]*)"\\]`).exec(pgn)?.[1] ?? "?";

export function createPlay(page, { analysis }) {
    const { game, engine, board, settings } = page;
    settings.premoves ??= true;
    const state = {
        premove: null, // {from, to}
        best: null, // the first move of ORZA's deepest line so far
        bannerFor: null, // the game whose result the banner shows (or was closed for)
        keptFor: null, // the game last kept among the past games
    };
    const gameKey = () => `${game.started} ${game.startFen} ${page.uciMoves().join(" ")}`;

    // ------------------------------------------------------------- premoves

    function clearPremove() {
        state.premove = null;
        board.removeMarkers(MARKER_TYPE.frameDanger);
        $("premove-note").textContent = "";
    }

    function premoveStarted(event) {
        const piece = game.chess.get(event.squareFrom);
        if (!piece || piece.color !== game.person) return false;
        clearPremove();
        return true;
    }

    // The piece goes back to its square; the move is marked and waits for ORZA's reply.
    function premoveMade(event) {
        if (event.squareFrom === event.squareTo) return false;
        state.premove = { from: event.squareFrom, to: event.squareTo };
        board.addMarker(MARKER_TYPE.frameDanger, event.squareFrom);
        board.addMarker(MARKER_TYPE.frameDanger, event.squareTo);
        $("premove-note").textContent =
            `Premove ${event.squareFrom}-${event.squareTo}: played after ORZA's move if it is legal then (Escape clears it).`;
        return false;
    }

    function playPremove(premove) {
        clearPremove();
        if (page.isOver() || !page.isPersonsTurn()) return;
        const candidates = game.chess
            .moves({ square: premove.from, verbose: true })
            .filter((m) => m.to === premove.to || castlesOnRook(m, premove.to));
        // A pawn premoved to the last rank becomes a queen.
        const move = candidates.find((m) => !m.promotion || m.promotion === "q");
        if (move) page.personMoves(move);
        else $("premove-note").textContent = `The premove ${premove.from}-${premove.to} was not legal after ORZA's move.`;
    }

    // A king's move onto its own rook's square means castling with that rook.
    function castlesOnRook(move, square) {
        if (move.piece !== "k" || !/[kq]/.test(move.flags)) return false;
        const rank = move.color === "w" ? "1" : "8";
        return square === (move.flags.includes("k") ? `h${rank}` : `a${rank}`);
    }

    // ------------------------------------------------------------- Move now

    function moveNow() {
        if (!engine.search || !state.best || page.isPersonsTurn()) return;
        const m = state.best;
        const move = page.findMove(m.slice(0, 2), m.slice(2, 4), m[4]);
        if (!move) return;
        page.restartEngine();
        page.engineMoves(move);
    }

    // ------------------------------------------------------------- past games

    // The game among the past games; an earlier copy of it (the same start, its moves a
    // beginning of these) gives way.
    function keepGame() {
        const key = gameKey();
        if (page.history().length === 0 || state.keptFor === key) return;
        state.keptFor = key;
        const pgn = page.pgnText();
        const start = `${game.started} ${game.startFen}`;
        const moves = page.uciMoves().join(" ");
        const games = readGames().filter((g) => g.start !== start || !moves.startsWith(g.moves ?? "\u0000"));
        games.unshift({ start, moves, pgn });
        writeGames(games);
        renderGames();
    }

    function renderGames() {
        const games = readGames();
        $("past-games-count").textContent = String(games.length);
        const list = $("past-games-list");
        list.replaceChildren();
        games.forEach((g, i) => {
            const item = document.createElement("li");
            const moves = (g.pgn.split("\n\n")[1] ?? "").match(/\d+\./g)?.length ?? 0;
            const text = `${tag(g.pgn, "Date")}: ${tag(g.pgn, "White")} – ${tag(g.pgn, "Black")}, ${tag(g.pgn, "Result")}, ${moves} moves`;
            item.append(text, " ");
            const download = Object.assign(document.createElement("button"), { type: "button", textContent: "Download" });
            download.setAttribute("aria-label", `Download the PGN of ${text}`);
            download.addEventListener("click", () => {
                const link = document.createElement("a");
                link.href = URL.createObjectURL(new Blob([g.pgn], { type: "application/x-chess-pgn" }));
                link.download = `orza-${tag(g.pgn, "Date").replaceAll(".", "-")}-${games.length - i}.pgn`;
                document.body.append(link);
                link.click();
                link.remove();
            });
            const show = Object.assign(document.createElement("button"), { type: "button", textContent: "To the box" });
            show.setAttribute("aria-label", `To the box: the PGN of ${text}`);
            show.addEventListener("click", () => {
                $("record").value = g.pgn;
                $("record").focus();
                $("record-note").textContent = "The PGN is in the box: Load plays on from it.";
            });
            item.append(download, " ", show);
            list.append(item);
        });
    }

    // ------------------------------------------------------------- a new game, the banner

    // The new-game buttons: the game goes among the past games, then page.js's own handler
    // starts the new one; an unfinished game is not replaced without a word (the click waits
    // for "Yes").
    const unfinished = () => !page.isOver() && page.history().length > 0;
    let asked = null; // the button clicked while the question shows
    let confirmed = false;
    const newGameButton = (color) => $(color === "b" ? "new-black" : "new-white");
    for (const id of ["new-white", "new-black"]) {
        $(id).addEventListener(
            "click",
            (event) => {
                if (unfinished() && !confirmed) {
                    event.stopImmediatePropagation();
                    asked = id;
                    $("new-confirm").hidden = false;
                    $("new-no").focus();
                    return;
                }
                confirmed = false;
                $("new-confirm").hidden = true;
                keepGame();
                state.bannerFor = null;
            },
            { capture: true },
        );
    }
    $("new-yes").addEventListener("click", () => {
        $("new-confirm").hidden = true;
        if (!asked) return;
        confirmed = true;
        $(asked).click();
        $(asked).focus();
        asked = null;
    });
    $("new-no").addEventListener("click", () => {
        $("new-confirm").hidden = true;
        if (asked) $(asked).focus();
        asked = null;
    });
    $("rematch").addEventListener("click", () => {
        const button = newGameButton(game.person === "w" ? "b" : "w");
        button.click();
        button.focus();
    });
    $("banner-review").addEventListener("click", () => {
        $("result-banner").hidden = true;
        analysis.review();
        $("review-game").focus();
    });
    $("banner-close").addEventListener("click", () => {
        $("result-banner").hidden = true;
        $("new-white").focus();
    });
    $("move-now").addEventListener("click", moveNow);
    $("premoves").checked = settings.premoves;
    $("premoves").addEventListener("change", (event) => {
        settings.premoves = event.target.checked;
        page.saveSettings();
        if (!settings.premoves) clearPremove();
        page.update();
    });
    board.view.svg.addEventListener("keydown", (event) => {
        if (event.key === "Escape" && state.premove) clearPremove();
    });
    renderGames();

    return {
        gameLoaded() {
            clearPremove();
            state.best = null;
            state.bannerFor = page.isOver() ? gameKey() : null; // a finished game loaded: no banner
        },
        // ORZA's reply: the premove is played once the page has shown it.
        moved(move) {
            state.best = null;
            if (move.color === game.person || !state.premove) return;
            const premove = state.premove;
            setTimeout(() => playPremove(premove), 0);
        },
        engineLine(line) {
            if (!line.startsWith("info depth ")) return;
            if (/ multipv [2-9]/.test(line)) return;
            const m = / pv (\S+)/.exec(line)?.[1];
            if (m) state.best = m;
        },
        // Premoves turned on or off in another tab.
        settingsChanged() {
            settings.premoves = settings.premoves !== false;
            $("premoves").checked = settings.premoves;
            if (!settings.premoves) clearPremove();
        },
        premovesTaken: () =>
            settings.premoves && engine.search !== null && !page.isPersonsTurn() && !page.isOver(),
        premoveStarted,
        premoveMade,
        castlesOnRook,
        update() {
            // A premove left over when ORZA's search was cut short (a take-back, a new game).
            if (state.premove && !engine.search) clearPremove();
            $("move-now").disabled = !engine.search || !state.best || page.isPersonsTurn();
            const result = page.gameResult();
            if (result && game.view === null) {
                keepGame();
                const key = gameKey();
                if (state.bannerFor !== key) {
                    state.bannerFor = key;
                    $("banner-text").textContent = result.text;
                    $("result-banner").hidden = false;
                }
            } else if (!result) {
                $("result-banner").hidden = true;
            }
        },
    };
}
