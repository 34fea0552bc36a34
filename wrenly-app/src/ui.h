#pragma once
// The application's widget kit: the palette and colours, the caption, buttons, keycaps, the
// switch, the segmented choice, the drawn icons and the mark. Every builder returns a finished
// element, keeps no state and takes its colours from the look it is given; callers attach the
// behaviour (`on_press`) themselves.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/src/core/color/color.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/shape.h"
#include "sys/layout_engine/style.h"
#include "vorn/src/text/engine/font_spec.h"
#include "wrenly-app/src/look.h"

namespace wrenly_app { struct App; }

namespace wrenly_app::ui {

using vorn::color::Color;
using vorn::el::El;

struct Palette {
  Color ink;     // primary text and icons
  Color muted;   // secondary text
  Color faint;   // captions, keycap labels, fine print
  Color paper;   // page background
  Color card;    // raised surfaces
  Color line;    // hairlines
  Color wash;    // hover overlay of quiet controls
  Color fill;    // resting fill of quiet controls, tracks and keycaps
  Color accent;
  Color red;
  Color green;
  bool dark = false;
};

// The light or dark palette, as the look says.
Palette pal(const Look& look);

// Linear-light colour of "#rrggbb" (any number of leading "#"); a pair that is missing, cut by a
// multi-byte character or not hexadecimal reads as 0. Alpha is 1.
Color c(std::string_view hex);

// The primary accent of primary buttons and switches, the same in both appearances.
Color accent_fixed();
Color white(float alpha = 1);
Color black(float alpha);

// A plain text in `font` and `color`.
El text(std::string_view text, const vorn::text::FontSpec& font, Color color);

// The variation settings of the number face's large figures and headings.
inline constexpr std::string_view kNumberFace = "'opsz' 144, 'SOFT' 40, 'WONK' 0";

// A caption: ASCII text upper-cased in the mono family, anything else as it is in the sans one.
El caps(const Look& look, std::string_view text);

// Font records: the default sans, the mono and the variable number family.
vorn::text::FontSpec sans(float size, float weight, float line_height = 0, float tracking = 0);
vorn::text::FontSpec mono(float size, float weight, float tracking = 0);
vorn::text::FontSpec fraunces(float size, float weight, std::string_view variations);

// Layout shorthands the kit and the pages share.
El row(El el);             // a row whose children are centred on both axes
El column(El el);          // a column, children stretched across
El wrapping_row(El el);    // a row that wraps onto further lines, children centred vertically
// A vertical scroll viewport that fills the height left to it (grow 1, minimum height 0), full
// width, its content clipped sideways, fading what it scrolls out of view over `edge_fade` points.
El scroller(El el, float edge_fade);
// The element's own cross-axis alignment in its parent, and its children's.
El align_self(El el, layout_engine::AlignKeyword keyword);
El align_items(El el, layout_engine::AlignKeyword keyword);
// A page's title bar, 58 high, its children centred vertically, keeping `inset` + 16 clear at
// the leading edge; presses on its empty parts act on the window as on its title bar.
El title_bar(float inset, float gap);
// The caret in `ink` and a selection tinted with `accent`, for the editor and selectable results:
// the framework's own white would vanish on the light sheet.
El text_selection(const Look& look, El el);
// The pointing hand over everything that presses.
vorn::el::Cursor pointer();

enum class Icon : uint8_t { Pencil, Lines, Book, Copy, Trash, Back, Check, Undo, Gear };

El quiet(const Look& look, std::string_view key, std::string_view label, std::optional<Icon> icon = std::nullopt);
El round(const Look& look, std::string_view key, std::string_view label, Icon icon,
         std::optional<Color> tint = std::nullopt);
El primary(std::string_view key, std::string_view label, std::optional<Icon> icon = std::nullopt);
El keycap(const Look& look, std::string_view text, bool on_accent);
// `switch` is taken by the language.
El switch_(const Look& look, std::string_view key, bool on);

// The track of a segmented choice (and of the home page's tabs) and the chip of its chosen
// option. On the light palette the chip is the raised `card` in a `fill` track. On the dark one
// `card` is darker than a `fill` track, which would make the chosen option look sunk and the
// others lit, so there the track takes the fainter `wash` and the chip the lighter `fill`.
Color segment_track_fill(const Look& look);
Color segment_chip_fill(const Look& look);

// One segment of a segmented choice and the bare track; `segments` puts them together.
El segment(const Look& look, std::string_view track_key, size_t index, std::string_view option, bool selected);
El segment_track(const Look& look, std::string_view key);

// A single choice among `options`: a press on segment i calls `on_pick(app, i)`, also on the
// segment already selected. A `selected` outside the list selects nothing.
template <class F>
El segments(const Look& look, std::string_view key, const std::vector<std::string_view>& options, size_t selected,
            F on_pick) {
  std::vector<El> parts;
  parts.reserve(options.size());
  for (size_t i = 0; i < options.size(); ++i) {
    parts.push_back(
        segment(look, key, i, options[i], i == selected).on_press<App>([on_pick, i](App& app) { on_pick(app, i); }));
  }
  return segment_track(look, key).children(std::move(parts));
}

// Drawing on a 24-unit grid, scaled to the requested size.
El icon(Icon id, Color color, float size);
El mark(const Look& look, float size);

// n + 1 points of a circle arc about (cx, cy), from `start` to `end` in turns (0 right, 0.25
// bottom). A count of 0 gives the start point alone.
std::vector<vorn::shape::Point> arc(float cx, float cy, float r, float start, float end, int n);
// 32 points of a rounded rectangle's outline, clockwise from the top of the top-right corner,
// each multiplied by `scale`.
std::vector<vorn::shape::Point> round_rect(float x, float y, float w, float h, float r, float scale);

}  // namespace wrenly_app::ui
