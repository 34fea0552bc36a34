/*
 * Checks what a paste leaves in the document when both HTML and a plain alternative are offered.
 * Each case starts from a prepared document, pastes once, and compares text, marks and, where
 * given, block kinds. The cases cover when the plain text wins over the parsed HTML, how pasted
 * lists fit into existing lines, which marks are filtered out, and how undo and secure documents
 * behave.
 */
#include <gtest/gtest.h>

#include "vorn/src/text/edit/text_edit.h"
#include "vorn/tests/text/edit/edit_test_util.h"

namespace {

using namespace vorn::edit;
using model::Block;
using model::Mark;
using edit_test::kinds;
using edit_test::marks_text;

TextEdit rich_at(std::string_view text, uint64_t caret, std::vector<Block> blocks = {}) {
  TextEdit doc = TextEdit::from_parts(text, {}, std::move(blocks));
  doc.set_caret(caret);
  return doc;
}

TEST(Paste, RichCases) {
  const Block code{model::CodeBlock, 0};
  const char* list = "<ul><li>one</li><li>two</li></ul>";
  struct Case {
    const char* name;
    TextEdit doc;
    const char* html;
    const char* plain;
    const char* text;
    std::vector<uint8_t> kinds;  // empty: not checked
    const char* marks;
  };
  std::vector<Case> cases;
  cases.push_back({"white-space HTML takes the plain text", rich_at("", 0), " \n\t ", "plain", "plain", {}, ""});
  // The two alternatives differ on purpose, so the result tells which one was used: markup without
  // formatting loses to the plain text.
  cases.push_back({"unformatted fragment takes the plain alternative", rich_at("", 0), "<p>a  b</p><p>c</p>", "A B", "A B", {}, ""});
  cases.push_back({"no plain alternative: parsed text", rich_at("", 0), "<p>a  b</p><p>c</p>", "", "a b\nc",
                   {model::Paragraph, model::Paragraph}, ""});
  cases.push_back({"not rich takes plain", TextEdit("x"), "<b>bold</b>", "bold", "xbold", {}, ""});
  cases.push_back({"code line takes plain", rich_at("c", 1, {code}), "<b>bold</b>", "bold", "cbold", {model::CodeBlock}, ""});
  cases.push_back({"bold inside bold merges",
                   [] { TextEdit d = TextEdit::from_parts("abcd", {{Mark::strong(), 0, 4}}, {}); d.set_caret(2); return d; }(),
                   "<b>XY</b>", "XY", "abXYcd", {}, "Strong[0,6)"});
  cases.push_back({"list on an empty paragraph", rich_at("", 0), list, "one\ntwo", "one\ntwo", {model::Bullet, model::Bullet}, ""});
  // The first item joins the paragraph it lands in, which keeps its kind; the second starts a
  // bullet line, and the old tail "cd" follows it there.
  cases.push_back({"list inside a paragraph", rich_at("abcd", 2), list, "one\ntwo", "abone\ntwocd",
                   {model::Paragraph, model::Bullet}, ""});
  cases.push_back({"one item on an empty line", rich_at("", 0), "<ul><li>one</li></ul>", "one", "one", {model::Bullet}, ""});
  cases.push_back({"one item on a non-empty line", rich_at("ab", 2), "<ul><li>one</li></ul>", "one", "abone", {model::Paragraph}, ""});
  cases.push_back({"pills dropped by default", rich_at("", 0), "<span data-pill=\"p1\">@ann</span> hi", "@ann hi",
                   "@ann hi", {}, ""});
  TextEdit no_links = rich_at("", 0);
  // Bits 0 to 4 are allowed, which keeps bold and drops the link but not its text.
  no_links.allowed_marks = 0x1f;
  cases.push_back({"links not permitted", std::move(no_links), "<a href=\"https://x\">site</a> <b>b</b>", "site b",
                   "site b", {}, "Strong[5,6)"});
  TextEdit single = rich_at("", 0);
  single.line_mode = 1;
  // Bold is closed by the end of its paragraph despite the misnested tags, so it covers "b" but
  // not "c".
  cases.push_back({"single line joins with one space", std::move(single), "<p>a<b>b</p><p>c</b>d</p>", "", "ab cd", {},
                   "Strong[1,2)"});
  // The literal is split after \x01 because a hex escape would otherwise take the "c" as another
  // digit.
  cases.push_back({"control characters never enter", rich_at("", 0), "<b>a&#0;b\x01" "c</b><pre>x&#7;y</pre>", "",
                   "abc\nxy", {}, "Strong[0,3)"});
  for (Case& c : cases) {
    c.doc.paste_html(c.html, c.plain);
    EXPECT_EQ(c.doc.text(), c.text) << c.name;
    if (!c.kinds.empty()) {
      EXPECT_EQ(kinds(c.doc), c.kinds) << c.name;
    }
    EXPECT_EQ(marks_text(c.doc), c.marks) << c.name;
  }
}

TEST(Paste, PillsKeptWhenAsked) {
  TextEdit doc = rich_at("", 0);
  doc.paste_html_with_pills("<span data-pill=\"p1\">@ann</span> hi", "@ann hi");
  EXPECT_EQ(marks_text(doc), "Pill[0,4)=p1");
}

TEST(Paste, FixedMaskAndUndo) {
  TextEdit mask("hidden");
  mask.line_mode = 2;
  mask.set_secure(true);
  mask.set_caret(2);
  // The caret is at 2, but a paste into a fixed mask replaces the whole text.
  mask.paste("new");
  EXPECT_EQ(mask.text(), "new");

  TextEdit doc = TextEdit::from_parts("ab", {{Mark::em(), 0, 2}}, {});
  doc.set_selection(0, 1);
  doc.paste_html("<ul><li><b>x</b></li><li>y</li></ul>", "x\ny");
  EXPECT_EQ(doc.text(), "x\nyb");
  // One undo reverts the entire paste, including the deleted selection: text, italic mark, block
  // kind and the selection from 0 to 1.
  doc.undo();
  EXPECT_EQ(doc.text(), "ab");
  EXPECT_EQ(marks_text(doc), "Em[0,2)");
  EXPECT_EQ(kinds(doc), std::vector<uint8_t>{model::Paragraph});
  EXPECT_EQ(edit_test::pos(doc.anchor, doc.caret), edit_test::pos(0, 1));
}

TEST(Paste, SecureEditsNeverParse) {
  TextEdit doc("");
  doc.set_secure(true);
  // The result would be "x" if the HTML were used; the plain text is taken and its control
  // character dropped.
  doc.paste_html("<b>x</b>", "plain\x01");
  EXPECT_EQ(doc.text(), "plain");
}

}  // namespace
