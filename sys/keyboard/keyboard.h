#pragma once
// Keyboard services of the platform that the window shell does not cover: a monitor of key-flag
// changes (the only road by which the Fn key is seen), and secure keyboard entry, which keeps
// other programs from reading what is typed.
//
// On this desktop (X11) neither exists. X11 reports no Fn key at all, so there is no monitor.
// Nothing can stop another client reading keys: a keyboard grab breaks input methods and the
// global shortcut, and raw input events still reach other clients, so secure entry answers
// that it is unavailable rather than pretend.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace sys::keyboard {

// Watches one window's key-flag changes and records the Fn key's: true when it went down.
class KeyFlagMonitor {
 public:
  virtual ~KeyFlagMonitor() = default;
  // The Fn changes recorded since the last call, oldest first; the record is left empty.
  virtual std::vector<bool> take() = 0;
};

// The key code of the Fn key in a flags-changed event, and its modifier bit.
inline constexpr uint16_t kFnKeyCode = 63;
inline constexpr uint64_t kFnFlag = uint64_t(1) << 23;

// What a flags-changed event says about the Fn key of a window: none when it is another key's
// change or another window's event; else whether Fn is now down.
inline std::optional<bool> fn_change(uint16_t key_code, bool this_window, uint64_t modifier_flags) {
  if (key_code != kFnKeyCode || !this_window) return std::nullopt;
  return (modifier_flags & kFnFlag) != 0;
}

// The monitor for the window with this native handle; none when the platform has none.
std::unique_ptr<KeyFlagMonitor> open_key_flag_monitor(const void* native_window);

// The platform's secure keyboard entry: every successful enable is matched by one disable.
class SecureEventApi {
 public:
  virtual ~SecureEventApi() = default;
  // True when secure entry is now on.
  virtual bool enable() = 0;
  virtual void disable() = 0;
};

// This platform's secure entry; on this desktop its enable always fails.
std::unique_ptr<SecureEventApi> secure_event_api();

}  // namespace sys::keyboard
