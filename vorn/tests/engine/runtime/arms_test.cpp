// The report, paste, clipboard-reply, file-dialog and accessibility arms.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "vorn/tests/engine/runtime/dispatch_fixture.h"

namespace vorn::runtime {
namespace {

using namespace action;
using clipboard::content::ClipboardContent;
using test::DispatchWindow;

// Runs actions through a DispatchWindow and checks the bool that run gives back against what the
// handlers, the model, the focus, the trace log or the transaction hold afterwards. Elements and
// handlers are set up first, then the action is run; a test that wants to read what a handler
// asked for passes its own transaction and inspects it later. File dialogs take a longer road: a
// request is latched from a transaction, resolved or refused, and its callback hears of it once
// the queued action is run or cancel_file_dialogs delivers it. The table-driven paste and
// accessibility tests build a new window per case, so focus, text and log start fresh.
TEST(ReportArms, EachReportReachesItsOwnSlotWithItsPayload) {
  DispatchWindow w;
  const size_t a = w.add("list");
  auto& h = w.handlers(a);
  std::vector<std::string> got;
  // The returned closure copies the name pointer, because the parameter is gone by the time a
  // handler runs, but holds got by reference so that the handlers share one ordered record.
  const auto rect = [&](const char* name) {
    return [&got, name](std::array<float, 4> r) { got.push_back(fmt::format("{} {} {} {} {}", name, r[0], r[1], r[2], r[3])); };
  };
  h.scroll_at_end = el::make_callback<void(states::States&, bool)>([&](states::States&, bool v) { got.push_back(fmt::format("end {}", v)); });
  h.scroll_near_end = std::pair{el::make_callback<void(states::States&, bool)>([&](states::States&, bool v) { got.push_back(fmt::format("near {}", v)); }), 40.0f};
  // The answer depends on the start row so that both outcomes can be seen: rows 0 to 10 give false
  // and rows 5 to 15 give true, and run must pass that on.
  h.visible_rows = el::make_callback<bool(states::States&, uint32_t, uint32_t)>([&](states::States&, uint32_t s, uint32_t e) {
    got.push_back(fmt::format("rows {} {}", s, e));
    return s > 0;
  });
  h.layout = el::make_callback<void(states::States&, std::array<float, 4>, el::tx::Tx&)>([f = rect("layout")](states::States&, std::array<float, 4> r, el::tx::Tx&) { f(r); });
  h.layout_shifted = el::make_callback<void(states::States&, std::array<float, 4>)>([f = rect("shifted")](states::States&, std::array<float, 4> r) { f(r); });
  // Besides recording, this handler writes to the transaction it is given, which is how the test
  // sees that a request made inside a handler ends up in the caller's frame.
  h.visible = el::make_callback<void(states::States&, bool, el::tx::Tx&)>([&](states::States&, bool v, el::tx::Tx& tx) {
    got.push_back(fmt::format("visible {}", v));
    tx.scroll_into_view("list");
  });
  struct Case {
    Action action;
    bool result;
  };
  // One transaction serves all the cases, so the count of reveals after the loop covers the whole
  // run, and only the visibility handler adds to it.
  el::tx::Tx frame = w.rt->transaction();
  for (const Case& c : std::vector<Case>{{ScrollAtEnd{"list", true}, true},
                                         {ScrollNearEnd{"list", false}, true},
                                         {VisibleRows{"list", {0, 10}}, false},  // the handler's answer
                                         {VisibleRows{"list", {5, 15}}, true},
                                         // Rectangles reach handlers as x, y, width, height.
                                         {LayoutTx{"list", {10, 20, 300, 40}}, true},
                                         {Layout{"list", {12, 22, 300, 40}}, true},
                                         {Visible{"list", true}, true},
                                         {DrawnLayout{"list", {0, 0, 1, 1}}, false},  // no slot
                                         {Visible{"gone", true}, false}})
    EXPECT_EQ(w.run(c.action, frame), c.result) << name(c.action);
  // Nine actions leave seven entries: the one without a slot and the one for an unknown element
  // add nothing. "rows 0 10" is listed although its result was false, so a false result alone does
  // not mean that no handler ran.
  EXPECT_EQ(got, (std::vector<std::string>{"end true", "near false", "rows 0 10", "rows 5 15", "layout 10 20 300 40",
                                           "shifted 12 22 300 40", "visible true"}));
  EXPECT_EQ(frame.reveals.size(), 1u) << "a visibility handler's scroll request is folded";
}

// One paste, the focus at the time it arrives, and what must come of it. A refused paste leaves
// both the text and the log empty.
struct PasteCase {
  const char* name;
  std::optional<std::string> focus;  // the focused element now
  clipboard::Purpose purpose;
  ClipboardContent content;
  bool handled;
  std::string doc;  // the field's text after
  std::vector<std::string> log;
};

// The purpose is weighed against the focus at delivery. A field paste needs that same field
// focused, a window paste needs no focused field, and an unchecked one lands in whichever field
// has focus.
TEST(PasteArm, APasteGoesWhereItWasAskedForOrNowhere) {
  // Carries no text, so the focused field still counts as having handled the paste while its
  // document stays empty.
  ClipboardContent files_only;
  files_only.files = {"/tmp/a.txt"};
  for (const PasteCase& c : std::vector<PasteCase>{
           {"into the field", "form/field", clipboard::purpose::Field{"form/field"}, ClipboardContent::of("hi"), true,
            "hi", {"paste field"}},
           {"focus moved to another field since", "form/other", clipboard::purpose::Field{"form/field"},
            ClipboardContent::of("hi"), false, "", {}},
           {"asked for the window, a field has focus now", "form/field", clipboard::purpose::Window{},
            ClipboardContent::of("hi"), false, "", {}},
           {"unchecked: whatever has focus", "form/field", clipboard::purpose::Unchecked{}, ClipboardContent::of("hi"),
            true, "hi", {"paste field"}},
           {"into the window", std::nullopt, clipboard::purpose::Window{}, ClipboardContent::of("hi"), true, "",
            {"paste window"}},
           {"files only change no text", "form/field", clipboard::purpose::Unchecked{}, files_only, true, "",
            {"paste field"}}}) {
    SCOPED_TRACE(c.name);
    DispatchWindow w;
    const size_t root = w.add("form");
    w.input(w.add("form/field", root));
    w.input(w.add("form/other", root));
    w.handlers(root).paste = el::PasteFn{el::make_callback<bool(states::States&, const ClipboardContent&, el::tx::Tx&)>(
        [](states::States& s, const ClipboardContent& content, el::tx::Tx&) {
          s.get<test::DispatchModel>().calls.push_back(std::string(content.text.view()));
          return true;
        })};
    w.rt->focus.path = c.focus;
    EXPECT_EQ(w.run(Paste{c.content, c.purpose}), c.handled);
    EXPECT_EQ(w.model().doc.text(), c.doc);
    EXPECT_EQ(w.rt->tracing.log, c.log);
  }
}

// The input's own handler is asked first. When it answers true the editor is left out; when it
// answers false the text goes into the document as usual and on_change runs.
TEST(PasteArm, AnInputsPasteHandlerTakesAnImageAndHtmlReachesAConcealedInputAsText) {
  DispatchWindow w;
  const size_t field = w.add("field");
  // Kept as a reference so that the flag set further down changes this same input between the two
  // pastes.
  el::InputSpec& spec = w.input(field);
  int edits = 0;
  spec.on_change = el::make_callback<void(states::States&, el::tx::Tx&)>([&](states::States&, el::tx::Tx&) { ++edits; });
  spec.paste = el::make_callback<bool(states::States&, const ClipboardContent&, el::tx::Tx&)>(
      [](states::States&, const ClipboardContent& c, el::tx::Tx& tx) {
        // Declining here is what lets the second paste, which has no image, fall through to the
        // editor.
        if (!c.image) return false;
        tx.title = "image taken";
        return true;
      });
  w.rt->focus.path = "field";
  ClipboardContent image;
  image.image = clipboard::content::ClipboardImage{std::make_shared<const std::string>("png"), 1, 1};
  el::tx::Tx frame = w.rt->transaction();
  EXPECT_TRUE(w.run(Paste{image, clipboard::purpose::Unchecked{}}, frame));
  EXPECT_EQ(frame.title, "image taken");
  EXPECT_EQ(w.model().doc.text(), "");
  EXPECT_EQ(edits, 0) << "the editor is untouched, so no edit handler";

  spec.flags[0] = 1;  // concealed entry
  // Both forms are offered and the document must end up with "plain", not the words or markup of
  // the HTML. The single edit counted afterwards belongs to this paste, as the image caused none.
  EXPECT_TRUE(w.run(Paste{ClipboardContent::of("plain").with_html("<b>rich</b>"), clipboard::purpose::Unchecked{}}));
  EXPECT_EQ(w.model().doc.text(), "plain");
  EXPECT_TRUE(w.model().doc.secure()) << "the editor was concealed before the edit";
  EXPECT_EQ(edits, 1);
}

// The expected HTML keeps the image and its source, now quoted, and loses the onerror attribute;
// the plain text comes through unchanged.
TEST(PasteArm, AScriptedPasteHasItsHtmlSanitised) {
  ClipboardContent content = ClipboardContent::of("text").with_html("<img src=x onerror=alert(1)>");
  const ClipboardContent safe = std::move(content).untrusted();
  EXPECT_EQ(safe.html, SecretBuffer("<img src=\"x\">"));
  EXPECT_EQ(safe.text, "text");
}

// Replies are matched to a waiting read by id, here 7. The first reply uses up the entry, so the
// second finds nobody waiting, returns false and calls nothing.
TEST(ClipboardReplyArm, TheFirstReplyRunsTheReadAndASecondIsDropped) {
  DispatchWindow w;
  std::vector<std::string> got;
  w.rt->turn.latched.clipboard_callbacks.emplace_back(
      7, [&](states::States&, const ClipboardContent& c, el::tx::Tx&) { got.push_back(std::string(c.text.view())); });
  EXPECT_TRUE(w.run(ClipboardReply{ClipboardContent::of("one"), 7}));
  EXPECT_FALSE(w.run(ClipboardReply{ClipboardContent::of("two"), 7}));
  EXPECT_EQ(got, std::vector<std::string>{"one"});
}

// Only one dialog can be pending. The first request is latched under id 1, and the second is
// answered with an error because the first is still open.
TEST(FileDialogs, TwoRequestsGetIdsNAndNPlusOneAndEachCallbackRunsOnce) {
  DispatchWindow w;
  std::vector<std::string> answers;
  const auto request = [&](std::string name) {
    el::tx::FileDialogRequest r;
    // Three outcomes are told apart: an error, a path, and a result without a path, which means
    // the user cancelled. The name is captured by value since the closure outlives the call that
    // made it.
    r.answer = [&answers, name](states::States&, const file_dialog::FileDialogResult& a, el::tx::Tx&) {
      answers.push_back(name + ": " + (a ? a->value_or("cancel") : "error " + a.error().message));
    };
    return el::tx::FileDialogCall::make(std::move(r));
  };
  el::tx::Tx tx = w.rt->transaction();
  tx.file_dialogs = {request("first"), request("second")};
  w.rt->latch_requests(tx);
  ASSERT_TRUE(w.rt->turn.latched.file_dialog);
  EXPECT_EQ(w.rt->turn.latched.file_dialog->id, 1u);
  // Resolving with no path is a cancel. It also clears the pending dialog, which is why the very
  // next resolve reports that none is open.
  EXPECT_TRUE(w.rt->resolve_file_dialog(std::nullopt));
  EXPECT_EQ(w.rt->resolve_file_dialog("/tmp/x").error(), "no file dialog is open");
  // The queue is emptied into a local vector first, so an action queued by a callback during the
  // loop cannot disturb the entries being walked.
  std::vector<action::Queued> queued = std::exchange(w.rt->frame_input.actions.entries, {});
  for (action::Queued& q : queued) w.run(std::move(q.action));
  // The refusal comes out ahead of the cancel, though its request was listed second: it was
  // settled while latching, before the first dialog was resolved.
  EXPECT_EQ(answers, (std::vector<std::string>{"second: error a file dialog is already open", "first: cancel"}));
  EXPECT_FALSE(w.run(FileDialog{std::optional<std::string>("/late"), 1})) << "answered already";
  EXPECT_EQ(w.rt->tracing.log.back(), "file-dialog:answer:cancel");
}

// Closing finds one dialog resolved but with its answer still queued, and another still pending.
// The first callback must get its path, then the second a cancel.
TEST(FileDialogs, ClosingDeliversQueuedPathsCancelsThePendingAndStopsAfter64Passes) {
  DispatchWindow w;
  std::vector<std::string> answers;
  el::tx::FileDialogRequest path_request, pending_request;
  path_request.answer = [&](states::States&, const file_dialog::FileDialogResult& a, el::tx::Tx&) {
    answers.push_back(a->value_or("cancel"));
  };
  // Copied before path_request is moved from on its way into the transaction.
  pending_request.answer = path_request.answer;
  el::tx::Tx tx = w.rt->transaction();
  tx.file_dialogs = {el::tx::FileDialogCall::make(std::move(path_request))};
  w.rt->latch_requests(tx);
  // Resolving before the next request is latched keeps that request from being refused, so the
  // shared callback, which reads the result without checking for an error, sees only a path or a
  // cancel.
  ASSERT_TRUE(w.rt->resolve_file_dialog("/tmp/chosen"));
  el::tx::Tx again = w.rt->transaction();
  again.file_dialogs = {el::tx::FileDialogCall::make(std::move(pending_request))};
  w.rt->latch_requests(again);
  w.rt->cancel_file_dialogs();
  EXPECT_EQ(answers, (std::vector<std::string>{"/tmp/chosen", "cancel"}));

  // A callback that asks for a dialog from every answer is cut off.
  DispatchWindow greedy;
  int calls = 0;
  // Declared apart from its body because the answer callback calls make again, and so needs a
  // named function to capture by reference.
  std::function<el::tx::FileDialogCall()> make;
  make = [&] {
    el::tx::FileDialogRequest r;
    r.answer = [&](states::States&, const file_dialog::FileDialogResult&, el::tx::Tx& t) {
      ++calls;
      t.file_dialogs.push_back(make());
    };
    return el::tx::FileDialogCall::make(std::move(r));
  };
  el::tx::Tx first = greedy.rt->transaction();
  first.file_dialogs = {make()};
  greedy.rt->latch_requests(first);
  ::testing::internal::CaptureStderr();
  // Every answer adds one new request, so without a limit this call would not end. The opening
  // request and 63 follow-ups are answered, making 64 calls, and the request added by the last of
  // them is the one reported as dropped.
  greedy.rt->cancel_file_dialogs();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(calls, 64);
  EXPECT_EQ(said, "vorn: file dialog callbacks kept asking for dialogs while their window went away; dropping 1\n");
  // Neither a pending dialog nor a queued answer may remain, or a callback could still run after
  // its window has gone.
  EXPECT_FALSE(greedy.rt->turn.latched.file_dialog);
  EXPECT_FALSE(greedy.rt->frame_input.actions.holds(action::kFileDialog));
}

// Each request targets form/field while form/button has focus. A refused one must leave both the
// focus and the text "old" as they were.
TEST(A11yArm, RequestsReachOnlyWhatTheUserCouldReach) {
  struct Case {
    const char* name;
    std::function<void(DispatchWindow&, size_t)> setup;
    a11y_actions::Kind kind;
    bool result;
    std::optional<std::string> focus;
  };
  const auto inert = [](DispatchWindow& w, size_t i) { w.rt->tree.nodes[i].inert = true; };
  const auto leaving = [](DispatchWindow& w, size_t i) { w.leave(i); };
  // The reach list runs parallel to the tree's nodes, 1 for reachable and 0 for cut off. It is
  // sized from the node count, so this setup has to run after the last element is added.
  const auto behind_modal = [](DispatchWindow& w, size_t i) {
    w.rt->focus.modal_reach.assign(w.rt->tree.nodes.size(), 1);
    w.rt->focus.modal_reach[i] = 0;
  };
  const auto none = [](DispatchWindow&, size_t) {};
  // The step the element's focus record declares is the one the tree offers increment for.
  const auto stepper = [](DispatchWindow& w, size_t i) {
    el::focus::FocusSpec spec;
    // Writes the step it receives into the document, so the test can read back that -3 arrived
    // with its sign.
    spec.on_step = el::make_callback<void(states::States&, int32_t, el::tx::Tx&)>(
        [&w](states::States&, int32_t n, el::tx::Tx&) { w.model().doc = edit::TextEdit(fmt::format("{}", n)); });
    w.rt->tree.nodes[i].focus = Rc<el::focus::FocusSpec>::make(std::move(spec));
  };
  using namespace a11y_actions::act;
  using K = a11y_actions::Kind;
  // Setting the value moves focus to the field along with the edit, whereas a step that succeeds
  // leaves focus on the button.
  for (const Case& c : std::vector<Case>{
           {"focus", none, K{Focus{2}}, true, std::string("form/field")},
           {"focus an inert element", inert, K{Focus{}}, false, std::string("form/button")},
           {"focus a leaving element", leaving, K{Focus{}}, false, std::string("form/button")},
           {"focus behind a modal", behind_modal, K{Focus{}}, false, std::string("form/button")},
           {"set the value", none, K{SetValue{"new"}}, true, std::string("form/field")},
           {"edit behind a modal", behind_modal, K{SetValue{"new"}}, false, std::string("form/button")},
           {"step without a handler", none, K{a11y_actions::act::Step{1}}, false, std::string("form/button")},
           {"step by the focus record's handler", stepper, K{a11y_actions::act::Step{-3}}, true,
            std::string("form/button")}}) {
    SCOPED_TRACE(c.name);
    DispatchWindow w;
    const size_t root = w.add("form");
    w.add("form/button", root);
    const size_t field = w.add("form/field", root);
    w.input(field);
    w.model().doc = edit::TextEdit("old");
    w.rt->focus.path = "form/button";
    c.setup(w, field);
    EXPECT_EQ(w.run(A11y{{"form/field", c.kind}}), c.result);
    EXPECT_EQ(w.rt->focus.path, c.focus);
    const char* text = !c.result ? "old" : std::holds_alternative<SetValue>(c.kind) ? "new"
                       : std::holds_alternative<a11y_actions::act::Step>(c.kind) ? "-3" : "old";
    EXPECT_EQ(w.model().doc.text(), text);
  }
}

// The attempt is traced even though it is refused, and the refusal comes without first moving
// focus to the label.
TEST(A11yArm, AnEditOnAnElementThatTakesNoEditsLeavesFocusAlone) {
  DispatchWindow w;
  w.add("label");
  w.rt->focus.path = "elsewhere";
  EXPECT_FALSE(w.run(A11y{{"label", a11y_actions::act::ReplaceSelected{"x"}}}));
  EXPECT_EQ(w.rt->focus.path, "elsewhere");
  EXPECT_EQ(w.rt->tracing.log, std::vector<std::string>{"a11y edit label"});
}

// A purely vertical page scroll is recorded as a count of pages. One with a horizontal part, or
// one not by page, becomes a request for an absolute offset.
TEST(A11yArm, ScrollRequestsGoThroughTheTransaction) {
  DispatchWindow w;
  const size_t list = w.add("list", std::nullopt, {0, 0, 200, 100});
  // Gives the list a scroll state to work from; the 30 shows up in the expected vertical offsets.
  w.rt->scrolling.states[w.rt->tree.nodes[list].id].offset_y = 30;
  el::tx::Tx frame = w.rt->transaction();
  using namespace a11y_actions::act;
  EXPECT_TRUE(w.run(A11y{{"list", ScrollBy{0, 1}, true}}, frame));
  EXPECT_TRUE(w.run(A11y{{"list", ScrollBy{1, 1}, true}}, frame));
  EXPECT_TRUE(w.run(A11y{{"list", ScrollBy{0, 2}}}, frame));
  EXPECT_FALSE(w.run(A11y{{"other", ScrollBy{0, 1}}}, frame)) << "never scrolled: nothing requested";
  ASSERT_EQ(frame.page_scrolls.size(), 1u);
  EXPECT_EQ(frame.page_scrolls[0].pages, 1);
  // Both offsets start from 30, since a request only records where to go and does not move the
  // list. Had the first been applied at once, the second would ask for 120 + 80 = 200 instead of
  // 110.
  ASSERT_EQ(frame.scroll_requests.size(), 2u);
  EXPECT_EQ(frame.scroll_requests[0].x, 180.0f);  // 0.9 of the width
  EXPECT_EQ(frame.scroll_requests[0].y, 120.0f);  // 30 + 0.9 of the height
  EXPECT_EQ(frame.scroll_requests[1].y, 110.0f);  // 30 + 2 x 40
}

}  // namespace
}  // namespace vorn::runtime
