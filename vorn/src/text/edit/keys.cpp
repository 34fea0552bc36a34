#include "vorn/src/text/edit/keys.h"

#include "vorn/src/text/edit/html.h"

#include <array>

#include <fmt/format.h>

namespace vorn::edit::keys {
namespace {

constexpr std::array<const char*, 22> kKeyNames = {
    "Text", "Enter", "Backspace", "Delete", "Left", "Right", "Up", "Down", "Home", "End", "PageUp",
    "PageDown", "Insert", "PrintScreen", "ScrollLock", "Pause", "Escape", "Tab", "Command", "Function",
    "ContextMenu", "Modifier"};

constexpr std::array<const char*, 9> kModifierNames = {"ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight",
                                                       "AltLeft", "AltRight", "SuperLeft", "SuperRight", "Fn"};

// The one Unicode scalar `s` holds, if it holds exactly one.
std::optional<char32_t> single_scalar(std::string_view s) {
  if (s.empty()) return std::nullopt;
  utf8::Char ch = utf8::decode(s, 0);
  bool broken = ch.code == 0xfffd && ch.length == 1;
  if (broken || ch.length != s.size()) return std::nullopt;
  return ch.code;
}

}  // namespace

std::string describe(Modifier modifier) { return kModifierNames[static_cast<size_t>(modifier)]; }

std::string describe(const Key& key) {
  std::string name = kKeyNames[key.index()];
  if (auto* t = std::get_if<key::Text>(&key)) return fmt::format("{}(<{} bytes>)", name, t->text.size());
  if (auto* c = std::get_if<key::Command>(&key)) {
    std::string shown;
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
  if (c < 0x80 && std::string_view("abefpndhk").find(static_cast<char>(c)) != std::string_view::npos) return c;
  return std::nullopt;
}

}  // namespace vorn::edit::keys
