// SPDX-License-Identifier: MIT
// The clock: both sides' time under a time control (minutes for the game plus seconds a move),
// the side to move's running from the first move on. ORZA plays on its own clock ("go wtime
// ... btime ... winc ... binc"); a side whose time runs out loses (a draw when the other side
// has too little to mate). The times are kept with the game: a reload takes them up where they
// were, without counting the time the page was closed.
const $ = (id) => document.getElementById(id);
const KEY = "orza.clock";
const TICK_MS = 100;
// The time controls offered, [minutes, increment seconds]; [0, 0] is none.
export const TIME_CONTROLS = [
    [0, 0],
    [1, 0],
    [3, 2],
    [5, 0],
    [10, 0],
    [15, 10],
    [30, 0],
];

export function controlName([minutes, increment]) {
    return minutes === 0 && increment === 0 ? "No clock" : `${minutes}+${increment}`;
}

// "4:59", "0:09.3" under ten seconds.
export function clockText(ms) {
    const left = Math.max(0, ms);
    if (left < 10000) return `0:0${(Math.floor(left / 100) / 10).toFixed(1)}`;
    const seconds = Math.ceil(left / 1000);
    const h = Math.floor(seconds / 3600);
    const m = Math.floor((seconds % 3600) / 60);
    const s = String(seconds % 60).padStart(2, "0");
    return h ? `${h}:${String(m).padStart(2, "0")}:${s}` : `${m}:${s}`;
}

// Time is low under a fifth of the game's base time, and at most 20 seconds.
const lowAt = (baseMs) => Math.min(20000, baseMs / 5);

function readKept() {
    try {
        return JSON.parse(localStorage.getItem(KEY) ?? "null");
    } catch {
        return null;
    }
}

export function createClock(page) {
    const { game, settings } = page;
    const valid = (c) => Array.isArray(c) && c.length === 2 && c.every((n) => Number.isFinite(n) && n >= 0 && n <= 600);
    if (!valid(settings.clock)) settings.clock = [0, 0];
    const state = {
        left: { w: 0, b: 0 },
        since: null, // when the running side's time began to run (performance.now())
        warned: { w: false, b: false },
        timer: 0,
    };
    const base = () => settings.clock[0] * 60000;
    const increment = () => settings.clock[1] * 1000;
    const isOn = () => base() > 0 || increment() > 0;
    const gameKey = () => `${game.startFen} ${page.uciMoves().join(" ")}`;
    const running = () =>
        isOn() && state.since !== null && !page.isOver() && page.history().length > 0
            ? game.chess.turn()
            : null;

    function now(color) {
        const r = running();
        return state.left[color] - (r === color ? performance.now() - state.since : 0);
    }

    function reset() {
        state.left = { w: base(), b: base() };
        state.since = null;
        state.warned = { w: false, b: false };
    }

    function keep() {
        const kept = { key: gameKey(), left: { w: now("w"), b: now("b") } };
        try {
            localStorage.setItem(KEY, JSON.stringify(kept));
        } catch {
            // storage full or refused: the clock is only not kept
        }
    }

    function flagFall(color) {
        state.left[color] = 0;
        const winner = color === "w" ? "b" : "w";
        const name = (c) => (c === "w" ? "White" : "Black");
        // A lone king cannot mate: the game is drawn then.
        const canMate = game.chess
            .board()
            .flat()
            .some((p) => p && p.color === winner && p.type !== "k");
        if (page.engine.search) page.restartEngine();
        const result = canMate ? (winner === "w" ? "1-0" : "0-1") : "1/2-1/2";
        game.ending = canMate
            ? {
                  result,
                  text: `${name(color)} lost on time: ${name(winner)} wins, ${result}`,
                  comment: `${name(color)} lost on time.`,
              }
            : {
                  result,
                  text: `${name(color)}'s time is up, but ${name(winner)} cannot mate: a draw, ${result}`,
                  comment: `${name(color)} lost on time, but ${name(winner)} cannot mate.`,
              };
        game.view = null;
        page.update();
    }

    function tick() {
        const r = running();
        if (r && now(r) <= 0) flagFall(r);
        render();
    }

    function render() {
        const on = isOn();
        const bottom = page.board.getOrientation() === "b" ? "b" : "w";
        const r = running();
        for (const [id, color] of [
            ["clock-bottom", bottom],
            ["clock-top", bottom === "w" ? "b" : "w"],
        ]) {
            const box = $(id);
            box.hidden = !on;
            if (!on) continue;
            const ms = now(color);
            const who = color === game.person ? "You" : "ORZA";
            const text = clockText(ms);
            if (box.textContent !== text) box.textContent = text;
            const low = ms < lowAt(base() || 60000);
            box.classList.toggle("running", r === color);
            box.classList.toggle("low", low);
            box.setAttribute(
                "aria-label",
                `${who} (${color === "w" ? "White" : "Black"}): ${text} left${low ? ", time is low" : ""}`,
            );
            if (low && r === color && !state.warned[color] && ms > 0) {
                state.warned[color] = true;
                if (color === game.person) $("clock-warning").textContent = `Your time is low: ${text} left.`;
            }
        }
        if (r === null || r !== game.person) {
            const warning = $("clock-warning");
            if (warning.textContent && !state.warned[game.person]) warning.textContent = "";
        }
        if (r !== null && !state.timer) state.timer = setInterval(tick, TICK_MS);
        if (r === null && state.timer) {
            clearInterval(state.timer);
            state.timer = 0;
        }
    }

    // A time control chosen: both clocks start again at its full time.
    function set(minutes, seconds) {
        const m = Number(minutes);
        const s = Number(seconds);
        if (!valid([m, s])) {
            throw new Error(`setClock: minutes and seconds from 0 to 600, not ${minutes}, ${seconds}`);
        }
        settings.clock = [m, s];
        page.saveSettings();
        restart();
        keep();
    }

    function restart() {
        reset();
        state.since = performance.now();
        $("clock-warning").textContent = "";
        showControl();
        render();
    }

    // index.html lists the usual controls (so that the settings keep their place from the first
    // paint); one set by setClock() is added.
    const select = $("time-control");
    function showControl() {
        const name = controlName(settings.clock);
        if (![...select.options].some((o) => o.value === name)) select.add(new Option(name));
        select.value = name;
        $("move-time").disabled = isOn();
    }
    showControl();
    select.addEventListener("change", () => {
        const control = TIME_CONTROLS.find((c) => controlName(c) === select.value) ?? [0, 0];
        set(...control);
    });
    reset();
    addEventListener("pagehide", keep);

    return {
        set,
        left: () => ({ white: Math.max(0, Math.round(now("w"))), black: Math.max(0, Math.round(now("b"))) }),
        isOn,
        // A time control chosen in another tab: the clocks start again there and here.
        settingsChanged(before) {
            if (!valid(settings.clock)) settings.clock = [0, 0];
            if (controlName(settings.clock) !== controlName(before.clock ?? [0, 0])) restart();
        },
        gameLoaded() {
            reset();
            const kept = readKept();
            if (kept && kept.key === gameKey() && isOn()) {
                state.left = { w: Number(kept.left.w) || 0, b: Number(kept.left.b) || 0 };
            }
            state.since = performance.now();
            $("clock-warning").textContent = "";
        },
        // The mover's time is counted and its increment added; White's first move is made
        // before either clock runs.
        moved(move) {
            if (!isOn()) return;
            if (page.history().length > 1) {
                state.left[move.color] += increment() - (performance.now() - state.since);
            }
            state.since = performance.now();
        },
        goCommand() {
            if (!isOn()) return null;
            const ms = (c) => Math.max(1, Math.round(now(c)));
            const inc = increment();
            return `go wtime ${ms("w")} btime ${ms("b")} winc ${inc} binc ${inc}`;
        },
        pgnTags() {
            if (!isOn()) return {};
            return {
                TimeControl: `${base() / 1000}+${increment() / 1000}`,
                Level: `clock ${controlName(settings.clock)}`,
            };
        },
        update() {
            if (state.since === null) state.since = performance.now();
            render();
            keep();
        },
    };
}
