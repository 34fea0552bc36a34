#pragma once
// The check run: every rule of the gate over one recording, merged, filtered and sorted.
#include <vector>

#include "vorn/src/core/motion_rules/rules.h"

namespace vorn::motion_gate::check {

// The findings, sorted by frame and then rule name. Changes nothing; never fails.
std::vector<Finding> check(const Recording& recording);

}  // namespace vorn::motion_gate::check
