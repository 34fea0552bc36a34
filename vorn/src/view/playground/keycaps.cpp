/*
 * Upper-cases a to z by offset, spells out the space and encodes other keys as UTF-8; chords use
 * the shortcut's own label.
 */
#include "vorn/src/view/playground/keycaps.h"

#include "base/src/utf8.h"

namespace vorn::playground::view {

std::string cap(char32_t key) {
  if (key == U' ') return "Space";
  if (key >= U'a' && key <= U'z') return std::string(1, static_cast<char>(key - U'a' + 'A'));
  std::string label;
  utf8::append(label, key);
  return label;
}

std::string keycaps(const shortcuts::parse::Shortcut& shortcut) { return shortcut.label(); }

}  // namespace vorn::playground::view
