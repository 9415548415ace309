// Plays games against the ORZA engine through the node-uci library, with chess.js keeping the
// rules, and fails on anything a UCI GUI would not accept: an illegal or missing best move, a
// line that is no UCI answer, an "info string Illegal ..." reply, output on standard error, a
// search that overruns its clock or hangs, or an exit status other than 0. Three games, each
// with an engine of its own:
//   clock   the engine on a clock of 10 s and 100 ms a move;
//   nodes   every search limited by "go nodes" (and repeated now and then, which must give the
//           same move and lines);
//   ponder  the client ponders like a GUI: after each engine move it sends its own planned
//           reply with "go ponder", then "ponderhit" when it plays that reply, or "stop" and a
//           new search when it plays another.
//
//   node play_game.js [ENGINE] [--seed N] [--book FILE|none] [--games clock,nodes,ponder]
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
let games = ['clock', 'nodes', 'ponder']
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--seed') seed = Number(args[++i])
  else if (args[i] === '--book') book = args[++i]
  else if (args[i] === '--games') games = args[++i].split(',')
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

async function playGame(mode) {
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
  let exitCode = null
  engine.proc.on('exit', (code, signal) => { exitCode = signal ? signal : code })
  await limited(started, 'uci')
  if (engine.id.name !== 'ORZA 1.81b') fault(`engine named itself "${engine.id.name}"`)
  if (!engine.options.has('OwnBook')) fault('engine offers no OwnBook option')
  await limited(engine.setoption('OwnBook', 'true'), 'setoption')
  await limited(engine.ucinewgame(), 'ucinewgame')
  await limited(engine.isready(), 'isready')

  const chess = new Chess()
  const played = []
  let clock = START_MS
  let engineMoves = 0
  let bookMoves = 0
  let repeats = 0
  let ponderHits = 0
  let ponderMisses = 0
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
      if (mode === 'ponder' && !ending(chess)) {
        // Ponder on the reply the client plans; it plays that reply two times in three.
        const planned = uciText(clientMove(chess))
        await limited(engine.position('startpos', [...played, planned]), 'position for pondering')
        pondering = { reply: planned, answer: engine.go({ ponder: true, ...clockFields() }) }
      }
    } else {
      let move = clientMove(chess)
      if (pondering && random(3) !== 0) move = chess.moves({ verbose: true }).find((m) => uciText(m) === pondering.reply)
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

  await limited(engine.quit(), 'quit')
  if (exitCode !== 0) fault(`engine ended with ${exitCode} instead of status 0`)
  fs.rmSync(work, { recursive: true, force: true })

  const result = ending(chess) || (faults.length ? 'stopped at the fault' : `stopped after ${MAX_PLIES} plies`)
  console.log(`${mode} game: ${played.length} plies, ${engineMoves} engine moves (${bookMoves} from its book), ${result}`)
  console.log(`moves: ${played.join(' ')}`)
  if (mode === 'clock') console.log(`engine clock left: ${clock} ms`)
  if (mode === 'nodes') console.log(`searches repeated with the same node limit: ${repeats}`)
  if (mode === 'ponder') console.log(`ponderhits: ${ponderHits}, ponder misses (stop): ${ponderMisses}, engine clock left: ${clock} ms`)
  if (ending(chess) === 'Black mates') console.log('note: the client mated the engine')
  if (mode === 'ponder' && ponderHits === 0) fault('no ponderhit in the ponder game')
}

async function main() {
  for (const mode of games) {
    if (!['clock', 'nodes', 'ponder'].includes(mode)) throw new Error(`unknown game "${mode}"`)
    await playGame(mode)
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
