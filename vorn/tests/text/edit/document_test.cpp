/*
 * Checks the editing core by building small documents, changing them through edits, keys or direct
 * field writes, and comparing text, selection, marks, blocks and soft breaks. Offsets are byte
 * positions, while blocks and soft breaks count lines, so one edit moves the two by different
 * amounts. Marks are half-open ranges, printed as Strong[0,2) by a shared helper. The last test
 * expects the process to stop with a set message when an offset is bad.
 */
#include <gtest/gtest.h>

#include "vorn/src/text/edit/text_edit.h"
#include "vorn/tests/text/edit/edit_test_util.h"

namespace {

using namespace vorn::edit;
using model::Block;
using model::Mark;
using model::MarkRange;
using edit_test::kinds;
using edit_test::marks_text;
using edit_test::parse_key;

TEST(Document, Construction) {
  TextEdit two("ab\ncd");
  EXPECT_EQ(two.blocks.size(), 2u);
  EXPECT_EQ(two.caret, 5u);
  EXPECT_EQ(two.anchor, 5u);
  EXPECT_FALSE(two.rich);
  TextEdit empty("");
  EXPECT_EQ(empty.blocks.size(), 1u);
  EXPECT_EQ(empty.caret, 0u);

  // from_parts caps the level, so 7 is stored as 3, and it marks the document rich even without
  // marks, which the plain constructor does not.
  TextEdit rich = TextEdit::from_parts("x", {}, {Block{model::Bullet, 7}});
  EXPECT_TRUE(rich.rich);
  EXPECT_EQ(rich.blocks[0].level, 3);
}

TEST(Document, LinesAndParagraphs) {
  TextEdit doc("ab\n\ncd");
  EXPECT_EQ(doc.line_range(0), edit_test::pos(0, 2));
  EXPECT_EQ(doc.line_range(1), edit_test::pos(3, 3));
  EXPECT_EQ(doc.line_range(9), edit_test::pos(6, 6));
  EXPECT_EQ(doc.line_of_byte(100), 2u);
  EXPECT_EQ(TextEdit("").line_range(0), edit_test::pos(0, 0));
  // Soft breaks hold line indices, not byte offsets: 2 says that "cd", which starts at byte 4,
  // follows a soft break.
  doc.soft_breaks = {2};
  auto paragraphs = doc.paragraphs();
  ASSERT_EQ(paragraphs.size(), 3u);
  EXPECT_TRUE(paragraphs[2].soft);
  EXPECT_EQ(paragraphs[2].start, 4u);
  EXPECT_EQ(count_newlines(std::string(1000, '\n')), 1000u);
}

TEST(Document, BrokenUtf8BecomesReplacementCharacters) {
  // Stray continuation bytes, a truncated sequence, an overlong form and a surrogate.
  TextEdit doc(std::string("a\x80\x80\x80\x80" "b\xe2\x82" "c\xc0\xaf" "d\xed\xa0\x80", 15));
  const std::string fffd = "\xef\xbf\xbd";
  // Each broken byte turns into its own replacement character, so the truncated sequence gives two
  // and the surrogate three; 11 bad bytes grow into 33.
  EXPECT_EQ(doc.text(), "a" + fffd + fffd + fffd + fffd + "b" + fffd + fffd + "c" + fffd + fffd + "d" + fffd + fffd + fffd);
  doc.set_caret(1);
  doc.key(edit_test::parse_key("alt+Delete"));  // word steps land on character boundaries
  EXPECT_EQ(doc.text().substr(0, 1), "a");
  doc.insert(std::string_view("\xff", 1));
  EXPECT_EQ(doc.text().substr(1, 3), fffd);
}

TEST(Document, SanitizeTable) {
  struct Case {
    bool secure;
    uint8_t mode;
    const char* want;
  };
  // With secure off, modes 0 and 2 fold just the \r\n pair and keep the lone \r, U+2028, the tab
  // and the control byte. Secure entry in mode 2 turns the lone \r into \n as well and drops
  // U+2028 and the control byte. The other cases lose the line breaks and the tab too.
  const std::string input = "a\r\nb\rc\xe2\x80\xa8\t\x01";
  const Case cases[] = {
      {true, 2, "a\nb\nc\t"},
      {false, 0, "a\nb\rc\xe2\x80\xa8\t\x01"},
      {false, 2, "a\nb\rc\xe2\x80\xa8\t\x01"},
      {false, 1, "abc"},
      {true, 0, "abc"},
      {true, 1, "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextEdit::sanitize(input, c.secure, c.mode).view(), c.want) << c.secure << int(c.mode);
  }
}

TEST(Document, GraphemesAndWords) {
  std::string family = "a\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9" "b";  // a, man ZWJ woman, b
  // The string has 1 + 4 + 3 + 4 + 1 = 13 bytes, so one step from 1 lands on 12, over both emoji
  // and the joiner.
  EXPECT_EQ(next_char(family, 1), family.size() - 1);
  EXPECT_EQ(prev_char(family, family.size() - 1), 1u);
  EXPECT_EQ(next_char(family, family.size()), family.size());
  EXPECT_EQ(prev_char(family, 0), 0u);
  EXPECT_EQ(next_char("e\xcc\x81x", 0), 3u);  // e + combining acute is one character

  TextEdit doc("one   two three");
  EXPECT_EQ(doc.next_word(4), 9u);  // skips the spaces, stops after "two"
  EXPECT_EQ(doc.prev_word(9), 6u);
  EXPECT_EQ(doc.prev_word(4), 0u);

  TextEdit pills = TextEdit::from_parts("see @ann now", {{Mark::pill("ann"), 4, 8}}, {});
  EXPECT_EQ(pills.next_word(4), 8u);
  EXPECT_EQ(pills.prev_word(8), 4u);
}

TEST(Document, FormatChord) {
  TextEdit doc = TextEdit::from_parts("x", {}, {});
  EXPECT_EQ(doc.format_chord(parse_key("cmd+b")), model::MarkKind::Strong);
  EXPECT_EQ(doc.format_chord(parse_key("cmd+i")), model::MarkKind::Em);
  EXPECT_EQ(doc.format_chord(parse_key("cmd+shift+b")), std::nullopt);
  doc.allowed_marks = 1u << 1;
  EXPECT_EQ(doc.format_chord(parse_key("cmd+b")), std::nullopt);
  EXPECT_EQ(TextEdit("x").format_chord(parse_key("cmd+b")), std::nullopt);
  TextEdit secure = TextEdit::from_parts("x", {}, {});
  secure.set_secure(true);
  EXPECT_EQ(secure.format_chord(parse_key("cmd+b")), std::nullopt);
}

TEST(Document, PillsAreAtomic) {
  TextEdit doc = TextEdit::from_parts("a @bob b @cy c", {{Mark::pill("bob"), 2, 6}, {Mark::pill("cy"), 9, 12}}, {});
  doc.set_caret(4);  // snaps to the nearer end; at equal distance the end
  EXPECT_EQ(doc.caret, 6u);
  // Writing the fields directly skips the snapping of set_caret and leaves the caret inside the
  // pill for the next edit.
  doc.anchor = doc.caret = 3;
  doc.replace(3, 3, "X", false);
  EXPECT_EQ(doc.text(), "a @bobX b @cy c");  // typed inside a pill lands after it
  // After the X the second pill sits at 10 to 13, so 4 and 11 both fall inside pills and the
  // selection widens outwards.
  doc.set_selection(4, 11);
  EXPECT_EQ(doc.range(), edit_test::pos(2, 13));
}

TEST(Document, ReplaceMovesMarksBlocksAndSoftBreaks) {
  TextEdit doc = TextEdit::from_parts("abcdef", {{Mark::strong(), 0, 5}}, {});
  doc.apply_text_and_attr_replace(2, 2, "XY", {}, model::kFollowLine, 0, false);
  EXPECT_EQ(marks_text(doc), "Strong[0,2) Strong[4,7)");  // inserted text only carries what is handed in
  doc.replace(1, 1, "z", false);  // typing inside bold takes the bold of its neighbour
  EXPECT_EQ(marks_text(doc), "Strong[0,3) Strong[5,8)");

  // A no-op replacement records nothing and only moves the caret.
  TextEdit same = TextEdit::from_parts("hello", {}, {});
  same.replace(1, 3, "el", false);
  EXPECT_EQ(same.caret, 3u);
  EXPECT_TRUE(same.history().undo_steps.empty());

  // Deleting an empty middle line keeps the last line's block for the joined line.
  TextEdit lines = TextEdit::from_parts("a\n\nb", {}, {Block{}, Block{}, Block{model::Quote, 1}});
  lines.replace(2, 3, "", false);
  EXPECT_EQ(lines.text(), "a\nb");
  EXPECT_EQ(kinds(lines), (std::vector<uint8_t>{model::Paragraph, model::Quote}));

  // Soft breaks after the edit shift with the lines.
  TextEdit soft = TextEdit::from_parts("a\nb\nc", {}, {});
  soft.soft_breaks = {2};
  soft.replace(0, 0, "\n", false);
  EXPECT_EQ(soft.soft_breaks, (std::vector<uint32_t>{3}));
}

TEST(Document, LineFeedTakesBoldOnlyInsideABoldRun) {
  TextEdit inside = TextEdit::from_parts("abcd", {{Mark::strong(), 0, 4}}, {});
  // The newline is handed Strong in both halves of this test. At 2 it has bold on both sides and
  // the run grows to five bytes; at 4, outside [0,2), the mark handed in is not applied.
  inside.apply_text_and_attr_replace(2, 2, "\n", {Mark::strong()}, model::kFollowLine, 0, false);
  EXPECT_EQ(marks_text(inside), "Strong[0,5)");

  TextEdit after = TextEdit::from_parts("abcd", {{Mark::strong(), 0, 2}}, {});
  after.apply_text_and_attr_replace(4, 4, "\n", {Mark::strong()}, model::kFollowLine, 0, false);
  EXPECT_EQ(marks_text(after), "Strong[0,2)");
}

TEST(Document, FixedMaskFirstEditReplacesWholeText) {
  TextEdit doc("hidden");
  doc.line_mode = 2;
  doc.set_secure(true);
  doc.set_caret(2);
  // The caret at 2 does not matter for the first edit: all six bytes go and "n" remains. The next
  // edit is an ordinary insertion at 1.
  doc.replace(2, 2, "n", false);
  EXPECT_EQ(doc.text(), "n");
  doc.replace(1, 1, "o", false);
  EXPECT_EQ(doc.text(), "no");
}

TEST(DocumentDeathTest, BrokenInvariantsStop) {
  struct Case {
    uint64_t start, end;
    const char* message;
  };
  const Case cases[] = {
      {4, 9, "edit: replaced range lies outside the text"},
      {3, 1, "edit: replaced range lies outside the text"},
  };
  for (const Case& c : cases) {
    TextEdit doc("abcd");
    // EXPECT_DEATH runs the statement in a child process and matches the message on its stderr.
    // The two pairs cover an end past the four bytes and a start behind the end.
    EXPECT_DEATH(doc.replace(c.start, c.end, "x", false), c.message);
  }
  TextEdit accented = TextEdit::from_parts("\xc3\xa9x", {{Mark::strong(), 0, 1}}, {});
  EXPECT_DEATH(accented.apply_text_and_attr_replace(1, 1, "y", {}, 255, 0, false),
               "edit: replaced range lies outside the text or inside a character");
  TextEdit secret("\xc3\xa9x");
  secret.set_secure(true);
  EXPECT_DEATH(secret.display_index(1), "edit: concealed index inside a character");
}

}  // namespace
