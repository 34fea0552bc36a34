/*
 * Passes only changes of the wanted state on to the platform service, so that its enables and
 * disables stay paired.
 */
#include "vorn/src/services/input_facts/secure_input.h"

#include <cstdio>

namespace vorn::input::secure_input {

// Gives back an enable that is still held; after a failed one held_ is false and the service is
// not called.
SecureInput::~SecureInput() { set(false); }

void SecureInput::set(bool wanted) {
  if (wanted == held_) return;
  if (!wanted) {
    api_->disable();
    held_ = false;
    failing_ = false;
    return;
  }
  held_ = api_->enable();
  if (held_) {
    failing_ = false;
  } else if (!failing_) {
    failing_ = true;
    std::fprintf(stderr, "%s\n", kUnavailableLine);
  }
}

}  // namespace vorn::input::secure_input
