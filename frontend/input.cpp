// Buffered standard input over the file descriptor, so that waiting input can be polled.
#include "frontend/input.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace orza {

namespace {

std::string buffer;    // characters read but not yet taken
size_t head = 0;       // first untaken character of buffer
bool at_end = false;   // the source has no more characters
bool from_memory = false;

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
        pollfd p{0, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return false;
    } else {
        std::fflush(stdout);  // everything asked for is out before we wait
    }
    char chunk[4096];
    for (;;) {
        ssize_t n = read(0, chunk, sizeof chunk);
        if (n > 0) {
            buffer.append(chunk, size_t(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        at_end = true;
        return false;
    }
}

bool is_blank(int32_t c) { return c != INPUT_EOF && std::isspace(static_cast<unsigned char>(c)); }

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
    size_t digits_at = (input_peek() == '+' || input_peek() == '-') ? 1 : 0;
    int32_t d = input_peek(digits_at);
    if (d == INPUT_EOF || !std::isdigit(d)) return false;
    bool negative = input_peek() == '-';
    head += digits_at;
    long long v = 0;
    for (int32_t c; (c = input_peek()) != INPUT_EOF && std::isdigit(c); head++)
        if (v <= INT_MAX) v = v * 10 + (c - '0');
    if (negative) v = -v;
    *value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int32_t(v);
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

}  // namespace orza
