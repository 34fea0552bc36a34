/*
 * Checks how marks and line blocks are normalised, toggled, inherited, filtered and carried
 * through edits and undo. Documents are built from text, mark ranges and blocks, changed by calls,
 * keys or direct field writes, and the outcome is mostly read back as one string such as
 * "Strong[0,3) Em[3,6)". Ranges are half-open byte ranges, listed in order of position. Several
 * tests write to fields directly, because the next key or sync_invariants must bring such values
 * back into order.
 */
#include <gtest/gtest.h>

#include "vorn/src/text/edit/text_edit.h"
#include "vorn/tests/text/edit/edit_test_util.h"

namespace {

using namespace vorn::edit;
using model::Block;
using model::Mark;
using model::MarkKind;
using model::MarkRange;
using edit_test::marks_text;

TEST(Marks, SelectedLineRange) {
  TextEdit doc("a\nb");
  struct Case {
    uint64_t anchor, caret, first, last;
  };
  for (Case c : {Case{0, 2, 0, 0}, Case{0, 3, 0, 1}, Case{2, 2, 1, 1}, Case{3, 0, 0, 1}}) {
    doc.set_selection(c.anchor, c.caret);
    EXPECT_EQ(doc.selected_line_range(), std::make_pair(c.first, c.last)) << c.anchor << ".." << c.caret;
  }
}

TEST(Marks, NormalizeTable) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<MarkRange> marks;
    std::vector<Block> blocks;
    const char* want;
  };
  const Block para{}, code{model::CodeBlock, 0};
  // In "ab\ncd\nef" the code line covers bytes 3 to 6 with its line feed, so a bold range of 0 to
  // 8 splits into 0 to 3 and 6 to 8. A link B at 3 to 5 inside A cuts A into two pieces. Where two
  // pills start at 0, the shorter stays although it is listed second. The é takes bytes 1 and 2,
  // so a range ending at 2 is pulled back to 1.
  const std::vector<Case> cases = {
      {"touching bold merges", "abcdef", {{Mark::strong(), 0, 3}, {Mark::strong(), 3, 6}}, {}, "Strong[0,6)"},
      {"bold and italic stay apart", "abcdef", {{Mark::strong(), 0, 3}, {Mark::em(), 3, 6}}, {}, "Strong[0,3) Em[3,6)"},
      {"later link wins", "abcdefghij", {{Mark::link("A"), 0, 10}, {Mark::link("B"), 3, 5}}, {},
       "Link[0,3)=A Link[3,5)=B Link[5,10)=A"},
      {"same href merges", "abcdef", {{Mark::link("A"), 0, 3}, {Mark::link("A"), 3, 6}}, {}, "Link[0,6)=A"},
      {"other href stays", "abcdef", {{Mark::link("A"), 0, 3}, {Mark::link("B"), 3, 6}}, {}, "Link[0,3)=A Link[3,6)=B"},
      {"pill with line feed dropped", "ab\ncd", {{Mark::pill("p"), 1, 4}}, {}, ""},
      {"first and shorter pill stays", "abcdef", {{Mark::pill("long"), 0, 5}, {Mark::pill("short"), 0, 2}}, {},
       "Pill[0,2)=short"},
      {"code line cut out", "ab\ncd\nef", {{Mark::strong(), 0, 8}}, {para, code, para}, "Strong[0,3) Strong[6,8)"},
      {"inverted and outside dropped", "abc", {{Mark::strong(), 5, 2}, {Mark::em(), 7, 9}}, {}, ""},
      {"end inside a character", "a\xc3\xa9", {{Mark::strong(), 0, 2}}, {}, "Strong[0,1)"},
  };
  for (const Case& c : cases) {
    // No key is needed: from_parts itself returns the marks normalised.
    TextEdit doc = TextEdit::from_parts(c.text, c.marks, c.blocks);
    EXPECT_EQ(marks_text(doc), c.want) << c.name;
  }
}

TEST(Marks, ActiveMarksAndInheritance) {
  TextEdit doc = TextEdit::from_parts("bold\nbold", {{Mark::strong(), 0, 4}, {Mark::strong(), 5, 9}}, {});
  doc.set_caret(5);  // start of a line: nothing inherited
  EXPECT_TRUE(doc.active_marks().empty());
  doc.set_caret(6);
  EXPECT_EQ(doc.active_marks(), std::vector<Mark>{Mark::strong()});
}

TEST(Marks, PendingMarksAtACaret) {
  TextEdit doc = TextEdit::from_parts("ab", {}, {});
  doc.toggle_mark(Mark::strong());
  // The second toggle cancels the first, so nothing is active before the third.
  doc.toggle_mark(Mark::strong());
  EXPECT_TRUE(doc.active_marks().empty());
  doc.toggle_mark(Mark::strong());
  // Text inserted at the caret takes on the pending bold: "c" becomes bytes 2 to 3.
  doc.replace(2, 2, "c", true);
  EXPECT_EQ(marks_text(doc), "Strong[2,3)");
  doc.toggle_mark(Mark::em());
  doc.set_caret(0);  // moving drops the pending set
  EXPECT_FALSE(doc.pending.has_value());

  TextEdit link = TextEdit::from_parts("ab", {}, {});
  link.toggle_mark(Mark::link("https://a"));
  // A link with another target replaces the pending one instead of switching links off.
  link.toggle_mark(Mark::link("https://b"));
  EXPECT_EQ(link.active_marks(), std::vector<Mark>{Mark::link("https://b")});
  link.toggle_mark(Mark::link(""));
  EXPECT_TRUE(link.active_marks().empty());
}

TEST(Marks, ToggleAndRemoveOverSelections) {
  TextEdit partial = TextEdit::from_parts("abcdef", {{Mark::strong(), 0, 2}}, {});
  partial.set_selection(1, 5);
  // Only byte 1 of the selection is bold, so the toggle adds bold to all of 1 to 5 and merges it
  // with 0 to 2.
  partial.toggle_mark(Mark::strong());
  EXPECT_EQ(marks_text(partial), "Strong[0,5)");

  TextEdit inside = TextEdit::from_parts("abcdef", {{Mark::strong(), 0, 6}}, {});
  inside.set_selection(2, 4);
  // Here the whole selection is already bold, so the toggle removes it and leaves a piece on
  // either side.
  inside.toggle_mark(Mark::strong());
  EXPECT_EQ(marks_text(inside), "Strong[0,2) Strong[4,6)");

  TextEdit links = TextEdit::from_parts("abcdef", {{Mark::link("A"), 0, 3}, {Mark::link("B"), 3, 6}}, {});
  links.set_selection(0, 6);
  // Removal goes by the kind of mark: the target given matches neither link, yet both go.
  links.remove_mark(Mark::link("whatever"));
  EXPECT_EQ(marks_text(links), "");

  TextEdit pill = TextEdit::from_parts("a @bob", {{Mark::pill("bob"), 2, 6}}, {});
  // The selection reaches just the first byte of the pill, which still loses its mark as a whole.
  pill.set_selection(0, 3);
  pill.remove_mark(Mark::pill(""));
  EXPECT_EQ(marks_text(pill), "");
}

TEST(Marks, BlocksAndListLevels) {
  TextEdit doc = TextEdit::from_parts("a\nb", {}, {});
  doc.set_selection(0, 3);
  // Level 7 is cut to 3, the deepest level.
  doc.set_block(model::Bullet, 7);
  EXPECT_EQ(doc.blocks[0], (Block{model::Bullet, 3}));
  EXPECT_TRUE(doc.indent_list());  // already at the top level: answers true, changes nothing
  EXPECT_EQ(doc.blocks[1].level, 3);

  TextEdit flat = TextEdit::from_parts("a", {}, {Block{model::Bullet, 0}});
  EXPECT_TRUE(flat.outdent_list());
  EXPECT_EQ(flat.blocks[0].level, 0);

  TextEdit plain = TextEdit::from_parts("a", {}, {});
  // False means that the line is no list, so the caller can tell this from a list already at its
  // limit. Neither call may leave an undo step.
  EXPECT_FALSE(plain.indent_list());
  EXPECT_FALSE(plain.outdent_list());
  EXPECT_TRUE(plain.history().undo_steps.empty());
}

// Keys far from every mark only move the marks past them and keep what they know of the list;
// a direct write to the marks or the blocks between keys must still be normalised at the next.
TEST(Marks, WritesBetweenKeysAreStillNormalised) {
  using edit_test::run_keys;
  TextEdit doc = TextEdit::from_parts("one two three four", {{Mark::strong(), 0, 3}, {Mark::em(), 14, 18}}, {});
  doc.set_caret(6);
  // One byte typed at 6 moves the italic range from 14 to 15 and leaves the bold one before it
  // alone.
  run_keys(doc, "'a'");
  EXPECT_EQ(marks_text(doc), "Strong[0,3) Em[15,19)");
  doc.marks.push_back({Mark::strong(), 2, 5});  // overlaps the first, out of order
  run_keys(doc, "'b'");
  EXPECT_EQ(marks_text(doc), "Strong[0,5) Em[16,20)");
  // Replaces the whole list in the wrong order; the next key must sort it as well as shift the
  // italic range.
  doc.marks = std::vector<MarkRange>{{Mark::em(), 16, 20}, {Mark::strong(), 0, 2}};
  run_keys(doc, "'c'");
  EXPECT_EQ(marks_text(doc), "Strong[0,2) Em[17,21)");

  // Ten lines: the code line and the unknown kind sit where whole groups of lines are read at once.
  TextEdit lines = TextEdit::from_parts("l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9",
                                        {{Mark::strong(), 0, 5}, {Mark::strong(), 9, 29}}, {});
  lines.set_caret(7);
  run_keys(lines, "'x'");
  lines.blocks[5].kind = model::CodeBlock;
  lines.blocks[6].kind = 9;
  run_keys(lines, "'y'");
  EXPECT_EQ(marks_text(lines), "Strong[0,5) Strong[11,17) Strong[20,31)");
  EXPECT_EQ(edit_test::kinds(lines), (std::vector<uint8_t>{0, 0, 0, 0, 0, model::CodeBlock, 0, 0, 0, 0}));
}

// A typing run moves its step's marks along with the document's: undo and redo give back the
// exact documents with every mark after the caret.
TEST(Marks, TypingRunBetweenMarksUndoesExactly) {
  TextEdit doc = TextEdit::from_parts(
      "alpha beta gamma delta", {{Mark::strong(), 0, 5}, {Mark::em(), 11, 16}, {Mark::link("https://x"), 17, 22}}, {});
  // Byte 8 is inside the unmarked "beta", so the three letters shift both later marks by three and
  // extend none.
  doc.set_caret(8);
  const std::string marks0 = marks_text(doc);
  edit_test::run_keys(doc, "'a' 'b' 'c'");
  const std::string marks1 = marks_text(doc);
  EXPECT_EQ(marks1, "Strong[0,5) Em[14,19) Link[20,25)=https://x");
  // The three keys form one step, which is why a single undo restores the original text and marks.
  EXPECT_EQ(doc.history().undo_steps.size(), 1u);
  doc.undo();
  EXPECT_EQ(doc.text(), "alpha beta gamma delta");
  EXPECT_EQ(marks_text(doc), marks0);
  doc.redo();
  EXPECT_EQ(doc.text(), "alpha beabcta gamma delta");
  EXPECT_EQ(marks_text(doc), marks1);
}

TEST(Marks, SecureAndAllowedMasks) {
  TextEdit secure = TextEdit::from_parts("a\nb", {{Mark::strong(), 0, 1}}, {});
  secure.set_secure(true);
  secure.sync_invariants();
  EXPECT_TRUE(secure.blocks.empty());
  secure.set_selection(0, 1);
  secure.toggle_mark(Mark::strong());
  EXPECT_TRUE(secure.marks.empty());

  TextEdit masked = TextEdit::from_parts("abc", {}, {});
  masked.toggle_mark(Mark::underline());  // pending before the mask was set
  // Bits 0 and 1 let bold through but not underline.
  masked.allowed_marks = (1u << 0) | (1u << 1);
  masked.set_selection(0, 2);
  masked.set_mark(Mark::underline());
  EXPECT_TRUE(masked.marks.empty());
  masked.set_caret(3);
  masked.toggle_mark(Mark::strong());
  // Pushed straight into the pending set, past the check that set_mark applies; sync_invariants
  // must filter it out.
  masked.pending->marks.push_back(Mark::underline());
  masked.sync_invariants();
  EXPECT_EQ(masked.pending->marks, std::vector<Mark>{Mark::strong()});
}

}  // namespace
