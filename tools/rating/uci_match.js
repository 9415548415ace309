// SPDX-License-Identifier: MIT
// A quick match between two UCI engines (or one engine under two sets of options) with no GUI:
// the openings of openings.epd, each played with both colours, on a clock with an increment,
// every move checked by chess.js. For measurements the GUI matches cannot make, such as ORZA's
// modern search against its classic one (XBoard sets Hash for both sides alike).
//
//   node tools/rating/uci_match.js [--engine PATH] [--first NAME=VALUE,...] [--second ...]
//        [--second-engine PATH] [--games N] [--tc MS] [--inc MS] [-j N] [--max-plies N]
//        [--time-losses-allowed] [--openings FILE]
//
// --openings reads another file of start positions: openings-wide.epd has a thousand, for
// matches of many games (the 22 of openings.epd repeat after 44 games).
//
// Needs the modules of tests/uci_client (npm ci there). Prints each game and the score of the
// first player with its Elo difference and a 95 % interval. Exits 1 on a fault: a loss on time,
// an illegal move, an engine that hung or ended during a game or at quit with a status other than 0,
// or wrote to standard error (a sanitizer's report among them). --time-losses-allowed counts a
// loss on time as a loss only, for engines built with a sanitizer, whose pace is not theirs.
'use strict'

const fs = require('fs')
const os = require('os')
const path = require('path')
const { spawn } = require('child_process')
const repo = path.resolve(__dirname, '..', '..')
const { Chess } = require(path.join(repo, 'tests', 'uci_client', 'node_modules', 'chess.js'))

const args = process.argv.slice(2)
const opt = { engine: path.join(repo, 'build', 'orza'), first: '', second: '', games: 10, tc: 5000, inc: 50, j: 5,
  maxPlies: 300 }
for (let i = 0; i < args.length; i++) {
  const a = args[i]
  if (a === '--engine') opt.engine = args[++i]
  else if (a === '--second-engine') opt.secondEngine = args[++i]
  else if (a === '--first') opt.first = args[++i]
  else if (a === '--second') opt.second = args[++i]
  else if (a === '--games') opt.games = Number(args[++i])
  else if (a === '--tc') opt.tc = Number(args[++i])
  else if (a === '--inc') opt.inc = Number(args[++i])
  else if (a === '-j') opt.j = Number(args[++i])
  else if (a === '--max-plies') opt.maxPlies = Number(args[++i])
  else if (a === '--time-losses-allowed') opt.timeLossesAllowed = true
  else if (a === '--openings') opt.openings = args[++i]
  else throw new Error(`unknown argument ${a}`)
}
// The engines run in folders of their own: their paths are taken from here.
opt.engine = path.resolve(opt.engine)
if (opt.secondEngine) opt.secondEngine = path.resolve(opt.secondEngine)

const openings = fs.readFileSync(opt.openings || path.join(__dirname, 'openings.epd'), 'utf8').split('\n')
  .filter((l) => l && !l.startsWith('#')).map((l) => l.split(';')[0].trim())

// One engine process: lines in, a promise for the next line that matches.
function startEngine(command, options) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'orza-match-'))
  const proc = spawn(command, [], { cwd: work, stdio: ['pipe', 'pipe', 'pipe'] })
  let buffer = ''
  let waiting = null
  const lines = []
  let exited = null
  const ended = new Promise((resolve) => proc.on('exit', (code, signal) => {
    exited = `the engine ended (${signal ?? `status ${code}`})`
    if (waiting) { const w = waiting; waiting = null; w.resolve(exited) }
    resolve(signal ? 1 : code)
  }))
  let stderr = ''
  proc.stderr.on('data', (d) => { stderr += d })
  proc.stdin.on('error', () => {})
  proc.stdout.on('data', (d) => {
    buffer += d
    let k
    while ((k = buffer.indexOf('\n')) >= 0) {
      const line = buffer.slice(0, k).trim()
      buffer = buffer.slice(k + 1)
      if (waiting && waiting.re.test(line)) {
        const w = waiting
        waiting = null
        w.resolve(line)
      } else if (!waiting) {
        lines.push(line)
      }
    }
  })
  const send = (text) => { if (!exited) proc.stdin.write(text + '\n') }
  // The next line that matches re (the lines before it are dropped), or the note that the
  // engine ended.
  const until = (re) => new Promise((resolve) => {
    while (lines.length) {
      const l = lines.shift()
      if (re.test(l)) return resolve(l)
    }
    if (exited) return resolve(exited)
    waiting = { re, resolve }
  })
  const engine = { proc, send, until, work, ended, stderr: () => stderr }
  return (async () => {
    send('uci'); await until(/^uciok/)
    for (const o of options.split(',').filter(Boolean)) {
      const [name, value] = o.split('=')
      send(`setoption name ${name} value ${value}`)
    }
    send('isready'); await until(/^readyok/)
    return engine
  })()
}

// Ends the engine: its exit status once it has quit (killed after 5 s), and what it wrote to
// standard error.
async function stopEngine(e) {
  e.send('quit')
  const timer = setTimeout(() => { try { e.proc.kill() } catch (_) {} }, 5000)
  const status = await e.ended
  clearTimeout(timer)
  fs.rmSync(e.work, { recursive: true, force: true })
  return { status, stderr: e.stderr().trim() }
}

// One game: firstWhite says who has White; returns the first player's score (1, 0.5, 0).
async function playGame(index, fen, firstWhite) {
  const first = await startEngine(opt.engine, opt.first)
  const second = await startEngine(opt.secondEngine || opt.engine, opt.second)
  const chess = new Chess(fen)
  const moves = []
  const clock = { w: opt.tc, b: opt.tc }
  let result = null
  let reason = ''
  for (const e of [first, second]) { e.send('ucinewgame'); e.send('isready'); await e.until(/^readyok/) }
  while (!result) {
    if (chess.isGameOver()) {
      reason = chess.isCheckmate() ? 'mate' : 'draw by rule'
      result = chess.isCheckmate() ? (chess.turn() === 'w' ? '0-1' : '1-0') : '1/2-1/2'
      break
    }
    if (moves.length >= opt.maxPlies) { result = '1/2-1/2'; reason = 'plies'; break }
    const side = chess.turn()
    const mover = (side === 'w') === firstWhite ? first : second
    mover.send(`position fen ${fen}${moves.length ? ' moves ' + moves.join(' ') : ''}`)
    const started = Date.now()
    mover.send(`go wtime ${clock.w} btime ${clock.b} winc ${opt.inc} binc ${opt.inc}`)
    // An engine that has not answered 10 s after its clock ran out hangs.
    let timer
    const line = await Promise.race([mover.until(/^bestmove|^the engine ended/), new Promise((resolve) => {
      timer = setTimeout(() => resolve('no answer 10 s after its time ran out'), clock[side] + 10000)
    })])
    clearTimeout(timer)
    if (!line.startsWith('bestmove')) { result = side === 'w' ? '0-1' : '1-0'; reason = `crash: ${line}`; break }
    const spent = Date.now() - started
    clock[side] -= spent
    if (clock[side] < 0) { result = side === 'w' ? '0-1' : '1-0'; reason = 'time'; break }
    clock[side] += opt.inc
    const text = line.split(/\s+/)[1]
    let made = null
    try {
      made = chess.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] })
    } catch (_) { made = null }
    if (!made) { result = side === 'w' ? '0-1' : '1-0'; reason = `illegal ${text}`; break }
    moves.push(text)
  }
  for (const [who, e] of [['first', first], ['second', second]]) {
    const end = await stopEngine(e)
    if (end.stderr) console.log(`game ${index + 1}: the ${who} engine wrote to standard error:\n${end.stderr}`)
    if (end.status !== 0) console.log(`game ${index + 1}: the ${who} engine ended with status ${end.status}`)
    if ((end.stderr || end.status !== 0) && !reason.startsWith('crash')) reason += ', engine fault'
  }
  const whiteScore = result === '1-0' ? 1 : result === '0-1' ? 0 : 0.5
  const score = firstWhite ? whiteScore : 1 - whiteScore
  console.log(`game ${index + 1}: first ${firstWhite ? 'white' : 'black'}, ${result} (${reason}, ${moves.length} plies)`)
  return { score, reason }
}

async function main() {
  const jobs = []
  for (let g = 0; g < opt.games; g++) jobs.push([g, openings[Math.floor(g / 2) % openings.length], g % 2 === 0])
  const results = []
  let next = 0
  const worker = async () => {
    while (next < jobs.length) { const job = jobs[next++]; results.push(await playGame(...job)) }
  }
  await Promise.all(Array.from({ length: Math.min(opt.j, jobs.length) }, worker))
  const n = results.length
  const total = results.reduce((a, r) => a + r.score, 0)
  const mean = total / n
  const sd = Math.sqrt(results.reduce((a, r) => a + (r.score - mean) ** 2, 0) / n / n)
  const elo = (p) => (p <= 0 ? -Infinity : p >= 1 ? Infinity : -400 * Math.log10(1 / p - 1))
  const faults = results.filter((r) =>
    (r.reason === 'time' && !opt.timeLossesAllowed) || /^illegal|^crash|engine fault$/.test(r.reason)).length
  console.log(`first: ${total} / ${n} (${(100 * mean).toFixed(1)} %), Elo ${elo(mean).toFixed(0)} ` +
    `[${elo(mean - 1.96 * sd).toFixed(0)}, ${elo(mean + 1.96 * sd).toFixed(0)}], faults ${faults}`)
  process.exit(faults ? 1 : 0)
}

main()
