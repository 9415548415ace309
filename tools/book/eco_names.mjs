// SPDX-License-Identifier: MIT
// Writes the opening names of an ECO table in the scid.eco format, by position, for the
// browser page (web/site/openings.txt; see BOOK-LICENSE.md for their licence):
//
//   node eco_names.mjs [scid.eco] > ../../web/site/openings.txt
//
// One line per position reached by an entry's last move: the position's key, a tab, the ECO
// code (its first three characters, as play sites show it), a blank and the name. The key is
// positionKey() below of the FEN's first four fields (placement, side to move, castling, en
// passant as chess.js 1.4.0 writes them); the page computes the same key for each position of
// its game. A position reached by several entries keeps the first entry's name (table order).

import { readFileSync } from 'node:fs';
import { Chess } from 'chess.js';
import { parseEntries, replay } from './eco_to_lines.mjs';

// 53 bits of two mixed 32-bit hashes, in base 36: a position's key (the page has its copy).
export function positionKey(fen) {
  const text = fen.split(' ').slice(0, 4).join(' ');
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

const ecoPath = process.argv[2] ?? '/usr/share/scid/data/scid.eco';
const entries = parseEntries(readFileSync(ecoPath, 'latin1'));
const names = new Map();
const seen = new Map();
let collisions = 0;
for (const e of entries) {
  if (e.sans.length === 0) continue;
  const r = replay(e.sans);
  if (r.error) continue;
  const chess = new Chess();
  for (const m of r.moves) chess.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] });
  const position = chess.fen().split(' ').slice(0, 4).join(' ');
  const key = positionKey(position);
  if (seen.has(key) && seen.get(key) !== position) collisions++;
  if (names.has(key)) continue;
  seen.set(key, position);
  names.set(key, `${e.code.slice(0, 3)} ${e.name}`);
}
if (collisions) {
  process.stderr.write(`eco_names: ${collisions} keys shared by different positions\n`);
  process.exit(1);
}
process.stdout.write([...names].map(([k, n]) => `${k}\t${n}\n`).join(''));
process.stderr.write(`eco_names: ${names.size} positions named from ${entries.length} entries\n`);
