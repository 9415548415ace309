// SPDX-License-Identifier: MIT
// Standard input, read through one buffer so that the console, XBoard and UCI readers can share
// it and a search can look for waiting lines without blocking; and the queue of lines that came
// during a search and wait to be handled after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orza {

constexpr int32_t INPUT_EOF = -1;

// Reads from memory instead of standard input (tests and fuzzing); the data is copied.
void input_from_memory(const char* data, size_t size);
// Back to standard input, with an empty buffer.
void input_from_stdin();

// The next character (INPUT_EOF at the end), waiting for it when needed.
int32_t input_get();
// The character offset places ahead, without taking it.
int32_t input_peek(size_t offset = 0);
// True when a whole line, or the end of input, is already waiting; never blocks.
bool input_line_ready();

// Console word: white space skipped, then up to the next white space (which stays in the
// input). Keeps the first max_length characters; false at the end of input.
bool input_word(char* word, size_t max_length);
// Console number: an optional sign and digits, clamped to 32 bits. When the next word is no
// number nothing but the white space before it is taken, and false is returned.
bool input_integer(int32_t* value);
// One line with its line end, of which the first max_length characters are kept in line; the
// rest of a longer line is read and dropped. False at the end of input.
bool input_line(std::string& line, size_t max_length);

// Puts a line read during a search at the end of the queue of lines that wait for it to end.
void defer_line(const std::string& line);
// The next line to handle: the oldest deferred one, else input_line. False at the end of input
// when none is deferred.
bool next_line(std::string& line, size_t max_length);
// True when deferred lines wait to be handled.
bool deferred_lines_waiting();
// Empties the queue of deferred lines.
void clear_deferred_lines();
// Hands the deferred lines, oldest first, to handle (which must not defer lines itself), until
// one stops (true) or none is left (false): the lines it defers stay in the queue, in order; the
// others leave it.
bool poll_deferred_lines(int32_t (*handle)(const std::string& line));

// What a handler of lines read during a search makes of a line.
constexpr int32_t LINE_DEFER = 0;     // it waits until the search has ended
constexpr int32_t LINE_ANSWERED = 1;  // handled at once
constexpr int32_t LINE_STOP = 2;      // handled, and the search stops
// During a search: takes the complete lines already waiting, in order, without blocking, and
// hands each to handle, until one stops the search (true) or none is left (false). Deferred lines
// join the queue. *input_ended is set when the input has ended.
bool poll_lines(size_t max_length, int32_t (*handle)(const std::string& line), bool* input_ended);

}  // namespace orza
