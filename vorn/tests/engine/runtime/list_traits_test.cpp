// The installed list's rare nodes, kept across commits: a run memo reuse carries keeps its
// entries at its new place, and what a rebuilt run gains or loses is seen by every pass that
// reads them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "vorn-motion/src/looping.h"
#include "vorn/src/core/live_values/live.h"
#include "vorn/src/core/pixels/pixels.h"
#include "vorn/src/view/el/handler_set.h"
#include "vorn/src/view/el/sticky.h"
#include "vorn/src/view/memo/declare.h"
#include "vorn/src/engine/runtime/commit/list_traits.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime {
namespace {

using testing::listed_index;
using testing::Window;

// Three memo cards of three nodes in a column. Card `marked` carries the trait on its middle node
// while `with`; `version` rebuilds card `rebuilt` when it changes; `dropped` leaves that card out.
struct TraitCards {
  std::function<void(el::El&)> mark;
  int marked = 1;
  bool with = true;
  uint64_t version = 0;
  int rebuilt = 0;
  int dropped = -1;

  el::El view() const {
    std::vector<el::El> cards;
    for (int c = 0; c < 3; ++c) {
      if (c == dropped) continue;
      const bool carries = c == marked && with;
      const uint64_t deps = (c == rebuilt ? version : 0) * 2 + (carries ? 1 : 0);
      cards.push_back(memo::declare("card" + std::to_string(c), deps, [this, c, carries] {
        el::El middle = el::group().key("middle").w(10).h(10);
        if (carries) mark(middle);
        return el::group()
            .key("card" + std::to_string(c))
            .child(el::group().key("top").w(10).h(10))
            .child(std::move(middle));
      }));
    }
    el::El column = el::group().key("column").children(std::move(cards));
    column.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
    return column;
  }
};

TEST(ListTraits, AChangeInsideAKeptRunIsSeenByEveryPassThatReadsThem) {
  static const std::shared_ptr<live::Source> source = live::Source::make();
  const auto no_op = el::make_callback<void(states::States&, el::tx::Tx&)>([](states::States&, el::tx::Tx&) {});
  struct Case {
    const char* name;
    std::function<void(el::El&)> mark;
    // What the runtime makes of the marked node at `at` (SIZE_MAX: none in the list); it may
    // clear what it read, so the next commit has to make it again.
    std::function<bool(Runtime&, size_t at)> seen;
  };
  const Case cases[] = {
      {"sticky", [](el::El& e) { e.rare.deref_mut().sticky = el::sticky::pinned({}); },
       [](const Runtime& rt, size_t) { return rt.paint.sticky_present; }},
      {"cached layer", [](el::El& e) { e.visual.marks.cache_layer = 1; },
       [](const Runtime& rt, size_t) { return rt.paint.cached_layers; }},
      {"hover group", [](el::El& e) { e.visual.marks.hover_group = 1; },
       [](const Runtime& rt, size_t) { return rt.paint.hover_groups; }},
      {"key-up handler",
       [](el::El& e) { e = std::move(e).on_key_up<int>([](int&, const auto&, el::tx::Tx&) { return false; }); },
       [](const Runtime& rt, size_t) { return rt.keys.has_key_up_handlers; }},
      {"live binding",
       [](el::El& e) {
         live::Bound bound;
         bound.source = source;
         bound.attribute = live::Attribute::Opacity;
         e.rare.deref_mut().live.push_back(bound);
       },
       [](const Runtime& rt, size_t) { return rt.live_values.subscriptions.size() == 1; }},
      {"modal", [&](el::El& e) { e.handlers.deref_mut().modal = el::ModalSpec{no_op, 0}; },
       [](const Runtime& rt, size_t at) { return at != SIZE_MAX && rt.focus.modal == at; }},
      {"scroll viewport",
       [](el::El& e) {
         e.rare.deref_mut().scroll = false;
         e.rare.deref_mut().scroll_edge_fade = 4;
       },
       [](Runtime& rt, size_t at) {
         const bool made = at != SIZE_MAX && rt.scrolling.states.contains(rt.tree.nodes[at].id) &&
                           rt.paint.scroll_edge_fades.contains(rt.tree.nodes[at].id);
         rt.scrolling.states.clear();
         rt.paint.scroll_edge_fades.clear();
         return made;
       }},
      {"time scale", [](el::El& e) { e.rare.deref_mut().own_time_scale = 0.5f; },
       [](const Runtime& rt, size_t) { return rt.clock.scaled_nodes; }},
      {"size from its image",
       [](el::El& e) {
         auto image = std::make_shared<pixels::Pixels>(pixels::Pixels::make(20, 10, std::vector<uint8_t>(20 * 10 * 4)));
         e.visual.cold.deref_mut().image = el::ImageRef{image, 1, 0};
         e.style.modify_cold([](auto& s) { s.height = layout_engine::Dim::auto_(); });
       },
       [](const Runtime& rt, size_t) { return rt.turn.image_aspect_watch; }},
      {"loop",
       [](el::El& e) {
         vorn_motion::looping::LoopSpec spec;
         spec.kind = vorn_motion::looping::Pulse{0, 1};
         spec.period = 2;
         e = std::move(e).loop_motion(spec);
       },
       [](const Runtime& rt, size_t at) {
         if (at == SIZE_MAX) return false;
         const auto track = rt.motion.loop_tracks.find(rt.tree.nodes[at].id);
         return track != rt.motion.loop_tracks.end() && track->second.amount.targets[0] != 0;
       }},
      {"quiet mount",
       [](el::El& e) {
         el::El inner = el::group().key("inner").w(2).h(2).child(el::group().key("leaf").w(1).h(1));
         inner.rare.deref_mut().quiet_mount = 1;
         e = std::move(e).child(std::move(inner));
       },
       [](const Runtime& rt, size_t at) {  // the child of the quiet node, new when it was, mounts quietly too
         return at != SIZE_MAX && at + 2 < rt.tree.nodes.size() && rt.tree.nodes[at + 2].parent == at + 1 &&
                rt.tree.nodes[at + 2].quiet_mount != 0;
       }},
      {"growth stack", [](el::El& e) { e.rare.deref_mut().growth = el::Owned<el::GrowthSpec>::make(); },
       [](Runtime& rt, size_t at) {
         const bool made = at != SIZE_MAX && rt.motion.stacks.contains(rt.tree.nodes[at].id);
         rt.motion.stacks.clear();
         return made;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w(400, 300);
    TraitCards cards{c.mark};
    *w.view = [&](cx::Cx&) { return cards.view(); };
    const auto commit_and_check = [&](const char* step, const char* marked_path, bool expected) {
      SCOPED_TRACE(step);
      w.rt->commit(w.rt->transaction());
      ASSERT_TRUE(w.rt->tree.traits_current());
      list_traits::Traits scanned;
      list_traits::scan(w.rt->tree.nodes, scanned);
      ASSERT_EQ(w.rt->tree.traits.entries.size(), scanned.entries.size());
      for (size_t i = 0; i < scanned.entries.size(); ++i) {
        EXPECT_EQ(w.rt->tree.traits.entries[i].index, scanned.entries[i].index) << i;
        EXPECT_EQ(w.rt->tree.traits.entries[i].traits, scanned.entries[i].traits) << i;
      }
      EXPECT_EQ(w.rt->tree.traits.any, scanned.any);
      EXPECT_EQ(c.seen(*w.rt, listed_index(*w.rt, marked_path)), expected);
    };
    commit_and_check("built", "column/card1/middle", true);
    cards.version = 1;  // card 0 rebuilt, the marked card carried at its place
    commit_and_check("carried", "column/card1/middle", true);
    cards.dropped = 0;  // the marked card carried to a new place
    commit_and_check("moved up", "column/card1/middle", true);
    cards.with = false;  // the marked card rebuilt without it
    commit_and_check("rebuilt without", "column/card1/middle", false);
    cards.with = true;
    cards.marked = 2;  // another card gains it while the first stays carried
    commit_and_check("gained elsewhere", "column/card2/middle", true);
  }
}

TEST(ListTraits, ARebuiltNodeTakesTheLatchedStateOfTheBindingOfItsCarriedNeighbourhood) {
  // The previous list's rare nodes say where the bindings were; a card rebuilt after another
  // card's run moved still finds its old binding's latched state.
  static const std::shared_ptr<live::Source> source = live::Source::make();
  Window w(400, 300);
  TraitCards cards{[](el::El& e) {
    live::Bound bound;
    bound.source = source;
    bound.attribute = live::Attribute::Opacity;
    e.rare.deref_mut().live.push_back(bound);
  }};
  cards.marked = 2;
  *w.view = [&](cx::Cx&) { return cards.view(); };
  w.rt->commit(w.rt->transaction());
  cards.dropped = 0;  // card 2's run moves up
  w.rt->commit(w.rt->transaction());
  const auto bound_at = [&]() -> live::Bound& {
    const size_t at = listed_index(*w.rt, "column/card2/middle");
    EXPECT_NE(at, SIZE_MAX);
    return w.rt->tree.nodes[at].cold.deref_mut().live.at(0);
  };
  bound_at().seen = true;
  bound_at().last_value = 42;
  ASSERT_TRUE(w.rt->tree.traits_current());
  cards.rebuilt = 2;
  cards.version = 1;
  w.rt->commit(w.rt->transaction());
  EXPECT_TRUE(bound_at().seen);
  EXPECT_EQ(bound_at().last_value, 42u);
}

}  // namespace
}  // namespace vorn::runtime
