// Virtual list positions, windows and anchors.
#include <gtest/gtest.h>

#include "vorn/src/view/el/el.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/el/virtual_list.h"

namespace vorn::el::virtual_list {
namespace {

// Makes distinct keys such as r0, r1 and r2. Another prefix gives a second set that cannot collide
// with the first.
std::vector<std::string> numbered(size_t n, const char* prefix = "r") {
  std::vector<std::string> keys;
  for (size_t i = 0; i < n; ++i) keys.push_back(prefix + std::to_string(i));
  return keys;
}

// With the top padding of 4 and gaps of 5, row a covers 4..14, b covers 19..39 and c covers
// 44..74. The bottom padding of 6 makes the total 80. Keys are set before the heights because a
// height for an unknown key is ignored.
VirtualList three_rows() {
  VirtualList list;
  list.gap = 5;
  list.top_padding = 4;
  list.bottom_padding = 6;
  list.viewport = 50;
  list.set_keys({"a", "b", "c"}, 0, false, 0);
  list.set_height("a", 10);
  list.set_height("b", 20);
  list.set_height("c", 30);
  return list;
}

TEST(VirtualList, PrefixSumsAndMaxOffset) {
  VirtualList list = three_rows();
  // Each sum includes the gap after its row: 10 + 5 = 15, then 15 + 20 + 5 = 40, then 40 + 30 + 5
  // = 75. A prefix leaves out the last gap, so three rows measure 70. Paddings are in neither.
  EXPECT_EQ(list.sums(), (std::vector<float>{0, 15, 40, 75}));
  EXPECT_EQ(list.prefix(3), 70);
  EXPECT_EQ(list.row_end(0), 0);
  EXPECT_EQ(list.row_end(2), 35);
  // The total height of 80 minus the viewport of 50.
  EXPECT_EQ(list.max_offset(), 30);
}

// Ranges are half-open row indexes. At offset 14 the viewport covers 14..64, which starts exactly
// where row a ends, so the result is 1..3: rows b and c.
TEST(VirtualList, RowsTouchingTheViewportEdgesAreNotVisible) {
  VirtualList list = three_rows();
  // Row a spans [4, 14]: an offset of 14 leaves it above.
  EXPECT_EQ(list.visible_range(false, 14), (std::pair<uint64_t, uint64_t>{1, 3}));
  // Row c starts at 44: with offset 0 the viewport ends exactly there.
  list.viewport = 44;
  EXPECT_EQ(list.visible_range(false, 0), (std::pair<uint64_t, uint64_t>{0, 2}));
  // Sticking looks at the end.
  EXPECT_EQ(list.visible_range(true, 0).second, 3u);
}

// A row without a measured height counts with the estimate, and so does a key the list doesn't
// have. Setting a new estimate therefore moves the sums of unmeasured rows: with a measured at 33,
// the end goes from 33 + 20 = 53 to 33 + 40 = 73.
TEST(VirtualList, LookupsAndEstimates) {
  VirtualList list;
  list.estimate = 20;
  list.set_keys({"a", "b"}, 0, false, 0);
  list.set_height("a", 33);
  list.set_height("zz", 99);  // not in the list: ignored
  EXPECT_EQ(list.height("a"), 33);
  EXPECT_EQ(list.height("b"), 20);
  EXPECT_EQ(list.height("zz"), 20);
  EXPECT_EQ(list.index_of("b"), 1u);
  EXPECT_FALSE(list.index_of("zz"));
  EXPECT_FALSE(list.has("zz"));

  list.set_estimate(20);
  EXPECT_EQ(list.sums(), (std::vector<float>{0, 33, 53}));
  list.set_estimate(40);  // only unmeasured rows change
  EXPECT_EQ(list.sums(), (std::vector<float>{0, 33, 73}));
}

// The remembered span must never outlive the keys it was taken from.
TEST(VirtualList, AKeysHashFollowsTheKeysOfItsSpanOnly) {
  VirtualList list;
  list.set_keys({"a", "b", "c", "d"}, 0, false, 0);
  const uint64_t abc = list.keys_hash(0, 2);
  EXPECT_EQ(list.keys_hash(0, 2), abc);
  // Asks for another span in between, so the next line shows that the first hash comes back
  // correctly after the remembered span has changed.
  EXPECT_NE(list.keys_hash(1, 3), abc);
  EXPECT_EQ(list.keys_hash(0, 2), abc);
  list.set_keys({"a", "b", "c", "e"}, 1, false, 0);  // outside the span
  EXPECT_EQ(list.keys_hash(0, 2), abc);
  list.set_keys({"a", "x", "c", "e"}, 2, false, 0);  // inside it
  EXPECT_NE(list.keys_hash(0, 2), abc);
  list.set_keys({"a", "c", "b", "e"}, 3, false, 0);  // the same keys reordered
  EXPECT_NE(list.keys_hash(0, 2), abc);
  // The hash depends on the keys in the span alone. The same keys at the start of a shorter list,
  // set by a later call, give the first value again.
  list.set_keys({"a", "b", "c"}, 4, false, 0);
  EXPECT_EQ(list.keys_hash(0, 2), abc);
}

// With no rows there is nothing to mount, also when sticking to the end, and the missing anchor
// means a correction of zero.
TEST(VirtualList, EmptyList) {
  VirtualList list;
  list.viewport = 100;
  EXPECT_EQ(list.visible_range(false, 0), (std::pair<uint64_t, uint64_t>{0, 0}));
  EXPECT_FALSE(list.needs_window(false, 0));
  EXPECT_FALSE(list.needs_window(true, 0));
  EXPECT_EQ(list.spare(false, 0), (std::pair<float, float>{0, 0}));
  EXPECT_FALSE(list.first_visible(0));
  EXPECT_EQ(list.anchor_delta(), 0);
}

TEST(VirtualList, InsertingAboveKeepsTheAnchorRowStill) {
  VirtualList list;
  list.estimate = 10;
  list.viewport = 100;
  list.set_keys(numbered(50), 0, false, 0);
  for (const auto& k : numbered(50)) list.set_height(k, 20);
  // Ten rows of 20 lie above this offset, so r10 starts exactly at the top of the viewport.
  const float offset = 200;  // row r10 is at the top
  list.anchor = list.anchor_at(offset);
  ASSERT_EQ(list.anchor->key, "r10");

  std::vector<std::string> keys = numbered(5, "new");
  for (const auto& k : numbered(50)) keys.push_back(k);
  // The returned anchor has to be stored, since the later correction is computed from it. It keeps
  // the row's old top of 200 although five rows now precede it.
  list.anchor = list.set_keys(keys, 1, true, offset);
  ASSERT_TRUE(list.anchor);
  EXPECT_EQ(list.anchor->key, "r10");
  EXPECT_EQ(list.anchor->top, 200);
  EXPECT_TRUE(list.keys_changed);
  EXPECT_TRUE(list.survivors);
  for (const auto& k : numbered(5, "new")) list.set_height(k, 30);
  // The new rows measure 5 * 30 = 150, so r10 now starts at 350. The anchor remembers 200, which
  // gives a correction of 150, and the row stays where the reader saw it.
  const float corrected = offset + list.anchor_delta();
  EXPECT_EQ(corrected, 350);
  EXPECT_EQ(list.first_visible(corrected)->key, "r10");
}

TEST(VirtualList, StickingToTheBottomMountsTheLast32Rows) {
  VirtualList list;
  list.estimate = 20;
  list.viewport = 200;
  list.set_keys(numbered(1000), 0, false, 0);
  list.select(true, nullptr, 0);
  EXPECT_EQ(list.window_end, 1000u);
  // Checked as an upper bound: at least the last 32 rows are mounted, and the window may start
  // earlier.
  EXPECT_LE(list.window_start, 1000u - 32);
  // A list that sticks to its end is positioned from the bottom, so it keeps no anchor row.
  EXPECT_FALSE(list.anchor);
  EXPECT_EQ(list.space_below, 0);
  // The space above stands in for the rows that are not mounted, so it has to equal their summed
  // height. Otherwise the mounted rows would sit at the wrong offset.
  EXPECT_EQ(list.space_above, list.prefix(list.window_start));
}

TEST(VirtualList, SelectMountsTwoViewportsAboveAndThreeBelow) {
  VirtualList list;
  list.estimate = 10;
  list.viewport = 100;
  list.set_keys(numbered(200), 0, false, 0);
  // Rows are 10 high, so two viewports above the offset reach 500 - 200 = 300, which is row 30.
  // Three below reach 500 + 300 = 800, which makes row 80 the exclusive end.
  list.select(false, nullptr, 500);
  EXPECT_EQ(list.window_start, 30u);
  EXPECT_EQ(list.window_end, 80u);
  EXPECT_FALSE(list.needs_window(false, 500));
  // At offset 300 the viewport begins at row 30, the first mounted one, with no overscan left
  // above it. Sticking also needs a new window, because the end of the list at row 200 is not
  // mounted.
  EXPECT_TRUE(list.needs_window(false, 300));
  EXPECT_TRUE(list.needs_window(true, 500));
  // The mounted rows beyond the overscan of a far offset are spare.
  EXPECT_EQ(list.spare(false, 500), (std::pair<float, float>{0, 0}));
  // The mounted rows cover 300 to 800, all of them above this offset, so the spare amount appears
  // on the upper side.
  EXPECT_GT(list.spare(false, 1200).first, 0);

  // Incremental lists take at most half a viewport of new rows per side.
  FxHashSet<std::string> held;
  list.incremental = true;
  list.select(false, &held, 500);
  // The viewport shows rows 50 to 59. Half a viewport is 50, or five rows of 10, so the window
  // grows to 45 above and 65 below.
  EXPECT_EQ(list.window_start, 45u);
  EXPECT_EQ(list.window_end, 65u);
  // Held rows come free.
  for (int i = 40; i < 45; ++i) held.insert("r" + std::to_string(i));
  list.select(false, &held, 500);
  // Going up from row 50, rows 49 to 45 use up the allowance of five new rows. Rows 44 to 40 are
  // held and cost nothing, and row 39 would be a sixth new one.
  EXPECT_EQ(list.window_start, 40u);
}

TEST(VirtualList, UnchangedKeysMountQuietly) {
  VirtualList list;
  list.set_keys({"a", "b"}, 1, false, 0);
  list.keys_changed = false;  // the layout pass clears it once it has acted on it
  list.set_keys({"a", "b"}, 2, false, 0);
  EXPECT_FALSE(list.keys_changed);
  EXPECT_TRUE(list.mounts_quietly(0, 2));
  // The second argument is the same as in the call before, yet the list counts as changed because
  // the keys differ. The call above shows the reverse: a new number with equal keys is no change.
  list.set_keys({"a", "b", "c"}, 2, false, 0);
  EXPECT_TRUE(list.keys_changed);
  EXPECT_FALSE(list.mounts_quietly(2, 2));  // new row enters
  EXPECT_FALSE(list.mounts_quietly(0, 2));  // changed list, not held
  EXPECT_TRUE(list.entered_keys.contains("c"));
  // Once b is held it mounts quietly even though the key list has changed.
  list.held_keys.insert("b");
  EXPECT_TRUE(list.mounts_quietly(1, 3));
}

TEST(VirtualList, RowKeysFromStoredDataNeverStopTheProgram) {
  VirtualList list;
  list.set_keys({"x"}, 0, false, 0);
  // A repeated key is reported as an error that names it. The list keeps its former keys, so the
  // caller can repair the input and try again.
  const auto refused = list.try_set_keys({"a", "b", "a"}, 1, false, 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().key, "a");
  EXPECT_EQ(list.keys(), (std::vector<std::string>{"x"}));  // nothing changed

  // The first "a" keeps its name. The second would become a#2, but that key is itself in the input
  // and stays with its row, so the number moves on to a#3. The last one then becomes a#4.
  const auto keys = unique_row_keys({"a", "b", "a", "a#2", "a"});
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "a#3", "a#2", "a#4"}));
  EXPECT_TRUE(list.try_set_keys(keys, 1, false, 0));
  EXPECT_EQ(list.size(), 5u);
}

TEST(VirtualList, ChildBudgets) {
  // Takes the style by value and returns the changed copy, so one column style can be tried with
  // both directions.
  auto direction = [](vorn_layout::style::CompactStyle style, layout_engine::FlexDirection d) {
    style.modify_cold([d](layout_engine::Style& full) { full.flex_direction = d; });
    return style;
  };
  vorn_layout::style::CompactStyle column = group().gap(10).pt(5).pb(5).style;
  column = direction(std::move(column), layout_engine::FlexDirection::Column);
  EXPECT_EQ(gap_y(column), 10);
  // In a row the children sit side by side, so the gap adds nothing to the height.
  EXPECT_EQ(gap_y(direction(column, layout_engine::FlexDirection::Row)), 0);

  std::vector<El> children;
  children.push_back(group().h(40));
  children.push_back(group().grow(1));
  children.push_back(group().absolute(0, 0));
  const ChildBounds bounds = child_bounds(column, false, children, 300);
  EXPECT_EQ(bounds.content, 300 - 10 - 10);  // paddings, one gap between two in-flow children
  EXPECT_EQ(bounds.fixed_total, 40);
  EXPECT_TRUE(bounds.has_fixed);
  // The child with a fixed height may use the full content height of 280. The growing child gets
  // what the fixed one leaves, 280 - 40 = 240. The absolute child is out of the flow, so it has no
  // bound and does not count towards the gaps.
  EXPECT_EQ(bounds.of(children[0]), 280);
  EXPECT_EQ(bounds.of(children[1]), 240);
  EXPECT_TRUE(std::isinf(bounds.of(children[2])));
  // A pinned child is measured against the full 300, without paddings or gaps: 300 - 10 - 20 =
  // 270.
  EXPECT_EQ(bounds.of(group().pin(0.0f, 10.0f, 0.0f, 20.0f)), 270);

  const ChildBounds open = child_bounds(column, true, children, 300);
  EXPECT_TRUE(std::isinf(open.available) && std::isinf(open.content));

  vorn_layout::style::CompactStyle row = group().h(50).style;
  row.set_max_height(layout_engine::Dim::points(30));
  EXPECT_EQ(fixed_height(row), 30);
  EXPECT_EQ(height_bound(80, group().style), 80);
  EXPECT_EQ(height_bound(80, row), 30);
  row.set_min_height(layout_engine::Dim::points(60));
  // The minimum of 60 wins over the maximum of 30 and over the incoming bound of 10.
  EXPECT_EQ(height_bound(10, row), 60);
}

}  // namespace
}  // namespace vorn::el::virtual_list

#include "vorn/src/view/el/virtual_rows.h"

namespace vorn::el::virtual_rows {
namespace {

TEST(RowSource, BuildsRowsOnDemandAndIsSharedWithTheElement) {
  auto source = Rc<RowSource>::make(RowSource{
      virtual_list::unique_row_keys({"c1", "c2", "c1"}), 40,
      make_callback<El(size_t)>([](size_t i) { return text("row " + std::to_string(i)); })});
  El list = group().h(300);
  // Stores a shared handle. Copying the element copies the handle, so both elements refer to one
  // source and its keys are not duplicated.
  list.rare.deref_mut().rows = source;
  const El node = list;
  EXPECT_TRUE(node.rare->rows.same(list.rare->rows));
  EXPECT_EQ(node.rare->rows->keys, (std::vector<std::string>{"c1", "c2", "c1#2"}));
  // The callback receives the row's index, not its key, and runs when a row is asked for.
  EXPECT_EQ((*node.rare->rows->build)(2).text->content, "row 2");
}

}  // namespace
}  // namespace vorn::el::virtual_rows

namespace vorn::el::virtual_rows {
namespace {

// Handler state that the on-demand builder looks up by its type.
struct Notes {
  std::string prefix;
};

// Both forms of a source answer the same three questions; the on-demand one reads the handler
// states when it builds.
TEST(RowSource, CountKeyAndBuildInBothForms) {
  RowSource held{{"a", "b", "c"}, 40, make_callback<El(size_t)>([](size_t i) { return text("held " + std::to_string(i)); })};
  // Has no key list. The count, the keys and the rows come from callbacks, so 10,000 rows need no
  // stored keys.
  RowSource on_demand;
  on_demand.count_rows = make_callback<size_t()>([] { return size_t{10000}; });
  on_demand.key_of = make_callback<std::string(size_t)>([](size_t i) { return "id" + std::to_string(i); });
  on_demand.build_with = make_callback<El(const states::States&, size_t)>(
      [](const states::States& s, size_t i) { return text(s.get<Notes>().prefix + std::to_string(i)); });

  Notes notes{"note "};
  const states::States states(notes);
  struct Case {
    const RowSource* source;
    size_t count;
    size_t row;
    std::string key, built;
  };
  // Both rows are the last valid index of their source, one below the count that the checks after
  // the loop ask for.
  for (const Case& c : {Case{&held, 3, 2, "c", "held 2"}, Case{&on_demand, 10000, 9999, "id9999", "note 9999"}}) {
    EXPECT_EQ(c.source->count(), c.count);
    EXPECT_EQ(c.source->key(c.row), c.key);
    EXPECT_EQ(c.source->build_row(states, c.row).text->content, c.built);
  }
  // An index equal to the count is already out of range and ends the process, with the index and
  // the count in the message.
  EXPECT_DEATH(held.key(3), "row 3 asked of a row source with 3 rows");
  EXPECT_DEATH(on_demand.key(10000), "row 10000 asked of a row source with 10000 rows");
}

TEST(RowSource, VirtualizeMarksEveryAncestorAndRowsKeepTheirRevision) {
  auto source = Rc<RowSource>::make(RowSource{{"a"}, 40, {}});
  El list = group().virtualize(40).virtual_rows(source, 7);
  EXPECT_EQ(list.rare->virtual_stack, 40.0f);
  EXPECT_EQ(list.rare->rows_revision, 7u);
  EXPECT_TRUE(list.rare->rows.same(source));
  // The list sits two levels down, so the flag has to pass through the inner group to reach the
  // outermost one. The list is moved in and must not be used afterwards.
  const El viewport = group().child(group().child(std::move(list)));
  EXPECT_TRUE(viewport.subtree_flag);
  EXPECT_FALSE(group().child(text("plain")).subtree_flag);
  // Without a revision argument the field stays empty, which keeps "not given" apart from revision
  // 0.
  EXPECT_FALSE(group().virtual_rows(source).rare->rows_revision.has_value());
}

}  // namespace
}  // namespace vorn::el::virtual_rows
