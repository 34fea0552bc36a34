#pragma once
// CompactStyle: an element's layout style as the framework keeps it. A handful of flexbox
// properties live packed inline (the hot part); the engine's full style record is allocated only
// when some other property differs from the engine's default or a hot property holds a value
// the hot form cannot express. A style is hot (no cold part; the hot fields are authoritative)
// or cold (the cold part holds the complete style and is authoritative for every property).
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "sys/layout_engine/limits.h"
#include "sys/layout_engine/style.h"
#include "vorn-layout/src/style/float_halves.h"

namespace vorn_layout::style {

using FullStyle = layout_engine::Style;
using layout_engine::Dim;

// Bit layout of `dims`: six 2-bit dimension codes, then four padding-is-percent bits.
inline constexpr uint16_t kDimCodeMask = 0x3;
// Dimension codes.
inline constexpr uint16_t kDimPoints = 0, kDimPercent = 1, kDimAuto = 2, kDimKeyword = 3;
inline constexpr int kWidthShift = 0, kHeightShift = 2, kMinWidthShift = 4, kMinHeightShift = 6,
                     kMaxWidthShift = 8, kMaxHeightShift = 10;
inline constexpr uint16_t kPadLeftPercent = 1u << 12, kPadRightPercent = 1u << 13, kPadTopPercent = 1u << 14,
                          kPadBottomPercent = 1u << 15;
// Bits of `flags`.
inline constexpr uint8_t kDisplayMask = 0x07;
inline constexpr int kPositionShift = 3;
inline constexpr uint8_t kPositionMask = 0x18;
inline constexpr uint8_t kColumnGapPercent = 1u << 5, kRowGapPercent = 1u << 6, kBasisZero = 1u << 7;
inline constexpr uint8_t kAlignSelfUnset = 0xFF;

// Display codes.
inline constexpr uint8_t kDisplayFlex = 0, kDisplayBlock = 1, kDisplayGrid = 2, kDisplayFlowRoot = 3, kDisplayNone = 4;
// Position codes; 3 means "fixed, read the position from the cold part".
inline constexpr uint8_t kPositionStatic = 0, kPositionRelative = 1, kPositionAbsolute = 2, kPositionCold = 3;

// Code of a dimension kind in the hot form, or none for kinds only the cold part holds. Inline:
// every builder's size setter asks it, and an out-of-line call hands the optional back through
// memory in two narrow stores that the caller's wide load then waits on.
inline std::optional<uint16_t> dim_code(layout_engine::DimKind kind) {
  switch (kind) {
    case layout_engine::DimKind::Points: return kDimPoints;
    case layout_engine::DimKind::Percent: return kDimPercent;
    case layout_engine::DimKind::Auto: return kDimAuto;
    case layout_engine::DimKind::MaxContent: return kDimKeyword;
    default: return std::nullopt;
  }
}

class CompactStyle {
 public:
  float width = 0, height = 0, min_width = 0, min_height = 0, max_width = 0, max_height = 0;
  float pad_left = 0, pad_right = 0, pad_top = 0, pad_bottom = 0;
  std::unique_ptr<FullStyle> cold;
  uint16_t gap_width_hi = 0, gap_height_hi = 0;
  uint16_t grow_hi = 0, shrink_hi = 0;
  uint16_t dims = 0x0AAA;
  uint8_t flow = 0;
  uint8_t flags = 0x08;
  uint8_t align_items = 0;
  uint8_t align_self = kAlignSelfUnset;
  uint8_t justify_content = 0;
  uint8_t align_content = 0;

  // The style every new element starts from: shrink 0, position relative.
  CompactStyle() = default;
  // The hot form of the engine's default style (empty store slots): shrink 1, position static.
  static CompactStyle engine_default();

  CompactStyle(const CompactStyle& other) { *this = other; }
  CompactStyle& operator=(const CompactStyle& other);
  CompactStyle(CompactStyle&&) noexcept = default;
  CompactStyle& operator=(CompactStyle&&) noexcept = default;

  // convert
  static CompactStyle from_style(FullStyle full);
  FullStyle to_style() const;
  // Every property of `out` set to what this style holds, reusing its storage.
  void expand_into(FullStyle& out) const;
  template <class Change>
  void modify_cold(Change&& change) {
    FullStyle full = cold ? std::move(*cold) : to_style();
    change(full);
    *this = from_style(std::move(full));
  }
  CompactStyle clone_cold() const { return CompactStyle(*this); }
  // Equality when at least one side is cold; two hot styles are compared with `hot_equal`.
  bool eq_cold(const CompactStyle& other) const;
  // Bitwise over every hot field except the cold pointer.
  bool hot_equal(const CompactStyle& other) const;
  // What the store compares: hot fields for two hot styles, otherwise `eq_cold`.
  bool same_as(const CompactStyle& other) const {
    return (cold || other.cold) ? eq_cold(other) : hot_equal(other);
  }

  bool is_cold() const { return cold != nullptr; }
  uint8_t display_code() const { return flags & kDisplayMask; }
  // The code of the dimension stored at `shift` of `dims`.
  uint16_t code_at(int shift) const { return (dims >> shift) & kDimCodeMask; }
  uint8_t position_code() const { return (flags & kPositionMask) >> kPositionShift; }
  // The position as the engine reads it.
  layout_engine::Position position() const;
  // The full style as the engine reads it: the cold part, or the hot fields expanded into scratch.
  const FullStyle& read(FullStyle& scratch) const {
    if (cold) return *cold;
    expand_into(scratch);
    return scratch;
  }

  // setters
  // The sizes, paddings and grow factor every element sets are written in place while the
  // style is hot, here in the header so that the element builders inline them; the conversion
  // through the full style stays out of line.
  void set_width(Dim d) { set_dim(&CompactStyle::width, kWidthShift, d, &FullStyle::width); }
  void set_height(Dim d) { set_dim(&CompactStyle::height, kHeightShift, d, &FullStyle::height); }
  void set_min_width(Dim d) { set_dim(&CompactStyle::min_width, kMinWidthShift, d, &FullStyle::min_width); }
  void set_min_height(Dim d) { set_dim(&CompactStyle::min_height, kMinHeightShift, d, &FullStyle::min_height); }
  void set_max_width(Dim d) { set_dim(&CompactStyle::max_width, kMaxWidthShift, d, &FullStyle::max_width); }
  void set_max_height(Dim d) { set_dim(&CompactStyle::max_height, kMaxHeightShift, d, &FullStyle::max_height); }
  void set_pad_left(float points) { set_pad(&CompactStyle::pad_left, kPadLeftPercent, points, kLeft); }
  void set_pad_right(float points) { set_pad(&CompactStyle::pad_right, kPadRightPercent, points, kRight); }
  void set_pad_top(float points) { set_pad(&CompactStyle::pad_top, kPadTopPercent, points, kTop); }
  void set_pad_bottom(float points) { set_pad(&CompactStyle::pad_bottom, kPadBottomPercent, points, kBottom); }
  void set_padding_all(Dim d);
  void set_margin_left(float points);
  void set_margin_right(float points);
  void set_margin_top(float points);
  void set_margin_bottom(float points);
  void set_margin_x(Dim d);
  void set_gap(float column, float row);
  void set_grow(float grow) {
    grow = std::max(layout_engine::limit(grow, layout_engine::kMaxFactor), 0.0f);
    if (!cold && fits_hi(grow)) {
      grow_hi = hi_of(grow);
      shrink_hi = 0x3F80;
      flags |= kBasisZero;
      return;
    }
    set_grow_cold(grow);
  }
  void set_flex_shrink(float shrink);
  void set_aspect_ratio(std::optional<float> ratio);
  void set_absolute_inset(Dim left, Dim right, Dim top, Dim bottom);

 private:
  enum Side : uint8_t { kLeft, kRight, kTop, kBottom };
  void set_dim(float CompactStyle::*field, int shift, Dim d, Dim FullStyle::*full_field) {
    // A length within the engine's range on a hot style, what nearly every size builder writes,
    // needs neither limiting nor the kind's code: kept this small so that the builders inline it
    // and the general path below stays behind a call.
    if (!cold && d.kind == layout_engine::DimKind::Points && std::abs(d.value) <= layout_engine::kMaxLength) {
      this->*field = d.value;
      dims = static_cast<uint16_t>(dims & ~(kDimCodeMask << shift));  // kDimPoints is 0
      return;
    }
    set_dim_general(field, shift, d, full_field);
  }
  // Any dimension: limited to the engine's range, in place while the hot form holds it.
  void set_dim_general(float CompactStyle::*field, int shift, Dim d, Dim FullStyle::*full_field);
  void set_pad(float CompactStyle::*field, uint16_t percent_bit, float points, Side side) {
    points = layout_engine::limit_length(points);
    if (!cold) {
      this->*field = points;
      dims &= static_cast<uint16_t>(~percent_bit);
      return;
    }
    set_pad_cold(points, side);
  }
  void set_dim_cold(Dim d, Dim FullStyle::*full_field);
  void set_pad_cold(float points, Side side);
  void set_grow_cold(float grow);
};


}  // namespace vorn_layout::style
