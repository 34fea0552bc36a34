/*
 * Decides whether a node of a new tree matches its old counterpart closely enough to be left
 * alone, and answers lookups in the spans of such nodes. The per-node test takes the sorted id
 * list built here from the running animations, so that list must be gathered first. Any single
 * sign of change or motion makes a node unclean.
 */
#include "vorn/src/engine/runtime/clean_node.h"

#include <algorithm>

#include "base/src/fx_hash.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime::memo_reuse {

bool is_in_clean_spans(std::span<const CleanSpan> spans, size_t index) { return is_run_in_clean_spans(spans, index, 1); }

bool is_run_in_clean_spans(std::span<const CleanSpan> spans, size_t index, size_t count) {
  // Finds the first span starting after index; the one before it is the only span that can hold
  // index.
  const auto after = std::upper_bound(spans.begin(), spans.end(), index,
                                      [](size_t i, const CleanSpan& s) { return i < s.start; });
  if (after == spans.begin()) return false;
  const CleanSpan& span = *std::prev(after);
  // The first test keeps the subtraction in the second from wrapping below zero. For a span at 10
  // of length 5, index 12 with count 3 fits and count 4 does not.
  return index - span.start <= span.len && count <= span.len - (index - span.start);
}

std::vector<vorn_motion::props::NodeId> animating_nodes(const vorn_motion::store::AnimationStore& store) {
  std::vector<vorn_motion::props::NodeId> ids;
  ids.reserve(store.running_list.size());
  for (const uint32_t track : store.running_list) ids.push_back(store.meta[track].node);
  // A node with several running tracks is listed once for each; sorting brings the duplicates
  // together for unique, and the clean check's binary search relies on the same order.
  std::sort(ids.begin(), ids.end(), [](auto a, auto b) { return a.value < b.value; });
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace vorn::runtime::memo_reuse

namespace vorn::runtime {

uint64_t reveal_stamp(const el::text_spec::TextSpec& text) { return FxHasher{}(text.content); }

bool Runtime::node_clean_for_apply(const types::Node& fresh, const types::Node& old,
                                   std::span<const vorn_motion::props::NodeId> animating,
                                   bool known_present) const {
  if (fresh.id != old.id) return false;
  // The box relative to the parent: a node that moved with its parent can still be clean. Float
  // equality, so -0.0 equals 0.0 and NaN never equals.
  const auto& a = fresh.layout_result;
  const auto& b = old.layout_result;
  if (!((a[4] == b[4]) & (a[5] == b[5]) & (a[6] == b[6]) & (a[7] == b[7]))) return false;
  if (!animating.empty() &&
      std::binary_search(animating.begin(), animating.end(), fresh.id,
                         [](auto a, auto b) { return a.value < b.value; }))
    return false;
  if (old.layout_flags.group_rest) return false;
  // With known_present the caller vouches that the node is in the scene and present, which saves
  // the lookup.
  if (!known_present) {
    const auto slot = motion.scene.index.find(fresh.id);
    if (slot == motion.scene.index.end() || motion.scene.nodes[slot->second].phase != vorn_motion::scene::Phase::Present)
      return false;
  }
  // These are read from the fresh node, so one that has just gained a flight or loop is unclean
  // even if its box is the same.
  if (fresh.cold.present() && (fresh.cold->flight || fresh.cold->loop_spec || fresh.cold->attr_b)) return false;
  auto listed = [&](const auto& ids) { return std::find(ids.begin(), ids.end(), fresh.id) != ids.end(); };
  if (listed(paint.exit_holds) || listed(paint.ratio_changed)) return false;
  // Text with a pace of zero or more is clean only once its reveal has a state, no words left in
  // it and a stamp matching the current content; a negative pace skips the test.
  if (fresh.text && fresh.text->pace >= 0) {
    const auto state = motion.reveal_states.find(fresh.id);
    if (state == motion.reveal_states.end() || !state->second.words.empty() ||
        state->second.text_stamp != reveal_stamp(*fresh.text))
      return false;
  }
  return true;
}

bool Runtime::run_clean_for_apply(std::span<const types::Node> fresh, std::span<const types::Node> old,
                                  std::span<const vorn_motion::props::NodeId> animating,
                                  bool known_present) const {
  // Nodes are paired by position, so old must be at least as long as fresh. An empty run counts as
  // clean.
  for (size_t k = 0; k < fresh.size(); ++k)
    if (!node_clean_for_apply(fresh[k], old[k], animating, known_present)) return false;
  return true;
}

}  // namespace vorn::runtime
