// Numbers no real style holds (infinite, NaN, near the float limit, ratios next to zero) must
// still lay out: every loop ends and every rectangle is finite.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "sys/layout_engine/limits.h"
#include "vorn-layout/tests/tree_fixture.h"

namespace vorn_layout::view {
namespace {

using namespace layout_engine;
using store::LayoutStore;
using style::CompactStyle;
using testing::TNode;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Content sizes that overflow once two of them are added.
class HostileMeasure final : public MeasureFunction {
 public:
  // One width of 3e38 still fits a float, whose limit is about 3.4e38, but two add up to infinity.
  // The NaN height needs no sum to do harm: every ordered comparison with it is false.
  Size<float> measure(std::optional<uint32_t>, Size<std::optional<float>>, Size<AvailableSpace>) const override {
    return {3e38f, kNaN};
  }
};

// A failed ASSERT returns from this helper only, so the calling test goes on with its next width
// and case.
void expect_finite(const LayoutStore& st, const testing::Flat& f, const char* name) {
  for (store::SlotId s : f.slot) {
    const double* l = st.slot(s).layout;
    for (int k = 0; k < 8; ++k) {
      ASSERT_TRUE(std::isfinite(l[k])) << name << ": slot " << s << " value " << k << " is " << l[k];
      // Being finite is not enough: a stray 3e38 would pass the check above but fails this bound.
      ASSERT_LE(std::fabs(l[k]), 1e13f) << name;
    }
  }
}

TEST(HostileNumbers, EveryRectangleIsFinite) {
  struct Case {
    const char* name;
    void (*change)(Style&);
  } cases[] = {
      {"infinite width", [](Style& s) { s.width = Dim::points(kInf); }},
      {"widths summing to infinity", [](Style& s) { s.width = Dim::points(3e38f); s.flex_shrink = 0; }},
      {"NaN width and height", [](Style& s) { s.width = s.height = Dim::points(kNaN); }},
      {"infinite limits", [](Style& s) { s.min_width = Dim::points(kInf); s.max_height = Dim::points(-kInf); }},
      {"huge margins and padding", [](Style& s) { s.margin.left = Dim::points(-3e38f); s.padding.top = Dim::points(3e38f); }},
      {"huge basis and factors", [](Style& s) { s.flex_basis = Dim::points(3e38f); s.flex_grow = 3e38f; s.flex_shrink = kInf; }},
      {"huge gaps", [](Style& s) { s.column_gap = Dim::points(3e38f); s.row_gap = Dim::percent(kInf); }},
      {"ratio next to zero", [](Style& s) { s.aspect_ratio = 1e-45f; s.width = Dim::points(100); }},
      {"infinite ratio", [](Style& s) { s.aspect_ratio = kInf; s.height = Dim::points(100); }},
      {"infinite inset", [](Style& s) { s.position = Position::Absolute; s.inset.left = Dim::points(kInf); }},
      {"huge percentage", [](Style& s) { s.height = Dim::percent(3e38f); s.width = Dim::percent(-3e38f); }},
      {"huge wrapped column", [](Style& s) { s.flex_direction = FlexDirection::Column; s.flex_wrap = FlexWrap::Wrap; s.height = Dim::points(3e38f); }},
      {"huge grid tracks", [](Style& s) {
         s.display = Display::Grid;
         s.grid_template_columns = {{Dim::points(3e38f), Dim::points(3e38f)}, {Dim::auto_(), Dim::fr(kInf)}};
       }},
      {"huge block", [](Style& s) { s.display = Display::Block; s.margin.top = Dim::points(3e38f); }},
  };
  // Declared outside both loops because every leaf keeps its address as content.
  HostileMeasure measure;
  for (const Case& c : cases) {
    Style s = testing::flex_style();
    // The changed style goes to the root, both plain children and the measured leaf, so each value
    // is tried on a container as well as on its items.
    c.change(s);
    TNode leaf{.key = 4, .style = CompactStyle::from_style(s), .measured = true, .content = &measure};
    TNode root{.key = 1, .style = CompactStyle::from_style(s),
               .kids = {TNode{.key = 2, .style = CompactStyle::from_style(s)}, TNode{.key = 3, .style = CompactStyle::from_style(s)}, leaf}};
    // An ordinary width, one that is finite but near the float limit, and two that are not finite,
    // each crossed with every style above.
    for (float width : {100.0f, 3e38f, kInf, kNaN}) {
      // A new store for each width keeps results cached for one width from answering for the next.
      LayoutStore st = LayoutStore::new_store();
      testing::Flat f = testing::flatten(st, root);
      ASSERT_TRUE(view::compute_root(st, f.root, {AvailableSpace::definite(width), AvailableSpace::max_content()}, measure));
      expect_finite(st, f, c.name);
    }
  }
}

// Checks the range rules on the setters alone, with no layout: infinity goes to the bound, NaN to
// zero, and a huge negative gap keeps its sign. The ratio 1e-45f is a tiny number above zero, not
// zero itself, and is raised to the smallest ratio allowed.
TEST(HostileNumbers, SettersBringValuesIntoRange) {
  CompactStyle s = CompactStyle::engine_default();
  s.set_width(Dim::points(kInf));
  s.set_pad_left(kNaN);
  s.set_gap(-3e38f, 3e38f);
  s.set_grow(kInf);
  Style scratch;
  const Style& read = s.read(scratch);
  EXPECT_EQ(read.width.value, kMaxLength);
  EXPECT_EQ(read.padding.left.value, 0.0f);
  EXPECT_EQ(read.column_gap.value, -kMaxLength);
  EXPECT_EQ(read.row_gap.value, kMaxLength);
  EXPECT_EQ(read.flex_grow, kMaxFactor);
  s.set_aspect_ratio(1e-45f);
  EXPECT_EQ(*s.read(scratch).aspect_ratio, kMinAspectRatio);
}

}  // namespace
}  // namespace vorn_layout::view

namespace vorn_layout::view {
namespace {

// A host that hands the engine its styles untouched, without the store's range checks: the
// engine's own loops must still end.
class RawTree final : public LayoutTree {
 public:
  // The three vectors are parallel and indexed by NodeId. All must be filled to the same length
  // before layout starts, since set_unrounded_layout writes by index and never grows its vector.
  std::vector<Style> styles;
  std::vector<std::vector<NodeId>> kids;
  std::vector<Layout> layouts;

  uint32_t child_count(NodeId n) const override { return uint32_t(kids[n].size()); }
  NodeId child(NodeId n, uint32_t i) const override { return kids[n][i]; }
  // Hands out the stored style itself and ignores the scratch argument, so infinities and NaN
  // reach the engine as written. The vector must not be resized while a layout runs, or the
  // reference would dangle.
  const Style& style(NodeId n, Style&) const override { return styles[n]; }
  void set_unrounded_layout(NodeId n, const Layout& l) override { layouts[n] = l; }
  // The choice rests on children alone, not on the display value: a node without any is a leaf,
  // any other a flex container, whose layout calls back into this tree for its items.
  LayoutOutput compute_child_layout(NodeId n, const LayoutInput& in) override {
    if (kids[n].empty()) return compute_leaf_layout(in, styles[n], measure_, std::nullopt);
    return compute_flexbox_layout(*this, n, in);
  }
  // Never a hit, so each request is computed afresh and no stored result can cut a loop short.
  std::optional<LayoutOutput> cache_get(NodeId, const LayoutInput&) override { return std::nullopt; }
  void cache_store(NodeId, const LayoutInput&, const LayoutOutput&) override {}
  void cache_clear(NodeId) override {}

 private:
  class Zero final : public MeasureFunction {
    Size<float> measure(std::optional<uint32_t>, Size<std::optional<float>>, Size<AvailableSpace>) const override {
      return {};
    }
  } measure_;
};

// The property under test is that the engine returns at all; a loop that never settles shows up as
// a hang, not as a failed check.
TEST(HostileNumbers, FlexibleLengthsSettleWhenTheViolationIsNotFinite) {
  // In the growing case two 10px items leave 80 of 100px to share, and an infinite factor over the
  // infinite sum of factors is NaN. In the shrinking case 3e38 twice is already infinite.
  struct Case {
    const char* name;
    float width, grow, shrink, max_width;
  } cases[] = {
      {"shrinking widths adding up to infinity", 3e38f, 0, 1, kInf},
      {"growing by an infinite factor", 10, kInf, 1, 50},
      {"NaN widths", kNaN, 1, 1, 50},
  };
  for (const Case& c : cases) {
    RawTree tree;
    Style item;
    item.width = Dim::points(c.width);
    item.flex_grow = c.grow;
    item.flex_shrink = c.shrink;
    item.max_width = Dim::points(c.max_width);
    // Node 0 is the flex container, and nodes 1 and 2 are two copies of the item, so that their
    // widths and factors are summed.
    tree.styles = {testing::flex_style(), item, item};
    tree.kids = {{1, 2}, {}, {}};
    tree.layouts.resize(3);
    compute_root_layout(tree, 0, {AvailableSpace::definite(100), AvailableSpace::max_content()});
    // No rectangle is checked here, as the styles skipped the store's range checks; getting this
    // far is the result.
    SUCCEED() << c.name << " ended";
  }
}

}  // namespace
}  // namespace vorn_layout::view
