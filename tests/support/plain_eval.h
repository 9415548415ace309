// SPDX-License-Identifier: MIT
// Reference static evaluation, written from the rules of the evaluation, for the equivalence
// tests.
#pragma once

#include <cstdint>

namespace plain {

int32_t evaluate();

}  // namespace plain
