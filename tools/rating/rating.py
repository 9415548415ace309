#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""ORZA's rating in Elo, at full strength and at its levels (UCI_LimitStrength, UCI_Elo).

  tools/rating/rating.py run [options]   plays the matches, then fits and reports
  tools/rating/rating.py fit DIR [options]   fits the games of an earlier run again

The matches are XBoard match-mode games under Xvfb, one tests/gui/gui_match.sh call each, many side
by side; ORZA plays as a UCI engine through PolyGlot in an empty working folder (no book), the
opponents are engines of published rating that Debian packages. The fit is the maximum of the
likelihood of all results under the logistic Elo model, all players at once, the rated opponents
held at their published ratings. See tools/rating/README.md.
"""

import argparse
import json
import math
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
GUI_MATCH = os.path.join(REPO, 'tests', 'gui', 'gui_match.sh')
OPENINGS = os.path.join(HERE, 'openings.epd')

# Stockfish 15.1's UCI_Elo range; each point is taken at its nominal value (calibrated by its
# authors at 60 s + 0.6 s against engines of the CCRL 40/4 list).
STOCKFISH = '/usr/games/stockfish'
STOCKFISH_ELO = (1350, 2850)

# The other opponents: name, rating (None: no published rating found, measured as a free player,
# which adds nothing to ORZA's rating), protocol and command. tools/rating/README.md gives each
# rating's source. The books are off, as rating lists play.
ENGINES = {
    'fairymax': ('Fairy-Max 5.0b', 1854, 'xboard', os.path.join(REPO, 'tests', 'gui', 'fairymax.sh')),
    'hoichess': ('HoiChess 0.22.0', 1806, 'xboard', os.path.join(HERE, 'hoichess.sh')),
    'sjeng': ('Sjeng 11.2', None, 'xboard', '/usr/games/sjeng'),
    'phalanx': ('Phalanx XXV', None, 'xboard', '/usr/games/phalanx -b- -l-'),
}


@dataclass
class Player:
    id: str
    name: str                 # in the PGN
    rating: float = None      # published rating (an anchor) or None (measured)
    protocol: str = 'uci'
    command: str = ''
    options: str = ''         # XBoard's NAME=VALUE,... form
    asked: int = None         # an ORZA level's UCI_Elo
    orza: bool = False


def player(pid, engine_path='', ratings=None):
    """The player an id names: orza (full strength), orzaN (level N), sfN (Stockfish at
    UCI_Elo N) or one of ENGINES; ratings overrides or adds published ratings."""
    ratings = ratings or {}
    m = re.fullmatch(r'orza(\d+)?', pid)
    if m:
        if m.group(1):
            n = int(m.group(1))
            return Player(pid, 'ORZA %d' % n, None, 'uci', engine_path,
                          'UCI_LimitStrength=1,UCI_Elo=%d' % n, n, True)
        return Player(pid, 'ORZA full', None, 'uci', engine_path, orza=True)
    m = re.fullmatch(r'sf(\d+)', pid)
    if m:
        n = int(m.group(1))
        if not STOCKFISH_ELO[0] <= n <= STOCKFISH_ELO[1]:
            raise ValueError('%s: Stockfish UCI_Elo runs from %d to %d' % (pid, *STOCKFISH_ELO))
        return Player(pid, 'Stockfish 15.1 UCI_Elo %d' % n, ratings.get(pid, n), 'uci', STOCKFISH,
                      'UCI_LimitStrength=1,UCI_Elo=%d' % n)
    if pid in ENGINES:
        name, rating, protocol, command = ENGINES[pid]
        return Player(pid, name, ratings.get(pid, rating), protocol, command)
    raise ValueError('unknown player %s (orza, orzaN, sfN or one of %s)' % (pid, ', '.join(ENGINES)))


# --- the plan -----------------------------------------------------------------------------------

def parse_levels(text):
    """"800:2400:200" (first:last:step) or "800,1000,1500" -> sorted list of Elo values."""
    if ':' in text:
        a, b, s = (int(x) for x in text.split(':'))
        if s <= 0 or b < a:
            raise ValueError('levels: first:last:step with step > 0 and last >= first')
        return list(range(a, b + 1, s))
    return sorted({int(x) for x in text.split(',') if x})


def level_opponents(level, levels, reach=300):
    """The opponents a level plays: Stockfish at the level and 200 either side (within its
    range and within reach of the level), the rated engines within reach; a level with fewer
    than three such anchors also plays the next two levels above it, which are measured
    against anchors themselves (its link to the anchors)."""
    lo, hi = STOCKFISH_ELO
    opponents = []
    for elo in (level - 200, level, level + 200):
        e = min(max(elo, lo), hi)
        if abs(e - level) <= reach and 'sf%d' % e not in opponents:
            opponents.append('sf%d' % e)
    for pid, (_, rating, _, _) in ENGINES.items():
        if rating is not None and abs(rating - level) <= 200:
            opponents.append(pid)
    if len(opponents) < 3:
        above = [l for l in levels if l > level][:2]
        opponents += ['orza%d' % l for l in above]
    return opponents


def plan(orza_ids, against, levels, pairs):
    """The pairings (first, second): each of orza_ids against each id in against, each level's
    level_opponents, and the explicit pairs; without repeats."""
    out = []
    for a in orza_ids:
        for b in against:
            out.append((a, b))
    for level in levels:
        for b in level_opponents(level, levels):
            out.append(('orza%d' % level, b))
    out += pairs
    seen, unique = set(), []
    for p in out:
        if p not in seen and (p[1], p[0]) not in seen and p[0] != p[1]:
            seen.add(p)
            unique.append(p)
    return unique


def read_openings(path):
    """The positions of an EPD/FEN file: one a line, its first six fields (the move counters
    supplied when missing); '#' lines and blank lines are skipped."""
    positions = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if not fields or fields[0].startswith('#'):
                continue
            if len(fields) < 4:
                raise ValueError('%s: not a position: %s' % (path, line.strip()))
            counters = fields[4:6] if len(fields) >= 6 and all(x.isdigit() for x in fields[4:6]) \
                else ['0', '1']
            positions.append(' '.join(fields[:4] + counters))
    if not positions:
        raise ValueError('%s: no positions' % path)
    return positions


def matches_for(pair, games, chunk, n_openings):
    """The matches of a pairing: games rounded up to whole openings (each played with both
    colours), the openings taken in file order from the first (again from the first after the
    last), chunk openings to a match."""
    count = (games + 1) // 2
    indices = [i % n_openings for i in range(count)]
    return [indices[i:i + chunk] for i in range(0, count, chunk)]


# --- playing ------------------------------------------------------------------------------------

# The Debian package of each program a run needs.
PACKAGES = {'stockfish': 'stockfish', 'fairymax': 'fairymax', 'hoichess': 'hoichess',
            'sjeng': 'sjeng', 'phalanx': 'phalanx', 'xboard': 'xboard', 'Xvfb': 'xvfb',
            'xauth': 'xauth', 'polyglot': 'polyglot', 'gnuplot': 'gnuplot-nox'}


def ensure_tools(players):
    """Installs the missing programs from Debian (as root, through tools/apt_install.sh, as
    gui_match.sh does), or says which to install."""
    path = os.environ.get('PATH', '') + os.pathsep + '/usr/games'
    needed = {'xboard', 'Xvfb', 'xauth', 'polyglot', 'gnuplot'}
    needed |= {'stockfish' for p in players.values() if p.command == STOCKFISH}
    needed |= {pid for pid in ENGINES if pid in players}
    missing = sorted({PACKAGES[t] for t in needed if not shutil.which(t, path=path)})
    if not missing:
        return
    if os.geteuid() != 0:
        sys.exit('rating: missing %s: install them (apt-get install %s) or run as root' % (
            ' '.join(missing), ' '.join(missing)))
    print('rating: installing %s' % ' '.join(missing), flush=True)
    if subprocess.call([os.path.join(REPO, 'tools', 'apt_install.sh')] + missing) != 0:
        sys.exit('rating: could not install %s' % ' '.join(missing))

def match_dir(out, pair, k):
    return os.path.join(out, 'matches', '%s_vs_%s' % pair, 'm%02d' % k)


def match_done(d):
    try:
        with open(os.path.join(d, 'status')) as f:
            return int(f.read().strip()) in (0, 1)
    except (OSError, ValueError):
        return False


def run_match(d, first, second, positions, tc, inc, display, memory=None):
    """One gui_match.sh call; its exit status (0 all well, 1 a bad game or a fault, 2 it could
    not run). The match's players are kept beside its output for the fit."""
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, 'positions.epd'), 'w') as f:
        f.write(''.join(p + '\n' for p in positions))
    with open(os.path.join(d, 'match.json'), 'w') as f:
        json.dump({'first': first.id, 'second': second.id,
                   'names': {first.name: first.id, second.name: second.id}}, f)
    cmd = [GUI_MATCH, '-e', first.command, '-p', 'uci', '--book', 'none',
           '-g', str(2 * len(positions)), '--tc', tc, '--inc', inc,
           '--positions', os.path.join(d, 'positions.epd'),
           '--name', first.name, '--opponent', second.command, '--opponent-name', second.name,
           '--display', str(display), '-o', d]
    if first.options:
        cmd += ['--engine-options', first.options]
    if second.protocol == 'uci':
        cmd.append('--opponent-uci')
    if second.options:
        cmd += ['--opponent-options', second.options]
    if memory:
        cmd += ['--memory', str(memory)]
    with open(os.path.join(d, 'gui_match.txt'), 'w') as log:
        rc = subprocess.call(cmd, stdout=log, stderr=subprocess.STDOUT)
    with open(os.path.join(d, 'status'), 'w') as f:
        f.write('%d\n' % rc)
    return rc


def play(out, jobs, pairs_games, players, tc, inc, displays, memory=None):
    """Plays every match not yet done, jobs at a time, each on a display of its own."""
    todo = [(d, a, b, pos) for d, a, b, pos in pairs_games if not match_done(d)]
    free = queue.Queue()
    for n in displays:
        free.put(n)
    lock = threading.Lock()
    done = [0]

    def one(item):
        d, a, b, pos = item
        for _ in range(3):           # a display held by someone else: try the next one
            n = free.get()
            began = time.time()
            rc = run_match(d, players[a], players[b], pos, tc, inc, n, memory)
            free.put(n)
            if rc != 2 or 'Xvfb did not start' not in read_text(os.path.join(d, 'gui_match.txt')):
                break
        with lock:
            done[0] += 1
            tail = last_line(os.path.join(d, 'gui_match.txt'), 'result for ORZA')
            print('[%d/%d] %s vs %s %s: %s, %d s%s' % (
                done[0], len(todo), a, b, os.path.basename(d), tail or 'no result',
                time.time() - began, '' if rc in (0, 1) else ' (gui_match exit %d)' % rc), flush=True)
        return rc

    with ThreadPoolExecutor(max_workers=jobs) as pool:
        return list(pool.map(one, todo))


def read_text(path):
    try:
        with open(path, errors='replace') as f:
            return f.read()
    except OSError:
        return ''


def last_line(path, prefix):
    lines = [l for l in read_text(path).splitlines() if l.startswith(prefix)]
    return lines[-1][len(prefix):].strip(': ') if lines else ''


# --- the games ----------------------------------------------------------------------------------

# How XBoard closes a game that ended by a fault, and which fault it is; the loser is at fault.
FAULTS = [
    ('time', re.compile(r'on time|flag|time forfeit', re.I)),
    ('illegal', re.compile(r'illegal|invalid|forfeit|false', re.I)),
    ('crash', re.compile(r'crash|exit|disconnect|killed|unexpected|stall|abort|error', re.I)),
]


def parse_pgn(text):
    """The games of a PGN text: white, black, result, the comment that closes the game (XBoard's
    reason), the number of moves and the start position."""
    games = []
    tags, moves = {}, []

    def flush():
        if 'Result' in tags:
            body = ' '.join(moves)
            reason = ''
            m = re.search(r'\{([^{}]*)\}\s*(1-0|0-1|1/2-1/2|\*)\s*$', body)
            if m:
                reason = m.group(1).strip()
            plain = re.sub(r'\{[^{}]*\}', ' ', body)
            numbers = re.findall(r'(\d+)\.', plain)
            games.append({'white': tags.get('White', ''), 'black': tags.get('Black', ''),
                          'result': tags['Result'], 'reason': reason,
                          'moves': int(numbers[-1]) if numbers else 0, 'fen': tags.get('FEN', '')})

    for line in text.splitlines():
        m = re.match(r'\[(\w+)\s+"(.*)"\]\s*$', line)
        if m:
            if m.group(1) == 'Event' and tags:
                flush()
                tags, moves = {}, []
            tags[m.group(1)] = m.group(2)
        else:
            moves.append(line)
    flush()
    return games


def classify(game):
    """(fault, side at fault) of a game: fault None for a game that ended by the rules, an
    adjudication or a resignation; 'unfinished' for one without a result."""
    if game['result'] == '*':
        return 'unfinished', None
    loser = {'1-0': 'black', '0-1': 'white'}.get(game['result'])
    for kind, pattern in FAULTS:
        if pattern.search(game['reason']):
            if kind == 'time' and loser is None:
                return None, None            # a draw on time: the flag fell on an empty board
            return kind, loser
    return None, None


def load_games(out):
    """Every game of a run's matches, with its players' ids, score for white and fault, and the
    matches that are left out whole (an option that did not reach its engine)."""
    games, rejected = [], []
    root = os.path.join(out, 'matches')
    for dirpath, _, files in sorted(os.walk(root)):
        if 'match.json' not in files or 'games.pgn' not in files:
            continue
        with open(os.path.join(dirpath, 'match.json')) as f:
            meta = json.load(f)
        summary = read_text(os.path.join(dirpath, 'summary.txt'))
        bad = [l[len('problem: '):] for l in summary.splitlines()
               if l.startswith('problem: option ')]
        if bad:
            rejected.append((os.path.relpath(dirpath, out), bad))
            continue
        protocol = [l[len('problem: protocol: '):] for l in summary.splitlines()
                    if l.startswith('problem: protocol: ')]
        for g in parse_pgn(read_text(os.path.join(dirpath, 'games.pgn'))):
            w, b = meta['names'].get(g['white']), meta['names'].get(g['black'])
            if w is None or b is None:
                continue
            fault, side = classify(g)
            games.append({'white': w, 'black': b, 'result': g['result'], 'reason': g['reason'],
                          'moves': g['moves'], 'fault': fault,
                          'at_fault': {'white': w, 'black': b}.get(side),
                          'match': os.path.relpath(dirpath, out)})
        for p in protocol:
            games.append({'white': meta['first'], 'black': meta['second'], 'result': None,
                          'reason': p, 'moves': 0, 'fault': 'protocol', 'at_fault': meta['first'],
                          'match': os.path.relpath(dirpath, out)})
    return games, rejected


def counted(game, orza_ids):
    """Whether a game counts in the fit: finished, and not lost by a crash or an illegal move of
    an opponent that is not ORZA (ORZA's own faults count against it; losses on time count for
    everyone, they are part of playing at this clock)."""
    if game['result'] not in ('1-0', '0-1', '1/2-1/2'):
        return False
    return not (game['fault'] in ('illegal', 'crash') and game['at_fault'] not in orza_ids)


def score_of(result):
    return {'1-0': 1.0, '0-1': 0.0, '1/2-1/2': 0.5}[result]


# --- the fit ------------------------------------------------------------------------------------

C = math.log(10) / 400


def expected(r_i, r_j):
    return 1 / (1 + 10 ** ((r_j - r_i) / 400))


def solve(a, b):
    """x with a x = b (Gaussian elimination with partial pivoting; a is small and symmetric)."""
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(m[r][c]))
        if abs(m[p][c]) < 1e-300:
            raise ZeroDivisionError('singular')
        m[c], m[p] = m[p], m[c]
        for r in range(n):
            if r != c:
                f = m[r][c] / m[c][c]
                for k in range(c, n + 1):
                    m[r][k] -= f * m[c][k]
    return [m[i][n] / m[i][i] for i in range(n)]


def inverse(a):
    n = len(a)
    cols = [solve(a, [1.0 if i == j else 0.0 for i in range(n)]) for j in range(n)]
    return [[cols[j][i] for j in range(n)] for i in range(n)]


def fit(results, fixed, z=1.959964):
    """Maximum likelihood ratings. results: (i, j, s) with s the score of i (1, 0.5, 0);
    fixed: id -> rating of the anchors. Returns id -> dict(rating, se, lo, hi, status) for
    every other player; status 'ok', 'all won' / 'all lost' (no finite maximum: the rating is
    only bounded on one side), or 'unlinked' (no chain of games to an anchor)."""
    players = sorted({p for i, j, _ in results for p in (i, j)} - set(fixed))
    out = {}
    # Linked to an anchor through games?
    reach = set(fixed)
    grew = True
    while grew:
        grew = False
        for i, j, _ in results:
            if (i in reach) != (j in reach):
                reach.update((i, j))
                grew = True
    for p in players:
        if p not in reach:
            out[p] = {'rating': None, 'se': None, 'lo': None, 'hi': None, 'status': 'unlinked'}
    free = [p for p in players if p in reach]
    games = [(i, j, s) for i, j, s in results if (i in reach and j in reach)]
    # A player who won (lost) every game has no finite maximum: left out, and the rest again.
    while True:
        score = {p: [0.0, 0] for p in free}
        for i, j, s in games:
            for p, sp in ((i, s), (j, 1 - s)):
                if p in score:
                    score[p][0] += sp
                    score[p][1] += 1
        extreme = [p for p in free if score[p][1] and score[p][0] in (0, score[p][1])]
        if not extreme:
            break
        for p in extreme:
            out[p] = {'rating': None, 'se': None, 'lo': None, 'hi': None,
                      'status': 'all won' if score[p][0] else 'all lost'}
        free = [p for p in free if p not in extreme]
        games = [(i, j, s) for i, j, s in games if i not in extreme and j not in extreme]
    if not free:
        return out
    index = {p: k for k, p in enumerate(free)}
    start = sum(fixed.values()) / len(fixed) if fixed else 0.0
    r = dict(fixed)
    r.update({p: start for p in free})
    n = len(free)
    for _ in range(500):
        grad = [0.0] * n
        hess = [[0.0] * n for _ in range(n)]
        for i, j, s in games:
            e = expected(r[i], r[j])
            w = C * C * e * (1 - e)
            if i in index:
                a = index[i]
                grad[a] += C * (s - e)
                hess[a][a] -= w
            if j in index:
                b = index[j]
                grad[b] -= C * (s - e)
                hess[b][b] -= w
            if i in index and j in index:
                hess[index[i]][index[j]] += w
                hess[index[j]][index[i]] += w
        step = solve([[-x for x in row] for row in hess], grad)
        biggest = max(abs(x) for x in step)
        scale = 1.0 if biggest <= 200 else 200 / biggest
        for p, k in index.items():
            r[p] += scale * step[k]
        if biggest < 1e-7:
            break
    cov = inverse([[-x for x in row] for row in hess])
    for p, k in index.items():
        se = math.sqrt(cov[k][k])
        unbounded = abs(r[p] - start) > 4000
        out[p] = {'rating': r[p], 'se': se, 'lo': r[p] - z * se, 'hi': r[p] + z * se,
                  'status': 'not bounded' if unbounded else 'ok'}
    return out


def performance(opponent_rating, score, games):
    """The rating whose expected score against opponent_rating is score/games (a score of all
    or nothing counted as half a point off)."""
    s = min(max(score, 0.5), games - 0.5) / games
    return opponent_rating + 400 * math.log10(s / (1 - s))


def upper_tail(chi2, dof):
    """P(X >= chi2) for X chi-squared with dof degrees of freedom (the regularized upper
    incomplete gamma function, by its series or its continued fraction)."""
    a, x = dof / 2, chi2 / 2
    if x <= 0:
        return 1.0
    front = math.exp(-x + a * math.log(x) - math.lgamma(a))
    if x < a + 1:
        term = total = 1 / a
        k = a
        while term > total * 1e-15:
            k += 1
            term *= x / k
            total += term
        return 1 - front * total
    b, c, d = x + 1 - a, 1e300, 1 / (x + 1 - a)
    h = d
    for i in range(1, 10000):
        an = -i * (i - a)
        b += 2
        d = an * d + b
        d = 1 / d if abs(d) > 1e-300 else 1e300
        c = b + an / c if abs(c) > 1e-300 else 1e-300
        h *= d * c
        if abs(d * c - 1) < 1e-15:
            break
    return front * h


def agreement(results, ratings, n_free):
    """How well the fitted ratings explain the pairings' scores: Pearson's chi-squared over the
    pairings (the score of each pairing against its expectation), its degrees of freedom
    (pairings less fitted ratings), the chance of a chi-squared that large, and per pairing
    (i, j) the games, score, expected score and standardized difference. Anchors whose ratings
    do not fit this clock show as a large chi-squared."""
    pairs = {}
    for i, j, s in results:
        if i not in ratings or j not in ratings:
            continue
        key, sc = ((i, j), s) if i < j else ((j, i), 1 - s)
        rec = pairs.setdefault(key, [0, 0.0])
        rec[0] += 1
        rec[1] += sc
    chi2, rows = 0.0, {}
    for (i, j), (n, sc) in pairs.items():
        e = expected(ratings[i], ratings[j])
        z = (sc - n * e) / math.sqrt(n * e * (1 - e))
        chi2 += z * z
        rows[(i, j)] = (n, sc, n * e, z)
        rows[(j, i)] = (n, n - sc, n * (1 - e), -z)
    dof = len(pairs) - n_free
    return chi2, dof, upper_tail(chi2, dof) if dof > 0 else None, rows


# --- the report ---------------------------------------------------------------------------------

def summarize(games, players, fixed_ids, orza_ids):
    """Per player and per pairing: games, wins, draws, losses, score and faults."""
    per, pairs, faults = {}, {}, {}
    for g in games:
        if g['fault'] and g['at_fault']:
            faults.setdefault(g['at_fault'], {}).setdefault(g['fault'], 0)
            faults[g['at_fault']][g['fault']] += 1
        if not counted(g, orza_ids):
            continue
        s = score_of(g['result'])
        for p, q, sp in ((g['white'], g['black'], s), (g['black'], g['white'], 1 - s)):
            rec = per.setdefault(p, [0, 0, 0, 0.0])
            prec = pairs.setdefault((p, q), [0, 0, 0, 0.0])
            for x in (rec, prec):
                x[0 if sp == 1 else 1 if sp == 0.5 else 2] += 1
                x[3] += sp
    return per, pairs, faults


def fmt(x):
    return '%.0f' % x if x is not None else '-'


def report(out, games, rejected, players, fitted, run_info, table_path, plot_path):
    orza_ids = {p for p in players if players[p].orza}
    fixed = {p: players[p].rating for p in players if players[p].rating is not None}
    per, pairs, faults = summarize(games, players, fixed, orza_ids)
    rating = dict(fixed)
    rating.update({p: v['rating'] for p, v in fitted.items() if v['rating'] is not None})
    results = [(g['white'], g['black'], score_of(g['result'])) for g in games if counted(g, orza_ids)]
    n_free = sum(1 for v in fitted.values() if v['status'] == 'ok')
    chi2, dof, chance, fit_rows = agreement(results, rating, n_free)
    spread = math.sqrt(chi2 / dof) if dof and dof > 0 and chi2 > dof else 1.0
    lines = ['# ORZA rating run', '']
    if run_info:
        lines += ['- command: %s' % '; '.join('`%s`' % c for c in run_info.get('commands', [])),
                  '- time control: %s s + %s s a move; openings: %s, each with both colours' % (
                      run_info.get('tc_seconds', '?'), run_info.get('inc', '?'),
                      run_info.get('openings', '?')),
                  '- games: %d counted of %d played; wall time %s; %s games side by side' % (
                      sum(v[0] + v[1] + v[2] for v in per.values()) // 2,
                      sum(1 for g in games if g['fault'] != 'protocol'),
                      duration(run_info.get('wall_seconds', 0)), run_info.get('jobs', '?')),
                  '- ORZA: `%s` as a UCI engine through PolyGlot, in an empty working folder' % (
                      shown_path(run_info.get('engine', ''))) +
                  ('; Hash %s MB (XBoard\'s memory, for both engines)' % run_info['memory']
                   if 'memory' in run_info else ''),
                  '']
    lines += ['Maximum likelihood on the logistic Elo model (a draw is half a win), all games at '
              'once, the anchors held at their ratings; the interval is the 95 % one of the '
              'fit (1.96 standard errors), without the anchors\' own uncertainty.']
    if dof and dof > 0:
        lines += ['', 'Agreement of the anchors: chi-squared %.1f over %d degrees of freedom (pairings '
                  'less fitted ratings), a chance of %.2g that chance alone gives as much. %s' % (
                      chi2, dof, chance,
                      'The anchors disagree beyond chance at this clock, so the second interval '
                      'widens the first by the square root of chi-squared over its degrees of '
                      'freedom (%.2f).' % spread if chance < 0.05 else
                      'The results agree with the anchors\' ratings within chance.')]
    widened = dof and dof > 0 and chance < 0.05
    if any(players[p].asked for p in players):
        lines += ['', 'A level\'s measured rating is followed by its difference from the rating '
                  'asked for.']
    lines += ['', '| player | asked for | measured | 95 %% interval |%s games | +won =drawn -lost | score | faults |' % (
                  ' widened for the anchors |' if widened else ''),
              '| --- | ---: | ---: | ---: |%s ---: | ---: | ---: | --- |' % (' ---: |' if widened else '')]
    order = sorted((p for p in players if p not in fixed),
                   key=lambda p: (not players[p].orza, -(players[p].asked or 99999), p))
    for p in order:
        f = fitted.get(p, {'status': 'no games', 'rating': None})
        rec = per.get(p, [0, 0, 0, 0.0])
        n = sum(rec[:3])
        shown = fmt(f['rating']) if f['status'] == 'ok' else f['status']
        if f['status'] == 'ok' and players[p].asked:
            shown += ' (%+.0f)' % (f['rating'] - players[p].asked)
        interval = '%s to %s (± %.0f)' % (fmt(f['lo']), fmt(f['hi']), 1.959964 * f['se']) \
            if f['status'] == 'ok' else '-'
        if widened:
            interval += ' | ' + ('%s to %s (± %.0f)' % (
                fmt(f['rating'] - 1.959964 * f['se'] * spread),
                fmt(f['rating'] + 1.959964 * f['se'] * spread), 1.959964 * f['se'] * spread)
                if f['status'] == 'ok' else '-')
        lines.append('| %s | %s | %s | %s | %d | +%d =%d -%d | %s | %s |' % (
            players[p].name + ('' if p in orza_ids else ' (opponent without a published rating)'),
            players[p].asked or '-', shown, interval, n, rec[0], rec[1], rec[2],
            '%.1f %%' % (100 * rec[3] / n) if n else '-', fault_text(faults.get(p))))
    lines += ['', '## Pairings', '',
              'Each ORZA player\'s games against each opponent; a level that plays other ORZA '
              'levels is linked to the anchors through them. The performance is the rating whose '
              'expected score against that opponent\'s (published or measured) rating is the '
              'score; "expected" is the score the fitted ratings predict, and "z" the difference '
              'in standard deviations.', '',
              '| player | opponent | opponent\'s rating | games | +won =drawn -lost | score | performance | expected | z |',
              '| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |']
    for p in (q for q in order if q in orza_ids):
        for (a, b), rec in sorted(pairs.items(), key=lambda kv: (kv[0][0], rating.get(kv[0][1], 0))):
            if a != p:
                continue
            n = sum(rec[:3])
            r_b = rating.get(b)
            kind = 'published' if b in fixed else 'measured'
            row = fit_rows.get((a, b))
            lines.append('| %s | %s | %s | %d | +%d =%d -%d | %.1f %% | %s | %s | %s |' % (
                players[a].name, players[b].name,
                '%s (%s)' % (fmt(r_b), kind) if r_b is not None else '-', n, rec[0], rec[1],
                rec[2], 100 * rec[3] / n, fmt(performance(r_b, rec[3], n)) if r_b is not None else '-',
                '%.1f %%' % (100 * row[2] / row[0]) if row else '-',
                '%+.1f' % row[3] if row else '-'))
    links = [(p, [b for (a, b) in pairs if a == p and players[b].orza])
             for p in order if p in orza_ids]
    links = [(p, l) for p, l in links if l]
    if links:
        lines += ['', '## Links below the anchors', '']
        for p, l in links:
            lines.append('- %s is linked through %s.' % (players[p].name, ', '.join(
                '%s (%d games)' % (players[b].name, sum(pairs[(p, b)][:3])) for b in l)))
    lines += ['', '## Anchors', '', '| anchor | rating | games | score against it |',
              '| --- | ---: | ---: | ---: |']
    for p in sorted(fixed, key=lambda q: fixed[q]):
        rec = per.get(p)
        if rec:
            n = sum(rec[:3])
            lines.append('| %s | %.0f | %d | %.1f %% |' % (players[p].name, fixed[p], n,
                                                          100 * (1 - rec[3] / n)))
    bad = [g for g in games if g['fault']]
    lines += ['', '## Faults', '']
    if not bad and not rejected:
        lines.append('None: every game ended by the rules or by XBoard\'s adjudication of them.')
    for g in bad:
        lines.append('- %s: %s vs %s, %s: %s (%s%s)' % (
            g['match'], players[g['white']].name, players[g['black']].name, g['result'] or '-',
            g['reason'], g['fault'], '' if counted(g, orza_ids) else ', not counted'))
    for d, why in rejected:
        lines.append('- %s left out whole: %s' % (d, '; '.join(why)))
    os.makedirs(os.path.dirname(os.path.abspath(table_path)), exist_ok=True)
    with open(table_path, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    if plot_path:
        clock = '%s s + %s s' % (run_info.get('tc_seconds', '?'), run_info.get('inc', '?')) \
            if run_info else ''
        plot(players, fitted, pairs, rating, fixed, plot_path, clock)
    return lines


def shown_path(path):
    """A path inside this checkout relative to its top, any other as it is."""
    rel = os.path.relpath(path, REPO) if path else path
    return rel if path and not rel.startswith('..') else path


def fault_text(f):
    if not f:
        return 'none'
    return ', '.join('%d %s' % (n, k) for k, n in sorted(f.items()))


def duration(seconds):
    seconds = int(seconds)
    return '%d h %02d min' % (seconds // 3600, seconds // 60 % 60) if seconds >= 3600 \
        else '%d min %02d s' % (seconds // 60, seconds % 60)


def plot(players, fitted, pairs, rating, fixed, path, clock=''):
    """The PNG (gnuplot): asked-for against measured Elo of the levels, with the full strength as
    a band; and the full strength's performance against each of its opponents."""
    if not shutil.which('gnuplot'):
        print('rating: gnuplot is not installed (apt-get install gnuplot-nox): no plot',
              file=sys.stderr)
        return
    tmp = tempfile.mkdtemp(prefix='orza-rating-plot.')
    levels = sorted((players[p].asked, v) for p, v in fitted.items()
                    if players[p].asked and v['status'] == 'ok')
    full = fitted.get('orza')
    full = full if full and full['status'] == 'ok' else None
    panels = []
    if levels:
        with open(os.path.join(tmp, 'levels.dat'), 'w') as f:
            for asked, v in levels:
                f.write('%d %.1f %.1f %.1f\n' % (asked, v['rating'], v['lo'], v['hi']))
        lo = min(min(a for a, _ in levels), min(v['lo'] for _, v in levels)) - 100
        hi = max(max(a for a, _ in levels), max(v['hi'] for _, v in levels)) + 100
        if full:
            hi = max(hi, full['hi'] + 50)
        cmds = ['set title "ORZA\'s levels: asked-for against measured Elo%s"' % (
                    ', ' + clock if clock else ''),
                'set xlabel "asked for (UCI_Elo)"', 'set ylabel "measured Elo (95 % interval)"',
                'set xrange [%d:%d]' % (lo, hi), 'set yrange [%d:%d]' % (lo, hi),
                'set key below', 'set grid']
        series = ['x title "measured = asked" lt 0 lw 2 lc rgb "#808080"',
                  'x + 100 title "within 100" dt 3 lc rgb "#a0a0a0"',
                  'x - 100 notitle dt 3 lc rgb "#a0a0a0"',
                  '"%s/levels.dat" using 1:2:3:4 with yerrorbars pt 7 ps 1 lc rgb "#1f5fa8" '
                  'title "levels"' % tmp]
        if full:
            series = ['%f title "full strength %.0f" lw 2 lc rgb "#c03020"' % (
                full['rating'], full['rating']),
                '%f notitle dt 2 lc rgb "#c03020"' % full['lo'],
                '%f notitle dt 2 lc rgb "#c03020"' % full['hi']] + series
        panels.append(cmds + ['plot ' + ', '.join(series)])
    if full:
        opp = [(fixed[b], players[b].name, rec) for (a, b), rec in pairs.items()
               if a == 'orza' and b in fixed]
        opp.sort()
        if opp:
            span = [full['lo'], full['hi']]
            with open(os.path.join(tmp, 'perf.dat'), 'w') as f:
                for k, (r_b, name, rec) in enumerate(opp):
                    n = sum(rec[:3])
                    s = rec[3] / n
                    half = 1.959964 * math.sqrt(max(s * (1 - s), 0.25 / n) / n) * n
                    low, high = performance(r_b, rec[3] - half, n), performance(r_b, rec[3] + half, n)
                    span += [low, high]
                    # Neighbouring labels on alternate sides of their points.
                    f.write('%.1f %.1f %.1f %.1f "%s %s %%" %.1f\n' % (
                        r_b, performance(r_b, rec[3], n), low, high,
                        name.replace('Stockfish 15.1 ', 'SF '), '%.0f' % (100 * s),
                        (high + 25) if k % 2 == 0 else (low - 25)))
            xs = [o[0] for o in opp]
            cmds = ['set title "ORZA at full strength: %.0f (%.0f to %.0f), performance per '
                    'opponent%s"' % (full['rating'], full['lo'], full['hi'],
                                     ', ' + clock if clock else ''),
                    'set xlabel "opponent\'s rating"', 'set ylabel "ORZA\'s performance (95 %)"',
                    'set xrange [%d:%d]' % (min(xs) - 150, max(xs) + 150),
                    'set yrange [%d:%d]' % (min(span) - 60, max(span) + 60),
                    'set key below', 'set grid']
            cmds.append('plot %f title "fit" lw 2 lc rgb "#c03020", %f notitle dt 2 lc rgb '
                        '"#c03020", %f notitle dt 2 lc rgb "#c03020", "%s/perf.dat" using 1:2:3:4 '
                        'with yerrorbars pt 7 ps 1 lc rgb "#1f5fa8" title "performance", '
                        '"" using 1:6:5 with labels font ",9" notitle' % (
                            full['rating'], full['lo'], full['hi'], tmp))
            panels.append(cmds)
    if not panels:
        shutil.rmtree(tmp, ignore_errors=True)
        return
    script = ['set terminal pngcairo noenhanced size %d,600 font "sans,10"' % (700 * len(panels)),
              'set output "%s"' % os.path.abspath(path)]
    if len(panels) > 1:
        script.append('set multiplot layout 1,%d' % len(panels))
    for p in panels:
        script += p + ['unset label']
    if len(panels) > 1:
        script.append('unset multiplot')
    with open(os.path.join(tmp, 'plot.gp'), 'w') as f:
        f.write('\n'.join(script) + '\n')
    subprocess.call(['gnuplot', os.path.join(tmp, 'plot.gp')])
    shutil.rmtree(tmp, ignore_errors=True)


# --- the command line ---------------------------------------------------------------------------

def parse_args(argv):
    ap = argparse.ArgumentParser(prog='rating.py', description=__doc__.split('\n\n')[0])
    sub = ap.add_subparsers(dest='mode', required=True)
    for mode in ('run', 'fit'):
        p = sub.add_parser(mode)
        if mode == 'run':
            p.add_argument('-e', '--engine', default=os.path.join(REPO, 'build', 'orza'),
                           help='ORZA binary (default: build/orza of this checkout)')
            p.add_argument('--full', action='store_true',
                           help='play ORZA at full strength against --against')
            p.add_argument('--levels', default='',
                           help='levels to measure: FIRST:LAST:STEP or a comma list of UCI_Elo '
                                'values; each plays the opponents the README names')
            p.add_argument('--against', default='sf1700,sf2000,sf2300,fairymax,hoichess,sjeng',
                           help='the opponents of ORZA at full strength (comma list of ids)')
            p.add_argument('--pair', action='append', default=[],
                           help='an extra pairing A:B (ids), e.g. orza800:orza1000')
            p.add_argument('-g', '--games', type=int, default=40,
                           help='games per pairing (default 40: 20 openings, both colours)')
            p.add_argument('-j', '--jobs', type=int, default=max(1, (os.cpu_count() or 2) // 2),
                           help='matches side by side (default half the processors)')
            p.add_argument('--chunk', type=int, default=2,
                           help='openings to a match (default 2: 4 games)')
            p.add_argument('--tc', default='0:10', help="XBoard's -tc (default 0:10)")
            p.add_argument('--inc', default='0.1', help='increment a move in seconds (default 0.1)')
            p.add_argument('--memory', type=int,
                           help="the hash size in MB that XBoard's memory command gives both "
                                'engines (ORZA: its Hash; default XBoard\'s 64 + 4)')
            p.add_argument('--openings', default=OPENINGS, help='start positions (EPD/FEN)')
            p.add_argument('--displays', default='60-99',
                           help='virtual display numbers to use, FIRST-LAST (default 60-99)')
            p.add_argument('--dry-run', action='store_true', help='print the plan only')
        p.add_argument('out' if mode == 'fit' else '-o', **(
            {'help': 'the run\'s folder'} if mode == 'fit' else
            {'dest': 'out', 'default': os.path.join(REPO, 'build', 'rating'),
             'help': 'the run\'s folder (default build/rating); a run started again goes on '
                     'where it stopped'}))
        p.add_argument('--rating', action='append', default=[],
                       help='ID=ELO: a published rating for an opponent (e.g. sjeng=2100)')
        p.add_argument('--table', help='the markdown table (default OUT/rating.md)')
        p.add_argument('--plot', help='the PNG (default OUT/rating.png)')
    return ap.parse_args(argv)


def main(argv):
    args = parse_args(argv)
    ratings = {}
    for r in args.rating:
        k, _, v = r.partition('=')
        ratings[k] = float(v)
    out = os.path.abspath(args.out)
    table = args.table or os.path.join(out, 'rating.md')
    plot_path = args.plot or os.path.join(out, 'rating.png')
    info_path = os.path.join(out, 'run.json')
    if args.mode == 'run':
        engine = os.path.abspath(args.engine)
        if not os.access(engine, os.X_OK):
            sys.exit('rating: no engine at %s (build it, or give --engine)' % engine)
        levels = parse_levels(args.levels) if args.levels else []
        pairs = [tuple(p.split(':', 1)) for p in args.pair]
        against = [a for a in args.against.split(',') if a] if args.full else []
        pairings = plan(['orza'] if args.full else [], against, levels, pairs)
        if not pairings:
            sys.exit('rating: nothing to play (give --full and/or --levels, or --pair)')
        players = {}
        for a, b in pairings:
            for pid in (a, b):
                players[pid] = player(pid, engine, ratings)
            if not players[a].orza:
                sys.exit('rating: %s:%s: the first of a pairing is an ORZA player' % (a, b))
        openings = read_openings(args.openings)
        first, _, last = args.displays.partition('-')
        displays = list(range(int(first), int(last or first) + 1))
        if args.jobs < 1 or len(displays) < args.jobs:
            sys.exit('rating: %d jobs need as many displays (%s)' % (args.jobs, args.displays))
        work = []
        for pair in pairings:
            for k, idx in enumerate(matches_for(pair, args.games, args.chunk, len(openings))):
                work.append((match_dir(out, pair, k), pair[0], pair[1], [openings[i] for i in idx]))
        for a, b in pairings:
            print('%-10s vs %-10s %d games' % (a, b, 2 * ((args.games + 1) // 2)))
        print('%d pairings, %d matches, %d side by side, displays %s' % (
            len(pairings), len(work), args.jobs, args.displays))
        if args.dry_run:
            return 0
        ensure_tools(players)
        os.makedirs(out, exist_ok=True)
        info = json.loads(read_text(info_path) or '{}')
        m = re.fullmatch(r'(\d+)(?::(\d+))?', args.tc)
        # A run started again in the same folder adds to it: its players join the earlier ones.
        info.setdefault('commands', []).append(' '.join(['tools/rating/rating.py'] + argv))
        info.update({'engine': engine, 'jobs': args.jobs, 'inc': args.inc, 'memory': args.memory or 68,
                     'tc_seconds': int(m.group(1)) * 60 + int(m.group(2) or 0) if m else args.tc,
                     'openings': '%d from %s' % (len(openings), os.path.relpath(args.openings, REPO))})
        info.setdefault('players', {}).update({p: players[p].__dict__ for p in players})
        began = time.time()
        play(out, args.jobs, work, players, args.tc, args.inc, displays, args.memory)
        info['wall_seconds'] = info.get('wall_seconds', 0) + time.time() - began
        with open(info_path, 'w') as f:
            json.dump(info, f, indent=1)
    info = json.loads(read_text(info_path) or '{}')
    if not info:
        sys.exit('rating: no run in %s' % out)
    players = {p: Player(**v) for p, v in info['players'].items()}
    for p, r in ratings.items():
        if p in players:
            players[p].rating = r
    games, rejected = load_games(out)
    orza_ids = {p for p in players if players[p].orza}
    fixed = {p: players[p].rating for p in players if players[p].rating is not None}
    results = [(g['white'], g['black'], score_of(g['result'])) for g in games if counted(g, orza_ids)]
    fitted = fit(results, fixed)
    lines = report(out, games, rejected, players, fitted, info, table, plot_path)
    print('\n'.join(l for l in lines if l.startswith('| ORZA')))
    print('table: %s\nplot: %s' % (table, plot_path))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
