// Text builders on elements and the syncing of a text input's record with its document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn/src/text/edit/text_edit.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/core/pixels/pixels.h"

namespace vorn::el {
namespace {

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;
using edit::model::Mark;
using edit::model::MarkRange;

const color::Color kBuilderRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBuilderBlue{0, 0, 1, 1}, kGray{0.5f, 0.5f, 0.5f, 1};

// Secure mode is turned on after the text is in place, so the document keeps its real characters
// while its display is masked.
edit::TextEdit secret(std::string_view text) {
  edit::TextEdit doc(text);
  doc.set_secure(true);
  return doc;
}

// A builder that finds no text record must leave the element alone instead of creating one, so
// chains can be applied to a group without side effects.
TEST(TextBuilders, LeaveElementsWithoutATextRecordUnchanged) {
  const El before = group();
  El after = group()
                 .font({})
                 .wrap()
                 .max_lines(2)
                 .strike(0, 3)
                 .selectable(true)
                 .single_line()
                 .placeholder("x", kBuilderRed)
                 .sync_input_pills()
                 .sync_input_rich();
  EXPECT_FALSE(after.text || after.rare->input || after.handlers.present());
  EXPECT_EQ(after.style.to_style().min_width, before.style.to_style().min_width);
  // Elision still lets the box shrink: that part applies with or without text.
  after = std::move(after).truncate();
  EXPECT_FALSE(after.text);
  EXPECT_EQ(after.style.to_style().flex_shrink, 1.0f);
  EXPECT_EQ(after.style.to_style().min_width, layout_engine::Dim::points(0));
}

TEST(TextBuilders, ElideAndLineLimitsOnTextButNotOnInputs) {
  El t = text("long label").wrap().max_lines(3);
  EXPECT_TRUE(t.text->wrap);
  EXPECT_EQ(t.text->max_lines, 3u);
  // Set by hand so that elide has something to clear: it also turns off wrapping and removes the
  // line limit, since these ways of fitting text exclude each other.
  t.text_mut().fade_out = true;
  t.text_mut().conceal_glyphs = true;
  t = std::move(t).elide(2);
  EXPECT_FALSE(t.text->wrap || t.text->fade_out || t.text->conceal_glyphs);
  EXPECT_EQ(t.text->max_lines, 0u);
  EXPECT_TRUE(t.text->elide);
  EXPECT_EQ(t.text->elide_mode, 2);
  EXPECT_EQ(t.style.to_style().flex_shrink, 1.0f);
  EXPECT_EQ(t.style.to_style().min_width, layout_engine::Dim::points(0));
  // The later call wins: a line limit turns wrapping back on and eliding off.
  t = std::move(t).max_lines(1);
  EXPECT_TRUE(t.text->wrap);
  EXPECT_FALSE(t.text->elide);

  El input = text_input(edit::TextEdit("typed"), {});
  const auto style_before = input.style.to_style().min_width;
  // An input keeps its own layout, so both calls leave wrapping, line limit and minimum width as
  // they were.
  input = std::move(input).truncate().max_lines(4);
  EXPECT_TRUE(input.text->wrap);
  EXPECT_FALSE(input.text->elide);
  EXPECT_EQ(input.text->max_lines, 0u);
  EXPECT_EQ(input.style.to_style().min_width, style_before);
}

TEST(TextBuilders, StrikeNeedsANonEmptyRange) {
  // The range 2-2 is empty and 3-1 runs backwards, so neither is stored. The other two keep the
  // order of the calls, and a strike without a colour holds nullopt.
  const El e = text("struck").strike(2, 2).strike(3, 1).strike(0, 6, kBuilderRed).strike(1, 2);
  ASSERT_EQ(e.text->rare->strikes.size(), 2u);
  EXPECT_EQ(e.text->rare->strikes[0], (text::span::Strike{0, 6, kBuilderRed}));
  EXPECT_EQ(e.text->rare->strikes[1], (text::span::Strike{1, 2, std::nullopt}));
}

TEST(TextBuilders, SelectableTakesTheIBeamUnlessACursorWasChosen) {
  // One element and the expected outcome of selectable(true); a want_cursor of nullopt means that
  // no cursor was set at all.
  struct Row {
    const char* name;
    El el;
    bool want_selectable;
    std::optional<uint8_t> want_cursor;
  };
  El secure_text = text("hunter2");
  secure_text.text_mut().secure = true;
  // A pointing hand alone counts as the caller's choice. Together with a link it gives way to the
  // text cursor, so this element gets one over bytes 4 to 8, the word "docs".
  El linked = text("see docs").cursor({Cursor::kPointingHand, {}});
  text::span::Link link;
  link.url = "https://example.com";
  link.start = 4;
  link.end = 8;
  link.kind = "link";
  linked.text_mut().rare.deref_mut().links = {link};
  std::vector<Row> rows;
  rows.push_back({"plain text", text("copy me"), true, Cursor::kText});
  // An explicit default cursor is still a choice: the arrow has to be told apart from no cursor.
  rows.push_back({"own arrow stays", text("copy me").cursor({}), true, Cursor::kArrow});
  rows.push_back({"pointing hand without links stays", text("go").cursor({Cursor::kPointingHand, {}}), true,
                  Cursor::kPointingHand});
  rows.push_back({"pointing hand over links gives way", std::move(linked), true, Cursor::kText});
  rows.push_back({"secure text: unchanged", std::move(secure_text), false, std::nullopt});
  rows.push_back({"text input: unchanged", text_input(edit::TextEdit("typed"), {}), false, std::nullopt});
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    const El e = std::move(row.el).selectable(true);
    EXPECT_EQ(e.text->selectable, row.want_selectable);
    const auto& cursor = e.handlers->cursor;
    // Only the kind is compared, and a missing cursor becomes nullopt so that both outcomes fit
    // one check.
    EXPECT_EQ(cursor ? std::optional<uint8_t>(cursor->kind) : std::nullopt, row.want_cursor);
  }
  const El off = text("x").selectable(true).selectable(false);
  EXPECT_FALSE(off.text->selectable);
}

TEST(TextBuilders, ColorMarksTheTextColourAsSet) {
  const El e = text("tinted").color(kBuilderRed);
  EXPECT_EQ(e.text->color, kBuilderRed);
  EXPECT_TRUE(e.text->color_set);
  EXPECT_FALSE(text("plain").text->color_set);
}

TEST(TextBuilders, SingleLineAndPlaceholderOnInputs) {
  // The second letter takes two bytes in UTF-8, so the text has five characters but six bytes. The
  // five bullets expected below show that masking counts characters.
  El e = text_input(secret("h\u00E9llo"), {}).single_line().placeholder("Password", kGray);
  EXPECT_EQ(e.rare->input->flags[1], 1);
  EXPECT_EQ(e.rare->input->flags[2], 1);
  EXPECT_EQ(e.rare->input->edit.line_mode, 1);
  EXPECT_EQ(e.rare->input->placeholder, "Password");
  EXPECT_EQ(e.rare->input->placeholder_color, kGray);
  EXPECT_FALSE(e.text->wrap || e.text->conceal_glyphs || e.text->key_valid);
  EXPECT_EQ(e.text->content, "\u2022\u2022\u2022\u2022\u2022") << "one bullet per character, not the mask";

  const El plain = text_input(edit::TextEdit("visible"), {}).single_line();
  EXPECT_EQ(plain.text->content, "visible");
  // An ordinary label has no input record, so the placeholder has nowhere to go and the content
  // stays.
  const El label = text("label").single_line().placeholder("x", kGray);
  EXPECT_FALSE(label.rare->input);
  EXPECT_TRUE(label.text->wrap == false && label.text->content == "label");
}

TEST(TextBuilders, FontOnAnInputRestylesItsBoldRuns) {
  // The mark covers bytes 0 to 4, the word "bold", and becomes one span in the display.
  const edit::TextEdit doc = edit::TextEdit::from_parts("bold text", {{Mark::strong(), 0, 4}}, {});
  text::FontSpec regular;
  regular.weight = 400;
  El e = text_input(doc, regular);
  ASSERT_EQ(e.text->spans.size(), 1u);
  EXPECT_EQ(e.text->spans[0].weight, 650.0f);
  text::FontSpec heavy;
  heavy.weight = 700;
  // The weight of a bold run is derived from the base font: 650 over 400, but 900 over 700.
  // Changing the font must therefore rebuild the spans, or the run would keep 650 and look lighter
  // than the text around it.
  e = std::move(e).font(heavy);
  EXPECT_EQ(e.text->font.weight, 700);
  EXPECT_EQ(e.text->spans[0].weight, 900.0f);
}

// "aaa bb cc ddd ee ff" with an underline, a link, two pills and a strike, a bullet line, and
// "XY" being composed at byte 7: display "aaa bb XYcc ddd ee ff", two bytes longer after 7.
edit::TextEdit marked_document() {
  // Ranges are byte offsets into the document without the composed text: "bb" is 4 to 6, "ddd" 10
  // to 13, "ee" 14 to 16 and "ff" 17 to 19.
  std::vector<MarkRange> marks{
      {Mark::underline(), 0, 3},
      {Mark::link("https://example.com"), 4, 6},
      {{edit::model::MarkKind::Pill, "p1"}, 10, 13},
      {Mark::strike(), 14, 16},
      {{edit::model::MarkKind::Pill, "p2"}, 17, 19},
  };
  edit::TextEdit doc = edit::TextEdit::from_parts("aaa bb cc ddd ee ff", marks, {{edit::model::Bullet, 1}});
  // The caret decides where the composed text appears, so it is placed at the start of "cc" before
  // the composition is attached.
  doc.set_caret(7);
  doc.preedit = edit::Preedit{SecretBuffer("XY"), std::nullopt};
  return doc;
}

TEST(InputSync, MarksPillsAndExtraSpansFollowTheComposition) {
  El e = text_input(marked_document(), {});
  ASSERT_EQ(e.text->content, "aaa bb XYcc ddd ee ff");
  // The callback answers only for "p1". The other pill gets nullopt and falls back to the ordinary
  // look, so both paths run in one test.
  e.rare.deref_mut().input->pill_chip = make_callback<std::optional<text::span::PillChip>(std::string_view)>(
      [](std::string_view label) -> std::optional<text::span::PillChip> {
        if (label != "p1") return std::nullopt;
        text::span::PillChip chip;
        chip.bare = std::pair{12.0f, 0.0f};
        chip.text_color = kBuilderRed;
        return chip;
      });
  // An empty picture is enough, because the check below compares the pointer and not the pixels.
  auto picture = std::make_shared<const pixels::Pixels>();
  e.rare.deref_mut().input->pill_image = make_callback<std::shared_ptr<const pixels::Pixels>(std::string_view)>(
      [picture](std::string_view) { return picture; });
  text::span::Span green;
  // Extra spans use document offsets like the marks. This one starts exactly at the caret and must
  // still move, from 7-9 to 9-11, so that it stays on "cc" and does not colour the composed text.
  green.start = 7;  // "cc" in the document
  green.end = 9;
  green.color = kGreen;
  e.rare.deref_mut().input->extra_spans = {green};
  e.text_mut().rare.deref_mut().pill_color = std::optional<color::Color>(kBuilderBlue);
  // The callbacks, the extra span and the pill colour were set after text_input built the display,
  // so it has to be synced again before they can show.
  e = std::move(e).sync_input_pills().color(kGray);  // colour syncs the rich display again

  const text_spec::TextSpec& spec = *e.text;
  ASSERT_EQ(spec.rare->pills.size(), 2u);
  // Both pills lie after byte 7 and move by the two composed bytes: 10-13 becomes 12-15, and 17-19
  // becomes 19-21.
  EXPECT_EQ((std::pair{spec.rare->pills[0].start, spec.rare->pills[0].end}), (std::pair{12u, 15u}));
  EXPECT_TRUE(spec.rare->pills[0].bare) << "the chip from the callback";
  EXPECT_EQ((std::pair{spec.rare->pills[1].start, spec.rare->pills[1].end}), (std::pair{19u, 21u}));
  EXPECT_FALSE(spec.rare->pills[1].bare);
  EXPECT_EQ(spec.rare->pills[1].image, picture) << "the picture from the image callback";

  const edit::model::RichStyle style;
  // The link's underline uses the link colour with its own alpha of 0.65.
  const color::Color link_underline{style.link_color.r, style.link_color.g, style.link_color.b, 0.65f};
  ASSERT_EQ(spec.spans.size(), 5u);
  // Display offsets ordered by start: underline, link, extra span and the two pills. The first two
  // lie before byte 7 and do not move. The strike is missing because it is kept in its own list.
  const Ranges want{{0, 3}, {4, 6}, {9, 11}, {12, 15}, {19, 21}};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ((std::pair{spec.spans[i].start, spec.spans[i].end}), want[i]) << i;
  }
  EXPECT_EQ(spec.spans[0].underline, kGray) << "an all-zero underline takes the text colour";
  EXPECT_EQ(spec.spans[1].color, style.link_color);
  EXPECT_EQ(spec.spans[1].underline, link_underline);
  EXPECT_EQ(spec.spans[2].color, kGreen);
  EXPECT_EQ(spec.spans[3].color, kBuilderRed) << "the chip's own colour";
  EXPECT_EQ(spec.spans[4].color, kBuilderBlue) << "the input's pill colour";

  // The struck "ee" moves from 14-16 to 16-18.
  EXPECT_EQ(spec.rare->strikes, (std::vector<text::span::Strike>{{16, 18, std::nullopt}}));
  ASSERT_EQ(spec.rare->links.size(), 1u);
  EXPECT_EQ(spec.rare->links[0].url, "https://example.com");
  EXPECT_EQ((std::pair{spec.rare->links[0].start, spec.rare->links[0].end}), (std::pair{4u, 6u}));
  EXPECT_EQ(spec.rare->blocks, (std::vector<edit::model::Block>{{edit::model::Bullet, 1}}));
}

TEST(InputSync, PlainAndSecureDocumentsCarryNoStyling) {
  El plain = text_input(edit::TextEdit("just text"), {});
  // A leftover span and pill are planted by hand. The document has no marks, so the sync must
  // clear them and not merely add nothing.
  plain.text_mut().spans = {text::span::Span{}};
  text::span::PillChip chip;
  chip.start = 0;
  chip.end = 4;
  plain.text_mut().rare.deref_mut().pills = {chip};
  plain = std::move(plain).sync_input_pills().sync_input_rich();
  EXPECT_TRUE(plain.text->spans.empty() && plain.text->rare->pills.empty() && plain.text->rare->blocks.empty());

  // Secure entry drops the marks; a secure document never shows pills.
  const El hidden = text_input(secret("p4ss"), {});
  EXPECT_TRUE(hidden.text->rare->pills.empty() && hidden.text->spans.empty());
  // No builder sets this flag here; text_input takes it over from the document.
  EXPECT_TRUE(hidden.text->secure);
}

}  // namespace
}  // namespace vorn::el
