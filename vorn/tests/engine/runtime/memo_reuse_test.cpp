// Memo reuse: carrying unchanged memo spans over into the next node list, with real elements,
// the real layout store and the memo cache's lifetimes around each commit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "vorn/src/view/el/growth.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/memo/memo.h"
#include "vorn/src/view/memo/declare.h"
#include "vorn/src/engine/runtime/commit/flatten.h"
#include "vorn/src/engine/runtime/commit/memo_reuse.h"
#include "vorn-motion/src/curve.h"

namespace vorn::runtime::memo_reuse {
namespace {

using flatten::FlattenCtx;
using types::Node;
using vorn_motion::props::NodeId;

// Without a key, the text after "#" is read as a number and compared with the index, so "#5",
// "#+5" and "#05" all match 5, while a minus sign, missing digits, trailing text or a number too
// large for the word do not match. With a key the index plays no part: "page/card" matches "card"
// at index 7. The parent must match as a whole segment, which is why "pages/#2" is not a child of
// "page".
TEST(PathMatches, KeysExactlyIndexesInTheirStandardForm) {
  struct Case {
    const char* path;
    const char* parent;
    std::optional<std::string> key;
    size_t index;
    bool matches;
  };
  const Case cases[] = {
      {"page/#5", "page", std::nullopt, 5, true},
      {"page/#+5", "page", std::nullopt, 5, true},
      {"page/#05", "page", std::nullopt, 5, true},
      {"page/#-5", "page", std::nullopt, 5, false},
      {"page/#", "page", std::nullopt, 0, false},
      {"page/#5/x", "page", std::nullopt, 5, false},
      {"page/#05x", "page", std::nullopt, 5, false},
      {"page/#4", "page", std::nullopt, 5, false},
      {"page/#99999999999999999999999", "page", std::nullopt, 5, false},  // overflows the word
      {"#2", "", std::nullopt, 2, true},
      {"pages/#2", "page", std::nullopt, 2, false},
      {"page/card", "page", "card", 7, true},
      {"page/card", "page", "car", 7, false},
      {"page/a%2Fb", "page", "a/b", 0, true},  // keys are matched as paths write them
      {"page/a/b", "page", "a/b", 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(path_matches(c.path, c.parent, c.key, c.index), c.matches) << c.path;
}

TEST(MemoReuseEquality, FloatsCompareByIeeeEqualityAndScaleByBits) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  InheritedFlatten a, b;
  // The scale is held as the bits of a float in an integer, so a NaN scale equals itself and does
  // not defeat reuse on its own.
  a.scale_in = b.scale_in = std::bit_cast<uint32_t>(nan);
  EXPECT_TRUE(a == b) << "the same NaN bits";
  // 0.0f and -0.0f differ in their bits, yet IEEE comparison calls them equal. A comparison of raw
  // memory would fail here.
  a.motion_in = {0.0f, 0};
  b.motion_in = {-0.0f, 0};
  EXPECT_TRUE(a == b);
  b.motion_in = {nan, 0};
  // One NaN in a float field makes the whole value unequal even to itself, so a memo under such a
  // value is flattened again rather than carried over.
  EXPECT_FALSE(b == b);
  // Starting again from `a` drops the NaN, so the next expectation depends on the foreground
  // alone.
  b = a;
  b.foreground_in = color::Color{};
  EXPECT_FALSE(a == b);
  b = a;
  // Equality leaves this field out, so a caller has to compare hover pairs separately. The last
  // case of SpansThatCannotBeTrustedAreNeverReused shows that a differing pair still blocks reuse.
  b.hover_anims = Rc<HoverPair>::make();
  EXPECT_TRUE(a == b) << "the hover pair is compared on its own";

  auto growth = [](float v) {
    auto g = el::Owned<el::GrowthSpec>::make();
    g->edge_max = v;
    return g;
  };
  // Two empty boxes are equal and an empty one differs from a full one. Two full ones compare by
  // content, so separate boxes holding 1 match.
  EXPECT_TRUE(opt_box_eq(el::Owned<el::GrowthSpec>(), el::Owned<el::GrowthSpec>()));
  EXPECT_FALSE(opt_box_eq(growth(1), el::Owned<el::GrowthSpec>()));
  EXPECT_TRUE(opt_box_eq(growth(1), growth(1)));
  const auto with_nan = growth(nan);
  // The same box is passed twice. A pointer comparison would answer true, but the NaN inside has
  // to make the answer false.
  EXPECT_FALSE(opt_box_eq(with_nan, with_nan)) << "no identity shortcut";
}

// One window across commits as the measurement and apply drive it: the view runs inside a memo
// scope, the tree is flattened against the cache's spans, and apply hands the new spans back.
struct Window {
  memo::MemoCache cache;
  // Path to id, kept with the counter below across commits, so a path that comes back gets the id
  // it had before.
  FxHashMap<std::string, NodeId> node_ids;
  uint64_t next_node_id = 1;
  vorn_layout::store::LayoutStore store = vorn_layout::store::LayoutStore::new_store();
  // `nodes` is the list of the latest commit and `previous` the one before it. After a commit that
  // took nodes, `previous` holds vacated entries where the carried spans were.
  std::vector<Node> nodes, previous;
  FxHashMap<NodeId, size_t> index_of;
  std::string path;
  // Refers to `previous`, `index_of`, `node_ids`, the id counter and the cache's spans, so these
  // must stay in place while it is in use. It outlives the commit because restoring needs its
  // moved paths.
  FlattenCtx last;
  std::vector<MovedSpan> moved;  // what the last commit carried over
  // When true, a span that keeps its paths may be moved out of `previous`. When false its nodes
  // are cloned and `previous` stays whole.
  bool take_nodes = true;

  // With `apply` false the commit stops after flattening, like a measurement that is thrown away:
  // the store's flatten stays open and the cache does not receive the new spans.
  template <class View>
  void commit(View view, bool apply = true) {
    // Read before the cache is moved into the guard, so that keep_since at the end counts from the
    // generation this commit started with.
    const uint64_t keep_from = cache.generation + 1;
    // The cache is moved into the scope and comes back from finish(). The view has to run between
    // the two, since its memo::declare calls rely on the scope that is open.
    memo::Guard guard = memo::enter(std::move(cache), false, {}, false, false, {}, 1, {}, {});
    el::El root = view();
    cache = std::move(guard).finish().first;

    // The old list must be set aside before flattening, because the flattener reads old nodes from
    // `previous` while it fills `nodes`. The index is then rebuilt to give places in `previous`.
    previous = std::move(nodes);
    nodes.clear();
    index_of.clear();
    for (size_t i = 0; i < previous.size(); ++i) index_of[previous[i].id] = i;
    last = FlattenCtx{};
    last.old_nodes = previous;
    // Old nodes at or past this count are not eligible for reuse, even if the list is longer.
    last.old_limit = cache.committed;
    last.old_index_of = &index_of;
    last.node_ids = &node_ids;
    last.next_node_id = &next_node_id;
    last.memo_spans = &cache.flattened;
    last.take_nodes = take_nodes;
    // Pending and moved spans travel from the cache into the context here, and back through
    // commit_flattened if the commit is applied.
    last.pending = std::move(cache.pending);
    last.moved_spans = std::move(cache.moved_spans);
    store.begin_flatten();
    flatten::flatten_with_buf(std::move(root), std::nullopt, path, 0, 0, {0.3f, 0}, 1, true, store, nodes, last);
    // Copied now because applying moves `last.moved_spans` away, and the tests look at the spans
    // afterwards.
    moved = last.moved_spans;
    // Returning here leaves `last.moved_paths` filled, which restore_moved_nodes needs to undo the
    // carry.
    if (!apply) return;
    // Closes the flatten that begin_flatten opened and releases the slots it did not visit.
    store.finish_flatten();
    // The layout pass lays the marked slots out and clears their marks.
    for (uint32_t s : store.marked) store.slots[s].child_info &= ~vorn_layout::store::kMarkedBit;
    // No layout runs in these tests, so the marks are cleared by hand. A mark left on a slot would
    // stop the next commit from reusing the span that holds it.
    store.marked.clear();
    cache.commit_flattened(nodes, nodes.size(), std::move(last.pending), std::move(last.moved_spans),
                           std::move(last.moved_paths));
    cache.keep_since(keep_from);
  }
  // Searches the latest list and gives nullptr when the path is absent. The pointer is good until
  // the next commit, which replaces the list.
  const Node* at(std::string_view p) const {
    for (const Node& n : nodes)
      if (n.path == p) return &n;
    return nullptr;
  }
};

// `version` is the memo's dependency word: the same number lets the content stand as built, and a
// new one builds it again. The nodes come in the order card, "title", group, "a", "b", which the
// tests rely on when they index into the list.
el::El versioned_card(uint64_t version) {
  return memo::declare("card", version, [] {
    return el::group().padding(2).children(std::vector<el::El>{el::text("title"), el::group().child(el::text("a")),
                                                               el::text("b")});
  });
}

// A page of plain groups with the card at `at`; `keys` names the siblings that carry keys.
el::El page(size_t at, size_t count, std::vector<size_t> keyed = {}, uint64_t version = 1,
            std::optional<std::string> card_key = std::nullopt) {
  std::vector<el::El> children;
  for (size_t i = 0; i < count; ++i) {
    if (i == at) {
      el::El c = versioned_card(version);
      // Set on the element after declare returned, so the key changes the card's path without
      // changing what the memo built.
      if (card_key) c.key_ = card_key;
      children.push_back(std::move(c));
    } else if (std::find(keyed.begin(), keyed.end(), i) != keyed.end()) {
      children.push_back(el::group().key("k" + std::to_string(i)));
    } else {
      children.push_back(el::group());
    }
  }
  return el::group().key("page").children(std::move(children));
}

constexpr size_t kCardNodes = 5;  // the card, its three children and a grandchild

TEST(MemoReuse, AnUnchangedMemoIsCarriedOverAndEqualsAFreshFlatten) {
  Window w;
  w.commit([] { return page(1, 3); });
  ASSERT_EQ(w.cache.flattened.size(), 1u);
  EXPECT_EQ(w.cache.flattened.begin()->second.len, kCardNodes);

  w.commit([] { return page(1, 3); });
  ASSERT_EQ(w.moved.size(), 1u);
  // The page is at 0 and the plain group at 1, so the card starts at 2 and its span covers 2 to 6.
  EXPECT_EQ(w.moved[0].new_start, 2u);
  EXPECT_EQ(w.moved[0].len, kCardNodes);
  EXPECT_TRUE(w.moved[0].path_kept);
  EXPECT_TRUE(w.moved[0].taken);
  for (size_t i = 0; i < kCardNodes; ++i) EXPECT_TRUE(w.previous[2 + i].vacated) << "moved out, not copied";
  EXPECT_EQ(w.cache.flattened.begin()->second.start, 2u) << "the span is recorded again where it landed";

  // The same commit without any memo to reuse.
  Window fresh;
  fresh.commit([] { return page(1, 3); });
  // Clearing the cache removes the spans but not `node_ids`, so the second commit flattens
  // everything anew and still gives the same ids, which makes the two windows comparable.
  fresh.cache.clear();
  fresh.commit([] { return page(1, 3); });
  EXPECT_TRUE(fresh.moved.empty());
  ASSERT_EQ(w.nodes.size(), fresh.nodes.size());
  for (size_t i = 0; i < w.nodes.size(); ++i) {
    SCOPED_TRACE(w.nodes[i].path);
    const Node& a = w.nodes[i];
    const Node& b = fresh.nodes[i];
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.parent, b.parent);
    EXPECT_EQ(a.slot, b.slot);
    EXPECT_EQ(a.role, b.role);
    EXPECT_EQ(a.motion, b.motion);
    EXPECT_EQ(a.text.get() != nullptr, b.text.get() != nullptr);
    EXPECT_FALSE(a.vacated);
    EXPECT_EQ(w.store.node_of_slot[a.slot], i) << "the slot was handed to the new position";
    // The four-iterator form of std::equal also compares lengths, so a lost or extra child slot
    // fails here.
    const auto ca = w.store.child_ids(a.slot), cb = fresh.store.child_ids(b.slot);
    EXPECT_TRUE(std::equal(ca.begin(), ca.end(), cb.begin(), cb.end()));
  }
  // Carrying a span over uses up no more ids than flattening it would.
  EXPECT_EQ(w.next_node_id, fresh.next_node_id);
}

TEST(MemoReuse, MemosDeclaredInDifferentPlacesKeepTheirOwnNodes) {
  // Two declarations with alike roots but different content, each built once.
  const auto view = [] {
    // Both memos have the same dependency word and a plain group as root, so the name and place of
    // the declaration have to tell them apart.
    el::El first = memo::declare("first", 1, [] { return el::group().child(el::text("a")); });
    el::El second = memo::declare("second", 1, [] { return el::group().child(el::text("b")).child(el::text("c")); });
    return el::group().key("page").child(std::move(first)).child(std::move(second));
  };
  Window w;
  w.commit(view);
  w.commit(view);
  EXPECT_EQ(w.moved.size(), 2u) << "both carried over";
  const std::vector<std::pair<const char*, const char*>> texts = {
      {"page/#0/#0", "a"}, {"page/#1/#0", "b"}, {"page/#1/#1", "c"}};
  for (const auto& [path, text] : texts) {
    const Node* node = w.at(path);
    ASSERT_TRUE(node && node->text) << path;
    EXPECT_EQ(node->text->content, text) << path;
  }
  EXPECT_EQ(w.at("page/#0/#1"), nullptr) << "the first memo never takes the second's nodes";
}

TEST(MemoReuse, AMovedMemoTakesThePathsAndIdsOfItsNewPlace) {
  Window w;
  w.commit([] { return page(2, 6); });
  // In the first commit "page/#5" is a plain group. Ids belong to paths, so the card is expected
  // to take over that group's id when it moves there.
  const NodeId old_root = w.at("page/#2")->id, at5 = w.at("page/#5")->id;
  // Keyed siblings leave the old index unused, so the old span still owns its slots.
  w.commit([] { return page(5, 6, {2, 3, 4}); });
  ASSERT_EQ(w.moved.size(), 1u);
  EXPECT_FALSE(w.moved[0].path_kept);
  EXPECT_FALSE(w.moved[0].taken) << "moved memos are cloned";
  const Node* root = w.at("page/#5");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->id, at5) << "the id the key-path map holds for the new path";
  EXPECT_NE(root->id, old_root);
  ASSERT_NE(w.at("page/#5/#1/#0"), nullptr);
  EXPECT_GE(w.at("page/#5/#1/#0")->id.value, 10u) << "a fresh id where the map held none";
  for (size_t i = 0; i < w.nodes.size(); ++i) EXPECT_EQ(w.store.node_of_slot[w.nodes[i].slot], i);
  // The store finds slots by id, so a carried node with a new id needs its map entry changed too.
  EXPECT_EQ(w.store.map.at(root->id.value), root->slot);
  // The recorded span must carry the new root id, since reuse compares it with the node in the
  // list at the next commit.
  EXPECT_EQ(w.cache.flattened.begin()->second.first_id, root->id);

  // With a key, only the index changes: paths and ids stay.
  Window k;
  k.commit([] { return page(2, 6, {}, 1, "card"); });
  const NodeId keyed = k.at("page/card")->id;
  // The path is "page/card" at any index, so the plain group now at "page/#2" does not collide
  // with it.
  k.commit([] { return page(5, 6, {}, 1, "card"); });
  ASSERT_EQ(k.moved.size(), 1u);
  EXPECT_TRUE(k.moved[0].path_kept);
  EXPECT_EQ(k.at("page/card")->id, keyed);
}

TEST(MemoReuse, AMovedMemoWhosePathIsAlreadyPlacedIsFlattenedAnew) {
  Window w;
  w.commit([] { return page(2, 6); });
  // Unkeyed siblings claim "page/#2" (the old span's own root) before the memo is reached.
  w.commit([] { return page(5, 6); });
  EXPECT_TRUE(w.moved.empty());
  // Five plain siblings, the card's five nodes and the page itself make 11, so nothing is lost or
  // listed twice.
  EXPECT_EQ(w.nodes.size(), 5 + kCardNodes + 1);
  EXPECT_NE(w.at("page/#5/#0"), nullptr);
}

// Edits made to the memo's element after declare returned leave it no longer as built, so no span
// is recorded. A new version, a new key or an inert parent leaves the memo itself intact, so the
// old span is refused but a new one is recorded.
TEST(MemoReuse, AnyChangeDefeatsReuse) {
  struct Case {
    const char* name;
    std::function<el::El()> second;
    size_t spans;  // recorded anew by the flattener: only for a reusable memo still as built
  };
  const Case cases[] = {
      {"the memo's own padding", [] { el::El p = page(1, 3); p.children_[1] = std::move(p.children_[1]).padding(9); return p; }, 0},
      {"a child added to the memo",
       [] { el::El p = page(1, 3); p.children_[1] = std::move(p.children_[1]).child(el::group()); return p; }, 0},
      {"not reusable",
       [] {
         el::El p = page(1, 3);
         // The build record is shared by reference count, so the case edits a copy and swaps it
         // in. A change in place would reach its other holders.
         auto built = Rc<memo::Built>::make(*p.children_[1].memo_built);
         built->reusable = false;
         p.children_[1].memo_built = built;
         return p;
       },
       0},
      {"a new build of the content", [] { return page(1, 3, {}, 2); }, 1},
      {"the parent turns inert", [] { el::El p = page(1, 3); p.rare.deref_mut().inert = true; return p; }, 1},
      {"the key", [] { el::El p = page(1, 3); p.children_[1].key_ = "other"; return p; }, 1},
      {"the memo's fill", [] { el::El p = page(1, 3); p.children_[1].visual.fill.r = 0.5f; return p; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    w.commit([] { return page(1, 3); });
    w.commit(c.second);
    EXPECT_TRUE(w.moved.empty());
    // Index 2 is the old card root. A refused reuse must not have taken anything from the old
    // list.
    EXPECT_FALSE(w.previous[2].vacated);
    EXPECT_EQ(w.cache.flattened.size(), c.spans);
  }
}

TEST(MemoReuse, RestoringPutsEveryOldNodeBack) {
  for (bool take : {true, false}) {
    SCOPED_TRACE(take);
    Window w;
    w.take_nodes = take;
    w.commit([] { return page(1, 3); });
    // Cloned up front, because with `take` the second commit moves these nodes out of the list.
    std::vector<Node> before;
    for (const Node& n : w.nodes) before.push_back(n.clone());
    w.commit([] { return page(1, 3); }, false);  // measured, then thrown away
    ASSERT_EQ(w.moved.size(), 1u);
    // Needs the old list, the new one and both records of the carry. Taken nodes have to come back
    // out of the new list, while cloned ones are still in the old.
    restore_moved_nodes(w.previous, w.nodes, w.moved, w.last.moved_paths);
    ASSERT_EQ(w.previous.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
      SCOPED_TRACE(before[i].path);
      EXPECT_FALSE(w.previous[i].vacated);
      EXPECT_EQ(w.previous[i].path, before[i].path);
      EXPECT_EQ(w.previous[i].id, before[i].id);
      EXPECT_EQ(w.previous[i].parent, before[i].parent);
      EXPECT_EQ(w.previous[i].slot, before[i].slot);
      EXPECT_EQ(w.previous[i].layout_result, before[i].layout_result);
      EXPECT_FALSE(w.previous[i].text_layout);
    }
  }
}

// Two identical commits would carry the card over. Each case changes one fact about the recorded
// span or the store between them, and that alone has to stop the reuse.
TEST(MemoReuse, SpansThatCannotBeTrustedAreNeverReused) {
  struct Case {
    const char* name;
    std::function<void(Window&)> spoil;
  };
  // The card's span covers indexes 2 to 6 of an eight-node list, so a committed count of 3 or a
  // length of 100 puts its end out of range. Node 4, used by the slot cases, is the group inside
  // the card, so checking the root's slot would not be enough.
  const Case cases[] = {
      {"empty span", [](Window& w) { w.cache.flattened.begin()->second.len = 0; }},
      {"past the committed count", [](Window& w) { w.cache.committed = 3; }},
      {"past the previous list", [](Window& w) { w.cache.flattened.begin()->second.len = 100; }},
      {"first id differs", [](Window& w) { w.cache.flattened.begin()->second.first_id = NodeId{999}; }},
      {"last id differs", [](Window& w) { w.cache.flattened.begin()->second.last_id = NodeId{999}; }},
      {"a slot marked for layout", [](Window& w) { w.store.mark(w.nodes[4].slot); }},
      {"a slot restyled for a fit",
       [](Window& w) {
         const uint32_t s = w.nodes[4].slot;
         // The style written is the one already there, so it is the restyling itself that blocks
         // reuse, not a difference in value.
         w.store.set_style_and_mark_ancestors(s, w.store.slot(s).style, {});
       }},
      {"store forgot its ids",
       [](Window& w) {
         // A flatten that visits nothing releases every slot.
         w.store.begin_flatten();
         w.store.finish_flatten();
       }},
      {"a slot now held by another id",
       [](Window& w) {
         const uint32_t s = w.nodes[4].slot;
         // Both directions are rewritten to agree on 999. The store is consistent in itself, and
         // only comparing the slot's key with the node's id reveals the change.
         w.store.map.erase(w.nodes[4].id.value);
         w.store.key_of_slot[s] = 999;
         w.store.map[999] = s;
       }},
      {"the parent had a hover pair then", [](Window& w) { w.cache.flattened.begin()->second.hover_anims = Rc<HoverPair>::make(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    w.commit([] { return page(1, 3); });
    c.spoil(w);
    w.commit([] { return page(1, 3); });
    EXPECT_TRUE(w.moved.empty());
  }
}

// A tree edited at random, some of whose subtrees are memos: a memo's dependency word is the
// shape of its subtree, so an edit inside it builds it anew and anything else leaves it as built.
struct MemoShape {
  std::optional<std::string> key;
  std::optional<int> memo;  // the memo's own number
  std::vector<MemoShape> children;

  // Covers the key, the memo number and the whole subtree, so an edit at any depth changes the
  // word of the memos above it, and those are built again.
  uint64_t shape_hash() const {
    FxState h;
    h.write_str(key.value_or("-"));
    // Adding 1 keeps memo number 0 apart from no memo, which adds 0.
    h.add(memo ? uint64_t(*memo) + 1 : 0);
    for (const MemoShape& c : children) h.add(c.shape_hash());
    h.add(children.size());
    return h.finish();
  }
  el::El build() const {
    // Run directly for a plain node, or handed to declare, which can skip it when the memo is
    // unchanged. Memos nested below are declared from inside this call.
    const auto plain = [this] {
      el::El e = el::group();
      for (const MemoShape& c : children) e = std::move(e).child(c.build());
      return e;
    };
    // The name comes from the memo's own number, not from its position, so a memo keeps its name
    // when siblings are added, removed or swapped.
    el::El e = memo ? memo::declare("m" + std::to_string(*memo), shape_hash(), plain) : plain();
    if (key) e.key_ = key;
    return e;
  }
};

void edit_randomly(MemoShape& tree, std::mt19937& rng, int& next) {
  MemoShape* at = &tree;
  while (!at->children.empty() && rng() % 3 != 0) at = &at->children[rng() % at->children.size()];
  auto& kids = at->children;
  // Keys and memo numbers share one counter, so no two are alike. Nodes without a key are named by
  // index, so inserting before them shifts their paths.
  const auto fresh = [&] {
    MemoShape s;
    if (rng() % 2) s.key = "k" + std::to_string(next++);
    if (rng() % 3 == 0) s.memo = next++;
    return s;
  };
  // A node without children can only gain one. This also keeps the other two cases from taking a
  // remainder by zero.
  switch (kids.empty() ? 0 : rng() % 3) {
    // The remainder is by size + 1, so the new child can also go at the end, and an empty list
    // gives position 0.
    case 0: kids.insert(kids.begin() + static_cast<long>(rng() % (kids.size() + 1)), fresh()); break;
    case 1: kids.erase(kids.begin() + static_cast<long>(rng() % kids.size())); break;
    // Both picks may be the same child, which leaves the tree as it was.
    default: std::swap(kids[rng() % kids.size()], kids[rng() % kids.size()]); break;
  }
}

TEST(MemoReuse, RandomEditsGiveTheNodesOfAFreshFlatten) {
  // The fixed seed gives the same run of random numbers each time, so a failing round can be
  // repeated.
  std::mt19937 rng(8111);
  MemoShape tree;
  tree.key = "root";
  int next = 0;
  Window reusing, fresh;
  size_t carried = 0;
  for (int round = 0; round < 120; ++round) {
    for (int e = 0; e < 3; ++e) edit_randomly(tree, rng, next);
    // Alternates between moving nodes out of the old list and cloning them. Both ways must give
    // the same result.
    reusing.take_nodes = round % 2 == 0;
    reusing.commit([&] { return tree.build(); });
    // With no spans left, this window flattens the whole tree each round. Its path ids stay, so
    // ids and the id counter can be compared with the reusing window.
    fresh.cache.clear();
    fresh.commit([&] { return tree.build(); });
    carried += reusing.moved.size();

    ASSERT_EQ(reusing.nodes.size(), fresh.nodes.size());
    for (size_t i = 0; i < fresh.nodes.size(); ++i) {
      const Node& a = reusing.nodes[i];
      const Node& b = fresh.nodes[i];
      ASSERT_EQ(a.path, b.path);
      // Assertions stop the test at the first difference, since later rounds build on this one and
      // would fail for the same reason.
      ASSERT_EQ(a.id, b.id) << a.path;
      ASSERT_EQ(a.parent, b.parent) << a.path;
      ASSERT_EQ(a.key, b.key) << a.path;
      ASSERT_FALSE(a.vacated);
      ASSERT_EQ(reusing.store.node_of_slot[a.slot], i) << a.path;
      ASSERT_EQ(reusing.store.map.at(a.id.value), a.slot) << a.path;
    }
    // Every slot's children are the slots of its node's children, in order.
    std::vector<std::vector<uint32_t>> kids(reusing.nodes.size());
    // The list holds siblings in order, so appending each node's slot to its parent gives the
    // expected child order.
    for (const Node& n : reusing.nodes)
      if (n.parent) kids[*n.parent].push_back(n.slot);
    for (size_t i = 0; i < reusing.nodes.size(); ++i) {
      const auto got = reusing.store.child_ids(reusing.nodes[i].slot);
      ASSERT_TRUE(std::equal(got.begin(), got.end(), kids[i].begin(), kids[i].end())) << reusing.nodes[i].path;
    }
    // Together with the look-ups above, equal sizes mean the map holds no ids left from removed
    // nodes.
    ASSERT_EQ(reusing.store.map.size(), reusing.nodes.size());
    // A slot that names a key is that key's slot: reuse trusts the name without a look-up.
    for (size_t s = 0; s < reusing.store.key_of_slot.size(); ++s) {
      const uint64_t key = reusing.store.key_of_slot[s];
      // Slots without a key are skipped, as they have no entry in the map to compare.
      if (key != vorn_layout::store::kNoKey) {
        ASSERT_EQ(reusing.store.map.at(key), s);
      }
    }
    ASSERT_EQ(reusing.next_node_id, fresh.next_node_id);
  }
  // Without this the test could pass with nothing carried over, comparing two fresh flattens.
  EXPECT_GT(carried, 20u) << "the edits left memos worth carrying over";
}

}  // namespace
}  // namespace vorn::runtime::memo_reuse
