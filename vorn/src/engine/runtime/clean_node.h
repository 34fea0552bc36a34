#pragma once
// Which nodes apply may leave alone: a node that carried over unchanged (same id, same relative
// box, resting, present, no flight or loop, no held exit, no pending reveal) needs no scene
// change. Apply collects runs of such nodes as clean spans.
#include <cstddef>
#include <cstdint>
#include <span>

#include <vector>

#include "vorn-motion/src/store/store.h"

namespace vorn::el::text_spec { struct TextSpec; }

namespace vorn::runtime::memo_reuse {

// A run of clean nodes: its first index (the sort key), an index apply keeps for its own use,
// and its length.
struct CleanSpan {
  size_t start = 0;
  size_t other = 0;
  size_t len = 0;
};

// `spans` sorted by `start`, without overlaps.
bool is_in_clean_spans(std::span<const CleanSpan> spans, size_t index);
// Whether the `count` indices from `index` on lie in one span of `spans` (as above).
bool is_run_in_clean_spans(std::span<const CleanSpan> spans, size_t index, size_t count);

// The nodes with an animation running in `store`, sorted and each once: collected once a commit
// so the clean check asks a short list rather than each node's chain of tracks.
std::vector<vorn_motion::props::NodeId> animating_nodes(const vorn_motion::store::AnimationStore& store);

}  // namespace vorn::runtime::memo_reuse

namespace vorn::runtime {

// The stamp a word reveal records for the text it reveals; a reveal state for another text is
// stale.
uint64_t reveal_stamp(const el::text_spec::TextSpec& text);

}  // namespace vorn::runtime
