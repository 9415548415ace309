// SPDX-License-Identifier: MIT
// Games of ORZA's levels where a weak level must still win: against a weak random-but-greedy
// player (it takes the most valuable piece it can, else plays a random move), or from won
// endings (king and queen or more against a bare king), with chess.js keeping the rules. For
// each game it tells how it ended and the material then, and counts the draws ORZA gave away
// while far ahead, and how often ORZA's moves go straight back (a piece other than the king
// returning by a quiet move to the square it left on its side's last move).
//
//   node weak_games.js greedy  --engine ORZA --elo 800 [--games 60] [--seed 1] [--plies 400]
//   node weak_games.js endings --engine ORZA --elo 1230 [--fens FILE] [--defender greedy|orza]
//   node weak_games.js shuffle --engine ORZA --elo 930 [--against 1200] [--openings EPD] [--games 40]
//     (ORZA at one level against another, from the openings, each played with both colours)
//
// An --elo of 0 plays ORZA at full strength. Each ORZA answer comes from "go wtime W btime B"
// with both clocks at --clock milliseconds (default 10000), a fresh "ucinewgame" a game.
'use strict'

const { spawn } = require('child_process')
const fs = require('fs')
const path = require('path')
const { Chess } = require('chess.js')

const VALUE = { p: 1, n: 3, b: 3, r: 5, q: 9, k: 0 }

function parseArgs(argv) {
  const o = { mode: argv[0], engine: 'build/orza', elo: 800, games: 60, seed: 1, plies: 400, clock: 10000,
    fens: null, defender: 'orza', start: null, openings: null, against: 1200 }
  for (let i = 1; i < argv.length; i++) {
    const k = argv[i].replace(/^--/, '')
    o[k] = ['engine', 'fens', 'defender', 'start', 'openings'].includes(k) ? argv[++i] : Number(argv[++i])
  }
  return o
}

// A small seeded generator (mulberry32), so that the greedy player's games can be played again.
function generator(seed) {
  let a = seed >>> 0
  return () => {
    a = (a + 0x6d2b79f5) >>> 0
    let t = a
    t = Math.imul(t ^ (t >>> 15), t | 1)
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61)
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296
  }
}

class Engine {
  constructor(enginePath, elo) {
    this.proc = spawn(path.resolve(enginePath), [], { stdio: ['pipe', 'pipe', 'inherit'], cwd: '/tmp' })
    this.buffer = ''
    this.waiters = []
    this.lines = []
    this.proc.stdout.on('data', (d) => {
      this.buffer += d.toString()
      let at
      while ((at = this.buffer.indexOf('\n')) >= 0) {
        const line = this.buffer.slice(0, at).trim()
        this.buffer = this.buffer.slice(at + 1)
        this.lines.push(line)
        const w = this.waiters[0]
        if (w && w.test(line)) {
          this.waiters.shift()
          w.resolve(this.lines)
          this.lines = []
        }
      }
    })
    this.elo = elo
  }
  send(line) { this.proc.stdin.write(line + '\n') }
  until(test) { return new Promise((resolve) => this.waiters.push({ test, resolve })) }
  async start() {
    this.send('uci')
    await this.until((l) => l === 'uciok')
    if (this.elo > 0) {
      this.send('setoption name UCI_LimitStrength value true')
      this.send(`setoption name UCI_Elo value ${this.elo}`)
    }
    this.send('isready')
    await this.until((l) => l === 'readyok')
  }
  async newGame() {
    this.send('ucinewgame')
    this.send('isready')
    await this.until((l) => l === 'readyok')
  }
  async move(startFen, moves, clock) {
    this.send(`position ${startFen ? 'fen ' + startFen : 'startpos'}${moves.length ? ' moves ' + moves.join(' ') : ''}`)
    this.send(`go wtime ${clock} btime ${clock}`)
    const lines = await this.until((l) => l.startsWith('bestmove '))
    const move = lines[lines.length - 1].split(/\s+/)[1]
    if (move === '0000') throw new Error(`no move for ${startFen} moves ${moves.join(' ')}:\n${lines.join('\n')}`)
    return move
  }
  quit() { this.send('quit') }
}

function greedyMove(chess, random) {
  const moves = chess.moves({ verbose: true })
  const best = Math.max(...moves.map((m) => (m.captured ? VALUE[m.captured] : 0) + (m.promotion ? VALUE[m.promotion] - 1 : 0)))
  const pool = moves.filter((m) => (m.captured ? VALUE[m.captured] : 0) + (m.promotion ? VALUE[m.promotion] - 1 : 0) === best)
  const m = pool[Math.floor(random() * pool.length)]
  return m.from + m.to + (m.promotion || '')
}

function material(chess, color) {
  let sum = 0
  for (const row of chess.board()) for (const sq of row) if (sq) sum += (sq.color === color ? 1 : -1) * VALUE[sq.type]
  return sum
}

function ending(chess) {
  if (chess.isCheckmate()) return 'mate'
  if (chess.isStalemate()) return 'stalemate'
  if (chess.isThreefoldRepetition()) return 'repetition'
  if (chess.isDrawByFiftyMoves()) return 'fifty moves'
  if (chess.isInsufficientMaterial()) return 'insufficient material'
  return null
}

// One game: white and black are 'orza' (the engine given), 'defender' (ORZA at full strength) or
// 'greedy'. Returns how it ended, from ORZA's side (the first engine), and its straight-back moves.
async function playGame(players, startFen, plies, clock, random, orzaColor) {
  const chess = new Chess(startFen || undefined)
  const moves = []
  const last = { w: null, b: null }
  const back = { w: [0, 0], b: [0, 0] }  // [straight back, non-king moves] in the first 40 plies
  for (let ply = 0; ply < plies; ply++) {
    const why = ending(chess)
    if (why) return { why, chess, moves, back }
    const side = chess.turn()
    const p = players[side]
    const text = p === 'greedy' ? greedyMove(chess, random) : await p.move(startFen, moves, clock)
    const made = chess.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] })
    if (ply < 40 && made.piece !== 'k') {
      back[side][1]++
      const l = last[side]
      if (l && !made.captured && l.from === made.to && l.to === made.from && !made.promotion) {
        back[side][0]++
        if (process.env.SHOW_BACK && p !== 'greedy') console.log(`straight back: ${startFen} moves ${moves.join(' ')} -> ${text}`)
      }
    }
    last[side] = made
    moves.push(text)
  }
  return { why: ending(chess) || 'ply limit', chess, moves, back }
}

async function main() {
  const o = parseArgs(process.argv.slice(2))
  const random = generator(o.seed)
  const orza = new Engine(o.engine, o.elo)
  await orza.start()
  const rows = []
  if (o.mode === 'greedy' || o.mode === 'shuffle') {
    const other = o.mode === 'shuffle' ? new Engine(o.engine, o.against) : 'greedy'
    const openings = o.openings ? fs.readFileSync(o.openings, 'utf8').split('\n').map((l) => l.trim())
      .filter((l) => l && !l.startsWith('#')).map((l) => l.split(/\s+/).slice(0, 4).join(' ') + ' 0 1') : [o.start]
    if (other !== 'greedy') await other.start()
    const tally = {}
    let farDraws = 0, back = [0, 0], otherBack = [0, 0]
    for (let g = 0; g < o.games; g++) {
      const orzaColor = g % 2 === 0 ? 'w' : 'b'
      await orza.newGame()
      if (other !== 'greedy') await other.newGame()
      const players = orzaColor === 'w' ? { w: orza, b: other } : { w: other, b: orza }
      const r = await playGame(players, openings[Math.floor(g / 2) % openings.length], o.plies, o.clock, random, orzaColor)
      const lead = material(r.chess, orzaColor)
      const loser = r.chess.turn()
      const result = r.why === 'mate' ? (loser === orzaColor ? 'loss' : 'win') : 'draw'
      tally[result + ' by ' + r.why] = (tally[result + ' by ' + r.why] || 0) + 1
      if (result === 'draw' && lead >= 9) farDraws++
      back = [back[0] + r.back[orzaColor][0], back[1] + r.back[orzaColor][1]]
      const oc = orzaColor === 'w' ? 'b' : 'w'
      otherBack = [otherBack[0] + r.back[oc][0], otherBack[1] + r.back[oc][1]]
      rows.push(`game ${g + 1}: ORZA ${orzaColor === 'w' ? 'White' : 'Black'}, ${result} by ${r.why} after ${r.moves.length} plies, ORZA's material lead ${lead}`)
    }
    if (other !== 'greedy') other.quit()
    console.log(rows.join('\n'))
    console.log(`ORZA ${o.elo || 'full'} against ${o.mode === 'shuffle' ? 'ORZA ' + (o.against || 'full') : 'the greedy player'}: ${o.games} games`)
    for (const [k, v] of Object.entries(tally).sort()) console.log(`  ${k}: ${v}`)
    console.log(`  draws with ORZA a queen (9 points) or more ahead: ${farDraws}`)
    console.log(`  straight back in the first 40 plies: ORZA ${back[0]} of ${back[1]} non-king moves (${(100 * back[0] / Math.max(1, back[1])).toFixed(1)} %), ` +
      `its opponent ${otherBack[0]} of ${otherBack[1]} (${(100 * otherBack[0] / Math.max(1, otherBack[1])).toFixed(1)} %)`)
  } else if (o.mode === 'endings') {
    const fens = fs.readFileSync(o.fens, 'utf8').split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#'))
    const defender = o.defender === 'greedy' ? 'greedy' : new Engine(o.engine, 0)
    if (defender !== 'greedy') await defender.start()
    let won = 0
    for (const fen of fens) {
      await orza.newGame()
      if (defender !== 'greedy') await defender.newGame()
      const orzaColor = fen.split(' ')[1]
      const players = orzaColor === 'w' ? { w: orza, b: defender } : { w: defender, b: orza }
      const r = await playGame(players, fen, o.plies, o.clock, random, orzaColor)
      const result = r.why === 'mate' ? (r.chess.turn() === orzaColor ? 'lost' : 'mated') : r.why
      if (result === 'mated') won++
      console.log(`| ${fen} | ${result} | ${Math.ceil(r.moves.length / 2)} |`)
      if (o.verbose) console.log(r.moves.join(" "))
    }
    if (defender !== 'greedy') defender.quit()
    console.log(`ORZA ${o.elo || 'full'}: mated in ${won} of ${fens.length}`)
  }
  orza.quit()
}

main().catch((e) => {
  console.error(e)
  process.exit(1)
})
