/*
 * Decides whether a freshly laid out node matches its predecessor closely enough to count as
 * clean, refusing at the first sign of motion, a changed box or an unfinished text reveal, and
 * tests whether an index falls within a sorted list of clean spans.
 */
#include "vorn/src/runtime/clean_node.h"

#include <algorithm>

#include "base/src/fx_hash.h"
#include "vorn/src/el/text_spec/text_spec.h"
#include "vorn/src/runtime/runtime.h"

namespace vorn::runtime::memo_reuse {

bool is_in_clean_spans(std::span<const CleanSpan> spans, size_t index) {
  // The spans must be sorted by start and must not overlap, so only the last one starting at or
  // before `index` can hold it. With start 2 and length 3, index 4 is inside and 5 is not.
  const auto after = std::upper_bound(spans.begin(), spans.end(), index,
                                      [](size_t i, const CleanSpan& s) { return i < s.start; });
  if (after == spans.begin()) return false;
  const CleanSpan& span = *std::prev(after);
  return index < span.start + span.len;
}

}  // namespace vorn::runtime::memo_reuse

namespace vorn::runtime {

uint64_t reveal_stamp(const el::text_spec::TextSpec& text) { return FxHasher{}(text.content); }

bool Runtime::node_clean_for_apply(const types::Node& fresh, const types::Node& old, bool animate) const {
  if (fresh.id != old.id) return false;
  // The box relative to the parent: a node that moved with its parent can still be clean. Float
  // equality, so -0.0 equals 0.0 and NaN never equals.
  for (size_t i = 4; i < 8; ++i)
    if (!(fresh.layout_result[i] == old.layout_result[i])) return false;
  if (animate && vorn_motion::store::is_node_animating(scene.store, fresh.id)) return false;
  const auto phase = scene.phase(fresh.id);
  if (!phase || phase->first != vorn_motion::scene::Phase::Present || old.layout_flags.group_rest) return false;
  if (fresh.cold.present() && (fresh.cold->flight || fresh.cold->loop_spec || fresh.cold->attr_b)) return false;
  auto listed = [&](const auto& ids) { return std::find(ids.begin(), ids.end(), fresh.id) != ids.end(); };
  if (listed(exit_holds) || listed(ratio_changed)) return false;
  if (fresh.text && fresh.text->pace >= 0) {
    // Paced text is clean only when its reveal state exists, holds no words and carries the stamp
    // of the present content.
    const auto state = reveal_states.find(fresh.id);
    if (state == reveal_states.end() || !state->second.words.empty() ||
        state->second.text_stamp != reveal_stamp(*fresh.text))
      return false;
  }
  return true;
}

}  // namespace vorn::runtime
