/*
 * Turns chord text or a physical key's code name into a `Shortcut`, a key-table position plus a
 * modifier byte, and turns that pair back into canonical text and keycaps. `kKeys` ties both
 * directions together: reading searches it for a position, while printing, matching and labelling
 * get the name back through `key_name`. A key press from the window is first reduced to the same
 * modifier byte by `chord_modifiers`, then compared. The texts of `ShortcutError` are built here
 * too. Nothing keeps state between calls; the tables are constants.
 */
#include "vorn/src/view/shortcuts/parse.h"

#include <array>
#include <unicode/uchar.h>

#include "base/src/fatal.h"
#include "base/src/utf8.h"
#include "vorn/src/text/edit/keys.h"

namespace vorn::shortcuts {

// Only `InvalidAccelerator` and `Backend` append `text`; on another kind it would go unseen. The
// empty string after the switch answers a `kind` outside the enumerators.
std::string ShortcutError::display() const {
  switch (kind) {
    case Kind::Conflict: return "shortcut is already registered";
    case Kind::Unsupported: return "global shortcuts are unsupported in this desktop session";
    case Kind::InvalidAccelerator: return "invalid accelerator: " + text;
    case Kind::NotRunning: return "the shortcut's app is not running";
    case Kind::UnknownId: return "unknown shortcut registration";
    case Kind::PermissionDenied: return "shortcut permission was declined";
    case Kind::Backend: return "shortcut backend: " + text;
  }
  return {};
}

std::string ShortcutError::debug() const {
  switch (kind) {
    case Kind::Conflict: return "Conflict";
    case Kind::Unsupported: return "Unsupported";
    case Kind::InvalidAccelerator: return "InvalidAccelerator(" + text + ")";
    case Kind::NotRunning: return "NotRunning";
    case Kind::UnknownId: return "UnknownId";
    case Kind::PermissionDenied: return "PermissionDenied";
    case Kind::Backend: return "Backend(" + text + ")";
  }
  return {};
}

namespace {

// Letters, digits, function keys, then the named keys; a key's byte is its position here.
constexpr std::array<std::string_view, parse::kKeyCount> kKeys = {
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v",
    "w", "x", "y", "z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "f1", "f2", "f3", "f4", "f5", "f6",
    "f7", "f8", "f9", "f10", "f11", "f12", "f13", "f14", "f15", "f16", "f17", "f18", "f19", "f20", "f21",
    "f22", "f23", "f24", "escape", "enter", "space", "tab", "backspace", "delete", "insert", "home", "end",
    "pageup", "pagedown", "left", "right", "up", "down", "minus", "equal", "comma", "period", "slash",
    "semicolon", "quote", "bracketleft", "bracketright", "backslash", "backquote"};

// The physical key's code name, by table position.
std::string code_name(size_t index) {
  const std::string_view name = kKeys[index];
  // Position alone decides the form, so these limits follow the layout of `kKeys`: 0 to 25
  // letters, 26 to 35 digits, 36 to 59 function keys, 60 to 85 named keys. Position 10 gives
  // "KeyK", 26 "Digit0", 36 "F1". A key inserted earlier in the table shifts the limits after it.
  if (index < 26) return "Key" + std::string(1, static_cast<char>(name[0] - 'a' + 'A'));
  if (index < 36) return "Digit" + std::string(name);
  if (index < 60) return "F" + std::string(name.substr(1));
  // Runs in step with `kKeys` from position 60, so both must keep the same order: "comma" is
  // position 77 there and entry 17 here.
  static constexpr std::string_view kNamed[] = {
      "Escape",    "Enter",     "Space",     "Tab",    "Backspace", "Delete",    "Insert",       "Home",
      "End",       "PageUp",    "PageDown",  "ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown",  "Minus",
      "Equal",     "Comma",     "Period",    "Slash",  "Semicolon", "Quote",     "BracketLeft",  "BracketRight",
      "Backslash", "Backquote"};
  return std::string(kNamed[index - 60]);
}

// Compares exactly, so the name must already be lower case and free of aliases. An empty name
// equals no entry, which is how "ctrl++k" fails.
std::optional<uint8_t> key_index(std::string_view name) {
  for (size_t i = 0; i < kKeys.size(); ++i) {
    if (kKeys[i] == name) return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

// Expects lower case. The answer may be a view into `piece`, so the caller's string must outlive
// it. "plus" needs a word because the sign itself separates pieces and never arrives here; an
// unknown spelling passes through for `key_index` to refuse.
std::string_view alias(std::string_view piece) {
  struct Alias {
    std::string_view from, to;
  };
  static constexpr Alias kAliases[] = {
      {"esc", "escape"}, {"del", "delete"}, {"ins", "insert"}, {"pgup", "pageup"}, {"pgdn", "pagedown"},
      {"return", "enter"}, {"numpadenter", "enter"}, {"spacebar", "space"}, {"plus", "equal"},
      {"arrowup", "up"}, {"arrowdown", "down"}, {"arrowleft", "left"}, {"arrowright", "right"},
      {"'", "quote"}, {",", "comma"}, {"-", "minus"}, {".", "period"}, {"/", "slash"}, {";", "semicolon"},
      {"=", "equal"}, {"[", "bracketleft"}, {"\\", "backslash"}, {"]", "bracketright"}, {"`", "backquote"}};
  for (const Alias& a : kAliases) {
    if (a.from == piece) return a.to;
  }
  // Lower-cased code names are accepted as well: "keyk" becomes "k" and "digit5" becomes "5". The
  // exact lengths keep "digit12" from being cut down to a digit.
  if (piece.size() == 4 && piece.starts_with("key") && piece[3] >= 'a' && piece[3] <= 'z') return piece.substr(3);
  if (piece.size() == 6 && piece.starts_with("digit") && piece[5] >= '0' && piece[5] <= '9') return piece.substr(5);
  return piece;
}

// Each modifier word, its flag, and the group that may appear only once.
struct Word {
  std::string_view word;
  uint8_t flag;  // 0: the primary word, resolved by the caller's choice
  uint8_t group;
};
// `group` is used as a bit number in a byte, so it must stay below 8. Synonyms share a group,
// which makes "alt+option+k" a repeat and an error.
constexpr Word kWords[] = {
    {"ctrl", parse::kControl, 0}, {"control", parse::kControl, 0}, {"alt", parse::kAlt, 1},
    {"opt", parse::kAlt, 1},      {"option", parse::kAlt, 1},      {"shift", parse::kShift, 2},
    {"super", parse::kSuper, 3},  {"meta", parse::kSuper, 3},      {"logo", parse::kSuper, 3},
    {"win", parse::kSuper, 3},    {"primary", 0, 4},               {"mod", 0, 4},
    // The Command key of other desktops is the primary modifier: Control here.
    {"cmd", 0, 4},                {"command", 0, 4}};

// Changes only the bytes A to Z, so the bytes of a multi-byte UTF-8 character stay as they are and
// the locale has no say.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

namespace parse {

// Reads pieces between plus signs, modifiers in any order and the key last. "alt+shift+k" sets
// flag 2, then 4, then finds position 10, giving key 10 with modifiers 6.
std::expected<Shortcut, ShortcutError> Shortcut::parse_on(std::string_view text, bool primary_is_control) {
  // Quotes the whole input, not the piece that failed.
  const auto reject = [&] { return std::unexpected(ShortcutError::invalid_accelerator(std::string(text))); };
  uint8_t modifiers = 0;
  uint8_t groups_seen = 0;
  std::optional<uint8_t> key;
  size_t from = 0;
  while (true) {
    const size_t plus = text.find('+', from);
    // A text ending in "+" leaves `from` at its length, where `substr` is still valid and yields
    // an empty piece, refused below as an unknown key.
    const std::string piece =
        ascii_lower(utf8::trim_white_space(text.substr(from, plus == std::string_view::npos ? plus : plus - from)));
    const Word* word = nullptr;
    for (const Word& w : kWords) {
      if (w.word == piece) word = &w;
    }
    if (word) {
      const uint8_t group = static_cast<uint8_t>(1u << word->group);
      // A modifier after the key ("k+ctrl") or a second one of its group ends the parse.
      if (key || (groups_seen & group)) return reject();
      groups_seen |= group;
      // A zero flag marks a primary word: "cmd+k" gives `kControl` when `primary_is_control` is
      // set, else `kSuper`.
      modifiers |= word->flag ? word->flag : (primary_is_control ? kControl : kSuper);
    } else {
      if (key) return reject();
      key = key_index(alias(piece));
      if (!key) return reject();
    }
    if (plus == std::string_view::npos) break;
    from = plus + 1;
  }
  // Reached without a key when the text held modifiers alone, such as "ctrl+shift".
  if (!key) return reject();
  return Shortcut{*key, modifiers};
}

// Builds the code name of each table position until one equals `code`, case included. "ArrowUp"
// stops at position 73.
std::expected<Shortcut, ShortcutError> Shortcut::from_physical_key(std::string_view code, ModifierState state) {
  for (size_t i = 0; i < kKeys.size(); ++i) {
    if (code_name(i) != code) continue;
    uint8_t modifiers = 0;
    // Control and command fold into one flag, as in `chord_modifiers`; the two must agree, or a
    // chord recorded from a physical key would not match later key events.
    if (state.control || state.command) modifiers |= kControl;
    if (state.alt) modifiers |= kAlt;
    if (state.shift) modifiers |= kShift;
    if (state.logo) modifiers |= kSuper;
    return Shortcut{static_cast<uint8_t>(i), modifiers};
  }
  return std::unexpected(ShortcutError::invalid_accelerator(std::string(code)));
}

std::string_view Shortcut::key_name() const {
  // `Shortcut` is an open struct whose `key` can be set to any byte, so the position is checked
  // before the table is read.
  if (key >= kKeys.size()) vorn::fatal("validated physical shortcut key");
  return kKeys[key];
}

// The fixed order gives equal chords equal text, and `from_str` reads it back to the same value:
// "shift+cmd+k" prints as "ctrl+shift+k".
std::string Shortcut::to_string() const {
  std::string out;
  if (modifiers & kControl) out += "ctrl+";
  if (modifiers & kAlt) out += "alt+";
  if (modifiers & kShift) out += "shift+";
  if (modifiers & kSuper) out += "super+";
  out += key_name();
  return out;
}

std::expected<void, ShortcutError> Shortcut::require_modifier() const {
  const std::string_view name = key_name();
  // In `kKeys` only f1 to f24 are longer than one character and start with "f"; the length test
  // keeps the letter "f" out. Shift alone does not count, so "shift+k" is refused while "shift+f5"
  // passes.
  if ((name.size() > 1 && name.front() == 'f') || (modifiers & (kControl | kAlt | kSuper))) return {};
  return std::unexpected(ShortcutError::invalid_accelerator(to_string() + " needs Ctrl, Alt or Super"));
}

uint8_t chord_modifiers(const edit::keys::KeyEvent& event) {
  uint8_t out = 0;
  if (event.cmd || event.ctrl) out |= kControl;
  if (event.alt) out |= kAlt;
  if (event.shift) out |= kShift;
  if (event.logo) out |= kSuper;
  return out;
}

bool Shortcut::matches_key(const edit::keys::KeyEvent& event) const {
  const std::string_view name = key_name();
  // The modifiers must be equal, not merely included: Ctrl+Shift+K does not match "ctrl+k". Names
  // longer than one character leave here, so `name[0]` below is the whole name.
  if (chord_modifiers(event) != modifiers || name.size() != 1) return false;
  const auto lower = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  if (auto* command = std::get_if<edit::keys::key::Command>(&event.key)) {
    const char32_t c = lower(command->ch);
    return c < 128 && c == static_cast<char32_t>(name[0]);
  }
  // Typed text matches only as a single byte. Shift+K may arrive as "K", which is folded to "k"
  // because Shift has already been compared through the modifiers.
  if (auto* text = std::get_if<edit::keys::key::Text>(&event.key)) {
    const std::string_view typed = text->text.view();
    return typed.size() == 1 && lower(static_cast<unsigned char>(typed[0])) == static_cast<char32_t>(name[0]);
  }
  return false;
}

std::vector<std::string> Shortcut::menu_keycaps() const {
  std::vector<std::string> caps = keys::modifier_keycaps(modifiers);
  const std::string_view name = key_name();
  // Named and function keys take their label first; the rest go through the US character and then
  // the capital. "f5" gives "F5", "comma" gives "," and "k" gives "K".
  caps.push_back(keys::named_label(name).value_or(keys::capital(keys::us_label(name))));
  return caps;
}

std::string Shortcut::label() const {
  std::string out;
  for (const std::string& cap : menu_keycaps()) out += (out.empty() ? "" : "+") + cap;
  return out;
}

}  // namespace parse

namespace keys {

// The order matches `Shortcut::to_string`, so keycaps and canonical text list modifiers alike.
std::vector<std::string> modifier_keycaps(uint8_t modifiers) {
  std::vector<std::string> caps;
  if (modifiers & parse::kControl) caps.emplace_back("Ctrl");
  if (modifiers & parse::kAlt) caps.emplace_back("Alt");
  if (modifiers & parse::kShift) caps.emplace_back("Shift");
  if (modifiers & parse::kSuper) caps.emplace_back("Super");
  return caps;
}

std::optional<std::string> named_label(std::string_view name) {
  struct Label {
    std::string_view name, label;
  };
  static constexpr Label kLabels[] = {
      {"up", "↑"},          {"down", "↓"},         {"left", "←"},     {"right", "→"},       {"tab", "Tab"},
      {"home", "Home"},     {"end", "End"},        {"enter", "Enter"}, {"space", "Space"},  {"escape", "Esc"},
      {"delete", "Delete"}, {"backspace", "Backspace"}, {"insert", "Insert"}, {"pageup", "Page Up"},
      {"pagedown", "Page Down"}};
  for (const Label& l : kLabels) {
    if (l.name == name) return std::string(l.label);
  }
  // The length test leaves the letter "f" to `capital`; "f12" becomes "F12".
  if (name.size() > 1 && name.front() == 'f') {
    std::string upper(name);
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
  }
  return std::nullopt;
}

// Together with `named_label` this covers the 26 named keys of `kKeys`; a key added to neither
// would show its raw table name.
std::string us_label(std::string_view name) {
  struct Label {
    std::string_view name, label;
  };
  static constexpr Label kLabels[] = {{"minus", "-"}, {"equal", "="}, {"comma", ","}, {"period", "."},
                                      {"slash", "/"}, {"semicolon", ";"}, {"quote", "'"}, {"backslash", "\\"},
                                      {"backquote", "`"}, {"bracketleft", "["}, {"bracketright", "]"}};
  for (const Label& l : kLabels) {
    if (l.name == name) return std::string(l.label);
  }
  return std::string(name);
}

std::string capital(std::string_view text) {
  if (text.empty()) return std::string(text);
  const utf8::Char c = utf8::decode(text, 0);
  // More than one character, such as "escape", comes back whole.
  if (c.length != text.size()) return std::string(text);
  // Characters whose upper case is longer than one (ß to SS) keep themselves in the simple
  // mapping, so they stay unchanged here too.
  const auto upper = static_cast<char32_t>(u_toupper(static_cast<UChar32>(c.code)));
  // Lowering the capital must give the character back. Dotless ı has the capital I, which lowers
  // to i, so ı is kept.
  if (static_cast<char32_t>(u_tolower(static_cast<UChar32>(upper))) != c.code) return std::string(text);
  std::string out;
  utf8::append(out, upper);
  return out;
}

}  // namespace keys

}  // namespace vorn::shortcuts
