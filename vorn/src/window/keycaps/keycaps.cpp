/*
 * Turns key events into cap labels and merges them into a list of caps. `key_label` decides
 * whether a press is plain typed text or a named key with its modifiers; that flag then steers
 * `push`, which appends text to the last cap or raises its count. `shown` shortens the result only
 * for display, so the stored label keeps growing in full.
 */
#include "vorn/src/window/keycaps/keycaps.h"

#include <unicode/uchar.h>

#include <array>
#include <variant>

#include "base/src/utf8.h"
#include "vorn/src/text/edit/keys.h"
#include "vorn/src/view/shortcuts/parse.h"

namespace vorn::keycaps {

namespace {

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (size_t at = 0; at < text.size();) {
    const utf8::Char c = utf8::decode(text, at);
    out.push_back(c.code);
    at += c.length;
  }
  return out;
}

// The modifiers held, named as Linux applications name them, then the key, joined by "+"
// ("Ctrl+Shift+Z"); Control is the primary modifier, Super a modifier of its own.
std::string joined(bool control, bool alt, bool shift, bool super, std::string_view key) {
  std::string out;
  const auto part = [&](std::string_view p) {
    if (p.empty()) return;
    if (!out.empty()) out += "+";
    out += p;
  };
  if (control) part("Ctrl");
  if (alt) part("Alt");
  if (shift) part("Shift");
  if (super) part("Super");
  part(key);
  return out;
}

}  // namespace

std::string title(std::string_view text) {
  std::string out;
  bool first = true;
  for (const char32_t c : code_points(text)) {
    char32_t mapped = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    if (first) {
      const auto upper = static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
      // A letter that does not survive the round trip stays as it is. "z" becomes "Z"; "Z" lowers
      // to "z", which differs, so "Z" is kept; dotless "ı" would come back as "i", so it is kept
      // too.
      mapped = static_cast<char32_t>(u_tolower(static_cast<UChar32>(upper))) == c ? upper : c;
      first = false;
    }
    utf8::append(out, mapped);
  }
  return out;
}

std::string Cap::shown() const {
  if (!text) return count < 2 ? label : label + " ×" + std::to_string(count);
  const std::vector<char32_t> chars = code_points(label);
  bool all_blank = true;
  for (const char32_t c : chars) all_blank = all_blank && utf8::is_white_space(c);
  if (all_blank) {
    std::string out;
    // At most 24 marks are drawn. Empty text counts as blank and shows nothing.
    for (size_t i = 0; i < std::min<size_t>(chars.size(), 24); ++i) out += "␣";
    return out;
  }
  if (chars.size() < 25) return label;
  std::string out = "…";
  // From 25 characters on, the ellipsis and the last 23 make 24 in all: with 30 characters,
  // copying starts at index 7.
  for (size_t i = chars.size() - 23; i < chars.size(); ++i) utf8::append(out, chars[i]);
  return out;
}

void Keycaps::push(std::string label, bool text, double t) {
  if (!caps.empty()) {
    Cap& last = caps.back();
    // Only the newest cap can merge, and the second runs from its last update: typing at 0, 0.9
    // and 1.8 stays in one cap. A gap of exactly 1.0 still merges.
    if (t - last.time <= 1.0 && last.text == text) {
      if (text) {
        last.label += label;
        last.time = t;
        return;
      }
      if (label == last.label) {
        ++last.count;
        last.time = t;
        return;
      }
    }
  }
  caps.push_back(Cap{std::move(label), next_id++, t, 1, text});
}

std::optional<std::pair<std::string, bool>> key_label(const edit::keys::KeyEvent& event) {
  namespace key = edit::keys::key;
  const bool control = event.cmd || event.ctrl;
  if (const auto* typed = std::get_if<key::Text>(&event.key)) {
    const std::string_view text = typed->text.view();
    // Shift is left out of this test, so a shifted character is still typed text.
    if (!event.cmd && !event.ctrl && !event.alt && !event.logo) return std::pair{std::string(text), true};
    return std::pair{joined(control, event.alt, event.shift, event.logo, text == " " ? "Space" : title(text)), false};
  }
  if (const auto* modifier = std::get_if<key::ModifierKey>(&event.key)) {
    if (!modifier->pressed) return std::nullopt;
    // Other modifiers get an empty name, which `joined` skips; they show through the event's
    // flags, as in "Ctrl+Shift".
    const std::string name = modifier->modifier == edit::keys::Modifier::Fn ? "fn" : "";
    return std::pair{joined(control, event.alt, event.shift, event.logo, name), false};
  }
  std::string name;
  bool force_control = false;
  if (const auto* c = std::get_if<key::Command>(&event.key)) {
    std::string ch;
    utf8::append(ch, c->ch);
    name = c->ch == U' ' ? "Space" : title(ch);
    // A command key shows "Ctrl" even when the event carries neither `cmd` nor `ctrl`.
    force_control = true;
  } else if (const auto* f = std::get_if<key::Function>(&event.key)) {
    name = "F" + std::to_string(f->number);
  } else {
    static constexpr std::array<std::string_view, 22> kNames{
        "",          "Enter", "Backspace", "Delete", "←",     "→",   "↑",   "↓",  "Home", "End", "Page Up",
        "Page Down", "Ins",   "PrtSc",     "ScrLk",  "Pause", "Esc", "Tab", "",   "",     "Menu", ""};
    // Indexed by the variant's alternative, so the table must follow the order of the key types.
    // Adding or moving one there means changing the names and the array size here.
    name = kNames[event.key.index()];
  }
  return std::pair{joined(control || force_control, event.alt, event.shift, event.logo, name), false};
}

std::string chord_label(const shortcuts::parse::Shortcut& chord) { return chord.label(); }

}  // namespace vorn::keycaps
