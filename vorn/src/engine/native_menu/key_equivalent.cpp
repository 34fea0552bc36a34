#include "vorn/src/engine/native_menu/key_equivalent.h"

#include <string_view>

#include "base/src/utf8.h"

namespace vorn::native_menu::key_equivalent {

namespace ui = sys::native_ui;

std::string key_text(const shortcuts::parse::Shortcut& key) {
  struct Named {
    std::string_view name;
    char32_t ch;
  };
  static constexpr Named kNamed[] = {
      {"backspace", 0x08}, {"enter", 0x0D},   {"space", U' '},      {"tab", 0x09},         {"escape", 0x1B},
      {"delete", 0xF728},  {"insert", 0xF727}, {"home", 0xF729},    {"end", 0xF72B},       {"pageup", 0xF72C},
      {"pagedown", 0xF72D}, {"up", 0xF700},    {"down", 0xF701},    {"left", 0xF702},      {"right", 0xF703},
  };
  const std::string_view name = key.key_name();
  std::string out;
  for (const Named& n : kNamed) {
    if (n.name == name) {
      utf8::append(out, n.ch);
      return out;
    }
  }
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' && name[1] >= '1' && name[1] <= '9') {
    const int number = std::stoi(std::string(name.substr(1)));
    if (number >= 1 && number <= 24) {
      utf8::append(out, static_cast<char32_t>(0xF704 + number - 1));
      return out;
    }
  }
  out = key.menu_keycaps().back();
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

uint32_t modifier_mask(uint8_t modifiers) {
  uint32_t mask = 0;
  // The menu's primary modifier (its Command mask) is Control; Super names no menu key.
  if (modifiers & shortcuts::parse::kControl) mask |= ui::kCommandMask;
  if (modifiers & shortcuts::parse::kAlt) mask |= ui::kOptionMask;
  if (modifiers & shortcuts::parse::kShift) mask |= ui::kShiftMask;
  return mask;
}

void set_key_equivalent(ui::MenuItem& item, const std::optional<shortcuts::parse::Shortcut>& key) {
  item.key_equivalent = key ? key_text(*key) : std::string();
  item.key_mask = key ? modifier_mask(key->modifiers) : 0;
}

}  // namespace vorn::native_menu::key_equivalent
