#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Positions for tools/tune/tune.cpp: self-play games of Stockfish (3000 to 9000 nodes a move,
# drawn at random, so that games from one opening part) from tools/rating/openings-wide.epd.
# Writes the quiet positions (not in check, the best move neither a capture nor a promotion) as
# FEN;score;result, the search's score in centipawns and the game's result, both from White's
# side. A game ends at mate or stalemate, at the fifty-move rule, after six plies scored 1200 or
# more for one side (a win), or at 400 plies (a draw).
#
# make_data.py SEED FIRST_GAME GAMES OUTPUT (appends; several run side by side with other seeds)
import os, random, subprocess, sys
seed, first, count, out = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
random.seed(seed)
top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
fens = [l.split(';')[0].strip() for l in open(os.path.join(top, 'tools/rating/openings-wide.epd'))
        if l.strip() and not l.startswith('#')]
sf = subprocess.Popen([os.environ.get('STOCKFISH', '/usr/games/stockfish')], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
def send(s): sf.stdin.write(s + '\n')
def until(prefix):
    lines = []
    while True:
        l = sf.stdout.readline()
        if not l: raise SystemExit('stockfish died')
        lines.append(l)
        if l.startswith(prefix): return lines
send('uci'); until('uciok'); send('setoption name Hash value 16'); send('isready'); until('readyok')
f = open(out, 'a')
def board_at(fen, sq):
    rows = fen.split()[0].split('/')
    file, rank = ord(sq[0]) - 97, int(sq[1])
    row = rows[8 - rank]; c = 0
    for ch in row:
        if ch.isdigit(): c += int(ch)
        else:
            if c == file: return ch
            c += 1
    return None
for g in range(first, first + count):
    start = fens[g % len(fens)]
    send('ucinewgame'); send('isready'); until('readyok')
    moves, recs, big, result = [], [], 0, None
    for ply in range(400):
        send('position fen ' + start + (' moves ' + ' '.join(moves) if moves else ''))
        send('d'); lines = until('Checkers')
        fen = [l for l in lines if l.startswith('Fen:')][0][5:].strip()
        check = lines[-1].strip() != 'Checkers:'
        send('go nodes %d' % random.randint(3000, 9000)); lines = until('bestmove')
        best = lines[-1].split()[1]
        score = None
        for l in lines:
            if ' score ' in l:
                t = l.split(); i = t.index('score')
                val = int(t[i + 2]); kind = t[i + 1]
                if kind == 'mate': val = 30000 if val > 0 else -30000
                if 'bound' not in l or score is None: score = val
        white = fen.split()[1] == 'w'
        if best == '(none)':
            result = (0.0 if white else 1.0) if check else 0.5
            break
        sw = score if white else -score
        capture = board_at(fen, best[2:4]) is not None or (best[2:4] == fen.split()[3] and board_at(fen, best[0:2]) in 'Pp')
        if not check and not capture and len(best) == 4 and abs(sw) < 3000 and ply >= 2:
            recs.append((fen, sw))
        big = big + 1 if abs(sw) >= 1200 else 0
        if big >= 6: result = 1.0 if sw > 0 else 0.0; break
        if int(fen.split()[4]) >= 100: result = 0.5; break
        moves.append(best)
    if result is None: result = 0.5
    for fen, sw in recs: f.write('%s;%d;%.1f\n' % (fen, sw, result))
    f.flush()
