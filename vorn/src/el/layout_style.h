#pragma once
// The element's layout style as the layout builders write it and the virtual-list helpers read
// it. This is a plain, always-expanded record with the same setter vocabulary as the layout
// bridge's compact style; it stands in for that packed form until the bridge lands, and the
// builders only ever go through these setters.
#include <array>
#include <cstdint>
#include <optional>

namespace vorn::el::layout {

struct Dimension {
  enum class Kind : uint8_t { Points, Percent, Auto, MaxContent };
  Kind kind = Kind::Auto;
  float value = 0;

  static Dimension points(float v) { return {Kind::Points, v}; }
  static Dimension percent(float f) { return {Kind::Percent, f}; }
  static Dimension automatic() { return {Kind::Auto, 0}; }
  bool is_length() const { return kind == Kind::Points; }
  friend bool operator==(const Dimension&, const Dimension&) = default;
};

enum class Display : uint8_t { Flex, Block, Grid, FlowRoot, None };
enum class Position : uint8_t { Static, Relative, Absolute, Fixed };
enum class Direction : uint8_t { Row, Column, RowReverse, ColumnReverse };
enum class Wrap : uint8_t { NoWrap, Wrap, WrapReverse };

enum Side { kLeft = 0, kRight = 1, kTop = 2, kBottom = 3 };

struct Style {
  Display display = Display::Flex;
  Position position = Position::Relative;
  Direction direction = Direction::Row;
  Wrap wrap = Wrap::NoWrap;
  Dimension width, height, min_width, min_height, max_width, max_height;
  std::array<Dimension, 4> padding{Dimension::points(0), Dimension::points(0), Dimension::points(0),
                                   Dimension::points(0)};
  std::array<Dimension, 4> margin{Dimension::points(0), Dimension::points(0), Dimension::points(0),
                                  Dimension::points(0)};
  std::array<Dimension, 4> inset{};  // auto
  Dimension gap_column = Dimension::points(0);
  Dimension gap_row = Dimension::points(0);
  float grow = 0;
  float shrink = 0;  // elements do not shrink unless asked
  bool basis_zero = false;  // flex basis 0 points; otherwise auto
  std::optional<float> aspect_ratio;

  friend bool operator==(const Style&, const Style&) = default;

  void set_width(Dimension d) { width = d; }
  void set_height(Dimension d) { height = d; }
  void set_min_width(Dimension d) { min_width = d; }
  void set_min_height(Dimension d) { min_height = d; }
  void set_max_width(Dimension d) { max_width = d; }
  void set_max_height(Dimension d) { max_height = d; }
  void set_pad_left(float v) { padding[kLeft] = Dimension::points(v); }
  void set_pad_right(float v) { padding[kRight] = Dimension::points(v); }
  void set_pad_top(float v) { padding[kTop] = Dimension::points(v); }
  void set_pad_bottom(float v) { padding[kBottom] = Dimension::points(v); }
  void set_padding_all(Dimension d) { padding = {d, d, d, d}; }
  void set_margin_left(float v) { margin[kLeft] = Dimension::points(v); }
  void set_margin_right(float v) { margin[kRight] = Dimension::points(v); }
  void set_margin_top(float v) { margin[kTop] = Dimension::points(v); }
  void set_margin_bottom(float v) { margin[kBottom] = Dimension::points(v); }
  void set_margin_x(Dimension d) { margin[kLeft] = margin[kRight] = d; }
  void set_gap(float column, float row) {
    gap_column = Dimension::points(column);
    gap_row = Dimension::points(row);
  }
  void set_grow(float v) {
    grow = v;
    shrink = 1.0f;
    basis_zero = true;
  }
  void set_flex_shrink(float v) { shrink = v; }
  void set_aspect_ratio(std::optional<float> ratio) { aspect_ratio = ratio; }
  // Left, right, top, bottom. Always makes the element absolutely positioned.
  void set_absolute_inset(Dimension left, Dimension right, Dimension top, Dimension bottom) {
    position = Position::Absolute;
    inset = {left, right, top, bottom};
  }
};

}  // namespace vorn::el::layout
