// The keyboard family's arms: window focus, logical keys, input-method events and the input
// edit sequence they share with pastes and assistive edits.
#include <gtest/gtest.h>

#include "vorn/tests/engine/runtime/dispatch_fixture.h"

namespace vorn::runtime {
namespace {

using namespace action;
using test::DispatchWindow;

// The recorder leaves two traces: an entry in the model's call list, which gives direction and
// order, and its name in the title of the transaction it was handed. With the name "app" and `on`
// false it appends "app blurred" and sets the title to "app".
el::FlagHandler focus_recorder(std::string name) {
  return el::make_callback<void(states::States&, bool, el::tx::Tx&)>([name](states::States& s, bool on, el::tx::Tx& tx) {
    s.get<test::DispatchModel>().calls.push_back(name + (on ? " focused" : " blurred"));
    tx.title = name;
  });
}

TEST(KeyArms, WindowFocusGoesToTheApplicationsRootPastTheWindowFrame) {
  DispatchWindow w;
  const size_t frame_node = w.add("vorn-frame");
  const size_t root = w.add("vorn-frame/app", frame_node);
  w.handlers(frame_node).window_focus = focus_recorder("frame");
  w.handlers(root).window_focus = focus_recorder("app");
  // The key has to be held before the event runs, or the check that it is dropped would pass on a
  // value that was empty from the start.
  w.rt->physical.held_key = physical_dispatch::HeldKey{std::string("x"), std::nullopt, 61};
  el::tx::Tx frame = w.rt->transaction();
  EXPECT_TRUE(w.run(WindowFocus{false}, frame));
  EXPECT_FALSE(w.rt->physical.held_key) << "a key held while focus left is dropped";
  EXPECT_EQ(w.model().calls, std::vector<std::string>{"app blurred"});
  EXPECT_EQ(frame.title, "app");
}

// `result` is what the dispatch returns, and `text` is the document afterwards. `text` also
// decides the expected number of edit callbacks: "你" means one, an empty string means none.
struct ImeCase {
  const char* name;
  edit::ime::Ime event;
  bool with_hook;
  bool result;
  std::string text;
  bool swallow_key_up;
};

TEST(KeyArms, InputMethodEventsEditTheFocusedInputOrGoToTheHook) {
  for (const ImeCase& c : std::vector<ImeCase>{
           // A composition shows beside the text; the text itself changes only with the commit.
           {"a preedit edits the input", edit::ime::Preedit{SecretBuffer("ni"), std::nullopt}, false, true, "", true},
           {"a commit edits the input", edit::ime::Commit{SecretBuffer("你")}, false, true, "你", true},
           {"a kind without text goes to the hook, none here", edit::ime::Enabled{}, false, false, "", false},
           {"a kind without text goes to the hook", edit::ime::Enabled{}, true, true, "", false}}) {
    SCOPED_TRACE(c.name);
    DispatchWindow w;
    const size_t field = w.add("field");
    int edits = 0;
    w.input(field).on_change = el::make_callback<void(states::States&, el::tx::Tx&)>([&](states::States&, el::tx::Tx&) { ++edits; });
    w.rt->focus.path = "field";
    // The hook counts its calls and answers true, so the same Enabled event gives true with a hook
    // and false without one. In the preedit and commit cases no hook is installed and the count
    // stays 0.
    int hooked = 0;
    if (c.with_hook)
      w.rt->edits.ime_hook = [&](states::States&, const edit::ime::Ime&, el::tx::Tx&) { return ++hooked, true; };
    EXPECT_EQ(w.run(Ime{c.event}), c.result);
    EXPECT_EQ(w.model().doc.text(), c.text);
    EXPECT_EQ(w.model().doc.preedit.has_value(), std::holds_alternative<edit::ime::Preedit>(c.event));
    EXPECT_EQ(edits, c.text.empty() ? 0 : 1) << "the edit handler runs only when the text changed";
    EXPECT_EQ(w.rt->keys.key_up_swallow, c.swallow_key_up);
    EXPECT_EQ(hooked, c.with_hook ? 1 : 0);
  }
}

TEST(KeyArms, ASubmitLogsAndRunsTheSubmitHandlerAfterTheEdit) {
  DispatchWindow w;
  const size_t field = w.add("form/field");
  el::InputSpec& spec = w.input(field);
  spec.flags[1] = 1;  // single line: Return submits
  spec.submit = w.recorder("submit");
  w.rt->focus.path = "form/field";
  // The callback stands in for a key's edit: it changes the text itself and reports through the
  // outcome that a submit should follow. The transaction is a temporary that lives until the end
  // of this whole expression, which covers the call but leaves nothing to inspect afterwards.
  EXPECT_TRUE(w.rt->input_edit([](edit::TextEdit& e) {
    edit::KeyOutcome out;
    out.submit = true;
    out.copy = SecretBuffer("copied");
    e.replace_text("sent");
    return out;
  }, *std::make_unique<el::tx::Tx>()));
  EXPECT_EQ(w.model().calls, std::vector<std::string>{"submit"});
  EXPECT_EQ(w.rt->tracing.log, std::vector<std::string>{"submit form/field"});
  EXPECT_EQ(w.model().doc.line_mode, 1) << "the editor follows the element's single-line setting";
  EXPECT_TRUE(w.rt->edits.text_edited);
}

TEST(KeyArms, AConcealedInputConcealsItsEditorBeforeTheEdit) {
  DispatchWindow w;
  const size_t field = w.add("pin");
  w.input(field).flags[0] = 1;
  w.rt->focus.path = "pin";
  // Secrecy is sampled inside the edit, because a check after the call could not tell whether the
  // editor was concealed before or after the text went in.
  bool secure_when_edited = false;
  EXPECT_TRUE(w.rt->input_edit([&](edit::TextEdit& e) {
    secure_when_edited = e.secure();
    return e.paste("1234");
  }, *std::make_unique<el::tx::Tx>()));
  EXPECT_TRUE(secure_when_edited);
}

TEST(KeyArms, ALoneModifierIsRoutedAndALogicalRepeatOfAnotherKeyPasses) {
  DispatchWindow w;
  std::vector<std::string> routed;
  w.rt->app.on_key = [&](states::States&, const edit::keys::KeyEvent& e, el::tx::Tx&) {
    routed.push_back(edit::keys::describe(e.key));
    return true;
  };
  EXPECT_TRUE(w.run(Key{edit::keys::KeyEvent{edit::keys::key::ModifierKey{edit::keys::Modifier::ShiftLeft, true}}}));
  // The second field marks a repeat. No Tab press came before it, only the Shift key, yet it still
  // reaches the key function.
  EXPECT_TRUE(w.run(Key{edit::keys::KeyEvent{edit::keys::key::Tab{}}, true}));
  EXPECT_FALSE(w.run(KeyUp{edit::keys::KeyEvent{edit::keys::key::Tab{}}})) << "no key-up routing yet";
  // The two entries are the lone Shift and the repeated Tab; the release added none.
  EXPECT_EQ(routed.size(), 2u);
}

}  // namespace
}  // namespace vorn::runtime
