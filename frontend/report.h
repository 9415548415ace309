// SPDX-License-Identifier: MIT
// The search's progress lines in each front end's form.
#pragma once

#include "search/search.h"

namespace orza {

// Console: a header line, then "ply nodes score pv" per iteration.
extern const SearchReporter console_report;
// XBoard thinking output: "depth score centiseconds nodes pv".
extern const SearchReporter xboard_report;
// UCI "info depth ... score ... time ... nodes ... nps ... pv ...".
extern const SearchReporter uci_report;

}  // namespace orza
