// SPDX-License-Identifier: MIT
// The engine as WebAssembly for the browser page (built only by -DORZA_WEB=ON with emscripten).
// A Web Worker cannot block on standard input, so the page's worker hands over one UCI line at a
// time; a "go" searches to its end inside the call, held by the depth or movetime it carries.
// Everything the engine prints goes to standard output, which the worker posts back line by line.
#include <cstdio>

#include "frontend/input.h"
#include "frontend/session.h"
#include "frontend/uci.h"

extern "C" {

// The console's start-up without its banner (book.txt is in the virtual file system's working
// directory), then the UCI state as the "uci" word would leave it.
void orza_web_start() {
    using namespace orza;
    // No line can arrive during a search: the input is empty, and a search with a bound runs
    // to its end.
    input_from_memory("", 0);
    engine_start();
    // This build has no threads (a std::thread would abort it): Threads above 1 searches on one.
    session.threads_ceiling = 1;
    uci_begin();
}

// One UCI line; 0 once "quit" was handled (and for every line after it), else 1.
int orza_web_line(const char* line) {
    int alive = orza::uci_handle_line(line ? line : "") ? 1 : 0;
    std::fflush(stdout);
    return alive;
}

}  // extern "C"
