#include "wrenly-app/src/ui.h"

#include <fmt/format.h>

#include "vorn/src/core/color/srgb.h"
#include "vorn/src/view/el/handler_set.h"

namespace wrenly_app::ui {

namespace {

using layout_engine::AlignKeyword;
using layout_engine::ContentKeyword;
using layout_engine::FlexDirection;
using layout_engine::FlexWrap;
using vorn::text::Family;
using vorn::text::FontSpec;

// The value of one hexadecimal digit byte, or none. Bytes of multi-byte characters are never
// digits, so a pair that starts or ends inside one is simply not a number.
std::optional<int> hex_digit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return std::nullopt;
}

// The byte written by the two characters at `at`; 0 when the pair is missing or not hexadecimal.
int hex_byte(std::string_view digits, size_t at) {
  if (at + 2 > digits.size()) return 0;
  const std::optional<int> high = hex_digit(digits[at]), low = hex_digit(digits[at + 1]);
  return high && low ? *high * 16 + *low : 0;
}

Color with_alpha(Color color, float alpha) {
  color.a = alpha;
  return color;
}

Palette light() {
  const Color ink = c("#2b2824");
  return {ink,           c("#635c52"),          c("#6f685e"),          c("#f4f1ea"),
          c("#fbfaf6"),  with_alpha(ink, 0.10f), with_alpha(ink, 0.04f), with_alpha(ink, 0.06f),
          c("#2a4bd8"),  c("#a8281c"),          c("#2f6b3a"),          false};
}

Palette dark() {
  return {c("#f4f1ea"), c("#b5ada0"), c("#958d80"), c("#1c1a17"), c("#26231f"), white(0.10f),
          white(0.05f), white(0.10f), c("#8fa4ff"), c("#ff9a8f"), c("#5fd97f"), true};
}

bool all_ascii(std::string_view text) {
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  }
  return true;
}

// Wrapped texts of the program, headings and paragraphs alike, never end on a lone word or
// character ("變。" alone under a line of Chinese).
El label_text(std::string_view text, const FontSpec& font, Color color) {
  return vorn::el::text(std::string(text)).font(font).color(color).avoid_orphans();
}

// The parts every button shares: key, role, accessible label, focus, pointer and pill shape.
El button_base(std::string_view key, std::string_view label, float radius, float press_scale) {
  El el = row(vorn::el::group()).key(key).label(label).focusable(true).radius(radius).press_scale(press_scale).cursor(
      pointer());
  el.role = "button";
  return el;
}

}  // namespace

Palette pal(const Look& look) { return look.dark ? dark() : light(); }

Color c(std::string_view hex) {
  while (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
  return vorn::color::from_srgb8(hex_byte(hex, 0), hex_byte(hex, 2), hex_byte(hex, 4));
}

Color accent_fixed() { return c("#2a4bd8"); }
Color white(float alpha) { return {1, 1, 1, alpha}; }
Color black(float alpha) { return {0, 0, 0, alpha}; }

FontSpec sans(float size, float weight, float line_height, float tracking) {
  FontSpec font;
  font.family = Family{Family::Kind::Sans, {}};
  font.size = size;
  font.weight = weight;
  font.line_height = line_height;
  font.letter_spacing = tracking;
  return font;
}

FontSpec mono(float size, float weight, float tracking) {
  FontSpec font = sans(size, weight, 0, tracking);
  font.family = Family{Family::Kind::Mono, {}};
  return font;
}

FontSpec fraunces(float size, float weight, std::string_view variations) {
  FontSpec font = sans(size, weight);
  // Characters Fraunces lacks (Chinese) keep serifs: the generic serif family takes them before
  // the sans families that follow every named family.
  font.family = Family{Family::Kind::Named, "Fraunces, serif"};
  font.variation_settings = std::string(variations);
  return font;
}

El row(El el) {
  el.style.modify_cold([](layout_engine::Style& s) {
    s.flex_direction = FlexDirection::Row;
    s.align_items = {AlignKeyword::Center};
    s.justify_content = {ContentKeyword::Center};
  });
  return el;
}

El column(El el) {
  el.style.modify_cold([](layout_engine::Style& s) { s.flex_direction = FlexDirection::Column; });
  return el;
}

El wrapping_row(El el) {
  el.style.modify_cold([](layout_engine::Style& s) {
    s.flex_direction = FlexDirection::Row;
    s.flex_wrap = FlexWrap::Wrap;
    s.align_items = {AlignKeyword::Center};
  });
  return el;
}

El text(std::string_view text, const FontSpec& font, Color color) { return label_text(text, font, color); }

El scroller(El el, float edge_fade) {
  el = column(std::move(el)).w_full().grow(1).min_h(0);
  vorn::el::ElCold& viewport = el.rare.deref_mut();
  viewport.scroll = false;  // a scroll viewport that starts at the top (true would stick to the end)
  viewport.scroll_axis = 0;
  viewport.scroll_edge_fade = edge_fade;
  el.style.modify_cold([](layout_engine::Style& s) { s.overflow_x = layout_engine::Overflow::Hidden; });
  return el;
}

El align_self(El el, AlignKeyword keyword) {
  el.style.modify_cold([keyword](layout_engine::Style& s) { s.align_self = layout_engine::ItemAlign{keyword}; });
  return el;
}

El align_items(El el, AlignKeyword keyword) {
  el.style.modify_cold([keyword](layout_engine::Style& s) { s.align_items = {keyword}; });
  return el;
}

El title_bar(float inset, float gap) {
  El el = align_items(vorn::el::group(), AlignKeyword::Center).key("bar").w_full().h(58).pl(inset + 16).pr(18).gap(gap);
  el.rare.deref_mut().drag_region = 1;
  return el;
}

El text_selection(const Look& look, El el) {
  const Palette p = pal(look);
  // Stronger than the marked words' tint (0.09 and 0.16), so a selection over them still shows.
  return std::move(el).caret_color(p.ink).selection_color(with_alpha(p.accent, p.dark ? 0.34f : 0.24f));
}

vorn::el::Cursor pointer() { return vorn::el::Cursor{vorn::el::Cursor::kPointingHand, {}}; }

El caps(const Look& look, std::string_view text) {
  const Color faint = pal(look).faint;
  if (!all_ascii(text)) return label_text(text, sans(11.5f, 560, 0, 0.6f), faint);
  std::string upper(text);
  for (char& ch : upper) {
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  }
  return label_text(upper, mono(10.5f, 500, 1.1f), faint);
}

El quiet(const Look& look, std::string_view key, std::string_view label, std::optional<Icon> icon_id) {
  const Palette p = pal(look);
  El el = button_base(key, label, 16, 0.97f).h(32).px(13).gap(7).fill(p.fill).hover_color(p.wash);
  if (icon_id) el = std::move(el).child(icon(*icon_id, p.ink, 15));
  return std::move(el).child(label_text(label, sans(13, 560), p.ink));
}

El round(const Look& look, std::string_view key, std::string_view label, Icon icon_id, std::optional<Color> tint) {
  const Palette p = pal(look);
  return button_base(key, label, 17, 0.94f)
      .help(label)
      .size(34, 34)
      .fill(p.fill)
      .hover_color(p.wash)
      .child(icon(icon_id, tint.value_or(p.muted), 17));
}

El primary(std::string_view key, std::string_view label, std::optional<Icon> icon_id) {
  const Color accent = accent_fixed();
  El el = button_base(key, label, 18, 0.97f)
              .h(36)
              .px(17)
              .gap(8)
              .fill(accent)
              .hover_color(white(0.10f))
              .press_color(black(0.14f))
              .box_shadow({0, 2, 5, 0, with_alpha(accent, 0.18f), false});
  if (icon_id) el = std::move(el).child(icon(*icon_id, white(), 16));
  return std::move(el).child(label_text(label, sans(13.5f, 600), white()));
}

El keycap(const Look& look, std::string_view text, bool on_accent) {
  const Palette p = pal(look);
  // Translucent white is mixed in linear light, where 0.10 over the dark card is far lighter than
  // it reads in the table; with `fill` under `faint` a dark keycap read at 1.9:1. The dark keycap
  // takes the fainter `wash` under `muted`, about 4:1.
  const Color ground = on_accent ? white(0.18f) : p.dark ? p.wash : p.fill;
  const Color label = on_accent ? white(0.92f) : p.dark ? p.muted : p.faint;
  return row(vorn::el::group()).h(20).px(6).radius(6).fill(ground).child(label_text(text, sans(11.5f, 560), label));
}

El switch_(const Look& look, std::string_view key, bool on) {
  // The knob keeps its key in both states, so the element model moves one knob between the two
  // places instead of swapping two knobs.
  El knob = vorn::el::group()
                .key("knob")
                .size(17, 17)
                .radius(8.5f)
                .absolute(on ? 17 : 2, 2)
                .fill(white())
                .box_shadow({0, 1, 3, 0, black(0.25f), false});
  El track = vorn::el::group()
                 .key(key)
                 .toggled(on)
                 .size(36, 21)
                 .radius(10.5f)
                 .fill(on ? accent_fixed() : pal(look).fill)
                 .motion(0.25f, 0)
                 .cursor(pointer())
                 .child(std::move(knob));
  track.role = "switch";
  return track;
}

Color segment_track_fill(const Look& look) {
  const Palette p = pal(look);
  return p.dark ? p.wash : p.fill;
}

Color segment_chip_fill(const Look& look) {
  const Palette p = pal(look);
  return p.dark ? p.fill : p.card;
}

El segment_track(const Look& look, std::string_view key) {
  El track = vorn::el::group().key(key).w_full().h(30).padding(2).gap(2).radius(9).fill(segment_track_fill(look));
  track.style.modify_cold([](layout_engine::Style& s) { s.flex_direction = FlexDirection::Row; });
  return track;
}

El segment(const Look& look, std::string_view track_key, size_t index, std::string_view option, bool selected) {
  const Palette p = pal(look);
  El el = row(vorn::el::group())
              .key(fmt::format("{}-{}", track_key, index))
              .label(option)
              .toggled(selected)
              .grow(1)
              .h_full()
              .radius(7)
              .cursor(pointer());
  el.role = "radio";
  if (selected) {
    el = std::move(el).fill(segment_chip_fill(look));
  } else {
    el = std::move(el).hover_color(p.wash);
  }
  return std::move(el).child(selected ? label_text(option, sans(12.5f, 640), p.ink)
                                      : label_text(option, sans(12.5f, 520), p.muted));
}

}  // namespace wrenly_app::ui
