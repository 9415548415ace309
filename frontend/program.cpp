// SPDX-License-Identifier: MIT
// The engine's executable: --help and --version, otherwise everything happens in the console
// loop.
#include "frontend/arguments.h"
#include "frontend/main.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    orza::init_standard_streams();
    int32_t status = orza::handle_arguments(argc, argv);
    return status >= 0 ? status : orza::console_loop();
}
