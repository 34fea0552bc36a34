// The key routing chain: which stage takes a key, and that the application's key function is
// offered a key once.
#include <gtest/gtest.h>

#include "vorn/tests/engine/runtime/dispatch_fixture.h"

namespace vorn::runtime {
namespace {

using edit::keys::KeyEvent;
using test::DispatchWindow;
namespace key = edit::keys::key;

// The event is taken by value, so the caller's own event keeps its flag.
KeyEvent with(KeyEvent e, bool shift) {
  e.shift = shift;
  return e;
}

// A window with a default button "ok", a focusable button "b", a text input "field" editing the
// model's document, and a key function that records "fn" and answers `fn_takes`.
struct Keys {
  DispatchWindow w;
  size_t ok, b, field;
  bool fn_takes = false;
  Keys() {
    // The root is the first node and so has index 0, which later tests rely on when they pass a
    // literal 0 for it.
    const size_t root = w.add("root");
    ok = w.add("root/ok", root);
    w.focus(ok).default_button = true;
    w.handlers(ok).press = w.recorder("ok");
    b = w.add("root/b", root);
    w.focus(b).focusable = true;
    w.handlers(b).press = w.recorder("b");
    field = w.add("root/field", root);
    w.input(field);
    // The callback holds a pointer to this object, so a Keys must stay where it was built. In
    // return a test can change `fn_takes` after construction and the next key sees the new value.
    w.rt->app.on_key = [this](states::States& s, const KeyEvent&, el::tx::Tx&) {
      s.get<test::DispatchModel>().calls.push_back("fn");
      return fn_takes;
    };
  }
  bool route(const KeyEvent& e, bool repeat = false) {
    el::tx::Tx tx = w.rt->transaction();
    return w.rt->route_key(e, repeat, tx);
  }
};

// `calls` is the complete list in order, so an empty one also states that neither a button nor the
// key function was reached.
struct StageCase {
  const char* name;
  std::function<void(Keys&)> setup;
  KeyEvent event;
  bool repeat;
  bool taken;
  std::vector<std::string> calls;
};

TEST(KeyRouting, StagesTakeKeysInTheirOrder) {
  const std::vector<StageCase> cases{
      {"a modifier key alone skips the element, the key function hears it",
       [](Keys& k) {
         k.w.rt->focus.path = "root/b";
         // This handler would take the key if it were asked, so the missing "b key" entry shows
         // that the element was passed over.
         k.w.focus(k.b).key_handler = k.w.key_recorder("b key", true);
       },
       KeyEvent{key::ModifierKey{edit::keys::Modifier::ShiftLeft, true}}, false, false, {"fn"}},
      {"a modifier's repeat is answered false unheard", [](Keys&) {},
       KeyEvent{key::ModifierKey{edit::keys::Modifier::ShiftLeft, true}}, true, false, {}},
      {"Return while composing belongs to the input method",
       [](Keys& k) {
         k.w.rt->focus.path = "root/field";
         // An open preedit is what counts as composing. Without it, Return goes to the default
         // button, as the plain Return case shows.
         k.w.model().doc.preedit = edit::Preedit{SecretBuffer("ni"), std::nullopt};
       },
       KeyEvent{key::Enter{}}, false, true, {}},
      {"Escape while composing too",
       [](Keys& k) {
         k.w.rt->focus.path = "root/field";
         // The key is taken with no call recorded, so the key function is not offered this Escape.
         k.w.model().doc.preedit = edit::Preedit{SecretBuffer("ni"), std::nullopt};
       },
       KeyEvent{key::Escape{}}, false, true, {}},
      {"plain Return presses the default button", [](Keys&) {}, KeyEvent{key::Enter{}}, false, true, {"ok"}},
      {"Shift+Return never does; the key function hears it", [](Keys&) {}, with(KeyEvent{key::Enter{}}, true), false,
       false, {"fn"}},
      {"a repeat of Return is taken without pressing again", [](Keys&) {}, KeyEvent{key::Enter{}}, true, true, {}},
      {"Return on a focused button with a highlight activates the button, not the default",
       [](Keys& k) {
         // Focus alone is not the whole setup: the focus must also be shown and the button must
         // have a highlight. With all three in place "b" is pressed and "ok" is not.
         k.w.rt->focus.path = "root/b";
         k.w.rt->paint.focus_visible = true;
         k.w.focus(k.b).highlight = color::Color{1, 1, 1, 1};
       },
       KeyEvent{key::Enter{}}, false, true, {"b"}},
      {"the focused element's on_key goes before the key function",
       [](Keys& k) {
         k.w.rt->focus.path = "root/b";
         // The handler answers true, which ends the chain before the key function.
         k.w.focus(k.b).key_handler = k.w.key_recorder("b key", true);
       },
       KeyEvent::text("x"), false, true, {"b key"}},
      {"ancestors' on_key follow the focused element's, nearest first",
       [](Keys& k) {
         k.w.rt->focus.path = "root/b";
         // Both handlers answer false, so the key goes on from the button to the root and then to
         // the key function, and ends untaken.
         k.w.focus(k.b).key_handler = k.w.key_recorder("b key", false);
         k.w.focus(0).key_handler = k.w.key_recorder("root key", false);
       },
       KeyEvent::text("x"), false, false, {"b key", "root key", "fn"}},
      {"nothing focused: the key function is offered once", [](Keys&) {}, KeyEvent::text("x"), false, false, {"fn"}},
      {"a focused button: offered once, after the element stages",
       [](Keys& k) { k.w.rt->focus.path = "root/b"; }, KeyEvent::command('c'), false, false, {"fn"}},
      {"Cmd+C with a focused input is the input's", [](Keys& k) { k.w.rt->focus.path = "root/field"; },
       KeyEvent::command('c'), false, true, {}},
      {"typing goes into the focused input", [](Keys& k) { k.w.rt->focus.path = "root/field"; }, KeyEvent::text("x"),
       false, true, {}},
  };
  for (const StageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new window, since a setup changes focus, handlers or the document
    // and would otherwise leak into the next case.
    Keys k;
    c.setup(k);
    EXPECT_EQ(k.route(c.event, c.repeat), c.taken);
    EXPECT_EQ(k.w.model().calls, c.calls);
  }
}

TEST(KeyRouting, TypedTextReachesTheInputAndTheFocusedKeyTravelsWithTheTransaction) {
  Keys k;
  k.w.rt->focus.path = "root/field";
  // The transaction is made here, not by the route helper, because the helper's is gone when it
  // returns and this test reads it afterwards.
  el::tx::Tx tx = k.w.rt->transaction();
  EXPECT_TRUE(k.w.rt->route_key(KeyEvent::text("hi"), false, tx));
  EXPECT_EQ(k.w.model().doc.text(), "hi");
  // The transaction carries the node's key "field", not its path "root/field".
  EXPECT_EQ(tx.focused_key, "field");
}

TEST(KeyRouting, NavigationKeysShowFocusUnlessACommandFlagIsHeld) {
  struct Case {
    KeyEvent event;
    bool shows;
  };
  KeyEvent cmd_tab{key::Tab{}};
  cmd_tab.cmd = true;
  KeyEvent ctrl_right{key::Right{}};
  ctrl_right.ctrl = true;
  // Shift does not count as a command flag, so Shift+Tab shows focus, while Cmd+Tab and Ctrl+Right
  // do not, and a plain letter is no navigation key.
  for (const Case& c : std::vector<Case>{{with(KeyEvent{key::Tab{}}, true), true},
                                         {KeyEvent{key::Down{}}, true},
                                         {cmd_tab, false},
                                         {ctrl_right, false},
                                         {KeyEvent::text("a"), false}}) {
    Keys k;
    k.route(c.event);
    EXPECT_EQ(k.w.rt->paint.focus_visible, c.shows) << edit::keys::describe(c.event.key);
  }
}

TEST(KeyRouting, TabIndentsInAListItemAndMovesFocusFromASingleLineInput) {
  for (const bool single_line : {false, true}) {
    SCOPED_TRACE(single_line ? "single line" : "list item");
    Keys k;
    el::InputSpec& spec = *k.w.rt->tree.nodes[k.field].input;
    spec.flags[1] = single_line;
    // The document is one bullet at level 0, so a single indent must give level 1. Both rounds use
    // it, which leaves the single-line flag as the only difference.
    k.w.model().doc = edit::TextEdit::from_parts("item", {}, {edit::model::Block{edit::model::Bullet, 0}});
    spec.edit = k.w.model().doc;  // the input shows the model's document
    k.w.rt->focus.path = "root/field";
    EXPECT_TRUE(k.route(KeyEvent{key::Tab{}}));
    if (single_line) {
      // The field is the last node, so the next stop is found by going round to the start. "ok"
      // comes first there but was not made focusable, so focus lands on "root/b".
      EXPECT_EQ(k.w.rt->focus.path, "root/b") << "Tab moved to the next stop";
    } else {
      EXPECT_EQ(k.w.rt->focus.path, "root/field");
      EXPECT_EQ(k.w.model().doc.blocks.front().level, 1) << "the list item was indented";
    }
  }
}

TEST(KeyRouting, EscapeCancellingADragIsNeverQueued) {
  Keys k;
  k.w.handlers(k.b).drag = el::make_callback<void(states::States&, el::Drag&, el::tx::Tx&)>(
      [](states::States&, el::Drag&, el::tx::Tx&) {});
  // Setting the capture by hand stands for a drag in progress on "b"; no pointer events are
  // needed.
  k.w.rt->pointer.capture.emplace(pointer::PointerCapture{"root/b"});
  k.w.rt->queue_key(KeyEvent{key::Escape{}}, false);
  ASSERT_EQ(k.w.rt->frame_input.actions.entries.size(), 1u) << "only the drag's cancelled end";
  const auto* end = std::get_if<action::Drag>(&k.w.rt->frame_input.actions.entries[0].action);
  // get_if gives null for any other kind of action, so the test stops here before reading the
  // drag.
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->drag.cancelled, 1);
  // The queue is not drained between the two presses, so the count goes from 1 to 2 and the new
  // entry is at position 1.
  k.w.rt->queue_key(KeyEvent{key::Escape{}}, false);
  ASSERT_EQ(k.w.rt->frame_input.actions.entries.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<action::Key>(k.w.rt->frame_input.actions.entries[1].action))
      << "with no drag left, Escape is a key again";
}

TEST(KeyRouting, TheKeyFunctionsLineHidesWhatASecureInputTyped) {
  for (const bool secure : {false, true}) {
    Keys k;
    // The key function has to take the key for the route to return true.
    k.fn_takes = true;
    const size_t pin = k.w.add("root/pin", 0);
    el::InputSpec spec;  // no binding: the typed key goes on to the key function
    spec.flags[0] = secure;
    k.w.rt->tree.nodes[pin].input = el::Owned<el::InputSpec>::make(std::move(spec));
    k.w.rt->focus.path = "root/pin";
    EXPECT_TRUE(k.route(KeyEvent::text("7")));
    // Unlike the line for a secure release, this one still shows that text was typed; only the
    // content's length is replaced. For an ordinary input "7" is logged as one byte, without the
    // character.
    EXPECT_EQ(k.w.rt->tracing.log.back(), secure ? "key Text([redacted])" : "key Text(<1 bytes>)");
  }
}

}  // namespace
}  // namespace vorn::runtime
