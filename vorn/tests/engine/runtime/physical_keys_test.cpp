// Physical keys: the held-key gate, Escape during a drag, Cmd+V, the deferred Close command,
// presses held for their releases, the focused element's first look at raw keys, and immediate
// modifier observation.
#include <gtest/gtest.h>

#include "vorn/tests/engine/runtime/dispatch_fixture.h"

namespace vorn::runtime {
namespace {

using namespace action;
using input::physical_input::KeyChange;
using input::physical_input::ModifierChange;
using input::physical_input::Modifiers;
namespace code = input::physical_input::code;
using test::DispatchWindow;

// Takes the key code and press state first and reorders them into the fields of KeyChange, which
// begins with the modifiers and ends with the code. The code is independent of the logical
// KeyEvent a test pairs with it, so each test has to keep the two consistent itself.
KeyChange key_change(uint8_t c, bool pressed, bool repeat = false, Modifiers m = {}) { return KeyChange{m, pressed, repeat, c}; }

// Builds one action carrying both views of a key: the physical change, and the logical event with
// an optional command as its fallback. Without a command, a key that nothing takes has nothing
// left to run.
Physical real(KeyChange change, edit::keys::KeyEvent event, std::optional<physical_dispatch::Unhandled> command = {}) {
  return Physical{physical_dispatch::Fallback{std::move(command), std::move(event), 0}, change};
}

const edit::keys::KeyEvent kEnter{edit::keys::key::Enter{}};

// Routes every key to the application's key function, which records the focus it saw.
void record_keys(DispatchWindow& w, std::function<void()> on_enter = {}) {
  // The function reports every key as taken, so a false result from run for a key press means the
  // key was stopped before it got here. It captures the window by reference, so the window must
  // outlive any routing.
  w.rt->app.on_key = [&w, on_enter](states::States& s, const edit::keys::KeyEvent& e, el::tx::Tx&) {
    // The entry is recorded before on_enter runs, so it names the focus the key arrived with even
    // when on_enter then moves it.
    s.get<test::DispatchModel>().calls.push_back(edit::keys::describe(e.key) + " at " + w.rt->focus.path.value_or("-"));
    if (on_enter) on_enter();
    return true;
  };
}

TEST(PhysicalKeys, HeldEnterDoesNotRepeatIntoTheElementFocusMovedTo) {
  DispatchWindow w;
  w.add("a");
  w.add("b");
  w.rt->focus.path = "a";
  bool moved = false;
  record_keys(w, [&] {
    // The exchange lets focus move on the first call only; the later Enter that gets through
    // leaves it alone.
    if (!std::exchange(moved, true)) w.rt->set_focus("b", true);  // the press moves focus on
  });
  EXPECT_TRUE(w.run(real(key_change(code::kEnter, true), kEnter)));
  EXPECT_FALSE(w.run(real(key_change(code::kEnter, true, true), kEnter))) << "repeat swallowed: focus moved";
  EXPECT_FALSE(w.run(Key{kEnter, true, false})) << "a logical repeat of the held key too";
  EXPECT_FALSE(w.run(real(key_change(code::kEnter, false), kEnter)));  // released: the gate lets go
  // This change still carries the repeat flag, yet it is routed, because the release before it
  // ended the hold. The gate therefore depends on a press it has seen and not on the flag alone.
  // The two recorded calls are the first press and this one.
  EXPECT_TRUE(w.run(real(key_change(code::kEnter, true, true), kEnter)));
  EXPECT_EQ(w.model().calls.size(), 2u);
  EXPECT_EQ(w.model().calls[0], "Enter at a");
}

TEST(PhysicalKeys, HeldSpaceRepeatsWhileFocusStays) {
  DispatchWindow w;
  w.add("a");
  w.rt->focus.path = "a";
  record_keys(w);
  const edit::keys::KeyEvent space = edit::keys::KeyEvent::text(" ");
  // One press and two repeats with focus on the same element give three recorded calls, the
  // counterpart of the Enter test, where moving focus stops the repeats.
  EXPECT_TRUE(w.run(real(key_change(code::kSpace, true), space)));
  EXPECT_TRUE(w.run(real(key_change(code::kSpace, true, true), space)));
  EXPECT_TRUE(w.run(real(key_change(code::kSpace, true, true), space)));
  EXPECT_EQ(w.model().calls.size(), 3u);
}

TEST(PhysicalKeys, EscapeCancelsADragAndGoesNoFurther) {
  for (const bool repeat : {false, true}) {
    SCOPED_TRACE(repeat ? "auto-repeat" : "press");
    DispatchWindow w;
    const size_t slider = w.add("slider");
    w.handlers(slider).drag = el::make_callback<void(states::States&, el::Drag&, el::tx::Tx&)>(
        [](states::States&, el::Drag&, el::tx::Tx&) {});
    // The capture is set directly, with no pointer press before it, so the action queue is still
    // empty and the single entry counted below can come only from Escape.
    w.rt->pointer.capture = runtime::pointer::PointerCapture{"slider", {}};
    w.rt->physical_input(key_change(code::kEscape, true, repeat));
    EXPECT_FALSE(w.rt->pointer.capture);
    ASSERT_EQ(w.rt->frame_input.actions.entries.size(), 1u) << "not routed as a key";
    const auto* end = std::get_if<action::Drag>(&w.rt->frame_input.actions.entries[0].action);
    ASSERT_TRUE(end) << "only the drag's cancelled end is queued";
    EXPECT_EQ(end->drag.phase, el::Phase::Up);
    EXPECT_EQ(end->drag.cancelled, 1);
    // With the capture gone, the same key now takes the ordinary path. Its entry joins the drag
    // end still in the queue, which makes two.
    EXPECT_TRUE(w.rt->physical_then(key_change(code::kEscape, true), edit::keys::KeyEvent{edit::keys::key::Escape{}}, 0, {}))
        << "no drag now: the key is queued";
    EXPECT_EQ(w.rt->frame_input.actions.entries.size(), 2u);
  }
}

TEST(PhysicalKeys, CommandVStartsAPasteInsteadOfBeingRouted) {
  DispatchWindow w;
  const size_t field = w.add("form/field");
  w.input(field);
  w.rt->focus.path = "form/field";
  record_keys(w);
  Modifiers cmd;
  cmd.primary = cmd.super = true;
  EXPECT_FALSE(w.run(real(key_change(8, true, false, cmd), edit::keys::KeyEvent::command(U'v')))) << "a paste is not a key";
  EXPECT_TRUE(w.model().calls.empty());
  // The paste is latched on the turn together with the path of the field focused at the key press,
  // so its destination is recorded with it.
  EXPECT_EQ(w.rt->turn.latched.paste, clipboard::Purpose(clipboard::purpose::Field{"form/field"}));
}

TEST(PhysicalKeys, CommandWThatNothingTakesClosesTheWindowButItsRepeatDoesNot) {
  DispatchWindow w;
  Modifiers cmd;
  cmd.primary = true;
  const physical_dispatch::Unhandled close{physical_dispatch::Unhandled::Kind::Close};
  // Both runs share this transaction, and the repeat must go first: once the press has set
  // window_request, the field could no longer show that the repeat left it empty.
  el::tx::Tx frame = w.rt->transaction();
  EXPECT_FALSE(w.run(real(key_change(22, true, true, cmd), edit::keys::KeyEvent::command(U'w'), close), frame));
  EXPECT_FALSE(frame.window_request) << "an auto-repeat runs only menu actions";
  EXPECT_TRUE(w.run(real(key_change(22, true, false, cmd), edit::keys::KeyEvent::command(U'w'), close), frame));
  EXPECT_EQ(frame.window_request, el::tx::WindowRequest::Close);
}

// A press the routing chain sees is remembered for its release, as a key action's is: the count
// of held keys and the focus at the press; a repeat is the same press, a modifier key none.
TEST(PhysicalKeys, ARoutedPressIsHeldUntilItsRelease) {
  DispatchWindow w;
  w.add("a");
  w.rt->focus.path = "a";
  const edit::keys::KeyEvent a = edit::keys::KeyEvent::text("a");
  // The press raises the count to 1 and stores "a" as its focus. The repeat and the modifier press
  // leave the count at 1, so the single release brings it back to 0 and clears the stored focus.
  w.run(real(key_change(0, true), a));
  w.run(real(key_change(0, true, true), a));
  EXPECT_EQ(w.rt->keys.keys_down, 1u);
  EXPECT_EQ(w.rt->keys.key_down_focus, "a");
  w.run(real(key_change(code::kFirstModifier, true), edit::keys::KeyEvent{edit::keys::key::ModifierKey{edit::keys::Modifier::ShiftLeft, true}}));
  EXPECT_EQ(w.rt->keys.keys_down, 1u);
  w.run(real(key_change(0, false), a));
  EXPECT_EQ(w.rt->keys.keys_down, 0u);
  EXPECT_FALSE(w.rt->keys.key_down_focus);
}

// A key held while the keyboard went to another window never sends its release here: after the
// loss nothing waits for it, so the next press and release belong to the element focused now.
TEST(PhysicalKeys, ALostKeyboardForgetsThePressesItsReleasesWaitedFor) {
  DispatchWindow w;
  for (const char* name : {"a", "b"}) w.focus(w.add(name)).on_key_up = w.key_recorder(std::string("up ") + name, false);
  // The handlers above are attached straight to the nodes, so the flag that says some exist is set
  // by hand as well.
  w.rt->keys.has_key_up_handlers = true;
  w.rt->focus.path = "a";
  const edit::keys::KeyEvent x = edit::keys::KeyEvent::text("x"), y = edit::keys::KeyEvent::text("y");
  // Two different keys go down and neither is released, so state is left over for the loss to
  // clear.
  w.run(real(key_change(7, true), x));
  w.run(real(key_change(8, true), y));
  w.rt->keys.key_up_swallow = true;  // an input-method edit claimed the next release
  w.rt->keys.composing_keys = 2;
  // The loss is purely physical: it has no logical fallback, so there is no key to route and no
  // command to run.
  w.run(Physical{std::nullopt, input::physical_input::Lost{}});
  EXPECT_EQ(w.rt->keys.keys_down, 0u);
  EXPECT_FALSE(w.rt->keys.key_down_focus);
  EXPECT_FALSE(w.rt->keys.key_up_swallow);
  EXPECT_EQ(w.rt->keys.composing_keys, 0u);

  w.rt->focus.path = "b";  // the window came back with focus elsewhere
  // The count starts again from zero, so this press records "b" as its focus. A leftover "a" would
  // put "up a" in the calls, and a leftover swallow flag would leave them empty.
  w.run(real(key_change(9, true), x));
  w.run(real(key_change(9, false), x));
  EXPECT_EQ(w.model().calls, std::vector<std::string>{"up b"}) << "not the stale press element first, nor swallowed";
}

TEST(PhysicalKeys, TheFocusedElementsPhysicalHandlerTakesTheKeyFirst) {
  DispatchWindow w;
  const size_t a = w.add("a");
  w.rt->focus.path = "a";
  record_keys(w);
  w.handlers(a).physical_key = el::make_callback<bool(states::States&, input::physical_input::PhysicalInput, el::tx::Tx&)>(
      [](states::States& s, input::physical_input::PhysicalInput, el::tx::Tx& tx) {
        s.get<test::DispatchModel>().calls.push_back(tx.repeat ? "physical repeat" : "physical");
        return true;
      });
  bool ran = false;
  // A menu action is the command kind that an auto-repeat may still run, so ran staying false is
  // due to the handler taking the key and not to the repeat flag.
  const physical_dispatch::Unhandled menu{physical_dispatch::Unhandled::Kind::MenuAction,
                                          std::make_shared<const std::function<void()>>([&] { ran = true; })};
  EXPECT_TRUE(w.run(real(key_change(5, true, true), edit::keys::KeyEvent::text("f"), menu)));
  EXPECT_EQ(w.model().calls, std::vector<std::string>{"physical repeat"}) << "not routed";
  EXPECT_FALSE(ran) << "and no menu command";
}

TEST(PhysicalKeys, AModifierChangeIsDispatchedAtOnceUnlessActionsWait) {
  DispatchWindow w;
  const size_t a = w.add("a");
  w.rt->focus.path = "a";
  int offered = 0;
  // The comma expression counts the offer and then returns true, so the handler takes each change
  // it is given.
  w.handlers(a).physical_key = el::make_callback<bool(states::States&, input::physical_input::PhysicalInput, el::tx::Tx&)>(
      [&](states::States&, input::physical_input::PhysicalInput, el::tx::Tx&) { return ++offered, true; });
  Modifiers shift;
  shift.shift = true;
  EXPECT_TRUE(w.rt->physical_observation(ModifierChange{shift}));
  EXPECT_EQ(offered, 1) << "nothing queued: dispatched now";
  EXPECT_TRUE(w.rt->physical.shift_held);
  // Any waiting action is enough to make the next modifier change queue up behind it, which keeps
  // input in order. The two entries at the end are this Blur and that change.
  w.rt->frame_input.actions.push(Blur{});
  w.rt->app.dirty = false;
  EXPECT_FALSE(w.rt->physical_observation(ModifierChange{}));
  EXPECT_EQ(offered, 1) << "behind the queued action";
  EXPECT_EQ(w.rt->frame_input.actions.entries.size(), 2u);
}

}  // namespace
}  // namespace vorn::runtime
