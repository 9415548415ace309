// SPDX-License-Identifier: MIT
// Buffered standard input, read through the system layer, so that waiting input can be polled.
#include "frontend/input.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <utility>

#include "frontend/words.h"
#include "platform/platform.h"
#include "position/numbers.h"

namespace orza {

namespace {

std::string buffer;   // characters read but not yet taken
size_t head = 0;      // first untaken character of buffer
bool at_end = false;  // the source has no more characters
bool from_memory = false;
std::deque<std::string> deferred;  // lines that came during a search

// Reads what the source has; blocks only when wait is set. False when nothing more can come.
bool fill(bool wait) {
    if (at_end) return false;
    if (from_memory) {
        at_end = true;
        return false;
    }
    if (head > 0 && head == buffer.size()) {
        buffer.clear();
        head = 0;
    }
    if (!wait) {
        if (!standard_input_ready()) return false;
    } else {
        std::fflush(stdout);  // everything asked for is out before we wait
    }
    char chunk[4096];
    size_t n = read_standard_input(chunk, sizeof chunk);
    if (n == 0) {
        at_end = true;
        return false;
    }
    buffer.append(chunk, n);
    return true;
}

}  // namespace

void input_from_memory(const char* data, size_t size) {
    buffer.assign(data, size);
    head = 0;
    at_end = false;
    from_memory = true;
}

void input_from_stdin() {
    buffer.clear();
    head = 0;
    at_end = false;
    from_memory = false;
}

int32_t input_peek(size_t offset) {
    while (head + offset >= buffer.size())
        if (!fill(true)) return INPUT_EOF;
    return static_cast<unsigned char>(buffer[head + offset]);
}

int32_t input_get() {
    int32_t c = input_peek();
    if (c != INPUT_EOF) head++;
    return c;
}

bool input_line_ready() {
    for (;;) {
        // A search of the bytes not yet read, no string (the check takes memchr for one).
        // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
        if (std::memchr(buffer.data() + head, '\n', buffer.size() - head)) return true;
        if (at_end || (from_memory && !fill(false))) return true;
        if (!fill(false)) return at_end;
    }
}

bool input_word(char* word, size_t max_length) {
    while (is_blank(input_peek())) head++;
    if (input_peek() == INPUT_EOF) return false;
    size_t n = 0;
    for (int32_t c; (c = input_peek()) != INPUT_EOF && !is_blank(c); head++)
        if (n < max_length) word[n++] = char(c);
    word[n] = 0;
    return true;
}

bool input_integer(int32_t* value) {
    while (is_blank(input_peek())) head++;
    // The sign and digits as they stand; read_int32 takes them whole.
    std::string number;
    if (input_peek() == '+' || input_peek() == '-') number.push_back(char(input_peek()));
    for (int32_t c; (c = input_peek(number.size())) != INPUT_EOF && std::isdigit(c);) number.push_back(char(c));
    if (!read_int32(number.c_str(), value)) return false;
    head += number.size();
    return true;
}

bool input_line(std::string& line, size_t max_length) {
    line.clear();
    if (input_peek() == INPUT_EOF) return false;
    for (int32_t c; (c = input_get()) != INPUT_EOF;) {
        if (line.size() < max_length) line.push_back(char(c));
        if (c == '\n') break;
    }
    return true;
}

void defer_line(const std::string& line) { deferred.push_back(line); }

bool deferred_lines_waiting() { return !deferred.empty(); }

void clear_deferred_lines() { deferred.clear(); }

bool next_line(std::string& line, size_t max_length) {
    if (deferred.empty()) return input_line(line, max_length);
    line = deferred.front();
    deferred.pop_front();
    return true;
}

bool poll_deferred_lines(int32_t (*handle)(const std::string& line)) {
    std::deque<std::string> kept;
    bool stopped = false;
    while (!stopped && !deferred.empty()) {
        std::string line = std::move(deferred.front());
        deferred.pop_front();
        int32_t what = handle(line);
        stopped = what == LINE_STOP;
        if (what == LINE_DEFER) kept.push_back(std::move(line));
    }
    for (std::string& line : deferred) kept.push_back(std::move(line));
    deferred.swap(kept);
    return stopped;
}

bool poll_lines(size_t max_length, int32_t (*handle)(const std::string& line), bool* input_ended) {
    std::string line;
    while (input_line_ready()) {
        if (!input_line(line, max_length)) {
            *input_ended = true;
            return false;
        }
        int32_t what = handle(line);
        if (what == LINE_STOP) return true;
        if (what == LINE_DEFER) defer_line(line);
    }
    return false;
}

}  // namespace orza
