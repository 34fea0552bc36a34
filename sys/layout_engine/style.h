#pragma once
// The layout engine's full style record: every property the flexbox, grid and block algorithms
// read, with CSS initial values as defaults except display (flex).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace layout_engine {

// Fr is a flexible grid track size (value: the flex factor). FitContent carries its limit in
// points (fit-content(limit)); FitContentAvailable is the plain fit-content keyword, whose limit
// is the space the box is offered.
enum class DimKind : uint8_t { Points, Percent, Auto, MaxContent, MinContent, FitContent, Fr, FitContentAvailable };

// A length value. Percent values are fractions: 1.0 is 100%.
struct Dim {
  DimKind kind = DimKind::Auto;
  float value = 0.0f;

  static constexpr Dim points(float v) { return {DimKind::Points, v}; }
  static constexpr Dim percent(float fraction) { return {DimKind::Percent, fraction}; }
  static constexpr Dim auto_() { return {DimKind::Auto, 0.0f}; }
  static constexpr Dim max_content() { return {DimKind::MaxContent, 0.0f}; }
  static constexpr Dim min_content() { return {DimKind::MinContent, 0.0f}; }
  static constexpr Dim fr(float factor) { return {DimKind::Fr, factor}; }
  static constexpr Dim fit_content(float limit) { return {DimKind::FitContent, limit}; }
  static constexpr Dim fit_content_available() { return {DimKind::FitContentAvailable, 0.0f}; }
  static constexpr Dim zero() { return points(0.0f); }

  bool is_auto() const { return kind == DimKind::Auto; }
  // A size given by the box's content: min-content, max-content or fit-content.
  bool is_intrinsic() const {
    return kind == DimKind::MinContent || kind == DimKind::MaxContent || kind == DimKind::FitContent ||
           kind == DimKind::FitContentAvailable;
  }
  // Kind and exact f32 bits.
  bool same(const Dim& other) const;
  friend bool operator==(const Dim& a, const Dim& b) { return a.same(b); }
};

enum class Display : uint8_t { Block, FlowRoot, Flex, Grid, None };
enum class Position : uint8_t { Static, Relative, Absolute, Fixed };
enum class Overflow : uint8_t { Visible, Clip, Hidden, Scroll };
enum class FlexDirection : uint8_t { Row, Column, RowReverse, ColumnReverse };
enum class FlexWrap : uint8_t { NoWrap, Wrap, WrapReverse };

// Item alignment keywords (align-items, align-self, justify-items, justify-self).
enum class AlignKeyword : uint8_t {
  Normal, Start, End, FlexStart, FlexEnd, SelfStart, SelfEnd, Center, Baseline, Stretch
};
// Content distribution keywords (justify-content, align-content).
enum class ContentKeyword : uint8_t {
  Normal, Start, End, FlexStart, FlexEnd, Center, Stretch, SpaceBetween, SpaceEvenly, SpaceAround
};
enum class Safety : uint8_t { Default, Unsafe, Safe };

struct ItemAlign {
  AlignKeyword keyword = AlignKeyword::Normal;
  Safety safety = Safety::Default;
  friend bool operator==(const ItemAlign&, const ItemAlign&) = default;
};
struct ContentAlign {
  ContentKeyword keyword = ContentKeyword::Normal;
  Safety safety = Safety::Default;
  friend bool operator==(const ContentAlign&, const ContentAlign&) = default;
};

// A grid track's minimum and maximum sizing functions (a plain size sets both; a flexible size
// is minmax(auto, <fr>); fit-content(limit) is minmax(auto, fit-content(limit))).
struct TrackSize {
  Dim min;
  Dim max;
  friend bool operator==(const TrackSize&, const TrackSize&) = default;
};
// A grid placement line: auto, a line (by number, or the value-th line of a name; negative counts
// from the end) or a span (of value tracks, or up to the value-th line of a name).
enum class GridLineKind : uint8_t { Auto, Line, Span };
struct GridLine {
  GridLineKind kind = GridLineKind::Auto;
  int16_t value = 0;
  std::string name;
  friend bool operator==(const GridLine&, const GridLine&) = default;
};
enum class GridAutoFlow : uint8_t { Row, Column, RowDense, ColumnDense };
struct GridPlacement {
  GridLine start;
  GridLine end;
  friend bool operator==(const GridPlacement&, const GridPlacement&) = default;
};

// Four sides in CSS order of the engine: left, right, top, bottom.
template <class T>
struct Sides {
  T left, right, top, bottom;
  friend bool operator==(const Sides&, const Sides&) = default;
};

struct Style {
  Display display = Display::Flex;
  Position position = Position::Static;
  Overflow overflow_x = Overflow::Visible;
  Overflow overflow_y = Overflow::Visible;
  float scrollbar_width = 0.0f;

  Sides<Dim> inset{Dim::auto_(), Dim::auto_(), Dim::auto_(), Dim::auto_()};
  Dim width = Dim::auto_();
  Dim height = Dim::auto_();
  Dim min_width = Dim::auto_();
  Dim min_height = Dim::auto_();
  Dim max_width = Dim::auto_();
  Dim max_height = Dim::auto_();
  std::optional<float> aspect_ratio;  // width / height

  Sides<Dim> margin{Dim::zero(), Dim::zero(), Dim::zero(), Dim::zero()};
  Sides<Dim> padding{Dim::zero(), Dim::zero(), Dim::zero(), Dim::zero()};
  Sides<Dim> border{Dim::zero(), Dim::zero(), Dim::zero(), Dim::zero()};

  ItemAlign align_items;
  std::optional<ItemAlign> align_self;
  ItemAlign justify_items;
  std::optional<ItemAlign> justify_self;
  ContentAlign align_content;
  ContentAlign justify_content;
  Dim column_gap = Dim::zero();
  Dim row_gap = Dim::zero();

  FlexDirection flex_direction = FlexDirection::Row;
  FlexWrap flex_wrap = FlexWrap::NoWrap;
  Dim flex_basis = Dim::auto_();
  float flex_grow = 0.0f;
  float flex_shrink = 1.0f;

  std::vector<TrackSize> grid_template_rows;
  std::vector<TrackSize> grid_template_columns;
  std::vector<TrackSize> grid_auto_rows;
  std::vector<TrackSize> grid_auto_columns;
  // One string per row of the template, area names separated by spaces ("." for no area).
  std::vector<std::string> grid_template_areas;
  // Names of each explicit grid line, from the first line on.
  std::vector<std::vector<std::string>> grid_row_names;
  std::vector<std::vector<std::string>> grid_column_names;
  GridPlacement grid_row;
  GridPlacement grid_column;
  GridAutoFlow grid_auto_flow = GridAutoFlow::Row;

  // Property by property; dimensions by kind and exact bits, plain floats as floats.
  friend bool operator==(const Style&, const Style&) = default;
};

inline bool Dim::same(const Dim& other) const {
  return kind == other.kind && __builtin_bit_cast(uint32_t, value) == __builtin_bit_cast(uint32_t, other.value);
}

inline bool is_out_of_flow(Position p) { return p == Position::Absolute || p == Position::Fixed; }

}  // namespace layout_engine
