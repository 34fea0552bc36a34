/*
 * Turns keys into readable descriptions and sorts key events into command shortcuts and
 * control-letter bindings. The describe overloads index name tables with the variant index or the
 * enum value. The edit_command method accepts Command keys and control_binding accepts Text keys,
 * so one event cannot match both.
 */
#include "vorn/src/edit/keys.h"

#include <array>

#include <fmt/format.h>

namespace vorn::edit::keys {
namespace {

// Indexed by key.index(), so the entries must stay in the order of the Key variant's alternatives.
constexpr std::array<const char*, 22> kKeyNames = {
    "Text", "Enter", "Backspace", "Delete", "Left", "Right", "Up", "Down", "Home", "End", "PageUp",
    "PageDown", "Insert", "PrintScreen", "ScrollLock", "Pause", "Escape", "Tab", "Command", "Function",
    "ContextMenu", "Modifier"};

constexpr std::array<const char*, 9> kModifierNames = {"ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight",
                                                       "AltLeft", "AltRight", "SuperLeft", "SuperRight", "Fn"};

// Decodes one UTF-8 scalar if `s` holds exactly one; otherwise none.
std::optional<char32_t> single_scalar(std::string_view s) {
  if (s.empty()) return std::nullopt;
  auto b = static_cast<unsigned char>(s[0]);
  // The lead byte fixes the length: 0xC3 >> 5 is 6, so two bytes. A continuation byte in front
  // gives 0 and is refused, as is a string longer or shorter than that length.
  size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
  if (len == 0 || s.size() != len) return std::nullopt;
  char32_t c = len == 1 ? b : len == 2 ? (b & 0x1f) : len == 3 ? (b & 0x0f) : (b & 0x07);
  for (size_t i = 1; i < len; ++i) {
    auto cb = static_cast<unsigned char>(s[i]);
    if ((cb & 0xc0) != 0x80) return std::nullopt;
    c = (c << 6) | (cb & 0x3f);
  }
  return c;
}

}  // namespace

std::string describe(Modifier modifier) { return kModifierNames[static_cast<size_t>(modifier)]; }

std::string describe(const Key& key) {
  std::string name = kKeyNames[key.index()];
  // Typed text is shown as a byte count, which keeps its content out of the description.
  if (auto* t = std::get_if<key::Text>(&key)) return fmt::format("{}(<{} bytes>)", name, t->text.size());
  if (auto* c = std::get_if<key::Command>(&key)) {
    return fmt::format("{}({})", name, c->ch < 0x20 ? std::string("?") : [&] {
      std::string out;
      char32_t ch = c->ch;
      if (ch < 0x80) out += static_cast<char>(ch);
      else if (ch < 0x800) { out += char(0xc0 | (ch >> 6)); out += char(0x80 | (ch & 0x3f)); }
      else if (ch < 0x10000) { out += char(0xe0 | (ch >> 12)); out += char(0x80 | ((ch >> 6) & 0x3f)); out += char(0x80 | (ch & 0x3f)); }
      else { out += char(0xf0 | (ch >> 18)); out += char(0x80 | ((ch >> 12) & 0x3f)); out += char(0x80 | ((ch >> 6) & 0x3f)); out += char(0x80 | (ch & 0x3f)); }
      return out;
    }());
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
  // Shift passes with z alone, and the result is z with or without it, so a caller must read shift
  // to tell the two apart.
  if (shift && c->ch != U'z') return std::nullopt;
  return c->ch;
}

std::optional<char32_t> KeyEvent::control_binding() const {
  auto* t = std::get_if<key::Text>(&key);
  if (t == nullptr || !ctrl || cmd || alt) return std::nullopt;
  auto ch = single_scalar(t->text.view());
  if (!ch) return std::nullopt;
  char32_t c = *ch;
  if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
  // The range test comes before the cast: U+0161 narrowed to a char would become 0x61 and match a.
  if (c < 0x80 && std::string_view("abefpndhk").find(static_cast<char>(c)) != std::string_view::npos) return c;
  return std::nullopt;
}

}  // namespace vorn::edit::keys
