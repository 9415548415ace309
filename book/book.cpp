// Opening book. The file is read again from its start on every probe; lines are read whole,
// whatever their length.
#include "book/book.h"

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "position/board.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"

namespace orza {

std::FILE* book_stream = nullptr;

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

void book_load() {
    seed_random(mix_seed(uint32_t(std::time(nullptr))));
    // The working directory's book first; then, for a GUI that cannot set the working
    // directory, the book of the program's own installation. A program in a build folder finds
    // none beside it.
    book_stream = open_regular_file("book.txt");
    BookFolders folders = book_folders();
    for (const std::string* folder : {&folders.program, &folders.data})
        if (!book_stream && !folder->empty())
            book_stream = open_regular_file(*folder + PATH_SEPARATORS[0] + "book.txt");
    if (!book_stream) std::puts("Opening book missing.");
}

void book_unload() {
    if (book_stream) std::fclose(book_stream);
    book_stream = nullptr;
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

// One candidate slot for every root move, so that none is ever dropped.
Move candidate_moves[MAX_MOVES_PER_PLY];
int32_t candidate_counts[MAX_MOVES_PER_PLY];
int32_t candidates = 0, total = 0;

void count_candidate(Move m) {
    int32_t c = 0;
    while (c < candidates && candidate_moves[c] != m) c++;
    if (c == candidates) {
        candidate_moves[candidates] = m;
        candidate_counts[candidates++] = 0;
    }
    candidate_counts[c]++;
    total++;
}

// The weighted draw among the candidates counted.
int32_t pick_candidate() {
    // A move that make_move refuses (castling through check or past a piece, a pinned piece)
    // is dropped with its lines: the front ends play the book's answer without looking at the
    // result, so an illegal one would be offered again and again.
    int32_t kept = 0;
    for (int32_t c = 0; c < candidates; c++) {
        if (!make_move(candidate_moves[c])) {
            total -= candidate_counts[c];
            continue;
        }
        unmake_move();
        candidate_moves[kept] = candidate_moves[c];
        candidate_counts[kept++] = candidate_counts[c];
    }
    candidates = kept;
    if (candidates == 0) return -1;

    int32_t r = next_random() % total;
    for (int32_t c = 0; c < candidates; c++) {
        r -= candidate_counts[c];
        if (r < 0) return int32_t(candidate_moves[c]);
    }
    return -1;
}

}  // namespace

int32_t book_pick_move() {
    if (!book_stream) return -1;
    if (game_ply > BOOK_PLY_LIMIT) return -1;
    // The game text describes the position only while the side to move is the one the number of
    // moves implies (a change of side by hand breaks that).
    if (side_to_move != (game_ply & 1)) return -1;

    // The game so far as text, each move followed by one blank.
    char game_prefix[256];
    int32_t length = 0;
    game_prefix[0] = 0;
    for (int32_t k = 0; k < game_ply; k++)
        length +=
            std::snprintf(game_prefix + length, sizeof game_prefix - length, "%s ", move_to_text(game_record[k].move));
    candidates = total = 0;

    std::rewind(book_stream);
    std::clearerr(book_stream);
    std::string line;
    while (read_line(book_stream, line)) {
        // A NUL byte ends the line's text, as it would in a C string.
        const char* text = line.c_str();
        if (!line_begins_with(game_prefix, text)) continue;
        int32_t index = text_to_move(text + length);
        if (index == -1) continue;
        count_candidate(move_stack[index].move);
    }
    return pick_candidate();
}

namespace {

// The game state that replaying the book's lines changes, and the root's move list.
struct SavedGame {
    int32_t color[64], piece[64];
    int32_t side, castle, ep, clock, plies, search_plies;
    uint32_t key;
    UndoRecord record[BOOK_PLY_LIMIT];
    int32_t root_end;
    ScoredMove root[MAX_MOVES_PER_PLY];
};

SavedGame saved;

void save_game() {
    std::memcpy(saved.color, board_color, sizeof saved.color);
    std::memcpy(saved.piece, board_piece, sizeof saved.piece);
    saved.side = side_to_move, saved.castle = castle_rights, saved.ep = ep_target, saved.clock = halfmove_clock;
    saved.plies = game_ply, saved.search_plies = search_ply, saved.key = position_key;
    std::memcpy(saved.record, game_record, sizeof saved.record);
    saved.root_end = ply_move_start[1];
    std::memcpy(saved.root, move_stack, sizeof(ScoredMove) * size_t(saved.root_end));
}

void restore_game() {
    set_up_board(saved.color, saved.piece, saved.side, saved.castle, saved.ep, saved.clock);
    game_ply = saved.plies, search_ply = saved.search_plies, position_key = saved.key;
    std::memcpy(game_record, saved.record, sizeof saved.record);
    ply_move_start[1] = saved.root_end;
    std::memcpy(move_stack, saved.root, sizeof(ScoredMove) * size_t(saved.root_end));
}

// The en-passant target as positions are compared: only where a pawn of the side to move stands
// beside the pawn that just moved two squares (FEN writers differ on the square elsewhere).
int32_t capturable_ep() {
    if (ep_target < 0) return -1;
    const int32_t pawn = side_to_move == WHITE ? ep_target + 8 : ep_target - 8;
    for (int32_t side : {-1, 1}) {
        const int32_t file = pawn % 8 + side;
        if (file >= 0 && file < 8 && board_color[pawn + side] == side_to_move && board_piece[pawn + side] == P_PAWN)
            return ep_target;
    }
    return -1;
}

int32_t piece_count() {
    int32_t n = 0;
    for (int32_t c : board_color) n += c != VACANT;
    return n;
}

}  // namespace

int32_t book_pick_move_by_position() {
    if (!book_stream) return -1;
    save_game();
    const int32_t target_ep = capturable_ep(), target_pieces = piece_count();
    auto matches = [&] {
        return side_to_move == saved.side && castle_rights == saved.castle && capturable_ep() == target_ep &&
               std::memcmp(board_color, saved.color, sizeof saved.color) == 0 &&
               std::memcmp(board_piece, saved.piece, sizeof saved.piece) == 0;
    };
    // Each line is played from the initial position, from where it parts from the line before
    // (the moves in common stay made); matched[p]: the position after p of them is the one sought.
    reset_board();
    std::vector<std::string> made;
    std::vector<bool> matched{matches()};
    std::vector<std::string> found;  // one candidate's text per line that reaches the position
    std::rewind(book_stream);
    std::clearerr(book_stream);
    std::string line;
    while (read_line(book_stream, line)) {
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
            unmake_move();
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
                if (piece_count() < target_pieces) break;
                search_ply = 0;
                generate_moves();
                const int32_t index = text_to_move(words[p].c_str());
                if (index == -1 || !make_move(move_stack[index].move)) break;
                made.push_back(words[p]);
                matched.push_back(matches());
            }
        }
    }
    restore_game();
    candidates = total = 0;
    for (const std::string& text : found) {
        const int32_t index = text_to_move(text.c_str());
        if (index != -1) count_candidate(move_stack[index].move);
    }
    return pick_candidate();
}

}  // namespace orza
