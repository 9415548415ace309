// The engine program's command-line arguments: --help and --version.
#include "frontend/arguments.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "frontend/version.h"

// Where an installed engine keeps its book: the data folder relative to the program's own
// folder, and the configured install location (the build passes both).
#ifndef ORZA_DATA_FROM_BINDIR
#define ORZA_DATA_FROM_BINDIR "../share/games/orza"
#endif
#ifndef ORZA_DATA_DIR
#define ORZA_DATA_DIR "/usr/local/share/games/orza"
#endif

namespace orza {

namespace {

// The data folder beside the running program when there is one (a package may be installed
// under another prefix than the build was configured with), else the configured one.
std::string data_folder() {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = 0;
        std::string dir(exe);
        dir = dir.substr(0, dir.rfind('/') + 1) + ORZA_DATA_FROM_BINDIR;
        char resolved[PATH_MAX];
        if (realpath(dir.c_str(), resolved)) return resolved;
    }
    return ORZA_DATA_DIR;
}

void print_help(std::FILE* out) {
    std::string data = data_folder();
    std::fprintf(out,
                 "Usage: orza [--help | --version]\n"
                 "\n"
                 "%s %s, a chess engine. Without arguments it starts at its text console: type\n"
                 "\"help\" there for the commands, and moves in coordinate notation (e2e4, e7e8Q).\n"
                 "The console command \"xboard\" switches to the XBoard protocol and \"uci\" to UCI;\n"
                 "graphical front ends send these themselves and start it as plain \"orza\".\n"
                 "\n"
                 "The opening book \"book.txt\" is read from the working directory; without one the\n"
                 "engine says \"Opening book missing.\" and searches every move. An installed ORZA\n"
                 "keeps its book in the folder\n"
                 "    %s\n"
                 "Start it there to play from the book: in XBoard choose ORZA from the engine list\n"
                 "(or xboard -fcp orza -fd FOLDER); in a UCI GUI give FOLDER as the engine's\n"
                 "working directory.\n"
                 "\n"
                 "Options:\n"
                 "  --help     print this text and exit\n"
                 "  --version  print the name and version and exit\n"
                 "\n"
                 "See orza(6).\n",
                 ENGINE_NAME, ENGINE_VERSION, data.c_str());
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
