// Request latching: what a transaction leaves for the window host, the clipboard and the dialog
// presenter, and what it leaves in the transaction.
#include <gtest/gtest.h>

#include "vorn/src/text/clipboard/memory.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/tests/engine/runtime/bare_text.h"

namespace vorn::runtime {
namespace {

// Nothing here reads or changes model state, so an empty type is enough to instantiate the runtime
// template.
struct LatchModel {};

// Hands out a new runtime on each call, so request ids start again from 1 and nothing latched by
// one case is left for the next.
std::unique_ptr<ModelRuntime<LatchModel>> latch_runtime() {
  auto rt = ModelRuntime<LatchModel>::with_text({}, nullptr, false, test::bare_text(), 400, 300, 1);
  rt->app.dirty = false;
  rt->platform.memory_clipboard = std::make_shared<clipboard::MemoryClipboard>();  // copies and reads are carried out at each latch
  rt->tracing.names.emplace();  // the event log is on
  return rt;
}

using TxFill = std::function<void(el::tx::Tx&)>;

// Gives every fill a transaction of its own and latches it before the next fill runs, so a later
// fill meets whatever the earlier ones left in the runtime or on the memory clipboard. To test two
// requests in one transaction, put both inside a single fill.
void latch_each(Runtime& rt, const std::vector<TxFill>& transactions) {
  for (const TxFill& fill : transactions) {
    el::tx::Tx tx = rt.transaction();
    fill(tx);
    rt.latch_requests(tx);
  }
}

// The latched value has three states: empty for no request, false for a close and true for a quit.
// A later request may raise it but not lower it, so a close after a quit still leaves true, in one
// transaction or in two.
TEST(RequestLatching, CloseAndQuitOnlyEverRise) {
  const TxFill close = [](el::tx::Tx& t) { t.close_window(); };
  const TxFill quit = [](el::tx::Tx& t) { t.quit(); };
  struct Case {
    const char* name;
    std::vector<TxFill> txs;
    std::optional<bool> latched;
  };
  for (const Case& c : std::vector<Case>{{"none", {[](el::tx::Tx&) {}}, std::nullopt},
                                         {"close", {close}, false},
                                         {"close then quit", {close, quit}, true},
                                         {"quit then close", {quit, close}, true},
                                         {"quit and close in one", {[&](el::tx::Tx& t) { quit(t); close(t); }}, true}}) {
    SCOPED_TRACE(c.name);
    auto rt = latch_runtime();
    latch_each(*rt, c.txs);
    EXPECT_EQ(rt->turn.latched.close, c.latched);
  }
}

TEST(RequestLatching, PopupsQueueInTheOrderAskedAcrossTransactions) {
  auto rt = latch_runtime();
  // The anchor is captured by value because the returned fill runs after this helper has finished.
  const auto ask = [](std::string anchor) {
    return [anchor](el::tx::Tx& t) { t.popup_menu({}, anchor, {}); };
  };
  // The first transaction asks for C and the second for A then B. Out of alphabetical order, the
  // anchors tell a queue that appends from one that sorts or starts afresh with each transaction.
  latch_each(*rt, {ask("C"), [&](el::tx::Tx& t) { ask("A")(t); ask("B")(t); }});
  std::vector<std::string> order;
  for (const auto& p : rt->turn.latched.popups) order.push_back(*p.anchor.key());
  EXPECT_EQ(order, (std::vector<std::string>{"C", "A", "B"}));
}

TEST(RequestLatching, ClipboardReadsTakeIdsAndWritesFollowClears) {
  auto rt = latch_runtime();
  const auto read = [] { return Rc<std::optional<el::tx::ClipboardCallback>>::make(el::tx::ClipboardCallback{}); };
  const auto answered = Rc<std::optional<el::tx::ClipboardCallback>>::make();
  // The cell without a callback, placed between two full ones, is skipped and uses up no id: the
  // first transaction takes 1 and 2, and the second carries on with 3.
  latch_each(*rt, {[&](el::tx::Tx& t) { t.clipboard_reads = {read(), answered, read()}; },
                   [&](el::tx::Tx& t) { t.clipboard_reads = {read()}; }});
  std::vector<uint64_t> ids;
  for (const auto& [id, callback] : rt->turn.latched.clipboard_callbacks) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<uint64_t>{1, 2, 3}));
  // The memory clipboard answered each read with an action.
  size_t replies = 0;
  // A reply is recognised by its position in the action variant, so this index must follow if
  // alternatives are reordered or added before it.
  for (const auto& q : rt->frame_input.actions.entries) replies += q.action.index() == 32;
  EXPECT_EQ(replies, 3u);

  struct Case {
    const char* name;
    TxFill fill;
    std::optional<std::string> clipboard;
  };
  for (const Case& c : std::vector<Case>{
           {"copy", [](el::tx::Tx& t) { t.copy("secret"); }, "secret"},
           // The copy never lands, and a clear takes off only an expiring copy of our own.
           {"copy then clear", [](el::tx::Tx& t) { t.copy("secret"); t.clear_clipboard(); }, "before"},
           {"clear then copy", [](el::tx::Tx& t) { t.clear_clipboard(); t.copy("note"); }, "note"}}) {
    SCOPED_TRACE(c.name);
    auto fresh = latch_runtime();
    // Text already on the board tells a copy that never landed from one that landed and was then
    // taken off: the first leaves "before", the second would have replaced it.
    fresh->platform.memory_clipboard->handle(clipboard::request::Write{{clipboard::content::ClipboardContent::of("before")}, {}});
    latch_each(*fresh, {c.fill});
    const auto board = fresh->platform.memory_clipboard->with([](clipboard::Memory& m) { return m.board.content; });
    EXPECT_EQ(board ? std::optional<std::string>(board->text.view()) : std::nullopt, c.clipboard);
  }

  // Merged into a pending transaction, a later clear drops the earlier write too.
  el::tx::Tx pending, later;
  pending.copy("secret");
  later.clear_clipboard();
  action::merge(pending, std::move(later));
  EXPECT_FALSE(pending.clipboard_write);
  EXPECT_TRUE(pending.clipboard_clear);
}

TEST(RequestLatching, ACopyIsOnTheBoardBeforeTheNextHandlerPastes) {
  auto rt = latch_runtime();
  // The copy is carried out when the first transaction is latched, so the paste latched next can
  // pick up "hello" and queue it as a Paste action holding the text.
  latch_each(*rt, {[](el::tx::Tx& t) { t.copy("hello"); }, [](el::tx::Tx& t) { t.paste = true; }});
  std::vector<std::string> pasted;
  for (const auto& q : rt->frame_input.actions.entries)
    if (const auto* paste = std::get_if<action::Paste>(&q.action)) pasted.emplace_back(paste->content.text.view());
  EXPECT_EQ(pasted, (std::vector<std::string>{"hello"}));

  // Without a memory clipboard the requests wait, latched, for the window's clipboard client.
  auto windowed = ModelRuntime<LatchModel>::with_text({}, nullptr, false, test::bare_text(), 400, 300, 1);
  latch_each(*windowed, {[](el::tx::Tx& t) { t.copy("hello"); }, [](el::tx::Tx& t) { t.paste = true; }});
  // Stops the test when no write is latched, because the next line dereferences it.
  ASSERT_TRUE(windowed->turn.latched.clipboard_write);
  EXPECT_EQ(windowed->turn.latched.clipboard_write->content.text, "hello");
  EXPECT_TRUE(windowed->turn.latched.paste);
}

TEST(RequestLatching, ASecondFileDialogIsRefusedWhileOneIsPending) {
  auto rt = latch_runtime();
  const auto dialog = [](el::tx::FileDialogKind kind) {
    el::tx::FileDialogRequest r;
    r.kind = kind;
    return Rc<std::optional<el::tx::FileDialogRequest>>::make(std::move(r));
  };
  latch_each(*rt, {[&](el::tx::Tx& t) {
    t.file_dialogs = {dialog(el::tx::FileDialogKind::Save), dialog(el::tx::FileDialogKind::Open)};
  }});
  ASSERT_TRUE(rt->turn.latched.file_dialog);
  EXPECT_EQ(rt->turn.latched.file_dialog->id, 1u);
  // The refused dialog keeps its callback too: its error travels as an action with id 2, while id
  // 1 remains the pending dialog.
  EXPECT_EQ(rt->turn.latched.file_dialog_callbacks.size(), 2u);
  EXPECT_EQ(rt->tracing.log, (std::vector<std::string>{"file-dialog:open:Save", "file-dialog:busy"}));
  ASSERT_EQ(rt->frame_input.actions.entries.size(), 1u);
  EXPECT_EQ(std::get<action::FileDialog>(rt->frame_input.actions.entries[0].action),
            (action::FileDialog{std::unexpected(file_dialog::FileDialogError{"a file dialog is already open"}), 2}));
}

TEST(RequestLatching, WindowFrameRequestsKeepCentringAndAnimateOnlyWhenAllowed) {
  auto rt = latch_runtime();
  // Each of the two requests sets a flag that the other leaves false. The latched request must
  // show both centre and animate, so the later request is merged into the earlier one instead of
  // replacing it.
  latch_each(*rt, {[](el::tx::Tx& t) { t.window_frame = el::tx::WindowFrameRequest{std::nullopt, false, true}; },
                   [](el::tx::Tx& t) { t.window_frame = el::tx::WindowFrameRequest{{{640, 480}}, true, false}; }});
  ASSERT_TRUE(rt->turn.latched.window_frame);
  const frame::FrameRequest& req = *rt->turn.latched.window_frame;
  EXPECT_TRUE(req.centre && req.animate && req.spring);
  EXPECT_EQ(req.spring->duration, 0.3f);

  auto instant = latch_runtime();
  latch_each(*instant, {[](el::tx::Tx& t) {
    // The same request as the second one above gets no spring once its transaction is marked
    // instant.
    t.instant = true;
    t.window_frame = el::tx::WindowFrameRequest{{{640, 480}}, true, false};
  }});
  EXPECT_FALSE(instant->turn.latched.window_frame->spring);
}

}  // namespace
}  // namespace vorn::runtime
