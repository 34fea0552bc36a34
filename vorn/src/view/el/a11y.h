#pragma once
// What an element tells assistive technology, beyond its role, label and help text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <array>

#include "vorn/src/view/el/owned.h"

namespace vorn::el::a11y {

struct Range {
  std::optional<double> step;
  double value = 0, min = 0, max = 0;
  // Value, min and max by value (NaN never equal), step both absent or equal.
  friend bool operator==(const Range&, const Range&) = default;

  // Whole steps a request to set the value to `x` asks for; none without a usable step.
  std::optional<int64_t> steps_toward(double x) const;
};

struct A11yMore {
  std::optional<std::pair<uint64_t, uint64_t>> position;  // position in set (from 1), set size
  std::optional<Range> range;
  std::optional<std::string> description;
  std::optional<std::string> value;
  std::optional<std::string> shortcut;
  std::optional<std::string> active_descendant;
  std::optional<std::string> extra;
  // Where the element leads as a whole, as a link does; read by exports that keep links.
  std::optional<std::string> link;
  uint8_t invalid = 0;
  uint8_t read_only = 0;
  std::optional<bool> sort_ascending;
  friend bool operator==(const A11yMore&, const A11yMore&) = default;
};

inline constexpr uint8_t kAbsent = 255;

struct A11y {
  std::optional<uint32_t> level;
  Owned<A11yMore> more;
  bool secure = false;
  bool disabled = false;
  bool hidden = false;
  std::optional<bool> expanded;
  uint8_t toggled = kAbsent;      // 0 unchecked, 1 checked, 2 mixed
  uint8_t live_region = kAbsent;  // 0 off, 1 polite, 2 assertive

  friend bool operator==(const A11y&, const A11y&) = default;

  // Politeness of the live region: the explicit setting, else what the role implies.
  uint8_t politeness(std::string_view role) const;
};

}  // namespace vorn::el::a11y

namespace vorn::el::anchor {

struct Anchor {
  std::string key;
  float distance = 0;
  std::array<uint8_t, 4> settings{};
  friend bool operator==(const Anchor&, const Anchor&) = default;
};

}  // namespace vorn::el::anchor
