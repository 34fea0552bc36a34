// Drawn-layout and visibility reports: what the application hears about watched elements after
// the paint pass placed them.
#include <gtest/gtest.h>

#include "vorn/src/core/callback/callback.h"
#include "vorn/src/view/el/handler_set.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/tests/engine/runtime/bare_text.h"

namespace vorn::runtime {
namespace {

using vorn_motion::props::NodeId;
using Box = visible::Box;

struct ReportsModel {};

// A root and one watched child, drawn at `box`.
struct Watched {
  std::unique_ptr<ModelRuntime<ReportsModel>> owned =
      ModelRuntime<ReportsModel>::with_text({}, nullptr, false, test::bare_text(), 400, 300, 1);
  Runtime& rt = *owned;

  Watched() {
    rt.tree.nodes.clear();
    for (size_t i = 0; i < 2; ++i) {
      types::Node node;
      node.id = NodeId{i + 1};
      node.path = i == 0 ? "root" : "root/card";
      if (i == 1) {
        node.parent = 0;
        node.handlers.deref_mut().drawn_layout =
            el::make_callback<void(states::States&, std::array<float, 4>, el::tx::Tx&)>(
                [](states::States&, std::array<float, 4>, el::tx::Tx&) {});
        node.handlers.deref_mut().visible =
            el::make_callback<void(states::States&, bool, el::tx::Tx&)>([](states::States&, bool, el::tx::Tx&) {});
      }
      rt.tree.node_index[node.id] = i;
      rt.tree.nodes.push_back(std::move(node));
    }
    rt.reports.layout_watched = true;
    rt.drawn.current = true;
    rt.drawn.boxes = {{0, 0, 400, 300}, {0, 0, 0, 0}};
  }

  void draw(const Box& box) { rt.drawn.boxes[1] = box; }

  template <class Kind>
  std::vector<Kind> queued() const {
    std::vector<Kind> out;
    for (const action::Queued& q : rt.frame_input.actions.entries) {
      if (const Kind* a = std::get_if<Kind>(&q.action)) out.push_back(*a);
    }
    return out;
  }
};

TEST(Reports, DrawnLayoutReportsMovesOverHalfAPointReplacingTheQueuedOne) {
  Watched w;
  w.draw({10, 10, 50, 20});
  w.rt.report_drawn();
  ASSERT_EQ(w.queued<action::DrawnLayout>().size(), 1u);
  EXPECT_EQ(w.queued<action::DrawnLayout>()[0], (action::DrawnLayout{"root/card", {10, 10, 50, 20}, false}));
  EXPECT_TRUE(w.rt.reports.queued);

  w.draw({10.4f, 10, 50, 20});
  w.rt.report_drawn();
  EXPECT_EQ(w.queued<action::DrawnLayout>().size(), 1u);  // 0.4 pt: nothing new

  w.draw({10.6f, 10, 50, 20});
  w.rt.report_drawn();
  const auto after = w.queued<action::DrawnLayout>();
  ASSERT_EQ(after.size(), 1u);  // the stale report was dropped
  // Only the drawn rectangle changed, the layout did not: the runtime's flag says so.
  EXPECT_EQ(after[0], (action::DrawnLayout{"root/card", {10.6f, 10, 50, 20}, true}));
}

TEST(Reports, ANewElementWhileTheLayoutSettlesIsOnlyNoted) {
  Watched w;
  w.rt.turn.settle_counter = 4;
  w.draw({10, 10, 50, 20});
  w.rt.report_drawn();
  EXPECT_TRUE(w.queued<action::DrawnLayout>().empty());
  EXPECT_EQ(w.rt.reports.memories.drawn.size(), 1u);
}

TEST(Reports, DrawnRectanglesBeyondThePaintListAreSkipped) {
  Watched w;
  w.rt.drawn.boxes.resize(1);  // the paint list is shorter than the node list
  w.rt.report_drawn();
  w.rt.report_visible();
  EXPECT_TRUE(w.rt.frame_input.actions.empty());
}

TEST(Reports, VisibleFromExactlyHalfAndOnlyOnChange) {
  struct Case {
    const char* what;
    Box box;
    std::vector<bool> reports;  // all visibility reports queued so far
  };
  // Each case draws the card and runs the report, in order, on one runtime (400 × 300 window).
  const Case steps[] = {
      {"off screen when first watched: nothing", {0, 251, 100, 100}, {}},
      {"exactly half shown: visible", {0, 250, 100, 100}, {true}},
      {"still visible: nothing new", {0, 100, 100, 100}, {true}},
      {"a wide element, half the window's area shown", {-400, 0, 800, 300}, {true}},
      {"left", {500, 0, 100, 100}, {false}},  // replaces the queued true
  };
  Watched w;
  for (const Case& c : steps) {
    SCOPED_TRACE(c.what);
    w.draw(c.box);
    w.rt.report_visible();
    std::vector<bool> got;
    for (const auto& v : w.queued<action::Visible>()) got.push_back(v.visible);
    EXPECT_EQ(got, c.reports);
  }
}

TEST(Reports, TheVisibleBandStandsInForTheViewport) {
  const Box card{0, 100, 100, 40};
  EXPECT_TRUE(visible::half_shown(card, 400, 0, 300));
  EXPECT_FALSE(visible::half_shown(card, 400, 130, 300));  // band from 130: 10 of 40 shown
  EXPECT_TRUE(visible::half_shown(card, 400, 120, 300));
  EXPECT_TRUE(visible::half_shown(card, 400, 0, std::numeric_limits<float>::quiet_NaN()));
}

}  // namespace
}  // namespace vorn::runtime
