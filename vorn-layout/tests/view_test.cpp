#include <array>
#include <cmath>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "sys/layout_engine/common.h"
#include "vorn-layout/tests/tree_fixture.h"

namespace vorn_layout::view {
namespace {

using layout_engine::Dim;
using layout_engine::Display;
using layout_engine::FlexDirection;
using layout_engine::Position;
using store::LayoutStore;
using store::SlotId;
using style::CompactStyle;
using testing::Flat;
using testing::TNode;

CompactStyle styled(void (*change)(layout_engine::Style&)) {
  layout_engine::Style s = testing::flex_style();
  change(s);
  return CompactStyle::from_style(s);
}

const double* rect(const LayoutStore& st, SlotId s) { return st.slot(s).layout + 4; }

TEST(LayoutView, LeafWithoutMeasuredBitGetsNoNode) {
  LayoutStore st = LayoutStore::new_store();
  TNode root{.key = 1, .style = CompactStyle::engine_default(), .kids = {TNode{.key = 2, .style = CompactStyle::engine_default()}}};
  Flat f = testing::flatten(st, root);
  testing::CountingMeasure m;
  testing::lay_out(st, f.root, 100, 100, m);
  EXPECT_GT(m.calls_without_node, 0);
  EXPECT_EQ(m.calls, m.calls_without_node);
}

TEST(LayoutView, HiddenSubtreeGetsZeroLayoutsAndEmptyCaches) {
  LayoutStore st = LayoutStore::new_store();
  int content = 0;
  auto tree = [&](bool hidden) {
    TNode leaf{.key = 3, .style = CompactStyle::engine_default(), .measured = true, .content = &content};
    TNode mid{.key = 2, .style = styled([](layout_engine::Style& s) { s.width = Dim::points(40); }), .kids = {leaf}};
    if (hidden) mid.style = styled([](layout_engine::Style& s) { s.display = Display::None; s.width = Dim::points(40); });
    return TNode{.key = 1, .style = CompactStyle::engine_default(), .kids = {mid}};
  };
  testing::CountingMeasure m;
  m.sizes = {{0, 0}, {0, 0}, {30, 10}};
  Flat f = testing::flatten(st, tree(false));
  testing::lay_out(st, f.root, 100, 100, m);
  EXPECT_EQ(rect(st, f.slot[1])[2], 40.0f);
  EXPECT_TRUE(st.slot(f.slot[2]).cache.any_valid());
  Flat g = testing::flatten(st, tree(true));
  testing::lay_out(st, g.root, 100, 100, m);
  for (int i : {1, 2}) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rect(st, g.slot[i])[k], 0.0f);
  }
  EXPECT_FALSE(st.slot(g.slot[2]).cache.any_valid());
}

TEST(LayoutView, AbsolutePlacedInNearestPositionedAncestor) {
  auto build = [](uint8_t grandparent_position) {
    layout_engine::Style gp = testing::flex_style();
    gp.position = static_cast<Position>(grandparent_position);
    gp.padding.left = Dim::points(10);
    layout_engine::Style parent = testing::flex_style();
    parent.margin.left = Dim::points(30);
    layout_engine::Style abs = testing::flex_style();
    abs.position = Position::Absolute;
    abs.inset.left = Dim::points(5);
    abs.width = Dim::points(10);
    abs.height = Dim::points(10);
    layout_engine::Style root = testing::flex_style();
    root.padding.left = Dim::points(100);
    TNode a{.key = 4, .style = CompactStyle::from_style(abs)};
    TNode p{.key = 3, .style = CompactStyle::from_style(parent), .kids = {a}};
    TNode g{.key = 2, .style = CompactStyle::from_style(gp), .kids = {p}};
    return TNode{.key = 1, .style = CompactStyle::from_style(root), .kids = {g}};
  };
  for (auto [gp_position, expected_x] : {std::pair{1, 5.0f - 40.0f}, std::pair{0, 5.0f - 140.0f}}) {
    LayoutStore st = LayoutStore::new_store();
    Flat f = testing::flatten(st, build(static_cast<uint8_t>(gp_position)));
    testing::CountingMeasure m;
    testing::lay_out(st, f.root, 400, 100, m);
    // x is relative to the parent, which sits at 100 + 10 + 30 (or 10 + 30 inside a positioned grandparent).
    EXPECT_EQ(rect(st, f.slot[3])[0], expected_x) << "grandparent position " << gp_position;
  }
}

// A measured size that followed the parent's height is measured again when that height
// changes, even though the parent's width did not.
TEST(LayoutView, ParentHeightChangeReachesPercentageLimits) {
  int content = 0;
  layout_engine::Style root = testing::flex_style();
  root.align_items.keyword = layout_engine::AlignKeyword::FlexStart;
  root.height = Dim::percent(1.0f);
  layout_engine::Style child = testing::flex_style();
  child.max_height = Dim::percent(0.5f);
  TNode tree{.key = 1, .style = CompactStyle::from_style(root),
             .kids = {TNode{.key = 2, .style = CompactStyle::from_style(child),
                            .kids = {TNode{.key = 3, .style = CompactStyle::engine_default(), .measured = true, .content = &content}}}}};
  LayoutStore st = LayoutStore::new_store();
  Flat f = testing::flatten(st, tree);
  testing::CountingMeasure m;
  m.sizes = {{0, 0}, {0, 0}, {40, 300}};
  testing::lay_out(st, f.root, 200, 200, m);
  EXPECT_EQ(rect(st, f.slot[1])[3], 100.0f);
  testing::lay_out(st, f.root, 200, 800, m);
  EXPECT_EQ(rect(st, f.slot[1])[3], 300.0f);
}

// A stretched item whose keyword minimum height holds it taller than its line lays its children
// out in the line's height; a new line height reaches them though the item's own size stays.
TEST(LayoutView, StretchedItemWithKeywordMinimumFollowsItsLine) {
  int content[2] = {};
  layout_engine::Style root = testing::flex_style();
  root.height = Dim::percent(1.0f);
  layout_engine::Style item = testing::flex_style();
  item.min_height = Dim::max_content();
  layout_engine::Style half = testing::flex_style();
  half.height = Dim::percent(0.5f);
  layout_engine::Style top = testing::flex_style();
  top.align_self = layout_engine::ItemAlign{layout_engine::AlignKeyword::FlexStart};
  TNode tree{.key = 1, .style = CompactStyle::from_style(root),
             .kids = {TNode{.key = 2, .style = CompactStyle::from_style(item),
                            .kids = {TNode{.key = 3, .style = CompactStyle::from_style(top), .measured = true, .content = &content[0]},
                                     TNode{.key = 4, .style = CompactStyle::from_style(half), .measured = true, .content = &content[1]}}}}};
  LayoutStore st = LayoutStore::new_store();
  Flat f = testing::flatten(st, tree);
  testing::CountingMeasure m;
  m.sizes = {{0, 0}, {0, 0}, {10, 100}, {10, 4}};
  testing::lay_out(st, f.root, 200, 40, m);
  EXPECT_EQ(rect(st, f.slot[1])[3], 100.0f);
  EXPECT_EQ(rect(st, f.slot[3])[3], 20.0f);
  testing::lay_out(st, f.root, 200, 60, m);
  EXPECT_EQ(rect(st, f.slot[1])[3], 100.0f);
  EXPECT_EQ(rect(st, f.slot[3])[3], 30.0f);
}

// A row of columns of measured leaves.
TNode grid_tree(const std::vector<const void*>& contents, int columns, int rows, bool fixed_columns = false) {
  TNode root{.key = 1, .style = CompactStyle::engine_default()};
  uint64_t key = 10;
  size_t leaf = 0;
  for (int c = 0; c < columns; ++c) {
    TNode col{.key = key++, .style = styled([](layout_engine::Style& s) {
                s.flex_direction = FlexDirection::Column;
                s.flex_grow = 1.0f;
                s.padding.left = Dim::points(2);
              })};
    if (fixed_columns) col.style.set_width(Dim::points(80));
    for (int r = 0; r < rows; ++r)
      col.kids.push_back(TNode{.key = key++, .style = CompactStyle::engine_default(), .measured = true, .content = contents[leaf++]});
    root.kids.push_back(col);
  }
  return root;
}

// A chain of `levels` boxes, flattened deepest first without recursion (as deep as the test
// needs, whatever the test's own stack).
SlotId flatten_chain(LayoutStore& st, uint32_t levels) {
  st.begin_flatten();
  SlotId below = 0;
  for (uint32_t level = levels; level >= 1; --level) {
    size_t start = st.stack.size();
    if (level < levels) st.push_child(below);
    below = st.sync_node(level, level - 1, CompactStyle(), false, nullptr, false, start, level < levels).slot;
  }
  st.finish_flatten();
  return below;
}

// A chain one level deeper than a run takes is refused and left as it was; cut back to the
// limit, the same store lays it out.
// Requests a slot cannot tell apart are keyed alike; any other difference is kept.
TEST(LayoutView, SameQuestionMergesOnlyRequestsTheSlotAnswersAlike) {
  using layout_engine::AvailableSpace;
  using layout_engine::LayoutInput;
  using layout_engine::RequestedAxis;
  using layout_engine::RunMode;
  auto with = [](void (*change)(layout_engine::Style&)) {
    store::RetainedSlot slot;
    slot.style = styled(change);
    slot.child_info = 1;
    return slot;
  };
  store::RetainedSlot leaf;
  leaf.style = styled([](layout_engine::Style&) {});
  store::RetainedSlot row = with([](layout_engine::Style&) {});
  store::RetainedSlot column = with([](layout_engine::Style& s) { s.flex_direction = FlexDirection::Column; });
  store::RetainedSlot wrapping = with([](layout_engine::Style& s) { s.flex_wrap = layout_engine::FlexWrap::Wrap; });
  store::RetainedSlot keyword_min = with([](layout_engine::Style& s) { s.min_height = Dim::max_content(); });
  store::RetainedSlot block = with([](layout_engine::Style& s) { s.display = Display::Block; });
  store::RetainedSlot grid = with([](layout_engine::Style& s) { s.display = Display::Grid; });
  struct Case {
    const char* name;
    const store::RetainedSlot* slot;
    RunMode mode;
    bool axis_merged;
    bool height_dropped;
  };
  const Case cases[] = {
      {"leaf", &leaf, RunMode::ComputeSize, true, false},
      {"leaf laid out", &leaf, RunMode::PerformLayout, false, false},
      {"single-line row", &row, RunMode::ComputeSize, true, true},
      {"column", &column, RunMode::ComputeSize, false, false},
      {"wrapping row", &wrapping, RunMode::ComputeSize, true, false},
      {"row with a keyword minimum height", &keyword_min, RunMode::ComputeSize, false, false},
      {"block", &block, RunMode::ComputeSize, false, false},
      {"grid", &grid, RunMode::ComputeSize, false, false},
  };
  for (const Case& c : cases) {
    LayoutInput in;
    in.run_mode = c.mode;
    in.axis = RequestedAxis::Vertical;
    in.known.width = 50.0f;
    in.available = {AvailableSpace::definite(50.0f), AvailableSpace::definite(80.0f)};
    LayoutInput out = same_question(*c.slot, in);
    EXPECT_EQ(out.axis, c.axis_merged ? RequestedAxis::Both : RequestedAxis::Vertical) << c.name;
    EXPECT_EQ(out.available.height.kind,
              c.height_dropped ? AvailableSpace::Kind::MaxContent : AvailableSpace::Kind::Definite) << c.name;
    EXPECT_EQ(out.known.width, in.known.width) << c.name;
    // A height the row is given is its own, and stays in the key.
    in.known.height = 80.0f;
    EXPECT_EQ(same_question(*c.slot, in).available.height.kind, AvailableSpace::Kind::Definite) << c.name;
  }
}

TEST(LayoutView, TreeDeeperThanTheLimitIsRefused) {
  LayoutStore st = LayoutStore::new_store();
  testing::CountingMeasure m;
  using layout_engine::AvailableSpace;
  Size<AvailableSpace> space{AvailableSpace::definite(100.0f), AvailableSpace::definite(100.0f)};
  SlotId root = flatten_chain(st, kMaxLayoutDepth + 1);
  EXPECT_EQ(st.slot(root).height, kMaxLayoutDepth + 1);
  EXPECT_FALSE(compute_root(st, root, space, m));
  EXPECT_EQ(rect(st, root)[2], 0.0f);

  root = flatten_chain(st, kMaxLayoutDepth);
  EXPECT_EQ(st.slot(root).height, kMaxLayoutDepth);
  EXPECT_TRUE(compute_root(st, root, space, m));
  EXPECT_EQ(rect(st, root)[2], 100.0f);
}

// Text-like leaves: the width wraps to the space offered, the height grows with the lines and
// follows a given height.
class WrappingMeasure final : public layout_engine::MeasureFunction {
 public:
  explicit WrappingMeasure(bool ignores) : ignores_(ignores) {}
  layout_engine::Size<float> measure(std::optional<uint32_t> node, layout_engine::Size<std::optional<float>> known,
                                     layout_engine::Size<layout_engine::AvailableSpace> available) const override {
    ++calls;
    float natural = 30.0f + static_cast<float>(node.value_or(0) % 5) * 25.0f;
    float w = known.width.value_or(natural);
    if (!known.width && available.width.is_definite()) w = std::min(natural, std::max(static_cast<float>(available.width.value), 0.0f));
    if (!known.width && available.width.kind == layout_engine::AvailableSpace::Kind::MinContent) w = 20.0f;
    return {w, known.height.value_or(std::ceil(natural / std::max(w, 1.0f)) * 12.0f)};
  }
  bool width_ignores_height(std::optional<uint32_t>) const override { return ignores_; }
  mutable int calls = 0;

 private:
  bool ignores_;
};

// A leaf whose measured width ignores the height answers requests at a stretched height from
// its measurement without one: the same rectangles, fewer measurements. Leaves whose height
// limits or ratio make the height matter lay out as before.
TEST(LayoutView, LeafWidthIgnoringHeightIsMeasuredOnceForEveryHeight) {
  struct Case {
    const char* name;
    void (*leaf)(layout_engine::Style&);
    bool fewer;
  };
  const Case cases[] = {
      {"plain", [](layout_engine::Style&) {}, true},
      {"vertical padding", [](layout_engine::Style& s) { s.padding = {Dim::points(3), Dim::points(1), Dim::points(5), Dim::points(2)}; }, true},
      {"set width", [](layout_engine::Style& s) { s.width = Dim::points(44); }, false},
      {"min height", [](layout_engine::Style& s) { s.min_height = Dim::points(80); }, false},
      {"percent padding", [](layout_engine::Style& s) { s.padding.top = Dim::percent(0.1f); }, false},
      {"ratio", [](layout_engine::Style& s) { s.aspect_ratio = 2.0f; }, false},
  };
  for (const Case& c : cases) {
    layout_engine::Style leaf = testing::flex_style();
    leaf.flex_shrink = 1.0f;
    c.leaf(leaf);
    layout_engine::Style column = testing::flex_style();
    column.flex_direction = FlexDirection::Column;
    // A row holding a column of rows and leaves: the column is stretched, so its rows' heights
    // are definite and every row stretches its leaves to a height they were not measured at.
    auto tree = [&] {
      uint64_t key = 1;
      TNode root{.key = key++, .style = CompactStyle::from_style(testing::flex_style())};
      TNode col{.key = key++, .style = CompactStyle::from_style(column)};
      for (int r = 0; r < 3; ++r) {
        TNode row{.key = key++, .style = CompactStyle::from_style(testing::flex_style())};
        for (int l = 0; l < 4; ++l)
          row.kids.push_back(TNode{.key = key++, .style = CompactStyle::from_style(leaf), .measured = true});
        col.kids.push_back(std::move(row));
        // Leaves of the column itself are asked their widths at their heights.
        col.kids.push_back(TNode{.key = key++, .style = CompactStyle::from_style(leaf), .measured = true});
      }
      root.kids.push_back(std::move(col));
      return root;
    };
    std::vector<std::array<double, 4>> rects[2];
    int calls[2] = {0, 0};
    for (int ignores = 0; ignores < 2; ++ignores) {
      LayoutStore st = LayoutStore::new_store();
      Flat f = testing::flatten(st, tree());
      WrappingMeasure m(ignores == 1);
      testing::lay_out(st, f.root, 150, 400, m);
      calls[ignores] = m.calls;
      for (SlotId s : f.slot) rects[ignores].push_back({rect(st, s)[0], rect(st, s)[1], rect(st, s)[2], rect(st, s)[3]});
      // Asked directly at a height, in both sizing modes and under each width constraint.
      LayoutStoreView view(st, m);
      for (auto sizing : {layout_engine::SizingMode::Inherent, layout_engine::SizingMode::Content}) {
        for (auto width : {AvailableSpace::max_content(), AvailableSpace::min_content(), AvailableSpace::definite(40)}) {
          LayoutInput in = layout_engine::detail::size_request({std::nullopt, 57.0f}, {150.0f, 300.0f},
                                                               {width, AvailableSpace::definite(57.0f)},
                                                               layout_engine::RequestedAxis::Horizontal, sizing);
          Size<double> size = view.compute_child_layout(f.slot[3], in).size;
          rects[ignores].push_back({size.width, size.height, 0.0f, 0.0f});
        }
      }
    }
    EXPECT_EQ(rects[0], rects[1]) << c.name;
    if (c.fewer) EXPECT_LT(calls[1], calls[0]) << c.name;
    else EXPECT_LE(calls[1], calls[0]) << c.name;
  }
}

// A row sized at a width and then laid out at that width and the height it found places its
// items from what the sizing found, asking them nothing (a leaf's final layout is its box),
// where nothing the height changes reaches the items; otherwise it runs again. Either way its items' boxes are
// those of a row laid out without a sizing before.
TEST(LayoutView, FinalLayoutAtTheSizedHeightPlacesFromTheSizing) {
  using layout_engine::Style;
  struct Case {
    const char* name;
    void (*row)(Style&);
    void (*item)(Style&);
    bool width_ignores_height;
    bool item_is_column;  // the third item is a column of two leaves
    bool sized_again;     // sized at another width in between
    bool placed_from_sizing;
  };
  auto none = [](Style&) {};
  const Case cases[] = {
      {"plain", none, none, true, false, false, true},
      {"padding and gaps",
       [](Style& s) {
         s.padding = {Dim::points(3), Dim::points(1.5f), Dim::points(5), Dim::points(2.25f)};
         s.column_gap = Dim::points(4);
       },
       [](Style& s) { s.padding.top = Dim::points(2); }, true, false, false, true},
      // The line is 38 high, and 38 + 33.3 - 33.3 is not 38 in single precision: the height found
      // less the padding is not the line's height, so the row runs again.
      {"padding that does not round-trip",
       [](Style& s) { s.padding.bottom = Dim::points(33.3f); },
       [](Style& s) { s.padding.top = Dim::points(2); }, true, false, false, false},
      {"growing items", none, [](Style& s) { s.flex_grow = 1; }, true, false, false, true},
      {"centred items", [](Style& s) { s.align_items = {layout_engine::AlignKeyword::Center}; }, none, true, false, false, false},
      {"percentage minimum height", none, [](Style& s) { s.min_height = Dim::percent(0.5f); }, true, false, false, false},
      {"width follows the height", none, none, false, false, false, false},
      {"container item", none, none, true, true, false, false},
      {"wrapping", [](Style& s) { s.flex_wrap = layout_engine::FlexWrap::Wrap; }, none, true, false, false, false},
      {"sized again at another width", none, none, true, false, true, false},
  };
  for (const Case& c : cases) {
    Style row = testing::flex_style();
    c.row(row);
    Style leaf = testing::flex_style();
    leaf.flex_shrink = 1.0f;
    c.item(leaf);
    Style column = testing::flex_style();
    column.flex_direction = FlexDirection::Column;
    TNode root{.key = 1, .style = CompactStyle::from_style(row)};
    for (uint64_t k = 2; k < 6; ++k) {
      if (c.item_is_column && k == 4) {
        TNode col{.key = k, .style = CompactStyle::from_style(column)};
        col.kids.push_back(TNode{.key = 10, .style = CompactStyle::from_style(leaf), .measured = true});
        col.kids.push_back(TNode{.key = 11, .style = CompactStyle::from_style(leaf), .measured = true});
        root.kids.push_back(std::move(col));
        continue;
      }
      root.kids.push_back(TNode{.key = k, .style = CompactStyle::from_style(leaf), .measured = true});
    }
    const float width = 150.0f;
    auto sizing = [](float w) {
      return layout_engine::detail::size_request({w, std::nullopt}, {}, {AvailableSpace::definite(w), AvailableSpace::max_content()},
                                                 layout_engine::RequestedAxis::Vertical);
    };
    auto final_layout = [](float w, float h) {
      return layout_engine::detail::perform_request({w, h}, {}, {AvailableSpace::definite(w), AvailableSpace::definite(h)});
    };
    auto boxes = [](const LayoutStore& st, const Flat& f) {
      std::vector<float> out;
      for (SlotId s : f.slot) out.insert(out.end(), rect(st, s), rect(st, s) + 4);
      return out;
    };
    LayoutStore sized = LayoutStore::new_store();
    Flat f = testing::flatten(sized, root);
    WrappingMeasure m(c.width_ignores_height);
    LayoutStoreView view(sized, m);
    float height = view.compute_child_layout(f.root, sizing(width)).size.height;
    if (c.sized_again) view.compute_child_layout(f.root, sizing(width + 40.0f));
    uint64_t before = view.requests();
    view.compute_child_layout(f.root, final_layout(width, height));
    uint64_t asked = view.requests() - before;

    LayoutStore fresh = LayoutStore::new_store();
    Flat g = testing::flatten(fresh, root);
    WrappingMeasure fresh_measure(c.width_ignores_height);
    LayoutStoreView fresh_view(fresh, fresh_measure);
    fresh_view.compute_child_layout(g.root, final_layout(width, height));
    EXPECT_EQ(boxes(sized, f), boxes(fresh, g)) << c.name;
    // The row's own request and a column item's final layout: leaves are placed at their boxes
    // without being asked.
    uint64_t final_layouts = 1 + (c.item_is_column ? 1 : 0);
    if (c.placed_from_sizing) EXPECT_EQ(asked, final_layouts) << c.name;
    else EXPECT_GT(asked, final_layouts) << c.name;
  }
}

// A row's later runs of one layout take its items' content widths from its first, where the
// item alone decides them (no percentages, ratio or keyword sizes, asked with its height open):
// sized at a width after its content widths were asked, the row asks each item only its height.
// Either way the answer is a fresh store's.
TEST(LayoutView, RowsLaterRunsTakeTheirItemsContentWidthsFromTheFirst) {
  using layout_engine::Style;
  struct Case {
    const char* name;
    void (*item)(Style&);
    bool kept;
  };
  const Case cases[] = {
      {"plain", [](Style&) {}, true},
      {"padding and limits",
       [](Style& s) {
         s.padding.left = Dim::points(3);
         s.max_width = Dim::points(60);
       },
       true},
      // Wide enough that the row shrinks them, which reads their minimums.
      {"percentage width", [](Style& s) { s.width = Dim::percent(0.4f); }, false},
      {"percentage padding", [](Style& s) { s.padding.left = Dim::percent(0.05f); }, false},
      {"ratio", [](Style& s) { s.aspect_ratio = 2.0f; }, false},
      {"keyword width", [](Style& s) { s.width = Dim::fit_content_available(); }, false},
  };
  for (const Case& c : cases) {
    Style leaf = testing::flex_style();
    leaf.flex_shrink = 1.0f;
    c.item(leaf);
    TNode root{.key = 1, .style = CompactStyle::from_style(testing::flex_style())};
    for (uint64_t k = 2; k < 6; ++k)
      root.kids.push_back(TNode{.key = k, .style = CompactStyle::from_style(leaf), .measured = true});
    const LayoutInput widest = layout_engine::detail::size_request(
        {}, {}, {AvailableSpace::max_content(), AvailableSpace::max_content()}, layout_engine::RequestedAxis::Horizontal);
    const LayoutInput at_width = layout_engine::detail::size_request(
        {120.0f, std::nullopt}, {}, {AvailableSpace::definite(120.0f), AvailableSpace::max_content()},
        layout_engine::RequestedAxis::Vertical);
    LayoutStore st = LayoutStore::new_store();
    Flat f = testing::flatten(st, root);
    WrappingMeasure m(true);
    LayoutStoreView view(st, m);
    view.compute_child_layout(f.root, widest);
    uint64_t before = view.requests();
    float height = view.compute_child_layout(f.root, at_width).size.height;
    uint64_t asked = view.requests() - before;

    LayoutStore fresh = LayoutStore::new_store();
    Flat g = testing::flatten(fresh, root);
    WrappingMeasure fresh_measure(true);
    LayoutStoreView fresh_view(fresh, fresh_measure);
    EXPECT_EQ(height, fresh_view.compute_child_layout(g.root, at_width).size.height) << c.name;
    // The row's own request and each item's height; without the kept widths, the content widths
    // it needs again as well.
    if (c.kept) EXPECT_EQ(asked, 1u + 4u) << c.name;
    else EXPECT_GT(asked, 1u + 4u) << c.name;
  }
}

// An item whose own width is its flex basis keeps that width as its hypothetical size whatever
// its automatic minimum (its min-content width, never above that width), so the row measures
// its content only where the item flexes: a row with room to spare or items that cannot flex
// asks nothing, a shrinking row holds its items at their minimum. A maximum width makes the
// hypothetical size depend on the minimum, which is then asked up front.
TEST(LayoutView, AutomaticMinimumIsAskedOnlyWhereTheItemFlexes) {
  struct Case {
    const char* name;
    float row_width;
    float grow, shrink;
    std::optional<float> max_width;
    float item_width;
    int measured;
  };
  // Four items 40 wide whose min-content width is 20.
  const Case cases[] = {
      {"room to spare", 200, 0, 1, std::nullopt, 40, 0},
      {"too narrow, cannot shrink", 60, 0, 0, std::nullopt, 40, 0},
      {"growing", 200, 1, 1, std::nullopt, 50, 4},
      {"shrinking above the minimum", 120, 0, 1, std::nullopt, 30, 4},
      {"shrinking to the minimum", 60, 0, 1, std::nullopt, 20, 4},
      {"a maximum below the minimum", 200, 0, 1, 10.0f, 10, 4},
  };
  for (const Case& c : cases) {
    layout_engine::Style leaf = testing::flex_style();
    leaf.width = Dim::points(40);
    leaf.flex_grow = c.grow;
    leaf.flex_shrink = c.shrink;
    if (c.max_width) leaf.max_width = Dim::points(*c.max_width);
    layout_engine::Style row = testing::flex_style();
    row.height = Dim::points(30);
    TNode root{.key = 1, .style = CompactStyle::from_style(row)};
    for (uint64_t k = 2; k < 6; ++k)
      root.kids.push_back(TNode{.key = k, .style = CompactStyle::from_style(leaf), .measured = true});
    LayoutStore st = LayoutStore::new_store();
    Flat f = testing::flatten(st, root);
    WrappingMeasure m(true);
    testing::lay_out(st, f.root, c.row_width, 100, m);
    for (size_t i = 1; i < f.slot.size(); ++i) EXPECT_EQ(rect(st, f.slot[i])[2], c.item_width) << c.name;
    EXPECT_EQ(m.calls, c.measured) << c.name;
  }
}

// A row asked only for its width (a column finding its own content widths) stops there: its
// leaves are measured for their two content widths and their height at the width they take,
// never at the width a content-sized pass above them tried.
TEST(LayoutView, RowAskedForItsWidthAsksNoHeights) {
  layout_engine::Style leaf = testing::flex_style();
  leaf.flex_shrink = 1.0f;
  layout_engine::Style column = testing::flex_style();
  column.flex_direction = FlexDirection::Column;
  uint64_t key = 1;
  TNode root{.key = key++, .style = CompactStyle::from_style(testing::flex_style())};
  int leaves = 0;
  for (int c = 0; c < 3; ++c) {
    TNode col{.key = key++, .style = CompactStyle::from_style(column)};
    for (int r = 0; r < 2; ++r) {
      TNode row{.key = key++, .style = CompactStyle::from_style(testing::flex_style())};
      for (int l = 0; l < 5; ++l, ++leaves)
        row.kids.push_back(TNode{.key = key++, .style = CompactStyle::from_style(leaf), .measured = true});
      col.kids.push_back(std::move(row));
    }
    root.kids.push_back(std::move(col));
  }
  LayoutStore st = LayoutStore::new_store();
  Flat f = testing::flatten(st, root);
  WrappingMeasure m(true);
  // Narrower than the columns' content: every row shrinks its leaves.
  testing::lay_out(st, f.root, 300, 400, m);
  EXPECT_EQ(m.calls, 3 * leaves);
}

// A row asked for its width under one content constraint keeps its width under the other, which
// the same walk over its items found, where nothing else follows the constraint; whichever way
// it is asked, each answer is the one a fresh store gives.
TEST(LayoutView, RowKeepsTheOtherContentWidthFromTheSameWalk) {
  using layout_engine::Style;
  struct Case {
    const char* name;
    void (*row)(Style&);
    void (*item)(Style&);
    bool kept;
  };
  const Case cases[] = {
      {"plain", [](Style&) {}, [](Style&) {}, true},
      {"wrapping", [](Style& s) { s.flex_wrap = layout_engine::FlexWrap::Wrap; }, [](Style&) {}, true},
      {"padding and limits",
       [](Style& s) {
         s.padding.left = Dim::points(7);
         s.min_width = Dim::points(90);
         s.max_width = Dim::points(200);
       },
       [](Style&) {}, true},
      {"fixed bases", [](Style&) {}, [](Style& s) { s.flex_basis = Dim::points(50); }, true},
      {"keyword item widths", [](Style&) {}, [](Style& s) { s.width = Dim::fit_content_available(); }, false},
      {"percentage item widths", [](Style&) {}, [](Style& s) { s.width = Dim::percent(0.3f); }, false},
  };
  auto request = [](AvailableSpace constraint) {
    return layout_engine::detail::size_request({}, {}, {constraint, AvailableSpace::max_content()},
                                                layout_engine::RequestedAxis::Horizontal);
  };
  const AvailableSpace constraints[] = {AvailableSpace::max_content(), AvailableSpace::min_content()};
  for (const Case& c : cases) {
    layout_engine::Style row = testing::flex_style();
    c.row(row);
    layout_engine::Style leaf = testing::flex_style();
    leaf.flex_shrink = 1.0f;
    c.item(leaf);
    TNode root{.key = 1, .style = CompactStyle::from_style(row)};
    for (uint64_t k = 2; k < 6; ++k)
      root.kids.push_back(TNode{.key = k, .style = CompactStyle::from_style(leaf), .measured = true});
    auto width_in_fresh_store = [&](AvailableSpace constraint) {
      LayoutStore st = LayoutStore::new_store();
      Flat f = testing::flatten(st, root);
      WrappingMeasure m(true);
      LayoutStoreView view(st, m);
      return view.compute_child_layout(f.root, request(constraint)).size.width;
    };
    for (int first = 0; first < 2; ++first) {
      LayoutStore st = LayoutStore::new_store();
      Flat f = testing::flatten(st, root);
      WrappingMeasure m(true);
      LayoutStoreView view(st, m);
      AvailableSpace asked = constraints[first], other = constraints[1 - first];
      EXPECT_EQ(view.compute_child_layout(f.root, request(asked)).size.width, width_in_fresh_store(asked)) << c.name;
      std::optional<LayoutOutput> kept = view.cache_get(f.root, same_question(st.slot(f.root), request(other)));
      EXPECT_EQ(kept.has_value(), c.kept) << c.name << ", asked first " << first;
      if (kept) {
        EXPECT_EQ(kept->size.width, width_in_fresh_store(other)) << c.name << ", asked first " << first;
      }
      EXPECT_EQ(view.compute_child_layout(f.root, request(other)).size.width, width_in_fresh_store(other)) << c.name;
    }
  }
}

// Alike leaves under parents of different widths, laid out in turn: each resolves its
// percentages against its own parent, though the view resolves a run of alike leaves once.
// The leaves' own sizes decide their boxes (no width, a row that does not stretch them).
TEST(LayoutView, AlikeLeavesResolvePercentagesAgainstTheirOwnParents) {
  LayoutStore st = LayoutStore::new_store();
  CompactStyle leaf = styled([](layout_engine::Style& s) {
    s.padding.left = Dim::percent(0.1f);
    s.min_height = Dim::percent(0.25f);
  });
  constexpr std::array<float, 3> kParents = {200.0f, 100.0f, 200.0f};
  std::array<int, 3> content{};
  uint64_t key = 2;
  TNode root{.key = 1, .style = CompactStyle::engine_default()};
  for (size_t i = 0; i < kParents.size(); ++i) {
    layout_engine::Style box = testing::flex_style();
    box.width = Dim::points(kParents[i]);
    box.height = Dim::points(kParents[i]);
    box.align_items = {layout_engine::AlignKeyword::Start};
    TNode parent{.key = key++, .style = CompactStyle::from_style(box)};
    parent.kids.push_back(TNode{.key = key++, .style = leaf, .measured = true, .content = &content[i]});
    root.kids.push_back(std::move(parent));
  }
  Flat f = testing::flatten(st, root);
  testing::CountingMeasure m;
  testing::lay_out(st, f.root, 600, 300, m);
  for (size_t i = 0; i < kParents.size(); ++i) {
    const double* layout = st.slot(f.slot[2 + 2 * i]).layout;
    EXPECT_EQ(layout[0], kParents[i] * 0.1f) << "leaf " << i;
    EXPECT_EQ(layout[6], kParents[i] * 0.1f) << "leaf " << i;
    EXPECT_EQ(layout[7], kParents[i] * 0.25f) << "leaf " << i;
  }
}

TEST(LayoutView, SecondIdenticalLayoutMeasuresNothing) {
  std::vector<int> ids(12);
  std::vector<const void*> contents;
  for (int& i : ids) contents.push_back(&i);
  LayoutStore st = LayoutStore::new_store();
  testing::CountingMeasure m;
  m.sizes.assign(20, {15, 8});
  Flat f = testing::flatten(st, grid_tree(contents, 3, 4));
  testing::lay_out(st, f.root, 300, 200, m);
  EXPECT_GT(m.calls, 0);
  std::vector<float> before;
  for (SlotId s : f.slot) before.insert(before.end(), rect(st, s), rect(st, s) + 4);
  m.calls = 0;
  Flat g = testing::flatten(st, grid_tree(contents, 3, 4));
  testing::lay_out(st, g.root, 300, 200, m);
  EXPECT_EQ(m.calls, 0);
  std::vector<float> after;
  for (SlotId s : g.slot) after.insert(after.end(), rect(st, s), rect(st, s) + 4);
  EXPECT_EQ(before, after);
}

TEST(LayoutView, RestyledLeafRecomputesOnlyItsChain) {
  std::vector<int> ids(12);
  std::vector<const void*> contents;
  for (int& i : ids) contents.push_back(&i);
  LayoutStore st = LayoutStore::new_store();
  testing::CountingMeasure m;
  m.sizes.assign(20, {15, 8});
  Flat f = testing::flatten(st, grid_tree(contents, 3, 4, true));
  testing::lay_out(st, f.root, 300, 200, m);
  // Node indices: 0 root, 1 column, 2..5 its leaves, 6 column, 7..10, 11 column, 12..15.
  int fresh = 0;
  contents[4] = &fresh;  // leaf 7 (first leaf of the second column) has new content
  m.sizes[7] = {12, 8};  // narrower text in a stretched leaf: no other box moves
  m.calls = 0;
  m.calls_by_node.assign(20, 0);
  Flat g = testing::flatten(st, grid_tree(contents, 3, 4, true));
  EXPECT_EQ(g.changed[7], true);
  EXPECT_EQ(g.changed[6], true);
  EXPECT_EQ(g.changed[0], true);
  EXPECT_EQ(g.changed[1], false);
  EXPECT_EQ(g.changed[12], false);
  testing::lay_out(st, g.root, 300, 200, m);
  for (size_t node = 0; node < m.calls_by_node.size(); ++node) {
    if (node != 7) {
      EXPECT_EQ(m.calls_by_node[node], 0) << "node " << node;
    }
  }
  EXPECT_GT(m.calls_by_node[7], 0);
}

// A restyle between two runs of one solve (as aspect fitting does) clears the chain up to the
// root and the second run matches a fresh layout.
TEST(LayoutView, RestyleBetweenRunsMatchesFreshLayout) {
  std::vector<int> ids(12);
  std::vector<const void*> contents;
  for (int& i : ids) contents.push_back(&i);
  testing::CountingMeasure m;
  m.sizes.assign(20, {15, 8});
  LayoutStore st = LayoutStore::new_store();
  TNode tree = grid_tree(contents, 3, 4);
  Flat f = testing::flatten(st, tree);
  testing::lay_out(st, f.root, 300, 200, m);
  CompactStyle fitted = tree.kids[1].kids[0].style;
  fitted.set_width(Dim::points(120));
  fitted.set_height(Dim::points(60));
  SlotId ancestors[] = {f.slot[6], f.slot[0]};
  st.set_style_and_mark_ancestors(f.slot[7], fitted, ancestors);
  EXPECT_FALSE(st.slot(f.slot[6]).cache.any_valid());
  EXPECT_FALSE(st.slot(f.slot[0]).cache.any_valid());
  EXPECT_TRUE(st.slot(f.slot[1]).cache.any_valid());
  testing::lay_out(st, f.root, 300, 200, m);

  tree.kids[1].kids[0].style = fitted;
  LayoutStore fresh = LayoutStore::new_store();
  Flat g = testing::flatten(fresh, tree);
  testing::lay_out(fresh, g.root, 300, 200, m);
  for (size_t i = 0; i < f.slot.size(); ++i)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rect(st, f.slot[i])[k], rect(fresh, g.slot[i])[k]) << "node " << i;
}

// Flattens `root` into `incremental` and lays it out, expecting every node's rectangle to be the
// one a fresh store gives; then clears the marks as a commit does.
void lay_out_as_fresh(LayoutStore& incremental, const TNode& root, float w, float h,
                      const layout_engine::MeasureFunction& m) {
  Flat fi = testing::flatten(incremental, root);
  testing::lay_out(incremental, fi.root, w, h, m);
  LayoutStore scratch = LayoutStore::new_store();
  Flat fs = testing::flatten(scratch, root);
  testing::lay_out(scratch, fs.root, w, h, m);
  for (size_t i = 0; i < fi.slot.size(); ++i)
    for (int k = 0; k < 4; ++k) ASSERT_EQ(rect(incremental, fi.slot[i])[k], rect(scratch, fs.slot[i])[k]) << "node " << i;
  SlotId r = fi.root;
  incremental.compact_with_root(r, [](uint32_t, SlotId) {});
}

// Random restyles laid out incrementally give the same rectangles as a fresh store.
void check_incremental_matches_from_scratch(std::mt19937& rng, const std::function<CompactStyle(bool leaf)>& random_style) {
  std::vector<int> content(40);
  TNode root{.key = 1, .style = random_style(false)};
  uint64_t key = 2;
  for (int c = 0; c < 4; ++c) {
    TNode col{.key = key++, .style = random_style(false)};
    for (int r = 0; r < 5; ++r)
      col.kids.push_back(TNode{.key = key++, .style = random_style(true), .measured = true, .content = &content[key]});
    root.kids.push_back(col);
  }
  testing::CountingMeasure m;
  m.sizes.resize(40);
  for (size_t i = 0; i < m.sizes.size(); ++i) m.sizes[i] = {static_cast<float>(5 + i % 7 * 6), static_cast<float>(4 + i % 5 * 3)};

  LayoutStore incremental = LayoutStore::new_store();
  for (int round = 0; round < 30; ++round) {
    std::uniform_int_distribution<int> pick_col(0, 3), pick_row(0, 4);
    TNode& col = root.kids[static_cast<size_t>(pick_col(rng))];
    if (round % 3 == 0) col.style = random_style(false);
    else col.kids[static_cast<size_t>(pick_row(rng))].style = random_style(true);
    if (round % 7 == 0) root.style = random_style(false);
    ASSERT_NO_FATAL_FAILURE(lay_out_as_fresh(incremental, root, 320, 240, m)) << "round " << round;
  }
}

TEST(LayoutView, IncrementalMatchesFromScratch) {
  std::mt19937 rng(7);
  check_incremental_matches_from_scratch(rng, [&](bool leaf) {
    layout_engine::Style s = testing::flex_style();
    std::uniform_int_distribution<int> pick(0, 5);
    s.flex_direction = static_cast<FlexDirection>(pick(rng) % 4);
    if (pick(rng) < 2) s.width = Dim::points(static_cast<float>(10 + pick(rng) * 13));
    if (pick(rng) < 2) s.height = Dim::percent(0.5f);
    if (pick(rng) < 2) s.flex_grow = static_cast<float>(pick(rng) % 3);
    if (pick(rng) < 2) s.padding.top = Dim::points(static_cast<float>(pick(rng)));
    if (!leaf && pick(rng) == 0) s.flex_wrap = layout_engine::FlexWrap::Wrap;
    if (pick(rng) == 0) s.margin.left = Dim::points(3);
    return CompactStyle::from_style(s);
  });
}

// The same over trees mixing flex, block (with collapsing margins), flow-root and grid containers.
TEST(LayoutView, IncrementalMatchesFromScratchMixedDisplays) {
  using layout_engine::TrackSize;
  std::mt19937 rng(11);
  check_incremental_matches_from_scratch(rng, [&](bool leaf) {
    layout_engine::Style s = testing::flex_style();
    std::uniform_int_distribution<int> pick(0, 5);
    constexpr Display kDisplays[] = {Display::Flex, Display::Block, Display::Block, Display::FlowRoot, Display::Grid};
    s.display = kDisplays[pick(rng) % 5];
    if (s.display == Display::Grid) {
      const TrackSize tracks[] = {{Dim::auto_(), Dim::fr(1)}, {Dim::points(40), Dim::points(40)},
                                  {Dim::min_content(), Dim::min_content()}, {Dim::auto_(), Dim::auto_()},
                                  {Dim::percent(0.25f), Dim::percent(0.25f)}};
      for (int i = pick(rng) % 3 + 1; i > 0; --i) s.grid_template_columns.push_back(tracks[pick(rng) % 5]);
      if (pick(rng) < 2) s.grid_template_rows.push_back(tracks[pick(rng) % 5]);
      if (pick(rng) == 0) s.grid_auto_flow = layout_engine::GridAutoFlow::RowDense;
      s.column_gap = Dim::points(static_cast<float>(pick(rng)));
    }
    if (leaf && pick(rng) == 0) s.grid_column.end = {layout_engine::GridLineKind::Span, 2, ""};
    if (pick(rng) < 2) s.width = Dim::points(static_cast<float>(10 + pick(rng) * 13));
    if (pick(rng) < 2) s.height = Dim::percent(0.5f);
    if (pick(rng) < 2) s.flex_grow = static_cast<float>(pick(rng) % 3);
    if (pick(rng) < 2) s.padding.top = Dim::points(static_cast<float>(pick(rng)));
    if (pick(rng) < 2) s.margin.top = Dim::points(static_cast<float>(pick(rng) * 4 - 6));
    if (pick(rng) < 2) s.margin.bottom = Dim::points(static_cast<float>(pick(rng) * 3));
    if (pick(rng) == 0) s.margin.left = Dim::points(3);
    return CompactStyle::from_style(s);
  });
}

// The same with sizes, limits and flex bases given by the content's keywords.
TEST(LayoutView, IncrementalMatchesFromScratchIntrinsicSizes) {
  std::mt19937 rng(13);
  check_incremental_matches_from_scratch(rng, [&](bool leaf) {
    layout_engine::Style s = testing::flex_style();
    std::uniform_int_distribution<int> pick(0, 5);
    const Dim keywords[] = {Dim::min_content(), Dim::max_content(), Dim::fit_content_available(), Dim::auto_(),
                            Dim::points(40), Dim::auto_()};
    if (!leaf) {
      s.display = pick(rng) == 0 ? Display::Block : Display::Flex;
      s.flex_direction = static_cast<FlexDirection>(pick(rng) % 2);
      if (pick(rng) < 3) s.flex_wrap = layout_engine::FlexWrap::Wrap;
    }
    s.width = keywords[pick(rng)];
    if (pick(rng) < 2) s.min_width = keywords[pick(rng)];
    if (pick(rng) < 2) s.max_width = keywords[pick(rng)];
    if (pick(rng) == 0) s.height = Dim::points(20);
    if (pick(rng) == 0) s.min_height = keywords[pick(rng) % 3];
    if (pick(rng) < 2) s.flex_basis = keywords[pick(rng)];
    if (pick(rng) < 2) s.flex_grow = 1;
    return CompactStyle::from_style(s);
  });
}

// A wide container whose final layout stands while only its children's insides change: random
// restyles of the items in a column of rows, of the rows and of the column, laid out
// incrementally, give the rectangles of a fresh store. A row whose answers change moves the rows
// after it (or, aligned otherwise than at the start, all of them); a row restyled without a
// change in its answers (a margin, its own alignment) moves too.
TEST(LayoutView, WideContainerIncrementalMatchesFromScratch) {
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> pick(0, 5);
  const auto item_style = [&] {
    layout_engine::Style s = testing::flex_style();
    if (pick(rng) < 3) s.width = Dim::points(static_cast<float>(4 + pick(rng) * 3));
    if (pick(rng) < 2) s.height = pick(rng) < 2 ? Dim::percent(0.5f) : Dim::points(static_cast<float>(3 + pick(rng)));
    if (pick(rng) < 2) s.flex_grow = static_cast<float>(pick(rng) % 2);
    if (pick(rng) == 0) s.margin.left = Dim::points(2);
    return CompactStyle::from_style(s);
  };
  const auto row_style = [&] {
    layout_engine::Style s = testing::flex_style();
    if (pick(rng) < 3) s.height = Dim::points(static_cast<float>(6 + pick(rng)));
    if (pick(rng) < 2) s.margin.top = Dim::points(static_cast<float>(pick(rng)));
    if (pick(rng) == 0) s.align_self = layout_engine::ItemAlign{layout_engine::AlignKeyword::Center};
    if (pick(rng) == 0) s.flex_grow = 1;
    if (pick(rng) == 0) s.width = Dim::percent(0.5f);
    return CompactStyle::from_style(s);
  };
  const auto column_style = [&] {
    layout_engine::Style s = testing::flex_style();
    s.flex_direction = FlexDirection::Column;
    constexpr layout_engine::ContentKeyword kJustify[] = {
        layout_engine::ContentKeyword::Normal, layout_engine::ContentKeyword::Center,
        layout_engine::ContentKeyword::End, layout_engine::ContentKeyword::SpaceBetween};
    s.justify_content.keyword = kJustify[pick(rng) % 4];
    if (pick(rng) < 2) s.align_items.keyword = layout_engine::AlignKeyword::Center;
    if (pick(rng) == 0) s.flex_wrap = layout_engine::FlexWrap::Wrap;
    return CompactStyle::from_style(s);
  };

  constexpr int kRows = 24, kItems = 3;
  std::vector<int> content(2 * kRows * kItems);
  TNode root{.key = 1, .style = column_style()};
  uint64_t key = 2;
  for (int r = 0; r < kRows; ++r) {
    TNode row{.key = key++, .style = row_style()};
    for (int c = 0; c < kItems; ++c)
      row.kids.push_back(TNode{.key = key++, .style = item_style(), .measured = true,
                               .content = &content[static_cast<size_t>(r * kItems + c)]});
    root.kids.push_back(row);
  }
  testing::CountingMeasure m;
  m.sizes.resize(key);
  for (size_t i = 0; i < m.sizes.size(); ++i) m.sizes[i] = {static_cast<float>(3 + i % 5 * 2), static_cast<float>(2 + i % 3 * 2)};

  LayoutStore incremental = LayoutStore::new_store();
  std::uniform_int_distribution<int> pick_row(0, kRows - 1), pick_item(0, kItems - 1);
  for (int round = 0; round < 60; ++round) {
    TNode& row = root.kids[static_cast<size_t>(pick_row(rng))];
    TNode& item = row.kids[static_cast<size_t>(pick_item(rng))];
    if (round % 4 == 1) row.style = row_style();
    else if (round % 5 == 2) item.content = &content[static_cast<size_t>(kRows * kItems + pick_row(rng))];
    else if (round > 0) item.style = item_style();
    if (round % 9 == 8) root.style = column_style();
    ASSERT_NO_FATAL_FAILURE(lay_out_as_fresh(incremental, root, 120, 300, m)) << "round " << round;
  }
}

// A second identical layout of a mixed tree hits the caches all the way down.
TEST(LayoutView, SecondIdenticalMixedLayoutMeasuresNothing) {
  std::vector<int> ids(12);
  std::vector<const void*> contents;
  for (int& i : ids) contents.push_back(&i);
  auto build = [&] {
    TNode root = grid_tree(contents, 3, 4);
    layout_engine::Style grid = testing::flex_style();
    grid.display = Display::Grid;
    grid.grid_template_columns = {{Dim::auto_(), Dim::fr(1)}, {Dim::min_content(), Dim::min_content()}};
    root.style = CompactStyle::from_style(grid);
    layout_engine::Style block = testing::flex_style();
    block.display = Display::Block;
    block.margin.top = Dim::points(6);
    root.kids[0].style = CompactStyle::from_style(block);
    for (TNode& leaf : root.kids[0].kids) leaf.style = CompactStyle::from_style(block);
    return root;
  };
  LayoutStore st = LayoutStore::new_store();
  testing::CountingMeasure m;
  m.sizes.assign(20, {15, 8});
  Flat f = testing::flatten(st, build());
  testing::lay_out(st, f.root, 300, 200, m);
  EXPECT_GT(m.calls, 0);
  std::vector<float> before;
  for (SlotId s : f.slot) before.insert(before.end(), rect(st, s), rect(st, s) + 4);
  m.calls = 0;
  Flat g = testing::flatten(st, build());
  testing::lay_out(st, g.root, 300, 200, m);
  EXPECT_EQ(m.calls, 0);
  std::vector<float> after;
  for (SlotId s : g.slot) after.insert(after.end(), rect(st, s), rect(st, s) + 4);
  EXPECT_EQ(before, after);
}

}  // namespace
}  // namespace vorn_layout::view
