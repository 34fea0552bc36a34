#pragma once
// Key chords grabbed on the root window of an X server, so their presses reach this client
// whichever window has the focus. Each chord is grabbed four times, with and without Caps Lock
// and Num Lock, so those locks never hide a press. The connection belongs to the caller, who
// also pumps its events and hands root key presses to `match`.
#include <xcb/xcb.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <unordered_map>
#include <vector>

namespace sys::hotkeys {

struct Mods {
  bool control = false, alt = false, shift = false, super = false;
};

// Why a grab failed: another client holds the chord, the keyboard has no key for the symbol, or
// the server's error code.
struct GrabError {
  enum class Kind : uint8_t { Taken, NoKey, Status };
  Kind kind = Kind::Status;
  int status = 0;
};

class RootGrabs {
 public:
  explicit RootGrabs(xcb_connection_t* connection);
  ~RootGrabs();  // releases every grab still held
  RootGrabs(const RootGrabs&) = delete;
  RootGrabs& operator=(const RootGrabs&) = delete;

  // Grabs `keysym` with `mods` under `id`; a failure leaves nothing of this chord grabbed.
  std::expected<void, GrabError> grab(uint32_t id, uint32_t keysym, Mods mods);
  // False when nothing is grabbed under `id`.
  bool release(uint32_t id);
  // The id of the grab a key press belongs to, if any.
  std::optional<uint32_t> match(const xcb_key_press_event_t& press) const;
  xcb_window_t root() const { return root_; }

 private:
  struct Grab {
    xcb_keycode_t keycode = 0;
    uint16_t modifiers = 0;
  };
  void ungrab(const Grab& grab);
  std::vector<uint16_t> lock_variants() const;

  xcb_connection_t* connection_;
  xcb_window_t root_ = XCB_NONE;
  uint16_t super_mask_ = 0;
  uint16_t num_lock_mask_ = 0;
  std::unordered_map<uint32_t, Grab> grabs_;
};

}  // namespace sys::hotkeys
