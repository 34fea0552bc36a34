#pragma once
// Where a window should go the next time it shows: which screen, and how its frame sits there.
#include <cstdint>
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
struct Display {
  uint32_t id = 0;
  friend bool operator==(Display, Display) = default;
};
using ScreenChoice = std::variant<PrimaryScreen, UnderPointer, Display>;

// A frame held at a distance from one edge of the screen.
struct Anchored {
  float vertical_margin = 0;
  float horizontal_margin = 0;
  Align align = Align::Centre;
  bool from_bottom = false;
  friend bool operator==(const Anchored&, const Anchored&) = default;
};

struct PlaceRequest {
  ScreenChoice screen;
  std::optional<Anchored> frame;
  friend bool operator==(const PlaceRequest&, const PlaceRequest&) = default;
};

}  // namespace vorn::windows
