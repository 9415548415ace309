// Plays one game against the ORZA engine through the node-uci library, with chess.js keeping
// the rules, and fails on anything a UCI GUI would not accept: an illegal or missing best move,
// a line that is no UCI answer, an "info string Illegal ..." reply, output on standard error,
// a search that overruns its clock or hangs, or an exit status other than 0.
//
//   node play_game.js [ENGINE] [--seed N] [--book FILE|none]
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
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--seed') seed = Number(args[++i])
  else if (args[i] === '--book') book = args[++i]
  else enginePath = path.resolve(args[i])
}

const START_MS = 10000  // the engine's clock: 10 s for the game, 100 ms a move
const INC_MS = 100
const MAX_PLIES = 400
const COMMAND_LIMIT_MS = 15000  // no single exchange may take longer than this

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

async function main() {
  if (!fs.existsSync(enginePath)) throw new Error(`no engine at ${enginePath}`)
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'orza-uci-client-'))
  if (book !== 'none') fs.copyFileSync(book, path.join(work, 'book.txt'))
  process.chdir(work)  // node-uci starts the engine in the current directory

  const engine = new Engine(enginePath)
  watchInput(engine)
  const started = engine.init()
  watchOutput(engine.proc)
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
  while (!ending(chess) && played.length < MAX_PLIES) {
    if (chess.turn() === 'w') {
      // The engine's turn. Mostly "position startpos moves ..." with the clock; every tenth
      // move the same position as a FEN, and one search is "go infinite" ended by "stop".
      engineMoves++
      if (engineMoves % 10 === 0) await limited(engine.position(chess.fen()), 'position fen')
      else await limited(engine.position('startpos', played), 'position startpos')
      const began = Date.now()
      let result
      if (engineMoves === 12) {
        engine.goInfinite({})
        await new Promise((resolve) => setTimeout(resolve, 300))
        result = await limited(engine.stop(), 'stop')
      } else {
        result = await limited(engine.go({ wtime: clock, btime: START_MS, winc: INC_MS, binc: INC_MS }), 'go')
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
    } else {
      const move = clientMove(chess)
      chess.move(move)
      played.push(uciText(move))
    }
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
  console.log(`game: ${played.length} plies, ${engineMoves} engine moves (${bookMoves} from its book), ${result}`)
  console.log(`moves: ${played.join(' ')}`)
  console.log(`engine clock left: ${clock} ms`)
  if (ending(chess) === 'Black mates') console.log('note: the client mated the engine')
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
