// The setters the element builders call: a cheap in-place write while the value fits the hot
// form, otherwise the general conversion through the full style. Values are brought into the
// engine's range on the way in, as the general conversion does.
#include <algorithm>
#include <bit>

#include "sys/layout_engine/limits.h"
#include "vorn-layout/src/style/compact_style.h"
#include "vorn-layout/src/style/float_halves.h"

namespace vorn_layout::style {

using namespace layout_engine;

// Both member pointers and the shift must name the same dimension: the hot path writes the float
// field and its code in dims, the cold path only the full style's field. A kind that dim_code has
// no code for goes cold.
void CompactStyle::set_dim_general(float CompactStyle::*field, int shift, Dim d, Dim FullStyle::*full_field) {
  d = limit_dim(d);
  std::optional<uint16_t> code = dim_code(d.kind);
  if (!cold && code) {
    this->*field = d.value;
    // The old code is cleared before the new one is or-ed in; otherwise the bits of both would
    // mix.
    dims = static_cast<uint16_t>((dims & ~(kDimCodeMask << shift)) | (*code << shift));
    return;
  }
  set_dim_cold(d, full_field);
}

void CompactStyle::set_dim_cold(Dim d, Dim FullStyle::*full_field) {
  modify_cold([&](FullStyle& s) { s.*full_field = d; });
}

void CompactStyle::set_pad_cold(float v, Side side) {
  modify_cold([&](FullStyle& s) {
    // Any side other than left, right or top lands on the bottom padding.
    Dim& pad = side == kLeft ? s.padding.left : side == kRight ? s.padding.right : side == kTop ? s.padding.top : s.padding.bottom;
    pad = Dim::points(v);
  });
}

void CompactStyle::set_padding_all(Dim d) {
  d = limit_dim(d);
  if (!cold && d.kind == DimKind::Points) {
    pad_left = pad_right = pad_top = pad_bottom = d.value;
    // A percent bit left over from an earlier value would make these points read as a percentage.
    dims &= static_cast<uint16_t>(~(kPadLeftPercent | kPadRightPercent | kPadTopPercent | kPadBottomPercent));
    return;
  }
  modify_cold([&](FullStyle& s) { s.padding = {d, d, d, d}; });
}

void CompactStyle::set_margin_left(float v) {
  // A hot style stands for zero margins, so zero needs no write. Once cold, zero must be written,
  // since it may replace another margin.
  if (!cold && v == 0.0f) return;
  modify_cold([&](FullStyle& s) { s.margin.left = Dim::points(v); });
}
void CompactStyle::set_margin_right(float v) {
  if (!cold && v == 0.0f) return;
  modify_cold([&](FullStyle& s) { s.margin.right = Dim::points(v); });
}
void CompactStyle::set_margin_top(float v) {
  if (!cold && v == 0.0f) return;
  modify_cold([&](FullStyle& s) { s.margin.top = Dim::points(v); });
}
void CompactStyle::set_margin_bottom(float v) {
  if (!cold && v == 0.0f) return;
  modify_cold([&](FullStyle& s) { s.margin.bottom = Dim::points(v); });
}
void CompactStyle::set_margin_x(Dim d) {
  if (!cold && d.kind == DimKind::Points && d.value == 0.0f) return;
  modify_cold([&](FullStyle& s) { s.margin.left = s.margin.right = d; });
}

void CompactStyle::set_gap(float column, float row) {
  column = limit_length(column);
  row = limit_length(row);
  // Both gaps must fit, or both go to the full style. For example 8.0f is 0x41000000 and is kept
  // as 0x4100, while 0.1f is 0x3DCCCCCD and does not fit.
  if (!cold && fits_hi(column) && fits_hi(row)) {
    gap_width_hi = hi_of(column);
    gap_height_hi = hi_of(row);
    flags &= static_cast<uint8_t>(~(kColumnGapPercent | kRowGapPercent));
    return;
  }
  modify_cold([&](FullStyle& s) {
    s.column_gap = Dim::points(column);
    s.row_gap = Dim::points(row);
  });
}

// This also resets shrink to 1 and basis to zero, so a shrink meant to last has to be set
// afterwards.
void CompactStyle::set_grow_cold(float grow) {
  modify_cold([&](FullStyle& s) {
    s.flex_grow = grow;
    s.flex_shrink = 1.0f;
    s.flex_basis = Dim::zero();
  });
}

void CompactStyle::set_flex_shrink(float shrink) {
  // Negative factors become 0 before the fit test, so the hot and cold paths store the same value.
  shrink = std::max(limit(shrink, kMaxFactor), 0.0f);
  if (!cold && fits_hi(shrink)) {
    shrink_hi = hi_of(shrink);
    return;
  }
  modify_cold([&](FullStyle& s) { s.flex_shrink = shrink; });
}

void CompactStyle::set_aspect_ratio(std::optional<float> ratio) {
  // There is no hot path here: even an empty ratio goes through the full style.
  modify_cold([&](FullStyle& s) { s.aspect_ratio = ratio; });
}

void CompactStyle::set_absolute_inset(Dim left, Dim right, Dim top, Dim bottom) {
  // With four auto insets only the position has to be recorded, which the flag bits can hold. A
  // cold style takes the longer path even then, so that insets set earlier are overwritten.
  if (!cold && left.is_auto() && right.is_auto() && top.is_auto() && bottom.is_auto()) {
    flags = static_cast<uint8_t>((flags & ~kPositionMask) | (kPositionAbsolute << kPositionShift));
    return;
  }
  modify_cold([&](FullStyle& s) {
    s.position = Position::Absolute;
    s.inset = {left, right, top, bottom};
  });
}

}  // namespace vorn_layout::style
