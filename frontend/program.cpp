// The engine's executable: --help and --version, otherwise everything happens in the console
// loop.
#include "frontend/arguments.h"
#include "frontend/main.h"

int main(int argc, char** argv) {
    int32_t status = orza::handle_arguments(argc, argv);
    return status >= 0 ? status : orza::console_loop();
}
