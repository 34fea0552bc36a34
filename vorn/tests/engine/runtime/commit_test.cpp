// The commit through the real runtime: road choice, apply into the motion scene, unchanged
// commits that leave the scene alone.
#include <gtest/gtest.h>

#include <map>

#include "vorn-motion/src/store/typed.h"
#include "vorn/src/view/memo/declare.h"
#include "vorn/src/engine/runtime/commit/commit.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime {
namespace {

using commit::Road;
using commit::RoadInputs;
using testing::Window;
using vorn_motion::props::PropId;

TEST(CommitRoad, FastRoadsOnlyWhenNothingButLayoutChanged) {
  RoadInputs settled;
  settled.relayout_ok = true;
  settled.pixel_scale = settled.applied_scale = 2;
  settled.applied_srgb_blend = false;
  settled.nodes = settled.layout_nodes = 10;
  settled.all_plain = settled.all_steady_text = true;
  settled.index_empty = false;
  settled.lists_steady = true;

  auto with = [&](auto change) {
    RoadInputs in = settled;
    change(in);
    return commit::choose_road(in);
  };
  const struct {
    const char* name;
    Road road;
  } cases[] = {
      {"a resize", with([](RoadInputs& in) { in.viewport_changed = true; })},
      {"... with a node relayout cannot recompute", with([](RoadInputs& in) {
         in.viewport_changed = true;
         in.all_plain = false;
       })},
      {"... with an empty node list", with([](RoadInputs& in) {
         in.viewport_changed = true;
         in.nodes = in.layout_nodes = 0;
       })},
      {"... with a new pixel scale", with([](RoadInputs& in) {
         in.viewport_changed = true;
         in.pixel_scale = 1;
       })},
      {"... with a NaN scale", with([](RoadInputs& in) {
         in.viewport_changed = true;
         in.pixel_scale = in.applied_scale = std::numeric_limits<float>::quiet_NaN();
       })},
      {"... with a new blend setting", with([](RoadInputs& in) {
         in.viewport_changed = true;
         in.srgb_blend = true;
       })},
      {"... in a playground", with([](RoadInputs& in) {
         in.viewport_changed = true;
         in.playground = true;
       })},
      {"... before the first apply", with([](RoadInputs& in) {
         in.viewport_changed = true;
         in.applied_srgb_blend.reset();
       })},
      {"... after layout reads moved", with([](RoadInputs& in) {
         in.viewport_changed = true;
         in.reads_moved = true;
       })},
      {"... under an instant transaction", with([](RoadInputs& in) {
         in.viewport_changed = true;
         in.instant = true;
       })},
      {"... when the view may have changed", with([](RoadInputs& in) {
         in.viewport_changed = true;
         in.relayout_ok = false;
       })},
      {"... with a store out of step", with([](RoadInputs& in) {
         in.viewport_changed = true;
         in.layout_nodes = 9;
       })},
      {"a scroll with steady lists", with([](RoadInputs& in) { in.virtual_lists = 2; })},
      {"... with an unsteady list", with([](RoadInputs& in) {
         in.virtual_lists = 2;
         in.lists_steady = false;
       })},
      {"... with live or secret text", with([](RoadInputs& in) {
         in.virtual_lists = 2;
         in.all_steady_text = false;
       })},
      {"nothing changed, no lists", with([](RoadInputs&) {})},
      {"a scroll that must stick lists to their end", with([](RoadInputs& in) {
         in.virtual_lists = 2;
         in.force_stick = true;
       })},
  };
  const Road want[] = {Road::Relayout, Road::Full, Road::Relayout, Road::Full, Road::Full, Road::Full,
                       Road::Full,     Road::Full, Road::Full,     Road::Full, Road::Full, Road::Full,
                       Road::Virtual,  Road::Full, Road::Full,     Road::Full, Road::Full};
  static_assert(std::size(cases) == std::size(want));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].road, want[i]) << cases[i].name;
}

// `rows` rows of 20 points in a column; the row keyed `moved` (if any) is 30 points tall.
el::El rows_view(size_t rows, std::string_view tall = {}) {
  std::vector<el::El> children;
  for (size_t i = 0; i < rows; ++i) {
    const std::string key = "r" + std::to_string(i);
    children.push_back(el::group().key(key).w_full().h(key == tall ? 30 : 20));
  }
  el::El column = el::group().children(std::move(children));
  column.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return column;
}

struct Counts {
  uint64_t revisions = 0;
  size_t tracks = 0;
  size_t dirty = 0;
};
Counts counts(const Runtime& rt) {
  Counts c;
  for (const auto& m : rt.motion.scene.store.meta) {
    if (m.live) c.revisions += m.revision, ++c.tracks;
  }
  for (const auto& n : rt.motion.scene.nodes) c.dirty += n.dirty ? 1 : 0;
  return c;
}

TEST(Commit, FirstCommitMountsEveryNodeAtRest) {
  Window w(400, 300);
  *w.view = [](cx::Cx&) { return rows_view(3); };
  w.rt->commit(w.rt->transaction());
  ASSERT_EQ(w.rt->tree.nodes.size(), 4u);
  for (const auto& n : w.rt->tree.nodes) {
    EXPECT_TRUE(w.rt->motion.scene.contains(n.id));
    EXPECT_FALSE(vorn_motion::store::is_node_animating(w.rt->motion.scene.store, n.id));
  }
  EXPECT_EQ(w.rt->commits.count, 1u);
  EXPECT_EQ(w.rt->commits.frame_events & 0x200, 0) << "the first commit snaps without reporting it";
  EXPECT_TRUE(w.rt->commits.applied_srgb_blend.has_value());
  EXPECT_EQ(w.rt->tree.layout.map.size(), w.rt->tree.nodes.size());
}

TEST(Commit, AMovedRowTravelsAndNewRowsEnter) {
  Window w(400, 300);
  *w.view = [](cx::Cx&) { return rows_view(3); };
  w.rt->commit(w.rt->transaction());
  const auto second = w.rt->tree.nodes[3].id;  // "r2"
  w.rt->motion.scene.frame();

  *w.view = [](cx::Cx&) { return rows_view(4, "r0"); };  // r0 grows: r1 and r2 move down; r3 enters
  w.rt->commit(w.rt->transaction());
  EXPECT_TRUE(vorn_motion::store::is_animating(w.rt->motion.scene.store, second, vorn_motion::scene::kFrame)) << "r2 travels";
  const auto entered = w.rt->tree.nodes[4].id;
  const auto phase = w.rt->motion.scene.phase(entered);
  ASSERT_TRUE(phase);
  EXPECT_EQ(phase->first, vorn_motion::scene::Phase::Entering);

  // Rows that leave start their exit and stay listed behind the live rows until it ends.
  *w.view = [](cx::Cx&) { return rows_view(2); };
  w.rt->commit(w.rt->transaction());
  ASSERT_TRUE(w.rt->motion.scene.contains(second));
  EXPECT_EQ(w.rt->motion.scene.phase(second)->first, vorn_motion::scene::Phase::Exiting);
  EXPECT_EQ(w.rt->tree.nodes.size(), 5u);
  w.rt->motion.scene.set_time(10);
  w.rt->motion.scene.frame();
  EXPECT_FALSE(w.rt->motion.scene.contains(second));
  w.rt->prune_exited();
  EXPECT_EQ(w.rt->tree.nodes.size(), 3u);
}

// A node whose cold part carries size springs changes its size on them: an instant height lands
// at once while the width is still on its way.
TEST(Apply, SizeSpringsMoveTheSizeApartFromThePosition) {
  Window w(400, 300);
  const auto box = [](float width, float height) {
    std::vector<el::El> children;
    children.push_back(el::group().key("b").w(width).h(height));
    return el::group().children(std::move(children));
  };
  *w.view = [&](cx::Cx&) { return box(100, 20); };
  w.rt->commit(w.rt->transaction());
  w.rt->motion.scene.frame();

  *w.view = [&](cx::Cx&) { return box(200, 40); };
  commit::Measured m = w.rt->measure_pass(w.rt->transaction(), true);
  types::Node& b = m.nodes.at(1);
  b.cold.deref_mut().size_springs = std::make_pair(vorn_motion::spring::Spring{0.5f, 0}, vorn_motion::spring::Spring{0.000001f, 0});
  const auto id = b.id;
  w.rt->apply(std::move(m), w.rt->transaction());
  w.rt->motion.scene.set_time(0.05);
  w.rt->motion.scene.frame();
  const auto shown = w.rt->motion.scene.presented(id);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->rect.height, 40.0f) << "the instant height";
  EXPECT_LT(shown->rect.width, 200.0f) << "the springing width";
  EXPECT_GT(shown->rect.width, 100.0f);
}

// A motion trace that records nothing.
struct QuietTrace final : vorn_motion::scene::SceneTrace {
  void frame(std::span<const vorn_motion::scene::Presented>, std::span<const vorn_motion::props::NodeId>,
             std::span<const vorn_motion::store::MotionEvent>, double, std::span<const vorn_motion::scene::Intent>) override {}
  bool name(vorn_motion::props::NodeId, std::optional<std::string_view>) override { return false; }
  bool set_namespace(vorn_motion::props::NodeId, std::optional<std::pair<std::string_view, std::string_view>>) override {
    return false;
  }
};

TEST(Commit, AnUnchangedCommitLeavesTheSceneAlone) {
  Window w(400, 30000);
  *w.view = [](cx::Cx&) { return rows_view(1000); };
  w.rt->commit(w.rt->transaction());
  w.rt->motion.scene.set_time(1);
  w.rt->motion.scene.frame();
  const Counts before = counts(*w.rt);
  ASSERT_EQ(before.dirty, 0u);

  w.rt->commit(w.rt->transaction());
  const Counts after = counts(*w.rt);
  EXPECT_EQ(after.tracks, before.tracks) << "no track created";
  EXPECT_EQ(after.revisions, before.revisions) << "no track revised";
  EXPECT_EQ(after.dirty, 0u) << "no node dirty";
  EXPECT_EQ(w.rt->commits.apply_visited, 0u) << "every node skipped as settled";

  // Under an instant transaction every node is looked at, and still nothing changes.
  el::tx::Tx instant = w.rt->transaction();
  instant.instant = true;
  w.rt->commit(instant);
  EXPECT_EQ(w.rt->commits.apply_visited, w.rt->tree.nodes.size());
  EXPECT_EQ(counts(*w.rt).revisions, before.revisions);
  EXPECT_EQ(counts(*w.rt).dirty, 0u);

  // With a motion trace attached, nothing is skipped either.
  w.rt->motion.scene.trace = std::make_unique<QuietTrace>();
  w.rt->commit(w.rt->transaction());
  EXPECT_EQ(w.rt->commits.apply_visited, w.rt->tree.nodes.size());
  EXPECT_EQ(counts(*w.rt).revisions, before.revisions);
}

// Three memo cards (a column of three rows: four nodes each) in a column; `changed` rebuilds that card with a taller
// first row, `dropped` leaves that card out. `built` counts the card bodies that ran.
el::El cards_view(int& built, int changed = -1, int dropped = -1) {
  std::vector<el::El> cards;
  for (int c = 0; c < 3; ++c) {
    if (c == dropped) continue;
    const std::string key = "card" + std::to_string(c);
    cards.push_back(memo::declare(key, c == changed ? 1 : 0, [&] {
      ++built;
      return rows_view(3, c == changed ? "r0" : "").key(key);
    }));
  }
  el::El column = el::group().children(std::move(cards));
  column.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return column;
}

TEST(CommitMemo, UnchangedCardsAreCarriedOverAndTheirSpansRecorded) {
  Window w(400, 300);
  int built = 0;
  *w.view = [&](cx::Cx&) { return cards_view(built); };
  w.rt->commit(w.rt->transaction());
  ASSERT_EQ(built, 3);
  ASSERT_EQ(w.rt->tree.nodes.size(), 1u + 3 * 4);
  EXPECT_EQ(w.rt->tree.memo.flattened.size(), 3u) << "one span per card";
  EXPECT_EQ(w.rt->tree.memo.committed, w.rt->tree.nodes.size());

  // A pass over the unchanged view runs no card body and carries all three cards over.
  const std::vector<types::Node> before = [&] {
    std::vector<types::Node> out;
    for (const auto& n : w.rt->tree.nodes) out.push_back(n.clone());
    return out;
  }();
  commit::Measured m = w.rt->measure_pass(w.rt->transaction(), true);
  EXPECT_EQ(built, 3);
  ASSERT_TRUE(m.pending.has_value());
  EXPECT_EQ(m.pending->size(), 3u);
  ASSERT_EQ(m.moved_spans.size(), 3u);
  for (const auto& span : m.moved_spans) {
    EXPECT_TRUE(span.path_kept);
    EXPECT_TRUE(span.taken) << "the pass moves nodes out of the applied list";
    EXPECT_EQ(span.len, 4u);
  }
  // Thrown away, the pass gives every node back to the applied list unchanged.
  w.rt->discard_measured(std::move(m));
  ASSERT_EQ(w.rt->tree.nodes.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    const types::Node& n = w.rt->tree.nodes[i];
    EXPECT_FALSE(n.vacated) << i;
    EXPECT_EQ(n.path, before[i].path) << i;
    EXPECT_EQ(n.id, before[i].id) << i;
    EXPECT_EQ(n.parent, before[i].parent) << i;
  }

  // Committed, the spans follow their nodes; a rebuilt card gets a span for its new build.
  const auto first_ids = [&] {
    std::vector<vorn_motion::props::NodeId> ids;
    for (const auto& [id, span] : w.rt->tree.memo.flattened) ids.push_back(w.rt->tree.nodes[span.start].id);
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  const auto ids = first_ids();
  *w.view = [&](cx::Cx&) { return cards_view(built, 1); };
  w.rt->commit(w.rt->transaction());
  EXPECT_EQ(built, 4) << "only the changed card ran";
  EXPECT_EQ(w.rt->tree.memo.flattened.size(), 3u);
  EXPECT_EQ(first_ids(), ids) << "every span starts at its card's root";
  for (const auto& [memo_id, span] : w.rt->tree.memo.flattened) {
    EXPECT_EQ(w.rt->tree.nodes[span.start].id, span.first_id);
    EXPECT_EQ(w.rt->tree.nodes[span.start + span.len - 1].id, span.last_id);
  }
}

// A memo is keyed by its own window's colour blending and scroll bars: a change to either runs
// the card bodies again, and two windows committed in turn under different settings each keep
// their memos.
TEST(CommitMemo, KeyedByTheWindowsOwnBlendingAndScrollBars) {
  const struct {
    const char* name;
    void (*change)(Runtime&);
  } changes[] = {
      {"blending", [](Runtime& rt) { rt.commits.srgb_blend = !rt.commits.srgb_blend; }},
      {"scroll bars", [](Runtime& rt) { rt.window.scroll_bars.style[1] ^= 1; }},
  };
  for (const auto& c : changes) {
    Window w(400, 300);
    int built = 0;
    *w.view = [&](cx::Cx&) { return cards_view(built); };
    w.rt->commit(w.rt->transaction());
    w.rt->commit(w.rt->transaction());
    ASSERT_EQ(built, 3) << c.name;
    c.change(*w.rt);
    w.rt->commit(w.rt->transaction());
    EXPECT_EQ(built, 6) << c.name;
  }

  Window plain(400, 300), other(400, 300);
  other.rt->commits.srgb_blend = !plain.rt->commits.srgb_blend;
  other.rt->window.scroll_bars.style[1] ^= 1;
  int plain_built = 0, other_built = 0;
  *plain.view = [&](cx::Cx&) { return cards_view(plain_built); };
  *other.view = [&](cx::Cx&) { return cards_view(other_built); };
  for (int round = 0; round < 2; ++round) {
    plain.rt->commit(plain.rt->transaction());
    other.rt->commit(other.rt->transaction());
  }
  EXPECT_EQ(plain_built, 3);
  EXPECT_EQ(other_built, 3);
}

// A carried-over memo's texts keep their layouts while their width holds: with the text
// system's shaped layouts dropped, nothing is shaped again until the width changes.
TEST(CommitMemo, CarriedTextsKeepTheirLayoutsUntilTheirWidthChanges) {
  Window w(400, 300);
  float width = 200;
  int built = 0;
  *w.view = [&](cx::Cx&) {
    el::El card = memo::declare("texts", 0, [&] {
      ++built;
      el::El column = el::group()
                          .key("texts")
                          .w_full()
                          .child(el::text("alpha").key("a").w_full())
                          .child(el::text("beta gamma").key("b").w_full());
      column.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
      return column;
    });
    return el::group().child(el::group().w(width).child(std::move(card)));
  };
  const auto layouts = [&] {
    return std::array{testing::by_key(w.rt->tree.nodes, "a").text_layout.get(),
                      testing::by_key(w.rt->tree.nodes, "b").text_layout.get()};
  };
  const auto commit = [&] {
    w.rt->text->drop_shaped();
    w.rt->app.dirty = true;
    w.rt->commit(w.rt->transaction());
  };
  w.rt->commit(w.rt->transaction());
  const auto first = layouts();
  ASSERT_NE(first[0], nullptr);
  ASSERT_NE(first[1], nullptr);

  const uint64_t shaped = w.rt->text->shaped_layouts();
  commit();
  EXPECT_EQ(built, 1) << "the memo was reused";
  EXPECT_EQ(layouts(), first) << "each text kept the layout it had";
  EXPECT_EQ(w.rt->text->shaped_layouts(), shaped) << "nothing shaped again";

  width = 240;
  commit();
  EXPECT_EQ(built, 1) << "still the same build, now wider";
  EXPECT_EQ(testing::by_key(w.rt->tree.nodes, "a").layout_result[6], 240);
  EXPECT_GT(w.rt->text->shaped_layouts(), shaped);
  // The old layouts were still held when the new ones were made, so new ones sit elsewhere.
  EXPECT_NE(layouts()[0], first[0]) << "a new width lays the texts out again";
  EXPECT_NE(layouts()[1], first[1]);
}

TEST(CommitMemo, EntriesNoPassUsedAreDroppedAfterApply) {
  Window w(400, 300);
  int built = 0;
  *w.view = [&](cx::Cx&) { return cards_view(built); };
  w.rt->commit(w.rt->transaction());
  ASSERT_EQ(w.rt->tree.memo.entries.size(), 3u);

  *w.view = [&](cx::Cx&) { return cards_view(built, -1, 2); };
  w.rt->commit(w.rt->transaction());
  EXPECT_EQ(w.rt->tree.memo.entries.size(), 2u);
  EXPECT_FALSE(w.rt->tree.memo.entries.contains(memo::MemoKey("card2")));
  EXPECT_EQ(w.rt->tree.memo.flattened.size(), 2u) << "the dropped card's span goes with its entry";

  // Back again, the card is built anew.
  *w.view = [&](cx::Cx&) { return cards_view(built); };
  w.rt->commit(w.rt->transaction());
  EXPECT_EQ(built, 4);
}

TEST(Commit, ApplyOfAnEmptyListInstallsItAndKeepsTheScratch) {
  Window w(400, 300);
  *w.view = [](cx::Cx&) { return rows_view(50); };
  w.rt->commit(w.rt->transaction());
  w.rt->commits.apply_scratch.flags_a.reserve(64);
  const size_t capacity = w.rt->commits.apply_scratch.flags_a.capacity();
  commit::Measured empty;
  w.rt->apply(std::move(empty), w.rt->transaction());
  EXPECT_TRUE(w.rt->tree.nodes.empty());
  EXPECT_GE(w.rt->commits.apply_scratch.flags_a.capacity(), capacity);
  EXPECT_EQ(w.rt->commits.count, 2u);
}

// Sends `n` on a travel from its laid-out origin at the given size, to land where it is laid out.
void launch_landing_travel(Runtime& rt, const types::Node& n, float width, float height) {
  const vorn_motion::value::Rect laid{n.layout_result[4], n.layout_result[5], n.layout_result[6], n.layout_result[7]};
  vorn_motion::scene::LayoutAnim fly;
  fly.x.curve = fly.y.curve = vorn_motion::spring::Spring{0.3f, 0};
  fly.travel = true;
  rt.motion.scene.launch(n.id, {n.layout_result[0], n.layout_result[1], width, height}, fly);
  rt.flights.travel_rects.push_back({n.id, laid});
}

TEST(Apply, ALandingTravelWhoseNodeMovedAgainLandsAtOnce) {
  for (const bool moved : {false, true}) {
    Window w(400, 300);
    *w.view = [](cx::Cx&) { return rows_view(3); };
    w.rt->commit(w.rt->transaction());
    const auto id = w.rt->tree.nodes[2].id;
    // A flight that starts where the node is laid out: nothing left to travel.
    launch_landing_travel(*w.rt, w.rt->tree.nodes[2], 400, 20);
    ASSERT_TRUE(w.rt->motion.scene.path_lead(id));

    *w.view = [moved](cx::Cx&) { return rows_view(3, moved ? "r0" : ""); };
    w.rt->commit(w.rt->transaction());
    EXPECT_EQ(w.rt->flights.travel_rects.empty(), moved);
    EXPECT_EQ(w.rt->motion.scene.path_lead(id).has_value(), !moved);
  }
}

// The row above grows and pushes the second row down; the row's child keeps its own box and rest,
// so it counts as settled, yet the slide mark passes through it to the landing travel below it.
TEST(Apply, ALandingTravelLandsWhenARowAboveItsSettledParentMoved) {
  const auto view = [](bool tall) {
    std::vector<el::El> rows;
    rows.push_back(el::group().key("r0").w_full().h(tall ? 30 : 20));
    rows.push_back(el::group().key("r1").w_full().h(20).child(
        el::group().key("box").w(10).h(10).child(el::group().key("leaf").w(5).h(5))));
    el::El column = el::group().key("column").children(std::move(rows));
    column.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
    return column;
  };
  for (const bool moved : {false, true}) {
    Window w(400, 300);
    *w.view = [&](cx::Cx&) { return view(false); };
    w.rt->commit(w.rt->transaction());
    w.rt->motion.scene.set_time(1);
    w.rt->motion.scene.frame();
    const size_t at = testing::listed_index(*w.rt, "column/r1/box/leaf");
    ASSERT_NE(at, SIZE_MAX);
    const auto id = w.rt->tree.nodes[at].id;
    launch_landing_travel(*w.rt, w.rt->tree.nodes[at], 5, 5);
    ASSERT_TRUE(w.rt->motion.scene.path_lead(id));

    *w.view = [&](cx::Cx&) { return view(moved); };
    w.rt->commit(w.rt->transaction());
    EXPECT_EQ(w.rt->flights.travel_rects.empty(), moved);
  }
}

TEST(Apply, DrewNothingCountsTheSubtreeAndAlmostInvisibleNodes) {
  Window w(400, 300);
  *w.view = [](cx::Cx&) {
    el::El nested = el::group().key("outer").child(el::group().key("inner").child(el::group().key("leaf").h(4)));
    return el::group().children(std::vector<el::El>{std::move(nested), el::group().key("empty").h(4)});
  };
  w.rt->commit(w.rt->transaction());
  ASSERT_EQ(w.rt->tree.nodes.size(), 5u);  // root, outer, inner, leaf, empty
  EXPECT_TRUE(w.rt->drew_nothing().empty()) << "no paint since the commit";

  w.rt->drawn.current = true;
  w.rt->drawn.drew = {0, 0, 0, 1, 0};  // only the grandchild drew
  w.rt->drawn.opacity = {1, 1, 1, 1, 1};
  EXPECT_EQ(w.rt->drew_nothing(), (std::vector<bool>{false, false, false, false, true}));
  w.rt->drawn.opacity = {1, 0.001953125f, 0.0009765625f, 1, std::numeric_limits<float>::quiet_NaN()};
  EXPECT_EQ(w.rt->drew_nothing(), (std::vector<bool>{false, false, true, false, true}));
  w.rt->drawn.opacity.pop_back();
  EXPECT_TRUE(w.rt->drew_nothing().empty()) << "a paint record per node or nothing";
}

TEST(Apply, TimeScalesMultiplyDownTheTreeAndAreForgottenWithTheLastScaledNode) {
  Window w(400, 300);
  *w.view = [](cx::Cx&) {
    el::El child = el::group().key("child").h(4);
    el::El parent = el::group().key("parent").child(std::move(child));
    return el::group().child(std::move(parent));
  };
  w.rt->commit(w.rt->transaction());
  // Scales come from the element; set them on the applied nodes and synchronise as apply does.
  w.rt->tree.nodes[1].own_time_scale = 0.5f;
  w.rt->tree.nodes[2].own_time_scale = 2.0f;
  std::vector<float> scales;
  w.rt->sync_time_scales(w.rt->tree.nodes, scales, false);
  EXPECT_EQ(scales, (std::vector<float>{1, 0.5f, 1}));
  EXPECT_EQ(w.rt->motion.scene.store.node_time_scale(w.rt->tree.nodes[1].id), 0.5f);
  EXPECT_EQ(w.rt->motion.scene.store.node_time_scale(w.rt->tree.nodes[2].id), 1.0f);

  w.rt->clock.scaled_nodes = true;  // as after an apply with a scaled node
  w.rt->commit(w.rt->transaction());  // the tree no longer scales anything
  EXPECT_FALSE(w.rt->clock.scaled_nodes);
  EXPECT_EQ(w.rt->motion.scene.store.node_time_scale(w.rt->tree.nodes[1].id), 1.0f);
}

// Repeated keys inside a memo's content, and between a memo's content and children added to the
// memo element, reach no flattening: the measure pass expands the memo and renames the repeats as
// for any sibling list, on every commit, the reused memo's included.
TEST(CommitMemo, RepeatedKeysInAndBesideAMemoAreRenamed) {
  Window w(400, 300);
  w.rt->tree.duplicate_report = std::vector<std::string>{};
  *w.view = [&](cx::Cx&) {
    std::vector<el::El> kids;
    kids.push_back(memo::declare("inside", 0, [] {
      return el::group().key("inside").child(el::group().key("a").size(10, 10)).child(el::group().key("a").size(10, 10));
    }));
    kids.push_back(memo::declare("beside", 0, [] {
      return el::group().key("beside").child(el::group().key("x").size(10, 10));
    }).child(el::group().key("x").size(10, 10)));
    return el::group().key("root").children(std::move(kids));
  };
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    w.rt->commit(w.rt->transaction());
    std::vector<std::string> paths;
    for (const types::Node& n : w.rt->tree.nodes) paths.push_back(n.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"root", "root/inside", "root/inside/a", "root/inside/a#dup1",
                                               "root/beside", "root/beside/x", "root/beside/x#dup1"}));
    ASSERT_TRUE(w.rt->tree.duplicate_report);
    EXPECT_EQ(w.rt->tree.duplicate_report->size(), 2u);
  }
  // The memo cache's content keeps the keys its body gave.
  for (const auto& [key, entry] : w.rt->tree.memo.entries) {
    ASSERT_TRUE(entry.built) << key.view();
    for (const el::El& child : entry.built->shared->children) EXPECT_FALSE(child.key_->ends_with("#dup1"));
  }
}


// What the placed-carry view varies: the page's width and padding, the height of the element
// before the cards, and which card (if any) is rebuilt taller.
struct PlacedShape {
  float width = 300;
  float pad = 0;
  float lead = 10;
  int taller = -1;
};

// A page of three memo cards, each a column of two rows (a fixed cell and one that grows to the
// row's width) and a wrapping text, so that a card carried over whole still holds boxes that
// follow its surroundings.
el::El placed_view(const PlacedShape& shape) {
  std::vector<el::El> kids;
  kids.push_back(el::group().key("lead").w_full().h(shape.lead));
  for (int c = 0; c < 3; ++c) {
    const bool taller = c == shape.taller;
    kids.push_back(memo::declare("card" + std::to_string(c), taller ? 1 : 0, [c, taller] {
      el::El card = el::group().key("card" + std::to_string(c));
      card.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
      for (int r = 0; r < 2; ++r) {
        el::El grow = el::group().key("grow").h(6);
        grow.style.modify_cold([](auto& s) { s.flex_grow = 1; });
        card = std::move(card).child(el::group()
                                         .key("row" + std::to_string(r))
                                         .child(el::group().key("fixed").w(20).h(taller ? 14 : 6))
                                         .child(std::move(grow)));
      }
      return std::move(card).child(el::text("a few words that wrap at a narrow width").key("words").w_full());
    }));
  }
  el::El page = el::group().key("page").w(shape.width).padding(shape.pad).children(std::move(kids));
  page.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return el::group().key("root").child(std::move(page));
}

// Every node's placement after a commit that carried cards over equals a fresh runtime's for the
// same view: a box that changed inside a carried card, or a card that moved, is placed anew,
// also when a pass measured another layout and was thrown away before the commit.
TEST(CommitMemo, CarriedCardsArePlacedAsAFreshRuntimePlacesThem) {
  const PlacedShape base;
  const auto with = [&](auto change) {
    PlacedShape s = base;
    change(s);
    return s;
  };
  const struct {
    const char* name;
    PlacedShape shape;
    std::optional<PlacedShape> thrown_away;  // measured and discarded before the commit
  } cases[] = {
      {"nothing changed", base, std::nullopt},
      {"padding moves every card", with([](PlacedShape& s) { s.pad = 5; }), std::nullopt},
      {"a narrower page resizes the cells and text inside each card", with([](PlacedShape& s) { s.width = 120; }),
       std::nullopt},
      {"a taller first card moves the cards after it", with([](PlacedShape& s) { s.taller = 0; }), std::nullopt},
      {"a taller last card leaves the others in place", with([](PlacedShape& s) { s.taller = 2; }), std::nullopt},
      {"a taller lead moves every card", with([](PlacedShape& s) { s.lead = 30; }), std::nullopt},
      {"back to the applied view after a discarded narrow pass", base, with([](PlacedShape& s) { s.width = 120; })},
      {"back after a discarded padded pass", base, with([](PlacedShape& s) { s.pad = 5; })},
  };
  const auto placed_by_path = [](const Runtime& rt) {
    std::map<std::string, std::array<float, 12>> out;
    for (const types::Node& n : rt.tree.nodes) out[n.path] = n.layout_result;
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlacedShape shape = base;
    Window w(400, 300);
    *w.view = [&](cx::Cx&) { return placed_view(shape); };
    w.rt->commit(w.rt->transaction());
    w.rt->commit(w.rt->transaction());  // the cards are carried from here on
    if (c.thrown_away) {
      shape = *c.thrown_away;
      w.rt->discard_measured(w.rt->measure_pass(w.rt->transaction(), true));
    }
    shape = c.shape;
    w.rt->commit(w.rt->transaction());
    w.rt->commit(w.rt->transaction());  // and once more, carried from the changed list

    PlacedShape fresh_shape = c.shape;
    Window fresh(400, 300);
    *fresh.view = [&](cx::Cx&) { return placed_view(fresh_shape); };
    fresh.rt->commit(fresh.rt->transaction());
    const auto got = placed_by_path(*w.rt), want = placed_by_path(*fresh.rt);
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [path, box] : want) {
      ASSERT_TRUE(got.contains(path)) << path;
      for (size_t k = 0; k < box.size(); ++k) EXPECT_EQ(got.at(path)[k], box[k]) << path << " [" << k << "]";
    }
  }
}

}  // namespace
}  // namespace vorn::runtime
