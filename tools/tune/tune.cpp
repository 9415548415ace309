// SPDX-License-Identifier: MIT
// Tunes the weights of the modern evaluation on labelled positions (Texel's method): each
// position's evaluation is written as a linear sum of the weights (its trace: a coefficient per
// weight, for the middlegame and the endgame, blended by the game phase), the scale of a
// sigmoid is fitted first, and Adam then lowers the mean squared error between the sigmoid of
// the evaluation and the label. The weights are read from eval/modern_eval.cpp by their names
// and written back into a copy of it with the same layout.
//
// Input lines: FEN;score;result, the score a teacher's in centipawns and the result 1, 0.5 or
// 0, both from White's side. The label is a blend of the teacher's score, through a sigmoid
// fitted to the results, and the result.
//
// The trace follows eval/modern_eval.cpp term by term (the test tune_trace checks it against
// the engine's scores): a change of the evaluation's terms needs the same change in trace().
// Not tuned, as they do not enter linearly: the king danger, the mobility's typical counts, the
// passed pawns' weights by rank, the king attack weights, the phase and the endgame scaling.
//
// orza-tune DATA SOURCE OUTPUT [GROUPS [ITERATIONS [TEACHER_SHARE [PULL]]]]: GROUPS is "all"
// (the default), "pst" (material and squares), "extra" (everything else) or "values" (all but
// the squares); 600 iterations, a teacher's share of 0.75 and a pull of 1e-8 by default, the
// settings of the weights in eval/modern_eval.cpp.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "eval/modern_eval.h"
#include "position/attacks.h"
#include "position/fen.h"

using namespace orza;

namespace {

// A named constant of the source: where its initialiser's numbers lie, and their values.
struct WeightName {
    const char* name;
    bool tuned_in_pst, tuned_in_extra;
};
struct Weight {
    size_t first, count;                        // its numbers in the flat vector
    std::vector<std::pair<size_t, size_t>> at;  // each number's text span in the source
};

const WeightName names[] = {
    {"value_mg", true, false},
    {"value_eg", true, false},
    {"table_mg", true, false},
    {"table_eg", true, false},
    {"DOUBLED", false, true},
    {"ISOLATED", false, true},
    {"BACKWARD", false, true},
    {"KING_PAWN_DISTANCE", false, true},
    {"PASSED", false, true},
    {"PASSED_WEIGHT", false, false},
    {"PASSED_ENEMY_KING", false, true},
    {"PASSED_OWN_KING", false, true},
    {"PASSED_FREE", false, true},
    {"CONNECTED", false, true},
    {"BISHOP_PAIR", false, true},
    {"ROOK_OPEN", false, true},
    {"ROOK_HALF_OPEN", false, true},
    {"TEMPO", false, true},
    {"KNIGHT_OUTPOST", false, true},
    {"BISHOP_OUTPOST", false, true},
    {"THREAT_BY_PAWN", false, true},
    {"THREAT_BY_MINOR", false, true},
    {"THREAT_BY_ROOK", false, true},
    {"HANGING", false, true},
    {"center", false, false},
    {"slope", false, true},
    {"KING_ATTACK_WEIGHT", false, false},
    {"SHELTER", false, true},
    {"SHELTER_OPEN_FILE", false, true},
};
enum Id {
    VALUE_MG,
    VALUE_EG,
    TABLE_MG,
    TABLE_EG,
    DOUBLED,
    ISOLATED,
    BACKWARD,
    KING_PAWN_DISTANCE,
    PASSED,
    PASSED_WEIGHT,
    PASSED_ENEMY_KING,
    PASSED_OWN_KING,
    PASSED_FREE,
    CONNECTED,
    BISHOP_PAIR,
    ROOK_OPEN,
    ROOK_HALF_OPEN,
    TEMPO,
    KNIGHT_OUTPOST,
    BISHOP_OUTPOST,
    THREAT_BY_PAWN,
    THREAT_BY_MINOR,
    THREAT_BY_ROOK,
    HANGING,
    CENTER,
    SLOPE,
    KING_ATTACK_WEIGHT,
    SHELTER,
    SHELTER_OPEN_FILE,
    WEIGHT_COUNT
};

Weight weights[WEIGHT_COUNT];
std::string source;
std::vector<double> w;  // every number of every weight, in order

// Reads the numbers of each weight's initialiser: after "NAME = " or "NAME[..] = ", a brace
// list or one number.
bool read_weights() {
    for (size_t id = 0; id < WEIGHT_COUNT; id++) {
        Weight& x = weights[id];
        const std::string name = names[id].name;
        size_t p = 0;
        for (;;) {
            p = source.find(name, p);
            if (p == std::string::npos) {
                std::fprintf(stderr, "weight %s not found\n", name.c_str());
                return false;
            }
            const char before = p ? source[p - 1] : ' ';
            const size_t after = p + name.size();
            if (before == ' ' && (source.compare(after, 3, " = ") == 0 || source[after] == '[')) {
                const size_t eq = source.find(" = ", after);
                const size_t line_end = source.find('\n', p);
                const size_t line_start = source.rfind('\n', p) + 1;
                const std::string head = source.substr(line_start, p - line_start);
                if (eq < line_end && head.find("const") != std::string::npos) {
                    p = eq + 3;
                    break;
                }
            }
            p = after;
        }
        x.first = w.size();
        int depth = 0;
        do {
            const char ch = source[p];
            if (ch == '{') depth++;
            if (ch == '}') depth--;
            if (ch == '-' || (ch >= '0' && ch <= '9')) {
                size_t e = p + 1;
                while (source[e] >= '0' && source[e] <= '9') e++;
                w.push_back(std::atof(source.substr(p, e - p).c_str()));
                x.at.push_back({p, e});
                p = e;
                continue;
            }
            p++;
        } while (depth > 0);
        x.count = w.size() - x.first;
    }
    return true;
}

// The source with every weight's numbers replaced by the rounded values, each right-aligned in
// the room of the old number and the blanks before it (the tables keep their columns).
std::string written_source() {
    struct Edit {
        size_t start, end;
        std::string text;
    };
    std::vector<Edit> edits;
    for (const Weight& x : weights)
        for (size_t i = 0; i < x.count; i++) {
            size_t start = x.at[i].first;
            while (start > 0 && source[start - 1] == ' ') start--;
            const size_t room = x.at[i].second - start;
            std::string text = std::to_string(std::lround(w[x.first + i]));
            if (start < x.at[i].first) text.insert(0, 1, ' ');
            if (text.size() < room) text.insert(0, room - text.size(), ' ');
            edits.push_back({start, x.at[i].second, text});
        }
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start > b.start; });
    std::string out = source;
    for (const Edit& e : edits) out.replace(e.start, e.end - e.start, e.text);
    return out;
}

double& at(Id id, size_t i = 0) { return w[weights[id].first + i]; }

// One term of a trace: the weight's number, whether it counts in the middlegame, the endgame or
// after the blend (the tempo), and its coefficient from White's side.
enum Part : uint8_t { MG, EG, DIRECT };
struct Term {
    uint16_t index;
    uint8_t part;
    float coef;
};
struct Sample {
    uint32_t first, count;  // its terms
    float fixed_mg;         // the king danger, which is not tuned
    float scale;            // the endgame's scale, out of 1
    uint8_t phase;
    float label;
    int32_t engine;  // modern_evaluate, from White's side
};

std::vector<Term> terms;
std::vector<Sample> samples;

struct Tracer {
    std::vector<Term> t;
    void add(Id id, size_t i, Part part, double coef) {
        t.push_back({uint16_t(weights[id].first + i), uint8_t(part), float(coef)});
    }
    void pair(Id id, size_t k, double coef) {  // a middlegame and endgame pair, the k-th
        add(id, 2 * k, MG, coef);
        add(id, 2 * k + 1, EG, coef);
    }
    void square(int32_t c, int32_t p, int32_t s, double sign) {
        const int32_t q = c == WHITE ? s : s ^ 56;
        add(VALUE_MG, size_t(p), MG, sign);
        add(VALUE_EG, size_t(p), EG, sign);
        add(TABLE_MG, size_t(p) * 64 + size_t(q), MG, sign);
        add(TABLE_EG, size_t(p) * 64 + size_t(q), EG, sign);
    }
};

inline int32_t relative_rank(int32_t c, int32_t s) { return c == WHITE ? 7 - (s >> 3) : s >> 3; }
uint64_t front_file(int32_t c, int32_t s) {
    uint64_t b = 0;
    for (int32_t u = 0; u < 64; u++)
        if ((u & 7) == (s & 7) && (c == WHITE ? (u >> 3) < (s >> 3) : (u >> 3) > (s >> 3))) b |= uint64_t(1) << u;
    return b;
}
uint64_t beside_files(int32_t f) { return (f > 0 ? FILE_A << (f - 1) : 0) | (f < 7 ? FILE_A << (f + 1) : 0); }
uint64_t passed_span(int32_t c, int32_t s) {
    return front_file(c, s) | (s & 7 ? front_file(c, s - 1) : 0) | ((s & 7) < 7 ? front_file(c, s + 1) : 0);
}
uint64_t forward(int32_t c, int32_t row) {
    uint64_t b = 0;
    for (int32_t u = 0; u < 64; u++)
        if (c == WHITE ? (u >> 3) < row : (u >> 3) > row) b |= uint64_t(1) << u;
    return b;
}
int32_t distance(int32_t a, int32_t b) { return std::max(std::abs((a & 7) - (b & 7)), std::abs((a >> 3) - (b >> 3))); }

// The trace of a position, as eval/modern_eval.cpp works it out: one function, as the evaluation
// is, so that the two read side by side term for term.
// NOLINTNEXTLINE(readability-function-size)
void trace(const Position& pos, Tracer& tr, Sample& sm) {
    const int32_t phase_weight[6] = {0, 1, 1, 2, 4, 0};
    const uint64_t occupied = pos.color_bits[WHITE] | pos.color_bits[BLACK];
    uint64_t pawns[2], kings[2];
    for (int32_t c = 0; c < 2; c++) {
        pawns[c] = pos.piece_bits[P_PAWN] & pos.color_bits[c];
        kings[c] = pos.piece_bits[P_KING] & pos.color_bits[c];
    }
    const uint64_t pawn_attacks[2] = {((pawns[WHITE] & ~FILE_A) >> 9) | ((pawns[WHITE] & ~FILE_H) >> 7),
                                      ((pawns[BLACK] & ~FILE_A) << 7) | ((pawns[BLACK] & ~FILE_H) << 9)};
    const int32_t ksq[2] = {lowest_square(kings[WHITE]), lowest_square(kings[BLACK])};
    uint64_t zone[2], attacked[2], by_minor[2] = {0, 0}, by_rook[2] = {0, 0}, passed = 0;
    for (int32_t c = 0; c < 2; c++) {
        zone[c] = bit_geometry.king[ksq[c]] | kings[c];
        attacked[c] = pawn_attacks[c] | bit_geometry.king[ksq[c]];
    }
    int32_t phase = 0, pieces_value[2] = {0, 0}, units[2] = {0, 0}, attackers[2] = {0, 0};
    for (int32_t c = 0; c < 2; c++) {
        const double sg = c == WHITE ? 1 : -1;
        const int32_t them = c ^ 1;
        // Pawns.
        for (uint64_t b = pawns[c]; b; b &= b - 1) {
            const int32_t s = lowest_square(b);
            tr.square(c, P_PAWN, s, sg);
            const uint64_t row = uint64_t(0xff) << (s & 56);
            if ((pawns[c] & bit_geometry.pawn_attackers[c][s]) || (pawns[c] & beside_files(s & 7) & row)) {
                tr.add(CONNECTED, size_t(relative_rank(c, s)), MG, sg);
                tr.add(CONNECTED, size_t(relative_rank(c, s)), EG, sg / 2);
            }
            const bool behind = pawns[c] & front_file(c, s);
            if (behind) tr.pair(DOUBLED, 0, sg);
            const uint64_t beside = pawns[c] & beside_files(s & 7);
            const int32_t next = c == WHITE ? s - 8 : s + 8;
            if (!beside)
                tr.pair(ISOLATED, 0, sg);
            else if (!(beside & ~forward(c, s >> 3)) && (pawns[them] & bit_geometry.pawn_attackers[them][next]))
                tr.pair(BACKWARD, 0, sg);
            if (!behind && !(pawns[them] & passed_span(c, s))) {
                passed |= uint64_t(1) << s;
                tr.pair(PASSED, size_t(relative_rank(c, s)), sg);
            }
        }
        const uint64_t own = pos.color_bits[c];
        const uint64_t area = ~own & ~pawn_attacks[them];
        for (uint64_t b = own & ~(pos.piece_bits[P_PAWN] | pos.piece_bits[P_KING]); b; b &= b - 1) {
            const int32_t s = lowest_square(b), p = pos.board_piece[s];
            tr.square(c, p, s, sg);
            phase += phase_weight[p];
            pieces_value[c] += int32_t(at(VALUE_MG, size_t(p)));
            uint64_t attacks;
            if (p == P_KNIGHT || p == P_BISHOP) {
                attacks = p == P_KNIGHT ? bit_geometry.knight[s] : bishop_attacks(s, occupied);
                by_minor[c] |= attacks;
                const int32_t r = relative_rank(c, s);
                if (r >= 3 && r <= 5 && (pawn_attacks[c] >> s & 1) &&
                    !(pawns[them] & passed_span(c, s) & ~front_file(c, s)))
                    tr.pair(p == P_KNIGHT ? KNIGHT_OUTPOST : BISHOP_OUTPOST, 0, sg);
            } else if (p == P_ROOK) {
                attacks = rook_attacks(s, occupied);
                by_rook[c] |= attacks;
                const uint64_t file = FILE_A << (s & 7);
                if (!(pawns[c] & file)) tr.pair(pawns[them] & file ? ROOK_HALF_OPEN : ROOK_OPEN, 0, sg);
            } else {
                attacks = rook_attacks(s, occupied) | bishop_attacks(s, occupied);
            }
            attacked[c] |= attacks;
            const int32_t d = __builtin_popcountll(attacks & area) - int32_t(at(CENTER, size_t(p)));
            tr.pair(SLOPE, size_t(p), sg * (d <= 0 ? d : d / 2.0));
            if (attacks & zone[them]) {
                attackers[c]++;
                units[c] += int32_t(at(KING_ATTACK_WEIGHT, size_t(p))) * __builtin_popcountll(attacks & zone[them]);
            }
        }
        const uint64_t bishops = own & pos.piece_bits[P_BISHOP];
        if (bishops & (bishops - 1)) tr.pair(BISHOP_PAIR, 0, sg);
        tr.square(c, P_KING, ksq[c], sg);
        // Shelter.
        const int32_t file = ksq[c] & 7, krow = ksq[c] >> 3;
        for (int32_t f = std::max(0, file - 1); f <= std::min(7, file + 1); f++) {
            const uint64_t mine = pawns[c] & forward(c, krow) & (FILE_A << f);
            int32_t d = 0;
            if (mine) d = c == WHITE ? krow - (highest_square(mine) >> 3) : (lowest_square(mine) >> 3) - krow;
            tr.add(SHELTER, size_t(d), MG, sg);
            if (!(pawns[them] & (FILE_A << f)) && !mine) tr.add(SHELTER_OPEN_FILE, 0, MG, sg);
        }
        if (pos.piece_bits[P_PAWN]) {
            int32_t nearest = 8;
            for (uint64_t b = pos.piece_bits[P_PAWN]; b; b &= b - 1)
                nearest = std::min(nearest, std::max(1, distance(ksq[c], lowest_square(b))));
            tr.add(KING_PAWN_DISTANCE, 0, EG, sg * nearest);
        }
    }
    for (int32_t c = 0; c < 2; c++) {
        const double sg = c == WHITE ? 1 : -1;
        const int32_t them = c ^ 1;
        for (uint64_t b = passed & pawns[c]; b; b &= b - 1) {
            const int32_t s = lowest_square(b);
            const double pw = at(PASSED_WEIGHT, size_t(relative_rank(c, s)));
            if (pw == 0) continue;
            const int32_t next = c == WHITE ? s - 8 : s + 8;
            tr.add(PASSED_ENEMY_KING, 0, EG, sg * pw * distance(ksq[them], next));
            tr.add(PASSED_OWN_KING, 0, EG, -sg * pw * distance(ksq[c], next));
            if (!(occupied & front_file(c, s))) tr.pair(PASSED_FREE, 0, sg * pw);
        }
        const uint64_t own = pos.color_bits[c], queens = own & pos.piece_bits[P_QUEEN];
        const uint64_t pieces = own & ~(pos.piece_bits[P_PAWN] | pos.piece_bits[P_KING]);
        tr.pair(THREAT_BY_PAWN, 0, sg * __builtin_popcountll(pieces & pawn_attacks[them]));
        tr.pair(THREAT_BY_MINOR, 0,
                sg * __builtin_popcountll((queens | (own & pos.piece_bits[P_ROOK])) & by_minor[them]));
        tr.pair(THREAT_BY_ROOK, 0, sg * __builtin_popcountll(queens & by_rook[them]));
        tr.pair(HANGING, 0, sg * __builtin_popcountll(own & ~kings[c] & attacked[them] & ~attacked[c]));
        if (attackers[them] >= 2) sm.fixed_mg -= float(sg * std::min(500, units[them] * units[them] / 6));
    }
    tr.add(TEMPO, 0, DIRECT, pos.side_to_move == WHITE ? 1 : -1);
    sm.phase = uint8_t(std::min(phase, 24));
    // The scale, from the starting weights.
    double eg = 0;
    for (const Term& t : tr.t)
        if (t.part == EG) eg += t.coef * w[t.index];
    int32_t scale = 64;
    const int32_t strong = eg > 0 ? WHITE : BLACK;
    const int32_t bishop = int32_t(at(VALUE_MG, P_BISHOP)), rook = int32_t(at(VALUE_MG, P_ROOK));
    const uint64_t bishops = pos.piece_bits[P_BISHOP];
    if (!pawns[strong] && pieces_value[strong] - pieces_value[strong ^ 1] <= bishop) {
        scale = pieces_value[strong] < rook ? 0 : 16;
    } else if (pieces_value[WHITE] == bishop && pieces_value[BLACK] == bishop && __builtin_popcountll(bishops) == 2) {
        constexpr uint64_t LIGHT = 0xAA55AA55AA55AA55ull;
        if ((bishops & LIGHT) && (bishops & ~LIGHT)) scale = 32;
    }
    sm.scale = float(scale / 64.0);
}

// The evaluation of a sample from White's side with the weights v.
double evaluate(const Sample& s, const double* v) {
    double mg = s.fixed_mg, eg = 0, direct = 0;
    for (uint32_t i = s.first; i < s.first + s.count; i++) {
        const Term& t = terms[i];
        const double x = t.coef * v[t.index];
        if (t.part == MG)
            mg += x;
        else if (t.part == EG)
            eg += x;
        else
            direct += x;
    }
    return (mg * s.phase + eg * s.scale * (24 - s.phase)) / 24 + direct;
}

double sigmoid(double x) { return 1 / (1 + std::exp(-x)); }

// Runs f(first, last) on four threads over the samples [0, n) and sums what each returns.
template <typename F>
double parallel(size_t n, F f) {
    constexpr int THREADS = 4;
    double part[THREADS] = {};
    std::vector<std::thread> pool;
    pool.reserve(THREADS);
    for (int i = 0; i < THREADS; i++)
        pool.emplace_back([&, i] { part[i] = f(n * size_t(i) / THREADS, n * size_t(i + 1) / THREADS, i); });
    for (auto& t : pool) t.join();
    double sum = 0;
    for (double p : part) sum += p;
    return sum;
}

double loss(double k, size_t first, size_t last) {
    return parallel(last - first,
                    [&](size_t a, size_t b, int) {
                        double e = 0;
                        for (size_t i = first + a; i < first + b; i++) {
                            const double d = sigmoid(k * evaluate(samples[i], w.data())) - samples[i].label;
                            e += d * d;
                        }
                        return e;
                    }) /
           double(last - first);
}

// The minimum of f over [lo, hi] by golden section.
template <typename F>
double minimise(F f, double lo, double hi) {
    const double g = (std::sqrt(5.0) - 1) / 2;
    for (int i = 0; i < 60; i++) {
        const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
        if (f(a) < f(b))
            hi = b;
        else
            lo = a;
    }
    return (lo + hi) / 2;
}

// The positions of the data file, each board once, with their traces, the teacher's scores and
// the results; mismatch and worst sum up how far the traces are from the engine's evaluation.
void read_samples(const char* path, std::vector<double>& cps, std::vector<double>& results, double& mismatch,
                  double& worst) {
    std::ifstream data(path);
    std::string line;
    std::unordered_set<std::string> seen;
    std::unique_ptr<Position> pos(new Position());
    ModernPawnTable pawn_table;
    Tracer tr;
    while (std::getline(data, line)) {
        const size_t a = line.find(';'), b = line.rfind(';');
        if (a == std::string::npos || b == a) continue;
        const std::string fen = line.substr(0, a);
        const std::string board = fen.substr(0, fen.rfind(' ', fen.rfind(' ') - 1));
        if (!seen.insert(board).second) continue;
        if (!set_position_from_fen(*pos, fen.c_str())) continue;
        sync_board_state(*pos);
        if (__builtin_popcountll(pos->piece_bits[P_KING]) != 2) continue;
        if (king_in_check_synced(*pos, pos->side_to_move)) continue;
        Sample s{};
        tr.t.clear();
        trace(*pos, tr, s);
        std::sort(tr.t.begin(), tr.t.end(), [](const Term& x, const Term& y) {
            return x.index != y.index ? x.index < y.index : x.part < y.part;
        });
        s.first = uint32_t(terms.size());
        for (const Term& t : tr.t) {
            if (terms.size() > s.first && terms.back().index == t.index && terms.back().part == t.part)
                terms.back().coef += t.coef;
            else
                terms.push_back(t);
        }
        s.count = uint32_t(terms.size() - s.first);
        const int32_t e = modern_evaluate(*pos, pawn_table);
        s.engine = pos->side_to_move == WHITE ? e : -e;
        const double diff = std::fabs(evaluate(s, w.data()) - s.engine);
        mismatch += diff;
        worst = std::max(worst, diff);
        cps.push_back(std::atof(line.substr(a + 1, b - a - 1).c_str()));
        results.push_back(std::atof(line.substr(b + 1).c_str()));
        samples.push_back(s);
    }
}

// Adam over the tuned weights, on the first `train` samples of n, with the pull towards the
// starting values.
void adam(const std::vector<char>& tuned, size_t train, double k, int iterations, double pull, size_t n) {
    const size_t m = w.size();
    const std::vector<double> start = w;
    std::vector<double> mom(m, 0), vel(m, 0);
    std::vector<std::vector<double>> grads(4, std::vector<double>(m));
    const double lr = 1.0, b1 = 0.9, b2 = 0.999;
    for (int it = 1; it <= iterations; it++) {
        parallel(train, [&](size_t a, size_t b, int id) {
            std::vector<double>& g = grads[size_t(id)];
            std::fill(g.begin(), g.end(), 0.0);
            for (size_t i = a; i < b; i++) {
                const Sample& s = samples[i];
                const double p = sigmoid(k * evaluate(s, w.data()));
                const double d = 2 * (p - s.label) * p * (1 - p) * k;
                const double gm = d * s.phase / 24, ge = d * s.scale * (24 - s.phase) / 24;
                for (uint32_t j = s.first; j < s.first + s.count; j++) {
                    const Term& t = terms[j];
                    g[t.index] += t.coef * (t.part == MG ? gm : t.part == EG ? ge : d);
                }
            }
            return 0.0;
        });
        for (size_t j = 0; j < m; j++) {
            if (!tuned[j]) continue;
            const double g =
                (grads[0][j] + grads[1][j] + grads[2][j] + grads[3][j]) / double(train) + 2 * pull * (w[j] - start[j]);
            mom[j] = b1 * mom[j] + (1 - b1) * g;
            vel[j] = b2 * vel[j] + (1 - b2) * g * g;
            const double mh = mom[j] / (1 - std::pow(b1, it)), vh = vel[j] / (1 - std::pow(b2, it));
            w[j] -= lr * mh / (std::sqrt(vh) + 1e-12);
        }
        if (it % 100 == 0 || it == iterations)
            std::printf("iteration %d: loss train %.6f, held out %.6f\n", it, loss(k, 0, train), loss(k, train, n));
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // --check: the trace must give the engine's evaluation (within the rounding of the halves)
    // and the source must be written back as it was.
    const bool check = argc == 4 && std::strcmp(argv[1], "--check") == 0;
    if (check) argv++;
    if (argc < 4) {
        std::fputs(
            "usage: orza-tune DATA SOURCE OUTPUT [all|pst|extra|values [ITERATIONS [TEACHER_SHARE [PULL]]]]\n"
            "       orza-tune --check DATA SOURCE\n",
            stderr);
        return 2;
    }
    const std::string groups = argc > 4 ? argv[4] : "all";
    const int iterations = argc > 5 ? std::atoi(argv[5]) : 600;
    const double teacher_share = argc > 6 ? std::atof(argv[6]) : 0.75;
    // The cost of each weight's squared distance from its starting value: it holds the weights
    // that few positions see near where they were.
    const double pull = argc > 7 ? std::atof(argv[7]) : 1e-8;
    {
        std::ifstream in(argv[2]);
        std::stringstream ss;
        ss << in.rdbuf();
        source = ss.str();
    }
    if (source.empty() || !read_weights()) return 1;

    std::vector<double> cps, results;
    double mismatch = 0, worst = 0;
    read_samples(argv[1], cps, results, mismatch, worst);
    const size_t n = samples.size();
    std::printf("%zu positions, %zu terms; trace against the engine: mean |diff| %.3f, worst %.1f\n", n, terms.size(),
                mismatch / double(n), worst);
    if (check) {
        const bool same = written_source() == source;
        if (!same) std::puts("the source is not written back as it was");
        return n >= 100 && worst <= 4 && mismatch / double(n) <= 1 && same ? 0 : 1;
    }
    if (n < 1000) {
        std::fputs("too few positions\n", stderr);
        return 1;
    }

    // The teacher's sigmoid, fitted to the results; then the labels.
    const double t_scale = minimise(
        [&](double k) {
            double e = 0;
            for (size_t i = 0; i < n; i++) e += std::pow(sigmoid(k * cps[i]) - results[i], 2);
            return e / double(n);
        },
        0.0005, 0.05);
    for (size_t i = 0; i < n; i++)
        samples[i].label = float(teacher_share * sigmoid(t_scale * cps[i]) + (1 - teacher_share) * results[i]);
    // Shuffle, and hold out a tenth to check the fit.
    uint64_t r = 88172645463325252ull;
    for (size_t i = n - 1; i > 0; i--) {
        r ^= r << 13, r ^= r >> 7, r ^= r << 17;
        std::swap(samples[i], samples[r % (i + 1)]);
    }
    const size_t train = n - n / 10;
    const double k = minimise([&](double x) { return loss(x, 0, train); }, 0.0005, 0.05);
    std::printf("teacher scale %.6f, K %.6f; loss train %.6f, held out %.6f\n", t_scale, k, loss(k, 0, train),
                loss(k, train, n));

    std::vector<char> tuned(w.size(), 0);
    for (size_t id = 0; id < WEIGHT_COUNT; id++)
        if ((groups != "extra" && names[id].tuned_in_pst && (groups != "values" || id <= VALUE_EG)) ||
            (groups != "pst" && names[id].tuned_in_extra))
            for (size_t i = 0; i < weights[id].count; i++) tuned[weights[id].first + i] = 1;
    tuned[weights[VALUE_MG].first + P_KING] = tuned[weights[VALUE_EG].first + P_KING] = 0;  // both kings

    adam(tuned, train, k, iterations, pull, n);
    std::ofstream(argv[3]) << written_source();
    return 0;
}
