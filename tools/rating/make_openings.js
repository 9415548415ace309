// SPDX-License-Identifier: MIT
// Writes a wide set of start positions for engine matches: lines of random legal moves from the
// initial position, kept when Stockfish at a fixed depth finds them level. Deterministic for a
// given seed and Stockfish.
//
//   node tools/rating/make_openings.js [--count N] [--plies N] [--depth N] [--margin CP] [--seed N]
'use strict'
const path = require('path')
const { spawn } = require('child_process')
const { Chess } = require(path.join(__dirname, '..', '..', 'tests', 'uci_client', 'node_modules', 'chess.js'))

const opt = { count: 500, plies: 8, depth: 12, margin: 50, seed: 1 }
const args = process.argv.slice(2)
for (let i = 0; i < args.length; i++) {
  const k = args[i].replace(/^--/, '')
  if (!(k in opt)) throw new Error(`unknown argument ${args[i]}`)
  opt[k] = Number(args[++i])
}
// A small seeded generator (mulberry32), so that the file can be made again.
let state = opt.seed >>> 0
function random () {
  state = (state + 0x6D2B79F5) >>> 0
  let t = state
  t = Math.imul(t ^ (t >>> 15), t | 1)
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61)
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296
}
function candidate () {
  for (;;) {
    const game = new Chess()
    const line = []
    for (let p = 0; p < opt.plies && !game.isGameOver(); p++) {
      const moves = game.moves()
      const m = moves[Math.floor(random() * moves.length)]
      line.push(m)
      game.move(m)
    }
    if (!game.isGameOver() && !game.inCheck()) return { fen: game.fen(), line }
  }
}
const sf = spawn(process.env.STOCKFISH || '/usr/games/stockfish', [], { stdio: ['pipe', 'pipe', 'inherit'] })
let buffer = ''
let waiting = null
sf.stdout.on('data', d => {
  buffer += d
  let i
  while ((i = buffer.indexOf('\n')) >= 0) {
    const line = buffer.slice(0, i)
    buffer = buffer.slice(i + 1)
    if (waiting) waiting(line)
  }
})
function ask (fen) {
  return new Promise(resolve => {
    let score = null
    waiting = line => {
      const m = line.match(/ score (cp|mate) (-?\d+)/)
      if (m) score = m[1] === 'cp' ? Number(m[2]) : 100000
      if (line.startsWith('bestmove')) { waiting = null; resolve(score) }
    }
    sf.stdin.write(`position fen ${fen}\ngo depth ${opt.depth}\n`)
  })
}
async function main () {
  sf.stdin.write('uci\nsetoption name Threads value 1\nsetoption name Hash value 16\nisready\n')
  const seen = new Set()
  const out = []
  while (out.length < opt.count) {
    const c = candidate()
    const key = c.fen.split(' ').slice(0, 4).join(' ')
    if (seen.has(key)) continue
    seen.add(key)
    const score = await ask(c.fen)
    if (score === null || Math.abs(score) > opt.margin) continue
    // Scores are the side to move's; written for White.
    const white = c.fen.split(' ')[1] === 'w' ? score : -score
    out.push(`${c.fen} ; ${c.line.join(' ')} (${(white / 100).toFixed(2)})`)
  }
  sf.stdin.write('quit\n')
  console.log(`# ${opt.count} start positions: ${opt.plies} random legal plies from the initial position, kept when`)
  console.log(`# Stockfish at depth ${opt.depth} scores them within ${opt.margin} cp (its view in pawns, for White).`)
  console.log(`# Made by: node tools/rating/make_openings.js --count ${opt.count} --plies ${opt.plies} --depth ${opt.depth} --margin ${opt.margin} --seed ${opt.seed}`)
  for (const l of out) console.log(l)
}
main()
