// Matched elements, launches and carried state through real commits.
#include <gtest/gtest.h>

#include "vorn-motion/src/scene/property.h"
#include "vorn-motion/src/store/typed.h"
#include "vorn/src/core/live_values/live.h"
#include "vorn/src/engine/runtime/commit/text_layout/text_layout.h"
#include "vorn/tests/engine/runtime/apply_fixture.h"

namespace vorn::runtime {
namespace {

using testing::box;
using testing::by_key;
using testing::column;
using testing::near;
using testing::show;
using testing::travels;
using testing::Window;
using vorn_motion::props::NodeId;
using vorn_motion::props::PropId;
using vorn_motion::value::Vec2;

// The two colours differ in both the red and the blue channel, so the start and the target of a
// fill animation cannot be mistaken for each other.
constexpr color::Color kMatchRed{1, 0, 0, 1}, kMatchBlue{0, 0, 1, 1};

// The match name is separate from the key: the tests look nodes up by key, while commits pair a
// departing and an entering element by this name. The element is taken by value and handed back,
// so calls can be nested inside a column.
el::El named(el::El e, std::string name) {
  e.rare.deref_mut().match_name = Rc<std::string>::make(std::move(name));
  return e;
}
// Drops the ids and keeps the list order, so a result can be compared with a plain vector of
// names.
std::vector<std::string> matched_names(const Runtime& rt) {
  std::vector<std::string> out;
  for (const auto& [name, id] : rt.flights.matched) out.push_back(*name);
  return out;
}

// --- matched elements --------------------------------------------------------------------------
TEST(MatchElements, AnEnteringElementTakesOverTheDepartedOnesPlaceAndColour) {
  Window w;
  show(w, [] { return column({box("spacer"), named(box("a", kMatchRed), "card")}); });
  const NodeId old_id = by_key(w.rt->tree.nodes, "a").id;
  // The key changes from a to b while the match name stays, so a leaves and b enters in one
  // commit. The extra row x also puts b one child further down than a was.
  show(w, [] { return column({box("spacer"), box("x"), named(box("b", kMatchBlue), "card")}); });
  const NodeId id = by_key(w.rt->tree.nodes, "b").id;
  EXPECT_TRUE(travels(*w.rt, id));
  // get reads the value shown now and target reads where the track is heading; both are needed to
  // prove a red start and a blue end.
  EXPECT_TRUE(near(w.rt->motion.scene.get<color::Color>(id, vorn_motion::props::PaintProp::FillColor), kMatchRed)) << "starts in the old colour";
  EXPECT_TRUE(near(vorn_motion::store::target<color::Color>(w.rt->motion.scene.store, id, vorn_motion::props::PaintProp::FillColor), kMatchBlue));
  ASSERT_EQ(w.rt->flights.matched.size(), 1u);
  EXPECT_EQ(w.rt->flights.matched[0].second, id);
  // Different ids show that b is a new node that took over a's look, not a's node kept under
  // another key.
  EXPECT_NE(old_id, id);

  // A holder that stays in the tree, even without its name, hands nothing over.
  show(w, [] { return column({box("b", kMatchBlue), named(box("c", kMatchBlue), "card")}); });
  // Here b is still mounted and has only lost the name, so c enters at its own place.
  EXPECT_FALSE(travels(*w.rt, by_key(w.rt->tree.nodes, "c").id));
  // The same colour travels without a colour track.
  show(w, [] { return column({named(box("d", kMatchBlue), "card")}); });
  // c did not travel itself, but it was listed as the holder of the name, so its departure is
  // enough for d to travel.
  const NodeId d = by_key(w.rt->tree.nodes, "d").id;
  EXPECT_TRUE(travels(*w.rt, d));
  // Start and target would both be blue, so no fill track is created even though the place is
  // animated.
  EXPECT_FALSE(w.rt->motion.scene.store.find(d, vorn_motion::props::PaintProp::FillColor).has_value());
}

// Three elements claim one name in the same commit. The last of them, d, is matched, and the other
// two give one warning each.
TEST(MatchElements, TheLaterDuplicateWinsWithOneWarningPerExtra) {
  Window w;
  // With the optional list present, warnings are collected here; without it they go to stderr, as
  // the next test shows.
  w.rt->commits.warnings.emplace();
  // Leaves one holder, a, that departs in the next commit; without it d would have nothing to
  // travel from.
  show(w, [] { return column({named(box("a"), "card")}); });
  show(w, [] { return column({named(box("b"), "card"), named(box("c"), "card"), named(box("d"), "card")}); });
  const NodeId d = by_key(w.rt->tree.nodes, "d").id;
  ASSERT_EQ(w.rt->flights.matched.size(), 1u);
  EXPECT_EQ(w.rt->flights.matched[0].second, d);
  EXPECT_TRUE(travels(*w.rt, d));
  EXPECT_FALSE(travels(*w.rt, by_key(w.rt->tree.nodes, "b").id));
  ASSERT_EQ(w.rt->commits.warnings->size(), 2u);
  EXPECT_EQ((*w.rt->commits.warnings)[0],
            "duplicate matched id \"card\": the last element in tree order is matched; give each element its own id");
}

TEST(MatchElements, WithoutAWarningListADuplicateIsPrintedOncePerProcess) {
  Window w;
  // This name is used nowhere else in the file. The message is printed once per process, so an
  // earlier print for the same name would leave nothing to capture here.
  auto twice = [] { return column({named(box("a"), "printed-once"), named(box("b"), "printed-once")}); };
  ::testing::internal::CaptureStderr();
  show(w, twice);
  // The second commit repeats the same duplicate and must stay silent.
  show(w, twice);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string line = "vorn: duplicate matched id \"printed-once\": the last element in tree order is matched; "
                           "give each element its own id\n";
  // Comparing the whole capture, not searching in it, is what catches a second copy of the line.
  EXPECT_EQ(err, line);
}

// Each case switches on exactly one of the three conditions, so a failure points at the condition
// that was ignored.
TEST(MatchElements, NothingTravelsWhenTheOldStaysOrTheCommitDoesNotMove) {
  const struct {
    const char* name;
    bool instant, reduced, old_stays;
  } cases[] = {
      {"instant", true, false, false},
      {"reduced motion", false, true, false},
      {"the old element stays", false, false, true},
  };
  for (const auto& c : cases) {
    Window w;
    // Set before the first commit, so both commits of the case run under reduced motion.
    w.rt->window.motion_pref = c.reduced;
    show(w, [] { return column({named(box("a"), "card")}); });
    // Starts from the runtime's own transaction and changes only the instant flag, so the other
    // settings stay ordinary.
    el::tx::Tx tx = w.rt->transaction();
    tx.instant = c.instant;
    const bool stays = c.old_stays;
    show(w, [stays] {
      std::vector<el::El> rows;
      if (stays) rows.push_back(box("a"));  // kept, without its name
      rows.push_back(named(box("b"), "card"));
      return column(std::move(rows));
    }, std::move(tx));
    EXPECT_FALSE(travels(*w.rt, by_key(w.rt->tree.nodes, "b").id)) << c.name;
    // The list must name the new holder even when nothing travelled, because the next commit looks
    // there for departed holders. Only names are compared, so exactly one entry called card is
    // expected.
    EXPECT_EQ(matched_names(*w.rt), std::vector<std::string>{"card"}) << c.name << ": the list is still replaced";
  }
}

// --- launches ----------------------------------------------------------------------------------
TEST(LaunchElements, AnEnteringElementFliesInFromThePoint) {
  Window w;
  // Mounts a first, so that it counts as already on screen when its launch request is handled.
  show(w, [] { return column({box("a")}); });
  w.rt->flights.launches.requests.push_back({"b", {100, 200}});
  w.rt->flights.launches.requests.push_back({"b", {150, 250}});
  w.rt->flights.launches.requests.push_back({"a", {10, 10}});  // already on screen: dropped
  show(w, [] { return column({box("a"), box("b")}); });
  const types::Node& b = by_key(w.rt->tree.nodes, "b");
  // The lead is the vector from the node's laid-out reference point, elements 4 and 5 of
  // layout_result, to the requested point.
  const auto lead = w.rt->motion.scene.path_lead(b.id);
  ASSERT_TRUE(lead);
  EXPECT_FLOAT_EQ(lead->dx, 150 - b.layout_result[4]) << "no paint records: the point as it is, the later request";
  EXPECT_FLOAT_EQ(lead->dy, 250 - b.layout_result[5]);
  // Two requests named b, yet b may have only one travel rectangle.
  EXPECT_EQ(std::count_if(w.rt->flights.travel_rects.begin(), w.rt->flights.travel_rects.end(),
                          [&](const auto& e) { return e.first == b.id; }),
            1);
  ASSERT_EQ(w.rt->flights.launches.launched.size(), 1u);
  EXPECT_EQ(w.rt->flights.launches.launched[0].node, b.id);
  EXPECT_FALSE(travels(*w.rt, by_key(w.rt->tree.nodes, "a").id));
  // A commit empties the queue completely, including the request it overrode and the one it
  // dropped.
  EXPECT_TRUE(w.rt->flights.launches.requests.empty());
}

TEST(LaunchElements, ATargetWithTextStartsWithItsTextOnThePoint) {
  Window w;
  // Commits an empty column first, so b enters an existing tree in the next commit.
  show(w, [] { return column({}); });
  w.rt->flights.launches.requests.push_back({"b", {100, 200}});
  show(w, [] { return column({el::group().key("b").padding(7).child(el::text("hello").key("t"))}); });
  const types::Node& b = by_key(w.rt->tree.nodes, "b");
  const types::Node& t = by_key(w.rt->tree.nodes, "t");
  ASSERT_TRUE(t.text_layout);
  const auto& tb = t.layout_result;
  // Elements 0 to 3 of layout_result are left, top, right and bottom edges, while text_extent
  // takes a position and a size, hence the subtractions.
  const auto extent = text_layout::text_extent(t, *t.text, *t.text_layout, {tb[0], tb[1], tb[2] - tb[0], tb[3] - tb[1]}, 1);
  const auto lead = w.rt->motion.scene.path_lead(b.id);
  ASSERT_TRUE(lead);
  // If the text began at the box's own edge, the checks below could not tell text placement from
  // box placement.
  EXPECT_GE(extent.origin[0] - b.layout_result[0], 7) << "the padding puts the text inside the box";
  // The text's offset inside the box is subtracted, so the text lands on the point and not the
  // box. With text 7 in from the left and element 4 at 0, dx would be 100 - 7 - 0 = 93.
  EXPECT_FLOAT_EQ(lead->dx, 100 - (extent.origin[0] - b.layout_result[0]) - b.layout_result[4]);
  EXPECT_FLOAT_EQ(lead->dy, 200 - (extent.origin[1] - b.layout_result[1]) - b.layout_result[5]);
}

// Mapping the point back through the painted zoom divides by it, so a zero, infinite or NaN zoom
// gives no usable place and the launch is dropped.
TEST(LaunchElements, ThePointMapsThroughThePaintedAncestorAndBadZoomsDropIt) {
  const struct {
    float zoom;
    bool flies;
  } cases[] = {{2, true}, {0, false}, {std::numeric_limits<float>::infinity(), false},
               {std::numeric_limits<float>::quiet_NaN(), false}};
  for (const auto& c : cases) {
    Window w;
    show(w, [] { return column({box("a")}); });
    const NodeId root = w.rt->tree.nodes[0].id;
    // The root's paint handed its children a zoom about (1, 2) drawn at (10, 20), scrolled by 5.
    w.rt->paint.painted_ids = {root};
    types::Inh handed;
    handed.scale = c.zoom;
    handed.mapped_origin = {10, 20};
    handed.origin = {1, 2};
    handed.flight_offset = {0, 5};
    w.rt->paint.inherited = {handed};
    w.rt->flights.launches.requests.push_back({"b", {110, 220}});
    show(w, [] { return column({box("a"), box("b")}); });
    const types::Node& b = by_key(w.rt->tree.nodes, "b");
    const auto lead = w.rt->motion.scene.path_lead(b.id);
    EXPECT_EQ(lead.has_value(), c.flies) << c.zoom;
    // A dropped launch has no lead to dereference, so the remaining checks apply only to the
    // finite zoom of 2.
    if (!lead) continue;
    // (point - origin) / zoom + anchor - shift.
    EXPECT_FLOAT_EQ(lead->dx, 51 - b.layout_result[4]);
    EXPECT_FLOAT_EQ(lead->dy, 97 - b.layout_result[5]);
    // The scroll that was taken out of the lead is kept as the launch's start.
    EXPECT_EQ(w.rt->flights.launches.launched[0].start, (Vec2{0, 5}));
  }
}

TEST(LaunchElements, RequestsInAnInstantCommitAreDropped) {
  Window w;
  show(w, [] { return column({}); });
  w.rt->flights.launches.requests.push_back({"b", {100, 200}});
  el::tx::Tx tx = w.rt->transaction();
  tx.instant = true;
  show(w, [] { return column({box("b")}); }, std::move(tx));
  // The instant commit mounts b in place and still consumes the request.
  EXPECT_TRUE(w.rt->flights.travel_rects.empty());
  EXPECT_TRUE(w.rt->flights.launches.requests.empty());
  show(w, [] { return column({box("b")}); });
  EXPECT_TRUE(w.rt->flights.travel_rects.empty()) << "not kept for later";
}

// --- carried state -----------------------------------------------------------------------------
TEST(CarryState, ViewportsGetAStateAndASlackForTheViewport) {
  Window w(400, 300);
  auto view = [] {
    el::El v = box("v");
    // The scroll flag is what makes v a viewport and gives it an entry in the scroll states.
    v.rare.deref_mut().scroll = true;
    return column({std::move(v)});
  };
  show(w, view);
  const NodeId id = by_key(w.rt->tree.nodes, "v").id;
  ASSERT_TRUE(w.rt->scrolling.states.contains(id));
  // This reference is used across all the later commits, so the test also relies on v's entry
  // staying where it is.
  types::ScrollState& s = w.rt->scrolling.states.at(id);
  EXPECT_TRUE(s.stuck) << "starts stuck to its end";
  EXPECT_EQ(s.slack.width, 400);
  EXPECT_EQ(s.slack.height, 300);

  // A planted value that no commit would produce, so a landing shows up as a change to 0.
  s.slack.track.current = 3;
  show(w, view);
  EXPECT_EQ(s.slack.track.current, 3) << "an ordinary commit leaves the slack alone";
  el::tx::Tx snap = w.rt->transaction();
  snap.snap = true;
  show(w, view, std::move(snap));
  EXPECT_EQ(s.slack.track.current, 0) << "a snapping commit lands it";

  s.slack.track.current = 3;
  // Only the viewport width changes and no snap is asked for, so the resize alone must land the
  // slack.
  w.rt->window.viewport = {500, 300};
  show(w, view);
  EXPECT_EQ(s.slack.track.current, 0);
  EXPECT_EQ(s.slack.width, 500) << "landed again for the new size";
}

TEST(CarryState, BindingsKeepTheirLatchOnlyWithTheSameSourceAndResetWhatTheyDroveWhenGone) {
  Window w;
  auto source = live::Source::make();
  auto other = live::Source::make();
  std::shared_ptr<live::Source> bound = source;
  bool with_binding = true;
  // The view captures by reference, so changing bound or with_binding between commits changes what
  // the next commit describes while the key stays b.
  auto view = [&] {
    el::El b = box("b");
    if (with_binding) {
      live::Bound binding;
      binding.source = bound;
      binding.attribute = live::Attribute::Offset;
      b.rare.deref_mut().live.push_back(binding);
    }
    return column({std::move(b)});
  };
  show(w, view);
  for (types::Node& n : w.rt->tree.nodes) {
    if (n.key != "b") continue;
    // Puts the latch in a state that a fresh binding would not have: already seen, at sequence 7.
    n.cold.deref_mut().live[0].seen = true;
    n.cold.deref_mut().live[0].last_seq = 7;
  }
  show(w, view);
  EXPECT_EQ(by_key(w.rt->tree.nodes, "b").cold->live[0].last_seq, 7u) << "same source: the latch carries over";
  bound = other;
  show(w, view);
  EXPECT_EQ(by_key(w.rt->tree.nodes, "b").cold->live[0].last_seq, 0u) << "another source starts afresh";

  const NodeId id = by_key(w.rt->tree.nodes, "b").id;
  w.rt->motion.scene.set<Vec2>(id, vorn_motion::scene::kOffset, 0, Vec2{5, 6});  // where the binding last put it
  with_binding = false;
  show(w, view);
  // get reads the present value with no time passed, so (0, 0) here rules out a glide back from
  // (5, 6).
  EXPECT_EQ(w.rt->motion.scene.get<Vec2>(id, vorn_motion::scene::kOffset), (Vec2{})) << "back at (0, 0) at once";
}

}  // namespace
}  // namespace vorn::runtime
