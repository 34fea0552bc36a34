/*
 * Turns X key events into shell key events through an xkbcommon keymap and state read from the
 * server. The constructor either completes that state or leaves `state_` null, and `key` then
 * reports "Unidentified" with only the physical code. With a state, `key` works out the value and
 * text, lets `update_mods` announce a modifier change, and queues the key last. `refresh` swaps in
 * a new keymap and state when the server reports a change.
 */
#include "sys/window_shell/x11/keyboard.h"

// The XKB header names a member `explicit`, which C++ reserves.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <utility>

#include "sys/window_shell/x11/keys.h"

namespace sys::window_shell::x11 {

Keyboard::Keyboard(xcb_connection_t* conn) : conn_(conn) {
  uint8_t xkb_base = 0;
  if (!xkb_x11_setup_xkb_extension(conn, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &xkb_base, nullptr)) {
    return;
  }
  xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const int32_t device = xkb_x11_get_core_keyboard_device_id(conn);
  if (xkb_ && device >= 0) keymap_ = xkb_x11_keymap_new_from_device(xkb_, conn, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap_) state_ = xkb_x11_state_new_from_device(keymap_, conn, device);
  if (!state_) return;
  // Set only once the state exists: `owns` stays false until then, so a caller that checks it
  // never reaches `refresh` with a null state or keymap.
  event_ = xkb_base;
  const uint16_t wanted = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
  xcb_xkb_select_events(conn, XCB_XKB_ID_USE_CORE_KBD, wanted, 0, wanted, 0xff, 0xff, nullptr);
  // Held keys repeat as presses alone, so a repeat is a press of a key already down.
  xcb_xkb_per_client_flags(conn, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                           XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0);
}

Keyboard::~Keyboard() {
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  if (xkb_) xkb_context_unref(xkb_);
}

// Compares with the last bits told, so a second Shift pressed while the first is held queues
// nothing.
void Keyboard::update_mods(std::vector<ShellEvent>& out, WindowId id, Instant at) {
  uint32_t bits = 0;
  const auto active = [&](const char* name) {
    return xkb_state_mod_name_is_active(state_, name, XKB_STATE_MODS_EFFECTIVE) > 0;
  };
  if (active(XKB_MOD_NAME_SHIFT)) bits |= kModShift;
  if (active(XKB_MOD_NAME_CTRL)) bits |= kModControl;
  if (active(XKB_MOD_NAME_ALT)) bits |= kModAlt;
  if (active(XKB_MOD_NAME_LOGO)) bits |= kModSuper;
  if (bits == mods_) return;
  mods_ = bits;
  WindowEvent e{.kind = WindowEvent::Kind::ModifiersChanged, .timestamp = at};
  e.modifiers = bits;
  out.push_back({id, std::move(e)});
}

// The low eight bits of the event's state are modifiers and bits 13 and 14 the layout: 0x2004
// means Shift on layout 1. X reports the state from just before the key, so the key itself is
// applied afterwards, once its value and text are read.
void Keyboard::key(const xcb_key_press_event_t* k, bool down, bool synthetic, std::vector<ShellEvent>& out, Instant at) {
  const WindowId id{k->event};
  WindowEvent e{.kind = WindowEvent::Kind::KeyboardInput, .timestamp = at};
  e.pressed = down;
  e.synthetic = synthetic;
  e.code = keys::code(k->detail);
  if (state_) {
    // The event's own state, so keys read right even when the server's state moved on.
    xkb_state_update_mask(state_, k->state & 0xff, 0, 0, 0, 0, (k->state >> 13) & 3);
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(state_, k->detail);
    // The key value comes from the keysym: with Control held the state's text is a control
    // character, while the key is still the letter.
    char utf8[64] = {}, sym_text[64] = {};
    xkb_state_key_get_utf8(state_, k->detail, utf8, sizeof utf8);
    xkb_keysym_to_utf8(sym, sym_text, sizeof sym_text);
    e.key = keys::key_value(sym, sym_text);
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state_, k->detail);
    const xkb_keysym_t* plain = nullptr;
    // Level 0 ignores Shift: on a US layout Shift with A gives `sym` "A" but `plain` "a". A key
    // with no symbols there falls back to its ordinary value.
    if (xkb_keymap_key_get_syms_by_level(keymap_, k->detail, layout == XKB_LAYOUT_INVALID ? 0 : layout, 0, &plain) > 0) {
      char base[64] = {};
      xkb_keysym_to_utf8(plain[0], base, sizeof base);
      e.key_without_modifiers = keys::key_value(plain[0], base);
    } else {
      e.key_without_modifiers = e.key;
    }
    const uint32_t held = keys::modifiers(k->state);
    // Text needs a press without Control, Alt or Super, and a key value equal to what the state
    // types; a named key differs from its text and so types none.
    if (down && !(held & (kModControl | kModAlt | kModSuper)) && e.key == utf8) e.text = utf8;
    xkb_state_update_key(state_, k->detail, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    update_mods(out, id, at);
  } else {
    e.key = e.key_without_modifiers = "Unidentified";
  }
  // Read after `update_mods`, so a Shift press already carries the Shift bit.
  e.modifiers = mods_;
  // `insert` fails for a key already down: press, press, release, press gives repeat false, true,
  // then false again for the last press.
  if (down) e.repeat = !down_.insert(k->detail).second;
  else down_.erase(k->detail);
  out.push_back({id, std::move(e)});
}

void Keyboard::refresh(xcb_generic_event_t* ev) {
  // Keyboard extension events share one event code; the second byte tells them apart.
  const uint8_t xkb_type = reinterpret_cast<const uint8_t*>(ev)[1];
  if (xkb_type != XCB_XKB_NEW_KEYBOARD_NOTIFY && xkb_type != XCB_XKB_MAP_NOTIFY) return;
  const int32_t device = xkb_x11_get_core_keyboard_device_id(conn_);
  xkb_keymap* fresh = xkb_x11_keymap_new_from_device(xkb_, conn_, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!fresh) return;
  xkb_state* state = xkb_x11_state_new_from_device(fresh, conn_, device);
  // The old pair is released only after both replacements exist, so a failure leaves keys reading
  // with the previous map.
  if (!state) {
    xkb_keymap_unref(fresh);
    return;
  }
  xkb_state_unref(state_);
  xkb_keymap_unref(keymap_);
  keymap_ = fresh;
  state_ = state;
}

}  // namespace sys::window_shell::x11
