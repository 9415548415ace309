// Opening book. The file is read again from its start on every probe; lines are read whole,
// whatever their length.
#include "book/book.h"

#include <cstring>
#include <ctime>
#include <string>

#include "platform/platform.h"
#include "position/board.h"
#include "position/keys.h"
#include "position/makemove.h"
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
        length += std::snprintf(game_prefix + length, sizeof game_prefix - length, "%s ",
                                move_to_text(pos.game_record[k].move));
    // One candidate slot for every root move, so that none is ever dropped.
    Move candidate_moves[MAX_MOVES_PER_PLY];
    int32_t candidate_counts[MAX_MOVES_PER_PLY];
    int32_t candidates = 0, total = 0;

    std::rewind(book.stream);
    std::clearerr(book.stream);
    std::string line;
    while (read_line(book.stream, line)) {
        // A NUL byte ends the line's text, as it would in a C string.
        const char* text = line.c_str();
        if (!line_begins_with(game_prefix, text)) continue;
        int32_t index = text_to_move(pos, text + length);
        if (index == -1) continue;
        Move m = pos.move_stack[index].move;
        int32_t c = 0;
        while (c < candidates && candidate_moves[c] != m) c++;
        if (c == candidates) {
            candidate_moves[candidates] = m;
            candidate_counts[candidates++] = 0;
        }
        candidate_counts[c]++;
        total++;
    }
    // A move that make_move refuses (castling through check or past a piece, a pinned piece)
    // is dropped with its lines: the front ends play the book's answer without looking at the
    // result, so an illegal one would be offered again and again.
    int32_t kept = 0;
    for (int32_t c = 0; c < candidates; c++) {
        if (!is_legal_move(pos, candidate_moves[c])) {
            total -= candidate_counts[c];
            continue;
        }
        candidate_moves[kept] = candidate_moves[c];
        candidate_counts[kept++] = candidate_counts[c];
    }
    candidates = kept;
    if (candidates == 0) return -1;

    int32_t r = book.random.next() % total;
    for (int32_t c = 0; c < candidates; c++) {
        r -= candidate_counts[c];
        if (r < 0) return int32_t(candidate_moves[c]);
    }
    return -1;
}

}  // namespace orza
