// SPDX-License-Identifier: MIT
// The engine program's command-line arguments: --help and --version. Without arguments the
// console starts, as graphical front ends start the program.
#pragma once

#include <cstdint>

namespace orza {

// The program's exit status when the arguments asked for something other than the console
// (0 after --help or --version, 2 after anything else, with the help text on standard error),
// or -1 when there are none and the console should start.
int32_t handle_arguments(int argc, char** argv);

}  // namespace orza
