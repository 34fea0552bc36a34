// Apply's property phase, matched elements and launches, and carried state, through real commits
// into the motion scene.
#include <gtest/gtest.h>

#include <cmath>

#include "vorn-motion/src/scene/property.h"
#include "vorn-motion/src/store/typed.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/commit/apply_carry.h"
#include "vorn/src/engine/runtime/commit/apply_props.h"
#include "vorn/src/engine/runtime/motion/word_starts.h"
#include "vorn/tests/engine/runtime/apply_fixture.h"

namespace vorn::runtime {
namespace {

using testing::box;
using testing::by_key;
using testing::column;
using testing::near;
using testing::show;
using testing::Window;
using vorn_motion::props::NodeId;
using vorn_motion::props::PropId;
using vorn_motion::value::Vec2;

constexpr color::Color kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1}, kGreen{0, 1, 0, 1};
using vorn_motion::props::PaintProp;
using vorn_motion::scene::kOffset;

// Tells whether a track exists, not whether it is moving: a track that has come to rest still
// counts until something removes it.
bool tracked(const Runtime& rt, NodeId id, PropId prop) { return rt.motion.scene.store.find(id, prop).has_value(); }
template <class T>
std::optional<T> heading(const Runtime& rt, NodeId id, PropId prop) {
  // Reads the value the track is heading for; scene.get and store::get read the one shown now.
  return vorn_motion::store::target<T>(rt.motion.scene.store, id, prop);
}
// The spring the first lane of a property's track runs on.
vorn_motion::spring::Spring spring_of(const Runtime& rt, NodeId id, PropId prop) {
  const auto track = rt.motion.scene.store.find(id, prop);
  // Without a track this gives a default Spring, so a comparison with a real duration fails
  // instead of crashing.
  if (!track) return {};
  // base maps the track to its first lane, and the curve is stored per lane. std::get throws if
  // that lane runs on something other than a spring.
  return std::get<vorn_motion::spring::Spring>(rt.motion.scene.store.curve[rt.motion.scene.store.base[*track]]);
}
// Lets every animation finish.
void settle(Window& w, double t) {
  // The runtime clock and the scene time are set together, so the next commit and the scene agree
  // on the time. t is absolute, not a step, so calls within a test must grow; a small t such as
  // 0.05 leaves an animation midway.
  w.rt->clock.motion = t;
  w.rt->motion.scene.set_time(t);
  w.rt->motion.scene.frame();
}
// --- word starts -------------------------------------------------------------------------------
TEST(WordStarts, FindsWordsAfterWhiteSpaceFromABoundary) {
  const struct {
    std::string_view text;
    uint32_t from;
    // Starts are byte offsets, not character counts. The ideographic space takes 3 bytes and the
    // no-break space 2, so b begins at 1 + 3 = 4 and c at 5 + 2 = 7.
    std::vector<uint32_t> want;
  } cases[] = {
      {"  hello world", 0, {2, 8}},
      {"  hello world", 8, {8}},
      {"  hello world", 5, {5, 8}},  // the first character examined starts a word
      {"a\u3000b\u00a0c", 0, {0, 4, 7}},  // ideographic and no-break spaces are white space
      {"\u00e9t\u00e9 x", 0, {0, 6}},
      {"word", 4, {}},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> got;
    tracks::word_starts(c.text, c.from, got);
    EXPECT_EQ(got, c.want) << c.text << " from " << c.from;
  }
  std::vector<uint32_t> out;
  // Offset 1 falls inside the two-byte first letter. A start that is not a character boundary ends
  // the process, so callers must pass a boundary.
  EXPECT_DEATH(tracks::word_starts("\u00e9t\u00e9", 1, out), "character boundary");
}

// --- geometry and transforms -------------------------------------------------------------------
TEST(ApplyProps, AScaleBackToOneStaysScaledWhileItHasATrack) {
  Window w;
  float zoom = 1.0f;
  // Captures zoom by reference, so each show commits whatever value it has at that moment.
  auto view = [&] {
    el::El b = box("b");
    b.rare.deref_mut().zoom = zoom;
    return column({std::move(b)});
  };
  show(w, view);
  zoom = 1.2f;
  show(w, view);
  const NodeId id = by_key(w.rt->tree.nodes, "b").id;
  EXPECT_TRUE(by_key(w.rt->tree.nodes, "b").layout_flags.zoom_running);
  zoom = 1.0f;
  show(w, view);
  EXPECT_EQ(heading<float>(*w.rt, id, PaintProp::Zoom), 1.0f);
  // The revision changes when a track is animated anew, so an equal number after the next commit
  // proves that the glide was not restarted.
  const uint64_t revision = w.rt->motion.scene.store.meta[*w.rt->motion.scene.store.find(id, PaintProp::Zoom)].revision;
  // No time has passed, so the track has not reached 1 yet although the element already asks for
  // 1.
  show(w, view);
  EXPECT_TRUE(by_key(w.rt->tree.nodes, "b").layout_flags.zoom_running) << "its track keeps it scaled";
  EXPECT_EQ(w.rt->motion.scene.store.meta[*w.rt->motion.scene.store.find(id, PaintProp::Zoom)].revision, revision) << "nothing new animates";
}

TEST(ApplyProps, AReleasedGroupRestGlidesToOneAndIsRemovedThere) {
  Window w;
  show(w, [] { return column({box("b")}); });
  const NodeId id = by_key(w.rt->tree.nodes, "b").id;
  auto& scene = w.rt->motion.scene;
  const auto curve = motion_rules::curve_of({0.2f, 0});
  // A rest of 0.5 from nothing starts at 1 and glides there.
  EXPECT_FALSE(apply_props::group_rest(scene, id, 0.5f, false, curve));
  // With no earlier track the glide starts from the neutral value 1, not from 0.5.
  EXPECT_EQ(vorn_motion::store::get<float>(scene.store, id, PaintProp::GroupRest), 1.0f);
  EXPECT_EQ(heading<float>(*w.rt, id, PaintProp::GroupRest), 0.5f);
  // Lets the rest arrive at 0.5, so that the release below starts from a resting track.
  settle(w, 1);
  // Released: it glides back to 1 and says so, until it rests there exactly.
  EXPECT_TRUE(apply_props::group_rest(scene, id, std::nullopt, false, curve));
  EXPECT_EQ(heading<float>(*w.rt, id, PaintProp::GroupRest), 1.0f);
  settle(w, 2);
  // The return value says whether a release is still under way. Once the value rests at 1 the call
  // returns false and removes the track.
  EXPECT_FALSE(apply_props::group_rest(scene, id, std::nullopt, false, curve));
  EXPECT_FALSE(tracked(*w.rt, id, PaintProp::GroupRest));
  // Through a commit that changes the element: a rest it no longer asks for is released, and
  // the node stays marked (never skipped as settled) until the rest lands at 1.
  scene.set<float>(id, PaintProp::GroupRest, motion_rules::kKindFraction, 0.4f);
  // The new fill makes the element differ from its last commit, so the node is processed and the
  // planted rest of 0.4 is noticed.
  show(w, [] { return column({box("b", kBlue)}); });
  EXPECT_TRUE(by_key(w.rt->tree.nodes, "b").layout_flags.group_rest);
  settle(w, 3);
  // The element is unchanged this time; the mark left by the previous commit is what gets the node
  // visited and the finished track removed.
  show(w, [] { return column({box("b", kBlue)}); });
  EXPECT_FALSE(by_key(w.rt->tree.nodes, "b").layout_flags.group_rest);
  EXPECT_FALSE(tracked(*w.rt, id, PaintProp::GroupRest));
}

// A child's group-hover pair gives its group-rest value: landed on the first mount, animated when
// the pair changes, released back to 1 when the pair goes.
TEST(ApplyProps, TheGroupHoverPairsRestIsTheGroupRestValue) {
  Window w;
  const auto with_rest = [](std::optional<float> rest) {
    return [rest] {
      el::El b = box("b");
      // The first value of the pair is the rest; the second stays at 1 throughout.
      if (rest) b.visual.cold.deref_mut().pair = std::array<float, 2>{*rest, 1.0f};
      return column({std::move(b)});
    };
  };
  show(w, with_rest(0.2f));
  const NodeId id = by_key(w.rt->tree.nodes, "b").id;
  // On the first mount the rest is already at 0.2, unlike the direct call in the test above, which
  // glides there from 1.
  EXPECT_EQ(vorn_motion::store::get<float>(w.rt->motion.scene.store, id, PaintProp::GroupRest), 0.2f);
  show(w, with_rest(0.6f));
  EXPECT_EQ(heading<float>(*w.rt, id, PaintProp::GroupRest), 0.6f);
  // The shown value has not moved yet, so the change to 0.6 is an animation from 0.2 and not a
  // jump.
  EXPECT_EQ(vorn_motion::store::get<float>(w.rt->motion.scene.store, id, PaintProp::GroupRest), 0.2f);
  settle(w, 1);
  show(w, with_rest(std::nullopt));
  EXPECT_TRUE(by_key(w.rt->tree.nodes, "b").layout_flags.group_rest);
  EXPECT_EQ(heading<float>(*w.rt, id, PaintProp::GroupRest), 1.0f);
}

// An element whose offset comes from its offset specification is not animated to its offset.
TEST(ApplyProps, AnOffsetSpecLeavesTheOffsetAlone) {
  // The run without a specification is the control: it shows that the same move from 10 to 30 does
  // create an offset track.
  for (const bool specified : {false, true}) {
    Window w;
    const auto view = [specified](float dx) {
      return [specified, dx] {
        el::El b = box("b");
        b.visual.offset = {dx, 0};
        if (specified) b.rare.deref_mut().offset_spec = std::array<float, 4>{0, 0, 1, 1};
        return column({std::move(b)});
      };
    };
    show(w, view(10));
    show(w, view(30));
    const NodeId id = by_key(w.rt->tree.nodes, "b").id;
    EXPECT_EQ(tracked(*w.rt, id, kOffset), !specified);
    if (!specified) {
      EXPECT_EQ(heading<Vec2>(*w.rt, id, kOffset), (Vec2{30, 0}));
    }
  }
}

// Runs the property phase of node "b" with a slide, as the steps before it would.
void slide_b(Window& w, float amount, std::vector<bool>& marks) {
  // by_key returns a reference into the node array, so subtracting the start of the array gives
  // the node's index.
  const size_t i = static_cast<size_t>(&by_key(w.rt->tree.nodes, "b") - w.rt->tree.nodes.data());
  apply_props::NodeIn in;
  in.index = i;
  // The node serves as its own previous version, so no property differs and the slide is the only
  // thing that can start an animation.
  in.previous = &w.rt->tree.nodes[i];
  in.specs = motion_rules::specs_for(w.rt->transaction(), {0.3f, 0});
  in.slide_amount = amount;
  apply_props::properties(*w.rt, w.rt->tree.nodes, marks, in);
}

TEST(ApplyProps, ASlideDisplacesThenGlidesBackKeepingItsSpeed) {
  Window w;
  show(w, [] { return column({box("b")}); });
  const NodeId id = by_key(w.rt->tree.nodes, "b").id;
  std::vector<bool> marks;
  slide_b(w, 40, marks);
  EXPECT_EQ(w.rt->motion.scene.get<Vec2>(id, kOffset), (Vec2{0, 40}));
  // The slide is applied as a jump of the shown offset to (0, 40) with the target left at (0, 0),
  // so the node appears where it was and glides home.
  EXPECT_EQ(heading<Vec2>(*w.rt, id, kOffset), (Vec2{}));
  // The marks hold one entry per node. Index 1 is b, since the column itself is node 0.
  ASSERT_EQ(marks.size(), w.rt->tree.nodes.size());
  EXPECT_TRUE(marks[1]);

  // Halfway back, a second slide keeps the glide's speed.
  settle(w, 0.05);
  const Vec2 speed = *vorn_motion::store::velocity<Vec2>(w.rt->motion.scene.store, id, kOffset);
  // The offset runs from 40 down to 0, so its speed is negative. A zero speed here would make the
  // comparison below prove nothing.
  ASSERT_LT(speed.y, 0);
  slide_b(w, 40, marks);
  // Kept so that the last part can check the revision of this same track after it has come to
  // rest.
  const auto track = *w.rt->motion.scene.store.find(id, kOffset);
  // The second slide moves the position again but must not reset the speed, or the motion would
  // visibly stall.
  EXPECT_FLOAT_EQ(vorn_motion::store::sample_velocity<Vec2>(w.rt->motion.scene.store, id, kOffset)->y, speed.y);

  // At rest at (0, 0) with its old track: nothing re-animates and no slide is marked.
  settle(w, 5);
  // A fresh vector: it stays empty unless the property phase marks a slide, because it is sized
  // only then.
  std::vector<bool> quiet;
  const uint64_t revision = w.rt->motion.scene.store.meta[track].revision;
  slide_b(w, 0, quiet);
  EXPECT_TRUE(quiet.empty());
  EXPECT_EQ(w.rt->motion.scene.store.meta[track].revision, revision);
}

// --- colours -----------------------------------------------------------------------------------
TEST(ApplyProps, AFillChangeAnimatesFromTheOldColourExceptUnderSnap) {
  for (const bool snap : {false, true}) {
    Window w;
    color::Color fill = kRed;
    auto view = [&] {
      el::El b = box("b");
      b.visual.fill = fill;
      return column({std::move(b)});
    };
    show(w, view);
    fill = kBlue;
    // Only the snap flag differs between the two runs; the rest of the transaction is the
    // runtime's own.
    el::tx::Tx tx = w.rt->transaction();
    tx.snap = snap;
    show(w, view, std::move(tx));
    const NodeId id = by_key(w.rt->tree.nodes, "b").id;
    EXPECT_EQ(tracked(*w.rt, id, PaintProp::FillColor), !snap) << snap;
    // After a snap there is no track, and the lookups below dereference the result of find.
    if (snap) continue;
    EXPECT_EQ(w.rt->motion.scene.get<color::Color>(id, PaintProp::FillColor)->b, 0.0f) << "starts red";
    EXPECT_TRUE(near(heading<color::Color>(*w.rt, id, PaintProp::FillColor), kBlue));
    const uint64_t revision = w.rt->motion.scene.store.meta[*w.rt->motion.scene.store.find(id, PaintProp::FillColor)].revision;
    // fill is still blue, so this commit must leave the running track alone instead of restarting
    // it from its present colour.
    show(w, view);
    EXPECT_EQ(w.rt->motion.scene.store.meta[*w.rt->motion.scene.store.find(id, PaintProp::FillColor)].revision, revision) << "unchanged: nothing";
  }
}

TEST(ApplyProps, TextColourUsesTheQuickSpring) {
  const struct {
    // The quick spring is half the element's own duration but not below 0.1: 0.3 gives 0.15, while
    // 0.12 would give 0.06 and is raised to 0.1.
    float own, quick;
  } cases[] = {{0.3f, 0.15f}, {0.12f, 0.1f}};
  for (const auto& c : cases) {
    Window w;
    color::Color ink = kRed;
    auto view = [&] { return column({el::text("hi").key("t").motion(c.own, 0).color(ink)}); };
    show(w, view);
    ink = kBlue;
    show(w, view);
    // The spring can be read right after the commit because it is stored with the track; no time
    // needs to pass.
    EXPECT_FLOAT_EQ(spring_of(*w.rt, by_key(w.rt->tree.nodes, "t").id, PaintProp::TextColor).duration, c.quick) << c.own;
  }
}

TEST(ApplyProps, VanishedShadowSlotsLoseTheirTracksAndOnlyFourAnimate) {
  Window w;
  size_t count = 3;
  color::Color ink = kRed;
  auto view = [&] {
    el::El b = box("b");
    for (size_t k = 0; k < count; ++k) b = std::move(b).box_shadow({0, float(k), 4, 0, ink, false});
    return column({std::move(b)});
  };
  show(w, view);
  ink = kBlue;
  // The first commit only lands the shadows. Changing their colour is what creates a track in each
  // of the three slots.
  show(w, view);
  const NodeId id = by_key(w.rt->tree.nodes, "b").id;
  // The shadow colours occupy consecutive property ids from 69, one per slot, so slot k is found
  // at 69 + k.
  for (uint16_t k = 0; k < 3; ++k) ASSERT_TRUE(tracked(*w.rt, id, PropId{uint16_t(69 + k)})) << k;
  count = 1;
  show(w, view);
  EXPECT_TRUE(tracked(*w.rt, id, PaintProp::ShadowColor));
  // Includes 70 and 71, the colours of the two slots that just vanished. Slot 0 keeps its track.
  for (const uint16_t p : {70, 71, 91, 92}) EXPECT_FALSE(tracked(*w.rt, id, PropId{p})) << p;

  count = 6;
  // Mounts all six shadows in blue first, so that the change to green is a real change for each of
  // them.
  show(w, view);
  ink = kGreen;
  show(w, view);
  for (uint16_t k = 0; k < 4; ++k) EXPECT_TRUE(tracked(*w.rt, id, PropId{uint16_t(69 + k)})) << k;
  EXPECT_FALSE(tracked(*w.rt, id, PaintProp::Hover)) << "a fifth shadow has no slot";
}

TEST(ApplyProps, ABottomBorderStartsFromTheColourTheBorderShows) {
  Window w;
  // Empty means that the element sets no bottom colour of its own.
  std::optional<color::Color> bottom;
  color::Color border = kRed;
  auto view = [&] {
    el::El b = std::move(box("b")).border(1, border);
    if (bottom) b.visual.cold.deref_mut().border_bottom_color = *bottom;
    return column({std::move(b)});
  };
  show(w, view);
  border = kBlue;
  show(w, view);  // the border animates red to blue
  const NodeId id = by_key(w.rt->tree.nodes, "b").id;
  // Stops partway, so the border shows a mix that is neither its old colour nor its new one.
  settle(w, 0.05);
  const color::Color shown = *w.rt->motion.scene.get<color::Color>(id, PaintProp::BorderColor);
  // If the border had already arrived, a seed taken from its target could not be told from one
  // taken from the shown colour.
  ASSERT_FALSE(near(shown, kBlue));
  bottom = kGreen;
  show(w, view);
  EXPECT_TRUE(near(w.rt->motion.scene.get<color::Color>(id, PaintProp::BorderBottomColor), shown)) << "seeded with the border as shown";
  EXPECT_TRUE(near(heading<color::Color>(*w.rt, id, PaintProp::BorderBottomColor), kGreen));
  // Removed: it fades to the border colour while its track lasts.
  bottom.reset();
  show(w, view);
  // The bottom colour is not dropped at once: while its track lasts it heads for blue, the
  // border's own target, so the edge blends in without a jump.
  EXPECT_TRUE(near(heading<color::Color>(*w.rt, id, PaintProp::BorderBottomColor), kBlue));
}

// --- word reveal -------------------------------------------------------------------------------
el::El revealing(std::string text, float pace = 0.1f) {
  // The key is fixed, so growing the text updates the same node and its reveal state instead of
  // mounting a new one.
  el::El t = el::text(std::move(text)).key("t");
  t.text_mut().pace = pace;
  return t;
}

TEST(ApplyReveal, WordsOfGrowingTextAreSpacedByTheirBacklog) {
  Window w;
  // The first commit of a window shows its text at once, so an empty one goes first and the words
  // below get scheduled.
  show(w, [] { return column({}); });
  settle(w, 2);
  std::string text = "one two three";
  show(w, [&] { return column({revealing(text)}); });
  const NodeId id = by_key(w.rt->tree.nodes, "t").id;
  // Held by reference, so the checks after later commits see the updated state.
  const auto& state = w.rt->motion.reveal_states.at(id);
  // Three waiting words give a step of 0.02 - 0.0145 * 3 / 24 = 0.0181875 seconds.
  const double step = 0.02f - 0.0145f * (3.0f / 24.0f);
  ASSERT_EQ(state.words.size(), 3u);
  // Each entry pairs the word's byte offset with its start time. The first word starts at the
  // commit's own time, 2.0, set by settle.
  EXPECT_EQ(state.words[0], (std::pair<uint32_t, double>{0, 2.0}));
  EXPECT_NEAR(state.words[1].second, 2.0 + step, 1e-9);
  EXPECT_NEAR(state.words[2].second, 2.0 + 2 * step, 1e-9);
  EXPECT_EQ(state.words[2].first, 8u);
  EXPECT_EQ(state.scheduled, text.size());

  // Appended text schedules only the words that begin in it, after the ones still pending.
  text += " four";
  show(w, [&] { return column({revealing(text)}); });
  ASSERT_EQ(state.words.size(), 4u);
  // The old text is 13 bytes long and the added space is byte 13, so the new word begins at 14.
  EXPECT_EQ(state.words[3].first, 14u);
  EXPECT_NEAR(state.words[3].second, 2.0 + 2 * step, 1e-9) << "shares the last queued word's time";

  // Once every word has faded in, the schedule is empty again and the node can settle.
  settle(w, 3);
  text += " five";
  show(w, [&] { return column({revealing(text)}); });
  ASSERT_EQ(state.words.size(), 1u) << "only the new word is left";
  settle(w, 4);
  // Same text, later time: the commit adds nothing and only clears the finished word.
  show(w, [&] { return column({revealing(text)}); });
  EXPECT_TRUE(state.words.empty());
}

TEST(ApplyReveal, SnapReducedMotionZeroPaceAndBacklog) {
  {  // The first commit shows the whole text at once.
    Window w;
    show(w, [] { return column({revealing("one two three")}); });
    const auto& state = w.rt->motion.reveal_states.at(by_key(w.rt->tree.nodes, "t").id);
    EXPECT_TRUE(state.words.empty());
    // All 13 bytes count as handled although no word is queued, so text appended later would
    // schedule only its own words.
    EXPECT_EQ(state.scheduled, 13u);
  }
  {  // Reduced motion: every new word at once, fading over 0.15 s.
    Window w;
    w.rt->window.motion_pref = true;
    show(w, [] { return column({}); });
    show(w, [] { return column({revealing("one two three")}); });
    const auto& state = w.rt->motion.reveal_states.at(by_key(w.rt->tree.nodes, "t").id);
    ASSERT_EQ(state.words.size(), 3u);
    // The first and the last word share one start time, so there is no stagger left, only the
    // common fade.
    EXPECT_EQ(state.words[0].second, state.words[2].second);
    EXPECT_FLOAT_EQ(state.fade, 0.15f);
  }
  {  // A pace of 0 shows new text at once but keeps the entry.
    Window w;
    show(w, [] { return column({}); });
    show(w, [] { return column({revealing("one two", 0)}); });
    const auto& state = w.rt->motion.reveal_states.at(by_key(w.rt->tree.nodes, "t").id);
    EXPECT_TRUE(state.words.empty());
    // The 7 bytes are recorded as handled even though the pace of 0 queues no words.
    EXPECT_EQ(state.scheduled, 7u);
  }
  // The step shrinks evenly as the backlog grows, from 0.02 with none to 0.02 - 0.0145 = 0.0055 at
  // 24 words. It then stays there, so a backlog of 100 cannot make it zero or negative.
  const struct {
    size_t backlog;
    float step;
  } steps[] = {{0, 0.02f}, {3, 0.02f - 0.0145f * 3 / 24}, {24, 0.0055f}, {100, 0.0055f}};
  for (const auto& c : steps) EXPECT_FLOAT_EQ(apply_props::reveal_step(c.backlog), c.step) << c.backlog;
}

}  // namespace
}  // namespace vorn::runtime
