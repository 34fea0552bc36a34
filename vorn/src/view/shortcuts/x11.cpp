/*
 * Grabs shortcut chords on an X connection and turns key presses on them into calls of a back
 * end's hit. `make` reads the stored connection once for each back end, which then works through
 * its own grabs. A back end enters `LIVE` when built and leaves it when destroyed, while
 * `dispatch` walks that list under `LIVE_MUTEX` and passes the matched id to the hit after letting
 * the lock go.
 */
#include "vorn/src/view/shortcuts/x11.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/src/fatal.h"
#include "sys/hotkeys/root_grabs.h"

namespace vorn::shortcuts::x11 {
namespace {

std::atomic<xcb_connection_t*> CONNECTION{nullptr};

struct NamedKeysym {
  std::string_view name;
  uint32_t keysym;
};

// The named keys and punctuation of the shortcut grammar, by X keysym.
constexpr std::array<NamedKeysym, 26> kNamed{{
    {"escape", 0xff1b},   {"enter", 0xff0d},     {"space", 0x0020},       {"tab", 0xff09},
    {"backspace", 0xff08}, {"delete", 0xffff},   {"insert", 0xff63},      {"home", 0xff50},
    {"end", 0xff57},      {"pageup", 0xff55},    {"pagedown", 0xff56},    {"left", 0xff51},
    {"right", 0xff53},    {"up", 0xff52},        {"down", 0xff54},        {"minus", 0x002d},
    {"equal", 0x003d},    {"comma", 0x002c},     {"period", 0x002e},      {"slash", 0x002f},
    {"semicolon", 0x003b}, {"quote", 0x0027},    {"bracketleft", 0x005b}, {"bracketright", 0x005d},
    {"backslash", 0x005c}, {"backquote", 0x0060},
}};

class Native;

// The live back ends, which `dispatch` asks in turn. Touched only on the main thread, but
// guarded anyway so a stray call from elsewhere is not a data race.
std::mutex LIVE_MUTEX;
// Pointers without ownership: the caller of `make` holds the back end, and its destructor takes
// the entry out.
std::vector<Native*> LIVE;

class Native final : public Backend {
 public:
  Native(xcb_connection_t* connection, HitCallback hit) : grabs_(connection), hit_(std::move(hit)) {
    std::lock_guard lock(LIVE_MUTEX);
    // Comes after the members are built, so `dispatch` finds only back ends whose grabs and hit
    // are in place.
    LIVE.push_back(this);
  }
  ~Native() override {
    std::lock_guard lock(LIVE_MUTEX);
    // A destructor's body runs before its members are destroyed, so the entry is gone before
    // `grabs_` is.
    std::erase(LIVE, this);
  }

  std::expected<void, ShortcutError> register_shortcut(ShortcutId id, parse::Shortcut shortcut) override {
    sys::hotkeys::Mods mods;
    mods.control = shortcut.modifiers & parse::kControl;
    mods.alt = shortcut.modifiers & parse::kAlt;
    mods.shift = shortcut.modifiers & parse::kShift;
    mods.super = shortcut.modifiers & parse::kSuper;
    auto grabbed = grabs_.grab(id, keysym(shortcut), mods);
    if (grabbed) return {};
    switch (grabbed.error().kind) {
      case sys::hotkeys::GrabError::Kind::Taken: return std::unexpected(ShortcutError{ShortcutError::Kind::Conflict});
      case sys::hotkeys::GrabError::Kind::NoKey:
        return std::unexpected(ShortcutError::invalid_accelerator(shortcut.to_string()));
      case sys::hotkeys::GrabError::Kind::Status: break;
    }
    return std::unexpected(ShortcutError::backend("native status " + std::to_string(grabbed.error().status)));
  }

  std::expected<void, ShortcutError> unregister(ShortcutId id) override {
    if (!grabs_.release(id)) return std::unexpected(ShortcutError{ShortcutError::Kind::UnknownId});
    return {};
  }

  std::optional<ShortcutId> match(const xcb_key_press_event_t& press) const { return grabs_.match(press); }
  const HitCallback& hit() const { return hit_; }

 private:
  sys::hotkeys::RootGrabs grabs_;
  HitCallback hit_;
};

}  // namespace

void use_connection(xcb_connection_t* connection) { CONNECTION.store(connection); }

std::expected<std::unique_ptr<Backend>, ShortcutError> make(HitCallback hit) {
  xcb_connection_t* connection = CONNECTION.load();
  if (!connection) return std::unexpected(ShortcutError{ShortcutError::Kind::Unsupported});
  return std::make_unique<Native>(connection, std::move(hit));
}

bool dispatch(const xcb_generic_event_t* event) {
  // The top bit marks an event another client sent, so it is masked off: 0x82 and 0x02 both count
  // as a key press.
  if (!event || (event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
  const auto& press = *reinterpret_cast<const xcb_key_press_event_t*>(event);
  HitCallback hit;
  std::optional<ShortcutId> id;
  {
    std::lock_guard lock(LIVE_MUTEX);
    for (const Native* native : LIVE) {
      id = native->match(press);
      if (id) {
        // Copied under the lock, as `native` may be destroyed once it is released. The
        // earliest-made back end that matches wins.
        hit = native->hit();
        break;
      }
    }
  }
  if (!id) return false;
  // `LIVE_MUTEX` is not recursive, and a hit that makes or destroys a back end locks it again. An
  // empty hit is skipped, yet the event still counts as handled.
  if (hit && *hit) (*hit)(*id, std::nullopt);  // outside the lock: the hit may reach the engine
  return true;
}

uint32_t keysym(parse::Shortcut shortcut) {
  const std::string_view name = shortcut.key_name();
  // Tested before the function keys, so a lone "f" is the letter.
  if (name.size() == 1) return uint32_t(uint8_t(name[0]));  // letters and digits are their ASCII keysyms
  if (name.size() >= 2 && name[0] == 'f' && name[1] >= '0' && name[1] <= '9') {
    // "f1" gives 0xffbe and "f12" gives 0xffbe + 12 - 1 = 0xffc9.
    return 0xffbe + uint32_t(std::stoi(std::string(name.substr(1)))) - 1;  // F1 … F24 run on
  }
  for (const NamedKeysym& named : kNamed) {
    if (named.name == name) return named.keysym;
  }
  // A multi-character key added to the shortcut grammar needs an entry in `kNamed`, or it ends
  // here.
  vorn::fatal("validated physical shortcut key");
}

}  // namespace vorn::shortcuts::x11
