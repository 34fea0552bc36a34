/*
 * Narrows the moved spans to the runs `ask` reports clean, and joins neighbours as they are added.
 * Each span is bounds-checked, then tried whole; failing that, its first node is judged apart from
 * the rest, which may still qualify without it.
 */
#include "vorn/src/engine/runtime/commit/clean_spans.h"

namespace vorn::runtime::memo_reuse {

namespace {

void add_span(const CleanSpan& clean, std::vector<CleanSpan>& out) {
  // Both lists must continue without a gap: start 4, other 10, length 3 absorbs start 7, other 13,
  // but not start 7, other 14.
  if (!out.empty() && out.back().start + out.back().len == clean.start &&
      out.back().other + out.back().len == clean.other) {
    out.back().len += clean.len;
  } else {
    out.push_back(clean);
  }
}

}  // namespace

void build_clean_spans(std::span<const MovedSpan> memo, size_t old_count, size_t new_count, bool travel_queued,
                       const CleanQuestions& ask, std::vector<CleanSpan>& out) {
  out.clear();
  for (const MovedSpan& span : memo) {
    const size_t count = span.len;
    if (!span.path_kept || count == 0) continue;
    // Subtracting after the start is checked avoids a sum that could wrap around.
    if (span.old_start > old_count || count > old_count - span.old_start) continue;
    if (span.new_start > new_count || count > new_count - span.new_start) continue;
    if (!travel_queued && ask.kept_clean(span.new_start, span.old_start, count)) {
      add_span({span.new_start, span.old_start, count}, out);
      continue;
    }
    if (!ask.present(span.new_start, span.old_start)) continue;

    size_t skip = 0;
    if (!ask.first_clean(span.new_start, span.old_start)) {
      // The first node moved: its descendants may still be clean, unless a queued travel needs
      // every node of the run looked at.
      if (travel_queued) continue;
      skip = 1;
    } else if (ask.in_replaced_list(span.new_start)) {
      if (travel_queued) continue;
      skip = 1;
    }
    // A span of one node has nothing left once its first is skipped.
    if (skip >= count) continue;

    if (!ask.clean_run(span.new_start + skip, span.old_start + skip, count - skip)) continue;

    add_span({span.new_start + skip, span.old_start + skip, count - skip}, out);
  }
}

}  // namespace vorn::runtime::memo_reuse
