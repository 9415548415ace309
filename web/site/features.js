// SPDX-License-Identifier: MIT
// What the page has beyond a game against ORZA: the clock (clock.js), hints, analysis and the
// review of a game (analysis.js), opening names (openings.js), premoves, "Move now", the result
// banner, past games (play.js) and the board's looks (settings.js). page.js calls the hooks
// below at its few points of contact and gives them what they need of it in install().
import { createClock } from "./clock.js";
import { createAnalysis } from "./analysis.js";
import { createOpenings } from "./openings.js";
import { createPlay } from "./play.js";
import { createLooks, piecesFile } from "./settings.js";

export { piecesFile };

let clock = null;
let analysis = null;
let openings = null;
let play = null;
let looks = null;

export const features = {
    install(page) {
        looks = createLooks(page);
        clock = createClock(page);
        openings = createOpenings(page);
        analysis = createAnalysis(page);
        play = createPlay(page, { clock, analysis });
        Object.assign(window.orzaPage, {
            setLevel: looks.setLevel,
            setClock: clock.set,
            clock: clock.left,
            hint: analysis.hint,
            analyse: analysis.analyse,
            lines: analysis.lines,
            openingName: openings.name,
        });
    },
    // A game was set up, restored from storage or loaded from a PGN.
    gameLoaded() {
        clock?.gameLoaded();
        play?.gameLoaded();
    },
    // A move was made on the board (before the page shows it and asks ORZA for its reply).
    moved(move) {
        clock?.moved(move);
        play?.moved(move);
    },
    // Settings chosen in another tab were taken into page.settings (before: as they were).
    settingsChanged(before) {
        looks?.settingsChanged(before);
        clock?.settingsChanged(before);
        play?.settingsChanged();
    },
    // The "go" for ORZA's move: on its clock when one is set, else null (its time per move).
    goCommand: () => clock?.goCommand() ?? null,
    // One line of ORZA's output during its search.
    engineLine: (line) => play?.engineLine(line),
    // Extra tags for the PGN: the opening's, the clock's.
    pgnTags: () => ({ ...openings?.tags(), ...clock?.pgnTags() }),
    // The opening's tags alone, for a loaded game's own roster.
    openingTags: () => openings?.tags() ?? {},
    premovesTaken: () => play?.premovesTaken() ?? false,
    premoveStarted: (event) => play?.premoveStarted(event) ?? false,
    premoveMade: (event) => play?.premoveMade(event) ?? false,
    castlesOnRook: (move, square) => play?.castlesOnRook(move, square) ?? false,
    // After each redraw of the page.
    update() {
        clock?.update();
        openings?.update();
        analysis?.update();
        play?.update();
    },
};
