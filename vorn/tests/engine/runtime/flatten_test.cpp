// Flattening: key paths and node identity, element preparation, and the layout store kept in
// step with the node list.
#include <gtest/gtest.h>

#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/core/live_values/live.h"
#include "vorn/src/core/pixels/pixels.h"
#include "vorn/src/engine/runtime/commit/flatten.h"
#include "vorn/src/engine/runtime/key_index.h"

#include <random>

namespace vorn::runtime::flatten {
namespace {

using layout_engine::Dim;
using layout_engine::DimKind;
using vorn_layout::style::CompactStyle;

// Each row checks two ways to the same path: node_path builds it whole, and push_segment appends
// to a buffer that already holds the parent. An empty parent adds no leading slash, so "" with
// "list" gives "list". The index only shows when there is no key: "row" at index 3 gives
// "list/row", while an unkeyed child at 12 gives "list/#12".
TEST(KeyPath, SegmentsEscapeOnlyKeysThatLookLikePathSyntax) {
  struct Case {
    const char* parent;
    std::optional<std::string> key;
    size_t index;
    const char* path;
  };
  const Case cases[] = {
      {"", std::nullopt, 0, "#0"},
      {"", "list", 0, "list"},
      {"list", std::nullopt, 12, "list/#12"},
      {"list", "row", 3, "list/row"},
      {"list", "#1", 0, "list/%231"},       // not the unkeyed child at index 1
      {"list", "a/b", 0, "list/a%2Fb"},     // one segment, not two
      {"list", "50%", 0, "list/50%25"},     // the escape itself is escaped, so escapes never collide
      {"list", "%2F", 0, "list/%252F"},
      {"list", "x#y", 0, "list/x#y"},       // "#" only matters in front
      {"list", "héllo wörld", 0, "list/héllo wörld"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(node_path(c.parent, c.key, c.index), c.path);
    std::string buf = c.parent;
    push_segment(buf, c.key, c.index);
    EXPECT_EQ(buf, c.path);
  }
}

// A scope may match at any depth, but as a whole segment: "b" is found in "a/b/c" and not in
// "a/bc". No scope at all lets any path in. Scopes are compared in their escaped form, so the key
// "a/b" answers to "a%2Fb" and not to "a".
TEST(KeyPath, InScopeMatchesWholeSegments) {
  struct Case {
    const char* path;
    std::optional<std::string_view> scope;
    bool in;
  };
  const Case cases[] = {
      {"a/b/c", "b", true},  {"a/bc", "b", false}, {"a/b/c", std::nullopt, true},
      {"a/b/c", "a", true},  {"a/b/c", "c", true}, {"a%2Fb/c", "a", false},  // an escaped key stays whole
      {"a%2Fb/c", "a%2Fb", true}, {"", "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(in_scope(c.path, c.scope), c.in);
  }
}

// The raw key stays in `key` while the path holds its escaped form. Selectors are matched against
// the escaped form, as a last segment or as a full path; "b" fails because the slash inside the
// key does not start a new segment.
TEST(KeyPath, NodesWithSlashKeysAnswerToTheEscapedSelector) {
  types::Node node;
  node.key = "a/b";
  node.path = node_path("list", node.key, 0);
  EXPECT_TRUE(node.named("a%2Fb"));
  EXPECT_TRUE(node.named("list/a%2Fb"));
  EXPECT_FALSE(node.named("b"));
}

// Runs `change` on an otherwise default style. The `auto` parameter lets callers pass generic
// lambdas without naming the style type.
CompactStyle with(auto change) {
  CompactStyle s;
  s.modify_cold(change);
  return s;
}

// The ratio is width over height, and the tighter side decides. At ratio 2, a room of 300 x 100 is
// limited by its height, giving 100 * 2 = 200 wide; 150 x 100 is limited by its width, giving 150
// / 2 = 75 high. A negative room gives a zero size instead of a negative one.
TEST(Fit, FittedKeepsTheRatioInsideTheRoom) {
  struct Case {
    float ratio, room_w, room_h, w, h;
  };
  const Case cases[] = {
      {2, 300, 100, 200, 100},
      {2, 150, 100, 150, 75},
      {2, -10, 100, 0, 0},
      {2, 150, NAN, 150, 75},  // no room height: the width decides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.room_w << " x " << c.room_h);
    layout_engine::Style scratch;
    // The style starts with an aspect ratio so that the last check proves it gets cleared. With
    // both sides now in points, zero grow and shrink keep flex layout from resizing the box away
    // from its ratio.
    const auto& s = fitted(with([](auto& s) { s.aspect_ratio = 2.0f; }), c.ratio, c.room_w, c.room_h).read(scratch);
    EXPECT_EQ(s.width, Dim::points(c.w));
    EXPECT_EQ(s.height, Dim::points(c.h));
    EXPECT_EQ(s.flex_basis, Dim::auto_());
    EXPECT_EQ(s.flex_grow, 0);
    EXPECT_EQ(s.flex_shrink, 0);
    EXPECT_FALSE(s.aspect_ratio);
  }
}

// A set maximum becomes the size asked for: max_width 400 gives width 400, while the height, with
// no maximum, stays auto. The zero minimum and shrink of 1 let the box give way when there is less
// room. The flag picks the flex basis, auto when true and zero points when false.
TEST(Fit, RoomTakesTheMaximumSizeAndGrowsAlongTheMainAxis) {
  const CompactStyle style = with([](auto& s) {
    s.max_width = Dim::points(400);
    s.aspect_ratio = 1.5f;
  });
  layout_engine::Style a, b;
  const auto& row = fit_room(style, true).read(a);
  EXPECT_EQ(row.width, Dim::points(400));
  EXPECT_EQ(row.height, Dim::auto_());
  EXPECT_EQ(row.min_width, Dim::points(0));
  EXPECT_EQ(row.flex_basis, Dim::auto_());
  EXPECT_EQ(row.flex_grow, 1);
  EXPECT_EQ(row.flex_shrink, 1);
  EXPECT_EQ(row.align_self->keyword, layout_engine::AlignKeyword::Stretch);
  EXPECT_FALSE(row.aspect_ratio);
  EXPECT_EQ(fit_room(style, false).read(b).flex_basis, Dim::points(0));
}

// Auto and 100 % widths become max-content, since either would otherwise tie the child to the
// viewport; point widths and partial percentages stay. In mode 0 an auto width also gets a 100 %
// minimum, so short content still fills the viewport, and in mode 1 it does not. A minimum that
// was already set wins over the 100 % one.
TEST(Fit, UnwrappedWidthLetsScrollChildrenGrowPastTheViewport) {
  struct Case {
    const char* name;
    Dim width, min_width;
    uint8_t mode;
    Dim want_width, want_min;
  };
  const Dim full = Dim::percent(1), half = Dim::percent(0.5f);
  const Case cases[] = {
      {"auto", Dim::auto_(), Dim::auto_(), 0, Dim::max_content(), full},
      {"fixed", Dim::points(80), Dim::auto_(), 0, Dim::points(80), Dim::auto_()},
      {"half", half, Dim::auto_(), 0, half, Dim::auto_()},
      {"full keeps a set minimum", full, Dim::points(10), 0, Dim::max_content(), Dim::points(10)},
      {"one of several, auto", Dim::auto_(), Dim::auto_(), 1, Dim::max_content(), Dim::auto_()},
      {"one of several, full", full, Dim::auto_(), 1, Dim::max_content(), full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompactStyle style = with([&](auto& s) {
      s.width = c.width;
      s.min_width = c.min_width;
    });
    apply_scroll_x_child(style, c.mode, true);
    layout_engine::Style scratch;
    // A copy, not a reference: the style is changed again below and this is the value it is
    // compared with.
    const layout_engine::Style once = style.read(scratch);
    EXPECT_EQ(once.width, c.want_width);
    EXPECT_EQ(once.min_width, c.want_min);
    EXPECT_EQ(once.flex_shrink, 0);
    EXPECT_EQ(once.align_self->keyword, layout_engine::AlignKeyword::FlexStart);
    // The second call meets a width that is already max-content. In "one of several, auto", for
    // example, it must leave the minimum auto and not take the width for a full one.
    apply_scroll_x_child(style, c.mode, true);
    EXPECT_TRUE(style.same_as(CompactStyle::from_style(once))) << "a second call changes nothing";
  }
  // FlexStart only fills an align_self that was unset; a child that asked for Center keeps it.
  CompactStyle own_align = with([](auto& s) { s.align_self = layout_engine::ItemAlign{layout_engine::AlignKeyword::Center, {}}; });
  commit::unwrapped_width(own_align, true);
  layout_engine::Style scratch;
  EXPECT_EQ(own_align.read(scratch).align_self->keyword, layout_engine::AlignKeyword::Center);
}

// One window's flattening state across commits, as the measurement keeps it.
struct Commits {
  // Path to id, kept across commits. An entry outlives its node, which is how a path that vanished
  // can get its old id back.
  FxHashMap<std::string, NodeId> node_ids;
  uint64_t next_node_id = 1;
  vorn_layout::store::LayoutStore store = vorn_layout::store::LayoutStore::new_store();
  std::vector<types::Node> nodes;
  FxHashMap<NodeId, size_t> index_of;
  std::string path;
  FlattenCtx last;

  Flattened commit(el::El root, bool keep_layouts = false) {
    // The old list has to stay alive through the walk, because the context refers to it for reuse.
    // Clearing `nodes` afterwards matters too, as a moved-from vector has no promised content.
    std::vector<types::Node> old = std::move(nodes);
    nodes.clear();
    index_of.clear();
    for (size_t i = 0; i < old.size(); ++i) index_of[old[i].id] = i;
    // A fresh context for each commit, so that `moved_paths` lists only what this walk handed
    // over. It stays in a member for tests to read after the commit.
    last = FlattenCtx{};
    last.old_nodes = old;
    last.old_limit = old.size();
    last.old_index_of = &index_of;
    last.node_ids = &node_ids;
    last.next_node_id = &next_node_id;
    last.keep_layouts = keep_layouts;
    // The walk runs between begin_flatten and finish_flatten. Once finished, the store must hold
    // one slot per node, with those of vanished nodes released; the random test below checks this.
    store.begin_flatten();
    const Flattened out = flatten_with_buf(std::move(root), std::nullopt, path, 0, 0, {0.3f, 0}, 1, true, store,
                                           nodes, last);
    store.finish_flatten();
    // Kept because a walk with `keep_layouts` moves path strings out of the old nodes, and
    // restore_moved_paths needs both lists to put them back.
    previous = std::move(old);
    return out;
  }
  // A path that is not in the list gives a default id instead of failing the test, so two misspelt
  // paths would compare equal.
  NodeId id_of(std::string_view path) const {
    for (const auto& n : nodes)
      if (n.path == path) return n.id;
    return {};
  }
  std::vector<types::Node> previous;
};

el::El list(std::vector<el::El> children) { return el::group().key("list").children(std::move(children)); }

// An unkeyed child is inserted in front of "k", moving it from index 2 to 3. Its path holds no
// index, so its id stays, whereas the unkeyed children are told apart by position alone.
TEST(Flatten, UnkeyedChildrenFollowTheirPositionKeyedOnesKeepTheirIds) {
  Commits c;
  c.commit(list([] {
    std::vector<el::El> v;
    v.push_back(el::group());
    v.push_back(el::group());
    v.push_back(el::group().key("k"));
    return v;
  }()));
  ASSERT_EQ(c.nodes.size(), 4u);
  EXPECT_EQ(c.nodes[1].path, "list/#0");
  EXPECT_EQ(c.nodes[2].path, "list/#1");
  EXPECT_EQ(c.nodes[3].path, "list/k");
  const NodeId at1 = c.id_of("list/#1"), keyed = c.id_of("list/k");

  c.commit(list([] {
    std::vector<el::El> v;
    v.push_back(el::group());
    v.push_back(el::group());
    v.push_back(el::group());
    v.push_back(el::group().key("k"));
    return v;
  }()));
  EXPECT_EQ(c.nodes[3].path, "list/#2");
  EXPECT_EQ(c.id_of("list/#1"), at1) << "the id belongs to the path, not the element";
  EXPECT_EQ(c.id_of("list/k"), keyed);
  EXPECT_EQ(c.next_node_id, 6u);  // list, #0, #1, k, then #2 is new

  // A key that reads like an index segment keeps an identity of its own.
  c.commit(list([] {
    std::vector<el::El> v;
    v.push_back(el::group());
    v.push_back(el::group().key("#1"));
    return v;
  }()));
  // The key "#1" is stored as "list/%231", so it does not pick up the id of the unkeyed child that
  // stood at "list/#1".
  EXPECT_NE(c.nodes[2].id, at1);
}

TEST(Flatten, AVanishedPathGetsItsIdBackWhileItsEntryStays) {
  Commits c;
  c.commit(list([] {
    std::vector<el::El> v;
    v.push_back(el::group().key("a"));
    return v;
  }()));
  const NodeId a = c.id_of("list/a");
  c.commit(list({}));
  c.commit(list([] {
    std::vector<el::El> v;
    v.push_back(el::group().key("a"));
    return v;
  }()));
  EXPECT_EQ(c.id_of("list/a"), a);
  c.node_ids.erase("list/a");  // the runtime's clean-up dropped it
  c.commit(list({}));
  c.commit(list([] {
    std::vector<el::El> v;
    v.push_back(el::group().key("a"));
    return v;
  }()));
  // The new id comes from `next_node_id`, which erasing an entry does not wind back.
  EXPECT_NE(c.id_of("list/a"), a);
}

// The tests below rely on this order: list is node 0, then plain 1, named 2, focusable 3 and the
// text 4. Both "named" and "focusable" have a focus part, but only "named" sets a successor in it.
el::El form() {
  std::vector<el::El> v;
  v.push_back(el::group().key("plain"));
  el::El named = el::group().key("named");
  named.focus_mut().successor = "field";
  v.push_back(std::move(named));
  el::El focusable = el::group().key("focusable");
  focusable.focus_mut().focusable = true;
  v.push_back(std::move(focusable));
  v.push_back(el::text("hello"));
  return list(std::move(v));
}

// Each pair joins a node's places in the old and new lists, equal here because the same form is
// committed twice. Node 2 is missing from the pairs, and its old entry still has its path, while
// old node 1 was left with an empty one.
TEST(Flatten, KeepLayoutsHandsPathStringsOverAndRestoresThem) {
  Commits c;
  c.commit(form());
  c.commit(form(), true);
  const std::vector<std::pair<uint32_t, uint32_t>> want = {{0, 0}, {1, 1}, {3, 3}, {4, 4}};  // not the named focus
  EXPECT_EQ(c.last.moved_paths, want);
  EXPECT_TRUE(c.previous[1].path.empty());
  EXPECT_EQ(c.previous[2].path, "list/named");
  EXPECT_EQ(c.nodes[1].path, "list/plain");
  for (size_t i = 0; i < c.nodes.size(); ++i) EXPECT_EQ(c.nodes[i].id, c.previous[i].id);

  restore_moved_paths(c.last.moved_paths, c.previous, c.nodes);
  EXPECT_EQ(c.previous[0].path, "list");
  EXPECT_EQ(c.previous[4].path, "list/#3");
}

TEST(Flatten, UnchangedTreeLeavesTheLayoutStoreUnchanged) {
  Commits c;
  EXPECT_TRUE(c.commit(form()).changed);
  const auto second = c.commit(form());
  EXPECT_FALSE(second.changed);
  EXPECT_EQ(c.store.map.size(), 5u);
  for (size_t i = 0; i < c.nodes.size(); ++i) EXPECT_EQ(c.store.node_of_slot[c.nodes[i].slot], i);
  el::El changed = form();
  // Child 3 is the text node. Its path and the number of nodes stay the same, so this shows that a
  // change of content alone is enough to report `changed`.
  changed.children_[3] = el::text("hello!");
  EXPECT_TRUE(c.commit(std::move(changed)).changed);
}

// The owned walk may move strings out of its tree, but the borrowed one gets a const tree and must
// leave it whole. Each side has its own id map and counter starting at 1, which is why ids can be
// compared directly.
TEST(Flatten, OwnedAndBorrowedWalksGiveTheSameNodes) {
  Commits owned, borrowed;
  owned.commit(form());
  const el::El tree = form();
  borrowed.store.begin_flatten();
  FlattenCtx ctx;
  ctx.node_ids = &borrowed.node_ids;
  ctx.next_node_id = &borrowed.next_node_id;
  std::string path;
  flatten_ref(tree, Inputs{}, path, borrowed.store, borrowed.nodes, ctx);
  ASSERT_EQ(borrowed.nodes.size(), owned.nodes.size());
  for (size_t i = 0; i < owned.nodes.size(); ++i) {
    EXPECT_EQ(borrowed.nodes[i].path, owned.nodes[i].path);
    EXPECT_EQ(borrowed.nodes[i].id, owned.nodes[i].id);
    EXPECT_EQ(borrowed.nodes[i].slot, owned.nodes[i].slot);
    EXPECT_EQ(borrowed.nodes[i].parent, owned.nodes[i].parent);
  }
  EXPECT_EQ(tree.children_[0].key_, "plain") << "the borrowed tree is left as it was";
}

// The picture is 20 x 10 pixels at four bytes each, so its ratio is 2. `change` then sets the
// element's own size.
el::El image_with(auto change) {
  el::El e = el::group();
  auto image = std::make_shared<pixels::Pixels>(pixels::Pixels::make(20, 10, std::vector<uint8_t>(20 * 10 * 4)));
  e.visual.cold.deref_mut().image = el::ImageRef{image, 1, 0};
  e.style.modify_cold(change);
  return e;
}

// The ratio is only taken when exactly one side is fixed, as it then gives the other: 100 wide at
// ratio 2 means 50 high. With both fixed there is nothing to derive, and with both auto there is
// nothing to derive it from.
TEST(Flatten, AnImageWithOneFreeSideTakesItsRatio) {
  struct Case {
    const char* name;
    Dim width, height;
    std::optional<float> ratio;
  };
  const Case cases[] = {
      {"fixed width", Dim::points(100), Dim::auto_(), 2.0f},
      {"fixed height", Dim::auto_(), Dim::points(100), 2.0f},
      {"both fixed", Dim::points(100), Dim::points(10), std::nullopt},
      {"both auto", Dim::auto_(), Dim::auto_(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Commits commits;
    commits.commit(image_with([&](auto& s) {
      s.width = c.width;
      s.height = c.height;
    }));
    layout_engine::Style scratch;
    EXPECT_EQ(commits.store.slot(commits.nodes[0].slot).style.read(scratch).aspect_ratio, c.ratio);
    EXPECT_EQ(commits.nodes[0].cold->image_ratio, c.ratio);
  }
  EXPECT_EQ(pixel_ratio(pixels::Pixels::make(0, 10, {})), 0.0f);
}

TEST(Flatten, HorizontalScrollersRestyleTheirChildren) {
  struct Case {
    size_t children;
    uint8_t axis;
    bool row;
    uint8_t child_min_percent;  // whether an auto child's minimum width became 100 %
    bool aligned;
  };
  const Case cases[] = {{1, 2, true, 1, true}, {3, 2, false, 0, true}, {3, 1, true, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.children << " children, axis " << int(c.axis));
    el::El scroller = el::group();
    // Starting as a column makes a row in the result proof that flattening turned the direction.
    scroller.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
    scroller.rare.deref_mut().scroll = true;
    scroller.rare.deref_mut().scroll_axis = c.axis;
    for (size_t i = 0; i < c.children; ++i) scroller = std::move(scroller).child(el::group());
    Commits commits;
    commits.commit(std::move(scroller));
    layout_engine::Style a, b;
    const auto& outer = commits.store.slot(commits.nodes[0].slot).style.read(a);
    EXPECT_EQ(outer.flex_direction == layout_engine::FlexDirection::Row, c.row);
    const auto& child = commits.store.slot(commits.nodes[1].slot).style.read(b);
    EXPECT_EQ(child.width, Dim::max_content());
    EXPECT_EQ(child.min_width.kind == DimKind::Percent, c.child_min_percent == 1);
    EXPECT_EQ(child.align_self.has_value(), c.aligned);
  }
}

TEST(Flatten, ForegroundFillsOnlyUnsetColours) {
  el::El input = el::text("x");
  input.rare.deref_mut().input = el::Owned<el::InputSpec>::make();
  input.rare.deref_mut().input->selection_color = {0, 0, 1, 0.5f};
  Commits c;
  std::vector<el::El> v;
  v.push_back(std::move(input));
  v.push_back(el::text("plain"));
  v.push_back(el::text("red").color({1, 0, 0, 1}));
  el::El root = list(std::move(v));
  // Walks by hand because Commits::commit builds its own context and has no way to pass a
  // foreground. The foreground is green: the caret takes it as it is, and the placeholder takes it
  // at 0.4 alpha.
  c.store.begin_flatten();
  FlattenCtx ctx;
  ctx.node_ids = &c.node_ids;
  ctx.next_node_id = &c.next_node_id;
  ctx.foreground = color::Color{0, 1, 0, 1};
  std::string path;
  flatten_with_buf(std::move(root), std::nullopt, path, 0, 0, {0.3f, 0}, 1, true, c.store, c.nodes, ctx);
  EXPECT_EQ(c.nodes[1].input->selection_color, (color::Color{0, 0, 1, 0.5f})) << "set by the element";
  EXPECT_EQ(c.nodes[1].input->caret_color, (color::Color{0, 1, 0, 1}));
  EXPECT_EQ(c.nodes[1].input->placeholder_color, (color::Color{0, 1, 0, 0.4f}));
  EXPECT_EQ(c.nodes[2].text->color, (color::Color{0, 1, 0, 1}));
  EXPECT_EQ(c.nodes[3].text->color, (color::Color{1, 0, 0, 1}));
}

TEST(Flatten, LiveTextMustBePlainSingleLine) {
  auto live_text = [](bool wrap) {
    el::El e = el::text("now");
    e.text_mut().rare.deref_mut().live = std::make_shared<live::LiveText>();
    if (wrap) e = std::move(e).wrap();
    return e;
  };
  Commits c;
  c.commit(live_text(false));
  EXPECT_TRUE(c.nodes[0].text->rare->live);
  // The death test runs the statement in a child process, so the abort does not end the test run.
  EXPECT_DEATH(Commits().commit(live_text(true)), kLiveTextMessage);
}

// The release observer below is a lambda without captures, so it reaches its results through this
// static list.
std::vector<std::string>& released_bytes() {
  static std::vector<std::string> released;
  return released;
}

// Flattening drops the node's hold on the shared buffer and replaces the content with dots. Their
// number matches neither "secret" nor "hunter2", so it gives away neither length.
TEST(Flatten, SecureTextDropsItsSharedSourceAndTheLastHolderWipesIt) {
  SecretBuffer::set_release_observer([](const char* data, size_t capacity) {
    released_bytes().emplace_back(data, capacity);
  });
  for (bool flatten_last : {false, true}) {
    SCOPED_TRACE(flatten_last ? "the secure text is the last holder" : "another holder is the last");
    released_bytes().clear();
    el::El e = el::text("secret");
    e.text_mut().secure = true;
    auto other = Rc<SecretBuffer>::make("hunter2");
    e.text_mut().rare.deref_mut().run_text = el::text_spec::RunText{other, 0, 0};
    // Without this other holder, flattening itself frees the buffer; with it, the buffer lives on
    // until the reset further down. Both ways must end in a single release.
    if (flatten_last) other.reset();
    Commits c;
    c.commit(std::move(e));
    EXPECT_FALSE(c.nodes[0].text->rare->run_text);
    EXPECT_EQ(c.nodes[0].text->content, "••••••••••••");
    if (!flatten_last) {
      EXPECT_EQ(other->view(), "hunter2") << "the other holder keeps its text";
      other.reset();
    }
    ASSERT_EQ(released_bytes().size(), 1u);
    // The observer copied the buffer's whole capacity at the moment of release, so this looks at
    // the bytes as they were handed back.
    EXPECT_EQ(released_bytes()[0].find("hunter"), std::string::npos) << "wiped before it was freed";
  }
  // The observer is shared by the whole process; left in place, it would go on recording buffers
  // released by later tests.
  SecretBuffer::set_release_observer(nullptr);
}

// A tree the property test edits at random: keyed and unkeyed children, a few levels deep.
struct Shape {
  std::optional<std::string> key;
  std::vector<Shape> children;

  el::El build() const {
    el::El e = key ? el::group().key(*key) : el::group();
    for (const Shape& c : children) e = std::move(e).child(c.build());
    return e;
  }
};

// Walks down from the root, stopping at each level with a chance of one in three or at a leaf,
// then inserts, removes or swaps children there. The root itself is not removed.
void edit_randomly(Shape& tree, std::mt19937& rng, int& next_key) {
  Shape* at = &tree;
  while (!at->children.empty() && rng() % 3 != 0) at = &at->children[rng() % at->children.size()];
  auto& kids = at->children;
  const auto fresh = [&] {
    Shape s;
    if (rng() % 2) s.key = "k" + std::to_string(next_key++);
    // This may replace the key chosen just above. The counter goes up for each key made, so no two
    // siblings share a key and thus a path.
    if (rng() % 7 == 0) s.key = (rng() % 2 ? "#" : "a/") + std::to_string(next_key++);  // keys needing escapes
    return s;
  };
  // A node without children can only take an insert: the other cases would compute a remainder by
  // zero. The swap may pick the same child twice and change nothing.
  switch (kids.empty() ? 0 : rng() % 3) {
    case 0: kids.insert(kids.begin() + static_cast<long>(rng() % (kids.size() + 1)), fresh()); break;
    case 1: kids.erase(kids.begin() + static_cast<long>(rng() % kids.size())); break;
    default: std::swap(kids[rng() % kids.size()], kids[rng() % kids.size()]); break;
  }
}

TEST(Flatten, RandomEditsKeepTheIdentityRules) {
  std::mt19937 rng(21);
  Shape tree;
  tree.key = "root";
  int next_key = 0;
  Commits c;
  FxHashMap<std::string, NodeId> id_of_path;  // nothing is cleaned up, so a path keeps its id
  key_index::KeyIndex runtime_index;
  size_t max_nodes = 0;
  for (uint64_t generation = 1; generation <= 150; ++generation) {
    for (int e = 0; e < 4; ++e) edit_randomly(tree, rng, next_key);
    // Every second commit hands path strings over from the old list, so the rules are checked both
    // for moved and for rebuilt paths.
    c.commit(tree.build(), generation % 2 == 0);

    std::vector<size_t> seen_children(c.nodes.size(), 0);
    FxHashSet<uint64_t> ids;
    FxHashSet<uint32_t> slots;
    for (size_t i = 0; i < c.nodes.size(); ++i) {
      const types::Node& n = c.nodes[i];
      // Parents stand before their children, so the parent's path was already checked when it is
      // used here. The counter goes up for keyed children as well, because an unkeyed child's
      // index counts all the siblings before it.
      const std::string want = n.parent ? node_path(c.nodes[*n.parent].path, n.key, seen_children[*n.parent]++)
                                        : node_path("", n.key, 0);
      ASSERT_EQ(n.path, want);
      ASSERT_TRUE(ids.insert(n.id.value).second) << "two nodes share an id at " << n.path;
      ASSERT_TRUE(slots.insert(n.slot).second);
      ASSERT_EQ(c.store.node_of_slot[n.slot], i);
      const auto [known, fresh] = id_of_path.emplace(n.path, n.id);
      ASSERT_TRUE(fresh || known->second == n.id) << n.path << " changed its id";
    }
    max_nodes = std::max(max_nodes, c.nodes.size());
    ASSERT_EQ(c.store.map.size(), c.nodes.size()) << "every vanished node's slot is released";

    // The runtime's index answers only for the list it was prepared for; then as the scan does.
    ASSERT_FALSE(runtime_index.valid_for(c.nodes, generation));
    // The index was last prepared for the generation before, so it must refuse this list until it
    // is prepared again.
    runtime_index.prepare(c.nodes, generation, 9);
    ASSERT_TRUE(runtime_index.valid_for(c.nodes, generation));
    for (const types::Node& n : c.nodes) {
      if (!n.key) continue;
      std::string key;
      append_key_segment(key, *n.key);
      // The queries are a full path, a bare escaped key, and a path that no node has, since the
      // root's key is "root". The index must agree with the plain scan on misses too.
      for (const std::string& q : {n.path, key, "missing/" + key}) {
        ASSERT_EQ(runtime_index.first(c.nodes, q), key_index::scan_first(c.nodes, q)) << q;
      }
    }
  }
  // Guards against an empty success: had the random edits kept the tree tiny, the checks above
  // would have proved little.
  EXPECT_GT(max_nodes, 30u) << "the edits grew a tree worth checking";
}

}  // namespace
}  // namespace vorn::runtime::flatten
