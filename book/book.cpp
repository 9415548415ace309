// SPDX-License-Identifier: MIT
// Opening book. The file is read again from its start on every probe; lines are read whole,
// whatever their length.
#include "book/book.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "position/board.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"

namespace orza {

BookFolders book_folders() {
    BookFolders found;
    std::string program;
    if (!program_folder(&program)) return found;
    found.program = program;
    size_t up = program.find_last_of(PATH_SEPARATORS);
    if (up != std::string::npos) {
        const char sep = PATH_SEPARATORS[0];
        found.data = program.substr(0, up) + sep + "share" + sep + "games" + sep + "orza";
    }
    return found;
}

void book_load(Book& book) {
    book.random.seed(mix_seed(uint32_t(std::time(nullptr))));
    // The working directory's book first; then, for a GUI that cannot set the working
    // directory, the book of the program's own installation. A program in a build folder finds
    // none beside it.
    book.stream = open_regular_file("book.txt");
    BookFolders folders = book_folders();
    for (const std::string* folder : {&folders.program, &folders.data})
        if (!book.stream && !folder->empty())
            book.stream = open_regular_file(*folder + PATH_SEPARATORS[0] + "book.txt");
    if (!book.stream) std::puts("Opening book missing.");
}

void book_unload(Book& book) {
    if (book.stream) std::fclose(book.stream);
    book.stream = nullptr;
}

bool line_begins_with(const char* prefix, const char* line) {
    return std::strncmp(prefix, line, std::strlen(prefix)) == 0;
}

namespace {

// Reads one whole line (without its line end) into line; false at the end of the file.
bool read_line(std::FILE* f, std::string& line) {
    line.clear();
    int c;
    while ((c = std::getc(f)) != EOF) {
        if (c == '\n') return true;
        line.push_back(char(c));
    }
    return !line.empty();
}

}  // namespace

namespace {

// The book's moves for one probe, each with the number of lines that give it: one slot for every
// root move, so that none is ever dropped.
struct Candidates {
    Move moves[MAX_MOVES_PER_PLY];
    int32_t counts[MAX_MOVES_PER_PLY];
    int32_t count = 0, total = 0;
};

void count_candidate(Candidates& k, Move m) {
    int32_t c = 0;
    while (c < k.count && k.moves[c] != m) c++;
    if (c == k.count) {
        k.moves[k.count] = m;
        k.counts[k.count++] = 0;
    }
    k.counts[c]++;
    k.total++;
}

// The weighted draw among the candidates counted.
int32_t pick_candidate(Book& book, Position& pos, Candidates& k) {
    // A move that make_move refuses (castling through check or past a piece, a pinned piece)
    // is dropped with its lines: the front ends play the book's answer without looking at the
    // result, so an illegal one would be offered again and again.
    int32_t kept = 0;
    for (int32_t c = 0; c < k.count; c++) {
        if (!is_legal_move(pos, k.moves[c])) {
            k.total -= k.counts[c];
            continue;
        }
        k.moves[kept] = k.moves[c];
        k.counts[kept++] = k.counts[c];
    }
    k.count = kept;
    if (k.count == 0) return -1;

    int32_t r = book.random.next() % k.total;
    for (int32_t c = 0; c < k.count; c++) {
        r -= k.counts[c];
        if (r < 0) return int32_t(k.moves[c]);
    }
    return -1;
}

}  // namespace

int32_t book_pick_move(Book& book, Position& pos) {
    if (!book.stream) return -1;
    if (pos.game_ply > BOOK_PLY_LIMIT) return -1;
    // The game text describes the position only while the side to move is the one the number of
    // moves implies (a change of side by hand breaks that).
    if (pos.side_to_move != (pos.game_ply & 1)) return -1;

    // The game so far as text, each move followed by one blank.
    char game_prefix[256];
    int32_t length = 0;
    game_prefix[0] = 0;
    for (int32_t k = 0; k < pos.game_ply; k++)
        length += std::snprintf(game_prefix + length, sizeof game_prefix - size_t(length), "%s ",
                                move_to_text(pos.game_record[k].move).c_str());
    Candidates candidates;

    std::rewind(book.stream);
    std::clearerr(book.stream);
    std::string line;
    while (read_line(book.stream, line)) {
        // A NUL byte ends the line's text, as it would in a C string.
        const char* text = line.c_str();
        if (!line_begins_with(game_prefix, text)) continue;
        int32_t index = text_to_move(pos, text + length);
        if (index == -1) continue;
        count_candidate(candidates, pos.move_stack[index].move);
    }
    return pick_candidate(book, pos, candidates);
}

namespace {

// The en-passant target as positions are compared: only where a pawn of the side to move stands
// beside the pawn that just moved two squares (FEN writers differ on the square elsewhere).
int32_t capturable_ep(const Position& pos) {
    if (pos.ep_target < 0) return -1;
    const int32_t pawn = pos.side_to_move == WHITE ? pos.ep_target + 8 : pos.ep_target - 8;
    for (int32_t side : {-1, 1}) {
        const int32_t file = pawn % 8 + side;
        if (file >= 0 && file < 8 && pos.board_color[pawn + side] == pos.side_to_move &&
            pos.board_piece[pawn + side] == P_PAWN)
            return pos.ep_target;
    }
    return -1;
}

int32_t piece_count(const Position& pos) {
    int32_t n = 0;
    for (int32_t c : pos.board_color) n += c != VACANT;
    return n;
}

}  // namespace

int32_t book_pick_move_by_position(Book& book, Position& pos) {
    if (!book.stream) return -1;
    const int32_t target_ep = capturable_ep(pos), target_pieces = piece_count(pos);
    // The lines are replayed on a position of their own (large: on the heap).
    const std::unique_ptr<Position> replay(new Position());
    Position& game = *replay;
    auto matches = [&] {
        return game.side_to_move == pos.side_to_move && game.castle_rights == pos.castle_rights &&
               capturable_ep(game) == target_ep &&
               std::memcmp(game.board_color, pos.board_color, sizeof pos.board_color) == 0 &&
               std::memcmp(game.board_piece, pos.board_piece, sizeof pos.board_piece) == 0;
    };
    // Each line is played from the initial position, from where it parts from the line before
    // (the moves in common stay made); matched[p]: the position after p of them is the one sought.
    reset_board(game);
    std::vector<std::string> made;
    std::vector<bool> matched{matches()};
    std::vector<std::string> found;  // one candidate's text per line that reaches the position
    std::rewind(book.stream);
    std::clearerr(book.stream);
    std::string line;
    while (read_line(book.stream, line)) {
        // The line's words, the first 26 of them at most; a NUL byte ends the line's text.
        std::vector<std::string> words;
        for (const char* p = line.c_str(); *p && words.size() <= size_t(BOOK_PLY_LIMIT);) {
            const char* end = std::strchr(p, ' ');
            words.emplace_back(p, end ? size_t(end - p) : std::strlen(p));
            p = end ? end + 1 : p + words.back().size();
        }
        size_t common = 0;
        while (common < made.size() && common < words.size() && made[common] == words[common]) common++;
        while (made.size() > common) {
            unmake_move(game);
            made.pop_back();
            matched.pop_back();
        }
        for (size_t p = 0; p < words.size(); p++) {
            if (matched[p]) {
                found.push_back(words[p]);
                break;
            }
            if (p + 1 == words.size()) break;
            if (p == made.size()) {
                // A capture leaves fewer pieces than the position has: no later one can match.
                if (piece_count(game) < target_pieces) break;
                game.search_ply = 0;
                generate_moves(game);
                const int32_t index = text_to_move(game, words[p].c_str());
                if (index == -1 || !make_move(game, game.move_stack[index].move)) break;
                made.push_back(words[p]);
                matched.push_back(matches());
            }
        }
    }
    Candidates candidates;
    for (const std::string& text : found) {
        const int32_t index = text_to_move(pos, text.c_str());
        if (index != -1) count_candidate(candidates, pos.move_stack[index].move);
    }
    return pick_candidate(book, pos, candidates);
}

}  // namespace orza
