// SPDX-License-Identifier: MIT
// Reads an ECO table in the scid.eco format and prints every opening as one
// line of coordinate moves (e2e4 e7e5 g1f3 ...), in the order of the table.
//
//   node eco_to_lines.mjs [scid.eco] > lines.txt
//
// Entry format:  CODE "Name" 1.e4 e5 2.Nf3 ... *
// An entry may run over several lines and always ends with "*" (a PGN
// result also ends it). Lines whose first non-blank character is "#" are
// comments, as are {...} and ";" up to the end of the line. Move numbers
// ("1." and "1...") and annotation marks (!, ?, $n) are dropped; a "(...)"
// variation is ignored.
//
// Each line is replayed with chess.js from the initial position. A SAN move
// must name exactly one legal move, otherwise the entry is skipped and
// counted on stderr; an entry with no moves at all (the start position) is
// skipped as well, since it has nothing to play.

import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { Chess } from 'chess.js';

const ecoPath = process.argv[2] ?? '/usr/share/scid/data/scid.eco';

const ECO_CODE = /^[A-E]\d\d[a-z]?\d?$/;
const RESULTS = new Set(['*', '1-0', '0-1', '1/2-1/2']);

// Splits the file into entries {code, name, sans, lineNo}.
export function parseEntries(src) {
  const entries = [];
  let cur = null;
  let lineNo = 1;
  let atLineStart = true;
  let i = 0;
  const n = src.length;

  const fail = (msg) => {
    throw new Error(`${ecoPath}:${lineNo}: ${msg}`);
  };

  while (i < n) {
    const c = src[i];
    if (c === '\n') {
      lineNo++;
      atLineStart = true;
      i++;
      continue;
    }
    if (c === ' ' || c === '\t' || c === '\r') {
      i++;
      continue;
    }
    if ((c === '#' && atLineStart) || c === ';') {
      while (i < n && src[i] !== '\n') i++;
      continue;
    }
    atLineStart = false;
    if (c === '{') {
      const end = src.indexOf('}', i);
      if (end < 0) fail('unterminated {comment}');
      for (let k = i; k < end; k++) if (src[k] === '\n') lineNo++;
      i = end + 1;
      continue;
    }
    if (c === '(') {
      let depth = 0;
      for (; i < n; i++) {
        if (src[i] === '\n') lineNo++;
        else if (src[i] === '(') depth++;
        else if (src[i] === ')' && --depth === 0) break;
      }
      if (i >= n) fail('unterminated (variation)');
      i++;
      continue;
    }
    if (c === '"') {
      const end = src.indexOf('"', i + 1);
      if (end < 0) fail('unterminated opening name');
      if (!cur || cur.name !== null || cur.sans.length) fail('opening name out of place');
      cur.name = src.slice(i + 1, end);
      i = end + 1;
      continue;
    }

    let j = i;
    while (j < n && !' \t\r\n{};("'.includes(src[j])) j++;
    const tok = src.slice(i, j);
    i = j;

    if (!cur) {
      if (!ECO_CODE.test(tok)) fail(`expected an ECO code, found "${tok}"`);
      cur = { code: tok, name: null, sans: [], lineNo };
      continue;
    }
    if (RESULTS.has(tok)) {
      entries.push(cur);
      cur = null;
      continue;
    }
    // "1.e4", "1...e5", a bare "12." or "3...", NAGs, !? marks.
    const move = tok.replace(/^\d+\.+/, '').replace(/[!?]+$/, '');
    if (move === '' || /^\$\d+$/.test(move)) continue;
    cur.sans.push(move);
  }
  if (cur) fail(`entry ${cur.code} (line ${cur.lineNo}) does not end with "*"`);
  return entries;
}

// The SAN's piece letter, target square and promotion, used to check that
// the move chess.js picked is the only legal one the SAN can mean.
function sanCandidates(chess, san) {
  const s = san.replace(/[+#]+$/, '');
  if (/^(O-O|0-0)$/.test(s) || /^(O-O-O|0-0-0)$/.test(s)) return null;
  const m = /^([KQRBN])?([a-h])?([1-8])?x?([a-h][1-8])(?:=?([QRBNqrbn]))?$/.exec(s);
  if (!m) return null;
  const [, piece = 'P', file, rank, to, promo] = m;
  return chess.moves({ verbose: true }).filter(
    (mv) =>
      mv.piece === piece.toLowerCase() &&
      mv.to === to &&
      (!file || mv.from[0] === file) &&
      (!rank || mv.from[1] === rank) &&
      (mv.promotion ?? '') === (promo ?? '').toLowerCase(),
  );
}

export function replay(sans) {
  const chess = new Chess();
  const out = [];
  for (const san of sans) {
    let mv;
    try {
      mv = chess.move(san, { strict: true });
    } catch {
      // Accept the looser forms (needless origin file or rank, missing "=", ...)
      // only when they leave no doubt which move is meant.
      const cands = sanCandidates(chess, san);
      if (!cands || cands.length !== 1) return { error: `cannot play "${san}"` };
      mv = chess.move({ from: cands[0].from, to: cands[0].to, promotion: cands[0].promotion });
    }
    // chess.js gives the king's from/to squares for castling (e1g1, e8c8).
    out.push(mv.from + mv.to + (mv.promotion ?? ''));
  }
  return { moves: out };
}

// Run as a script (eco_names.mjs imports the reader and the replay).
if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  let entries;
  try {
    entries = parseEntries(readFileSync(ecoPath, 'latin1'));
  } catch (err) {
    process.stderr.write(`eco_to_lines: ${err.message}\n`);
    process.exit(2);
  }
  const lines = [];
  let skippedBad = 0;
  let skippedEmpty = 0;
  for (const e of entries) {
    if (e.sans.length === 0) {
      skippedEmpty++;
      continue;
    }
    const r = replay(e.sans);
    if (r.error) {
      skippedBad++;
      process.stderr.write(`skip ${e.code} "${e.name}" (line ${e.lineNo}): ${r.error}\n`);
      continue;
    }
    lines.push(r.moves.join(' '));
  }

  process.stdout.write(lines.length ? lines.join('\n') + '\n' : '');
  process.stderr.write(
    `eco_to_lines: ${entries.length} entries, ${lines.length} lines written, ` +
      `${skippedBad} skipped as unplayable, ${skippedEmpty} skipped with no moves\n`,
  );
}
