/*
 * Translates key presses between the shell's W3C names and the text and masks of menu key
 * equivalents, and lets the menu bar try a press before the window does. An offered press becomes
 * a native event and is held while the bar looks for a match. If the bar sends a key into the view
 * meanwhile, the view's handler turns it back into a framework key and passes it, with any
 * fallback an item left, to the route.
 */
#include "vorn/src/host/window_host/menu_keys.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/src/utf8.h"
#include "vorn/src/engine/native_menu/standard_native.h"
#include "vorn/src/engine/native_menu/unhandled.h"
#include "vorn/src/engine/windowing/key_mapping.h"

namespace vorn::window::host {

namespace ui = sys::native_ui;
namespace shell = sys::window_shell;

namespace {

// Named keys as a menu's key equivalent writes them: control characters and the private-use
// function-key characters.
struct MenuNamedKey {
  std::string_view w3c;
  char32_t ch;
};
constexpr MenuNamedKey kMenuNamedKeys[] = {
    {" ", U' '},         {"Backspace", 0x08}, {"Enter", 0x0D},    {"Tab", 0x09},       {"Escape", 0x1B},    {"Delete", 0xF728},
    {"Insert", 0xF727},  {"Home", 0xF729},   {"End", 0xF72B},     {"PageUp", 0xF72C},  {"PageDown", 0xF72D},
    {"ArrowUp", 0xF700}, {"ArrowDown", 0xF701}, {"ArrowLeft", 0xF702}, {"ArrowRight", 0xF703},
};
// The function keys run on from here without gaps, so F1 to F24 are 0xF704 to 0xF71B.
constexpr char32_t kMenuF1 = 0xF704;

// The key equivalent's text for a W3C key value; empty for a key no chord names.
std::string menu_key_text(std::string_view w3c) {
  std::string out;
  for (const MenuNamedKey& n : kMenuNamedKeys) {
    if (n.w3c == w3c) {
      utf8::append(out, n.ch);
      return out;
    }
  }
  // At most two digits reach std::stoi, so it cannot throw. "F12" gives 0xF704 + 11 = 0xF70F; "F0"
  // and "F25" give empty text. A lone "F" is too short and goes on as a character.
  if (w3c.size() >= 2 && w3c.size() <= 3 && w3c[0] == 'F' && std::all_of(w3c.begin() + 1, w3c.end(), [](char c) {
        return c >= '0' && c <= '9';
      })) {
    const int number = std::stoi(std::string(w3c.substr(1)));
    if (number >= 1 && number <= 24) utf8::append(out, kMenuF1 + char32_t(number - 1));
    return out;
  }
  const keys::LogicalKey key = keys::logical_key(w3c);
  if (key.kind == keys::LogicalKey::Kind::Character) out = key.value;
  return out;
}

// The W3C key value of a key equivalent's text.
std::string menu_key_name(std::string_view text) {
  if (text.empty()) return {};
  const utf8::Char c = utf8::decode(text, 0);
  // Only text that is a single code point can stand for a named key: 0xF70F becomes "F12". Longer
  // text is returned as it is.
  if (c.length == text.size()) {
    for (const MenuNamedKey& n : kMenuNamedKeys) {
      if (n.ch == c.code) return std::string(n.w3c);
    }
    if (c.code >= kMenuF1 && c.code < kMenuF1 + 24) return "F" + std::to_string(c.code - kMenuF1 + 1);
  }
  return std::string(text);
}

// The menus' primary modifier (their Command mask) is the Control key. Super is no menu
// modifier: a chord with it matches no key equivalent.
uint32_t native_mask(uint32_t shell_modifiers) {
  if (shell_modifiers & shell::kModSuper) return 0;
  uint32_t mask = 0;
  if (shell_modifiers & shell::kModControl) mask |= ui::kCommandMask;
  if (shell_modifiers & shell::kModShift) mask |= ui::kShiftMask;
  if (shell_modifiers & shell::kModAlt) mask |= ui::kOptionMask;
  return mask;
}

uint32_t shell_mask(uint32_t native) {
  uint32_t mods = 0;
  // Both native masks fold into Control, so a chord that carries either maps to the same framework
  // key.
  if (native & (ui::kCommandMask | ui::kControlMask)) mods |= shell::kModControl;
  if (native & ui::kShiftMask) mods |= shell::kModShift;
  if (native & ui::kOptionMask) mods |= shell::kModAlt;
  return mods;
}

}  // namespace

std::optional<ui::KeyEvent> native_key_event(const shell::WindowEvent& e, int64_t window_number) {
  // Shift with "a" gives the characters "A" and the ignoring text "a". When the shell names no
  // unmodified key, the pressed one stands in.
  std::string ignoring = menu_key_text(e.key_without_modifiers.empty() ? e.key : e.key_without_modifiers);
  if (ignoring.empty()) return std::nullopt;
  std::string characters = menu_key_text(e.key);
  if (characters.empty()) characters = ignoring;
  return ui::KeyEvent{e.pressed, std::move(characters), std::move(ignoring), native_mask(e.modifiers), 0, window_number};
}

std::optional<edit::keys::KeyEvent> key_of_native(const ui::KeyEvent& e) {
  const std::string key = menu_key_name(e.characters);
  const std::string base = menu_key_name(e.characters_ignoring_modifiers);
  return keys::map_key_event({keys::logical_key(key), keys::logical_key(base)}, shell_mask(e.modifiers));
}

std::optional<runtime::physical_dispatch::Unhandled> fallback_for(const std::optional<edit::keys::KeyEvent>& key) {
  using Kind = runtime::physical_dispatch::Unhandled::Kind;
  std::optional<native_menu::Unhandled> left = native_menu::take_unhandled(key);
  if (!left) return std::nullopt;
  switch (left->kind) {
    case native_menu::Unhandled::Kind::Close: return runtime::physical_dispatch::Unhandled{Kind::Close, nullptr};
    case native_menu::Unhandled::Kind::Miniaturize: return runtime::physical_dispatch::Unhandled{Kind::Minimize, nullptr};
    case native_menu::Unhandled::Kind::Menu: return runtime::physical_dispatch::Unhandled{Kind::MenuAction, left->action};
  }
  return std::nullopt;
}

// view_ is read from record_, so record_ must stay declared first. The handler captures this,
// which holds because the class cannot be copied or moved.
MenuKeys::MenuKeys(Route route)
    : record_(ui::server().make_shell_window()), view_(record_->view), route_(std::move(route)) {
  view_->key_down = [this](const ui::KeyEvent& e) { key_down(e); };
  // The standard Edit and Window items join a bar that is the shell's default one; each window's
  // view answers their actions.
  native_menu::standard_native::install(false);
  native_menu::standard_native::adopt();
}

MenuKeys::~MenuKeys() {
  // The view is shared and may outlive this object, so its handler must go before the captured
  // pointer dangles.
  view_->key_down = nullptr;
  auto& windows = ui::server().windows;
  std::erase(windows, record_);
}

void MenuKeys::focus(bool focused) {
  // The window is found through the view, not record_, because a panel may have taken the view
  // over.
  const std::shared_ptr<ui::Window> shown = view_->window.lock();
  if (!shown) return;
  if (focused) {
    if (!shown->key) ui::server().make_key(*shown);
  } else if (shown->key) {
    shown->key = false;
    shown->log.push_back("resignKey");
  }
}

bool MenuKeys::offer(const shell::WindowEvent& e) {
  const std::shared_ptr<ui::Window> shown = view_->window.lock();
  if (!shown) return false;
  std::optional<ui::KeyEvent> native = native_key_event(e, shown->number);
  if (!native) return false;
  // Keys reach only the focused window, so it is the key window the bar's items act in.
  focus(true);
  // offered_ borrows the caller's event, so it is set only while the bar handles the press;
  // key_down can run inside that call.
  offered_ = &e;
  offered_native_ = native;
  const bool taken = ui::server().perform_key_equivalent(*native);
  offered_ = nullptr;
  offered_native_.reset();
  return taken;
}

void MenuKeys::key_down(const ui::KeyEvent& e) {
  std::optional<edit::keys::KeyEvent> key;
  const sys::window_shell::WindowEvent* typed = nullptr;
  // Matching text and modifiers mean the bar returned the offered press. Using the shell's event
  // then keeps what the native one lacks, such as the physical code and repeat flag.
  if (offered_ && offered_native_ && e.characters == offered_native_->characters &&
      e.modifiers == offered_native_->modifiers) {
    typed = offered_;
    key = keys::map_key_event({keys::logical_key(offered_->key), keys::logical_key(offered_->key_without_modifiers)},
                              offered_->modifiers);
  } else {
    key = key_of_native(e);
  }
  // Must come before the key is moved into the route. Without a key nothing is routed, the
  // fallback included.
  std::optional<runtime::physical_dispatch::Unhandled> fallback = fallback_for(key);
  if (key) route_(std::move(*key), std::move(fallback), typed);
}

}  // namespace vorn::window::host
