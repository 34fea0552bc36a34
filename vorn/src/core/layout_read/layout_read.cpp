/*
 * Decides whether an answer about the layout has moved, by a read's own test or the standard one,
 * and keeps a list of reads free of duplicates.
 */
#include "vorn/src/core/layout_read/layout_read.h"

#include <cmath>

namespace vorn::layout_read {

bool Same::operator()(const Rect& previous, const Rect& current) const {
  if (const auto* s = std::get_if<Static>(&test)) return (*s->fn)(previous, current);
  return (*std::get<Shared>(test))(previous, current);
}

bool Same::same_test(const Same& other) const {
  const auto* a = std::get_if<Static>(&test);
  const auto* b = std::get_if<Static>(&other.test);
  if (a && b) return a->identity == b->identity;
  if (!a && !b) return std::get<Shared>(test) == std::get<Shared>(other.test);
  // A static test and a shared one are never the same, even if they behave alike.
  return false;
}

bool moved(const Answer& a, const Answer& b) {
  if (a && b) {
    for (size_t i = 0; i < 4; ++i)
      if (std::fabs((*a)[i] - (*b)[i]) > 0.5f) return true;  // false for NaN
    return false;
  }
  return a.has_value() != b.has_value();
}

bool LayoutRead::moved(const Answer& previous, const Answer& current) const {
  if (!same) return layout_read::moved(previous, current);
  if (previous && current) return !(*same)(*previous, *current);
  return previous.has_value() != current.has_value();
}

void note_read_at(std::vector<LayoutRead>& reads, std::string_view key, std::optional<Same> same, uint64_t extra) {
  for (const LayoutRead& r : reads) {
    // One key may be listed several times under different tests. For a true duplicate the first
    // entry stays, along with its extra word.
    if (r.key != key) continue;
    if (!same && !r.same) return;
    if (same && r.same && same->same_test(*r.same)) return;
  }
  reads.push_back(LayoutRead{std::move(same), std::string(key), extra});
}

}  // namespace vorn::layout_read
