// SPDX-License-Identifier: MIT
// The page's reading of FEN set-ups (build-web/site/rules.js, run here in Node) against the
// engine's (orza-perft, whose reader is the engine's): each position in the table is refused by
// both or taken by both, and where taken, chess.js from the page's corrected FEN finds the same
// moves as the engine from the text as given (the moves at depth 1, the counts at depth 3).
//   node tests/web/set_ups.mjs [PERFT] [SITE]      (default build/orza-perft, build-web/site)
import { spawnSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const perft = path.resolve(process.argv[2] ?? path.join(root, "build/orza-perft"));
const site = path.resolve(process.argv[3] ?? path.join(root, "build-web/site"));
const { checkFen } = await import(pathToFileURL(path.join(site, "rules.js")).href);
const { Chess } = await import(pathToFileURL(path.join(site, "vendor/chess.js/chess.js")).href);

const positions = [
    // taken as they are
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1",
    // corrected: castling rights without their king or rook, en passant squares no pawn passed,
    // the clocks, missing or extra fields, runs of empty squares written apart
    "4k3/8/8/8/8/8/4P3/4K3 w KQkq - 0 1",
    "r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1",
    "r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1",
    "1r2k2r/8/8/8/8/8/8/R3K1R1 b KQkq - 0 1",
    "4k3/8/8/3pP3/8/8/8/4K3 w - c6 0 1",
    "4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1",
    "4k3/8/8/3pP3/8/8/8/4K3 w - e4 0 1",
    "4k3/8/3p4/4P3/8/8/8/4K3 w - d6 0 1",
    "4k3/8/8/8/8/8/8/4K2R w KKK - -5 0",
    "4k3/8/8/8/8/8/8/4K2R w K - 5000 7",
    "4k3/8/8/8/8/8/8/4K2R w K -",
    "4k3/8/8/8/8/8/8/4K2R w K - 3",
    "4k3/8/8/8/8/8/8/4K2R w K - 0 1 extra",
    "4k3/8/8/8/8/8/8/4K2R w K - +3 +9",
    "4k3/8/8/8/8/44/8/4K2R w K - 0 1",
    // refused
    "4k3/8/8/8/8/8/4r3/4K3 b - - 0 1",
    "4k3/pppppppp/pppppppp/8/8/8/8/4K3 w - - 0 1",
    "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",
    "8/8/8/8/8/8/8/4K3 w - - 0 1",
    "4k2P/8/8/8/8/8/8/4K3 w - - 0 1",
    "4k3/8/8/8/8/8/8/p3K3 b - - 0 1",
    "4k3/8/8/8/8/8/8/4K3 w -K - 0 1",
    "4k3/8/8/8/8/8/8/4K3 w KX - 0 1",
    "4k3/8/8/8/8/8/8/4K3 x - - 0 1",
    "4k3/8/8/8/8/8/8/4K3 W - - 0 1",
    "4k3/8/8/8/8/8/4K3 w - - 0 1",
    "4k3/8/8/8/8/8/8/8/4K3 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K4 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K2 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K2X w - - 0 1",
    "4k3/8/8/8/8/8/8/4K3 w - e9 0 1",
    "4k3/8/8/8/8/8/8/4K3 w - - x 1",
    "4k3/8/8/8/8/8/8/4K3 w - - 0 1.5",
    "4k3/8/8/8/8/8/8/4K03 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K3 w",
];

let failures = 0;
let checks = 0;
function check(ok, what) {
    checks++;
    if (!ok) {
        failures++;
        console.log(`FAIL: ${what}`);
    }
    return ok;
}

function engine(fen, depth, divide) {
    const run = spawnSync(perft, [fen, String(depth), ...(divide ? ["divide"] : [])], { encoding: "utf8" });
    if (run.error) throw run.error;
    if (run.status !== 0) return null;
    const moves = [...run.stdout.matchAll(/^([a-h][1-8][a-h][1-8][qrbn]?): /gm)].map((m) => m[1]).sort();
    return { moves, nodes: Number(/Nodes: (\d+)/.exec(run.stdout)?.[1]) };
}

let taken = 0;
let corrected = 0;
for (const fen of positions) {
    const page = checkFen(fen);
    const ours = engine(fen, 1, true);
    if (!check(Boolean(ours) === !page.error, `${fen}: the engine ${ours ? "takes" : "refuses"} it, the page ${page.error ? `refuses it (${page.error})` : "takes it"}`)) continue;
    if (!ours) continue;
    taken++;
    if (page.notes.length) corrected++;
    const chess = new Chess(page.fen);
    const moves = chess.moves({ verbose: true }).map((m) => m.lan).sort();
    check(JSON.stringify(moves) === JSON.stringify(ours.moves), `${fen} (${page.fen}): chess.js ${moves}, the engine ${ours.moves}`);
    const deep = engine(fen, 3, false);
    check(chess.perft(3) === deep.nodes, `${fen}: chess.js counts ${chess.perft(3)} at depth 3, the engine ${deep.nodes}`);
    check(/^\S+ [wb] (-|K?Q?k?q?) (-|[a-h][36]) \d+ \d+$/.test(page.fen), `${fen}: the page's FEN ${page.fen}`);
}
console.log(`${positions.length} positions: ${taken} taken (${corrected} of them corrected), ${positions.length - taken} refused`);
console.log(`set-ups: ${checks - failures} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
