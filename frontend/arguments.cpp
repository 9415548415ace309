// SPDX-License-Identifier: MIT
// The engine program's command-line arguments: --help and --version.
#include "frontend/arguments.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "book/book.h"
#include "frontend/version.h"

namespace orza {

namespace {

void print_help(std::FILE* out) {
    BookFolders folders = book_folders();
    std::fprintf(out,
                 "Usage: orza [--help | --version]\n"
                 "\n"
                 "%s %s, a chess engine. Without arguments it starts at its text console: type\n"
                 "\"help\" there for the commands, and moves in coordinate notation (e2e4, e7e8Q).\n"
                 "The console command \"xboard\" switches to the XBoard protocol and \"uci\" to UCI;\n"
                 "graphical front ends send these themselves and start it as plain \"orza\".\n"
                 "\n"
                 "The opening book \"book.txt\" is read from the working directory; when that has\n"
                 "none, from the program's own folder, then from the data folder of an installed\n"
                 "ORZA (share/games/orza beside the program's folder); for this program:\n"
                 "    %s\n"
                 "    %s\n"
                 "So an installed ORZA plays from its book wherever a GUI starts it. Without a book\n"
                 "the engine says \"Opening book missing.\" and searches every move.\n"
                 "\n"
                 "Its search is the classic one unless a GUI sets the UCI option Hash above 0.\n"
                 "UCI options for the search (a GUI sets them; XBoard's memory and cores likewise):\n"
                 "  Hash N           megabytes of transposition table, 0 (the default) to 4096:\n"
                 "                   0 is the classic search, above 0 the modern search on it\n"
                 "  Threads N        threads of the modern search sharing the table, 1 to 256\n"
                 "  Clear Hash       empties the table (as ucinewgame does)\n"
                 "  Move Overhead N  milliseconds taken off the clock before each move, 0 to 5000\n"
                 "\n"
                 "Options:\n"
                 "  --help     print this text and exit\n"
                 "  --version  print the name and version and exit\n"
                 "\n"
                 "See orza(6).\n",
                 ENGINE_NAME, ENGINE_VERSION,
                 folders.program.empty() ? "(the program's folder is unknown)" : folders.program.c_str(),
                 folders.data.empty() ? "(no data folder)" : folders.data.c_str());
}

}  // namespace

int32_t handle_arguments(int argc, char** argv) {
    if (argc <= 1) return -1;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", ENGINE_NAME, ENGINE_VERSION);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        print_help(stdout);
        return 0;
    }
    if (argc == 2)
        std::fprintf(stderr, "orza: unknown argument \"%s\"\n\n", argv[1]);
    else
        std::fputs("orza: one argument at most\n\n", stderr);
    print_help(stderr);
    return 2;
}

}  // namespace orza
