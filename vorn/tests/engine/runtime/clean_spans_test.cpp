// Clean spans: which runs of memo-reused nodes apply may pass over.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "vorn/src/engine/runtime/commit/clean_spans.h"

namespace vorn::runtime::memo_reuse {
namespace {

// New indices that answer no.
struct Marks {
  // An empty set changes no answer, so a case names only the indices that deviate from a wholly
  // reused list.
  std::set<size_t> absent, moved, replaced, dirty;
};

// Only the new index decides an answer; the old one is ignored. An index in dirty fails
// first_clean as well as clean, so it spoils its span wherever it stands, while one in moved fails
// only when it heads the span.
struct Fake : CleanQuestions, Marks {
  explicit Fake(const Marks& marks) : Marks(marks) {}
  bool present(size_t i, size_t) const override { return !absent.contains(i); }
  bool first_clean(size_t i, size_t) const override { return !moved.contains(i) && !dirty.contains(i); }
  bool in_replaced_list(size_t i) const override { return replaced.contains(i); }
  bool clean(size_t i, size_t) const override { return !dirty.contains(i); }
};

using Triple = std::tuple<size_t, size_t, size_t>;
std::vector<Triple> triples(const std::vector<CleanSpan>& spans) {
  std::vector<Triple> out;
  for (const CleanSpan& s : spans) out.emplace_back(s.start, s.other, s.len);
  return out;
}

TEST(CleanSpans, FromMemoSpans) {
  const struct {
    const char* name;
    std::vector<MovedSpan> memo;
    Marks marks;
    // Decides what a moved or replaced first node costs. {2, 4, 5} with node 2 moved shrinks to
    // {3, 5, 4} when this is false, and gives nothing when it is true.
    bool travel_queued;
    std::vector<Triple> want;
  } cases[] = {
      {"a reused span is clean", {{2, 2, 5, true}}, {}, false, {{2, 2, 5}}},
      {"a memo that moved (new paths and ids) is visited", {{2, 2, 5, false}}, {}, false, {}},
      {"a moved first node: the rest is clean", {{2, 4, 5, true}}, {.moved = {2}}, false, {{3, 5, 4}}},
      {"a moved first node with travels queued", {{2, 4, 5, true}}, {.moved = {2}}, true, {}},
      {"rows of a list that replaced its keys", {{2, 2, 3, true}}, {.replaced = {2}}, false, {{3, 3, 2}}},
      {"... with travels queued", {{2, 2, 3, true}}, {.replaced = {2}}, true, {}},
      {"one unclean node drops its span", {{0, 0, 4, true}, {4, 4, 2, true}}, {.dirty = {2}}, false, {{4, 4, 2}}},
      {"leaving first node", {{0, 0, 4, true}}, {.absent = {0}}, false, {}},
      {"a lone moved node leaves nothing", {{3, 3, 1, true}}, {.moved = {3}}, false, {}},
      {"following spans merge", {{0, 10, 3, true}, {3, 13, 2, true}}, {}, false, {{0, 10, 5}}},
      {"adjacent in one list only", {{0, 10, 3, true}, {3, 20, 2, true}}, {}, false, {{0, 10, 3}, {3, 20, 2}}},
      {"spans past either list are skipped", {{0, 28, 3, true}, {29, 0, 2, true}, {0, 0, 0, true}}, {}, false, {}},
  };
  for (const auto& c : cases) {
    // The leftover entry shows that old contents are discarded: a builder that only appended would
    // fail every case.
    std::vector<CleanSpan> out{{99, 99, 99}};
    // Both lists hold 30 nodes, so 28 + 3 and 29 + 2 each run one past an end. Merging needs both
    // sides to continue: after {0, 10, 3} the next span must start at 3 and 13, which is why {3,
    // 20, 2} stays apart.
    build_clean_spans(c.memo, 30, 30, c.travel_queued, Fake(c.marks), out);
    EXPECT_EQ(triples(out), c.want) << c.name;
  }
}

}  // namespace
}  // namespace vorn::runtime::memo_reuse
