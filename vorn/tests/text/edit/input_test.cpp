/*
 * Drives the text editor through scripts of key names and through direct key and input-method
 * events, then compares text, block kinds, selection and reported outcomes. Most tests build a
 * small document, place the caret or a selection, send keys one after another to the same
 * document, and check it at the end. Offsets are UTF-8 byte positions and a selection is an
 * (anchor, caret) pair, so its direction counts. Vertical and line-edge keys run both without a
 * layout, where line feeds delimit the lines, and with a fake layout of fixed-width lines.
 */
#include <functional>

#include <gtest/gtest.h>

#include "vorn/src/text/edit/text_edit.h"
#include "vorn/tests/text/edit/edit_test_util.h"

namespace {

using namespace vorn::edit;
using model::Block;
using model::Mark;
using edit_test::parse_key;
using edit_test::run_keys;

// Builds a document through from_parts, which leaves the caret at the end of the text. Cases that
// give no position rely on this: "x\n" starts with its caret at 2, on the empty second line.
TextEdit rich(std::string_view text, std::vector<Block> blocks = {}) {
  TextEdit doc = TextEdit::from_parts(text, {}, std::move(blocks));
  return doc;
}

TEST(Keys, ScriptTable) {
  const Block bullet{model::Bullet, 0}, code{model::CodeBlock, 0}, quote{model::Quote, 0}, para{};
  struct Case {
    const char* name;
    // A factory, so the document is built only when its row runs; its lambda may use the block
    // constants above by reference because they outlive the table.
    std::function<TextEdit()> make;
    const char* script;
    const char* text;
    std::vector<Block> blocks;  // empty: not checked
    std::pair<uint64_t, uint64_t> selection;  // (anchor, caret)
    bool submit = false;
  };
  // Takes the document by value and hands it back, so a row can place a selection inside one
  // expression. An anchor greater than the caret gives a backward selection, as in the row that
  // starts from (3, 1).
  auto at = [](TextEdit doc, uint64_t a, uint64_t c) {
    doc.set_selection(a, c);
    return doc;
  };
  // Some rows show more than their names say. In "one two", Delete takes the "o" and alt+Delete
  // the remaining "ne", leaving " two". Typing 'b' and 'c' makes one undo step: undo, redo, undo
  // ends at "a", where two steps would end at "ab". "aå" puts the caret at 3 because å takes two
  // bytes. The secure Enter row sets edited to true first; the fixed mask rows leave it alone, and
  // there Left goes from 2 to 6, the end, instead of to 1.
  const std::vector<Case> cases = {
      // Control is the primary modifier: its letters are shortcuts, never line-editing keys.
      {"ctrl letters move and delete nothing", [&] { return at(rich("ab\ncd"), 0, 0); }, "ctrl+e ctrl+k ctrl+n ctrl+shift+a",
       "ab\ncd", {}, {0, 0}},
      {"text with cmd or ctrl is ignored", [&] { return rich("a"); }, "cmd+ctrl+x ctrl+q", "a", {}, {1, 1}},
      {"text with alt is inserted", [&] { return rich("a"); }, "alt+å", "aå", {}, {3, 3}},
      {"control-only text ignored", [&] { return rich("a"); }, "\x01", "a", {}, {1, 1}},
      {"plain Enter submits", [&] { return TextEdit("a"); }, "Enter", "a", {para}, {1, 1}, true},
      {"plain shift+Enter hard break", [&] { return TextEdit("a"); }, "shift+Enter", "a\n", {para, para}, {2, 2}},
      {"rich shift+Enter soft break", [&] { return rich("a"); }, "shift+Enter 'b'", "a\nb", {para, para}, {3, 3}},
      {"Enter on empty bullet leaves the list", [&] { return rich("x\n", {bullet, bullet}); }, "Enter", "x\n", {bullet, para}, {2, 2}},
      {"Enter on a bullet continues it", [&] { return rich("x", {Block{model::Bullet, 2}}); }, "Enter",
       "x\n", {Block{model::Bullet, 2}, Block{model::Bullet, 2}}, {2, 2}},
      {"Enter in a quote continues it", [&] { return rich("q", {quote}); }, "Enter", "q\n", {quote, quote}, {2, 2}},
      {"Enter on empty middle code line stays code", [&] { return at(rich("a\n\nb", {code, code, code}), 2, 2); },
       "Enter", "a\n\n\nb", {code, code, code, code}, {3, 3}},
      {"Enter on empty last code line leaves code", [&] { return rich("a\n", {code, code}); }, "Enter", "a\n",
       {code, para}, {2, 2}},
      {"Backspace outdents a numbered line", [&] { return at(rich("a\nb", {para, Block{model::Numbered, 2}}), 2, 2); },
       "Backspace", "a\nb", {para, Block{model::Numbered, 1}}, {2, 2}},
      {"Backspace ends a list at level 0", [&] { return at(rich("a\nb", {para, bullet}), 2, 2); }, "Backspace", "a\nb",
       {para, para}, {2, 2}},
      {"Backspace joins a quote line", [&] { return at(rich("a\nb", {quote, quote}), 2, 2); }, "Backspace", "ab",
       {quote}, {1, 1}},
      {"Backspace on an empty quote line", [&] { return rich("a\n", {quote, quote}); }, "Backspace", "a\n", {quote, para}, {2, 2}},
      {"Delete forward and by word", [&] { return at(rich("one two"), 0, 0); }, "Delete alt+Delete", " two", {}, {0, 0}},
      {"Right leaves a trailing quote", [&] { return rich("q", {quote}); }, "Right", "q\n", {quote, para}, {2, 2}},
      {"Down leaves trailing code", [&] { return rich("c", {code}); }, "Down", "c\n", {code, para}, {2, 2}},
      {"Right after a list does nothing special", [&] { return rich("l", {bullet}); }, "Right", "l", {bullet}, {1, 1}},
      {"Left collapses a selection to its start", [&] { return at(rich("abcd"), 1, 3); }, "Left", "abcd", {}, {1, 1}},
      {"Right collapses a selection to its end", [&] { return at(rich("abcd"), 3, 1); }, "Right", "abcd", {}, {3, 3}},
      {"Up and Down without layout", [&] { return at(rich("ab\ncd"), 4, 4); }, "shift+Up", "ab\ncd", {}, {4, 0}},
      {"Tab in code inserts a tab", [&] { return rich("c", {code}); }, "Tab 'x'", "c\tx", {code}, {3, 3}},
      {"Tab raises a list level up to 3", [&] { return rich("l", {bullet}); }, "Tab Tab Tab Tab", "l",
       {Block{model::Bullet, 3}}, {1, 1}},
      {"shift+Tab lowers it", [&] { return rich("l", {Block{model::Numbered, 1}}); }, "shift+Tab shift+Tab", "l",
       {Block{model::Numbered, 0}}, {1, 1}},
      {"cmd+a selects all", [&] { return at(rich("abc"), 1, 1); }, "cmd+a", "abc", {}, {0, 3}},
      {"cmd+b bolds the next text", [&] { return rich("a"); }, "cmd+b 'b'", "ab", {}, {2, 2}},
      {"cmd+x cuts", [&] { return at(rich("abc"), 0, 2); }, "cmd+x", "c", {}, {0, 0}},
      {"cmd+x with nothing selected keeps the text", [&] { return rich("abc"); }, "cmd+x", "abc", {}, {3, 3}},
      {"undo and redo", [&] { return rich("a"); }, "'b' 'c' cmd+z cmd+shift+z cmd+z", "a", {}, {1, 1}},
      {"single-line ignores a lone line feed", [&] { TextEdit d("a"); d.line_mode = 1; return d; }, "'\\n'", "a", {}, {1, 1}},
      {"single-line Enter submits", [&] { TextEdit d("a"); d.line_mode = 1; return d; }, "Enter", "a", {}, {1, 1}, true},
      {"secure multi-line Enter breaks the line", [&] { TextEdit d("a"); d.line_mode = 2; d.set_secure(true); d.edited = true; return d; },
       "Enter", "a\n", {}, {2, 2}},
      {"fixed mask: arrows go to the end", [&] { TextEdit d("secret"); d.line_mode = 2; d.set_secure(true); d.set_caret(2); return d; },
       "Left", "secret", {}, {6, 6}},
      {"fixed mask: shift selects all", [&] { TextEdit d("secret"); d.line_mode = 2; d.set_secure(true); return d; },
       "shift+Left", "secret", {}, {0, 6}},
  };
  for (const Case& c : cases) {
    TextEdit doc = c.make();
    // The whole script runs on one document, so each key sees what the earlier ones left behind.
    KeyOutcome out = run_keys(doc, c.script);
    EXPECT_EQ(doc.text(), c.text) << c.name;
    if (!c.blocks.empty()) {
      EXPECT_EQ(doc.blocks, c.blocks) << c.name;
    }
    // Compared as an ordered pair: shift+Up from 4 must give (4, 0), and (0, 4) would fail
    // although it covers the same bytes.
    EXPECT_EQ(std::make_pair(doc.anchor, doc.caret), c.selection) << c.name;
    EXPECT_EQ(out.submit, c.submit) << c.name;
  }
}

TEST(Keys, OutcomesAndTheirSideEffects) {
  TextEdit doc = rich("abc");
  // Written straight to the field, past the end of the three-byte text, so that any clamping
  // during the key event would show as a changed value.
  doc.anchor = 99;  // a modifier key touches nothing, not even invariants
  EXPECT_FALSE(doc.key(vorn::edit::keys::KeyEvent{keys::key::ModifierKey{keys::Modifier::ShiftLeft, true}}).blur);
  EXPECT_EQ(doc.anchor, 99u);

  // Puts the anchor back in range before the copy checks, which need a valid selection of "ab".
  doc.set_selection(0, 2);
  auto copied = doc.key(parse_key("cmd+c"));
  ASSERT_TRUE(copied.copy.has_value());
  EXPECT_EQ(copied.copy->view(), "ab");
  // Copy with nothing selected asks for no clipboard write at all, so the clipboard is kept.
  doc.set_caret(1);
  EXPECT_FALSE(doc.key(parse_key("cmd+c")).copy.has_value());
  EXPECT_FALSE(doc.key(parse_key("cmd+x")).copy.has_value());

  TextEdit secure("pw");
  secure.set_secure(true);
  // The selection covers the whole text, so the missing copies below come from the secure setting
  // and not from an empty selection.
  secure.set_selection(0, 2);
  EXPECT_FALSE(secure.key(parse_key("cmd+c")).copy.has_value());
  EXPECT_FALSE(secure.key(parse_key("cmd+x")).copy.has_value());
  // Cut must also leave the text alone here; deleting what was never copied would lose it.
  EXPECT_EQ(secure.text(), "pw");

  EXPECT_TRUE(doc.key(parse_key("Escape")).blur);
  // With composing text set, Escape no longer asks for blur as it did one line earlier, and the
  // Enter that follows does not submit.
  doc.ime(ime::Preedit{vorn::SecretBuffer("ka"), std::nullopt});
  EXPECT_FALSE(doc.key(parse_key("Escape")).blur);
  EXPECT_EQ(doc.key(parse_key("Enter")).submit, false);
}

// A single undo goes from "cx\tyz" to "cx": the tab does not join the step of the typed x, while
// the y and z typed after it are undone together with it.
TEST(Keys, TabInCodeIsItsOwnUndoStep) {
  TextEdit doc = rich("c", {Block{model::CodeBlock, 0}});
  run_keys(doc, "'x' Tab 'y' 'z'");
  EXPECT_EQ(doc.text(), "cx\tyz");
  doc.undo();
  EXPECT_EQ(doc.text(), "cx");
}

// The pill covers bytes 2 to 6, and the caret may rest on its edges but not between them. Going
// from 1 to 4 lands on 6, and going back from 6 to 3 lands on 2. Right from 2 then reaches 6 in
// one press, although 3 would be the next byte.
TEST(Keys, PillsAreSteppedOver) {
  TextEdit doc = TextEdit::from_parts("a @bob b", {{Mark::pill("bob"), 2, 6}}, {});
  doc.set_caret(1);
  doc.set(4, false);
  EXPECT_EQ(doc.caret, 6u);
  doc.set(3, false);
  EXPECT_EQ(doc.caret, 2u);
  run_keys(doc, "Right");
  EXPECT_EQ(doc.caret, 6u);
}

// A layout of fixed visual lines of four bytes each, as the text engine would report.
class FourByteLines : public CaretLayout {
 public:
  // The length must equal that of the document under test, since both overrides clamp or compare
  // against it.
  explicit FourByteLines(uint64_t length) : length_(length) {}
  // Integer division rounds down to the line's start: index 5 gives 4, and its end is 8. With
  // length 10, index 9 has its end cut from 12 to 10. An index on a boundary belongs to the line
  // that starts there.
  uint64_t line_edge(uint64_t index, bool end) const override {
    uint64_t start = index / 4 * 4;
    return end ? std::min(start + 4, length_) : start;
  }
  // Up from the first line answers 0, while down past the text answers nothing and leaves the
  // choice to the caller. With length 10, index 6 moves to 10, but 9 would reach 13 and gives
  // nullopt.
  std::optional<uint64_t> move_line(uint64_t index, bool down) const override {
    if (!down) return index < 4 ? 0 : index - 4;
    if (index + 4 > length_) return std::nullopt;
    return index + 4;
  }

 private:
  uint64_t length_;
};

// Control (the primary modifier, `cmd` here) moves and deletes by word as in Linux text fields;
// Home and End keep to the line, and Control takes them to the ends of the text.
TEST(Keys, WordAndLineKeys) {
  struct Case {
    const char* script;
    uint64_t anchor, caret;  // where the caret starts (anchor and caret) ...
    const char* text;
    std::pair<uint64_t, uint64_t> selection;  // ... and the selection after the keys
  };
  const char* const two_lines = "one two\nthree four";  // the second line runs from 8 to 18
  // Leftward word moves stop at a word's start, rightward ones at its end: from 7 to 4, but from 0
  // to 3. The second cmd+Backspace removes "one " and stops at the start of the text, so the line
  // feed survives. Two cmd+shift+Right from 8 pass 13 and reach 18 with the anchor still at 8.
  const std::vector<Case> cases = {
      {"cmd+Left", 7, 7, two_lines, {4, 4}},
      {"cmd+Left cmd+Left", 7, 7, two_lines, {0, 0}},
      {"cmd+Right", 0, 0, two_lines, {3, 3}},
      {"cmd+shift+Left", 7, 7, two_lines, {7, 4}},
      {"cmd+shift+Right cmd+shift+Right", 8, 8, two_lines, {8, 18}},
      {"alt+Left", 18, 18, two_lines, {14, 14}},
      {"cmd+Backspace", 7, 7, "one \nthree four", {4, 4}},
      {"cmd+Backspace cmd+Backspace", 7, 7, "\nthree four", {0, 0}},
      {"alt+Backspace", 18, 18, "one two\nthree ", {14, 14}},
      {"cmd+Delete", 0, 0, " two\nthree four", {0, 0}},
      {"alt+Delete", 8, 8, "one two\n four", {8, 8}},
      {"Home", 12, 12, two_lines, {8, 8}},
      {"End", 2, 2, two_lines, {7, 7}},
      {"shift+Home", 12, 12, two_lines, {12, 8}},
      {"Home shift+End", 12, 12, two_lines, {8, 18}},
      {"cmd+Home", 12, 12, two_lines, {0, 0}},
      {"cmd+shift+End", 2, 2, two_lines, {2, 18}},
      {"Home", 2, 5, two_lines, {0, 0}},  // a selection collapses to its line's start
  };
  for (const Case& c : cases) {
    // A fresh document for each row, because several scripts delete text and would shift the
    // offsets of the rows after them.
    TextEdit doc = rich(two_lines);
    doc.set_selection(c.anchor, c.caret);
    run_keys(doc, c.script);
    EXPECT_EQ(doc.text(), c.text) << c.script << " from " << c.caret;
    EXPECT_EQ(std::make_pair(doc.anchor, doc.caret), c.selection) << c.script << " from " << c.caret;
  }
}

TEST(Keys, VerticalMovesUseTheLayout) {
  TextEdit doc = rich("abcdefghij");
  FourByteLines layout(10);
  doc.set_caret(5);
  // The layout goes in with each key event. Caret 5 moves up by four bytes to 1, although the text
  // has no line feed.
  doc.key(parse_key("Up"), &layout);
  EXPECT_EQ(doc.caret, 1u);
  doc.key(parse_key("Up"), &layout);  // first line: goes to 0
  EXPECT_EQ(doc.caret, 0u);
  // Shift keeps the anchor at 0 while the caret goes down to 4.
  doc.key(parse_key("shift+Down"), &layout);
  EXPECT_EQ(std::make_pair(doc.anchor, doc.caret), edit_test::pos(0, 4));
  doc.set_caret(9);
  // From 9 the layout answers nullopt, and the editor turns that into the end of the text, 10.
  doc.key(parse_key("Down"), &layout);  // last line: goes to the end
  EXPECT_EQ(doc.caret, 10u);
  // Home and End keep to the visual line the caret is on.
  doc.set_caret(5);
  // Caret 5 lies on the visual line from 4 to 8, so End stops at 8 and not at the text's end.
  doc.key(parse_key("End"), &layout);
  EXPECT_EQ(doc.caret, 8u);
  doc.set_caret(6);
  doc.key(parse_key("shift+Home"), &layout);
  EXPECT_EQ(std::make_pair(doc.anchor, doc.caret), edit_test::pos(6, 4));
}

TEST(Keys, InputMethod) {
  TextEdit doc = rich("ab");
  doc.ime(ime::Preedit{vorn::SecretBuffer("x"), std::nullopt});
  // The composing text shows up in display() at the caret, after "ab".
  EXPECT_EQ(doc.display().text.view(), "abx");
  // The commit takes the place of the composing "x" instead of following it, and clears the
  // preedit. The committed character is three bytes long.
  doc.ime(ime::Commit{vorn::SecretBuffer("\xe4\xbd\xa0")});
  EXPECT_EQ(doc.text(), "ab\xe4\xbd\xa0");
  EXPECT_FALSE(doc.preedit.has_value());

  TextEdit secure("pw");
  secure.set_secure(true);
  // A secure document drops input-method commits, so the text stays as it was.
  secure.ime(ime::Commit{vorn::SecretBuffer("x")});
  EXPECT_EQ(secure.text(), "pw");
}

}  // namespace
