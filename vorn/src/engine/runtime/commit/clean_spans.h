#pragma once
// Clean spans: the runs of nodes that memo reuse carried unchanged from the previous commit and
// that are at rest, so apply passes over them without looking at a single node. Built once per
// apply from the measured commit's moved spans.
#include <cstddef>
#include <span>
#include <vector>

#include "vorn/src/engine/runtime/clean_node.h"
#include "vorn/src/view/memo/memo_reuse_records.h"

namespace vorn::runtime::memo_reuse {

// What building the spans asks of the runtime about single nodes. New and previous indices are
// always inside their lists.
class CleanQuestions {
 public:
  virtual ~CleanQuestions() = default;
  // The scene holds the node (at `old` in the previous list) and it is not leaving.
  virtual bool present(size_t fresh, size_t old) const = 0;
  // The span's first node may be left alone: clean, under the same parent, not a virtual list,
  // resting at its reference rectangle and not reordered; when it is the first of a list of
  // rows, its parent's first child also shows exactly where it is laid out.
  virtual bool first_clean(size_t fresh, size_t old) const = 0;
  // The node's parent is a virtual list that replaced all its row keys in this commit.
  virtual bool in_replaced_list(size_t fresh) const = 0;
  // `Runtime::node_clean_for_apply` for the pair.
  virtual bool clean(size_t fresh, size_t old) const = 0;
  // `clean` for each of `count` pairs from the two indices on.
  virtual bool clean_run(size_t fresh, size_t old, size_t count) const {
    for (size_t k = 0; k < count; ++k)
      if (!clean(fresh + k, old + k)) return false;
    return true;
  }
  // Every one of the `count` pairs, the first included, was clean in the last apply and nothing
  // that could make one unclean has happened since: the span is taken whole without the scene
  // look-ups of `present` and `first_clean`. False whenever that cannot be told cheaply.
  virtual bool kept_clean(size_t, size_t, size_t) const { return false; }
};

// Fills `out` (emptied first, capacity kept) with the clean spans of the runs memo reuse carried
// over (the measured commit's moved spans): (first new index, first previous index, count),
// sorted, never overlapping, merged where two follow each other in both lists. Only runs that
// kept their key paths and ids count; a memo that moved got new nodes. A span whose first node
// is not clean starts one node later, unless element travels are queued (`travel_queued`), in
// which case the whole span is visited. While none is queued, a span `kept_clean` vouches for is
// taken whole first.
void build_clean_spans(std::span<const MovedSpan> memo, size_t old_count, size_t new_count, bool travel_queued,
                       const CleanQuestions& ask, std::vector<CleanSpan>& out);

}  // namespace vorn::runtime::memo_reuse
