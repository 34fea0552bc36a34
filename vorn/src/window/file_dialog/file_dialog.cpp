/*
 * Carries the runtime's latched dialog request through an Outcome and back as an input action.
 * `present` marks the request taken and starts it, `answer` polls the Outcome without blocking,
 * and the id remembered in between ties the result to its request. One dialog is in progress at a
 * time; a request latched meanwhile waits until that one is answered or stopped.
 */
#include "vorn/src/window/file_dialog/file_dialog.h"

#include "base/src/utf8.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::file_dialog {

nlohmann::ordered_json to_json(const runtime::frame::PendingFileDialog& pending) {
  static constexpr const char* kKinds[] = {"open", "save", "folder"};
  const el::tx::FileDialogOptions& o = pending.options;
  nlohmann::ordered_json out;
  // The kind indexes the table, so the enum's order must stay open, save, folder.
  out["kind"] = kKinds[size_t(pending.kind)];
  out["title"] = utf8::repair(o.title.value_or(""));
  nlohmann::ordered_json filters = nlohmann::ordered_json::array();
  for (const el::tx::FileFilter& f : o.filters) {
    nlohmann::ordered_json extensions = nlohmann::ordered_json::array();
    for (const std::string& e : f.extensions) extensions.push_back(utf8::repair(e));
    filters.push_back({{"name", utf8::repair(f.name)}, {"extensions", std::move(extensions)}});
  }
  out["filters"] = std::move(filters);
  if (o.directory) out["directory"] = utf8::repair(*o.directory);
  if (o.file_name) out["fileName"] = utf8::repair(*o.file_name);
  return out;
}

void Outcome::complete(FileDialogResult result) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    // While a result waits to be taken, a second one is dropped and wakes nobody.
    if (result_) return;
    result_ = std::move(result);
    wake = wake_;
  }
  // Runs outside the lock, so a wake that calls `take` at once does not deadlock.
  if (wake) wake();
}

std::optional<FileDialogResult> Outcome::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(result_, std::nullopt);
}

std::shared_ptr<Outcome> show_over(el::tx::FileDialogKind, const el::tx::FileDialogOptions&, std::function<void()> wake) {
  auto outcome = std::make_shared<Outcome>(std::move(wake));
  // Already complete on return, so `present` finds the result in its own `answer` call.
  outcome->complete(std::unexpected(FileDialogError{kNoNativeDialog}));
  return outcome;
}

bool Presenter::present(runtime::Runtime& rt) {
  auto& pending = rt.turn.latched.file_dialog;
  if (pending && !pending->taken && !in_progress_) {
    pending->taken = true;
    id_ = pending->id;
    in_progress_ = show_over(pending->kind, pending->options, wake_);
  }
  return answer(rt);
}

bool Presenter::answer(runtime::Runtime& rt) {
  if (!in_progress_) return false;
  std::optional<FileDialogResult> result = in_progress_->take();
  if (!result) return false;
  in_progress_.reset();
  auto& pending = rt.turn.latched.file_dialog;
  // The latched request may be a newer one by now; it is cleared only when the ids match, while
  // the result is pushed with its own id either way.
  if (pending && pending->id == id_) pending.reset();
  rt.frame_input.actions.push(runtime::action::FileDialog{std::move(*result), id_});
  return true;
}

void Presenter::stop() { in_progress_.reset(); }

}  // namespace vorn::file_dialog
