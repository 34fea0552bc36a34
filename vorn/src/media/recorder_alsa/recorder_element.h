#pragma once
// A recorder element as a program declares it: the WAV file to write and, for a simulated input,
// its signal (and the recorded seconds after which it goes away); without one it records the
// microphone. The model keeps the handle across views so that the recording survives every
// rebuild of the tree; handlers start and stop it.
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "vorn/src/media/recorder/recorder.h"

namespace vorn::recorder {

struct Declaration {
  std::string path;
  std::optional<fake::Signal> signal;  // none: the microphone
  std::optional<double> limit;         // simulated input only
};

class Element {
 public:
  explicit Element(Declaration declaration)
      : declaration_(std::move(declaration)), shared_(std::make_shared<Shared>()) {}

  const std::shared_ptr<Shared>& shared() const { return shared_; }
  State state() const {
    std::lock_guard lock(shared_->control_mutex);
    return shared_->control.state;
  }

  // A simulated input follows the virtual clock of headless runs and the wall clock in windows
  // (once playback is real); the microphone always records on the wall clock, and without one
  // the recorder fails with "no microphone".
  void start() const;
  // Ends the recording and writes its file: the recorded seconds, or why not.
  std::expected<double, std::string> stop() const;

 private:
  Declaration declaration_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace vorn::recorder
