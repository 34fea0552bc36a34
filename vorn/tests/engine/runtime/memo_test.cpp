// Memo cache lifetimes, memo scopes and the memo element's content.
#include <gtest/gtest.h>

#include "base/src/fx_hash.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/memo/memo.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::memo {
namespace {

using runtime::memo_reuse::FlattenedMemo;
using runtime::memo_reuse::MovedSpan;
using runtime::memo_reuse::PendingFlat;
using vorn_motion::props::NodeId;

// Builds an entry without running a view. The Built made here is fresh for each call, and its
// memo_id is what ties the entry to the span stored under the same id in `flattened`; the tests
// pick these ids by hand so that they can tell which spans should go with which entries.
Entry entry_for(uint64_t memo_id, uint64_t generation, uint64_t row_tag = 0, std::vector<MemoKey> nested = {}) {
  Entry e;
  e.built = Rc<Built>::make();
  e.built->memo_id = memo_id;
  e.generation = generation;
  e.row_tag = row_tag;
  e.nested = std::move(nested);
  return e;
}

// The node ids stay default here, so a test that checks ids has to set them or let a commit fill
// them in.
FlattenedMemo span_at(uint32_t start, uint32_t len) { return FlattenedMemo{start, len, NodeId{}, NodeId{}, {}, {}}; }

// Returns the keys sorted, so that the expected lists don't depend on the iteration order of the
// map.
std::vector<std::string> keys_of(const MemoCache& cache) {
  std::vector<std::string> out;
  for (const auto& [key, entry] : cache.entries) out.emplace_back(key.view());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(MemoCache, KeepSinceDropsUnusedEntriesAndOnlyThenTheirSpans) {
  struct Case {
    const char* name;
    uint64_t generation;
    // A value above `generation` stands for a commit during which no view ran. In the first case 6
    // is above 5, so both entries stay although their generations, 3 and 5, are below 6. In the
    // last case the cache has reached 9, so the same 6 drops them both.
    uint64_t keep_from;
    std::vector<std::string> kept;
    size_t spans;
  };
  // Entries "a" (generation 3, memo 1) and "b" (generation 5, memo 2); spans for memos 1, 2, 9.
  const Case cases[] = {
      {"no view ran since the commit began", 5, 6, {"a", "b"}, 3},
      {"both used", 5, 3, {"a", "b"}, 3},  // nothing removed: even the stray span 9 stays
      {"a unused", 5, 4, {"b"}, 1},
      {"all unused", 9, 6, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoCache cache;
    cache.generation = c.generation;
    cache.entries.emplace(MemoKey("a"), entry_for(1, 3));
    cache.entries.emplace(MemoKey("b"), entry_for(2, 5));
    for (uint64_t id : {1, 2, 9}) cache.flattened.emplace(id, span_at(0, 1));
    // With keep_from 4, "a" (3) goes and "b" (5) stays. Once an entry has been removed, the spans
    // are reduced to the ids that remaining entries still carry, so span 1 and the stray span 9
    // both go and only span 2 is left.
    cache.keep_since(c.keep_from);
    EXPECT_EQ(keys_of(cache), c.kept);
    EXPECT_EQ(cache.flattened.size(), c.spans);
  }
}

TEST(MemoCache, EvictPrefixMatchesTheStartOfAnySegment) {
  MemoCache cache;
  // Ids follow the order of the list: "list/row" is 1 and "other" is 5. The span checks below rely
  // on this numbering.
  uint64_t id = 1;
  for (const char* key : {"list/row", "list/rows", "page/list/row/x", "page/xlist/row", "other"})
    cache.entries.emplace(MemoKey(key), entry_for(id++, 0));
  for (uint64_t memo = 1; memo <= 5; ++memo) cache.flattened.emplace(memo, span_at(0, 1));
  // The prefix has to begin where a segment begins but may end in the middle of one: "list/rows"
  // goes, and so does "page/list/row/x", where the match starts at the second segment.
  // "page/xlist/row" stays because "list/row" starts inside "xlist" there.
  cache.evict_prefix("list/row");
  EXPECT_EQ(keys_of(cache), (std::vector<std::string>{"other", "page/xlist/row"}));
  EXPECT_EQ(cache.flattened.size(), 2u);
  // Ids 4 and 5 belong to the two keys that stayed, so eviction removes the spans of the evicted
  // entries and no others.
  EXPECT_TRUE(cache.flattened.contains(4) && cache.flattened.contains(5));

  cache.evict_prefix("");
  EXPECT_TRUE(cache.entries.empty());
  EXPECT_TRUE(cache.flattened.empty());
}

TEST(MemoCache, OnPruneKeepsOnlySpansThatStayWholeAndContiguous) {
  using Remap = std::vector<std::optional<uint32_t>>;
  struct Case {
    const char* name;
    // Indexed by old position, giving the new position or nullopt for a removed node. An old
    // position past the end of the list counts as removed too.
    Remap remap;
    std::optional<uint32_t> start;  // the span (2, 3) afterwards; absent when removed
    // Equals the number of positions in the remap that hold a value: 6 with nothing removed, 5
    // with one node gone, 3 for the short list.
    size_t committed;
  };
  const Case cases[] = {
      {"nothing removed", {0, 1, 2, 3, 4, 5}, 2, 6},
      {"a node before the span removed", {0, std::nullopt, 1, 2, 3, 4}, 1, 5},
      {"its first node removed", {0, 1, std::nullopt, 2, 3, 4}, std::nullopt, 5},
      {"a node inside removed", {0, 1, 2, std::nullopt, 3, 4}, std::nullopt, 5},
      {"the list ends inside the span", {0, 1, 2}, std::nullopt, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoCache cache;
    cache.committed = 6;
    // The span covers old positions 2, 3 and 4. Removing node 1 shifts them to 1, 2 and 3, still
    // side by side, so the span survives with start 1. Removing node 2 or 3 leaves it with fewer
    // nodes than its length says, so it is dropped rather than shortened.
    cache.flattened.emplace(7, span_at(2, 3));
    cache.on_prune(c.remap);
    EXPECT_EQ(cache.committed, c.committed);
    ASSERT_EQ(cache.flattened.contains(7), c.start.has_value());
    if (c.start) {
      EXPECT_EQ(cache.flattened.at(7).start, *c.start);
    }
  }
}

// Gives the nodes distinct ids in list order, so a test can tell from an id which position it was
// read from.
std::vector<runtime::types::Node> nodes_with_ids(std::initializer_list<uint64_t> ids) {
  std::vector<runtime::types::Node> nodes;
  for (uint64_t id : ids) {
    nodes.emplace_back();
    nodes.back().id = NodeId{id};
  }
  return nodes;
}

TEST(MemoCache, CommitFlattenedRecordsPendingSpansAndFollowsMovedOnes) {
  // The id is the position plus 10, so an expected NodeId{13} below means the node at index 3.
  const auto nodes = nodes_with_ids({10, 11, 12, 13, 14, 15});
  {
    SCOPED_TRACE("a commit that did not flatten anew only empties the moved spans");
    MemoCache cache;
    cache.flattened.emplace(1, span_at(0, 2));
    // The nullopt means that nothing was flattened anew. The span keeps its place, while the
    // committed count is still updated.
    cache.commit_flattened(nodes, 6, std::nullopt, {MovedSpan{0, 0, 2, true, true}}, {{0, 0}});
    EXPECT_EQ(cache.committed, 6u);
    EXPECT_TRUE(cache.moved_spans.empty());
    EXPECT_EQ(cache.flattened.at(1).start, 0u);
  }
  {
    SCOPED_TRACE("pending spans");
    MemoCache cache;
    // The leading numbers are memo id, start and length. Memo 1 covers positions 1 and 2, so it
    // gets ids 11 and 12 from the node list. Memo 2 has no nodes, and memo 3 would end at 4 + 3 =
    // 7, past the 6 committed nodes.
    std::vector<PendingFlat> pending{{1, 1, 2, {}, {}}, {2, 3, 0, {}, {}}, {3, 4, 3, {}, {}}};
    cache.commit_flattened(nodes, 6, std::move(pending), {}, {});
    ASSERT_EQ(cache.flattened.size(), 1u) << "empty spans and spans past the committed count are dropped";
    EXPECT_EQ(cache.flattened.at(1).first_id, NodeId{11});
    EXPECT_EQ(cache.flattened.at(1).last_id, NodeId{12});
    EXPECT_TRUE(cache.pending.empty());
  }
  {
    SCOPED_TRACE("spans carried over follow their moved run");
    MemoCache cache;
    cache.flattened.emplace(1, span_at(10, 2));  // inside a run that kept its paths
    cache.flattened.emplace(2, span_at(20, 2));  // inside a run that was re-keyed
    cache.flattened.emplace(3, span_at(30, 2));  // no run covers it
    // No node in the list carries id 99. If the commit read the ids again for this span, the check
    // below would see 11 instead.
    cache.flattened.at(1).first_id = NodeId{99};
    // A run lists its new start, its old start and its length. A span inside it moves by the same
    // offset: the one at 10 goes to 10 - 9 + 0 = 1, the one at 20 to 20 - 20 + 3 = 3.
    const std::vector<MovedSpan> moved{{0, 9, 3, true, true}, {3, 20, 3, false, false}};
    // An empty list is not the same as nullopt: the list was flattened anew but no memo recorded a
    // span, so the old spans either follow a run or are dropped.
    cache.commit_flattened(nodes, 6, std::vector<PendingFlat>{}, moved, {});
    EXPECT_EQ(cache.flattened.at(1).start, 1u);
    EXPECT_EQ(cache.flattened.at(1).first_id, NodeId{99}) << "kept paths keep ids";
    EXPECT_EQ(cache.flattened.at(2).start, 3u);
    // The re-keyed run gave its nodes new ids, so the span's first and last id have to be read
    // again from positions 3 and 4.
    EXPECT_EQ(cache.flattened.at(2).first_id, NodeId{13});
    EXPECT_EQ(cache.flattened.at(2).last_id, NodeId{14});
    EXPECT_FALSE(cache.flattened.contains(3));
  }
  {
    SCOPED_TRACE("spans recorded anew stand as recorded; the others still follow their runs");
    MemoCache cache;
    cache.flattened.emplace(1, span_at(0, 2));   // recorded anew twice over: the last record stands
    cache.flattened.emplace(2, span_at(10, 2));  // recorded by no one: inside a run that moved
    std::vector<PendingFlat> pending{{1, 4, 2, {}, {}}, {1, 2, 2, {}, {}}};
    // The first run holds the new record's place in the old list too: following it would move it.
    const std::vector<MovedSpan> moved{{3, 2, 2, true, true}, {0, 9, 3, true, true}};
    cache.commit_flattened(nodes, 6, std::move(pending), moved, {});
    // Had the new record been taken for an old one, the first run would have moved it to 2 - 2 + 3
    // = 5. Spans recorded in this commit already hold positions in the new list and must be left
    // out of the move.
    EXPECT_EQ(cache.flattened.at(1).start, 2u);
    EXPECT_EQ(cache.flattened.at(1).first_id, NodeId{12});
    // Memo 2 is not among the pending records, so it is carried by the second run: 10 - 9 + 0 = 1.
    EXPECT_EQ(cache.flattened.at(2).start, 1u);
  }
  {
    SCOPED_TRACE("the run holding a span is found whatever order the runs come in");
    // Many rows, their runs listed out of their old order (rows carried in a new order), with gaps
    // no run covers, a run ending just before a span and an empty run at a span's start.
    MemoCache cache;
    std::vector<MovedSpan> moved;
    for (uint32_t row = 0; row < 40; ++row) {
      // Old positions fall while new ones rise, so the runs arrive in reverse old order. Row 39
      // lies at old 0 to 8 and new 312 to 320. The two positions after each run of 8 belong to no
      // run.
      const uint32_t old_start = (39 - row) * 10;
      if (row % 7 == 3) continue;  // rebuilt: nothing carries it
      moved.push_back({row * 8, old_start, 8, true, true});
    }
    // A run of length 0 holds no span. Its old start, 5, is the nearest one before the span at 7
    // added below, and it lies inside the run at 0 to 8, so it must not hide that run from other
    // spans either.
    moved.push_back({0, 5, 0, true, true});
    // Each span covers offsets 2 to 6 of its block of ten and so fits within the 8 nodes of a run,
    // if that block has one.
    for (uint32_t row = 0; row < 40; ++row) cache.flattened.emplace(100 + row, span_at(row * 10 + 2, 4));
    // Covers old positions 7, 8 and 9, while the run at 0 ends before 8. Partial cover is not
    // enough, so this span has to go.
    cache.flattened.emplace(1, span_at(7, 3));  // crosses a run's end into a gap
    const std::vector<MovedSpan> given = moved;
    // 320 is the 40 rows times 8 nodes, the end of the new list as the runs lay it out.
    cache.commit_flattened(nodes, 320, std::vector<PendingFlat>{}, moved, {});
    for (uint32_t row = 0; row < 40; ++row) {
      const MovedSpan* cover = nullptr;
      // Finds the expected run by trying all of them, independently of how the commit searches.
      // The runs that aren't empty don't overlap here, so at most one can match.
      for (const MovedSpan& m : given)
        if (m.len != 0 && m.old_start <= row * 10 + 2 && row * 10 + 6 <= m.old_start + m.len) cover = &m;
      ASSERT_EQ(cache.flattened.contains(100 + row), cover != nullptr) << row;
      if (cover) {
        // For example, the span at old 2 lies in the run of row 39, which goes from 0 to 312, so
        // it ends up at 2 - 0 + 312 = 314.
        EXPECT_EQ(cache.flattened.at(100 + row).start, row * 10 + 2 - cover->old_start + cover->new_start) << row;
      }
    }
    EXPECT_FALSE(cache.flattened.contains(1));
    // The lookup by old position is only scratch space for one commit; anything left in it would
    // refer to a list that has been replaced.
    EXPECT_TRUE(cache.by_old_start.empty());
  }
  {
    SCOPED_TRACE("runs that overlap in the old list: the first one listed that holds the span");
    MemoCache cache;
    cache.flattened.emplace(1, span_at(4, 2));
    // The span covers 4 and 5. The first run covers 3 and 4 and so holds only half of it. The
    // other two hold it whole, and the one listed earlier wins: 4 - 0 + 20 = 24, where the last
    // run would give 32.
    const std::vector<MovedSpan> moved{{40, 3, 2, true, false}, {20, 0, 8, true, false}, {30, 2, 6, true, false}};
    cache.commit_flattened(nodes, 60, std::vector<PendingFlat>{}, moved, {});
    EXPECT_EQ(cache.flattened.at(1).start, 24u);
  }
}

TEST(MemoCache, ClearForgetsEntriesAndSpansButNotTheGeneration) {
  MemoCache cache;
  cache.generation = 4;
  cache.committed = 3;
  cache.entries.emplace(MemoKey("a"), entry_for(1, 4));
  cache.flattened.emplace(1, span_at(0, 1));
  cache.clear();
  EXPECT_TRUE(cache.entries.empty() && cache.flattened.empty());
  EXPECT_EQ(cache.committed, 0u);
  // Entering a scope raises the generation by one, so the next run gets 5 and not a number that
  // was already used before the clear.
  EXPECT_EQ(cache.generation, 4u);
}

// Fixes the inputs that most tests don't care about, leaving the cache and the pixel scale to
// vary. The guard has to be kept in a variable, because dropping it closes the scope.
Guard open(MemoCache cache, float scale = 1) {
  return enter(std::move(cache), false, {}, false, false, {}, scale, {}, {});
}

TEST(MemoScope, EnterMovesTheCacheInAndFinishHandsItBack) {
  MemoCache cache;
  cache.entries.emplace(MemoKey("a"), entry_for(1, 0));
  cache.scope_table.emplace(1, ScopeTableEntry{});
  Guard guard = open(std::move(cache), 2);
  ASSERT_EQ(SCOPES().size(), 1u);
  // A new cache starts at generation 0 and entering raises it to 1. The entries are carried in,
  // but the scope table filled above is emptied, since it holds only for a single scope.
  EXPECT_EQ(SCOPES().back().cache.generation, 1u);
  EXPECT_TRUE(SCOPES().back().cache.scope_table.empty());
  EXPECT_EQ(SCOPES().back().pixel_scale, 2.0f);
  auto [back, replayed] = std::move(guard).finish();
  EXPECT_TRUE(SCOPES().empty());
  EXPECT_EQ(back.entries.size(), 1u);
  EXPECT_FALSE(replayed.read_layout);

  { Guard dropped = open(MemoCache{}); }
  EXPECT_TRUE(SCOPES().empty()) << "an unwinding view run drops its scope";
  // Finishing a guard that opened no scope ends the process with a message containing "memo
  // scope". The death test runs it in a child process, so this one goes on.
  EXPECT_DEATH(std::move(Guard()).finish(), "memo scope");
}

TEST(MemoScope, TheScopeKeyChangesWithEveryInput) {
  using platform::scroll_bars::ViewScope;
  const ScopeInputs base{false, {color::Color{0, 0.4f, 1, 1}, color::Color{0, 0.5f, 1, 1}, color::Color{0, 0.4f, 1, 0.5f},
                                 color::Color{0, 0.5f, 1, 0.5f}},
                         false, false, {0, 0, 0, 0}, 2};
  const std::optional<ViewScope> bars = ViewScope{{{1, 2, 3}}, 7};
  const uint64_t key = scope_key(base, bars);
  EXPECT_EQ(scope_key(base, ViewScope{{{1, 2, 3}}, 8}), key) << "the host id is not an input";
  struct Case {
    const char* name;
    ScopeInputs in;
    std::optional<ViewScope> bars;
  };
  // Changes one field on a copy of the base, so a key that stays equal points to the one input
  // that the hash leaves out.
  auto with = [&](auto change) {
    ScopeInputs in = base;
    change(in);
    return in;
  };
  const Case cases[] = {
      {"dark", with([](ScopeInputs& in) { in.dark = true; }), bars},
      {"pixel scale", with([](ScopeInputs& in) { in.pixel_scale = 1; }), bars},
      {"motion", with([](ScopeInputs& in) { in.motion_pref = true; }), bars},
      {"accent", with([](ScopeInputs& in) { in.accent[2].a = 0.6f; }), bars},
      {"srgb", with([](ScopeInputs& in) { in.blends_srgb = true; }), bars},
      {"chrome", with([](ScopeInputs& in) { in.chrome[3] = 1; }), bars},
      {"no scroll bars", base, std::nullopt},
      {"other scroll bars", base, ViewScope{{{1, 3, 2}}, 7}},
  };
  // The last case holds the same three numbers as `bars` in another order, so the key has to
  // depend on their positions and not just on the set of values.
  for (const Case& c : cases) EXPECT_NE(scope_key(c.in, c.bars), key) << c.name;

  // `enter` keys by the scroll bars it is given.
  Guard outside = open(MemoCache{});
  const uint64_t without = SCOPES().back().key;
  std::move(outside).finish();
  // The arguments before `bars` are the ones `open` passes with scale 1, so the scroll bars are
  // the only difference between the two scopes.
  Guard inside = enter(MemoCache{}, false, {}, false, false, {}, 1, {}, {}, bars);
  EXPECT_NE(SCOPES().back().key, without);
  std::move(inside).finish();
}

TEST(MemoScope, RowTagsAreStableNeverZeroAndRestoredAfterEachRow) {
  // The tag is the FxHash of both keys, each closed by 0xFF, worked out here word by word: a
  // row keeps its tag across commits and processes, whatever buffers its keys arrive in.
  FxState by_hand;
  // The four bytes of "list" go in as one word with the first character lowest. The three bytes of
  // "row" take two steps, a two-byte word and then a single byte. Cutting the text differently
  // would give another hash.
  by_hand.add(uint64_t('l') | uint64_t('i') << 8 | uint64_t('s') << 16 | uint64_t('t') << 24);
  by_hand.add(0xff);
  by_hand.add(uint64_t('r') | uint64_t('o') << 8);
  by_hand.add(uint64_t('w'));
  by_hand.add(0xff);
  const std::string list = "list", row = "row";
  EXPECT_EQ(virtual_row_tag(list, row), by_hand.finish());
  EXPECT_EQ(virtual_row_tag(std::string(list), std::string(row)), by_hand.finish());
  // Both pairs join to "listrow", so only the closing byte after each key keeps their tags apart.
  EXPECT_NE(virtual_row_tag("list", "row"), virtual_row_tag("lis", "trow"));
  EXPECT_NE(virtual_row_tag("", ""), 0u);

  bool ran = false;
  in_virtual_row(5, [&] { ran = true; return el::group(); });
  EXPECT_TRUE(ran) << "no open scope: the builder just runs";

  Guard guard = open(MemoCache{});
  in_virtual_row(5, [&] {
    EXPECT_EQ(SCOPES().back().row_tag, 5u);
    // A nested row must put back the tag of the row around it, here 5, and not simply reset it to
    // 0; otherwise whatever the outer row builds afterwards would lose its tag.
    in_virtual_row(6, [&] {
      EXPECT_EQ(SCOPES().back().row_tag, 6u);
      return el::group();
    });
    EXPECT_EQ(SCOPES().back().row_tag, 5u);
    return el::group();
  });
  // Zero is the tag outside any row, which is why a row's own tag must not be zero.
  EXPECT_EQ(SCOPES().back().row_tag, 0u);
  std::move(guard).finish();
}

TEST(MemoScope, PartialEnterKeepsKeptRowsAndWhatTheyDeclared) {
  MemoCache cache;
  cache.generation = 3;
  // Tag 0 marks an entry built outside any row. Such an entry is kept whichever rows are listed,
  // and so are the entries it names as nested.
  cache.entries.emplace(MemoKey("page"), entry_for(1, 3, 0, {MemoKey("shared")}));
  cache.entries.emplace(MemoKey("row5"), entry_for(2, 3, 5, {MemoKey("shared"), MemoKey("inner")}));
  cache.entries.emplace(MemoKey("row6"), entry_for(3, 3, 6, {MemoKey("row6")}));  // a cycle ends
  // Tag 9 is not in any keep set, so this entry and "inner" can survive only because a kept entry
  // names them.
  cache.entries.emplace(MemoKey("shared"), entry_for(4, 3, 9));
  cache.entries.emplace(MemoKey("inner"), entry_for(5, 3, 9));
  struct Case {
    FxHashSet<uint64_t> keep;
    std::vector<std::string> kept;
    std::vector<uint64_t> shared_tags;  // "shared" takes the tag of whichever kept entry reaches it first
  };
  const Case cases[] = {
      {{}, {"page", "shared"}, {0}},
      {{5}, {"inner", "page", "row5", "shared"}, {0, 5}},
  };
  for (const Case& c : cases) {
    // The cache is passed without a move, since both cases start from the same one.
    Guard guard = enter_partial(cache, c.keep, false, {}, false, false, {}, 1, {}, {});
    auto [after, replayed] = std::move(guard).finish();
    EXPECT_EQ(after.generation, 4u);
    EXPECT_TRUE(after.nested_work.empty());
    // All entries started at generation 3, so those still present after this call were brought up
    // to 4 on entering. The rest, such as "row6", were not and are dropped here.
    after.keep_since(4);
    EXPECT_EQ(keys_of(after), c.kept);
    // Amounts to asking whether the tag is in the list. When "page" and "row5" are both kept,
    // either may reach "shared" first, so 0 and 5 are both accepted.
    EXPECT_TRUE(std::ranges::count(c.shared_tags, after.entries.at(MemoKey("shared")).row_tag) == 1);
    if (!c.keep.empty()) {
      // Only "row5" names "inner", so its tag has a single possible value: it changes from 9 to 5.
      EXPECT_EQ(after.entries.at(MemoKey("inner")).row_tag, 5u);
    }
  }
}

TEST(SnapshotScope, TablesLiveForOneScope) {
  {
    snapshot::Guard guard = snapshot::enter();
    ASSERT_EQ(snapshot::SCOPES().size(), 1u);
    // Puts something in the table, so that the check below covers a scope that was in use when its
    // guard closed it.
    snapshot::SCOPES().back()[{nullptr, "k"}] = std::make_shared<int>(1);
  }
  EXPECT_TRUE(snapshot::SCOPES().empty());
}

// Wraps the content the way a memo hands it out: shared content in `memo` and a separate Built
// handle. On return the element is the only holder of the content, and the expansion test depends
// on that.
el::El memo_element(std::vector<el::El> content) {
  auto shared = Rc<Shared>::make();
  shared->children = std::move(content);
  // A flag on the shared content, set so that a test can see it arrive on the element itself after
  // the expansion.
  shared->subtree_flags = 1;
  el::El e = el::group();
  e.memo = shared;
  e.memo_built = Rc<Built>::make();
  return e;
}

std::vector<el::El> keyed(std::initializer_list<const char*> keys) {
  std::vector<el::El> out;
  for (const char* k : keys) out.push_back(el::group().key(k));
  return out;
}

TEST(MemoElement, ContentComesBeforeTheOwnChildren) {
  el::El e = memo_element(keyed({"a", "b"}));
  e.children_ = keyed({"c"});
  const el::AllChildren all = e.all_children();
  std::vector<std::string> seen;
  // The index runs on across both lists: the content takes 0 and 1, the element's own child takes
  // 2. Asking for position 3 gives null rather than wrapping or failing.
  for (auto [i, child] : all) seen.push_back(std::to_string(i) + std::string(*child.key_));
  EXPECT_EQ(seen, (std::vector<std::string>{"0a", "1b", "2c"}));
  EXPECT_EQ(all.nth(2)->key_, "c");
  EXPECT_EQ(all.nth(3), nullptr);

  for (bool shared_elsewhere : {false, true}) {
    SCOPED_TRACE(shared_elsewhere);
    el::El expanded = memo_element(keyed({"a", "b"}));
    expanded.children_ = keyed({"c"});
    // A second handle makes the content shared. Expansion may then not move the children out,
    // because the other holder would be left with an empty list.
    const Rc<Shared> other = shared_elsewhere ? expanded.memo : Rc<Shared>();
    expanded.expand_memo();
    EXPECT_FALSE(expanded.memo || expanded.memo_built);
    EXPECT_TRUE(expanded.subtree_flag);
    ASSERT_EQ(expanded.children_.size(), 3u);
    EXPECT_EQ(expanded.children_[0].key_, "a");
    EXPECT_EQ(expanded.children_[2].key_, "c");
    if (other) {
      EXPECT_EQ(other->children.size(), 2u) << "another holder's content is cloned, not emptied";
    }
  }

  // An element can hold a Built handle without any shared content. Expanding it still has to clear
  // the handle.
  el::El plain = el::group();
  plain.memo_built = Rc<Built>::make();
  plain.expand_memo();
  EXPECT_FALSE(plain.memo_built);
}

TEST(MemoElement, FocusedInputsAreFoundWithoutWalkingMemoContent) {
  el::El focused_input = el::group();
  focused_input.rare.deref_mut().input = el::Owned<el::InputSpec>::make();
  focused_input.rare.deref_mut().input->edit.focused = true;

  el::El deep = el::group().child(el::group().child(std::move(focused_input)));
  EXPECT_TRUE(has_focused_input(deep));
  // The focused input is in there, yet the answer is false: the search stops at the memo and reads
  // the flag on its content, which `memo_element` leaves unset. Whoever builds such content has to
  // set the flag.
  el::El memo = memo_element({deep});
  EXPECT_FALSE(has_focused_input(memo)) << "the content's flag stands for it";
  // Sets the flag on a copy of the content and points the element at that copy.
  auto flagged = Rc<Shared>::make(*memo.memo);
  flagged->holds_focused_input = true;
  memo.memo = flagged;
  EXPECT_TRUE(has_focused_input(memo));
  EXPECT_FALSE(has_focused_input(el::group().child(el::group())));
}

}  // namespace
}  // namespace vorn::memo
