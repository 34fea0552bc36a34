#include <gtest/gtest.h>

#include "vorn/src/text/edit/text_edit.h"
#include "vorn/tests/text/edit/edit_test_util.h"

namespace {

using namespace vorn::edit;
using edit_test::run_keys;

TEST(History, TypingRunsMergeIntoOneStep) {
  TextEdit doc("");
  run_keys(doc, "'a' 'b' 'c'");
  EXPECT_EQ(doc.history().undo_steps.size(), 1u);
  doc.undo();
  EXPECT_EQ(doc.text(), "");

  TextEdit moved("xy");
  run_keys(moved, "'a' Left Left 'b'");  // a caret move starts a new step
  EXPECT_EQ(moved.text(), "xbya");
  EXPECT_EQ(moved.history().undo_steps.size(), 2u);

  TextEdit mixed("");
  run_keys(mixed, "'a'");
  mixed.insert("Z");  // typing false: its own step, and the next typed text starts another
  run_keys(mixed, "'b'");
  EXPECT_EQ(mixed.history().undo_steps.size(), 3u);
}

TEST(History, NoChangeRecordsNothingAndRecordingDropsRedo) {
  TextEdit doc = TextEdit::from_parts("abc", {}, {});
  doc.set_selection(0, 3);
  auto before = doc.snapshot_now();
  doc.set_caret(1);
  doc.record_change(before, false);
  EXPECT_TRUE(doc.history().undo_steps.empty());

  run_keys(doc, "'x' 'y'");
  doc.undo();
  EXPECT_EQ(doc.history().redo_steps.size(), 1u);
  doc.insert("z");
  EXPECT_TRUE(doc.history().redo_steps.empty());
  doc.undo();
  doc.redo();
  EXPECT_EQ(doc.text(), "azbc");
}

TEST(History, StepLimitDropsTheOldest) {
  TextEdit doc("");
  for (int i = 0; i < 129; ++i) doc.insert("x");
  EXPECT_EQ(doc.history().undo_steps.size(), 128u);
  EXPECT_EQ(doc.history().undo_steps.front().before.text->view(), "x");
}

TEST(History, AnOversizedEditKeepsItselfUndoable) {
  // The budget bounds memory; the edit just made stays undoable instead of vanishing, and the
  // steps that no longer fit are dropped (with a diagnostic line).
  TextEdit doc("");
  doc.insert("a");
  doc.insert("b");
  std::string big(1'100'000, 'q');
  testing::internal::CaptureStderr();
  doc.insert(big);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(doc.history().undo_steps.size(), 1u);
  EXPECT_EQ(log.rfind("vorn: ", 0), 0u);
  doc.undo();
  EXPECT_EQ(doc.text(), "ab");
}

TEST(History, PreeditAndOutsideChanges) {
  TextEdit doc("");
  run_keys(doc, "'a'");
  doc.ime(ime::Preedit{vorn::SecretBuffer("ka"), std::nullopt});
  doc.undo();
  EXPECT_FALSE(doc.preedit.has_value());
  EXPECT_EQ(doc.text(), "a");
  doc.undo();
  EXPECT_EQ(doc.text(), "");

  TextEdit changed("");
  run_keys(changed, "'a' Enter");
  changed.apply_text_and_attr_replace(0, 0, "zz", {}, 255, 0, false);  // not recorded
  changed.undo();
  EXPECT_EQ(changed.text(), "zza");
  EXPECT_TRUE(changed.history().undo_steps.empty());
}

TEST(History, SecureEntryKeepsNoHistoryAndUndoComesBack) {
  TextEdit doc("pw");
  doc.set_secure(true);
  run_keys(doc, "'x'");
  EXPECT_TRUE(doc.history().undo_steps.empty());
  doc.undo();
  EXPECT_EQ(doc.text(), "pwx");

  // Leaving secure entry brings undo back at once, without needing a clone.
  doc.set_secure(false);
  run_keys(doc, "'y'");
  EXPECT_EQ(doc.history().undo_steps.size(), 1u);
  doc.undo();
  EXPECT_EQ(doc.text(), "pwx");
}

TEST(History, SharedHistoriesAndWeakHandles) {
  TextEdit doc("");
  run_keys(doc, "'a'");
  auto handle = doc.weak_history();
  EXPECT_TRUE(doc.matches_history(handle));
  TextEdit clone = doc;
  EXPECT_TRUE(clone.matches_history(handle));
  run_keys(clone, "shift+Enter");  // the clone takes its own copy before changing it
  EXPECT_FALSE(clone.matches_history(handle));
  EXPECT_EQ(doc.history().undo_steps.size(), 1u);
  EXPECT_EQ(clone.history().undo_steps.size(), 2u);

  run_keys(doc, "shift+Enter");  // only weak handles left: the content moves to a new history
  EXPECT_FALSE(doc.matches_history(handle));
  EXPECT_EQ(doc.history().undo_steps.size(), 2u);
}

// Typing runs keep one copy of the text that follows each keystroke in place; undo and redo
// must still give back exactly the documents before and after, marks and blocks included, and
// a clone sharing the history must never see that copy move.
TEST(History, TypingRunsUndoAndRedoToIdenticalDocuments) {
  struct Case {
    const char* keys;
  };
  const Case cases[] = {{"'a' 'b' 'c'"}, {"'x' Enter 'y' 'z'"}, {"'p' Backspace 'q' '_' 'r'"}, {"'\xC3\xA9' '\xE4\xB8\xAD'"}};
  for (const Case& c : cases) {
    TextEdit doc = TextEdit::from_parts("line one\nline two is bold\nthird", {{model::Mark::strong(), 14, 18},
                                                                               {model::Mark::em(), 20, 23}},
                                        {});
    doc.set_caret(16);  // inside the bold range
    const std::string text0(doc.text());
    const std::string marks0 = edit_test::marks_text(doc);
    run_keys(doc, c.keys);
    const std::string text1(doc.text());
    const std::string marks1 = edit_test::marks_text(doc);
    ASSERT_NE(text1, text0) << c.keys;
    while (!doc.history().undo_steps.empty()) doc.undo();
    EXPECT_EQ(doc.text(), text0) << c.keys;
    EXPECT_EQ(edit_test::marks_text(doc), marks0) << c.keys;
    EXPECT_EQ(doc.line_count(), 3u) << c.keys;
    while (!doc.history().redo_steps.empty()) doc.redo();
    EXPECT_EQ(doc.text(), text1) << c.keys;
    EXPECT_EQ(edit_test::marks_text(doc), marks1) << c.keys;
    EXPECT_EQ(doc.line_range(doc.line_count() - 1).second, doc.text().size()) << c.keys;
  }

  TextEdit doc("");
  run_keys(doc, "'a'");
  TextEdit clone = doc;  // shares the history
  run_keys(doc, "'b' 'c'");
  EXPECT_EQ(doc.history().undo_steps.size(), 1u);
  clone.undo();
  EXPECT_EQ(clone.text(), "");
  clone.redo();
  EXPECT_EQ(clone.text(), "a");
  doc.undo();
  EXPECT_EQ(doc.text(), "");
  doc.redo();
  EXPECT_EQ(doc.text(), "abc");
}

}  // namespace
