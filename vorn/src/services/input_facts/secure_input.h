#pragma once
// Secure keyboard entry, on while a secure text input of the window has keyboard focus: a
// balanced switch over the platform's service. An enable that fails leaves it off and is tried
// again on the next `set(true)`; the user hears once per run of failures that what they type may
// be read by other programs.
#include <memory>

#include "sys/keyboard/keyboard.h"

namespace vorn::input::secure_input {

class SecureInput {
 public:
  explicit SecureInput(std::unique_ptr<sys::keyboard::SecureEventApi> api) : api_(std::move(api)) {}
  SecureInput(const SecureInput&) = delete;
  SecureInput& operator=(const SecureInput&) = delete;
  ~SecureInput();

  void set(bool wanted);
  bool held() const { return held_; }

 private:
  std::unique_ptr<sys::keyboard::SecureEventApi> api_;
  bool held_ = false;
  bool failing_ = false;  // the last enable failed and the user was told
};

// The line a failed enable prints, once per run of failures.
inline constexpr const char* kUnavailableLine =
    "vorn: secure keyboard entry is not available; other programs may read what is typed";

}  // namespace vorn::input::secure_input
