#include "sys/keyboard/keyboard.h"

namespace sys::keyboard {
namespace {

// Nothing here can keep other clients from reading keys (keyboard.h).
class Unavailable final : public SecureEventApi {
 public:
  bool enable() override { return false; }
  void disable() override {}
};

}  // namespace

std::unique_ptr<KeyFlagMonitor> open_key_flag_monitor(const void*) { return nullptr; }

std::unique_ptr<SecureEventApi> secure_event_api() { return std::make_unique<Unavailable>(); }

}  // namespace sys::keyboard
