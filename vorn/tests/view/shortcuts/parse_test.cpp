/*
 * Checks the shortcut grammar from both ends: text or a physical key code goes in, and canonical
 * text, keycaps, a match against a key event or an error comes out. Most cases compare canonical
 * text, because different spellings of a shortcut must end up identical there. Rejected input is
 * carried inside the error, so the tests compare that text too.
 */
#include "vorn/src/view/shortcuts/parse.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/src/text/edit/keys.h"

namespace vorn::shortcuts {
namespace {

using parse::Shortcut;
using Strings = std::vector<std::string>;

// Folds success and failure into one string, so a row that fails to parse shows its error in the
// mismatch.
std::string canonical(std::string_view text) {
  auto parsed = Shortcut::from_str(text);
  return parsed ? parsed->to_string() : "error: " + parsed.error().display();
}

TEST(ShortcutGrammar, SpellingsMeetInOneCanonicalText) {
  struct Case {
    std::string_view text, want;
  };
  // Case, spaces around the plus signs and modifier order do not matter. Plus and equal name one
  // key, so "cmd+plus" and "cmd+=" both give "ctrl+equal".
  const Case cases[] = {
      {"alt+shift+k", "alt+shift+k"},     {"ALT+Shift+K", "alt+shift+k"},
      {"alt + shift + k", "alt+shift+k"}, {"option+shift+keyk", "alt+shift+k"},
      {"Shift+Alt+K", "alt+shift+k"},     {"Cmd + Comma", "ctrl+comma"},
      {"cmd+comma", "ctrl+comma"},        {"ctrl+alt+delete", "ctrl+alt+delete"},
      {"f5", "f5"},                       {"cmd+=", "ctrl+equal"},
      {"cmd+plus", "ctrl+equal"},         {"cmd+equal", "ctrl+equal"},
      {"ctrl+arrowup", "ctrl+up"},        {"numpadenter", "enter"},
      {"digit0", "0"},                    {"cmd+super+k", "ctrl+super+k"},
      {"control+esc", "ctrl+escape"},     {"meta+\\", "super+backslash"},
      {"win+pgdn", "super+pagedown"},     {"mod+return", "ctrl+enter"},
  };
  // Control is the primary modifier: "cmd", "primary" and "mod" all name it; Super is its own.
  for (const Case& c : cases) EXPECT_EQ(canonical(c.text), c.want) << c.text;
  // With false as the second argument the primary modifier becomes Super instead of Control.
  EXPECT_EQ(Shortcut::parse_on("primary+k", false)->to_string(), "super+k");
}

TEST(ShortcutGrammar, RejectionsCarryTheInputUnchanged) {
  // The key must come last, exactly once, and no modifier may repeat, even under another name:
  // "cmd+primary+k" is Control twice. The last entry shows that the error keeps the original case
  // and spaces.
  const std::string_view rejected[] = {"",           "alt+shift", "alt++k",      "alt+shift+k+j", "k+alt",
                                       "shift+shift+k", "hyper+k", "cmd+primary+k", "alt+option+k", "k+shift",
                                       "digit10",    "keyab",     " Alt+X+ "};
  for (std::string_view text : rejected) {
    auto parsed = Shortcut::from_str(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), ShortcutError::invalid_accelerator(std::string(text)));
    EXPECT_EQ(parsed.error().display(), "invalid accelerator: " + std::string(text));
  }
  EXPECT_EQ(ShortcutError::invalid_accelerator("x").debug(), "InvalidAccelerator(x)");
  EXPECT_EQ(ShortcutError{ShortcutError::Kind::NotRunning}.display(), "the shortcut's app is not running");
}

TEST(ShortcutGrammar, RequireModifier) {
  // A function key passes with no modifier at all. For a letter, Shift alone is not enough, since
  // shift+k is ordinary typing.
  EXPECT_TRUE(Shortcut::from_str("f13")->require_modifier());
  EXPECT_TRUE(Shortcut::from_str("cmd+k")->require_modifier());
  EXPECT_EQ(Shortcut::from_str("shift+k")->require_modifier().error().display(),
            "invalid accelerator: shift+k needs Ctrl, Alt or Super");
  EXPECT_FALSE(Shortcut::from_str("k")->require_modifier());
}

TEST(ShortcutGrammar, MatchesOnlyLetterAndDigitKeys) {
  using edit::keys::KeyEvent;
  // The letter's case in the event is ignored, but the modifiers must agree exactly: "K" without
  // the shift flag matches ctrl+k, while "k" with it does not.
  const Shortcut ctrl_k = *Shortcut::from_str("ctrl+k");
  KeyEvent upper = KeyEvent::text("K");
  upper.ctrl = true;
  KeyEvent lower = KeyEvent::text("k");
  lower.ctrl = true;
  KeyEvent shifted = lower;
  shifted.shift = true;
  EXPECT_TRUE(ctrl_k.matches_key(upper));
  EXPECT_TRUE(ctrl_k.matches_key(lower));
  EXPECT_FALSE(ctrl_k.matches_key(shifted));
  EXPECT_TRUE(Shortcut::from_str("cmd+z")->matches_key(KeyEvent::command('Z')));
  EXPECT_TRUE(Shortcut::from_str("ctrl+z")->matches_key(KeyEvent::command('Z')));
  KeyEvent super_z = KeyEvent::text("z");
  super_z.logo = true;
  // Since "cmd" parses to Control, a press with the logo key matches only the "super" spelling.
  EXPECT_FALSE(Shortcut::from_str("cmd+z")->matches_key(super_z));
  EXPECT_TRUE(Shortcut::from_str("super+z")->matches_key(super_z));
  KeyEvent escape{edit::keys::key::Escape{}};
  escape.cmd = true;
  // The modifier agrees here, yet the match fails because Escape is neither a letter nor a digit.
  EXPECT_FALSE(Shortcut::from_str("cmd+escape")->matches_key(escape));
}

TEST(ShortcutGrammar, FromPhysicalKeys) {
  struct Case {
    std::string_view code;
    parse::ModifierState state;
    std::string want;
  };
  // The command and control flags both come out as "ctrl", and logo as "super". NumpadEnter is
  // refused as a physical code, although the text form "numpadenter" parses as enter.
  const Case cases[] = {
      {"KeyK", {.shift = true, .alt = true}, "alt+shift+k"},
      {"Comma", {.command = true}, "ctrl+comma"},
      {"Digit7", {.control = true, .logo = true}, "ctrl+super+7"},
      {"F13", {}, "f13"},
      {"ArrowUp", {}, "up"},
      {"Backquote", {}, "backquote"},
      {"NumpadEnter", {}, "error: invalid accelerator: NumpadEnter"},
  };
  for (const Case& c : cases) {
    auto got = Shortcut::from_physical_key(c.code, c.state);
    EXPECT_EQ(got ? got->to_string() : "error: " + got.error().display(), c.want) << c.code;
  }
}

TEST(ShortcutGrammar, Keycaps) {
  struct Case {
    std::string_view text;
    Strings caps;
  };
  // Caps follow a fixed order, Ctrl, Alt, Shift, Super, then the key. Punctuation shows its
  // character, not its name.
  const Case cases[] = {
      {"alt+shift+k", {"Alt", "Shift", "K"}},
      {"cmd+comma", {"Ctrl", ","}},
      {"cmd+f5", {"Ctrl", "F5"}},
      {"ctrl+escape", {"Ctrl", "Esc"}},
      {"cmd+enter", {"Ctrl", "Enter"}},
      {"ctrl+alt+shift+super+space", {"Ctrl", "Alt", "Shift", "Super", "Space"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Shortcut::from_str(c.text)->menu_keycaps(), c.caps) << c.text;
  EXPECT_EQ(Shortcut::from_str("alt+shift+k")->label(), "Alt+Shift+K");
  EXPECT_EQ(Shortcut::from_str("cmd+o")->label(), "Ctrl+O");
  EXPECT_EQ(keys::capital("k"), "K");
  EXPECT_EQ(keys::capital("é"), "É");
  // The full uppercase of ß is two letters, "SS", so it stays as it is; text longer than one
  // character is left alone too.
  EXPECT_EQ(keys::capital("ß"), "ß");
  EXPECT_EQ(keys::capital("5"), "5");
  EXPECT_EQ(keys::capital("ab"), "ab");
  EXPECT_EQ(keys::named_label("f12"), "F12");
  // A plain letter has no named label, which differs from an empty one.
  EXPECT_EQ(keys::named_label("k"), std::nullopt);
}

}  // namespace
}  // namespace vorn::shortcuts
