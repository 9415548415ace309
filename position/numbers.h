// SPDX-License-Identifier: MIT
// Integers read from text: one reader for every place that takes a number, clamped to 32 bits.
#pragma once

#include <cstdint>

namespace orza {

// v clamped to the signed 32-bit range.
constexpr int32_t clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

// Reads an optional sign and decimal digits from text, clamping the value to 32 bits; returns
// the position after the last digit, or nullptr (value untouched) when no digit follows the sign.
const char* read_int32(const char* text, int32_t* value);

// True when the whole of text is such a number.
bool read_whole_int32(const char* text, int32_t* value);

}  // namespace orza
