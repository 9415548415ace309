// SPDX-License-Identifier: MIT
// Whether the processor has the population count instruction, where the build does not assume it.
#pragma once

// x86 builds for processors in general (no POPCNT assumed) keep code compiled for the population
// count instruction and ask the processor at run time whether it has it; every other build has
// the instruction, or a builtin as good, everywhere.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__POPCNT__)
#define ORZA_ASKS_POPCNT 1
#endif

namespace orza {

// Whether the population count instruction may be used here.
inline bool processor_counts_bits() {
#if defined(ORZA_ASKS_POPCNT)
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt") != 0;
#else
    return true;
#endif
}

}  // namespace orza
