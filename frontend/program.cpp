// The engine's executable: everything happens in the console loop.
#include "frontend/main.h"

int main() { return orza::console_loop(); }
