// The runtime's side of file dialogs: every request gets exactly one answer, in a later frame,
// as a `FileDialog` action that runs its callback; a dialog still pending when the window goes
// away is cancelled.
#include <algorithm>
#include <cstdio>

#include "vorn/src/engine/runtime/input/arms.h"

namespace vorn::runtime {

namespace {

// Each pass of cancel_file_dialogs runs one answer, so this also limits how many callbacks it
// runs.
constexpr size_t kMaxCancelPasses = 64;

// The answer has three states: an error, a value holding a path, and a value holding an empty
// optional, which is a cancel.
const char* answer_name(const file_dialog::FileDialogResult& answer) {
  if (!answer) return "error";
  return *answer ? "path" : "cancel";
}

}  // namespace

bool Runtime::run_file_dialog(uint64_t id, file_dialog::FileDialogResult answer, el::tx::Tx& into) {
  auto& waiting = turn.latched.file_dialog_callbacks;
  const auto it = std::find_if(waiting.begin(), waiting.end(), [&](const auto& w) { return w.first == id; });
  if (it == waiting.end()) return false;  // answered or cancelled before
  // The callback is moved out and its entry erased before it runs, so a second answer with the
  // same id finds nothing and the callback cannot run twice. An empty callback still counts as
  // answered.
  el::tx::FileDialogAnswer callback = std::move(it->second);
  waiting.erase(it);
  log_event(std::string("file-dialog:answer:") + answer_name(answer));
  states::States s = handler_states();
  if (callback) callback(s, answer, into);
  return true;
}

void Runtime::refuse_file_dialog(const std::string& message) {
  auto& pending = turn.latched.file_dialog;
  if (!pending) return;
  const uint64_t id = pending->id;
  // Only the pending request is cleared; its callback stays in the waiting list until the queued
  // action is dispatched.
  pending.reset();
  frame_input.actions.push(action::FileDialog{std::unexpected(file_dialog::FileDialogError{message}), id});
}

std::expected<void, std::string> Runtime::resolve_file_dialog(std::optional<std::string> path) {
  auto& pending = turn.latched.file_dialog;
  if (!pending) return std::unexpected(std::string("no file dialog is open"));
  const uint64_t id = pending->id;
  pending.reset();
  // A missing path is passed on as a cancel, not as an error.
  frame_input.actions.push(action::FileDialog{std::move(path), id});
  return {};
}

void Runtime::cancel_file_dialogs() {
  auto& pending = turn.latched.file_dialog;
  // Each pass queues a cancel for the pending request, if there is one, then runs the first queued
  // answer at once. With one answer queued and another request pending, pass 0 runs the queued
  // answer with its own result, pass 1 runs the cancel, and pass 2 finds nothing and returns,
  // provided neither callback asks again.
  for (size_t pass = 0; pass < kMaxCancelPasses; ++pass) {
    if (pending) {
      const uint64_t id = pending->id;
      pending.reset();
      frame_input.actions.push(action::FileDialog{std::optional<std::string>(), id});
    }
    const auto queued = std::find_if(frame_input.actions.entries.begin(), frame_input.actions.entries.end(),
                                     [](const action::Queued& q) { return q.action.index() == action::kFileDialog; });
    if (queued == frame_input.actions.entries.end()) return;
    action::Queued taken = frame_input.actions.remove(size_t(queued - frame_input.actions.entries.begin()));
    auto& answer = std::get<action::FileDialog>(taken.action);
    el::tx::Tx now = transaction();
    run_file_dialog(answer.request, std::move(answer.answer), now);
    // Latching comes before the merge, which moves the transaction away.
    latch_requests(now);  // a callback may ask for another dialog: cancelled next pass
    action::merge(frame_input.tx, std::move(now));
    app.dirty = true;
  }
  std::fprintf(stderr,
               "vorn: file dialog callbacks kept asking for dialogs while their window went away; dropping %zu\n",
               turn.latched.file_dialog_callbacks.size());
  // After the last pass the pending request, the waiting callbacks and the queued answers are all
  // discarded without running a callback.
  pending.reset();
  turn.latched.file_dialog_callbacks.clear();
  frame_input.actions.retain([](const action::Queued& q) { return q.action.index() != action::kFileDialog; });
}

}  // namespace vorn::runtime
