#pragma once
// The gate's rule table and what every rule reports through: findings, short element names, and
// the measures several rules share.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vorn/src/core/motion_rules/recording.h"

namespace vorn::motion_gate::check {

struct RuleRow {
  const char* name;
  float threshold;
  const char* description;
};
extern const RuleRow RULES[27];

// The rule's threshold, or +infinity for a name not in the table.
float rule(std::string_view name);

struct Finding {
  std::string element;
  std::string message;
  const char* rule = "";
  size_t frame = 0;

  // The one-line form the findings file holds.
  std::string text() const;
};

using Candidate = std::pair<size_t, Finding>;  // (track index, finding)

// The short element name: the path from its second-to-last named segment on.
std::string short_name(std::string_view path);
// Every run of ASCII digits replaced by one "#".
std::string ticks(std::string_view text);
// Each finding's line followed by a line feed, in order.
std::string findings_text(const std::vector<Finding>& findings);

// ⌊seconds × fps⌋; negative or NaN gives 0, too large saturates.
size_t frame_count(double seconds, double fps);
// Window-clipped visible area of a snap.
float clipped_area(const Snap& s, float width, float height);
inline bool shows(const Snap& s, float width, float height) {
  return s.opacity > 0.02f && clipped_area(s, width, height) >= 1.0f;
}

using IndexSet = std::unordered_set<size_t>;

// Whether `track`'s path followed by "/" begins `other` (other lies inside track).
bool path_inside(std::string_view other, std::string_view track);
// The ancestors of a track, nearest first.
std::vector<size_t> ancestors(const Recording& r, size_t track);
// The total order of floats (NaNs at the ends, -0 before +0): sorts that must not depend on
// how NaNs compare.
bool total_less(float a, float b);
bool any_input_in(const Recording& r, size_t first, size_t last);  // inclusive, any label

}  // namespace vorn::motion_gate::check
