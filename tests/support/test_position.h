// SPDX-License-Identifier: MIT
// The program's session position and searcher, which the engine tests drive (made fresh by
// reset_engine).
#pragma once

#include "frontend/session.h"

inline orza::Position& pos = orza::session.pos;
inline orza::Searcher& searcher = orza::session.searcher;
