// SPDX-License-Identifier: MIT
// The protocols' tokenizer.
#include "frontend/words.h"

#include <cctype>
#include <cstring>

#include "position/numbers.h"

namespace orza {

namespace {

// The cast keeps bytes above 127 from turning negative where char is signed, since is_blank
// answers false for every negative value.
bool blank_at(const char* p) { return is_blank(static_cast<unsigned char>(*p)); }

const char* skip_blanks(const char* p, const char* end) {
    while (p < end && blank_at(p)) p++;
    return p;
}

const char* skip_word(const char* p, const char* end) {
    while (p < end && !blank_at(p)) p++;
    return p;
}

}  // namespace

// The test for c >= 0 comes first because std::isspace is undefined for negative values other than
// EOF.
bool is_blank(int32_t c) { return c >= 0 && std::isspace(c); }

std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    const char* end = text.data() + text.size();
    // Blanks are skipped again after each word, so trailing ones bring p to end and no empty word
    // is added.
    for (const char* p = skip_blanks(text.data(), end); p < end; p = skip_blanks(p, end)) {
        const char* word_end = skip_word(p, end);
        words.emplace_back(p, word_end);
        p = word_end;
    }
    return words;
}

std::string word_at(const char* text, size_t index, size_t max_length) {
    const char* end = text + std::strlen(text);
    const char* p = skip_blanks(text, end);
    // For "level 40 5 0.1" and index 3, three steps leave p at "0.1"; with too few words p stops
    // at end and the result is empty.
    for (size_t i = 0; i < index && p < end; i++) p = skip_blanks(skip_word(p, end), end);
    const char* word_end = skip_word(p, end);
    return std::string(p, size_t(word_end - p) < max_length ? size_t(word_end - p) : max_length);
}

bool number_after_word(const char* text, int32_t* value) {
    const char* end = text + std::strlen(text);
    const char* p = text;
    while (*p == ' ' || *p == '\t') p++;
    p = skip_blanks(skip_word(p, end), end);
    // After a lone word p rests on the closing NUL, so read_int32 is given an empty string.
    return read_int32(p, value) != nullptr;
}

}  // namespace orza
