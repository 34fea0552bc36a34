// The runtime side of live values: subscriptions follow the nodes the scene holds, and each
// frame's latch moves changed values into the nodes and the motion scene.
#include <gtest/gtest.h>

#include <atomic>

#include "sys/paragraph/layout.h"
#include "vorn-motion/src/store/typed.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/core/live_values/live.h"
#include "vorn/src/core/pixels/pixels.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/testing/geist.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::runtime {
namespace {

using live::Attribute;
using live::Lanes;
using vorn_motion::props::NodeId;
using vorn_motion::props::PropId;
using vorn_motion::spring::Spring;
using vorn_motion::value::Rect;
using vorn_motion::value::Vec2;

// Returns a new text system each time, because every runtime takes ownership of the one it is
// given.
std::unique_ptr<text::TextSystem> text_system() { return text::geist::make_text_system(); }

using vorn_motion::props::PaintProp;
using vorn_motion::scene::kBlur, vorn_motion::scene::kOpacity, vorn_motion::scene::kScale;

// A window runtime with a counting waker and helpers to mount nodes into it.
struct LatchWindow {
  // Declared before the runtime, so it is destroyed after it and the waker has a live counter for
  // as long as the runtime exists. It is atomic because writers may wake the window from other
  // threads.
  std::atomic<int> wakes{0};
  Runtime rt{false, text_system(), 400, 300, 1};

  LatchWindow() { rt.set_live_waker([this] { wakes.fetch_add(1); }); }

  // A node with one binding; `in_scene` mounts it in the motion scene as well.
  types::Node& node(uint64_t id, bool in_scene = true) {
    // The returned reference points into the node vector, so it must be used before another node
    // is added, which may move the storage. Mounting comes after the push because it runs a frame
    // over the list.
    types::Node node;
    node.id = NodeId{id};
    rt.tree.nodes.push_back(std::move(node));
    if (in_scene) mount(id);
    return rt.tree.nodes.back();
  }
  void mount(uint64_t id) {
    vorn_motion::scene::NodeInsert insert;
    // The resting rectangle that the publishing test later expects to read back as 0, 0, 100, 50.
    insert.rest = {0, 0, 100, 50};
    rt.motion.scene.insert_delayed(NodeId{id}, insert, false, 0);
    // Runs a frame at the current time so that the scene takes the node in without moving the
    // clock on.
    frame(rt.clock.now);
  }
  // Attaches a new source to the node and returns it for the test to write to. It does not
  // subscribe: until subscribe_live runs with the node in the scene, writes to the source do not
  // wake the window. Without a motion, changes are set at once.
  std::shared_ptr<live::Source> bind(types::Node& node, Attribute attribute, std::optional<Spring> motion = {},
                                     std::optional<Spring> fall = {}) {
    live::Bound bound;
    bound.source = live::Source::make();
    bound.attribute = attribute;
    bound.motion = motion;
    bound.fall_motion = fall;
    node.cold.deref_mut().live.push_back(bound);
    return bound.source;
  }
  // The frame step's order: advance the clocks, latch, then the scene's frame.
  bool frame(double t) {
    // Both clocks must show t before the latch, which reads ramps and starts springs at that time.
    // Latching before the scene's frame lets new values show in this same frame. The result says
    // whether the latch needs another frame.
    rt.clock.now = t;
    rt.motion.scene.set_time(t);
    const bool moving = rt.latch_live_for_frame();
    rt.motion.scene.frame();
    return moving;
  }
  template <class T>
  T get(uint64_t id, PropId prop) {
    // Dereferences without a check, so the node has to be mounted and T has to be the property's
    // own type.
    return *rt.motion.scene.get<T>(NodeId{id}, prop);
  }
  bool animating(uint64_t id, PropId prop) { return vorn_motion::store::is_animating(rt.motion.scene.store, NodeId{id}, prop); }
};

// Goes through the ordinary setter, which also raises the wake for subscribed windows.
void write(const std::shared_ptr<live::Source>& source, Lanes lanes) { live::Live<Lanes>(source).set(lanes); }

TEST(Runtime, StartsDirtyOnVirtualTimeWithItsOwnWakeAndToken) {
  auto owned = ModelRuntime<int>::with_text(7, nullptr, true, text_system(), 640, 480, 3);
  ModelRuntime<int>& rt = *owned;
  EXPECT_EQ(rt.states().get<int>(), 7);
  EXPECT_TRUE(rt.app.dirty && rt.window.visible && rt.window.dark);
  EXPECT_EQ(rt.clock.now, 0.0);
  // With no start time the clock stays at the 0 it was given and does not follow real time.
  EXPECT_FALSE(rt.clock.start.has_value());
  EXPECT_TRUE(rt.tree.nodes.empty());
  EXPECT_EQ(rt.motion.scene.store.pixel_scale, 3.0f);
  ASSERT_TRUE(rt.live_values.wake && rt.live_values.token);
  EXPECT_TRUE(rt.live_values.subscriptions.empty());
  rt.live_values.wake->waker();  // the built-in waker does nothing

  Runtime other(false, text_system(), 640, 480, 1);
  // The token tells runtimes apart, so two of them must not share one.
  EXPECT_NE(other.live_values.token, rt.live_values.token);
}

TEST(LiveLatch, TenWritesWakeOnceAndOnlyTheLastIsApplied) {
  LatchWindow w;
  auto source = w.bind(w.node(1), Attribute::Opacity);
  EXPECT_TRUE(w.rt.subscribe_live());
  w.frame(0.0);  // nothing pending yet: the binding stays unread
  EXPECT_FALSE(w.rt.tree.nodes[0].cold->live[0].seen);

  // The first write raises the pending flag and wakes the window; the other nine find it raised
  // and stay silent. The next frame takes the flag, so the second burst wakes once more and the
  // count reaches 2.
  for (int i = 1; i <= 10; ++i) write(source, {i / 10.0f, 0, 0, 0});
  EXPECT_EQ(w.wakes.load(), 1);
  w.frame(0.1);
  EXPECT_EQ(w.get<float>(1, kOpacity), 1.0f);
  EXPECT_FALSE(w.animating(1, kOpacity));

  for (int i = 1; i <= 10; ++i) write(source, {i / 20.0f, 0, 0, 0});
  EXPECT_EQ(w.wakes.load(), 2);
  w.frame(0.2);
  EXPECT_EQ(w.get<float>(1, kOpacity), 0.5f);  // no motion: set at once
}

TEST(LiveLatch, FirstReadSetsLaterChangesAnimateWithTheMotionOrSet) {
  struct Case {
    Attribute attribute;
    PropId prop;
    std::optional<Spring> motion;
  };
  const Case cases[] = {
      {Attribute::Scale, kScale, Spring{0.3f, 0}},  {Attribute::Scale, kScale, std::nullopt},
      {Attribute::Offset, vorn_motion::scene::kOffset, Spring{0.3f, 0}}, {Attribute::Trim, PaintProp::Trim, Spring{0.3f, 0}},
      {Attribute::Blur, kBlur, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.attribute));
    LatchWindow w;
    auto source = w.bind(w.node(1), c.attribute, c.motion);
    w.rt.subscribe_live();
    // Scalar properties read the first lane alone, while offset and trim read the first two; the
    // remaining lanes are ignored.
    write(source, {2, 3, 0, 0});
    w.frame(0.0);
    EXPECT_FALSE(w.animating(1, c.prop));  // a new node shows its first value at once

    write(source, {4, 5, 0, 0});
    // A hundredth of a second into a 0.3-second spring the value is still moving; without a motion
    // it has already landed. The frame at 2.0 is late enough for both to have arrived.
    w.frame(0.01);
    EXPECT_EQ(w.animating(1, c.prop), c.motion.has_value());
    w.frame(2.0);
    // The getter needs the property's exact type, so two-lane properties are read as Vec2 and the
    // rest as float.
    if (c.prop == vorn_motion::scene::kOffset || c.prop == PaintProp::Trim) {
      EXPECT_EQ(w.get<Vec2>(1, c.prop), (Vec2{4, 5}));
    }
    else EXPECT_EQ(w.get<float>(1, c.prop), 4.0f);
  }
}

TEST(LiveLatch, OpacityFallsWithTheFallMotionRisesWithTheMotionAndIsClamped) {
  LatchWindow w;
  // A quick fall and a slow rise, so a third of a second tells them apart.
  auto source = w.bind(w.node(1), Attribute::Opacity, Spring{4.0f, 0}, Spring{0.05f, 0});
  w.rt.subscribe_live();
  write(source, {1, 0, 0, 0});
  w.frame(0.0);

  write(source, {0.2f, 0, 0, 0});
  // This frame latches the write and starts the fall; the next one samples it 0.3 seconds later,
  // long after the 0.05-second fall has settled.
  w.frame(1.0);
  w.frame(1.3);
  EXPECT_NEAR(w.get<float>(1, kOpacity), 0.2f, 0.01f);

  write(source, {1, 0, 0, 0});
  // Going from 0.2 towards 1 over four seconds, the value is still below 0.5 after 0.3 seconds.
  // Had the fall motion been used, it would be close to 1.
  w.frame(2.0);
  w.frame(2.3);
  EXPECT_LT(w.get<float>(1, kOpacity), 0.5f);  // still rising slowly
  // Lets the slow rise finish before the clamping checks begin.
  w.frame(30.0);

  write(source, {1.5f, 0, 0, 0});
  w.frame(31.0);
  // The target is checked instead of the current value, because clamping shows there at once while
  // the spring is still on its way: 1.5 becomes 1 and -3 becomes 0.
  EXPECT_EQ(*vorn_motion::store::target<float>(w.rt.motion.scene.store, NodeId{1}, kOpacity), 1.0f);
  write(source, {-3, 0, 0, 0});
  w.frame(32.0);
  EXPECT_EQ(*vorn_motion::store::target<float>(w.rt.motion.scene.store, NodeId{1}, kOpacity), 0.0f);
}

TEST(LiveLatch, FramesLandOrMoveWithSizesRaisedToZero) {
  LatchWindow w;
  auto landed = w.bind(w.node(1), Attribute::Frame);
  auto moving = w.bind(w.node(2), Attribute::Frame, Spring{0.5f, 0});
  w.rt.subscribe_live();
  // The negative width is raised to 0, and the other three numbers pass through unchanged.
  write(landed, {10, 20, -5, 30});
  write(moving, {0, 0, 100, 50});
  w.frame(0.0);
  EXPECT_EQ(w.rt.motion.scene.nodes[*w.rt.motion.scene.slot(NodeId{1})].rest, (Rect{10, 20, 0, 30}));

  write(moving, {40, 0, 100, -1});
  w.frame(0.1);
  // The resting rectangle takes the new frame as soon as it is latched, although the node is still
  // travelling towards it.
  EXPECT_EQ(w.rt.motion.scene.nodes[*w.rt.motion.scene.slot(NodeId{2})].rest, (Rect{40, 0, 100, 0}));
  w.frame(0.15);
  EXPECT_TRUE(w.rt.motion.scene.rest(NodeId{2}).has_value());  // travelling there with the motion
}

TEST(LiveLatch, TimedWritesRunToTheEndOverTheirDurationOrSetWithoutMotion) {
  for (const bool with_motion : {true, false}) {
    SCOPED_TRACE(with_motion);
    LatchWindow w;
    auto source = w.bind(w.node(1), Attribute::Scale,
                         with_motion ? std::optional<Spring>(Spring{0.3f, 0}) : std::nullopt);
    w.rt.subscribe_live();
    write(source, {1, 0, 0, 0});
    w.frame(0.0);

    // A timed write done by hand. Start, duration and end value are stored first, the sequence
    // number is raised after them and the notification comes last, so a latch woken by it finds
    // the whole set in place.
    source->timed_start.store(live::pack({0.5f, 0, 0, 0}));
    // Two seconds in nanoseconds.
    source->timed_duration_ns.store(2'000'000'000);
    source->value.store(live::pack({3, 0, 0, 0}));
    source->bump_seq(2);
    source->notify();
    w.frame(1.0);
    // The target is the end value from the first frame on, with or without a motion; what differs
    // is whether the value travels there.
    EXPECT_EQ(*vorn_motion::store::target<float>(w.rt.motion.scene.store, NodeId{1}, kScale), 3.0f);
    EXPECT_EQ(w.animating(1, kScale), with_motion);
    // Half a second in, a quarter of the write's duration has passed. The write's own two seconds
    // set the pace, not the binding's 0.3-second spring.
    w.frame(1.5);
    if (with_motion) {
      EXPECT_LT(w.get<float>(1, kScale), 3.0f);  // two seconds to get there
    }
    w.frame(20.0);
    EXPECT_EQ(w.get<float>(1, kScale), 3.0f);
  }
}

TEST(LiveLatch, FillColourReachesTheSceneAndTheNodesPaint) {
  LatchWindow w;
  auto source = w.bind(w.node(1), Attribute::FillColor, Spring{0.2f, 0});
  w.rt.subscribe_live();
  write(source, {0.25f, 0.5f, 0.75f, 1});
  w.frame(0.0);
  EXPECT_EQ(w.rt.tree.nodes[0].visual.fill, (color::Color{0.25f, 0.5f, 0.75f, 1}));
  write(source, {1, 0, 0, 1});
  w.frame(0.1);
  // The node's paint takes the new colour at once, while the scene's copy of it is still animating
  // there.
  EXPECT_EQ(w.rt.tree.nodes[0].visual.fill, (color::Color{1, 0, 0, 1}));
  EXPECT_TRUE(w.animating(1, PaintProp::FillColor));
}

TEST(LiveLatch, NodesSubscribeOnlyOnceTheSceneHoldsThem) {
  LatchWindow w;
  auto source = w.bind(w.node(1, false), Attribute::Opacity);
  // False means that no node in the scene carries live values. The binding is on the node, but the
  // scene does not hold that node yet.
  EXPECT_FALSE(w.rt.subscribe_live());
  EXPECT_TRUE(w.rt.live_values.subscriptions.empty());
  // The value is stored in the source, but with no subscription there is nobody to wake.
  write(source, {0.5f, 0, 0, 0});
  EXPECT_EQ(w.wakes.load(), 0);

  w.mount(1);
  EXPECT_TRUE(w.rt.subscribe_live());
  ASSERT_EQ(w.rt.live_values.subscriptions.size(), 1u);
  write(source, {0.25f, 0, 0, 0});
  EXPECT_EQ(w.wakes.load(), 1);

  // An image's source subscribes too, but does not count as a node carrying live values.
  types::Node& image = w.node(2);
  auto pixels = std::make_shared<pixels::Pixels>();
  image.visual.cold.deref_mut().image = el::ImageRef{pixels, pixels->id(), 0};
  // Erasing the first node shifts the image's node to index 0, and the reference taken above must
  // not be used after this.
  w.rt.tree.nodes.erase(w.rt.tree.nodes.begin());
  EXPECT_FALSE(w.rt.subscribe_live());
  ASSERT_EQ(w.rt.live_values.subscriptions.size(), 1u);
  EXPECT_EQ(w.rt.live_values.subscriptions[0]->source_id, pixels->source()->id);

  // The node that left no longer wakes the window; the image does.
  w.rt.live_values.wake->pending.store(false);
  write(source, {0.75f, 0, 0, 0});
  EXPECT_FALSE(w.rt.live_values.wake->pending.load());
  pixels->set(1, 1, {0, 0, 0, 255});
  EXPECT_TRUE(w.rt.live_values.wake->pending.load());
}

TEST(LiveLatch, DoesNothingHiddenWithoutSubscriptionsOrWithNothingPending) {
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    LatchWindow w;
    auto source = w.bind(w.node(1), Attribute::Opacity);
    w.rt.subscribe_live();
    write(source, {0.5f, 0, 0, 0});
    // Forcing the latch removes the missing wake as a reason to stop, so in the first two variants
    // the hidden window or the empty subscription list is what holds it back.
    bool force = true;
    if (variant == 0) w.rt.window.visible = false;
    if (variant == 1) w.rt.live_values.subscriptions.clear();
    if (variant == 2) force = false;  // a wake was raised, but the frame has not taken it
    EXPECT_FALSE(w.rt.latch_live(force));
    // The binding stays unread, so the next latch that does run still treats its value as a first
    // read.
    EXPECT_FALSE(w.rt.tree.nodes[0].cold->live[0].seen);
  }
}

TEST(LiveLatch, RampsKeepFramesComingUntilTheyArrive) {
  LatchWindow w;
  types::Node& node = w.node(1);
  live::Bound bound;
  // The ramp runs from 0 to the stored value 1 over two seconds: subscribed at 10, it reads 0 at
  // 10, 0.5 at 11 and 1 at 12.
  bound.source = std::make_shared<live::Source>(std::make_unique<live::Linear>(Lanes{0, 0, 0, 0}, 2.0));
  bound.source->value.store(live::pack({1, 0, 0, 0}));
  bound.attribute = Attribute::Opacity;
  node.cold.deref_mut().live.push_back(bound);
  // Set before subscribing, because the ramp counts from the moment of subscription.
  w.rt.clock.now = 10;
  w.rt.subscribe_live();  // the ramp starts now for this window

  EXPECT_TRUE(w.rt.latch_live(true));
  EXPECT_EQ(w.get<float>(1, kOpacity), 0.0f);
  w.rt.clock.now = 11;
  EXPECT_TRUE(w.frame(11));  // the latch owes itself another frame
  EXPECT_EQ(w.get<float>(1, kOpacity), 0.5f);
  // The ramp has arrived at 12, so the latch asks for no further frame and leaves nothing pending.
  EXPECT_FALSE(w.frame(12));
  EXPECT_EQ(w.get<float>(1, kOpacity), 1.0f);
  EXPECT_FALSE(w.rt.live_values.pending);
}

TEST(LiveLatch, LiveTextReplacesTheContentAndLaysItOutAgain) {
  LatchWindow w;
  types::Node& node = w.node(1);
  auto spec = Rc<el::text_spec::TextSpec>::make();
  spec->content = "12:00 am";
  spec->case_ = text::case_::Case::Upper;
  // Upper-casing changes the content and keeps the text as written as the source text.
  spec->apply_case();  // as flattening leaves it: "12:00 AM"
  spec->rare.deref_mut().live = std::make_shared<live::LiveText>();
  spec->rare->live->set("12:00 am");
  node.text = spec;  // shared with the element, as flattening leaves it
  EXPECT_TRUE(w.rt.subscribe_live());

  // The live text is compared with the text as written, "12:00 am", not with the upper-cased
  // content. They match, so the node goes on sharing the element's record and gets no layout.
  w.rt.latch_live(true);  // the same text as the element's: nothing to lay out
  EXPECT_FALSE(w.rt.tree.nodes[0].text_layout);
  EXPECT_TRUE(w.rt.tree.nodes[0].text.same(spec));

  spec->rare->live->set("12:01 am");
  EXPECT_EQ(w.wakes.load(), 1);
  // The latch gives the node a record of its own with the new text, applies the case again and
  // lays it out.
  w.frame(0.5);
  const types::Node& latched = w.rt.tree.nodes[0];
  EXPECT_EQ(latched.text->content, "12:01 AM");
  EXPECT_EQ(latched.text->source_text(), "12:01 am");
  ASSERT_TRUE(latched.text_layout);
  EXPECT_EQ(latched.text_layout->text(), "12:01 AM");
  EXPECT_EQ(spec->content, "12:00 AM");  // the element's own record is left alone
}

TEST(LiveLatch, SubscriptionsStillInUseStayActiveWhileResubscribing) {
  // The probe is a lambda without captures, so what it shares with the test has to live in
  // statics.
  static std::shared_ptr<live::Source> kept;
  static bool woke_during_resubscribe = false;
  LatchWindow w;
  kept = w.bind(w.node(1), Attribute::Opacity);
  w.bind(w.node(2), Attribute::Scale);
  w.rt.subscribe_live();
  ASSERT_EQ(w.rt.live_values.subscriptions.size(), 2u);
  // Holding the subscription keeps it alive after the runtime drops it, so its active flag can
  // still be read.
  auto dropped = w.rt.live_values.subscriptions[1];
  w.rt.tree.nodes.pop_back();

  // A writer on another thread between the two phases of resubscribing must still wake us.
  subscribe_live_probe = [](Runtime& rt) {
    // Cleared first, so that a raised flag can come from no other write than the one below.
    rt.live_values.wake->pending.store(false);
    write(kept, {0.5f, 0, 0, 0});
    woke_during_resubscribe = rt.live_values.wake->pending.load();
  };
  w.rt.subscribe_live();
  // The probe is shared by all runtimes, so leaving it set would run it in later tests.
  subscribe_live_probe = nullptr;
  EXPECT_TRUE(woke_during_resubscribe);
  EXPECT_EQ(w.rt.live_values.subscriptions.size(), 1u);
  EXPECT_FALSE(dropped->active.load());
  // A static would otherwise hold the source until the program ends.
  kept.reset();
}

TEST(LiveLatch, NewWakerReplacesTheWakeAndSubscribesAgain) {
  LatchWindow w;
  auto source = w.bind(w.node(1), Attribute::Opacity);
  w.rt.subscribe_live();
  auto old = w.rt.live_values.subscriptions.at(0);

  std::atomic<int> host_wakes{0};
  // Hidden before the waker is replaced, so the new wake must take its visibility from the window
  // instead of starting out visible.
  w.rt.window.visible = false;
  w.rt.set_live_waker([&] { host_wakes.fetch_add(1); });
  EXPECT_FALSE(old->active.load());
  EXPECT_FALSE(w.rt.live_values.wake->visible.load());
  ASSERT_EQ(w.rt.live_values.subscriptions.size(), 1u);
  EXPECT_NE(w.rt.live_values.subscriptions[0], old);

  write(source, {0.5f, 0, 0, 0});
  EXPECT_EQ(host_wakes.load(), 0);  // hidden: pending, not woken
  w.rt.window.visible = true;
  // Becoming visible delivers the wake held back while hidden, once, and to the new waker alone.
  w.rt.live_values.wake->set_visible(true);
  EXPECT_EQ(host_wakes.load(), 1);
  EXPECT_EQ(w.wakes.load(), 0);
}

TEST(LiveLatch, FramesArePublishedIntoHandlerSourcesExceptWhileExiting) {
  LatchWindow w;
  auto published = live::Source::make();
  for (uint64_t id : {1, 2}) {
    types::Node& node = w.node(id);
    node.handlers.deref_mut().live_source = id == 1 ? published : live::Source::make();
  }
  w.rt.publish_live_frames();
  // With publishing off the call leaves the source at its initial 0.
  EXPECT_EQ(published->value.load(), 0u);  // publishing is off

  w.rt.live_values.publish_frames = true;
  w.rt.publish_live_frames();
  EXPECT_EQ(live::unpack(published->value.load()), (Lanes{0, 0, 100, 50}));

  // Its source already holds the frame from the publish above, which gives the last check a known
  // old value.
  auto exiting = w.rt.tree.nodes[1].handlers->live_source;
  w.rt.motion.scene.nodes[*w.rt.motion.scene.slot(NodeId{2})].phase = vorn_motion::scene::Phase::Exiting;
  // Gives the exiting node a different frame. Had it been published, the source would read 5, 5,
  // 10, 10 instead of the earlier rectangle.
  w.rt.motion.scene.land_frame(NodeId{2}, {5, 5, 10, 10});
  w.rt.publish_live_frames();
  EXPECT_EQ(live::unpack(exiting->value.load()), (Lanes{0, 0, 100, 50}));
}

}  // namespace
}  // namespace vorn::runtime
