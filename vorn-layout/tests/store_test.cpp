#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <set>

#include "vorn-layout/tests/tree_fixture.h"

namespace vorn_layout::store {
namespace {

using testing::Flat;
using testing::TNode;

int content_a, content_b;

// root(1) -> a(2) [leaf x(4) measured], b(3) [leaf y(5)]
TNode sample() {
  TNode x{.key = 4, .measured = true, .content = &content_a};
  TNode y{.key = 5};
  TNode a{.key = 2, .kids = {x}};
  TNode b{.key = 3, .kids = {y}};
  return TNode{.key = 1, .kids = {a, b}};
}

// Fills every cache with a final entry so clearing is visible.
void warm(LayoutStore& st, const Flat& f) {
  testing::CountingMeasure m;
  testing::lay_out(st, f.root, 200, 100, m);
}

TEST(LayoutStore, UnchangedTreeKeepsEverything) {
  LayoutStore st = LayoutStore::new_store();
  Flat first = testing::flatten(st, sample());
  for (bool c : first.changed) EXPECT_TRUE(c);
  SlotId root = first.root;
  st.compact_with_root(root, [](uint32_t, SlotId) {});
  warm(st, first);
  Flat second = testing::flatten(st, sample());
  for (bool c : second.changed) EXPECT_FALSE(c);
  EXPECT_TRUE(st.marked.empty());
  for (SlotId s : second.slot) EXPECT_TRUE(st.slot(s).cache.any_valid());
  EXPECT_EQ(second.slot, first.slot);
}

TEST(LayoutStore, NewMeasureIdentityClearsAncestorsOnly) {
  LayoutStore st = LayoutStore::new_store();
  Flat f = testing::flatten(st, sample());
  SlotId root = f.root;
  st.compact_with_root(root, [](uint32_t, SlotId) {});
  warm(st, f);
  TNode t = sample();
  t.kids[0].kids[0].content = &content_b;
  Flat g = testing::flatten(st, t);
  EXPECT_EQ(g.changed, (std::vector<bool>{true, true, true, false, false}));
  EXPECT_FALSE(st.slot(g.slot[0]).cache.any_valid());
  EXPECT_FALSE(st.slot(g.slot[1]).cache.any_valid());
  EXPECT_FALSE(st.slot(g.slot[2]).cache.any_valid());
  EXPECT_TRUE(st.slot(g.slot[3]).cache.any_valid());
  EXPECT_TRUE(st.slot(g.slot[4]).cache.any_valid());
  // Only the leaf itself is marked: its ancestors were forced, not changed.
  EXPECT_EQ(st.marked, (std::vector<SlotId>{g.slot[2]}));
}

TEST(LayoutStore, SwappedChildrenChangeTheParent) {
  LayoutStore st = LayoutStore::new_store();
  testing::flatten(st, sample());
  TNode t = sample();
  std::swap(t.kids[0], t.kids[1]);
  Flat g = testing::flatten(st, t);
  EXPECT_TRUE(g.changed[0]);
  EXPECT_FALSE(g.changed[1]);
}

TEST(LayoutStore, VanishedNodeIsFreedAndItsIdReusedFirst) {
  LayoutStore st = LayoutStore::new_store();
  Flat f = testing::flatten(st, sample());
  SlotId gone = f.slot[4];
  TNode t = sample();
  t.kids[1].kids.clear();
  testing::flatten(st, t);
  EXPECT_EQ(st.free, (std::vector<SlotId>{gone}));
  EXPECT_EQ(st.map.count(5), 0u);
  t.kids[1].kids.push_back(TNode{.key = 99});
  Flat h = testing::flatten(st, t);
  EXPECT_EQ(h.slot[4], gone);
}

TEST(LayoutStore, FullVisitSkipsTheRemovalPass) {
  LayoutStore st = LayoutStore::new_store();
  testing::flatten(st, sample());
  testing::flatten(st, sample());
  EXPECT_EQ(st.visited, st.map_len_at_begin);
  EXPECT_TRUE(st.free.empty());
}

TEST(LayoutStore, ForceClearsWithoutMarking) {
  LayoutStore st = LayoutStore::new_store();
  Flat f = testing::flatten(st, sample());
  SlotId root = f.root;
  st.compact_with_root(root, [](uint32_t, SlotId) {});
  warm(st, f);
  st.begin_flatten();
  auto r = st.sync_node(5, 0, style::CompactStyle{}, false, nullptr, false, 0, true);
  EXPECT_TRUE(r.changed);
  EXPECT_FALSE(st.slot(r.slot).marked());
  EXPECT_FALSE(st.slot(r.slot).cache.any_valid());
}

// One level of `leaves` measured children under a root, synced by hand after `begin_flatten`
// was told `expected` nodes; returns the root's slot and whether the slot array stayed put.
std::pair<SlotId, bool> flatten_wide(LayoutStore& st, uint32_t leaves, size_t expected) {
  st.begin_flatten(expected);
  const RetainedSlot* reserved = st.slots.data();
  for (uint32_t i = 0; i < leaves; ++i) {
    size_t start = st.stack.size();
    st.push_child(st.sync_node(i + 2, i + 1, {}, true, &content_a, false, start, false).slot);
  }
  SlotId root = st.sync_node(1, 0, {}, false, nullptr, false, 0, false).slot;
  st.finish_flatten();
  return {root, st.slots.data() == reserved};
}

// A flatten told the tree's size fills the slots without moving them (each move copies every
// slot into fresh pages); an estimate too small still grows the store, and a smaller one later
// never shrinks it.
TEST(LayoutStore, FlattenToldTheTreeSizeKeepsTheSlotArrayInPlace) {
  LayoutStore st = LayoutStore::new_store();
  auto [root, in_place] = flatten_wide(st, 1000, 1001);
  EXPECT_TRUE(in_place);
  EXPECT_EQ(st.slots.size(), 1001u);
  EXPECT_EQ(st.child_ids(root).size(), 1000u);

  auto [grown_root, grown_in_place] = flatten_wide(st, 3000, 1001);
  EXPECT_FALSE(grown_in_place);
  EXPECT_EQ(grown_root, root);
  EXPECT_EQ(st.slots.size(), 3001u);
  EXPECT_EQ(st.child_ids(root).size(), 3000u);

  size_t capacity = st.slots.capacity();
  st.reserve(10);
  EXPECT_EQ(st.slots.capacity(), capacity);
}

// A large slot array is mapped apart from the heap; a store moves between such a
// block and heap blocks as it grows and compacts, keeping every slot.
TEST(LayoutStore, SlotArrayCrossesTheLargeBlockLineBothWays) {
  LayoutStore st = LayoutStore::new_store();
  auto [root, in_place] = flatten_wide(st, 1000, 140000);
  EXPECT_TRUE(in_place);
  ASSERT_GE(st.slots.capacity() * sizeof(RetainedSlot), layout_engine::kLargeBlockBytes);
  EXPECT_EQ(st.child_ids(root).size(), 1000u);
  st.slot(st.child_ids(root).begin()[999]).layout[6] = 7.0;
  SlotId renumbered_root = root;
  st.compact_with_root(renumbered_root, [](uint32_t, SlotId) {});
  EXPECT_LT(st.slots.capacity() * sizeof(RetainedSlot), layout_engine::kLargeBlockBytes);
  ASSERT_EQ(st.slots.size(), 1001u);
  EXPECT_EQ(st.child_ids(renumbered_root).size(), 1000u);
  EXPECT_EQ(st.slot(st.child_ids(renumbered_root).begin()[999]).layout[6], 7.0);
}

TEST(LayoutStore, SmallStoreNeverCompacts) {
  LayoutStore st = LayoutStore::with_capacity(64);
  testing::flatten(st, sample());
  size_t cap = st.slots.capacity();
  SlotId root = 0;
  st.compact_with_root(root, [](uint32_t, SlotId) { FAIL() << "no renumbering expected"; });
  EXPECT_EQ(st.slots.capacity(), cap);
}

// A root with `leaves` leaves.
TNode wide_tree(int leaves) {
  TNode root{.key = 1};
  for (int i = 0; i < leaves; ++i) root.kids.push_back(TNode{.key = 1000u + static_cast<uint64_t>(i)});
  return root;
}

TEST(LayoutStore, SparseStoreCompactsAndRenumbers) {
  LayoutStore st = LayoutStore::with_capacity(300);
  // 70 live slots: a root with 69 leaves, after a flatten with 250 leaves.
  testing::flatten(st, wide_tree(250));
  Flat f = testing::flatten(st, wide_tree(69));
  warm(st, f);
  ASSERT_EQ(st.slots.capacity(), 300u);
  ASSERT_EQ(st.map.size(), 70u);
  SlotId root = f.root;
  std::vector<std::pair<uint32_t, SlotId>> moves;
  st.compact_with_root(root, [&](uint32_t node, SlotId id) { moves.emplace_back(node, id); });
  EXPECT_EQ(st.slots.capacity(), 140u);
  EXPECT_EQ(st.slots.size(), 70u);
  ASSERT_EQ(moves.size(), 70u);
  for (size_t k = 0; k < moves.size(); ++k) EXPECT_EQ(moves[k].second, k);
  EXPECT_EQ(root, st.map.at(1));
  for (const auto& [key, id] : st.map) {
    EXPECT_LT(id, 70u);
    EXPECT_FALSE(st.slot(id).cache.any_valid());
  }
  for (SlotId c : st.child_ids(root)) EXPECT_EQ(st.slot(c).child_count(), 0u);
  EXPECT_EQ(st.child_ids(root).size(), 69u);
  EXPECT_TRUE(st.free.empty());
}

// The runtime hands over its root node's own slot field as the root, and the renumbering writes
// that same field. Slots are renumbered in the map's iteration order, which differs from table to
// table; each of these stores has its own table, so the root is renumbered at a different turn in
// each, and a root renumbered twice (once by the callback, once as the root) lands on some other
// node's slot whichever turn it came at, unless it came last.
TEST(LayoutStore, CompactionRenumbersARootHeldInTheRenumberedNodesOnce) {
  auto tree = [](uint64_t leaves) {
    TNode root{.key = 1};
    for (uint64_t i = 0; i < leaves; ++i) root.kids.push_back(TNode{.key = 1000 + i});
    return root;
  };
  std::vector<LayoutStore> stores;
  std::vector<Flat> flats;
  for (int copy = 0; copy < 4; ++copy) {
    // Leaves take slots 0..999 and the root, flattened last, 1000; then 299 leaves stay.
    stores.push_back(LayoutStore::with_capacity(1300));
    testing::flatten(stores.back(), tree(1000));
    flats.push_back(testing::flatten(stores.back(), tree(299)));
  }
  for (int copy = 0; copy < 4; ++copy) {
    LayoutStore& st = stores[copy];
    std::vector<SlotId> node_slots = flats[copy].slot;  // by node, the root first
    st.compact_with_root(node_slots[0], [&](uint32_t node, SlotId id) { node_slots[node] = id; });
    ASSERT_EQ(st.slots.size(), 300u) << "copy " << copy;
    EXPECT_EQ(node_slots[0], st.map.at(1)) << "copy " << copy;
    for (uint64_t i = 0; i < 299; ++i) EXPECT_EQ(node_slots[i + 1], st.map.at(1000 + i)) << "copy " << copy;
    EXPECT_EQ(st.child_ids(node_slots[0]).size(), 299u) << "copy " << copy;
  }
}

TEST(LayoutStore, MarkAllDirtyOnEmptyCachesChangesNothing) {
  LayoutStore st = LayoutStore::new_store();
  testing::flatten(st, sample());
  std::vector<uint32_t> states;
  for (const auto& s : st.slots) states.push_back(s.cache.state);
  st.mark_all_dirty();
  for (size_t i = 0; i < st.slots.size(); ++i) EXPECT_EQ(st.slots[i].cache.state, states[i]);
}

TEST(LayoutStore, ReuseSlotCopiesThePreviousChildList) {
  LayoutStore st = LayoutStore::new_store();
  Flat f = testing::flatten(st, sample());
  st.begin_flatten();
  // Subtree a (slots of x then a) reused as a whole; b synced again.
  st.reuse_slot(f.slot[2], 2);
  st.reuse_slot(f.slot[1], 1);
  size_t start = st.stack.size();
  auto y = st.sync_node(5, 4, style::CompactStyle{}, false, nullptr, false, start, false);
  st.push_child(y.slot);
  auto b = st.sync_node(3, 3, style::CompactStyle{}, false, nullptr, false, start, false);
  st.push_child(f.slot[1]);
  st.push_child(b.slot);
  auto r = st.sync_node(1, 0, style::CompactStyle{}, false, nullptr, false, 0, false);
  st.finish_flatten();
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(st.child_ids(f.slot[1]).size(), 1u);
  EXPECT_EQ(*st.child_ids(f.slot[1]).begin(), f.slot[2]);
  EXPECT_EQ(st.node_of_slot[f.slot[2]], 2u);
}

// A run the last flatten listed is carried whole, none of its slots read, only while nothing can
// have changed them since: a mark (set directly, by a restyle for a fit, or by a flatten that
// changed a slot and was never laid out), any flatten between, or a record another store made
// sends the next flatten back to visiting each slot.
TEST(LayoutStore, ARunIsTakenAsListedOnlyByTheNextFlattenWithNothingMarked) {
  const auto lay_out = [](LayoutStore& st) {
    SlotId root = 0;
    st.compact_with_root(root, [](uint32_t, SlotId) {});
  };
  TNode restyled = sample();
  restyled.kids[1].kids[0].style.set_width(layout_engine::Dim::points(7));
  struct Case {
    const char* name;
    std::function<void(LayoutStore&, const Flat&, SlotRun&)> between;
    bool as_listed;
  };
  const Case cases[] = {
      {"nothing", [](LayoutStore&, const Flat&, SlotRun&) {}, true},
      {"a slot marked", [](LayoutStore& st, const Flat& f, SlotRun&) { st.mark(f.slot[4]); }, false},
      {"a slot restyled for a fit",
       [](LayoutStore& st, const Flat& f, SlotRun&) {
         const SlotId ancestors[] = {f.slot[3], f.slot[0]};
         st.set_style_and_mark_ancestors(f.slot[4], style::CompactStyle{}, ancestors);
       },
       false},
      {"marks the layout cleared",
       [&](LayoutStore& st, const Flat& f, SlotRun&) {
         st.mark(f.slot[4]);
         lay_out(st);
       },
       true},
      {"a flatten that changed a slot, never laid out",
       [&](LayoutStore& st, const Flat&, SlotRun&) { testing::flatten(st, restyled); }, false},
      {"a flatten that changed nothing",
       [&](LayoutStore& st, const Flat&, SlotRun&) {
         testing::flatten(st, sample());
         lay_out(st);
       },
       false},
      {"a record of another store",
       [](LayoutStore&, const Flat&, SlotRun& run) {
         LayoutStore other = LayoutStore::new_store();
         testing::flatten(other, sample());
         run = other.run_from(0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutStore st = LayoutStore::new_store();
    const Flat f = testing::flatten(st, sample());
    lay_out(st);
    SlotRun whole = st.run_from(0);  // the whole tree's child lists
    std::vector<std::vector<SlotId>> listed;
    for (SlotId s : f.slot) listed.emplace_back(st.child_ids(s).begin(), st.child_ids(s).end());
    c.between(st, f, whole);

    st.begin_flatten();
    ASSERT_EQ(st.run_as_listed(whole), c.as_listed);
    if (!c.as_listed) continue;
    ASSERT_TRUE(st.keep_run_children(whole));
    for (uint32_t i = 0; i < f.slot.size(); ++i) st.claim_slot(f.slot[i], i);
    st.finish_flatten();
    EXPECT_EQ(st.map.size(), f.slot.size()) << "every slot was claimed";
    for (uint32_t i = 0; i < f.slot.size(); ++i) {
      EXPECT_EQ(st.node_of_slot[f.slot[i]], i);
      EXPECT_EQ(std::vector<SlotId>(st.child_ids(f.slot[i]).begin(), st.child_ids(f.slot[i]).end()), listed[i]);
    }
  }

  // Child lists that would land elsewhere are not taken whole: each slot's child start moves.
  LayoutStore st = LayoutStore::new_store();
  testing::flatten(st, sample());
  lay_out(st);
  const SlotRun subtree_b{st.run_from(0).flatten, 1, 2};  // b's list [y], listed after a's [x]
  st.begin_flatten();
  ASSERT_TRUE(st.run_as_listed(subtree_b));
  EXPECT_FALSE(st.keep_run_children(subtree_b));
  EXPECT_TRUE(st.children.empty());
}

// Child lists kept whole alternate between two buffers; a block is taken as it stands in the
// buffer only where the flatten before kept it too. Listed anew the flatten before, over a tree
// whose lists held other slots at those places, it is copied: otherwise the lists would be the
// older tree's.
TEST(LayoutStore, ChildListsKeptWholeAreTheLastFlattensWhicheverBufferHoldsThem) {
  const auto lay_out = [](LayoutStore& st) {
    SlotId root = 0;
    st.compact_with_root(root, [](uint32_t, SlotId) {});
  };
  TNode swapped = sample();
  std::swap(swapped.kids[0], swapped.kids[1]);  // the same slots, listed in the other order
  LayoutStore st = LayoutStore::new_store();
  testing::flatten(st, swapped);
  lay_out(st);
  const Flat f = testing::flatten(st, sample());
  lay_out(st);
  std::vector<std::vector<SlotId>> listed;
  for (SlotId s : f.slot) listed.emplace_back(st.child_ids(s).begin(), st.child_ids(s).end());
  for (int kept = 1; kept <= 3; ++kept) {
    SCOPED_TRACE(kept);
    const SlotRun whole = st.run_from(0);
    st.begin_flatten();
    ASSERT_TRUE(st.run_as_listed(whole));
    ASSERT_TRUE(st.keep_run_children(whole));
    for (uint32_t i = 0; i < f.slot.size(); ++i) st.claim_slot(f.slot[i], i);
    st.finish_flatten();
    for (uint32_t i = 0; i < f.slot.size(); ++i)
      EXPECT_EQ(std::vector<SlotId>(st.child_ids(f.slot[i]).begin(), st.child_ids(f.slot[i]).end()), listed[i]);
  }
}

// A run claims its slots in one pass or leaves every one as it found it: a slot claimed earlier in
// the flatten, or listed twice, stops it before a node of the run holds any slot.
TEST(LayoutStore, ARunIsClaimedWholeOrNotAtAll) {
  constexpr SlotId kPastTheStore = 1000;
  struct Case {
    const char* name;
    std::vector<size_t> claimed_before;  // by place in the sample's list, claimed by node 9
    std::vector<size_t> run;             // the same, the run's slots in order; kPastTheStore as is
    bool claims;
  };
  const std::vector<Case> cases{
      {"no slot claimed yet", {}, {0, 1, 2, 3, 4}, true},
      {"one claimed earlier, past the run's first slot", {3}, {0, 1, 2, 3, 4}, false},
      {"one claimed earlier, the run's first", {1}, {1, 2}, false},
      {"a slot listed twice", {}, {1, 2, 1}, false},
      {"a slot past the store", {}, {1, 2, kPastTheStore}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutStore st = LayoutStore::new_store();
    const Flat f = testing::flatten(st, sample());
    st.begin_flatten();
    for (size_t at : c.claimed_before) st.claim_slot(f.slot[at], 9);
    std::vector<SlotId> run;
    for (size_t at : c.run) run.push_back(at == kPastTheStore ? kPastTheStore : f.slot[at]);
    ASSERT_EQ(st.claim_run(run, 20), c.claims);
    EXPECT_EQ(st.visited, c.claimed_before.size() + (c.claims ? run.size() : 0));
    for (size_t at = 0; at < f.slot.size(); ++at) {
      const bool before = std::find(c.claimed_before.begin(), c.claimed_before.end(), at) != c.claimed_before.end();
      const auto in_run = std::find(c.run.begin(), c.run.end(), at);
      uint32_t expected = kUnvisited;
      if (before) expected = 9;
      else if (c.claims && in_run != c.run.end()) expected = 20 + static_cast<uint32_t>(in_run - c.run.begin());
      EXPECT_EQ(st.node_in_flatten(f.slot[at]), expected) << at;
    }
  }
}

// A run claimed under a record is claimed again by the record alone in a later flatten: what was
// done to its slots one by one since, before or after, still counts slot by slot.
TEST(LayoutStore, ARunClaimedUnderARecordKeepsItsSlotsNodes) {
  constexpr uint64_t kRecord = 7;
  constexpr uint32_t kOnItsOwn = 9;
  struct Case {
    const char* name;
    std::function<void(LayoutStore&, const Flat&, const std::vector<SlotId>&)> before, after;
    uint32_t first_node;
    bool claims;
    std::vector<uint32_t> nodes;  // each slot's node in the flatten, by place in the sample's list
  };
  const auto nothing = [](LayoutStore&, const Flat&, const std::vector<SlotId>&) {};
  const auto slot_3_on_its_own = [](LayoutStore& st, const Flat& f, const std::vector<SlotId>&) {
    st.claim_slot(f.slot[3], kOnItsOwn);
  };
  const std::vector<Case> cases{
      {"where it was", nothing, nothing, 0, true, {0, 1, 2, 3, 4}},
      {"at other nodes", nothing, nothing, 20, true, {20, 21, 22, 23, 24}},
      {"a slot claimed on its own first", slot_3_on_its_own, nothing, 0, false,
       {kUnvisited, kUnvisited, kUnvisited, kOnItsOwn, kUnvisited}},
      {"a slot claimed on its own after", nothing, slot_3_on_its_own, 0, true, {0, 1, 2, kOnItsOwn, 4}},
      {"claimed already in this flatten",
       [](LayoutStore& st, const Flat&, const std::vector<SlotId>& run) { ASSERT_TRUE(st.claim_run(run, 0, kRecord)); },
       nothing, 0, false, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutStore st = LayoutStore::new_store();
    const Flat f = testing::flatten(st, sample());
    st.begin_flatten();
    ASSERT_TRUE(st.claim_run(f.slot, 0, kRecord));
    st.finish_flatten();

    st.begin_flatten();
    c.before(st, f, f.slot);
    ASSERT_EQ(st.claim_run(f.slot, c.first_node, kRecord), c.claims);
    c.after(st, f, f.slot);
    size_t claimed = 0;
    for (size_t at = 0; at < f.slot.size(); ++at) {
      EXPECT_EQ(st.node_in_flatten(f.slot[at]), c.nodes[at]) << at;
      claimed += c.nodes[at] != kUnvisited;
    }
    EXPECT_EQ(st.visited, claimed);
  }
}

// A hint says where the store kept a record's run; one naming another record's run, or nothing
// the store keeps, is passed over for the run's own slots, and the hint comes back corrected.
TEST(LayoutStore, AClaimHintNamingAnotherRunIsNotTrusted) {
  constexpr uint64_t kFront = 7, kBack = 8;
  LayoutStore st = LayoutStore::new_store();
  const Flat f = testing::flatten(st, sample());
  const std::vector<SlotId> front(f.slot.begin(), f.slot.begin() + 3), back(f.slot.begin() + 3, f.slot.end());
  st.begin_flatten();
  uint32_t front_at = kNoRun, back_at = kNoRun;
  ASSERT_TRUE(st.claim_run(front, 0, kFront, &front_at));
  ASSERT_TRUE(st.claim_run(back, 3, kBack, &back_at));
  ASSERT_NE(front_at, back_at);
  st.finish_flatten();

  struct Case {
    const char* name;
    uint32_t hint;
  };
  const std::vector<Case> cases{{"its own run", front_at}, {"the other record's run", back_at},
                                {"no run", kNoRun}, {"past every run", 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    st.begin_flatten();
    uint32_t hint = c.hint;
    ASSERT_TRUE(st.claim_run(front, 10, kFront, &hint));
    EXPECT_EQ(hint, front_at);
    for (size_t at = 0; at < f.slot.size(); ++at)
      EXPECT_EQ(st.node_in_flatten(f.slot[at]), at < 3 ? 10 + at : kUnvisited) << at;
    ASSERT_TRUE(st.claim_run(back, 3, kBack, &back_at));
    st.finish_flatten();
  }
}

// A run as listed whose slots may have gone to other keys or numbers is not vouched for key by
// key: after a re-key in this flatten, or a compaction since the listing, its record of slots
// may name slots its nodes no longer hold.
TEST(LayoutStore, ARunsKeysAreAsListedUntilASlotMovesBetweenKeys) {
  {
    LayoutStore st = LayoutStore::new_store();
    const Flat f = testing::flatten(st, sample());
    const SlotRun whole = st.run_from(0);
    SlotId root = f.root;
    st.compact_with_root(root, [](uint32_t, SlotId) {});  // the marks cleared; too small to renumber
    st.begin_flatten();
    EXPECT_TRUE(st.keys_as_listed(whole));
    RekeyItem item{5, f.slot[4]};
    uint64_t new_key = 9;
    st.rekey_and_reuse_batch({&item, 1}, {&new_key, 1}, 0);
    EXPECT_TRUE(st.run_as_listed(whole));
    EXPECT_FALSE(st.keys_as_listed(whole)) << "re-keyed in this flatten";
  }
  LayoutStore st = LayoutStore::with_capacity(300);
  testing::flatten(st, wide_tree(250));
  testing::flatten(st, wide_tree(69));
  const SlotRun whole = st.run_from(0);
  SlotId root = st.map.at(1);
  st.compact_with_root(root, [](uint32_t, SlotId) {});
  ASSERT_EQ(st.slots.capacity(), 140u) << "renumbered";
  st.begin_flatten();
  EXPECT_TRUE(st.run_as_listed(whole));
  EXPECT_FALSE(st.keys_as_listed(whole)) << "compacted since";
}

TEST(LayoutStore, RekeyMovesSlotsAndEvictsOnlyUnvisitedOnes) {
  LayoutStore st = LayoutStore::new_store();
  Flat f = testing::flatten(st, sample());
  st.begin_flatten();
  // Leaf y (key 5) moves to key 4, which still names the unvisited slot of x: x is evicted.
  RekeyItem item{5, f.slot[4]};
  uint64_t new_key = 4;
  st.rekey_and_reuse_batch({&item, 1}, {&new_key, 1}, 7);
  EXPECT_EQ(st.map.at(4), f.slot[4]);
  EXPECT_EQ(st.map.count(5), 0u);
  EXPECT_EQ(st.free, (std::vector<SlotId>{f.slot[2]}));
  EXPECT_EQ(st.node_of_slot[f.slot[4]], 7u);
  EXPECT_EQ(st.map_len_at_begin, 4u);
}


// The list of moved slots is the proof that a run of nodes still has the boxes it was placed
// with: it must name every slot whose placement took other bits, whichever request moved it, and
// every slot made or emptied; a slot it leaves out must be exactly as it was.
TEST(LayoutStore, RelaidNamesExactlyTheSlotsThatMovedOrCameAndWent) {
  LayoutStore st = LayoutStore::new_store();
  TNode with_leaf = sample();
  with_leaf.kids[1].kids.push_back(TNode{.key = 6});
  const struct {
    const char* name;
    const TNode* tree;
    float w, h;
  } steps[] = {
      {"laid out again as it was", nullptr, 200, 100}, {"narrower", nullptr, 120, 100},
      {"the same once more", nullptr, 120, 100},       {"shorter", nullptr, 120, 40},
      {"a leaf added", &with_leaf, 120, 40},           {"the leaf gone again", nullptr, 120, 40},
      {"back to the first size", nullptr, 200, 100},
  };
  const TNode base = sample();
  Flat f = testing::flatten(st, base);
  testing::CountingMeasure m;
  testing::lay_out(st, f.root, 200, 100, m);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    std::vector<std::array<double, 8>> before(st.slots.size());
    for (size_t s = 0; s < st.slots.size(); ++s) std::memcpy(before[s].data(), st.slots[s].layout, sizeof before[s]);
    const std::vector<uint64_t> keys_before = st.key_of_slot;
    st.clear_relaid();
    f = testing::flatten(st, step.tree ? *step.tree : base);
    testing::lay_out(st, f.root, step.w, step.h, m);
    ASSERT_FALSE(st.relaid_overflow);
    std::set<SlotId> want;
    for (size_t s = 0; s < st.slots.size(); ++s) {
      const bool came_or_went = s >= keys_before.size() || keys_before[s] != st.key_of_slot[s];
      if (came_or_went || s >= before.size() || std::memcmp(before[s].data(), st.slots[s].layout, sizeof before[s]) != 0)
        want.insert(static_cast<SlotId>(s));
    }
    EXPECT_EQ(std::set<SlotId>(st.relaid.begin(), st.relaid.end()), want);
  }
}

}  // namespace
}  // namespace vorn_layout::store
