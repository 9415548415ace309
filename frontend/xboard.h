// XBoard protocol mode.
#pragma once

namespace orza {

// Runs until "quit" or the end of input.
void xboard_loop();

}  // namespace orza
