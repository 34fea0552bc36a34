#pragma once
// The keyboard as the X11 shell reads it: the XKB keymap and state, followed through layout
// switches and new keyboards, the modifiers the windows were last told and the keys held, so
// that a key event becomes a window's key with its value, code, text and repeat.
#include <cstdint>
#include <set>
#include <vector>

#include <xcb/xcb.h>

#include "sys/window_shell/shell.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace sys::window_shell::x11 {

class Keyboard {
 public:
  // Reads the server's core keyboard and asks to hear of its changes. Without the keyboard
  // extension keys still come, as "Unidentified".
  explicit Keyboard(xcb_connection_t* conn);
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // The modifiers the windows were last told (the shell's kMod bits).
  uint32_t modifiers() const { return mods_; }
  // A key pressed or released over window `k->event`: a ModifiersChanged when the key changes
  // them, then the key itself. `synthetic`: a client sent it.
  void key(const xcb_key_press_event_t* k, bool down, bool synthetic, std::vector<ShellEvent>& out, Instant at);
  // Whether `type` is the keyboard extension's event, whose code the server chose.
  bool owns(uint8_t type) const { return event_ && type == event_; }
  // A new keyboard map (a layout switch or another keyboard) replaces the one keys read with.
  void refresh(xcb_generic_event_t* ev);

 private:
  void update_mods(std::vector<ShellEvent>& out, WindowId id, Instant at);

  xcb_connection_t* conn_;
  xkb_context* xkb_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  uint8_t event_ = 0;  // the extension's event code; 0 without the extension
  uint32_t mods_ = 0;
  std::set<uint8_t> down_;
};

}  // namespace sys::window_shell::x11
