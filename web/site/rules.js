// SPDX-License-Identifier: MIT
// What the page needs to know about chess beyond chess.js: set-up positions checked as ORZA
// checks them, moves typed by a person, moves and pieces in words, and ORZA's scores.
import { Chess } from "./vendor/chess.js/chess.js";

const PIECE_WORDS = { p: "pawn", n: "knight", b: "bishop", r: "rook", q: "queen", k: "king" };
const COLOR_WORDS = { w: "white", b: "black" };
const PIECE_VALUES = { p: 1, n: 3, b: 3, r: 5, q: 9, k: 0 };

// ORZA's strongest search: a transposition table (the UCI option Hash, in megabytes) turns on
// its modern search, on one thread (the page never sends Threads, which stays 1). 16 MB is
// the size its ratings were measured with, and little beside a browser tab's other memory.
// The limited levels keep their own search whatever Hash says.
export const ENGINE_HASH_MB = 16;
export const ENGINE_HASH = `setoption name Hash value ${ENGINE_HASH_MB}`;

export function pieceName(color, type) {
    return `${COLOR_WORDS[color]} ${PIECE_WORDS[type]}`;
}

export function sideName(color) {
    return color === "w" ? "White" : "Black";
}

// ---------------------------------------------------------------- set-up positions

// A FEN as ORZA reads it: refused for what it refuses (with the reason), and with what it
// quietly corrects made visible: castling rights whose king or rook is not on its square,
// an en passant square that no pawn has just passed, the clocks out of range and missing
// clock fields, fields after the sixth. The result is {fen, notes} or {error}.
export function checkFen(text) {
    const fields = String(text).trim().split(/\s+/);
    if (fields.length < 4 || fields[0] === "") {
        return {
            error:
                "a FEN needs at least four fields: the pieces, the side to move, " +
                "the castling rights and the en passant square",
        };
    }
    const [placement, side, castling, ep, half, full] = fields;
    const notes = [];
    if (fields.length > 6) notes.push(`the ${fields.length - 6} fields after the sixth ignored`);

    const rows = placement.split("/");
    if (rows.length !== 8) {
        return { error: `the pieces need eight ranks separated by "/", not ${rows.length}` };
    }
    const board = {}; // square → {color, type}
    for (let r = 0; r < 8; r++) {
        const rank = 8 - r;
        let file = 0;
        for (const c of rows[r]) {
            if (c >= "1" && c <= "8") {
                file += Number(c);
            } else if (/^[pnbrqk]$/i.test(c)) {
                if (file < 8) {
                    const square = "abcdefgh"[file] + rank;
                    board[square] = { color: c < "a" ? "w" : "b", type: c.toLowerCase() };
                }
                file++;
            } else {
                return {
                    error: `"${c}" on rank ${rank} is neither a piece (PNBRQK, pnbrqk) nor a count of empty squares (1-8)`,
                };
            }
            if (file > 8) return { error: `rank ${rank} has more than eight squares` };
        }
        if (file !== 8) return { error: `rank ${rank} has ${file} squares, not eight` };
    }
    if (side !== "w" && side !== "b") {
        return { error: `the side to move is "w" or "b", not "${side}"` };
    }
    if (castling !== "-" && !/^[KQkq]+$/.test(castling)) {
        return { error: `the castling rights are "-" or letters of KQkq, not "${castling}"` };
    }
    if (ep !== "-" && !/^[a-h][1-8]$/.test(ep)) {
        return { error: `the en passant square is "-" or a square such as e3, not "${ep}"` };
    }
    let halfmoves = 0;
    let fullmove = 1;
    if (half !== undefined) {
        if (!/^[+-]?\d+$/.test(half)) {
            return { error: `the halfmove clock must be a whole number, not "${half}"` };
        }
        halfmoves = Number(half);
        if (full !== undefined) {
            if (!/^[+-]?\d+$/.test(full)) {
                return { error: `the move number must be a whole number, not "${full}"` };
            }
            fullmove = Number(full);
        }
    }

    for (const color of ["w", "b"]) {
        const own = Object.values(board).filter((p) => p.color === color);
        const kings = own.filter((p) => p.type === "k").length;
        if (kings !== 1) {
            return { error: `${sideName(color)} has ${kings} kings; each side has one` };
        }
        if (own.length > 16) {
            return { error: `${sideName(color)} has ${own.length} pieces; a side has 16 at most` };
        }
    }
    const edgePawn = Object.entries(board).find(
        ([square, p]) => p.type === "p" && (square[1] === "1" || square[1] === "8"),
    );
    if (edgePawn) {
        const [square, p] = edgePawn;
        return { error: `a ${pieceName(p.color, p.type)} stands on ${square}; no pawn can stand on the first or last rank` };
    }

    const has = (square, color, type) =>
        board[square]?.color === color && board[square]?.type === type;
    const CASTLING = {
        K: ["w", "e1", "h1", "White's king-side"],
        Q: ["w", "e1", "a1", "White's queen-side"],
        k: ["b", "e8", "h8", "Black's king-side"],
        q: ["b", "e8", "a8", "Black's queen-side"],
    };
    let rights = "";
    for (const letter of "KQkq") {
        if (!castling.includes(letter)) continue;
        const [color, king, rook, what] = CASTLING[letter];
        if (has(king, color, "k") && has(rook, color, "r")) rights += letter;
        else notes.push(`${what} castling dropped: it needs the king on ${king} and the rook on ${rook}`);
    }
    let epSquare = "-";
    if (ep !== "-") {
        // Kept when it is empty and a pawn of the side that just moved stands in front of it.
        const passed = side === "w" ? "5" : "4";
        const wanted = side === "w" ? "6" : "3";
        const inFront = ep[0] + passed;
        if (ep[1] === wanted && !board[ep] && has(inFront, side === "w" ? "b" : "w", "p")) {
            epSquare = ep;
        } else {
            notes.push(`the en passant square ${ep} dropped: no pawn has just passed over it`);
        }
    }
    if (halfmoves < 0 || halfmoves > 1000) {
        const clamped = Math.min(1000, Math.max(0, halfmoves));
        notes.push(`the halfmove clock ${halfmoves} set to ${clamped}`);
        halfmoves = clamped;
    }
    if (fullmove < 1) {
        notes.push(`the move number ${fullmove} set to 1`);
        fullmove = 1;
    }

    const ranks = [];
    for (let rank = 8; rank >= 1; rank--) {
        let row = "";
        let empty = 0;
        for (const file of "abcdefgh") {
            const p = board[file + rank];
            if (!p) {
                empty++;
                continue;
            }
            if (empty) row += empty;
            empty = 0;
            row += p.color === "w" ? p.type.toUpperCase() : p.type;
        }
        ranks.push(empty ? row + empty : row);
    }
    const pieces = ranks.join("/");
    const fen = `${pieces} ${side} ${rights || "-"} ${epSquare} ${halfmoves} ${fullmove}`;
    // The side not to move may not stand in check: its king could be taken.
    const other = side === "w" ? "b" : "w";
    if (new Chess(`${pieces} ${other} - - 0 1`).inCheck()) {
        return {
            error: `${sideName(other)} is in check with ${sideName(side)} to move; the side not to move cannot be in check`,
        };
    }
    return { fen, notes };
}

// A position that the engine takes but that no game can reach: more than eight pawns a side,
// more pieces beyond a side's first ones than its missing pawns could have become, the side to
// move in check from more than two pieces. Gives the reason, or null.
export function impossibleReason(fen) {
    const chess = new Chess(fen);
    const count = { w: {}, b: {} };
    for (const row of chess.board()) for (const p of row) if (p) count[p.color][p.type] = (count[p.color][p.type] ?? 0) + 1;
    for (const color of ["w", "b"]) {
        const n = (type) => count[color][type] ?? 0;
        const pawns = n("p");
        if (pawns > 8) return `${sideName(color)} has ${pawns} pawns; a side has 8 at most`;
        const extra =
            Math.max(0, n("q") - 1) + Math.max(0, n("r") - 2) + Math.max(0, n("b") - 2) + Math.max(0, n("n") - 2);
        if (extra > 8 - pawns) {
            return (
                `${sideName(color)} has ${extra} more queens, rooks, bishops or knights than its first ones, ` +
                `but only ${8 - pawns} pawns missing that could have become them`
            );
        }
    }
    const side = chess.turn();
    const king = chess.findPiece({ type: "k", color: side })[0];
    const checkers = chess.attackers(king, side === "w" ? "b" : "w").length;
    if (checkers > 2) {
        return `${sideName(side)} is in check from ${checkers} pieces; no move gives more than a double check`;
    }
    return null;
}

// ---------------------------------------------------------------- moves in text and words

// A move typed by the person: coordinates (g1f3, e7e8q, e1-g1) or standard notation (Nf3,
// exd5, O-O, 0-0, e8=Q, e8q), checks and marks allowed, a piece's letter also in lower case
// (nf3, as phones type it; bxc3 stays a pawn's capture). Gives {move} (chess.js's verbose
// move) or {error}, a sentence to show as it is.
export function parseTypedMove(chess, text) {
    const typed = String(text).trim();
    const t = typed.replace(/[+#!?]+$/, "").replace(/\s+/g, "");
    if (t === "") return { error: "Type a move, such as e4, Nf3 or g1f3." };
    const illegal = { error: `${typed} is not a legal move here.` };
    const legal = chess.moves({ verbose: true });
    const coordinates = /^([a-h][1-8])[-x:]?([a-h][1-8])=?([qrbnQRBN])?$/.exec(t);
    if (coordinates) {
        const [, from, to, piece] = coordinates;
        const candidates = legal.filter((m) => m.from === from && m.to === to);
        if (candidates.length === 0) return illegal;
        if (candidates[0].promotion && !piece) {
            return { error: `Say which piece the pawn becomes: ${from}${to}q, r, b or n.` };
        }
        const move = candidates.find((m) => (m.promotion ?? "") === (piece?.toLowerCase() ?? ""));
        return move ? { move } : illegal;
    }
    const castles = /^([0oO])-?\1(-?\1)?$/.exec(t);
    // A pawn's move to the last rank with its piece in lower case (e8q, exd8q) reads as e8=Q.
    const san = castles
        ? castles[2] ? "O-O-O" : "O-O"
        : t.replace(/^([a-h]x?[a-h]?[18])=?([qrbn])$/, (_, square, piece) => `${square}=${piece.toUpperCase()}`);
    const find = (notation) => {
        const strip = (s) => s.replace(/[+#]$/, "");
        const exact = legal.find((m) => strip(m.san) === notation);
        if (exact) return exact;
        // chess.js's lenient reading (e8Q, Ng1f3, exd6 e.p.) on a copy of the position.
        try {
            const played = new Chess(chess.fen()).move(notation, { strict: false });
            return legal.find((m) => m.lan === played.lan) ?? null;
        } catch {
            return null;
        }
    };
    const move = find(san) ?? (/^[nbrqk]/.test(san) ? find(san[0].toUpperCase() + san.slice(1)) : null);
    // A pawn's move to the last rank without its piece: the person is asked for it (chess.js's
    // lenient reading would choose one).
    if (/^[a-h]x?[a-h]?[18]$/.test(san) && (move?.promotion || find(`${san}=Q`)?.promotion)) {
        return { error: `Say which piece the pawn becomes: ${san}=Q, R, B or N.` };
    }
    return move ? { move } : illegal;
}

// A PGN's movetext cut after the given number of moves, with the comments, NAGs and variations
// up to there (those after the last move kept too); a comment to the end of the line becomes a
// brace comment, so that moves may follow it on the same line.
export function movetextUpTo(movetext, plies) {
    const tokens = String(movetext).match(/\{[^}]*\}?|;[^\n]*|\(|\)|\$\d+|\d+\.+|[^\s{}();$]+/g) ?? [];
    const kept = [];
    let moves = 0;
    let depth = 0;
    for (const token of tokens) {
        const isMove = depth === 0 && !/^[{;()$]|^\d+\.+$/.test(token) && !/^(1-0|0-1|1\/2-1\/2|\*)$/.test(token);
        if (depth === 0 && (isMove || /^\d+\.+$/.test(token)) && moves >= plies) break;
        if (token === "(") depth++;
        else if (token === ")") depth = Math.max(0, depth - 1);
        if (isMove) moves++;
        if (/^(1-0|0-1|1\/2-1\/2|\*)$/.test(token) && depth === 0) continue;
        kept.push(token.startsWith(";") ? `{${token.slice(1).trim()}}` : token);
    }
    return kept.join(" ").replace(/\( /g, "(").replace(/ \)/g, ")");
}

// The move in words, for the status that a screen reader reads: "white knight from g1 to f3",
// "black pawn from e5 takes white pawn on d4", "white castles king-side, check".
export function moveWords(move, chess) {
    let text;
    if (move.flags.includes("k") || move.flags.includes("q")) {
        text = `${COLOR_WORDS[move.color]} castles ${move.flags.includes("k") ? "king" : "queen"}-side`;
    } else {
        text = `${pieceName(move.color, move.piece)} from ${move.from}`;
        if (move.captured) {
            const victim = pieceName(move.color === "w" ? "b" : "w", move.captured);
            const on = move.flags.includes("e") ? `${move.to[0]}${move.from[1]}` : move.to;
            text += ` takes ${victim} on ${on}`;
            if (move.flags.includes("e")) text += ` en passant, to ${move.to}`;
        } else {
            text += ` to ${move.to}`;
        }
        if (move.promotion) text += `, becomes a ${PIECE_WORDS[move.promotion]}`;
    }
    if (chess?.isCheckmate()) text += ", checkmate";
    else if (chess?.inCheck()) text += ", check";
    return text;
}

// ---------------------------------------------------------------- material and scores

// The pieces each side has taken in the moves given, and the material balance now (pawns:
// positive when White is ahead) from the position.
export function material(history, chess) {
    const taken = { w: [], b: [] };
    for (const m of history) if (m.captured) taken[m.color].push(m.captured);
    const order = "qrbnp";
    for (const c of ["w", "b"]) taken[c].sort((a, b) => order.indexOf(a) - order.indexOf(b));
    let balance = 0;
    for (const row of chess.board()) {
        for (const p of row) if (p) balance += (p.color === "w" ? 1 : -1) * PIECE_VALUES[p.type];
    }
    return { taken, balance };
}

// The score of an "info" line from the searching side: {cp} or {mate}, or null.
export function parseScore(line) {
    const mate = / score mate (-?\d+)/.exec(line);
    if (mate) return { mate: Number(mate[1]) };
    const cp = / score cp (-?\d+)/.exec(line);
    return cp ? { cp: Number(cp[1]) } : null;
}

// A score turned to the other side's view.
export function negateScore(score) {
    if (!score) return null;
    return "mate" in score ? { mate: -score.mate } : { cp: -score.cp };
}

export function scoreText(score) {
    if (!score) return "?";
    if ("mate" in score) {
        const n = score.mate;
        return n === 0 ? "#0" : n > 0 ? `#${n}` : `#-${-n}`;
    }
    const value = score.cp / 100;
    return (value > 0 ? "+" : "") + value.toFixed(2);
}

// White's share of the evaluation bar, from 0 to 1: even at 0, about 0.75 at +2.5 pawns, all
// of it for a mate.
export function whiteShare(score) {
    if (!score) return 0.5;
    if ("mate" in score) return score.mate > 0 ? 1 : score.mate < 0 ? 0 : 0.5;
    return 1 / (1 + Math.exp(-score.cp / 230));
}
