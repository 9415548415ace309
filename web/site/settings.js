// SPDX-License-Identifier: MIT
// The board's looks and the strength menu: board colours (cm-chessboard's themes), pieces
// (cm-chessboard's standard set or the page's letters), a light or dark page (or the system's
// choice), the board's size, and setLevel() for the strength menu (page.js fills it with ORZA's
// levels). index.html applies the page's colours and size before its first paint, from the same
// settings.
const $ = (id) => document.getElementById(id);

export const BOARD_THEMES = {
    default: "Brown",
    green: "Green",
    blue: "Blue",
    "chess-club": "Chess club",
    "default-contrast": "High contrast",
};
export const PIECE_SETS = { standard: "Standard", letters: "Letters" };
export const PAGE_THEMES = { auto: "As the system", light: "Light", dark: "Dark" };
export const BOARD_SIZES = { small: "Small", medium: "Medium", large: "Large" };

export function piecesFile(settings) {
    return settings.pieces === "letters"
        ? new URL("pieces-letters.svg", location.href).href
        : "pieces/standard.svg";
}

export function createLooks(page) {
    const { settings, board } = page;
    function checked() {
        settings.boardTheme = settings.boardTheme in BOARD_THEMES ? settings.boardTheme : "default";
        settings.pieces = settings.pieces in PIECE_SETS ? settings.pieces : "standard";
        settings.pageTheme = settings.pageTheme in PAGE_THEMES ? settings.pageTheme : "auto";
        settings.boardSize = settings.boardSize in BOARD_SIZES ? settings.boardSize : "medium";
    }
    checked();

    function fill(id, choices, value) {
        const select = $(id);
        for (const [key, label] of Object.entries(choices)) select.add(new Option(label, key));
        select.value = value;
    }
    fill("board-theme", BOARD_THEMES, settings.boardTheme);
    fill("piece-set", PIECE_SETS, settings.pieces);
    fill("page-theme", PAGE_THEMES, settings.pageTheme);
    fill("board-size", BOARD_SIZES, settings.boardSize);

    function applyBoardTheme() {
        const svg = board.view.svg;
        for (const theme of Object.keys(BOARD_THEMES)) svg.classList.remove(theme);
        svg.classList.add(settings.boardTheme);
        board.props.style.cssClass = settings.boardTheme;
    }

    // The sprite the board's pieces (and the captured material) use is swapped in place.
    async function applyPieces() {
        board.props.style.pieces.file = piecesFile(settings);
        const sprite = document.getElementById("cm-chessboard-sprite");
        if (!sprite) return;
        const response = await fetch(board.view.getSpriteUrl());
        if (!response.ok) throw new Error(`the pieces did not load (${response.status})`);
        sprite.innerHTML = await response.text();
    }

    const systemDark = matchMedia("(prefers-color-scheme: dark)");
    function applyPage() {
        const dark = settings.pageTheme === "dark" || (settings.pageTheme === "auto" && systemDark.matches);
        document.documentElement.dataset.theme = dark ? "dark" : "light";
        document.documentElement.dataset.boardSize = settings.boardSize;
    }

    const warn = (error) => console.warn(`ORZA: ${error.message}`);
    const change = (id, key, apply) =>
        $(id).addEventListener("change", (event) => {
            settings[key] = event.target.value;
            page.saveSettings();
            Promise.resolve(apply()).catch(warn);
        });
    change("board-theme", "boardTheme", applyBoardTheme);
    change("piece-set", "pieces", applyPieces);
    change("page-theme", "pageTheme", applyPage);
    change("board-size", "boardSize", applyPage);
    systemDark.addEventListener("change", applyPage);
    applyBoardTheme();
    applyPage();

    return {
        // The looks chosen in another tab: shown in the menus and applied here.
        settingsChanged(before) {
            checked();
            $("board-theme").value = settings.boardTheme;
            $("piece-set").value = settings.pieces;
            $("page-theme").value = settings.pageTheme;
            $("board-size").value = settings.boardSize;
            applyBoardTheme();
            if (settings.pieces !== before.pieces) applyPieces().catch(warn);
            applyPage();
        },
        // A level by its rating (the engine plays the nearest level); null or 0: full strength.
        setLevel(elo) {
            const select = $("strength");
            if (elo === null || elo === 0 || elo === "") {
                page.setLevel(null);
                select.value = "";
                return;
            }
            const offered = [...select.options].map((o) => Number(o.value)).filter((v) => v > 0);
            const value = Number(elo);
            if (!Number.isFinite(value) || !offered.length || value < offered[0] || value > offered.at(-1)) {
                throw new Error(`setLevel: an Elo from ${offered[0]} to ${offered.at(-1)}, or null, not ${elo}`);
            }
            page.setLevel(value);
            select.value = String(offered.reduce((a, b) => (Math.abs(b - value) < Math.abs(a - value) ? b : a)));
        },
    };
}
