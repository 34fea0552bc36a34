// Shell keys into framework key events and physical key numbers, and dragged files into steps.
#include "vorn/src/engine/windowing/key_mapping.h"

#include <gtest/gtest.h>

#include "vorn/src/services/input_facts/physical_input.h"
#include "vorn/src/view/shortcuts/parse.h"

namespace vorn::window {
namespace {

namespace key = edit::keys::key;
using edit::keys::KeyEvent;
using keys::KeyInput;
using keys::logical_key;

// Each mask is one distinct bit, so chords combine with `|`. The mapping functions receive the
// combined value raw, as the shell would report it.
constexpr uint32_t kShift = 0x4, kControl = 0x20, kAlt = 0x100, kSuper = 0x800;

// `key` is what the press produced with modifiers applied, `base` the same key without them: Shift
// and the A key give "A" over "a".
KeyInput input(std::string_view key, std::string_view base) { return {logical_key(key), logical_key(base)}; }

// Control is the primary modifier (`cmd`); Super is `logo`, a modifier of its own.
KeyEvent with(edit::keys::Key k, uint32_t mods) {
  // The flags follow the bits whatever the key is, so an expected Text or Enter still carries
  // `cmd` or `alt`.
  KeyEvent e{std::move(k)};
  e.shift = mods & kShift;
  e.cmd = mods & kControl;
  e.alt = mods & kAlt;
  e.logo = mods & kSuper;
  return e;
}

TEST(KeyMapping, ShellKeysBecomeFrameworkKeys) {
  struct Case {
    const char* name;
    KeyInput in;
    uint32_t mods;
    // nullopt means the press yields no framework event at all, which differs from an event
    // without modifiers.
    std::optional<KeyEvent> want;
  };
  // With Control, the character comes from `key` with its case kept, and longer text gives its
  // first character: "ab" becomes U'a'. Only when `key` is "Unidentified" does `base` stand in,
  // lowercased, so "K" becomes U'k'; a blank or control character there gives nothing. Super and
  // Alt do not open that fallback. Space stays Text even with Control, and function keys end at
  // F24.
  const Case cases[] = {
      {"control shift A", input("A", "a"), kControl | kShift, with(key::Command{U'a'}, kControl | kShift)},
      {"control sharp s", input("ß", "ß"), kControl, with(key::Command{U'ß'}, kControl)},
      {"control capital A umlaut keeps its case", input("Ä", "ä"), kControl, with(key::Command{U'Ä'}, kControl)},
      {"two letters", input("ab", "ab"), 0, with(key::Text{SecretBuffer("ab")}, 0)},
      {"two letters with control", input("ab", "ab"), kControl, with(key::Command{U'a'}, kControl)},
      {"control, unidentified, blank base", input("Unidentified", " "), kControl, std::nullopt},
      {"control, unidentified, K", input("Unidentified", "K"), kControl, with(key::Command{U'k'}, kControl)},
      {"super, unidentified, k", input("Unidentified", "k"), kSuper, std::nullopt},
      {"super n is no primary chord", input("n", "n"), kSuper, with(key::Text{SecretBuffer("n")}, kSuper)},
      {"unidentified alone", input("Unidentified", "k"), kAlt, std::nullopt},
      {"control, unidentified, a control character", input("Unidentified", "\x7f"), kControl, std::nullopt},
      {"space", input(" ", " "), 0, with(key::Text{SecretBuffer(" ")}, 0)},
      {"space with control stays text", input(" ", " "), kControl, with(key::Text{SecretBuffer(" ")}, kControl)},
      {"F24", input("F24", "F24"), 0, with(key::Function{24}, 0)},
      {"F25", input("F25", "F25"), 0, std::nullopt},
      {"the Shift key", input("Shift", "Shift"), kShift, std::nullopt},
      {"a dead key", input("Dead", "Dead"), 0, std::nullopt},
      {"enter with alt", input("Enter", "Enter"), kAlt, with(key::Enter{}, kAlt)},
      {"enter with control", input("Enter", "Enter"), kControl, with(key::Enter{}, kControl)},
      {"arrow", input("ArrowLeft", "ArrowLeft"), kShift, with(key::Left{}, kShift)},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports every failing row by name.
  for (const Case& c : cases) EXPECT_EQ(keys::map_key_event(c.in, c.mods), c.want) << c.name;
}

TEST(KeyMapping, ModifierBits) {
  const input::physical_input::Modifiers m = keys::map_mods(kShift | kControl);
  // Control sets two flags, `control` for the physical key and `primary` for the command role.
  EXPECT_TRUE(m.shift && m.control && m.primary);
  EXPECT_FALSE(m.alt || m.super);
  // 0x1 belongs to none of the four masks and must be dropped. Comparing the whole struct also
  // shows that the flags not named stay false.
  EXPECT_EQ(keys::map_mods(kAlt | kSuper | 0x1), (input::physical_input::Modifiers{.super = true, .alt = true}));
}

// A typed Control chord is the one the grammar's "cmd" declares; Super chords are not.
TEST(KeyMapping, TypedControlChordsMatchDeclaredCommandChords) {
  using shortcuts::parse::Shortcut;
  // The optional is dereferenced unchecked, so this helper suits only chords that map to an event,
  // as "n" does with Control or Super.
  const auto typed = [](uint32_t mods) { return *keys::map_key_event(input("n", "n"), mods); };
  EXPECT_TRUE(Shortcut::from_str("cmd+n")->matches_key(typed(kControl)));
  EXPECT_TRUE(Shortcut::from_str("ctrl+n")->matches_key(typed(kControl)));
  EXPECT_FALSE(Shortcut::from_str("cmd+n")->matches_key(typed(kSuper)));
  // This matches although Super leaves the typed key as Text and not a Command.
  EXPECT_TRUE(Shortcut::from_str("super+n")->matches_key(typed(kSuper)));
  // Modifiers must match exactly: an extra Shift is enough to miss the chord.
  EXPECT_FALSE(Shortcut::from_str("cmd+n")->matches_key(typed(kControl | kShift)));
}

TEST(KeyMapping, KeyBase) {
  EXPECT_EQ(keys::key_base(input("A", "a")), U'a');
  EXPECT_EQ(keys::key_base(input(" ", " ")), U' ');
  // Length counts in code points: "é" takes two bytes in UTF-8 and still has a base.
  EXPECT_EQ(keys::key_base(input("é", "é")), U'é');
  // Unlike the Control mapping above, longer text is refused here and not cut to its first
  // character.
  EXPECT_EQ(keys::key_base(input("ab", "ab")), std::nullopt);
  EXPECT_EQ(keys::key_base(input("Enter", "Enter")), std::nullopt);
  EXPECT_EQ(keys::key_base(input("Dead", "Dead")), std::nullopt);
}

// Every physical key the shell can name has one number; keys the chord grammar names keep its
// number, so a typed key matches a declared chord.
TEST(KeyMapping, ShellCodesBecomePhysicalKeyNumbers) {
  namespace code = input::physical_input::code;
  // Runs are checked at their ends: F1 is 36, so F24 is 36 + 23 = 59. Names match
  // case-sensitively, so "keya" is as unknown as an empty name, and both give kNone.
  const std::pair<const char*, uint8_t> cases[] = {
      {"KeyA", 0},          {"KeyZ", 25},          {"Digit0", 26},        {"Digit9", 35},
      {"F1", 36},           {"F12", 47},           {"F24", 59},           {"Escape", code::kEscape},
      {"Enter", code::kEnter}, {"Space", code::kSpace}, {"ArrowLeft", 71},  {"ArrowDown", 74},
      {"Backquote", 85},    {"CapsLock", code::kCapsLock}, {"NumpadEnter", code::kKeypadEnter},
      {"ShiftLeft", 88},    {"ShiftRight", 89},    {"ControlLeft", 90},   {"ControlRight", 91},
      {"AltLeft", 92},      {"AltRight", 93},      {"MetaLeft", 94},      {"MetaRight", 95},
      {"Fn", code::kFn},    {"Numpad0", 97},       {"Numpad9", 106},      {"NumpadDivide", 111},
      {"NumLock", 112},     {"ContextMenu", 117},  {"F25", code::kNone},  {"Unidentified", code::kNone},
      {"", code::kNone},    {"keya", code::kNone},
  };
  for (const auto& [name, number] : cases) EXPECT_EQ(keys::physical_code(name), number) << name;
  // Ties the two routes together: the number parsed from a declared chord equals the one looked up
  // from the shell's name.
  EXPECT_EQ(shortcuts::parse::Shortcut::from_str("ctrl+k")->key, keys::physical_code("KeyK"));
}

TEST(FileDrop, ConsecutiveHoversAndDropsJoin) {
  // The flag is false for a hover and true for a drop. Seven calls make five steps, because a path
  // joins the last step only when that step is of the same kind.
  file_drop::FileDrop drop;
  drop.file("a", false);
  drop.file("b", false);
  drop.file("a", true);
  drop.file("b", true);
  drop.file("c", false);
  drop.cancel();
  drop.file("d", false);
  // ASSERT stops the test here, since the indexing below would run past a shorter list.
  ASSERT_EQ(drop.steps.size(), 5u);
  using Step = file_drop::FileStep;
  // Paths keep their order of arrival, and `std::get` throws if the step is of another kind.
  EXPECT_EQ(std::get<Step::Hover>(drop.steps[0].step).paths, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(std::get<Step::Drop>(drop.steps[1].step).paths, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(std::get<Step::Hover>(drop.steps[2].step).paths, (std::vector<std::string>{"c"}));
  EXPECT_TRUE(std::holds_alternative<Step::Cancel>(drop.steps[3].step));
  EXPECT_EQ(std::get<Step::Hover>(drop.steps[4].step).paths, (std::vector<std::string>{"d"})) << "a cancel is never extended";
}

}  // namespace
}  // namespace vorn::window
