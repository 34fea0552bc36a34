/*
 * Condenses a memo run into its slots, the places of its texts and two all-nodes verdicts, and
 * hands back the earlier record when nothing differs.
 */
#include "vorn/src/engine/runtime/commit/run_record.h"

#include <atomic>

#include "vorn/src/view/text_spec/text_spec.h"

namespace vorn::runtime::memo_reuse {

namespace {

std::atomic<uint64_t> next_claim_key{1};

// The first node is excused from the flag test but not from the text test.
bool steady_node(const types::Node& node, bool first) {
  if (node.text && (node.text->rare->live || node.text->secure)) return false;
  return first || node.element_flags[2] == 0;
}

bool places_plain_node(const types::Node& node) {
  return !node.input && !(node.cold.present() && (node.cold->fit || node.cold->anchor));
}

}  // namespace

Rc<RunNodes> describe_run(std::span<const types::Node> run, const Rc<RunNodes>& was) {
  RunNodes fresh;
  fresh.slots.reserve(run.size());
  fresh.steady = true;
  fresh.places_plain = true;
  for (size_t i = 0; i < run.size(); ++i) {
    const types::Node& node = run[i];
    fresh.slots.push_back(node.slot);
    // Counted from the start of the run, so the record holds wherever the run stands.
    if (node.text) fresh.texts.push_back(static_cast<uint32_t>(i));
    fresh.steady = fresh.steady && steady_node(node, i == 0);
    fresh.places_plain = fresh.places_plain && places_plain_node(node);
  }
  if (was && was->slots == fresh.slots && was->texts == fresh.texts &&
      was->steady == fresh.steady && was->places_plain == fresh.places_plain)
    return was;
  // Drawn only for a changed record, and unique across threads; relaxed order is enough because no
  // other data is published through it.
  fresh.claim_key = next_claim_key.fetch_add(1, std::memory_order_relaxed);
  return Rc<RunNodes>::make(std::move(fresh));
}

}  // namespace vorn::runtime::memo_reuse
