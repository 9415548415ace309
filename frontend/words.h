// SPDX-License-Identifier: MIT
// The protocols' one tokenizer: words are runs of characters other than white space (as
// std::isspace has it in the C locale).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orza {

// The most of a word the console and XBoard keep (the rest of a longer word is dropped).
constexpr size_t WORD_MAX = 255;

// True for a white-space character (c a character as unsigned char, or INPUT_EOF: false).
bool is_blank(int32_t c);
// The words of text, whole (UCI).
std::vector<std::string> split_words(const std::string& text);
// The word of text (read up to its first NUL) with the given index, from 0, with the first
// max_length characters kept; empty when text has fewer words.
std::string word_at(const char* text, size_t index, size_t max_length = WORD_MAX);
// The integer at the start of the second word of text (read up to its first NUL): before the
// first word only spaces and tabs are passed over. False when there is none.
bool number_after_word(const char* text, int32_t* value);

}  // namespace orza
