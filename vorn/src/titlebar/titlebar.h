#pragma once
// The window chrome a view can read and ask for. Only what the view context carries so far: the
// chrome insets, and the record of title-bar settings the view may request, whose settings join
// with the title bar itself.
#include <array>
#include <bit>
#include <cstdint>

namespace vorn::titlebar {

// The window chrome insets in points.
struct ChromeInsets {
  std::array<float, 3> values{};
  // Their exact bit patterns, for keys that must change with any inset.
  std::array<uint32_t, 3> bits() const {
    return {std::bit_cast<uint32_t>(values[0]), std::bit_cast<uint32_t>(values[1]),
            std::bit_cast<uint32_t>(values[2])};
  }
  friend bool operator==(const ChromeInsets&, const ChromeInsets&) = default;
};

// Title-bar settings a view asks for.
struct TitlebarSet {
  friend bool operator==(const TitlebarSet&, const TitlebarSet&) = default;
};

}  // namespace vorn::titlebar
