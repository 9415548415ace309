// The program's session position, which the engine tests drive (reset by reset_engine).
#pragma once

#include "frontend/session.h"

inline orza::Position& pos = orza::session.pos;
