// SPDX-License-Identifier: MIT
// Plays games against the ORZA engine through the node-uci library, with chess.js keeping the
// rules, and fails on anything a UCI GUI would not accept: an illegal or missing best move, a
// line that is no UCI answer, an "info string Illegal ..." reply, output on standard error, a
// search that overruns its clock or hangs, a "ponder" move that is not legal after the best
// move, or an exit status other than 0. Three games and an analysis, each with an engine of its
// own:
//   clock    the engine on a clock of 10 s and 100 ms a move;
//   nodes    every search limited by "go nodes" (and repeated now and then, which must give the
//            same move and lines);
//   ponder   the client ponders like a GUI: after each engine move "bestmove M ponder P" it
//            sends P with "go ponder", then "ponderhit" when it plays P, or "stop" and a new
//            search when it plays another move;
//   multipv  an analysis as GUIs run one, with UCI_AnalyseMode and MultiPV 3: the positions of
//            an opening from the book's start, each with "go infinite" ended by "stop", then
//            searches to a fixed depth; every iteration must give its lines numbered 1 to 3
//            (as many as the position has moves), each legal, with first moves of their own,
//            and bestmove the move of the last line 1 (or of the line after it, which names
//            the move answered).
//
//   node play_game.js [ENGINE] [--seed N] [--book FILE|none] [--games clock,nodes,ponder,multipv]
//                     [--option NAME=VALUE ...]
//
// Each --option is set after OwnBook, before the first game (Hash=16 plays the modern search).
//
// ENGINE defaults to $ORZA_ENGINE when set, else build/orza of this checkout (what "npm test"
// plays). The engine runs in a fresh directory holding a copy of the checkout's book.txt, as it
// would beside a GUI.
'use strict'

const fs = require('fs')
const os = require('os')
const path = require('path')
const { Engine } = require('node-uci')
const { Chess } = require('chess.js')

const repo = path.resolve(__dirname, '..', '..')
const args = process.argv.slice(2)
let enginePath = process.env.ORZA_ENGINE ? path.resolve(process.env.ORZA_ENGINE) : path.join(repo, 'build', 'orza')
let seed = 20261222
let book = path.join(repo, 'book.txt')
let games = ['clock', 'nodes', 'ponder', 'multipv']
const options = []
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--seed') seed = Number(args[++i])
  else if (args[i] === '--book') book = args[++i]
  else if (args[i] === '--games') games = args[++i].split(',')
  else if (args[i] === '--option') options.push(args[++i].split('='))
  else enginePath = path.resolve(args[i])
}

const START_MS = 10000  // the engine's clock: 10 s for the game, 100 ms a move
const INC_MS = 100
const MAX_PLIES = 400
const COMMAND_LIMIT_MS = 15000  // no single exchange may take longer than this
const NODES = 20000  // the node limit of the nodes game

const faults = []
const fault = (text) => {
  faults.push(text)
  console.log(`FAULT: ${text}`)
}

// Every line the engine prints is checked as it arrives. Before the handshake the console
// banner is allowed; from "id name" on, only UCI answers.
const UCI_LINE = /^(id (name|author) .+|option name .+ type .+|uciok|readyok|bestmove \S+( ponder \S+)?|info( .+)?)$/
let inUci = false
let lastCommand = '(none)'
const transcript = []
function watchOutput(proc) {
  let backlog = ''
  proc.stdout.on('data', (chunk) => {
    backlog += chunk
    let n
    while ((n = backlog.indexOf('\n')) >= 0) {
      const line = backlog.slice(0, n).replace(/\r$/, '')
      backlog = backlog.slice(n + 1)
      transcript.push(`< ${line}`)
      if (line.startsWith('id name')) inUci = true
      if (!inUci) continue
      if (!UCI_LINE.test(line)) fault(`engine sent "${line}" after "${lastCommand}"`)
      else if (/^info string (?!book move$)/.test(line)) fault(`engine sent "${line}" after "${lastCommand}"`)
    }
  })
  proc.stderr.setEncoding('utf8')
  proc.stderr.on('data', (text) => fault(`engine wrote to standard error: ${text.trim()}`))
}

// Every command sent is logged, so that a fault names what it answered.
function watchInput(engine) {
  const write = engine.write.bind(engine)
  engine.write = (command) => {
    if (command !== 'isready') lastCommand = command  // node-uci follows most commands with one
    transcript.push(`> ${command}`)
    write(command)
  }
}

function limited(promise, what) {
  let timer
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`no answer to ${what} within ${COMMAND_LIMIT_MS} ms (hang)`)), COMMAND_LIMIT_MS)
  })
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer))
}

// The client's own play: a mate in one when it has one, else the most valuable capture, else
// any move, drawn from a seeded generator so that a run can be repeated.
let state = seed >>> 0 || 1
function random(n) {
  state ^= state << 13; state >>>= 0
  state ^= state >>> 17
  state ^= state << 5; state >>>= 0
  return state % n
}
const VALUE = { p: 1, n: 3, b: 3, r: 5, q: 9 }
function clientMove(chess) {
  const moves = chess.moves({ verbose: true })
  for (const m of moves) {
    chess.move(m)
    const mate = chess.isCheckmate()
    chess.undo()
    if (mate) return m
  }
  const captures = moves.filter((m) => m.captured)
  if (captures.length && random(4) !== 0) {
    const best = Math.max(...captures.map((m) => VALUE[m.captured]))
    const top = captures.filter((m) => VALUE[m.captured] === best)
    return top[random(top.length)]
  }
  return moves[random(moves.length)]
}

const uciText = (m) => m.from + m.to + (m.promotion || '')

function ending(chess) {
  if (chess.isCheckmate()) return chess.turn() === 'w' ? 'Black mates' : 'White mates'
  if (chess.isStalemate()) return 'stalemate'
  if (chess.isThreefoldRepetition()) return 'threefold repetition'
  if (chess.isInsufficientMaterial()) return 'insufficient material'
  if (chess.isDrawByFiftyMoves()) return 'fifty-move rule'
  return null
}

// The lines of a search's answer that must repeat exactly: everything but time and speed.
const fixedPart = (result) => JSON.stringify([result.bestmove, result.info.map((i) => [i.depth, i.score, i.nodes, i.pv, i.string])])

// An engine of its own in a fresh directory with the book, its handshake checked.
async function startEngine() {
  if (!fs.existsSync(enginePath)) throw new Error(`no engine at ${enginePath}`)
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'orza-uci-client-'))
  if (book !== 'none') fs.copyFileSync(book, path.join(work, 'book.txt'))
  const home = process.cwd()
  process.chdir(work)  // node-uci starts the engine in the current directory

  inUci = false
  const engine = new Engine(enginePath)
  watchInput(engine)
  const started = engine.init()
  watchOutput(engine.proc)
  process.chdir(home)
  const run = { engine, work, exitCode: null }
  engine.proc.on('exit', (code, signal) => { run.exitCode = signal ? signal : code })
  await limited(started, 'uci')
  if (engine.id.name !== 'ORZA 1.81b') fault(`engine named itself "${engine.id.name}"`)
  for (const option of ['OwnBook', 'UCI_AnalyseMode', 'Ponder', 'MultiPV'])
    if (!engine.options.has(option)) fault(`engine offers no ${option} option`)
  await limited(engine.setoption('OwnBook', 'true'), 'setoption')
  for (const [name, value] of options) {
    if (!engine.options.has(name)) fault(`engine offers no ${name} option`)
    await limited(engine.setoption(name, value), 'setoption')
  }
  await limited(engine.ucinewgame(), 'ucinewgame')
  await limited(engine.isready(), 'isready')
  return run
}

async function stopEngine(run) {
  await limited(run.engine.quit(), 'quit')
  if (run.exitCode !== 0) fault(`engine ended with ${run.exitCode} instead of status 0`)
  fs.rmSync(run.work, { recursive: true, force: true })
}

// The reply a "bestmove M ponder P" names must be legal after M (chess holds the position
// after M).
function checkPonder(result, chess) {
  if (!result.ponder) return null
  const reply = chess.moves({ verbose: true }).find((m) => uciText(m) === result.ponder)
  if (!reply) fault(`ponder move "${result.ponder}" is not legal after ${result.bestmove} in ${chess.fen()}`)
  return reply ? result.ponder : null
}

async function playGame(mode) {
  const run = await startEngine()
  const engine = run.engine

  const chess = new Chess()
  const played = []
  let clock = START_MS
  let engineMoves = 0
  let bookMoves = 0
  let repeats = 0
  let ponderHits = 0
  let ponderMisses = 0
  let ponderWords = 0
  let pondering = null  // the answer to a running "go ponder", and the reply it ponders on
  const clockFields = () => ({ wtime: clock, btime: START_MS, winc: INC_MS, binc: INC_MS })
  while (!ending(chess) && played.length < MAX_PLIES) {
    if (chess.turn() === 'w') {
      // The engine's turn. Mostly "position startpos moves ..."; every tenth move the same
      // position as a FEN, and in the clock game one search is "go infinite" ended by "stop".
      engineMoves++
      const began = Date.now()
      let result
      if (pondering && pondering.reply === played[played.length - 1]) {
        // Sent bare: node-uci's ponderhit() adds an "isready", and its reader looks only at the
        // last line of each chunk, so a "readyok" right behind the "bestmove" would hide it.
        ponderHits++
        engine.write('ponderhit')
        result = await limited(pondering.answer, 'ponderhit')
        pondering = null
      } else {
        if (pondering) {
          ponderMisses++
          engine.write('stop')
          await limited(pondering.answer, 'stop while pondering')
          pondering = null
        }
        if (engineMoves % 10 === 0) await limited(engine.position(chess.fen()), 'position fen')
        else await limited(engine.position('startpos', played), 'position startpos')
        if (mode === 'clock' && engineMoves === 12) {
          engine.goInfinite({})
          await new Promise((resolve) => setTimeout(resolve, 300))
          result = await limited(engine.stop(), 'stop')
        } else if (mode === 'nodes') {
          result = await limited(engine.go({ nodes: NODES }), 'go nodes')
          if (engineMoves % 5 === 0 && !result.info.some((i) => i.string === 'book move')) {
            repeats++
            const again = await limited(engine.go({ nodes: NODES }), 'go nodes again')
            if (fixedPart(again) !== fixedPart(result)) fault(`go nodes ${NODES} answered differently the second time in ${chess.fen()}`)
          }
        } else {
          result = await limited(engine.go(clockFields()), 'go')
        }
      }
      if (mode !== 'nodes') {
        clock -= Date.now() - began
        if (clock < 0) fault(`engine overran its clock on move ${engineMoves} (${clock} ms left)`)
        clock += INC_MS
      }
      if (result.info.some((i) => i.string === 'book move')) bookMoves++
      const text = result.bestmove
      const move = chess.moves({ verbose: true }).find((m) => uciText(m) === text)
      if (!move) {
        fault(`illegal best move "${text}" in ${chess.fen()}`)
        break
      }
      chess.move(move)
      played.push(text)
      const expected = checkPonder(result, chess)
      if (expected) ponderWords++
      if (mode === 'ponder' && expected && !ending(chess)) {
        // Ponder on the reply the engine expects, as a GUI does; the client plays it two times
        // in three.
        await limited(engine.position('startpos', [...played, expected]), 'position for pondering')
        pondering = { reply: expected, answer: engine.go({ ponder: true, ...clockFields() }) }
      }
    } else {
      let move = clientMove(chess)
      // The expected reply two times in three (the third time another move, if there is one).
      if (pondering && (ponderHits + ponderMisses) % 3 !== 2) move = chess.moves({ verbose: true }).find((m) => uciText(m) === pondering.reply)
      chess.move(move)
      played.push(uciText(move))
    }
  }
  if (pondering) {
    engine.write('stop')
    await limited(pondering.answer, 'stop at the end')
  }

  // A position with no move for the side to move is answered "bestmove 0000".
  if (ending(chess) === 'White mates' || ending(chess) === 'stalemate') {
    await limited(engine.position(chess.fen()), 'position fen')
    const r = await limited(engine.go({ depth: 1 }), 'go depth')
    if (r.bestmove !== '0000') fault(`engine answered "bestmove ${r.bestmove}" where it has no move`)
  }

  await stopEngine(run)

  const result = ending(chess) || (faults.length ? 'stopped at the fault' : `stopped after ${MAX_PLIES} plies`)
  console.log(`${mode} game: ${played.length} plies, ${engineMoves} engine moves (${bookMoves} from its book), ${result}`)
  console.log(`moves: ${played.join(' ')}`)
  if (mode === 'clock') console.log(`engine clock left: ${clock} ms`)
  if (mode === 'nodes') console.log(`searches repeated with the same node limit: ${repeats}`)
  if (mode === 'ponder') console.log(`ponderhits: ${ponderHits}, ponder misses (stop): ${ponderMisses}, engine clock left: ${clock} ms`)
  console.log(`best moves naming a ponder move: ${ponderWords}`)
  if (ending(chess) === 'Black mates') console.log('note: the client mated the engine')
  if (mode === 'ponder' && ponderHits === 0) fault('no ponderhit in the ponder game')
}

// The lines of one search (info lines with a depth), checked iteration by iteration: lines
// numbered 1 to count, each legal from fen, with first moves of their own. A line after them
// without a number names the move answered. Returns the move the lines say is answered.
function checkLines(fen, infos, count, what) {
  const lines = infos.filter((i) => i.depth !== undefined && i.pv)
  let answered = null
  let iterations = 0
  for (let k = 0; k < lines.length; ) {
    const line = lines[k]
    if (line.multipv === undefined) {
      if (k !== lines.length - 1) fault(`${what}: a line without its number before others: depth ${line.depth}`)
      answered = line.pv.split(' ')[0]
      k++
      continue
    }
    const iteration = lines.slice(k, k + count)
    const firsts = new Set()
    iteration.forEach((l, j) => {
      if (l.multipv !== j + 1 || l.depth !== line.depth) fault(`${what}: depth ${line.depth} line ${j + 1} is ${l.depth}/${l.multipv}`)
      const chess = new Chess(fen)
      for (const m of l.pv.split(' ')) {
        const legal = chess.moves({ verbose: true }).find((x) => uciText(x) === m)
        if (!legal) {
          fault(`${what}: line "${l.pv}" has the illegal move ${m}`)
          break
        }
        chess.move(legal)
      }
      firsts.add(l.pv.split(' ')[0])
    })
    if (firsts.size !== iteration.length) fault(`${what}: depth ${line.depth} lines share a first move`)
    answered = iteration[0].pv.split(' ')[0]
    iterations++
    k += count
  }
  return { answered, iterations }
}

async function analyse() {
  const run = await startEngine()
  const engine = run.engine
  await limited(engine.setoption('UCI_AnalyseMode', 'true'), 'setoption')
  await limited(engine.setoption('MultiPV', '3'), 'setoption')
  // An opening the book knows, position after position, as a GUI steps through a game.
  const opening = ['e2e4', 'e7e5', 'g1f3', 'b8c6', 'f1b5', 'a7a6', 'b5a4', 'g8f6']
  let iterations = 0
  for (let n = 0; n <= opening.length; n++) {
    const chess = new Chess()
    opening.slice(0, n).forEach((m) => chess.move({ from: m.slice(0, 2), to: m.slice(2, 4) }))
    await limited(engine.position('startpos', opening.slice(0, n)), 'position')
    const infos = []
    const emitter = engine.goInfinite({})
    emitter.on('data', (d) => { if (d.depth !== undefined || d.string) infos.push(d) })
    await new Promise((resolve) => setTimeout(resolve, 150))
    const result = await limited(engine.stop(), 'stop')
    infos.push(...result.info)
    if (infos.some((i) => i.string === 'book move')) fault(`analysis of ply ${n} answered from the book`)
    const lines = checkLines(chess.fen(), infos, 3, `analysis of ply ${n}`)
    iterations += lines.iterations
    if (lines.iterations === 0) fault(`analysis of ply ${n} gave no lines`)
    if (lines.answered !== result.bestmove) fault(`analysis of ply ${n}: bestmove ${result.bestmove}, lines say ${lines.answered}`)
    chess.move({ from: result.bestmove.slice(0, 2), to: result.bestmove.slice(2, 4), promotion: result.bestmove[4] })
    checkPonder(result, chess)
  }
  // Fixed depths: three lines of each iteration, and no more lines than moves.
  const fixed = [[new Chess().fen(), 5, 3], ['r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3', 5, 3],
    ['7k/8/8/8/8/8/8/K7 w - - 0 1', 6, 3]]
  for (const [fen, depth, count] of fixed) {
    if (count === 3 && fen.startsWith('7k')) await limited(engine.setoption('MultiPV', '5'), 'setoption')
    await limited(engine.position(fen), 'position fen')
    const result = await limited(engine.go({ depth }), 'go depth')
    const lines = checkLines(fen, result.info, count, `depth ${depth} of ${fen}`)
    if (lines.iterations !== depth) fault(`depth ${depth} of ${fen}: ${lines.iterations} iterations`)
    if (lines.answered !== result.bestmove) fault(`depth ${depth} of ${fen}: bestmove ${result.bestmove}, lines say ${lines.answered}`)
    iterations += lines.iterations
  }
  await stopEngine(run)
  console.log(`multipv analysis: ${opening.length + 1} positions stepped through, ${iterations} iterations of three lines`)
}

async function main() {
  for (const mode of games) {
    if (!['clock', 'nodes', 'ponder', 'multipv'].includes(mode)) throw new Error(`unknown game "${mode}"`)
    if (mode === 'multipv') await analyse()
    else await playGame(mode)
    if (faults.length) break
  }
  return faults.length === 0
}

main().then(
  (ok) => {
    if (!ok) console.log(transcript.slice(-30).join('\n'))
    console.log(ok ? 'uci client: PASS' : 'uci client: FAIL')
    process.exit(ok ? 0 : 1)
  },
  (error) => {
    console.log(`FAULT: ${error.message}`)
    console.log(transcript.slice(-30).join('\n'))
    console.log('uci client: FAIL')
    process.exit(1)
  },
)
