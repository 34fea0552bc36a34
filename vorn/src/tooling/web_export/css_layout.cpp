// Layout declarations: what differs from the layout engine's defaults, in CSS terms. The page's
// base rules give every element the engine's defaults (flex, row, no wrap, shrink 1, zero sides).
#include <array>

#include "vorn/src/tooling/web_export/css.h"

namespace vorn::runtime::web_export::css {

namespace {

using layout_engine::AlignKeyword;
using layout_engine::ContentKeyword;
using layout_engine::Dim;
using layout_engine::Safety;

// The engine's keyword names, indexed by enumerator.
constexpr std::array<std::string_view, 4> kDirectionNames{"Row", "Column", "RowReverse", "ColumnReverse"};
// The size is fixed at 10, so an enumerator inserted in the middle would shift the later names
// without a compile error.
constexpr std::array<std::string_view, 10> kItemAlignNames{"Normal",   "Start",   "End",    "FlexStart", "FlexEnd",
                                                           "SelfStart", "SelfEnd", "Center", "Baseline",  "Stretch"};
// Not interchangeable with the item table: Stretch is at index 6 here and at 9 there, so each
// keyword type has to index its own table.
constexpr std::array<std::string_view, 10> kContentAlignNames{"Normal",  "Start",        "End",
                                                              "FlexStart", "FlexEnd",    "Center",
                                                              "Stretch", "SpaceBetween", "SpaceEvenly",
                                                              "SpaceAround"};

// Safe with "FlexEnd" gives "safe flex-end"; any other safety gives plain "flex-end".
std::string aligned(std::string_view name, Safety safety) {
  return (safety == Safety::Safe ? "safe " : "") + kebab(name);
}

// A length's text unless it has none or it is `skip`.
std::optional<std::string> len_unless(const Dim& length, std::string_view skip) {
  // The comparison is on the CSS text, not on the length, so `skip` has to be spelled exactly as
  // len spells it.
  std::optional<std::string> text = len(length);
  if (text && *text == skip) return std::nullopt;
  return text;
}

// Top, right, bottom, left, with the two- and one-value shorthands; none when all are zero.
std::optional<std::string> four_sides(const layout_engine::Sides<Dim>& sides) {
  // A side whose length has no CSS text counts as "0", so the shorthand still has a value in each
  // position.
  const std::array<std::string, 4> v{len(sides.top).value_or("0"), len(sides.right).value_or("0"),
                                     len(sides.bottom).value_or("0"), len(sides.left).value_or("0")};
  if (v[0] == "0" && v[1] == "0" && v[2] == "0" && v[3] == "0") return std::nullopt;
  // Sides of 8, 4, 8, 4 give "8px 4px" and four times 8 gives "8px". CSS's three-value form is not
  // used: 1, 2, 3, 2 is written with all four values.
  if (v[0] == v[2] && v[1] == v[3]) return v[0] == v[1] ? v[0] : v[0] + " " + v[1];
  return v[0] + " " + v[1] + " " + v[2] + " " + v[3];
}

// The default branch would also take Visible, so layout calls this only after ruling Visible out.
std::string_view overflow_text(layout_engine::Overflow o) {
  switch (o) {
    case layout_engine::Overflow::Clip: return "clip";
    case layout_engine::Overflow::Hidden: return "hidden";
    default: return "auto";
  }
}

}  // namespace

// Tests each property against its default and appends the ones that differ, in the order of the
// tests. A non-root style holding only defaults yields an empty list, while the root has at least
// its width.
Declarations layout(const layout_engine::Style& s, bool root) {
  Declarations out;
  const auto put = [&](std::string_view name, std::string value) { out.emplace_back(name, std::move(value)); };
  // Anything other than Flex, Grid and None is written as block.
  if (s.display != layout_engine::Display::Flex)
    put("display", s.display == layout_engine::Display::Grid   ? "grid"
                   : s.display == layout_engine::Display::None ? "none"
                                                               : "block");
  if (s.flex_direction != layout_engine::FlexDirection::Row)
    put("flex-direction", kebab(kDirectionNames[static_cast<size_t>(s.flex_direction)]));
  if (s.flex_wrap != layout_engine::FlexWrap::NoWrap)
    put("flex-wrap", s.flex_wrap == layout_engine::FlexWrap::Wrap ? "wrap" : "wrap-reverse");
  if (s.align_items.keyword != AlignKeyword::Normal)
    put("align-items", aligned(kItemAlignNames[static_cast<size_t>(s.align_items.keyword)], s.align_items.safety));
  // Tested for presence, not against Normal: an align_self set to Normal is written as "normal",
  // because it overrides the parent's align-items, which an unset one follows.
  if (s.align_self)
    put("align-self", aligned(kItemAlignNames[static_cast<size_t>(s.align_self->keyword)], s.align_self->safety));
  if (s.justify_content.keyword != ContentKeyword::Normal)
    put("justify-content", aligned(kContentAlignNames[static_cast<size_t>(s.justify_content.keyword)],
                                   s.justify_content.safety));
  if (s.align_content.keyword != ContentKeyword::Normal)
    put("align-content", kebab(kContentAlignNames[static_cast<size_t>(s.align_content.keyword)]));
  if (auto gap = len_unless(s.row_gap, "0")) put("row-gap", std::move(*gap));
  if (auto gap = len_unless(s.column_gap, "0")) put("column-gap", std::move(*gap));
  // The test uses the exact value but the text has hundredths, so a grow factor of 0.333 is
  // written as 0.33.
  if (s.flex_grow != 0) put("flex-grow", number(s.flex_grow));
  if (s.flex_shrink != 1) put("flex-shrink", number(s.flex_shrink));
  // Only auto, the CSS initial value, is dropped. A zero basis has to be written, since it makes
  // the item start from nothing instead of from its own size.
  if (auto basis = len_unless(s.flex_basis, "auto")) put("flex-basis", std::move(*basis));
  if (s.position == layout_engine::Position::Absolute) {
    put("position", "absolute");
    const std::array<std::pair<std::string_view, const Dim*>, 4> insets{
        {{"left", &s.inset.left}, {"right", &s.inset.right}, {"top", &s.inset.top}, {"bottom", &s.inset.bottom}}};
    // An inset of zero is kept, unlike a zero gap: it pins that edge to the containing block,
    // while auto leaves the edge free.
    for (const auto& [name, inset] : insets)
      if (auto text = len_unless(*inset, "auto")) put(name, std::move(*text));
  }
  if (root) {
    // A root styled 640 points wide still gets 100%; its height and its minimum and maximum limits
    // are passed over too.
    put("width", "100%");
  } else {
    const std::array<std::pair<std::string_view, const Dim*>, 6> sizes{
        {{"width", &s.width},
         {"height", &s.height},
         {"min-width", &s.min_width},
         {"min-height", &s.min_height},
         {"max-width", &s.max_width},
         {"max-height", &s.max_height}}};
    // Leaving auto out matters most for the maximum sizes, where CSS does not accept that keyword
    // and a missing declaration already means no limit. A size of zero is written.
    for (const auto& [name, size] : sizes)
      if (auto text = len_unless(*size, "auto")) put(name, std::move(*text));
  }
  // Rounded to hundredths as well, so a ratio of 1.7778 becomes 1.78.
  if (s.aspect_ratio) put("aspect-ratio", number(*s.aspect_ratio));
  if (auto v = four_sides(s.margin)) put("margin", std::move(*v));
  if (auto v = four_sides(s.padding)) put("padding", std::move(*v));
  // Only the widths, which take up room in the layout; this function sets no border style or
  // colour.
  if (auto v = four_sides(s.border)) put("border-width", std::move(*v));
  // Each axis is tested by itself, so a style that clips only sideways gets overflow-x and no
  // overflow-y.
  if (s.overflow_x != layout_engine::Overflow::Visible) put("overflow-x", std::string(overflow_text(s.overflow_x)));
  if (s.overflow_y != layout_engine::Overflow::Visible) put("overflow-y", std::string(overflow_text(s.overflow_y)));
  return out;
}

}  // namespace vorn::runtime::web_export::css
