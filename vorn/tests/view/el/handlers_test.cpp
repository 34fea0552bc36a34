// Handler registration, state access and the program's fixed stop messages.
#include <gtest/gtest.h>

#include "vorn/src/view/el/drop.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/growth.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/el/playground_controls.h"
#include "vorn/src/view/el/tx.h"
#include "vorn/src/view/el/virtual_list.h"

namespace vorn::el {
namespace {

// The state types are unrelated on purpose: a handler can be registered for one of them and run
// against States that hold another.
struct Model {
  int presses = 0;
};
struct Story {
  int presses = 0;
};
// Local to this namespace; the playground tests at the end use the playground's own Controls.
struct Controls {
  float list_width = 200;
};

// Calls the stored handler directly, without any event dispatch. The element must already have a
// press handler, since both dereferences are unchecked.
void press(const El& el, states::States& states, tx::Tx& t) { (*el.handlers->press)(states, t); }

TEST(Handlers, PressMakesAGroupAButtonAndKeepsOtherRoles) {
  EXPECT_STREQ(group().on_press_tx<Model>([](Model&, tx::Tx&) {}).role, "button");
  El input_like = group();
  // The role is set before the handler is attached, so this shows that on_press replaces the plain
  // group role but leaves a more specific one alone.
  input_like.role = "textbox";
  EXPECT_STREQ(std::move(input_like).on_press<Model>([](Model&) {}).role, "textbox");
  El link = text("docs");
  link.role = "link";
  EXPECT_STREQ(std::move(link).on_press<Model>([](Model&) {}).role, "link");

  // Double press and drag are not a button's behaviour, so the role stays as it was.
  const El other = group().on_double_press_tx<Model>([](Model&, tx::Tx&) {}).on_drag<Model>([](Model&, Drag&, tx::Tx&) {});
  EXPECT_STREQ(other.role, "group");
  EXPECT_TRUE(other.handlers->double_press);
  EXPECT_TRUE(other.handlers->drag);
  EXPECT_FALSE(other.focus);  // pressable does not mean focusable
}

TEST(Handlers, TheLaterPressHandlerWinsAndTheFirstIsReleased) {
  // The handler's capture becomes the only owner of this pointer. The weak pointer can therefore
  // expire only when the first handler is destroyed, which a handler that was merely bypassed
  // would not show.
  auto first_alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = first_alive;
  El el = group().on_press<Model>([keep = std::move(first_alive)](Model& m) { m.presses += 100; });
  el = std::move(el).on_press_tx<Model>([](Model& m, tx::Tx& t) {
    m.presses += 1;
    t.changed = true;
  });
  EXPECT_TRUE(watch.expired());

  Model model;
  states::States states(model);
  tx::Tx t;
  press(el, states, t);
  // A count of 1 means only the second handler ran; 100 or 101 would mean the first still did.
  EXPECT_EQ(model.presses, 1);
  EXPECT_TRUE(t.changed);
}

TEST(Handlers, InputHandlersApplyOnlyToTextInputs) {
  // Plain text has no input record to hold these handlers, so both calls drop them and create
  // neither an input record nor a handler record.
  const El plain = text("hello").on_submit<Model>([](Model&, tx::Tx&) {}).on_input_key<Model>(
      [](Model&, const edit::keys::KeyEvent&, tx::Tx&) { return true; });
  EXPECT_FALSE(plain.rare->input);
  EXPECT_FALSE(plain.handlers.present());

  El input = text("");
  // The input record has to exist before on_submit is called, because the handler is stored inside
  // it.
  input.rare.deref_mut().input = Owned<InputSpec>::make();
  input = std::move(input).on_submit<Model>([](Model& m, tx::Tx&) { m.presses = 7; });
  ASSERT_TRUE(input.rare->input->submit);
  Model model;
  states::States states(model);
  tx::Tx t;
  (*input.rare->input->submit)(states, t);
  EXPECT_EQ(model.presses, 7);
}

TEST(Handlers, StatesHandTheRegisteredTypeFromPrimaryOrSecondary) {
  Story story;
  Controls controls;
  // The handler's registered type picks which of the two objects it receives. They are held by
  // reference, so the changes show in the locals.
  states::States staged(story, controls);
  tx::Tx t;
  press(group().on_press<Story>([](Story& s) { s.presses++; }), staged, t);
  press(group().on_press<Controls>([](Controls& c) { c.list_width = 150; }), staged, t);
  EXPECT_EQ(story.presses, 1);
  EXPECT_EQ(controls.list_width, 150);
}

TEST(Handlers, DropSplitKeepsInputOrder) {
  // A default spec has neither a filter nor a drop handler.
  drop::DropSpec spec;
  const std::vector<std::string> paths{"a.png", "b.txt", "c.png", "d.jpg"};
  auto [accepted, rejected] = spec.split(paths);
  EXPECT_TRUE(accepted.empty());
  EXPECT_EQ(rejected, paths);

  spec.accept = make_callback<bool(const std::string&)>([](const std::string& p) { return p.ends_with(".png"); });
  std::tie(accepted, rejected) = spec.split(paths);
  EXPECT_TRUE(accepted.empty());  // no files handler: everything is rejected, filter or not

  spec.on_drop = make_callback<void(states::States&, const std::vector<std::string>&, tx::Tx&)>(
      [](states::States&, const std::vector<std::string>&, tx::Tx&) {});
  // With both the filter and the handler set, the paths are divided, and each half keeps the order
  // of the input: a before c, b before d.
  std::tie(accepted, rejected) = spec.split(paths);
  EXPECT_EQ(accepted, (std::vector<std::string>{"a.png", "c.png"}));
  EXPECT_EQ(rejected, (std::vector<std::string>{"b.txt", "d.jpg"}));
}

TEST(Handlers, PhaseNames) {
  EXPECT_STREQ(phase_name(Phase::Down), "Down");
  EXPECT_STREQ(phase_name(Phase::Move), "Move");
  EXPECT_STREQ(phase_name(Phase::Up), "Up");
}

// Every broken invariant of the element model, with its fixed message.
TEST(FatalStops, EachBrokenInvariantStopsWithItsMessage) {
  // The threadsafe style runs the test binary again for the child process instead of continuing
  // from a bare fork, which matters when other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* message;
  };
  // Each case builds its own objects inside run, since the body executes in the child process that
  // is expected to die.
  const std::vector<Case> cases{
      {"controls handler without the playground",
       [] {
         // With a single state there is no secondary object, so a Controls handler finds nothing
         // of its type.
         Model model;
         states::States states(model);
         tx::Tx t;
         press(group().on_press<Controls>([](Controls&) {}), states, t);
       },
       "handler registered for a different state type than the app's"},
      {"model handler while a story is staged",
       [] {
         // Both slots are filled here, yet neither holds a Model.
         Story story;
         Controls controls;
         states::States states(story, controls);
         tx::Tx t;
         press(group().on_press<Model>([](Model&) {}), states, t);
       },
       "handler registered for a different state type than the app's"},
      {"duplicate virtual row keys",
       [] {
         // The key at index 0 comes back at index 2, so a check of neighbours alone would miss it.
         virtual_list::VirtualList list;
         list.set_keys({"a", "b", "a"}, 0, false, 0);
       },
       "virtual row keys must be unique"},
      {"growth spring without a duration",
       [] {
         growth::GrowTrack track;
         GrowthSpec spec;
         spec.base_spring.duration = 0;
         track.step(spec, false);
       },
       "spring duration must be positive seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The message is matched as a pattern anywhere in the child's error output, so a crash for
    // another reason fails the case.
    EXPECT_DEATH(c.run(), c.message);
  }
}

}  // namespace
}  // namespace vorn::el

namespace vorn::playground {
namespace {

TEST(PlaygroundEdges, DragsStayWithinTheWindowAndCancelRestores) {
  Controls controls;
  int saves = 0;
  // Counts saves, to tell a finished drag from one that is under way or cancelled.
  controls.on_save = [&](float, float) { ++saves; };
  el::tx::Tx tx;
  el::Drag drag;
  const float window = 1400;

  // The Down phase stores the starting width in drag.value. Later phases work from that value plus
  // the total delta, so they do not build on each other's clamped results.
  drag.phase = el::Phase::Down;
  drag_list_edge(controls, drag, tx, window);
  EXPECT_TRUE(tx.changed);
  EXPECT_EQ(drag.value, 200);

  drag.phase = el::Phase::Move;
  // 200 + 5000 is far past either bound. In a window of 1400 the window bound is 1400 - 264 - 202
  // = 934, so the cap of 520 applies; at 800 it is 334 and wins.
  drag.delta[0] = 5000;
  drag_list_edge(controls, drag, tx, window);
  EXPECT_EQ(controls.list_width, 520);  // the fixed cap is smaller than the window bound here
  drag_list_edge(controls, drag, tx, 800);
  EXPECT_EQ(controls.list_width, 800 - 264 - 202);  // the window bound is smaller
  // Clamps at the lower bound, 150.
  drag.delta[0] = -5000;
  drag_list_edge(controls, drag, tx, window);
  EXPECT_EQ(controls.list_width, 150);
  // 200 + 10.4 = 210.4, rounded to 210; the earlier clamped widths leave no trace.
  drag.delta[0] = 10.4f;
  drag_list_edge(controls, drag, tx, window);
  EXPECT_EQ(controls.list_width, 210);  // whole points

  drag.phase = el::Phase::Up;
  // Cancelling puts back the width stored at Down and must not save.
  drag.cancelled = true;
  drag_list_edge(controls, drag, tx, window);
  EXPECT_EQ(controls.list_width, 200);
  EXPECT_EQ(saves, 0);

  // The side edge grows toward the left.
  drag = {};
  // The first call of the new drag takes the starting width, 264. The move of -40 then widens the
  // column: 264 + 40 = 304.
  drag_side_edge(controls, drag, tx, window);
  drag.phase = el::Phase::Move;
  drag.delta[0] = -40;
  drag_side_edge(controls, drag, tx, window);
  EXPECT_EQ(controls.side_width, 304);
  drag.phase = el::Phase::Up;
  drag_side_edge(controls, drag, tx, window);
  EXPECT_EQ(saves, 1);

  // Each reset saves once, which brings the count from 1 to 3.
  reset_list_width(controls, tx);
  reset_side_width(controls, tx);
  EXPECT_EQ(controls.list_width, 200);
  EXPECT_EQ(controls.side_width, 264);
  EXPECT_EQ(saves, 3);
}

TEST(PlaygroundEdges, ClampPairClampsTheSideColumnFirst) {
  EXPECT_EQ(widths::clamp_pair(600, 700, 1400), (std::pair<float, float>{520, 560}));
  EXPECT_EQ(widths::clamp_pair(100, 100, 1400), (std::pair<float, float>{150, 180}));
  // The side column keeps its 300, and the list gets what is left: 700 - 300 - 202 = 198. This is
  // below 300 but above the list's minimum of 150.
  EXPECT_EQ(widths::clamp_pair(300, 300, 700), (std::pair<float, float>{198, 300}));
}

}  // namespace
}  // namespace vorn::playground
