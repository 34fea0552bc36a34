/*
 * Turns key events into diagnostic text and picks out the Command chords that editing reacts to.
 * The Key variant's index chooses the name, and only alternatives that hold data add detail to it.
 */
#include "vorn/src/text/edit/keys.h"

#include "vorn/src/text/edit/html.h"

#include <array>

#include <fmt/format.h>

namespace vorn::edit::keys {
namespace {

// Indexed by Key::index(), so the order must follow the variant's alternatives.
constexpr std::array<const char*, 22> kKeyNames = {
    "Text", "Enter", "Backspace", "Delete", "Left", "Right", "Up", "Down", "Home", "End", "PageUp",
    "PageDown", "Insert", "PrintScreen", "ScrollLock", "Pause", "Escape", "Tab", "Command", "Function",
    "ContextMenu", "Modifier"};

constexpr std::array<const char*, 9> kModifierNames = {"ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight",
                                                       "AltLeft", "AltRight", "SuperLeft", "SuperRight", "Fn"};

}  // namespace

std::string describe(Modifier modifier) { return kModifierNames[static_cast<size_t>(modifier)]; }

std::string describe(const Key& key) {
  std::string name = kKeyNames[key.index()];
  if (auto* t = std::get_if<key::Text>(&key)) return fmt::format("{}(<{} bytes>)", name, t->text.size());
  if (auto* c = std::get_if<key::Command>(&key)) {
    std::string shown;
    // Values below space or above the last Unicode code point print as a question mark instead of
    // being encoded.
    if (c->ch < 0x20 || c->ch > 0x10ffff) shown = "?";
    else utf8::append(shown, c->ch);
    return fmt::format("{}({})", name, shown);
  }
  if (auto* f = std::get_if<key::Function>(&key)) return fmt::format("{}({})", name, f->number);
  if (auto* m = std::get_if<key::ModifierKey>(&key)) {
    return fmt::format("{} {{ modifier: {}, pressed: {} }}", name, describe(m->modifier), m->pressed);
  }
  return name;
}

std::optional<char32_t> KeyEvent::edit_command() const {
  auto* c = std::get_if<key::Command>(&key);
  if (c == nullptr || alt || ctrl) return std::nullopt;
  // Shift passes for z alone: cmd+shift+z returns z, cmd+shift+b returns nothing. Callers must
  // read shift themselves to tell the two z chords apart.
  if (shift && c->ch != U'z') return std::nullopt;
  return c->ch;
}

}  // namespace vorn::edit::keys
