// SPDX-License-Identifier: MIT
// The opening's name, by position: openings.txt (made by tools/book/eco_names.mjs from the same
// ECO table as ORZA's book; its licence notice is OPENINGS-LICENSE.txt) names the positions
// of the table's lines by a key of the FEN's first four fields. The name shown is that of the
// last named position reached on the way to the position shown, so a transposition finds its
// name too. The table is fetched once the page has loaded, off the page's first paint.
import { Chess } from "./vendor/chess.js/chess.js";

const $ = (id) => document.getElementById(id);

// The same key as tools/book/eco_names.mjs gives a position.
export function positionKey(fen) {
    const text = fen.split(" ").slice(0, 4).join(" ");
    let h1 = 0xdeadbeef;
    let h2 = 0x41c6ce57;
    for (let i = 0; i < text.length; i++) {
        const c = text.charCodeAt(i);
        h1 = Math.imul(h1 ^ c, 2654435761);
        h2 = Math.imul(h2 ^ c, 1597334677);
    }
    h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
    h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
    return (4294967296 * (2097151 & h2) + (h1 >>> 0)).toString(36);
}

export function createOpenings(page) {
    let names = null; // key -> "C50 Italian Game", once fetched
    let shownFor = null;

    function load() {
        fetch("openings.txt")
            .then((response) => {
                if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
                return response.text();
            })
            .then((text) => {
                names = new Map();
                for (const line of text.split("\n")) {
                    const tab = line.indexOf("\t");
                    if (tab > 0) names.set(line.slice(0, tab), line.slice(tab + 1));
                }
                shownFor = null;
                update();
            })
            .catch((error) => console.warn(`ORZA: no opening names (${error.message})`));
    }
    if (document.readyState === "complete") setTimeout(load, 0);
    else addEventListener("load", () => setTimeout(load, 0), { once: true });

    // The name at the ply shown: the last named position on the way there.
    function name(ply = page.shownPly()) {
        if (!names) return "";
        const chess = new Chess(page.game.startFen);
        let found = names.get(positionKey(chess.fen())) ?? "";
        for (const m of page.history().slice(0, ply)) {
            chess.move(m.san);
            found = names.get(positionKey(chess.fen())) ?? found;
        }
        return found;
    }

    function update() {
        const ply = page.shownPly();
        const key = `${page.game.startFen} ${page.uciMoves().slice(0, ply).join(" ")}`;
        if (key === shownFor) return;
        shownFor = key;
        const text = name(ply);
        $("opening").textContent = text ? `Opening: ${text}` : "";
    }

    // The PGN's ECO and Opening tags, by the game's last named position.
    function tags() {
        const found = name(page.history().length);
        const space = found.indexOf(" ");
        return found ? { ECO: found.slice(0, space), Opening: found.slice(space + 1) } : {};
    }

    return { name: () => name(), tags, update };
}
