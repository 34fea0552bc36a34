// The styled-text and text-input constructors and the text input's own copy of its document.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/el/playground_controls.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/el/tx.h"

namespace vorn::el {
namespace {

using text::span::Span;

// Differs from the white that text elements start with, so a colour set on purpose can be told
// from the default.
const color::Color kConstructorRed{1, 0, 0, 1};

Span span(uint32_t start, uint32_t end, std::optional<color::Color> color = std::nullopt) {
  Span s;
  s.start = start;
  s.end = end;
  s.color = color;
  return s;
}

// Reduces spans to their start and end, so expected lists state where spans begin and stop and
// leave colours uncompared.
std::vector<std::pair<uint32_t, uint32_t>> ranges(const std::vector<Span>& spans) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const Span& s : spans) out.emplace_back(s.start, s.end);
  return out;
}

// Spans that are already in order and apart are kept as they are, and others are rewritten into
// ordered pieces. For 0..4 followed by 2..6, the shared stretch 2..4 goes to the later span, which
// leaves 0..2 and 2..6. An empty span survives when it is last or alone, but is dropped when it
// comes first and triggers the rewrite.
TEST(Rich, FlattensOnlySpansThatOverlapOrRunOutOfOrder) {
  using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;
  struct Case {
    const char* name;
    std::vector<Span> spans;
    Ranges want;
  };
  const std::vector<Case> cases{
      {"overlapping: the later span wins where both cover", {span(0, 4), span(2, 6, kConstructorRed)}, {{0, 2}, {2, 6}}},
      {"touching: used as given", {span(0, 4), span(4, 6)}, {{0, 4}, {4, 6}}},
      {"one span: used as given, even empty", {span(3, 3)}, {{3, 3}}},
      {"empty last span: not examined", {span(0, 2), span(5, 5)}, {{0, 2}, {5, 5}}},
      {"empty first span: flattened away", {span(1, 1), span(2, 4)}, {{2, 4}}},
      {"out of order", {span(4, 6), span(0, 2)}, {{0, 2}, {4, 6}}},
      {"none", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const El e = rich("abcdef", c.spans);
    EXPECT_STREQ(e.role, "text");
    // Stops the case here if there is no text record, because the next lines dereference it.
    ASSERT_TRUE(e.text);
    EXPECT_EQ(e.text->content, "abcdef");
    EXPECT_TRUE(e.text->wrap);
    EXPECT_EQ(ranges(e.text->spans), c.want);
  }
}

text::FontSpec mono_font() {
  text::FontSpec font;
  font.family.kind = text::Family::Kind::Mono;
  font.size = 15;
  font.weight = 600;
  return font;
}

// Pins the state a text input has before any builder call changes it: document text, font,
// colours, empty handlers and cleared flags.
TEST(TextInput, StartsFromTheDocumentWithDefaultInputSettings) {
  const edit::TextEdit doc("one\ntwo");
  const El e = text_input(doc, mono_font());

  EXPECT_STREQ(e.role, "textbox");
  EXPECT_FALSE(e.rare->a11y.secure);
  ASSERT_TRUE(e.text);
  EXPECT_EQ(e.text->content, "one\ntwo");
  EXPECT_TRUE(e.text->wrap);
  EXPECT_FALSE(e.text->secure || e.text->conceal_glyphs);
  EXPECT_EQ(e.text->font.family.kind, text::Family::Kind::Mono);
  EXPECT_EQ(e.text->font.size, 15);
  EXPECT_EQ(e.text->font.weight, 600);

  ASSERT_TRUE(e.rare->input);
  const InputSpec& in = *e.rare->input;
  EXPECT_EQ(in.edit.text(), "one\ntwo");
  EXPECT_EQ(in.edit.line_mode, 2);  // multi-line until `single_line`
  EXPECT_EQ(in.placeholder, "");
  EXPECT_TRUE(in.extra_spans.empty());
  // Compared with a default-constructed style instead of a literal, so the test follows a change
  // of that default.
  EXPECT_EQ(in.rich_style.link_color, edit::model::RichStyle{}.link_color);
  EXPECT_EQ(in.placeholder_color, (color::Color{1, 1, 1, 0.4f}));
  EXPECT_EQ(in.caret_color, (color::Color{1, 1, 1, 1}));
  EXPECT_EQ(in.selection_color, (color::Color{1, 1, 1, 0.2f}));
  EXPECT_FALSE(in.edit_accessor || in.submit || in.input_key || in.pill_chip || in.pill_image);
  EXPECT_FALSE(in.on_change || in.paste);
  // The empty braces value-initialise the array, so all four flags have to be zero.
  EXPECT_EQ(in.flags, (std::array<uint8_t, 4>{}));
  EXPECT_FALSE(in.option);

  // Plain text elements stay without an input description.
  EXPECT_FALSE(text("one").rare->input);
}

TEST(TextInput, ShowsTheDisplayTextOfItsOwnCopy) {
  struct Case {
    const char* name;
    edit::TextEdit doc;
    std::string want;
  };
  edit::TextEdit composing("abc");
  composing.set_caret(1);
  // The uncommitted composition sits at caret 1, between "a" and "bc", so the element shows
  // "axybc".
  composing.preedit = edit::Preedit{SecretBuffer("xy"), std::nullopt};
  edit::TextEdit secret("hunter2");
  secret.set_secure(true);
  edit::TextEdit empty_secret("");
  empty_secret.set_secure(true);
  edit::TextEdit revealed("hunter2");
  revealed.set_secure(true);
  revealed.revealed = true;
  // The mask has twelve bullets although "hunter2" has seven characters, so the shown text does
  // not give away the length. An empty secret is the exception and shows nothing.
  std::string mask;
  for (int i = 0; i < 12; ++i) mask += "\u2022";

  const std::vector<Case> cases{
      {"composition spliced in at the caret", composing, "axybc"},
      {"secure: the fixed mask of a multi-line input", secret, mask},
      {"secure and empty", empty_secret, ""},
      {"secure and revealed", revealed, "hunter2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const El e = text_input(c.doc, {});
    EXPECT_EQ(e.text->content, c.want);
    // The expected flags follow the document's secure setting and not its revealed state. The
    // revealed row shows its clear text and still has to report itself as secure to accessibility
    // and to the text record.
    const bool secure = c.doc.secure();
    EXPECT_EQ(e.rare->a11y.secure, secure);
    EXPECT_EQ(e.text->secure, secure);
    EXPECT_EQ(e.text->conceal_glyphs, secure);
    EXPECT_TRUE(e.text->wrap);
  }
}

// The copy takes over text, focus and history, but gets its own line mode, hold state and blocks.
// The document is given unusual values for these first, so a plain member-by-member copy would
// fail.
TEST(TextInput, CopiesTheDocumentSharingOnlyItsHistory) {
  edit::TextEdit doc("ab\ncd");
  doc.blocks.clear();  // broken on purpose: the copy gets one block per line back
  doc.focused = true;
  doc.line_mode = 1;
  doc.active_group = {edit::history::ActiveGroup::State::OpenWithoutBase, std::nullopt};

  const El e = text_input(doc, {});
  // This reference points into the element's own record, so it is valid only while that record
  // lives.
  const edit::TextEdit& copy = e.rare->input->edit;
  EXPECT_TRUE(copy.matches_history(doc.weak_history()));
  EXPECT_FALSE(copy.active_group.open());  // hold state back to normal
  EXPECT_EQ(copy.line_mode, 2);
  EXPECT_TRUE(copy.focused);
  // The text "ab\ncd" has two lines, hence two rebuilt blocks.
  EXPECT_EQ(copy.blocks.size(), 2u);
  EXPECT_TRUE(doc.blocks.empty());  // the caller's document is read only

  // Edits the original after the copy was taken. Sharing the history must not let this reach the
  // copy's text or the text already shown.
  doc.replace_text("changed");
  EXPECT_EQ(copy.text(), "ab\ncd");
  EXPECT_EQ(e.text->content, "ab\ncd");
}

TEST(TextInput, CopiedElementsEditTheirOwnDocument) {
  El a = text_input(edit::TextEdit("draft"), {});
  El b = a;  // the node's copy
  // deref_mut gives b a record of its own before the write. Writing through a shared record would
  // change the draft of a as well.
  b.rare.deref_mut().input->edit.insert("!");
  EXPECT_EQ(a.rare->input->edit.text(), "draft");
  EXPECT_EQ(b.rare->input->edit.text(), "draft!");

  // The text record stays shared until written, and colour keeps the element an input.
  EXPECT_TRUE(a.text.same(b.text));
  // The builder consumes the element and returns it, so the result has to be assigned back.
  // Setting a colour is a write to the text record, which is the point where a and b stop sharing
  // it.
  b = std::move(b).color(kConstructorRed);
  EXPECT_FALSE(a.text.same(b.text));
  EXPECT_EQ(b.text->color, kConstructorRed);
  EXPECT_EQ(a.text->color, (color::Color{1, 1, 1, 1}));
  ASSERT_TRUE(b.rare->input);
  EXPECT_STREQ(b.role, "textbox");
}

TEST(TextInput, ReleasingASecureTextWipesItsContent) {
  // Short enough to sit inside the record itself, so the bytes can be read back after release.
  alignas(text_spec::TextSpec) unsigned char storage[sizeof(text_spec::TextSpec)];
  // Built in place in a local buffer, so that ending the object's life leaves its bytes readable.
  auto* spec = new (storage) text_spec::TextSpec();
  spec->content = "hunter2";
  spec->secure = true;
  // Called by hand because placement new has no matching automatic destruction. This is the step
  // that has to wipe the content.
  spec->~TextSpec();
  // The length is passed explicitly, since a view made from a plain character pointer would end at
  // the first zero byte.
  const std::string_view bytes(reinterpret_cast<const char*>(storage), sizeof(storage));
  EXPECT_EQ(bytes.find("hunter2"), std::string_view::npos);
}

}  // namespace
}  // namespace vorn::el

namespace vorn::playground {
namespace {

// States are built from a model and the controls. The accessor needs nothing from the model, so an
// empty type is enough.
struct Model {};

TEST(PlaygroundFilter, TheFieldEditsTheControlsFilterDocument) {
  Controls controls;
  controls.filter.replace_text("but");
  // Registers filter_document as the way back from the element to the document it edits. The
  // element itself holds a copy.
  const el::El field = el::text_input(controls.filter, {}).on_edit<Controls>(filter_document);
  ASSERT_TRUE(field.rare->input->edit_accessor);
  EXPECT_EQ(field.rare->input->edit.text(), "but");

  Model model;
  states::States states(model, controls);
  // The accessor finds the controls through the states and returns a reference. The address check
  // below proves that it is the live filter, so inserting "ton" after "but" changes the controls
  // directly.
  edit::TextEdit& doc = (*field.rare->input->edit_accessor)(states);
  EXPECT_EQ(&doc, &controls.filter);
  doc.insert("ton");
  EXPECT_EQ(controls.filter.text(), "button");
  EXPECT_EQ(field.rare->input->edit.text(), "but");  // the element keeps the copy it was built with
}

}  // namespace
}  // namespace vorn::playground
