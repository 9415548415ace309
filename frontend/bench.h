// SPDX-License-Identifier: MIT
// The built-in benchmark: a fixed position searched three times to depth 5.
#pragma once

#include <cstdint>

namespace orza {

constexpr int32_t REFERENCE_NPS = 243169;

void run_benchmark();
// Prints the speed line for nodes searched in best_ms milliseconds.
void print_bench_speed(int32_t nodes, int32_t best_ms);
// Puts the benchmark position on the board (White to move, no castling, empty game record).
void setup_benchmark_position();

}  // namespace orza
