/*
 * Turns key chords into passive X11 key grabs on the root window and maps incoming presses back to
 * the caller's ids. The constructor finds which modifier bits carry Super and Num Lock. Grabbing
 * and ungrabbing both go through the same list of lock combinations, so what was grabbed can be
 * undone exactly. The stored modifiers never include the lock bits, which matching strips from a
 * press before comparing.
 */
#include "sys/hotkeys/root_grabs.h"

#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace sys::hotkeys {
namespace {

constexpr uint32_t kNumLock = 0xff7f;
constexpr uint32_t kSuperL = 0xffeb;
constexpr uint8_t kBadAccess = 10;

// The first keycode that types `keysym`, or 0.
xcb_keycode_t keycode_of(xcb_key_symbols_t* symbols, uint32_t keysym) {
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
  if (!codes) return 0;
  // The list ends with XCB_NO_SYMBOL, so a first entry equal to it means an empty list. The value
  // is copied out before the list is freed.
  const xcb_keycode_t first = codes[0] == XCB_NO_SYMBOL ? 0 : codes[0];
  std::free(codes);
  return first;
}

// The modifier bit (Mod1…Mod5 and the rest) whose keys include `keycode`, or 0.
uint16_t modifier_holding(xcb_connection_t* connection, xcb_keycode_t keycode) {
  // Unused slots in the modifier table hold 0, so looking up keycode 0 would match an empty slot
  // and return a wrong bit.
  if (keycode == 0) return 0;
  std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> reply(
      xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr), &std::free);
  if (!reply) return 0;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
  const int per = reply->keycodes_per_modifier;
  for (int mod = 0; mod < 8; ++mod) {
    for (int i = 0; i < per; ++i) {
      // The table has eight rows of `per` keycodes, in modifier bit order. With `per` 4, a match
      // at index 17 is row 4, giving 1 << 4 = 0x10, which is Mod2.
      if (codes[mod * per + i] == keycode) return uint16_t(1u << mod);
    }
  }
  return 0;
}

}  // namespace

RootGrabs::RootGrabs(xcb_connection_t* connection) : connection_(connection) {
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
  if (symbols) {
    super_mask_ = modifier_holding(connection_, keycode_of(symbols, kSuperL));
    num_lock_mask_ = modifier_holding(connection_, keycode_of(symbols, kNumLock));
    xcb_key_symbols_free(symbols);
  }
}

RootGrabs::~RootGrabs() {
  for (const auto& [id, grab] : grabs_) ungrab(grab);
  xcb_flush(connection_);
}

// The masks are set only in the constructor, so this list stays the same for the object's life.
// Without a Num Lock bit it has two entries instead of four.
std::vector<uint16_t> RootGrabs::lock_variants() const {
  std::vector<uint16_t> out{0, XCB_MOD_MASK_LOCK};
  if (num_lock_mask_) {
    out.push_back(num_lock_mask_);
    out.push_back(uint16_t(num_lock_mask_ | XCB_MOD_MASK_LOCK));
  }
  return out;
}

void RootGrabs::ungrab(const Grab& grab) {
  for (uint16_t lock : lock_variants()) {
    xcb_ungrab_key(connection_, grab.keycode, root_, uint16_t(grab.modifiers | lock));
  }
}

std::expected<void, GrabError> RootGrabs::grab(uint32_t id, uint32_t keysym, Mods mods) {
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
  const xcb_keycode_t keycode = symbols ? keycode_of(symbols, keysym) : 0;
  if (symbols) xcb_key_symbols_free(symbols);
  if (keycode == 0) return std::unexpected(GrabError{GrabError::Kind::NoKey, 0});
  // Without this check the chord would be grabbed with no Super bit, taking the bare key from
  // every other program.
  if (mods.super && super_mask_ == 0) return std::unexpected(GrabError{GrabError::Kind::NoKey, 0});

  Grab made{keycode, 0};
  if (mods.control) made.modifiers |= XCB_MOD_MASK_CONTROL;
  if (mods.alt) made.modifiers |= XCB_MOD_MASK_1;
  if (mods.shift) made.modifiers |= XCB_MOD_MASK_SHIFT;
  if (mods.super) made.modifiers |= super_mask_;

  // All requests are sent before any answer is awaited, which saves a round trip per variant.
  std::vector<xcb_void_cookie_t> cookies;
  for (uint16_t lock : lock_variants()) {
    cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, uint16_t(made.modifiers | lock), keycode,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  }
  // Every answer is read, so no error is left behind for a later request.
  std::optional<GrabError> failed;
  for (xcb_void_cookie_t cookie : cookies) {
    xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
    if (!error) continue;
    if (!failed) {
      failed = error->error_code == kBadAccess ? GrabError{GrabError::Kind::Taken, kBadAccess}
                                               : GrabError{GrabError::Kind::Status, error->error_code};
    }
    std::free(error);
  }
  if (failed) {
    // The variants that did succeed would otherwise stay grabbed.
    ungrab(made);
    xcb_flush(connection_);
    return std::unexpected(*failed);
  }
  if (auto old = grabs_.find(id); old != grabs_.end()) ungrab(old->second);
  grabs_[id] = made;
  return {};
}

bool RootGrabs::release(uint32_t id) {
  auto it = grabs_.find(id);
  if (it == grabs_.end()) return false;
  ungrab(it->second);
  grabs_.erase(it);
  xcb_flush(connection_);
  return true;
}

std::optional<uint32_t> RootGrabs::match(const xcb_key_press_event_t& press) const {
  if (press.root != root_) return std::nullopt;
  const uint16_t relevant = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT | super_mask_;
  // Control with Caps Lock and Num Lock on Mod2 arrives as 0x16; the mask leaves 0x04, equal to
  // the stored modifiers.
  const uint16_t held = press.state & relevant;
  for (const auto& [id, grab] : grabs_) {
    if (grab.keycode == press.detail && grab.modifiers == held) return id;
  }
  return std::nullopt;
}

}  // namespace sys::hotkeys
