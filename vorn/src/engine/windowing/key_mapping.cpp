/*
 * Translates shell key reports in two independent ways and groups dragged files. logical_key sorts
 * a key value into a kind, and map_key_event then turns that kind and the modifier bits into an
 * event, falling back on key_base when Control is held and the key itself is unidentified.
 * physical_code goes from the key's W3C code to a number without looking at the logical key.
 * FileDrop collects its steps in arrival order.
 */
#include "vorn/src/engine/windowing/key_mapping.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "base/src/utf8.h"
#include "vorn/src/view/shortcuts/parse.h"

namespace vorn::window::keys {
namespace {

namespace key = edit::keys::key;
using edit::keys::Key;

// Read twice: logical_key uses the names to recognise a named key, and map_key_event uses the
// pairs to translate it. A name missing from both this table and kOtherNamed would come out as
// typed text.
const std::pair<std::string_view, Key> kNamed[] = {
    {"Enter", key::Enter{}},       {"Tab", key::Tab{}},           {"ArrowDown", key::Down{}},
    {"ArrowLeft", key::Left{}},    {"ArrowRight", key::Right{}},  {"ArrowUp", key::Up{}},
    {"End", key::End{}},           {"Home", key::Home{}},         {"PageDown", key::PageDown{}},
    {"PageUp", key::PageUp{}},     {"Backspace", key::Backspace{}}, {"Delete", key::Delete{}},
    {"Insert", key::Insert{}},     {"ContextMenu", key::ContextMenu{}}, {"Escape", key::Escape{}},
    {"Pause", key::Pause{}},       {"PrintScreen", key::PrintScreen{}}, {"ScrollLock", key::ScrollLock{}},
};

// Named keys that map to nothing, so that their names do not read as typed text.
constexpr std::string_view kOtherNamed[] = {
    "Shift", "Control", "Alt", "AltGraph", "Meta", "Super", "Hyper", "CapsLock", "NumLock", "Fn", "FnLock", "Help",
    "Clear", "AudioVolumeUp", "AudioVolumeDown", "AudioVolumeMute", "MediaPlayPause", "MediaTrackNext",
    "MediaTrackPrevious", "MediaStop", "BrowserBack", "BrowserForward", "BrowserHome", "BrowserRefresh",
};

// "F1" ... "F35": the number, or none.
std::optional<int> function_number(std::string_view v) {
  // "F" alone and "F100" fail on length, while "Fn" passes here and fails as a number.
  if (v.size() < 2 || v.size() > 3 || v[0] != 'F') return std::nullopt;
  int n = 0;
  const auto [end, ec] = std::from_chars(v.data() + 1, v.data() + v.size(), n);
  // The digits must reach the end of the string, so "F1x" is refused, as are "F0" and a leading
  // zero as in "F05".
  if (ec != std::errc() || end != v.data() + v.size() || n < 1 || v[1] == '0') return std::nullopt;
  return n;
}

// Only ASCII capitals fold; other letters keep their case.
char32_t lower_ascii(char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

namespace code = input::physical_input::code;

// The physical keys the chord grammar does not name, by their W3C codes.
const std::pair<std::string_view, uint8_t> kBeyondGrammar[] = {
    {"CapsLock", code::kCapsLock},
    {"NumpadEnter", code::kKeypadEnter},
    {"ShiftLeft", code::kFirstModifier},
    {"ShiftRight", code::kFirstModifier + 1},
    {"ControlLeft", code::kFirstModifier + 2},
    {"ControlRight", code::kFirstModifier + 3},
    {"AltLeft", code::kFirstModifier + 4},
    {"AltRight", code::kFirstModifier + 5},
    {"MetaLeft", code::kFirstModifier + 6},
    {"MetaRight", code::kFirstModifier + 7},
    {"Fn", code::kFn},
    {"Numpad0", code::kKeypad0},
    {"Numpad1", code::kKeypad0 + 1},
    {"Numpad2", code::kKeypad0 + 2},
    {"Numpad3", code::kKeypad0 + 3},
    {"Numpad4", code::kKeypad0 + 4},
    {"Numpad5", code::kKeypad0 + 5},
    {"Numpad6", code::kKeypad0 + 6},
    {"Numpad7", code::kKeypad0 + 7},
    {"Numpad8", code::kKeypad0 + 8},
    {"Numpad9", code::kKeypad0 + 9},
    {"NumpadDecimal", code::kKeypad0 + 10},
    {"NumpadAdd", code::kKeypad0 + 11},
    {"NumpadSubtract", code::kKeypad0 + 12},
    {"NumpadMultiply", code::kKeypad0 + 13},
    {"NumpadDivide", code::kKeypad0 + 14},
    {"NumLock", code::kNumLock},
    {"IntlBackslash", code::kIntlBackslash},
    {"PrintScreen", code::kIntlBackslash + 1},
    {"ScrollLock", code::kIntlBackslash + 2},
    {"Pause", code::kIntlBackslash + 3},
    {"ContextMenu", code::kContextMenu},
};
// Pins the offsets written in the table: the keypad entries use 0 to 14, so kNumLock must come at
// 15, and the four from kIntlBackslash end right before kContextMenu. Renumbering that breaks this
// stops the build instead of giving keys each other's numbers.
static_assert(code::kKeypad0 + 15 == code::kNumLock && code::kIntlBackslash + 4 == code::kContextMenu);

// The length is compared in bytes, so exactly one code point must fill the string; a letter
// followed by a separate combining mark gives none.
std::optional<char32_t> only_char(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const utf8::Char c = utf8::decode(s, 0);
  if (c.length != s.size()) return std::nullopt;
  return c.code;
}

}  // namespace

LogicalKey logical_key(std::string_view value) {
  using K = LogicalKey::Kind;
  // Special values and names are tested before the fallback, since whatever is left is taken as
  // text: "F13" is a named key, "f" a character.
  if (value == "Unidentified" || value.empty()) return {K::Unidentified, {}};
  if (value == "Dead") return {K::Dead, {}};
  if (value == " " || function_number(value)) return {K::Named, std::string(value)};
  for (const auto& [name, k] : kNamed) {
    if (name == value) return {K::Named, std::string(value)};
  }
  for (std::string_view name : kOtherNamed) {
    if (name == value) return {K::Named, std::string(value)};
  }
  return {K::Character, std::string(value)};
}

std::optional<char32_t> key_base(const KeyInput& input) {
  const LogicalKey& base = input.without_modifiers;
  // Space is stored as a named key, so it needs its own answer here; other named keys such as
  // "Enter" have no character.
  if (base.kind == LogicalKey::Kind::Named) return base.value == " " ? std::optional<char32_t>(U' ') : std::nullopt;
  if (base.kind != LogicalKey::Kind::Character) return std::nullopt;
  return only_char(base.value);
}

input::physical_input::Modifiers map_mods(uint32_t bits) {
  input::physical_input::Modifiers m;
  m.shift = (bits & 0x4) != 0;
  m.super = (bits & 0x800) != 0;
  m.alt = (bits & 0x100) != 0;
  m.control = (bits & 0x20) != 0;
  // Control sets two flags: bits 0x24 give shift, control and primary.
  m.primary = m.control;
  return m;
}

// The grammar is asked first, without modifiers, and kBeyondGrammar is searched when it has no
// answer. An entry there for a code the grammar also accepts is never reached.
uint8_t physical_code(std::string_view w3c) {
  // Keys the chord grammar names keep its number, so a key typed and a chord declared agree.
  if (auto chord = shortcuts::parse::Shortcut::from_physical_key(w3c, {})) return chord->key;
  for (const auto& [name, number] : kBeyondGrammar) {
    if (name == w3c) return number;
  }
  return code::kNone;
}

std::optional<edit::keys::KeyEvent> map_key_event(const KeyInput& input, uint32_t modifiers) {
  const bool primary = modifiers & 0x20, super = modifiers & 0x800;
  edit::keys::KeyEvent event;
  const LogicalKey& k = input.key;
  switch (k.kind) {
    case LogicalKey::Kind::Named: {
      if (k.value == " ") {
        event.key = key::Text{SecretBuffer(" ")};
      } else if (auto f = function_number(k.value)) {
        // F25 and above are still recognised as named keys, so they produce no event rather than
        // text.
        if (*f > 24) return std::nullopt;
        event.key = key::Function{static_cast<uint8_t>(*f)};
      } else {
        const auto* named = std::find_if(std::begin(kNamed), std::end(kNamed), [&](const auto& p) { return p.first == k.value; });
        // The names in kOtherNamed end here: pressing Shift or CapsLock alone gives no event.
        if (named == std::end(kNamed)) return std::nullopt;
        event.key = named->second;
      }
      break;
    }
    case LogicalKey::Kind::Character:
      // Control alone decides between command and text; with Super or Alt the key stays text and
      // the event carries the flag.
      if (primary) {
        // Decoding needs at least one byte. logical_key never makes an empty character key, but a
        // LogicalKey built by hand can be one.
        if (k.value.empty()) return std::nullopt;
        // Control+Shift+A arrives as "A" and becomes the command 'a' with shift set, so the
        // letter's case does not matter to a chord.
        event.key = key::Command{lower_ascii(utf8::decode(k.value, 0).code)};
      } else {
        event.key = key::Text{SecretBuffer(k.value)};
      }
      break;
    case LogicalKey::Kind::Unidentified: {
      if (!primary) return std::nullopt;
      // For Space this gives 0x20, which the check below rejects.
      const std::optional<char32_t> base = key_base(input);
      // A blank or a control character is no chord.
      if (!base || *base < 0x21 || (*base >= 0x7f && *base <= 0x9f)) return std::nullopt;
      event.key = key::Command{lower_ascii(*base)};
      break;
    }
    case LogicalKey::Kind::Dead:
      return std::nullopt;
  }
  event.shift = modifiers & 0x4;
  event.logo = super;
  event.alt = modifiers & 0x100;
  event.cmd = primary;
  return event;
}

}  // namespace vorn::window::keys

namespace vorn::window::file_drop {

// Looks at the last step alone, so order is kept: hover a, hover b, drop a, drop b gives one hover
// and one drop with two paths each, while a cancel between two hovers leaves them as separate
// steps.
void FileDrop::file(std::string path, bool dropped) {
  // back() on an empty vector is undefined, so the first file goes straight to a new step.
  if (!steps.empty()) {
    if (auto* hover = std::get_if<FileStep::Hover>(&steps.back().step); hover && !dropped) {
      hover->paths.push_back(std::move(path));
      return;
    }
    if (auto* drop = std::get_if<FileStep::Drop>(&steps.back().step); drop && dropped) {
      drop->paths.push_back(std::move(path));
      return;
    }
  }
  if (dropped) steps.push_back({FileStep::Drop{{std::move(path)}}});
  else steps.push_back({FileStep::Hover{{std::move(path)}}});
}

}  // namespace vorn::window::file_drop
