// SPDX-License-Identifier: MIT
// Integers read from text.
#include "position/numbers.h"

namespace orza {

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

const char* read_int32(const char* text, int32_t* value) {
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!is_digit(*p)) return nullptr;
    int64_t v = 0;
    for (; is_digit(*p); p++)
        if (v <= INT32_MAX) v = v * 10 + (*p - '0');  // past the range the value only clamps
    *value = clamp32(negative ? -v : v);
    return p;
}

bool read_whole_int32(const char* text, int32_t* value) {
    int32_t v;
    const char* end = read_int32(text, &v);
    if (!end || *end) return false;
    *value = v;
    return true;
}

}  // namespace orza
