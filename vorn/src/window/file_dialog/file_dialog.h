#pragma once
// Each window's file-dialog presenter and the pending dialog as tooling prints it. No dialog is
// shown on this desktop: every dialog the host hands over is answered at once with an error,
// which reaches the request's callback in the next frame like any other answer.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "vorn/src/view/el/tx_requests.h"

namespace vorn::runtime { class Runtime; }
namespace vorn::runtime::frame { struct PendingFileDialog; }

namespace vorn::file_dialog {

inline constexpr const char* kNoNativeDialog = "file dialogs need Vorn's native-file-dialog feature";

// {"kind": "open"|"save"|"folder", "title", "filters": [{"name", "extensions": [...]}], then
// "directory" and "fileName" when set}; texts that are not UTF-8 have their stray bytes replaced.
nlohmann::ordered_json to_json(const runtime::frame::PendingFileDialog& pending);

// A dialog under way: completed once, from any thread; completing wakes whoever waits.
class Outcome {
 public:
  explicit Outcome(std::function<void()> wake) : wake_(std::move(wake)) {}
  void complete(FileDialogResult result);
  // The result once complete (then taken); none before.
  std::optional<FileDialogResult> take();

 private:
  std::mutex mutex_;
  std::optional<FileDialogResult> result_;
  std::function<void()> wake_;
};

// Starts a dialog of `kind`; this desktop has none, so it completes at once with the error above.
std::shared_ptr<Outcome> show_over(el::tx::FileDialogKind kind, const el::tx::FileDialogOptions& options,
                                   std::function<void()> wake);

class Presenter {
 public:
  explicit Presenter(std::function<void()> wake) : wake_(std::move(wake)) {}
  // The host's shell pass, while the window is shown: hands the runtime's pending dialog over
  // once (it is marked shown), then answers. True when an answer was pushed (draw a frame).
  bool present(runtime::Runtime& runtime);
  // On every drain of the host's wake-ups: a completed dialog's result becomes the runtime's
  // file-dialog action; the pending dialog it answers is cleared. True when one was pushed.
  bool answer(runtime::Runtime& runtime);
  // The window goes away: the dialog in progress is dropped unanswered (the runtime's cancel
  // answers its pending dialog as cancelled).
  void stop();

 private:
  std::function<void()> wake_;
  uint64_t id_ = 0;
  std::shared_ptr<Outcome> in_progress_;
};

}  // namespace vorn::file_dialog
