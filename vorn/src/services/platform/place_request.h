#pragma once
// Where a window should go the next time it shows: which screen, and how its frame sits there.
// The screen as asked is kept beside the one it resolved to, so the host can resolve it again.
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

namespace vorn::windows {

enum class Align : uint8_t { Left, Centre, Right };

struct PrimaryScreen {
  friend bool operator==(PrimaryScreen, PrimaryScreen) = default;
};
struct UnderPointer {
  friend bool operator==(UnderPointer, UnderPointer) = default;
};
struct OnDisplay {
  uint32_t id = 0;
  friend bool operator==(OnDisplay, OnDisplay) = default;
};
using ScreenChoice = std::variant<PrimaryScreen, UnderPointer, OnDisplay>;

// A frame held at a distance from one edge of the screen.
struct Anchored {
  float vertical_margin = 0;
  float horizontal_margin = 0;
  Align align = Align::Centre;
  bool from_bottom = false;
  friend bool operator==(const Anchored&, const Anchored&) = default;
};
// A frame given outright: its offset from the screen's origin and its size, in points.
struct ExplicitFrame {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(ExplicitFrame, ExplicitFrame) = default;
};
// The whole screen.
struct Fill {
  friend bool operator==(Fill, Fill) = default;
};
using Frame = std::variant<Anchored, ExplicitFrame, Fill>;

// The display under the pointer, asked when a request follows the pointer; none when the
// platform cannot tell (the window host fills it).
inline std::function<std::optional<uint32_t>()> pointer_display;

struct PlaceRequest {
  ScreenChoice screen;     // resolved: never `UnderPointer`
  ScreenChoice requested;  // as asked
  std::optional<Frame> frame;  // none: centred at the top edge

  // Resolves a pointer-following screen at once to the display under the pointer, or to the
  // primary screen when there is none.
  static PlaceRequest make(ScreenChoice requested, std::optional<Frame> frame) {
    ScreenChoice resolved = requested;
    if (std::holds_alternative<UnderPointer>(requested)) {
      const auto under = pointer_display ? pointer_display() : std::nullopt;
      resolved = under ? ScreenChoice{OnDisplay{*under}} : ScreenChoice{PrimaryScreen{}};
    }
    return {resolved, requested, frame};
  }

  friend bool operator==(const PlaceRequest&, const PlaceRequest&) = default;
};

}  // namespace vorn::windows
