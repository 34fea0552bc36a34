#pragma once
// System materials: native blurred or glass backdrops shown through the transparent parts of a
// frame. The paint pass finds material regions; the window keeps one native view per region.
// These are the rules shared by both: how a region's corner radius is chosen, how regions are
// matched to existing views, and which mode the environment asks for.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vorn::system_material {

struct Mode {
  enum Value : std::uint8_t {
    Default,   // views follow the region's kind; presenting waits for the view transaction
    Legacy,    // every region gets a visual-effect view
    Unsynced,  // the transaction is committed before the frame is presented
    Off,       // views are never attached
  };
  Value value = Default;

  // From VORN_SYSTEM_MATERIAL, trimmed of white space; unset or unknown values give Default.
  static Mode from_env();
  static Mode from_value(const char* value);
  friend bool operator==(Mode, Mode) = default;
};

// The kind of native view a region asks for. `None` never appears in a region list.
enum class Kind : std::uint8_t { Glass = 0, VisualEffect = 1, None = 2 };

// One material region of a frame, as the paint pass writes it (40 bytes).
struct Region {
  float x = 0, y = 0, width = 0, height = 0;  // device pixels
  std::uint64_t key = 0;                      // the element's identity across frames
  float radius = 0;                           // from clamp_radius
  float opacity = 1;
  Kind kind = Kind::Glass;
  std::uint8_t continuous = 0;  // 1: continuous corners rather than circular
};
static_assert(sizeof(Region) == 40);

// At most this many regions of a frame get views.
constexpr std::size_t MAX_REGIONS = 4;

// The region's single corner radius: the largest corner radius (negative or NaN corners count as
// 0), limited to half the shorter side, never below 0.
float clamp_radius(const std::array<float, 4>& radii, const std::array<float, 2>& size);

// What a view offers, or a region wants, for matching.
struct Candidate {
  Kind kind = Kind::Glass;
  std::optional<std::uint64_t> key;
};

// For each wanted region, the index of the existing view that serves it, or none when a new view
// is needed. A view serves one region at most: first views of the same kind with the region's
// key, then any free view of the same kind, both in order.
std::vector<std::optional<std::size_t>> assign(std::span<const Candidate> existing, std::span<const Candidate> wanted);

}  // namespace vorn::system_material
