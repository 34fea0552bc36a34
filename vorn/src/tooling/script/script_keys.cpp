/*
 * Turns the keyboard entries of a script, read as JSON objects, into timed events appended to the
 * caller's list. A key entry takes its key from a name and its modifiers from boolean members,
 * while a physical entry takes both from one chord of the shortcut grammar. Typed text becomes a
 * run of presses spread over time. Nothing is kept between calls, and events sharing a time are
 * ordered only by their place in the list.
 */
#include <string>

#include "base/src/utf8.h"
#include "vorn/src/core/dev_options/args.h"
#include "vorn/src/tooling/script/script_parts.h"
#include "vorn/src/tooling/script/script_read.h"

namespace vorn::tooling {

namespace keys = edit::keys;
using script_read::boolean;
using script_read::text;

namespace key_names {

// Tries the fixed names first, then F1 to F24, then any single character. A lone "F" has no
// digits, so it falls through and becomes the text key F, while "F25" is neither a function key
// nor one character and gives nothing.
std::optional<keys::Key> key_named(std::string_view name) {
  struct Named {
    std::string_view name;
    keys::Key key;
  };
  static const Named kNamed[] = {
      {"Enter", keys::key::Enter{}},         {"Backspace", keys::key::Backspace{}},
      {"Delete", keys::key::Delete{}},       {"Left", keys::key::Left{}},
      {"Right", keys::key::Right{}},         {"Up", keys::key::Up{}},
      {"Down", keys::key::Down{}},           {"Home", keys::key::Home{}},
      {"End", keys::key::End{}},             {"PageUp", keys::key::PageUp{}},
      {"PageDown", keys::key::PageDown{}},   {"Insert", keys::key::Insert{}},
      {"PrintScreen", keys::key::PrintScreen{}}, {"ScrollLock", keys::key::ScrollLock{}},
      {"Pause", keys::key::Pause{}},         {"Escape", keys::key::Escape{}},
      {"Tab", keys::key::Tab{}},             {"ContextMenu", keys::key::ContextMenu{}}};
  for (const Named& n : kNamed) {
    if (n.name == name) return n.key;
  }
  if (name.starts_with("F")) {
    std::string_view digits = name.substr(1);
    // One plus sign is allowed before the digits, so "F+5" is the same key as "F5".
    if (digits.starts_with("+")) digits.remove_prefix(1);
    unsigned value = 0;
    bool ok = !digits.empty();
    for (char c : digits) {
      if (c < '0' || c > '9') ok = false;
      value = value * 10 + static_cast<unsigned>(c - '0');
      // Checked after every digit, so a long run of digits stops here before the unsigned value
      // can wrap: "F300" goes 3, 30, 300 and ends.
      if (value > 255) ok = false;  // an 8-bit number
      if (!ok) break;
    }
    if (ok && value >= 1 && value <= 24) return keys::key::Function{static_cast<uint8_t>(value)};
  }
  // A decoded length equal to the whole size means exactly one character, however many bytes it
  // takes: "é" passes with 2 of 2, "ab" fails with 1 of 2.
  if (!name.empty() && utf8::decode(name, 0).length == name.size() && utf8::valid(name)) {
    return keys::key::Text{SecretBuffer(name)};
  }
  return std::nullopt;
}

Modifiers script_mods(const Json& object) {
  Modifiers m;
  m.shift = boolean(object, "shift").value_or(false);
  // Control is the primary modifier: "ctrl" and "cmd" both hold it; "logo" is Super.
  m.cmd = boolean(object, "cmd").value_or(false) || boolean(object, "ctrl").value_or(false);
  m.alt = boolean(object, "alt").value_or(false);
  m.logo = boolean(object, "logo").value_or(false);
  return m;
}

}  // namespace key_names

namespace script_parts {
namespace {

using shortcuts::parse::Shortcut;

Modifiers chord_modifiers(const Shortcut& chord) {
  Modifiers m;
  // Control lands in the same field that script_mods fills for "ctrl", so both kinds of entry
  // describe a held Control alike.
  m.cmd = chord.modifiers & shortcuts::parse::kControl;  // the primary modifier
  m.alt = chord.modifiers & shortcuts::parse::kAlt;
  m.shift = chord.modifiers & shortcuts::parse::kShift;
  m.logo = chord.modifiers & shortcuts::parse::kSuper;
  return m;
}

char32_t lower_ascii(char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// The one character of `s`, when it holds exactly one.
std::optional<char32_t> only_char(std::string_view s) {
  if (s.empty() || !utf8::valid(s)) return std::nullopt;
  const utf8::Char c = utf8::decode(s, 0);
  if (c.length != s.size()) return std::nullopt;
  return c.code;
}

}  // namespace

Shortcut chord(std::string_view text) {
  auto parsed = Shortcut::from_str(text);
  // The dereference below relies on die ending the process.
  if (!parsed) args::die(parsed.error().display());
  return *parsed;
}

void key_event(double t, bool up, const Json& object, std::vector<Ev>& out) {
  const std::string name = text(object, "name").value_or("");
  const Modifiers mods = key_names::script_mods(object);
  keys::Key key;
  // With the primary modifier held, a one-byte name becomes a command key in lower case, so "C"
  // and "c" give the same key. The size counts bytes, so "é" goes on to key_named and stays a text
  // key.
  if (name.size() == 1 && mods.cmd) {
    key = keys::key::Command{lower_ascii(static_cast<unsigned char>(name[0]))};
  } else if (auto named = key_names::key_named(name)) {
    key = std::move(*named);
  } else {
    args::die("unknown key " + name);
  }
  const bool repeat = boolean(object, "repeat").value_or(false);
  const auto code = text(object, "code");
  if (!code) {
    if (up) out.push_back({target::Offset{}, kind::KeyUp{key, mods}, t});
    else out.push_back({target::Offset{}, kind::KeyDown{key, mods, repeat}, t});
    return;
  }
  // Only the key of this chord is used; modifiers written in "code" are dropped in favour of the
  // object's own boolean members.
  const uint8_t key_code = chord(*code).key;
  std::optional<char32_t> base;
  // A written "base" wins even when it is not exactly one character, and then leaves the base
  // empty. The name serves only without shift and alt, which can change the character a key gives.
  if (auto written = text(object, "base")) {
    base = only_char(*written);
  } else if (auto c = only_char(name); c && !mods.shift && !mods.alt) {
    base = lower_ascii(*c);
  }
  if (up) {
    out.push_back({target::Offset{}, kind::CodedKey{key, mods, PhysicalKey{mods, false, false, key_code}, base}, t});
    return;
  }
  // A press with a code also appends its physical release at the same time, whereas the "key-up"
  // branch above appends a single event.
  out.push_back({target::Offset{}, kind::CodedKey{key, mods, PhysicalKey{mods, true, repeat, key_code}, base}, t});
  out.push_back({target::Offset{}, kind::Physical{PhysicalKey{mods, false, false, key_code}}, t});
}

void physical(double t, std::string_view text_chord, const Json& object, std::vector<Ev>& out) {
  const Shortcut parsed = chord(text_chord);
  const Modifiers mods = chord_modifiers(parsed);
  const bool repeat = boolean(object, "repeat").value_or(false);
  out.push_back({target::Offset{}, kind::Physical{PhysicalKey{mods, true, repeat, parsed.key}}, t});
  out.push_back({target::Offset{}, kind::Physical{PhysicalKey{mods, false, false, parsed.key}}, t});
  if (parsed.modifiers != 0) out.push_back({target::Offset{}, kind::Physical{ModifiersReleased{}}, t});
}

void typing(double t, const Json& object, std::vector<Ev>& out) {
  const std::string typed = text(object, "text").value_or("");
  const double every = script_read::number(object, "every").value_or(0.035);
  size_t at = 0;
  for (size_t i = 0; at < typed.size(); ++i) {
    const utf8::Char c = utf8::decode(typed, at);
    std::string one;
    utf8::append(one, c.code);
    at += c.length;
    // The time comes from the character's index, not a running sum, so rounding does not build up:
    // at the default spacing the third character falls at t + 0.07. `at` counts bytes and `i`
    // counts characters.
    out.push_back({target::Offset{}, kind::KeyDown{keys::key::Text{SecretBuffer(one)}, Modifiers{}, false},
                   t + static_cast<double>(i) * every});
  }
}

}  // namespace script_parts

}  // namespace vorn::tooling
