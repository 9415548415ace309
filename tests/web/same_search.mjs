// SPDX-License-Identifier: MIT
// The page's engine (build-web/site/orza-web.js, run here in Node) and build/orza search the same
// positions to depth 4, at three playing levels and as the page's full strength plays (the modern
// search on the page's table, ENGINE_HASH of rules.js, one thread) through UCI; their "info
// depth" lines (less time and nps, which depend on the machine) and bestmove lines must be the
// same, node counts included. Then the page's engine, given Threads 4, still searches on one
// thread (a thread would abort it).
//   node tests/web/same_search.mjs [ENGINE] [SITE]    (default build/orza, build-web/site)
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const engine = path.resolve(process.argv[2] ?? path.join(root, "build/orza"));
const site = path.resolve(process.argv[3] ?? path.join(root, "build-web/site"));

// The start position after five book moves (the book switched off), a middlegame full of
// tactics, and a rook endgame; each after "ucinewgame", as a GUI starts a game.
const positions = [
    "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5",
    "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
];
const session = ["setoption name OwnBook value false"];
for (const p of positions) session.push("ucinewgame", p, "go depth 4");
// The playing levels too: one that errs among its lines, one bounded by depth, one by nodes
// (levels that the clock does not bound, so that both answer the same).
const levels = [1200, 1490, 1610];
session.push("setoption name UCI_LimitStrength value true");
for (const elo of levels)
    for (const p of positions)
        session.push(`setoption name UCI_Elo value ${elo}`, "ucinewgame", p, "go wtime 600000 btime 600000");
// The page's full strength: its table turns the modern search on, which reaches depth 10 where
// the classic search stops at 4 or 5 in the same time.
const hash = /ENGINE_HASH = `([^`$]*)\$\{ENGINE_HASH_MB\}`/.exec(readFileSync(path.join(root, "web/site/rules.js"), "utf8"));
const hashMb = /ENGINE_HASH_MB = (\d+);/.exec(readFileSync(path.join(root, "web/site/rules.js"), "utf8"))?.[1];
if (!hash || !hashMb) throw new Error("web/site/rules.js: no ENGINE_HASH");
session.push("setoption name UCI_LimitStrength value false", `${hash[1]}${hashMb}`);
for (const p of positions) session.push("ucinewgame", p, "go depth 10");
const labels = [
    ...positions.map(() => ""),
    ...levels.flatMap((elo) => positions.map(() => `level ${elo}, `)),
    ...positions.map(() => `Hash ${hashMb}, `),
];
const searches = labels.length;

// What both engines must agree on: the lines of the search, without the clock's fields.
function searchLines(lines) {
    return lines
        .filter((l) => l.startsWith("info depth") || l.startsWith("bestmove"))
        .map((l) => l.replace(/ time \d+/, "").replace(/ nps \d+/, ""));
}

function runNative() {
    // No "quit": one waiting behind a search would end it; the end of input lets every search
    // finish.
    const input = ["uci", ...session].join("\n") + "\n";
    const run = spawnSync(engine, [], { input, cwd: root, encoding: "utf8", timeout: 60000 });
    if (run.error || run.status !== 0) {
        throw new Error(
            `${engine} failed: ${run.error ?? `exit status ${run.status}`}\n${run.stderr}`,
        );
    }
    return searchLines(run.stdout.split("\n"));
}

async function runWasm(lines = session, out = []) {
    const require = createRequire(import.meta.url);
    const OrzaEngine = require(path.join(site, "orza-web.js"));
    // Node's fetch cannot read a file path, so the module gets its bytes handed to it.
    const module = await OrzaEngine({
        wasmBinary: readFileSync(path.join(site, "orza-web.wasm")),
        locateFile: (file) => path.join(site, file),
        print: (line) => out.push(line),
        printErr: (line) => out.push(`stderr: ${line}`),
    });
    module._orza_web_start();
    for (const line of lines) module.ccall("orza_web_line", "number", ["string"], [line]);
    const errors = out.filter((l) => l.startsWith("stderr: "));
    if (errors.length) throw new Error(`the page's engine wrote errors:\n${errors.join("\n")}`);
    return searchLines(out);
}

const expected = runNative();
const got = await runWasm();
let failed = 0;
const bestmoves = expected.filter((l) => l.startsWith("bestmove"));
if (bestmoves.length !== searches) {
    console.log(`FAIL: ${engine} gave ${bestmoves.length} bestmove lines for ${searches} searches`);
    failed++;
}
for (let i = 0; i < Math.max(expected.length, got.length); i++) {
    if (expected[i] !== got[i]) {
        console.log(`FAIL: line ${i + 1} differs\n  ${engine}: ${expected[i]}\n  web:  ${got[i]}`);
        failed++;
    }
}
// One summary line a position: depth 4's node count and the move.
let at = 0;
Array.from({ length: searches }, (_, k) => positions[k % positions.length]).forEach((p, i) => {
    const end = got.findIndex((l, k) => k >= at && l.startsWith("bestmove"));
    const last =
        got
            .slice(at, end)
            .filter((l) => l.startsWith("info depth"))
            .pop() ?? "";
    const nodes = / nodes (\d+)/.exec(last)?.[1];
    console.log(
        `${labels[i]}position ${(i % positions.length) + 1}: ${got[end]}, ${nodes} nodes at depth ` +
            `${/depth (\d+)/.exec(last)?.[1]} (${p.slice(9)})`,
    );
    at = end + 1;
});
// Threads above 1 in the page's engine: one thread, a move, no abort.
{
    const out = [];
    const lines = ["setoption name OwnBook value false", `${hash[1]}${hashMb}`, "setoption name Threads value 4"];
    let threaded = [];
    try {
        threaded = await runWasm([...lines, positions[1], "go depth 8"], out);
    } catch (error) {
        out.push(String(error));
    }
    if (!threaded.some((l) => l.startsWith("bestmove "))) {
        console.log(`FAIL: the page's engine at Threads 4 gave no move:\n${out.join("\n")}`);
        failed++;
    } else {
        console.log(`Threads 4 in the page's engine: ${threaded.at(-1)}`);
    }
}
if (failed) {
    console.log(`same search: FAIL (${failed} differences)`);
    process.exit(1);
}
console.log(`same search: PASS (${got.length} lines the same as ${path.relative(root, engine)})`);
