// The shared fix pieces and the toast, in both palettes and both languages, and the two build
// flags across the two windows' views.
#include "wrenly-app/src/home_view.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorn-motion/src/transition.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/cx.h"
#include "wrenly-app/src/app.h"
#include "wrenly-app/src/declare.h"
#include "wrenly-app/src/quick_view.h"
#include "wrenly-app/tests/kit_reading.h"

namespace wrenly_app::home_view {
namespace {

using kit_reading::shape_of;
using kit_reading::style_of;
using layout_engine::Dim;

// Reads direct children only: a text child gives its content, any other its role in angle
// brackets, such as "<image>".
std::vector<std::string> texts(const El& row) {
  std::vector<std::string> out;
  for (const El& child : row.children_) out.push_back(child.text ? child.text->content : "<" + std::string(child.role) + ">");
  return out;
}

// Runs of white space become one plain space and the ends are trimmed, so text made of nothing
// else becomes empty. The rows include the ideographic space, the no-break space and the line
// separator, which an ASCII test would miss.
TEST(FixPieces, FlatFoldsEveryUnicodeWhiteSpace) {
  struct Case {
    std::string text, want;
  };
  const Case cases[] = {
      {"  Leading spaces,\n\nblank line\tand tab  ", "Leading spaces, blank line and tab"},
      {"\u3000\u3000", ""},
      {" \t\n", ""},
      {"", ""},
      {"寫\u3000\u3000得\u00a0好\u2028ok", "寫 得 好 ok"},
      {"one", "one"},
  };
  for (const Case& k : cases) EXPECT_EQ(flat(k.text), k.want) << k.text;
}

// why() gives one line or none. It takes the look's own language first and the other when that one
// is blank, and ideographic spaces count as blank.
TEST(FixPieces, ReasonLinesFallBackAcrossLanguages) {
  struct Case {
    store::Fix fix;
    bool zh;
    std::string want;  // empty: no line at all
  };
  const Case cases[] = {
      {{"a", "b", "", " \t"}, false, ""},
      {{"a", "b", "\u3000", "\n"}, true, ""},
      {{"a", "b", "", "Say it once."}, true, "Say it once."},      // Cantonese falls back to English
      {{"a", "b", "講一次就夠。", ""}, false, "講一次就夠。"},    // and English to Cantonese
      {{"a", "b", "\u3000\u3000", "Say it once."}, true, "Say it once."},
      {{"a", "b", "講一次就夠。", " Say it once. "}, false, " Say it once. "},  // shown as stored
      {{"a", "b", "講一次就夠。", "Say it once."}, true, "講一次就夠。"},
  };
  for (const bool dark : {false, true}) {
    for (const Case& k : cases) {
      const Look look{dark, k.zh};
      const std::vector<El> line = why(look, k.fix);
      if (k.want.empty()) {
        EXPECT_TRUE(line.empty()) << k.fix.zh << "|" << k.fix.en;
        // With no line there is no first element for the checks below to read.
        continue;
      }
      ASSERT_EQ(line.size(), 1u);
      EXPECT_EQ(line[0].text->content, k.want);
      EXPECT_EQ(line[0].text->font.size, 13.5f);
      EXPECT_EQ(line[0].text->font.weight, 470);
      EXPECT_EQ(line[0].text->font.line_height, 21);
      EXPECT_TRUE(line[0].text->wrap);
      EXPECT_EQ(line[0].text->color, ui::pal(look).muted);
    }
  }
}

// An untranslated check shows its scores, and a single number when they are equal: 72 and 72 give
// "72", 61 and 88 give "61 → 88". A translated check shows the two languages and ignores the
// scores.
TEST(FixPieces, ScoreChipsPairsAndMarkedText) {
  struct Case {
    uint8_t from, to;
    bool translated, zh;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {72, 72, false, false, {"72"}},
      {61, 88, false, true, {"61", "→", "88"}},
      {72, 72, true, false, {"ZH", "→", "EN"}},
      {10, 90, true, true, {"中", "→", "英"}},
  };
  for (const bool dark : {false, true}) {
    for (const Case& k : cases) {
      const Look look{dark, k.zh};
      const ui::Palette p = ui::pal(look);
      store::Check check;
      check.from = k.from;
      check.to = k.to;
      check.translated = k.translated;
      const El chip = score_chip(look, check);
      EXPECT_EQ(texts(chip), k.want);
      EXPECT_EQ(chip.visual.fill, p.fill);
      // The last part carries the accent in each case: the new score, the target language or the
      // lone number.
      const El& last = chip.children_.back();
      EXPECT_EQ(last.text->font.family.kind, vorn::text::Family::Kind::Mono);
      EXPECT_EQ(last.text->font.weight, 650);
      EXPECT_EQ(last.text->color, p.accent);
      // In a chip with one part the first child is also the last, already checked as accented, so
      // the faint colour is looked for only in longer chips.
      if (chip.children_.size() > 1) {
        EXPECT_EQ(chip.children_[0].text->color, p.faint);
      }
    }

    const Look look{dark, false};
    const ui::Palette p = ui::pal(look);
    const El row = pair(look, "I am agree", "I agree", 16);
    EXPECT_EQ(texts(row), (std::vector<std::string>{"I am agree", "→", "I agree"}));
    // A long pair may break onto further lines.
    EXPECT_EQ(style_of(row).flex_wrap, layout_engine::FlexWrap::Wrap);
    const auto& strikes = row.children_[0].text->rare->strikes;
    ASSERT_EQ(strikes.size(), 1u);
    EXPECT_EQ(strikes[0].end, 10u);
    EXPECT_EQ(strikes[0].color, (ui::Color{p.red.r, p.red.g, p.red.b, 0.7f}));
    EXPECT_EQ(row.children_[1].text->font.size, 16 * 0.86f);

    const vorn::text::FontSpec font = ui::sans(17, 440, 27);
    // The two texts differ only in white space, and that must not be marked as a change.
    EXPECT_TRUE(marked(look, "I agree with you.", "I agree\nwith  you.", font).text->spans.empty());
    // Every word of a translation is new: its natural version is marked against itself.
    store::Check translation;
    translation.original = "我今日好忙。";
    translation.result = "I am busy today.";
    translation.translated = true;
    EXPECT_TRUE(marked(look, marked_against(translation), translation.result, font).text->spans.empty());
    // The same texts with the flag off are compared with the Chinese original, so the marks come
    // back.
    translation.translated = false;
    EXPECT_FALSE(marked(look, marked_against(translation), translation.result, font).text->spans.empty());
    // The result is folded before it is shown: the double space and the blank line each become one
    // space, and the marks apply to that folded text.
    const El changed = marked(look, "I am agree.", "I  agree\n\nwith you.", font);
    EXPECT_EQ(changed.text->content, "I agree with you.");
    EXPECT_EQ(changed.text->color, p.ink);
    EXPECT_EQ(changed.text->font.line_height, 27);
    // Without this the loop below could pass by running zero times.
    ASSERT_FALSE(changed.text->spans.empty());
    for (const auto& span : changed.text->spans) {
      EXPECT_EQ(span.weight, 560);
      EXPECT_EQ(span.color, p.accent);
      // The highlight is stronger in the dark palette, 0.16 against 0.09.
      EXPECT_EQ(span.highlight->a, dark ? 0.16f : 0.09f);
      EXPECT_EQ(span.highlight_pad, 2);
    }
  }
}

TEST(Toast, APillThePointerPassesThrough) {
  App app;
  // With no toast set in the application there is no element at all.
  EXPECT_FALSE(toast(Look{}, app));
  app.toast = Toast{"Learned", std::nullopt};
  for (const bool dark : {false, true}) {
    const Look look{dark, false};
    const ui::Palette p = ui::pal(look);
    const std::optional<El> band = toast(look, app);
    ASSERT_TRUE(band);
    EXPECT_EQ(band->key_, "toast-at");
    // The band spans the full width of the window, so it has to be inert or it would take clicks
    // meant for what lies beneath.
    EXPECT_TRUE(band->rare->inert);
    const layout_engine::Style at = style_of(*band);
    EXPECT_EQ(at.inset.left, Dim::points(0));
    EXPECT_EQ(at.inset.right, Dim::points(0));
    EXPECT_EQ(at.inset.bottom, Dim::points(26));
    // With the top left automatic, the band sits 26 points above the bottom edge and is not
    // stretched over the full height.
    EXPECT_EQ(at.inset.top, Dim::auto_());

    ASSERT_EQ(band->children_.size(), 1u);
    const El& pill = band->children_[0];
    EXPECT_EQ(pill.key_, "toast");
    EXPECT_EQ(style_of(pill).height, Dim::points(34));
    // The pill reverses the palette, ink as its ground, so the icon and words on it are drawn in
    // the paper colour.
    EXPECT_EQ(pill.visual.fill, p.ink);
    ASSERT_TRUE(pill.rare->transition_);
    const vorn_motion::transition::Transition& t = *pill.rare->transition_;
    EXPECT_EQ(t.enter_spring, (vorn_motion::spring::Spring{0.3f, 0}));
    EXPECT_EQ(t.exit_spring, (vorn_motion::spring::Spring{0.24f, 0}));
    // Entering and leaving are plain fades: opacity starts or ends at 0 while scale, offset and
    // blur stay neutral.
    for (const auto& e : {t.enter, t.exit}) {
      EXPECT_EQ(e.opacity, 0);
      EXPECT_EQ(e.scale, 1);
      EXPECT_EQ(e.anchor, (vorn_motion::value::Vec2{0.5f, 0.5f}));
      EXPECT_EQ(e.offset, (vorn_motion::value::Vec2{}));
      EXPECT_EQ(e.blur, 0);
    }
    EXPECT_TRUE(t.inert_on_exit);
    EXPECT_EQ(texts(pill), (std::vector<std::string>{"<image>", "Learned"}));
    EXPECT_EQ(style_of(pill.children_[0]).width, Dim::points(14));
    // std::get throws if the first drawing step is not a stroke, which fails the test as well.
    EXPECT_EQ(std::get<vorn::shape::Stroke>(shape_of(pill.children_[0]).ops[0]).color, p.paper);
    EXPECT_EQ(pill.children_[1].text->color, p.paper);
  }
}

// Both windows build on one thread, each in its own look: a light English main window built
// between two builds of a dark Cantonese card takes nothing from it, nor gives it anything.
TEST(Looks, EachWindowBuildsInItsOwn) {
  quick::Quick card;
  // The card takes its language from its own flag, not from the settings of the main window.
  card.chinese = true;
  vorn::runtime::cx::Cx dark_system;
  dark_system.dark = true;
  App app;
  // The fixed light theme has to win over a system that reports dark.
  app.theme = Theme::Light;
  app.store.settings.language = "en";
  const Look dark_zh{true, true}, light_en{false, false};
  // The second round builds the card right after the main window, where a look left over from that
  // build would show.
  for (int round = 0; round < 2; ++round) {
    const El quick_root = quick::view(card, dark_system);
    EXPECT_EQ(quick_root.children_[0].visual.fill, ui::pal(dark_zh).card) << round;
    const El main_root = wrenly_app::view(app, dark_system);
    EXPECT_EQ(main_root.visual.fill, ui::pal(light_en).paper) << round;
  }

  // With the theme set to follow the system, the dark flag decides; the language still comes from
  // the stored setting.
  app.theme = Theme::System;
  app.store.settings.language = "zh";
  const Look settled = main_look(app, dark_system);
  EXPECT_TRUE(settled.dark && settled.zh);
}

}  // namespace
}  // namespace wrenly_app::home_view
