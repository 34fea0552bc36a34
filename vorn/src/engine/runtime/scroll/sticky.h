#pragma once
// Scroll keeps and reveals followed after paint: the geometry of the frame just painted decides
// how far a kept element drifted inside its scroll container, and where a container must scroll
// to bring a reveal's target into view.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace vorn::runtime { class Runtime; }

namespace vorn::runtime::scroll {

// A text highlight aimed at `key`: its node and the union box of its ranges (x0, y0, x1, y1 in
// layout coordinates); with a scope, only texts whose parent lies under it count. Uses the key
// index only when it was built for the current nodes.
std::optional<std::pair<size_t, std::array<float, 4>>> highlight_target(
    const Runtime& rt, std::string_view key, std::optional<std::string_view> scope = std::nullopt);

// Offsets closer than this are the same place.
inline constexpr float kLeastMove = 0.015625f;

// `offset` kept inside [0, max(maximum, 0)]; a NaN maximum counts as 0, a NaN offset as 0.
double clamp_offset(double offset, double maximum);

// Where a container scrolls to show a target, all in content coordinates (points): the view's
// top `o` and height `v`, the target's top `t` and extent `e`, the margin `m` kept around it.
// Centred: the target in the middle of the view. Otherwise the view moves as little as it can.
double wanted_offset(double o, double v, double t, double e, float m, bool centre);

}  // namespace vorn::runtime::scroll
