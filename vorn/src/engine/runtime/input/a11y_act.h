#pragma once
// A request an assistive technology made of one element.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vorn::runtime::a11y_actions {

namespace act {
struct Focus {
  std::optional<uint32_t> link;  // the element's link to focus
  friend bool operator==(const Focus&, const Focus&) = default;
};
struct Step {
  int32_t delta = 1;  // +1 increment, -1 decrement
  friend bool operator==(Step, Step) = default;
};
struct SetValue {
  std::string value;
  friend bool operator==(const SetValue&, const SetValue&) = default;
};
struct ReplaceSelected {
  std::string text;
  friend bool operator==(const ReplaceSelected&, const ReplaceSelected&) = default;
};
struct SetSelection {
  uint64_t anchor = 0, focus = 0;  // offsets in the displayed text
  friend bool operator==(SetSelection, SetSelection) = default;
};
struct ScrollIntoView {
  friend bool operator==(ScrollIntoView, ScrollIntoView) = default;
};
struct ScrollBy {
  int32_t dx = 0, dy = 0;  // units, or pages with the page flag
  friend bool operator==(ScrollBy, ScrollBy) = default;
};
struct ScrollTo {
  std::array<float, 2> offset{};
  friend bool operator==(ScrollTo, ScrollTo) = default;
};
}  // namespace act

// The kinds, numbered 0 to 7 in this order.
using Kind = std::variant<act::Focus, act::Step, act::SetValue, act::ReplaceSelected, act::SetSelection,
                          act::ScrollIntoView, act::ScrollBy, act::ScrollTo>;

struct A11yAct {
  std::string key;
  Kind kind;
  bool page = false;  // scroll-by units are pages
  friend bool operator==(const A11yAct&, const A11yAct&) = default;
};

}  // namespace vorn::runtime::a11y_actions
