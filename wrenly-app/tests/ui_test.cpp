// The widget kit: colours, captions, buttons, keycaps, the switch, segments, icons and the mark,
// in both palettes.
#include "wrenly-app/src/ui.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sys/font_collection/font_collection.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/text/engine/missing_axes.h"
#include "vorn/src/text/engine/settings.h"
#include "vorn/src/core/handler_states/states.h"
#include "wrenly-app/src/app.h"
#include "wrenly-app/src/fonts.h"
#include "wrenly-app/tests/kit_reading.h"

namespace wrenly_app::ui {
namespace {

using kit_reading::near4;
using kit_reading::shape_of;
using kit_reading::style_of;
using vorn::shape::Point;
using vorn::shape::Stroke;

// Goes through c() on well-formed and broken input. Each channel is read from its own pair of
// characters, so a bad or missing pair gives 0 for that channel alone, and alpha stays 1 whatever
// follows.
TEST(Kit, HexColoursReadAsLinearLight) {
  // Worked for red: 0x2a is 42/255 = 0.1647, and the sRGB curve takes it to ((0.1647 + 0.055) /
  // 1.055)^2.4 = 0.0232. These constants are rounded, hence near4 below rather than equality.
  const Color blue{0.0232f, 0.0704f, 0.6867f, 1};
  const float bd = 0.5089f;  // 0xbd in linear light
  struct Case {
    std::string text;
    Color want;
  };
  // Pairs are counted in bytes, not characters: "é" is two bytes, so after "2a" it fills the green
  // pair exactly and "bd" still lands in blue. The literals are split before "bd" because a \x
  // escape would otherwise swallow those letters as more hex digits.
  const Case cases[] = {
      {"#2a4bd8", blue},
      {"2a4bd8", blue},
      {"##2a4bd8", blue},
      {"#2A4BD8ff", blue},                      // capitals; characters after the sixth ignored
      {"#2a4", {0.0232f, 0, 0, 1}},             // green and blue pairs incomplete
      {"", {0, 0, 0, 1}},                       // opaque black
      {"#", {0, 0, 0, 1}},
      {"#zz4bd8", {0, 0.0704f, 0.6867f, 1}},    // a non-hex pair
      {"#2\xc3\xa9" "bd", {0, 0, 0, 1}},        // pairs cut inside "é", the last pair missing
      {"#2a\xc3\xa9" "bd", {0.0232f, 0, bd, 1}},
      {"#2a4bd\xc3", {0.0232f, 0.0704f, 0, 1}}, // a lead byte with its tail cut off
  };
  for (const Case& k : cases) {
    EXPECT_TRUE(near4(c(k.text), k.want)) << k.text << " -> " << c(k.text).hex();
  }
}

TEST(Kit, PaletteAndCaptions) {
  for (const bool dark : {false, true}) {
    const Look look{dark, false};
    const Palette p = pal(look);
    EXPECT_EQ(p.dark, dark);
    // The light palette's line is its ink colour at a tenth of the opacity, the dark one's is
    // white at the same opacity. Exact equality holds because both sides come out of the same c()
    // conversion.
    const Color want_line = dark ? Color{1, 1, 1, 0.10f} : Color{c("#2b2824").r, c("#2b2824").g, c("#2b2824").b, 0.10f};
    EXPECT_EQ(p.line, want_line) << dark;
    EXPECT_EQ(p.ink, c(dark ? "#f4f1ea" : "#2b2824"));
    EXPECT_EQ(p.fill.a, dark ? 0.10f : 0.06f);

    struct Case {
      std::string text, shown;
      vorn::text::Family::Kind family;
      float size, weight, tracking;
    };
    // A Latin caption is upper-cased and set in the mono family. The Chinese one takes the sans
    // family with a larger size, more weight and less tracking, and its Latin word "app" keeps its
    // lower case.
    const Case cases[] = {
        {"From any app", "FROM ANY APP", vorn::text::Family::Kind::Mono, 10.5f, 500, 1.1f},
        {"喺任何 app", "喺任何 app", vorn::text::Family::Kind::Sans, 11.5f, 560, 0.6f},
    };
    for (const Case& k : cases) {
      const El e = caps(look, k.text);
      // Fatal on failure, since the lines below dereference the text.
      ASSERT_TRUE(e.text);
      EXPECT_EQ(e.text->content, k.shown);
      EXPECT_EQ(e.text->font.family.kind, k.family) << k.text;
      EXPECT_EQ(e.text->font.size, k.size);
      EXPECT_EQ(e.text->font.weight, k.weight);
      EXPECT_EQ(e.text->font.letter_spacing, k.tracking);
      EXPECT_EQ(e.text->font.line_height, 0);
      EXPECT_EQ(e.text->color, p.faint);
    }
  }
}

// Reads the element trees the builders return, without drawing them. The size checks are fatal
// because later lines index into the children.
TEST(Kit, ButtonsKeycapsSwitch) {
  const Color accent = c("#2a4bd8");
  for (const bool dark : {false, true}) {
    const Look look{dark, false};
    const Palette p = pal(look);
    SCOPED_TRACE(dark ? "dark" : "light");

    const El plain = quiet(look, "copy", "Copy");
    const El with_icon = quiet(look, "copy", "Copy", Icon::Copy);
    ASSERT_EQ(plain.children_.size(), 1u);
    ASSERT_EQ(with_icon.children_.size(), 2u);
    EXPECT_STREQ(with_icon.children_[0].role, "image");  // icon first
    EXPECT_EQ(with_icon.children_[1].text->content, "Copy");
    EXPECT_STREQ(plain.role, "button");
    EXPECT_EQ(plain.label_, "Copy");
    EXPECT_EQ(plain.visual.fill, p.fill);
    EXPECT_EQ(plain.visual.hover_color, p.wash);
    EXPECT_EQ(plain.visual.radii[0], 16);
    EXPECT_EQ(plain.handlers->press_scale, 0.97f);
    EXPECT_EQ(plain.handlers->cursor->kind, vorn::el::Cursor::kPointingHand);
    EXPECT_EQ(plain.children_[0].text->color, p.ink);

    // With an empty label help_ stays unset instead of holding an empty string, while label_ is
    // set and empty.
    const El bare = round(look, "back", "", Icon::Back);
    EXPECT_FALSE(bare.rare->help_);
    EXPECT_EQ(bare.label_, "");
    EXPECT_EQ(round(look, "back", "Back", Icon::Back).rare->help_, "Back");
    // An icon button draws in the muted colour unless a fifth argument replaces it, as red does
    // for the trash icon.
    EXPECT_EQ(std::get<Stroke>(shape_of(bare.children_[0]).ops[0]).color, p.muted);
    EXPECT_EQ(std::get<Stroke>(shape_of(round(look, "x", "X", Icon::Trash, p.red).children_[0]).ops[0]).color, p.red);

    // primary() takes no Look, so the same expectations must hold in both passes of the loop.
    const El go = primary("go", "Check", Icon::Check);
    EXPECT_EQ(go.visual.fill, accent);
    ASSERT_EQ(go.visual.cold->shadows.size(), 1u);
    EXPECT_EQ(go.visual.cold->shadows[0], (vorn::el::Shadow{0, 2, 5, 0, {accent.r, accent.g, accent.b, 0.18f}, false}));
    // Hover and press are translucent white and black, which lighten and darken the accent fill.
    EXPECT_EQ(go.visual.hover_color, (Color{1, 1, 1, 0.10f}));
    EXPECT_EQ(go.visual.press_color, (Color{0, 0, 0, 0.14f}));
    EXPECT_EQ(go.children_[1].text->color, (Color{1, 1, 1, 1}));
    EXPECT_EQ(std::get<Stroke>(shape_of(go.children_[0]).ops[0]).color, (Color{1, 1, 1, 1}));

    // A dark keycap takes the fainter wash under muted: fill under faint read at 1.9:1.
    const El cap = keycap(look, "esc", false);
    EXPECT_EQ(cap.visual.fill, dark ? p.wash : p.fill);
    EXPECT_EQ(cap.children_[0].text->color, dark ? p.muted : p.faint);
    // A lit keycap is translucent white in both palettes, with no dark or light branch.
    const El lit = keycap(look, "Alt+Shift+K", true);
    EXPECT_EQ(lit.visual.fill, (Color{1, 1, 1, 0.18f}));
    EXPECT_EQ(lit.children_[0].text->color, (Color{1, 1, 1, 0.92f}));
    // A keycap is only a picture: it must carry no key, focus or handlers.
    EXPECT_FALSE(cap.key_ || cap.focus || cap.handlers.present());

    for (const bool on : {true, false}) {
      const El track = switch_(look, "keep", on);
      EXPECT_STREQ(track.role, "switch");
      EXPECT_EQ(track.rare->a11y.toggled, on ? 1 : 0);
      EXPECT_EQ(track.visual.fill, on ? accent : p.fill);
      // The switch brings no label and no focus of its own, though it does have a handlers record,
      // which the next line dereferences.
      EXPECT_FALSE(track.label_ || track.focus);
      EXPECT_FALSE(track.handlers->press_scale);
      ASSERT_EQ(track.children_.size(), 1u);
      const El& knob = track.children_[0];
      // The knob keeps one key in both states. Only its left inset changes, from 2 to 17, a travel
      // of 15 points.
      EXPECT_EQ(knob.key_, "knob");
      EXPECT_EQ(style_of(knob).inset.left, layout_engine::Dim::points(on ? 17 : 2));
      EXPECT_EQ(style_of(knob).inset.top, layout_engine::Dim::points(2));
      EXPECT_EQ(knob.visual.fill, (Color{1, 1, 1, 1}));
    }
  }
}

TEST(Kit, SegmentsReportEveryPress) {
  std::vector<size_t> picks;
  const auto record = [&picks](App&, size_t i) { picks.push_back(i); };
  for (const bool dark : {false, true}) {
    const Look look{dark, false};
    const Palette p = pal(look);

    // With no options the track is still built, with its key and fill, and the chosen index 0 then
    // points at nothing.
    const El empty = segments(look, "voice", {}, 0, record);
    EXPECT_EQ(empty.key_, "voice");
    EXPECT_TRUE(empty.children_.empty());
    // On the dark palette the chosen chip is lighter than its track, as on the light one.
    EXPECT_EQ(empty.visual.fill, dark ? p.wash : p.fill);

    const El track = segments(look, "lang", {"English", "廣東話", "Auto"}, 1, record);
    ASSERT_EQ(track.children_.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      const El& s = track.children_[i];
      const bool chosen = i == 1;
      // Keys come from the prefix and the index, "lang-0" for the first, not from the caption, so
      // equal captions would still get distinct keys.
      EXPECT_EQ(s.key_, "lang-" + std::to_string(i));
      EXPECT_STREQ(s.role, "radio");
      EXPECT_EQ(s.rare->a11y.toggled, chosen ? 1 : 0);
      // The chosen chip has a fill and no hover colour; the others are the reverse.
      EXPECT_EQ(s.visual.fill, chosen ? (dark ? p.fill : p.card) : Color{});
      EXPECT_EQ(s.visual.hover_color, chosen ? Color{} : p.wash);
      EXPECT_EQ(s.children_[0].text->font.weight, chosen ? 640 : 520);
      EXPECT_EQ(s.children_[0].text->color, chosen ? p.ink : p.muted);
    }
    App app;
    vorn::states::States states(app);
    vorn::el::tx::Tx tx;
    // Without this the second palette's pass would still hold the first one's picks and compare
    // {0, 1, 0, 1}.
    picks.clear();
    (*track.children_[0].handlers->press)(states, tx);
    (*track.children_[1].handlers->press)(states, tx);
    // Segment 1 was already chosen and its press is reported all the same, so a callback has to
    // cope with a repeat of the current choice.
    EXPECT_EQ(picks, (std::vector<size_t>{0, 1}));

    const El theme = segments(look, "theme", {"System", "Light", "Dark"}, 7, record);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(theme.children_[i].key_, "theme-" + std::to_string(i));
      EXPECT_EQ(theme.children_[i].rare->a11y.toggled, 0);  // an index outside the list selects nothing
    }
  }
}

TEST(Kit, IconGeometry) {
  const Color ink{0.1f, 0.2f, 0.3f, 1};
  // Stroke width scales as 1.8 * size / 24, giving 3.6 at 48, but has a floor: at 12 the scaling
  // alone would give 0.9 and 1.3 is expected.
  for (const auto& [size, width] : {std::pair{24.0f, 1.8f}, std::pair{12.0f, 1.3f}, std::pair{48.0f, 3.6f}}) {
    const El back = icon(Icon::Back, ink, size);
    EXPECT_EQ(style_of(back).width, layout_engine::Dim::points(size));
    const auto& stroke = std::get<Stroke>(shape_of(back).ops.at(0));
    EXPECT_FLOAT_EQ(stroke.width, width) << size;
    EXPECT_TRUE(stroke.round);
    // Coordinates scale from a 24-unit grid with no such floor: x = 9 becomes 4.5 at size 12 and
    // 18 at size 48.
    EXPECT_FLOAT_EQ(stroke.points[1].x, 9 * size / 24);
  }

  // Eight points per corner, starting at the top right: r[0] to r[7] turn from (8, 0) to (10, 2),
  // and r[31] ends the top left corner at (2, 0). The last argument scales the result, so (10, 2)
  // becomes (30, 6) at 3.
  const std::vector<Point> r = round_rect(0, 0, 10, 10, 2, 1);
  ASSERT_EQ(r.size(), 32u);
  const auto at = [](Point p, float x, float y) { return std::abs(p.x - x) < 1e-5f && std::abs(p.y - y) < 1e-5f; };
  EXPECT_TRUE(at(r[0], 8, 0));
  EXPECT_TRUE(at(r[7], 10, 2));
  EXPECT_TRUE(at(r[31], 2, 0));
  EXPECT_TRUE(at(round_rect(0, 0, 10, 10, 2, 3)[7], 30, 6));

  // A last argument of 0 still yields one point, the start of the arc. Angles are in turns with y
  // growing downwards, so 0.25 is straight below the centre, at (5, 5 + 2).
  const std::vector<Point> lone = arc(5, 5, 2, 0.25f, 0.75f, 0);
  ASSERT_EQ(lone.size(), 1u);
  EXPECT_TRUE(at(lone[0], 5, 7));

  const vorn::shape::Shape gear = shape_of(icon(Icon::Gear, ink, 24));
  ASSERT_EQ(gear.ops.size(), 2u);
  const auto& cog = std::get<Stroke>(gear.ops[0]);
  EXPECT_EQ(cog.points.size(), 40u);
  EXPECT_TRUE(cog.closed);
  // A sixteenth of a turn back, -22.5 degrees, which puts the first cog point near (18.10, 9.47).
  const float turn = -0.0625f * 2 * std::numbers::pi_v<float>;
  EXPECT_TRUE(at(cog.points[0], 12 + 6.6f * std::cos(turn), 12 + 6.6f * std::sin(turn)));
  EXPECT_EQ(std::get<Stroke>(gear.ops[1]).points.size(), 29u);

  // A new icon has to be added to this list to be covered. std::get throws if an op is not a
  // Stroke, so these icons must consist of strokes alone.
  for (Icon id : {Icon::Pencil, Icon::Lines, Icon::Book, Icon::Copy, Icon::Trash, Icon::Back, Icon::Check, Icon::Undo,
                  Icon::Gear}) {
    const El drawn = icon(id, ink, 17);
    for (const auto& op : shape_of(drawn).ops) {
      // Only the points are held inside the box; the stroke's own width is not counted.
      for (Point p : std::get<Stroke>(op).points) EXPECT_TRUE(p.x >= 0 && p.x <= 17 && p.y >= 0 && p.y <= 17) << int(id);
    }
  }

  for (const bool dark : {false, true}) {
    const Look look{dark, false};
    const Palette p = pal(look);
    const vorn::shape::Shape m = shape_of(mark(look, 44));
    // The third op is covered by this count alone; the others are also checked for kind and
    // colour.
    ASSERT_EQ(m.ops.size(), 4u);
    EXPECT_EQ(std::get<vorn::shape::Fill>(m.ops[0]).color, p.ink);
    EXPECT_EQ(std::get<Stroke>(m.ops[1]).color, p.paper);
    EXPECT_FLOAT_EQ(std::get<Stroke>(m.ops[1]).width, 2.3f * 44 / 24);
    EXPECT_EQ(std::get<vorn::shape::Fill>(m.ops[3]).color, p.accent);
    EXPECT_EQ(std::get<vorn::shape::Fill>(m.ops[3]).points.size(), 29u);
  }
}

// Large numbers ask the compiled-in number face for these axes; a face without one would draw
// the numbers plainer and only a "vorn: " line would say so.
TEST(Kit, TheNumberFaceHasTheAxesItIsAskedFor) {
  const auto blobs = fonts::embedded();
  // The order of the embedded fonts matters here: the number face is expected at index 2.
  ASSERT_EQ(blobs.size(), 3u);
  sys::font_collection::FontCollection collection;
  const auto ids = collection.register_blob(sys::font_collection::font_bytes(std::vector<uint8_t>(blobs[2].begin(), blobs[2].end())));
  ASSERT_FALSE(ids.empty());
  const sys::font_collection::Face* face = collection.best_face(ids[0], 600, false);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->family, "Fraunces");
  const auto settings = vorn::text::parse_variation_settings("'opsz' 144, 'SOFT' 40, 'WONK' 0, 'wght' 600");
  // Checked before the axes, since a string that parsed to nothing would leave nothing to be
  // missing and the last check would prove nothing.
  EXPECT_EQ(settings.size(), 4u);
  EXPECT_TRUE(vorn::text::missing_axes::missing_axes(*face, settings).empty());
}

}  // namespace
}  // namespace wrenly_app::ui
