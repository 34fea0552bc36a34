#pragma once
// The Fn key of one window, which the window shell does not report: the changes the platform's
// key-flag monitor recorded, handed to the window host in order.
#include <memory>
#include <optional>
#include <vector>

#include "sys/keyboard/keyboard.h"

namespace vorn::input::fn_key {

class FnKey {
 public:
  // None when the platform has no monitor for the window: it then never sees Fn changes.
  static std::optional<FnKey> open(std::unique_ptr<sys::keyboard::KeyFlagMonitor> monitor);
  // The Fn states recorded since the last call (true: went down), oldest first.
  std::vector<bool> take() { return monitor_->take(); }

 private:
  explicit FnKey(std::unique_ptr<sys::keyboard::KeyFlagMonitor> monitor) : monitor_(std::move(monitor)) {}
  std::unique_ptr<sys::keyboard::KeyFlagMonitor> monitor_;
};

}  // namespace vorn::input::fn_key
