#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The rating tool's fit, PGN reading and plan (tools/rating/rating.py) on results with a
known answer."""

import json
import math
import os
import random
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tools', 'rating'))
import rating  # noqa: E402

C = math.log(10) / 400


def games(i, j, wins, draws, losses):
    return [(i, j, 1.0)] * wins + [(i, j, 0.5)] * draws + [(i, j, 0.0)] * losses


class Fit(unittest.TestCase):
    def test_one_anchor_gives_the_performance_and_its_standard_error(self):
        # 30 of 40 against 1500: 1500 + 400 log10(3); the information is n p (1 - p) C^2.
        r = rating.fit(games('x', 'a', 25, 10, 5), {'a': 1500})['x']
        self.assertEqual(r['status'], 'ok')
        self.assertAlmostEqual(r['rating'], 1500 + 400 * math.log10(3), places=6)
        self.assertAlmostEqual(r['se'], 1 / (C * math.sqrt(40 * 0.75 * 0.25)), places=6)
        self.assertAlmostEqual(r['hi'] - r['lo'], 2 * 1.959964 * r['se'], places=6)

    def test_two_anchors_symmetric_scores_give_the_midpoint(self):
        # 14 of 20 against 1800 and 6 of 20 against 2200: p(x-1800) + p(x-2200) = 1 at 2000.
        results = games('x', 'a', 10, 8, 2) + games('b', 'x', 10, 8, 2)
        r = rating.fit(results, {'a': 1800, 'b': 2200})['x']
        self.assertAlmostEqual(r['rating'], 2000, places=6)

    def test_a_level_below_the_anchors_is_linked_through_a_measured_level(self):
        # y meets only x, x only the anchor: y = x - 400 log10(3) = 1500, less sure than x.
        results = games('x', 'a', 25, 10, 5) + games('y', 'x', 5, 10, 25)
        r = rating.fit(results, {'a': 1500})
        self.assertAlmostEqual(r['x']['rating'], 1500 + 400 * math.log10(3), places=6)
        self.assertAlmostEqual(r['y']['rating'], 1500, places=6)
        self.assertGreater(r['y']['se'], r['x']['se'])

    def test_simulated_games_recover_the_true_ratings(self):
        true = {'p1300': 1300, 'p1600': 1600, 'p2000': 2000}
        anchors = {'a1400': 1400, 'a1800': 1800, 'a2200': 2200}
        pairs = [('p1300', 'a1400'), ('p1300', 'p1600'), ('p1600', 'a1400'), ('p1600', 'a1800'),
                 ('p2000', 'a1800'), ('p2000', 'a2200'), ('p2000', 'p1600')]
        both = dict(true, **anchors)
        rnd = random.Random(22)
        results = []
        for i, j in pairs:
            p = rating.expected(both[i], both[j])
            d = min(0.3, 2 * min(p, 1 - p))        # draws, the expected score kept at p
            for _ in range(3000):
                u = rnd.random()
                results.append((i, j, 1.0 if u < p - d / 2 else 0.5 if u < p + d / 2 else 0.0))
        fitted = rating.fit(results, anchors)
        for pid, value in true.items():
            self.assertEqual(fitted[pid]['status'], 'ok')
            self.assertLess(abs(fitted[pid]['rating'] - value), 4 * fitted[pid]['se'], pid)
            self.assertLess(fitted[pid]['se'], 15)

    def test_players_without_a_finite_maximum_or_without_a_link(self):
        results = (games('x', 'a', 10, 10, 10) + games('w', 'a', 8, 0, 0)
                   + games('l', 'x', 0, 0, 6) + games('u', 'v', 3, 2, 1))
        r = rating.fit(results, {'a': 1500})
        self.assertEqual(r['w']['status'], 'all won')
        self.assertEqual(r['l']['status'], 'all lost')
        self.assertEqual(r['u']['status'], 'unlinked')
        self.assertEqual(r['v']['status'], 'unlinked')
        self.assertAlmostEqual(r['x']['rating'], 1500, places=6)   # l's games leave x alone

    def test_agreement_of_the_anchors(self):
        # Chi-squared's tail at known points, by the series (x < a + 1) and the fraction.
        self.assertAlmostEqual(rating.upper_tail(3.841459, 1), 0.05, places=6)
        self.assertAlmostEqual(rating.upper_tail(18.307038, 10), 0.05, places=6)
        self.assertAlmostEqual(rating.upper_tail(2.0, 2), math.exp(-1), places=9)
        # Scores that the fitted rating explains exactly: nothing left; anchors that contradict
        # each other (x beats the stronger one, loses to the weaker): a large chi-squared.
        results = games('x', 'a', 10, 8, 2) + games('b', 'x', 10, 8, 2)
        fitted = rating.fit(results, {'a': 1800, 'b': 2200})
        chi2, dof, chance, rows = rating.agreement(results, {'a': 1800, 'b': 2200, 'x': 2000}, 1)
        self.assertEqual(dof, 1)
        self.assertAlmostEqual(rows[('x', 'a')][2], 20 * rating.expected(2000, 1800))
        self.assertAlmostEqual(rows[('x', 'a')][3], -rows[('a', 'x')][3])
        bad = games('x', 'a', 2, 8, 10) + games('b', 'x', 2, 8, 10)
        fitted = rating.fit(bad, {'a': 1800, 'b': 2200})
        chi2_bad, _, chance_bad, _ = rating.agreement(
            bad, {'a': 1800, 'b': 2200, 'x': fitted['x']['rating']}, 1)
        self.assertGreater(chi2_bad, chi2 + 10)
        self.assertLess(chance_bad, 0.001)

    def test_performance(self):
        self.assertAlmostEqual(rating.performance(1800, 30, 40), 1800 + 400 * math.log10(3))
        self.assertAlmostEqual(rating.performance(1800, 20, 20), 1800 + 400 * math.log10(39))


PGN = '''[Event "Computer Chess Game"]
[White "ORZA full"]
[Black "Stockfish 15.1 UCI_Elo 1700"]
[Result "1-0"]
[FEN "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"]

1... e5 {+0.10/12} 2. Nf3 Nc6 3. Qxf7# {Xboard adjudication: Checkmate} 1-0

[Event "Computer Chess Game"]
[White "Stockfish 15.1 UCI_Elo 1700"]
[Black "ORZA full"]
[Result "1-0"]

1. e4 e5 2. Nf3 {+0.2/9 0.1} Nc6 {Black wins on time}
{White wins on time} 1-0

[Event "Computer Chess Game"]
[White "ORZA full"]
[Black "Stockfish 15.1 UCI_Elo 1700"]
[Result "1-0"]

1. d4 d5 {Xboard: Forfeit due to invalid move: e7e4 (e7e4) res=1} 1-0

[Event "Computer Chess Game"]
[White "Stockfish 15.1 UCI_Elo 1700"]
[Black "ORZA full"]
[Result "1-0"]

1. c4 e5 {ORZA full exits unexpectedly} 1-0

[Event "Computer Chess Game"]
[White "ORZA full"]
[Black "Stockfish 15.1 UCI_Elo 1700"]
[Result "1/2-1/2"]

1. e4 e5 2. Nf3 Nf6 {Draw by repetition} 1/2-1/2

[Event "Computer Chess Game"]
[White "Stockfish 15.1 UCI_Elo 1700"]
[Black "ORZA full"]
[Result "*"]

1. e4 *
'''


class Games(unittest.TestCase):
    def test_pgn_results_reasons_and_faults(self):
        got = rating.parse_pgn(PGN)
        self.assertEqual([g['result'] for g in got], ['1-0', '1-0', '1-0', '1-0', '1/2-1/2', '*'])
        self.assertEqual(got[0]['reason'], 'Xboard adjudication: Checkmate')
        self.assertEqual(got[0]['moves'], 3)
        self.assertTrue(got[0]['fen'].startswith('rnbqkbnr/'))
        self.assertEqual(got[1]['reason'], 'White wins on time')      # the closing comment
        self.assertEqual([rating.classify(g) for g in got], [
            (None, None), ('time', 'black'), ('illegal', 'black'), ('crash', 'black'),
            (None, None), ('unfinished', None)])

    def test_a_run_folder_counts_orza_faults_and_leaves_out_the_opponents_and_bad_matches(self):
        with tempfile.TemporaryDirectory() as out:
            names = {'ORZA full': 'orza', 'Stockfish 15.1 UCI_Elo 1700': 'sf1700'}
            for k, summary in enumerate(['verdict: FAIL\n', 'problem: option UCI_Elo=1700 '
                                         'did not reach the opponent\nverdict: FAIL\n']):
                d = os.path.join(out, 'matches', 'orza_vs_sf1700', 'm%02d' % k)
                os.makedirs(d)
                with open(os.path.join(d, 'match.json'), 'w') as f:
                    json.dump({'first': 'orza', 'second': 'sf1700', 'names': names}, f)
                with open(os.path.join(d, 'games.pgn'), 'w') as f:
                    f.write(PGN)
                with open(os.path.join(d, 'summary.txt'), 'w') as f:
                    f.write(summary)
            played, rejected = rating.load_games(out)
            self.assertEqual(len(played), 6)
            self.assertEqual(rejected, [(os.path.join('matches', 'orza_vs_sf1700', 'm01'),
                                         ['option UCI_Elo=1700 did not reach the opponent'])])
            # ORZA's loss on time, its crash and the opponent's illegal move: the first two count.
            self.assertEqual([rating.counted(g, {'orza'}) for g in played],
                             [True, True, False, True, True, False])


class Plan(unittest.TestCase):
    def test_levels_play_stockfish_near_them_and_low_levels_link_upwards(self):
        levels = rating.parse_levels('800:2400:200')
        self.assertEqual(levels[0], 800)
        self.assertEqual(levels[-1], 2400)
        self.assertEqual(rating.level_opponents(2000, levels)[:3], ['sf1800', 'sf2000', 'sf2200'])
        self.assertEqual(rating.level_opponents(2800, [2800]), ['sf2600', 'sf2800', 'sf2850'])
        self.assertEqual(rating.level_opponents(800, levels), ['orza1000', 'orza1200'])
        low = rating.level_opponents(1200, levels)
        self.assertEqual(low, ['sf1350', 'sf1400', 'orza1400', 'orza1600'])
        pairs = rating.plan(['orza'], ['sf2000'], [800, 1000], [('orza800', 'orza1000')])
        self.assertEqual(pairs, [('orza', 'sf2000'), ('orza800', 'orza1000')])

    def test_matches_cover_each_opening_with_both_colours(self):
        self.assertEqual(rating.matches_for(('orza', 'sf2000'), 40, 2, 20),
                         [[i, i + 1] for i in range(0, 20, 2)])
        self.assertEqual(rating.matches_for(('orza', 'sf2000'), 45, 4, 20)[-1], [0, 1, 2])
        self.assertEqual(len(rating.read_openings(rating.OPENINGS)), 20)

    def test_players(self):
        p = rating.player('orza1200', '/e')
        self.assertEqual((p.name, p.options, p.asked, p.rating), (
            'ORZA 1200', 'UCI_LimitStrength=1,UCI_Elo=1200', 1200, None))
        self.assertEqual(rating.player('sf1700').rating, 1700)
        self.assertEqual(rating.player('sjeng', ratings={'sjeng': 2100}).rating, 2100)
        for bad in ('sf1000', 'gnuchess'):
            with self.assertRaises(ValueError):
                rating.player(bad)


if __name__ == '__main__':
    unittest.main()
