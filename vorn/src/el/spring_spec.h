#pragma once
// A spring as elements carry it: period in seconds and bounce. Elements only store and compare
// it; the motion scene validates and solves it.
namespace vorn::el {

struct SpringSpec {
  float duration = 0;
  float bounce = 0;
  friend bool operator==(const SpringSpec&, const SpringSpec&) = default;

  // The spring that means "move at once".
  bool is_instant() const { return bounce == 0.0f && duration == 1e-6f; }
};

}  // namespace vorn::el
