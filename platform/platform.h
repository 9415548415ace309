// SPDX-License-Identifier: MIT
// The operating system's services that the engine uses: standard input and output, a steady
// clock, opening the book file and finding the program's own folder. One implementation for
// each kind of system (posix.cpp, windows.cpp); the build compiles the one of its target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace orza {

// Prepares standard input and output for the protocols. On Windows standard output and error
// are put in binary mode, so that lines end in "\n" there as everywhere (GUIs and consoles take
// it) and the output is byte for byte that of the other systems.
void init_standard_streams();

// True when a read of standard input returns at once: input is waiting, or it has ended.
// Never blocks.
bool standard_input_ready();
// Reads at most size bytes of standard input, waiting until there is one; 0 at the end of input
// (and after a read error).
size_t read_standard_input(char* buffer, size_t size);

// A steady clock (never set back with the system time): seconds and milliseconds since a start
// of its own.
void steady_clock(uint32_t* seconds, int32_t* millis);

// Opens path for reading in binary when it is a regular file or a link to one, else nullptr.
// No other kind of file (directory, FIFO or pipe, device, socket) is opened in a way that can
// block or be read without end.
std::FILE* open_regular_file(const std::string& path);

// The folder of the program file that the system started, found through the system rather than
// the command line; false when the system does not say. Paths are UTF-8 on every system.
bool program_folder(std::string* folder);

// The characters that separate the parts of a path; the first is the one to join them with.
extern const char PATH_SEPARATORS[];

}  // namespace orza
