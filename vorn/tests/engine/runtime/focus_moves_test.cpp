// Moving focus: the release-all offer to the element losing it and requests its handler makes,
// inputs kept in step, modals forgetting a held press, the focus sync's visibility, and the
// forms a paste asks for.
#include <gtest/gtest.h>

#include "vorn/src/engine/runtime/commit/apply_focus.h"
#include "vorn/src/engine/runtime/commit/commit_focus.h"
#include "vorn/tests/engine/runtime/dispatch_fixture.h"

namespace vorn::runtime {
namespace {

using test::DispatchWindow;

// Two focusable buttons; "a" hears the release-all input, records it, and may ask for a blur.
struct Losing {
  DispatchWindow w;
  // Members are initialised in declaration order, so `w` has to stay above these three: each
  // initialiser adds its node to it, and "a" and "b" also need `root` as their parent index.
  size_t root = w.add("root"), a = w.add("root/a", root), b = w.add("root/b", root);
  explicit Losing(bool blurs) {
    w.handlers(a).physical_key = el::make_callback<bool(states::States&, input::physical_input::PhysicalInput, el::tx::Tx&)>(
        [blurs](states::States& s, input::physical_input::PhysicalInput in, el::tx::Tx& tx) {
          // Other physical inputs are declined without a record, so an entry in `calls` stands for
          // a release-all and nothing else.
          if (!std::holds_alternative<input::physical_input::Lost>(in)) return false;
          s.get<test::DispatchModel>().calls.push_back("released a");
          tx.clear_focus = blurs;
          return true;
        });
    // The path is written directly and not through `set_focus`, so the setup itself offers no
    // input and `calls` starts empty.
    w.rt->focus.path = "root/a";
  }
};

TEST(FocusMove, TheLosingElementHearsReleaseAllOnceAndItsBlurIsKept) {
  Losing l(true);
  EXPECT_TRUE(l.w.rt->set_focus("root/b", true)) << "the handler took the input";
  EXPECT_EQ(l.w.model().calls, std::vector<std::string>{"released a"});
  EXPECT_EQ(l.w.rt->focus.path, std::nullopt) << "the blur asked during the move is carried out after it";
  // The path is empty but `last_focus` names "b". That tells a blur carried out after the move
  // from a move that never reached "b".
  EXPECT_EQ(l.w.rt->commits.last_focus, "root/b");
}

TEST(FocusMove, OnlyARealChangeAsksForTheInputMethodReset) {
  struct Case {
    const char* name;
    std::optional<std::string> to;
    bool moved;
  };
  for (const Case& c : std::vector<Case>{{"to another element", "root/b", true},
                                         {"a blur", std::nullopt, true},
                                         {"the focused element again", "root/a", false}}) {
    SCOPED_TRACE(c.name);
    Losing l(false);
    // Cleared first, so a true value afterwards can come from this `set_focus` call alone.
    l.w.rt->paint.focus_moved = false;
    l.w.rt->set_focus(c.to, false);
    EXPECT_EQ(l.w.rt->paint.focus_moved, c.moved);
  }
}

TEST(FocusMove, FocusingTheFocusedElementOffersNothingButStoresTheMode) {
  Losing l(false);
  // The link and the hover mode get non-default values here, so a repeated focus that wrongly ran
  // the steps of a real move would show by resetting them.
  l.w.rt->focus.focused_link = 1;
  l.w.rt->paint.hover_focus = true;
  EXPECT_FALSE(l.w.rt->set_focus("root/a", true));
  EXPECT_TRUE(l.w.model().calls.empty());
  EXPECT_EQ(l.w.rt->focus.focused_link, 1u);
  EXPECT_TRUE(l.w.rt->paint.hover_focus);
  EXPECT_TRUE(l.w.rt->paint.focus_visible);
  // This is a real change, so the handler that heard nothing above is offered the release-all now.
  // `calls` was still empty, so its single entry belongs to this move.
  l.w.rt->set_focus(std::nullopt, true);
  EXPECT_EQ(l.w.model().calls, std::vector<std::string>{"released a"});
  EXPECT_EQ(l.w.rt->focus.path, std::nullopt);
  EXPECT_TRUE(l.w.rt->paint.focus_visible) << "clearing focus keeps the keyboard mode";
}

TEST(FocusMove, InputsFollowFocusAndSecureEntrySwitchesTheModelsEdit) {
  DispatchWindow w;
  const size_t field = w.add("field");
  w.input(field).flags[0] = 1;  // secure
  w.model().doc.preedit = edit::Preedit{SecretBuffer("ni"), std::nullopt};
  EXPECT_TRUE(w.rt->set_focus("field", true)) << "the model's edit changed: measure again";
  EXPECT_TRUE(w.model().doc.secure());
  EXPECT_TRUE(w.model().doc.focused);
  EXPECT_TRUE(w.rt->tree.nodes[field].input->edit.focused) << "the input shows the model's state";
  // The composition is set again, so the check at the end rests on the blur and not on what
  // gaining focus did to the first one.
  w.model().doc.preedit = edit::Preedit{SecretBuffer("ni"), std::nullopt};
  EXPECT_TRUE(w.rt->set_focus(std::nullopt, false));
  EXPECT_FALSE(w.model().doc.focused);
  EXPECT_FALSE(w.model().doc.preedit) << "a composition ends with focus";
}

TEST(FocusMove, AHandlersBlurLetsGoOfTheModelsEdit) {
  DispatchWindow w;
  w.input(w.add("field"));
  w.rt->set_focus("field", false);
  ASSERT_TRUE(w.model().doc.focused);
  el::tx::Tx tx = w.rt->transaction();
  // The blur is a request on a transaction here. `latch_requests` carries it out, and it has to
  // release the model's edit just as a direct `set_focus` does.
  tx.clear_focus = true;
  w.rt->latch_requests(tx);
  EXPECT_EQ(w.rt->focus.path, std::nullopt);
  EXPECT_FALSE(w.model().doc.focused) << "an edit left marked focused would take focus back at the next commit";
  EXPECT_EQ(w.rt->commits.last_focus, std::nullopt);
}

TEST(FocusMove, AModalOpeningForgetsATextDragHeldOutsideIt) {
  DispatchWindow w;
  const size_t root = w.add("root");
  const size_t field = w.add("root/field", root);
  w.input(field);
  w.rt->focus.path = "root/field";
  w.rt->pointer.capture = pointer::PointerCapture{"root/field"};
  w.rt->input_click.drag = "root/field";
  // The sheet joins the tree after the press is in place, so the capture and the drag both name an
  // element outside the modal by the time focus is repaired.
  const size_t sheet = w.add("root/sheet", root);
  w.handlers(sheet).modal = el::ModalSpec{w.recorder("dismiss")};
  // The modal was attached to the node by hand, so the index is rebuilt before `repair_focus`
  // runs. The sheet holds nothing focusable, which is why focus lands on the sheet itself.
  w.rt->refresh_modal_index();
  apply_focus::repair_focus(*w.rt);
  EXPECT_FALSE(w.rt->pointer.capture.has_value());
  EXPECT_EQ(w.rt->input_click.drag, std::nullopt);
  EXPECT_EQ(w.rt->focus.path, "root/sheet");
}

TEST(FocusSync, AnInertElementLosesFocus) {
  DispatchWindow w;
  const size_t root = w.add("root");
  const size_t b = w.add("root/b", root);
  w.focus(b).focusable = true;
  w.rt->focus.path = "root/b";
  std::vector<types::Node> fresh;
  // The nodes are cloned and the inert mark is put on the copy. The runtime's own tree still shows
  // "b" as focusable, so the loss of focus has to come from the list handed to the sync.
  for (const types::Node& n : w.rt->tree.nodes) fresh.push_back(n.clone());
  fresh[b].inert = true;
  commit_focus::sync_requested_focus(*w.rt, fresh);
  EXPECT_EQ(w.rt->focus.path, std::nullopt);
}

// The table fills this struct by position and six flags stand side by side, so a swapped pair
// would still compile. Keep new fields in step with every row.
struct FormsCase {
  const char* name;
  bool focused_input, bound, rich, secure, own_paste, root_all_forms;
  Runtime::PasteForms forms;
  bool accepts;
};

TEST(PasteForms, TheTargetDecidesWhatIsRead) {
  using F = Runtime::PasteForms;
  // Secure entry outranks the rest: a rich input drops from Text to Plain, and an input with its
  // own paste handler from All to Plain. The unbound rich input also reads Plain, but nothing
  // accepts the paste.
  const std::vector<FormsCase> cases{
      {"rich input", true, true, true, false, false, false, F::Text, true},
      {"rich secure input", true, true, true, true, false, false, F::Plain, true},
      {"plain input", true, true, false, false, false, false, F::Plain, true},
      {"input with its own paste handler", true, true, false, false, true, false, F::All, true},
      {"secure input with its own paste handler", true, true, false, true, true, false, F::Plain, true},
      {"unbound input, no window handler", true, false, true, false, false, false, F::Plain, false},
      {"a button, window handler for every form", false, false, false, false, false, true, F::All, true},
  };
  for (const FormsCase& c : cases) {
    SCOPED_TRACE(c.name);
    DispatchWindow w;
    const size_t root = w.add("root");
    if (c.root_all_forms)
      w.handlers(root).paste = el::PasteFn{
          el::make_callback<bool(states::States&, const clipboard::content::ClipboardContent&, el::tx::Tx&)>(
              [](states::States&, const clipboard::content::ClipboardContent&, el::tx::Tx&) { return true; }),
          el::PasteFn::kAllForms};
    const size_t f = w.add("root/f", root);
    if (c.focused_input) {
      el::InputSpec& spec = w.input(f);
      // An empty accessor leaves the input without a model edit to paste into, so `paste_target`
      // finds no target although the input has focus.
      if (!c.bound) spec.edit_accessor = {};
      spec.edit.rich = c.rich;
      spec.flags[0] = c.secure;
      if (c.own_paste)
        spec.paste = el::make_callback<bool(states::States&, const clipboard::content::ClipboardContent&, el::tx::Tx&)>(
            [](states::States&, const clipboard::content::ClipboardContent&, el::tx::Tx&) { return true; });
    }
    w.rt->focus.path = "root/f";
    const std::optional<std::string> target = w.rt->paste_target();
    EXPECT_EQ(target.has_value(), c.bound);
    EXPECT_EQ(w.rt->paste_forms(target), c.forms);
    // Accepting is separate from having a target. The button has none, yet the paste is accepted
    // because the handler on the root takes it.
    EXPECT_EQ(w.rt->accepts_paste(), c.accepts);
  }
}

}  // namespace
}  // namespace vorn::runtime
