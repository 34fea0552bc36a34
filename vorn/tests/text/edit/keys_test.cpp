/*
 * Checks how key events map to edit commands, compare and print, and that text buffers are wiped
 * before release. The first two tests work on key values alone. The last one runs a whole editing
 * session under an observer that copies each released buffer, then looks for bytes that are not
 * zero.
 */
#include <cstring>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/src/text/edit/ime.h"
#include "vorn/src/text/edit/keys.h"
#include "vorn/src/text/edit/text_edit.h"
#include "vorn/tests/text/edit/edit_test_util.h"

namespace {

using namespace vorn::edit::keys;
using edit_test::parse_key;

TEST(KeyEvent, EditCommand) {
  struct Case {
    const char* key;
    std::optional<char32_t> command;
  };
  // Shift is accepted with z but not with b, and a further alt or ctrl beside cmd yields no
  // command.
  const Case cases[] = {
      {"cmd+shift+z", U'z'}, {"cmd+z", U'z'}, {"cmd+shift+b", {}}, {"cmd+alt+c", {}}, {"cmd+ctrl+v", {}}, {"a", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_key(c.key).edit_command(), c.command) << c.key;
}

TEST(KeyEvent, EqualityAndDiagnosticText) {
  // Press and release of the same modifier are different keys.
  EXPECT_NE(Key(key::ModifierKey{Modifier::AltLeft, true}), Key(key::ModifierKey{Modifier::AltLeft, false}));
  EXPECT_EQ(Key(key::Function{1}), Key(key::Function{1}));
  EXPECT_NE(Key(key::Function{1}), Key(key::Function{2}));
  EXPECT_EQ(Key(key::Text{vorn::SecretBuffer("x")}), Key(key::Text{vorn::SecretBuffer("x")}));

  EXPECT_EQ(describe(Key(key::Function{3})), "Function(3)");
  EXPECT_EQ(describe(Key(key::Command{U'c'})), "Command(c)");
  EXPECT_EQ(describe(Key(key::PageDown{})), "PageDown");
  EXPECT_EQ(describe(Key(key::ModifierKey{Modifier::SuperRight, true})), "Modifier { modifier: SuperRight, pressed: true }");
  // Typed text may belong to a secure field: diagnostics show its length, never the characters.
  std::string shown = describe(Key(key::Text{vorn::SecretBuffer("hunter2")}));
  EXPECT_EQ(shown, "Text(<7 bytes>)");
  EXPECT_EQ(shown.find("hunter"), std::string::npos);
}

// A global, because the plain function below receives only a pointer and a size and needs
// somewhere to store its copies.
std::vector<std::string> g_released;

// Copies the full capacity, so stale bytes beyond the current text are caught too.
void record_release(const char* data, size_t capacity) { g_released.emplace_back(data, capacity); }

bool all_zero(const std::string& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

TEST(SecretText, ReleasedBuffersReadAsZeros) {
  g_released.clear();
  // Set before the scope opens, so the destructors at its end are observed as well.
  vorn::SecretBuffer::set_release_observer(record_release);
  {
    KeyEvent typed = KeyEvent::text("pa55word");
    vorn::edit::ime::Ime composing = vorn::edit::ime::Preedit{vorn::SecretBuffer("にほん"), std::nullopt};
    vorn::edit::TextEdit doc("secret text");
    doc.set_caret(6);
    doc.key(typed);  // typed text, snapshots and the history's copies all live in zeroing buffers
    doc.ime(composing);
    doc.key(parse_key("Backspace"));
    doc.undo();
    doc.undo();
  }
  vorn::SecretBuffer::set_release_observer(nullptr);
  // Without this minimum, the loop below would pass on an empty list.
  ASSERT_GE(g_released.size(), 6u);
  for (const std::string& bytes : g_released) EXPECT_TRUE(all_zero(bytes));
}

}  // namespace
