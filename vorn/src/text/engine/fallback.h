#pragma once
// Fallback routes: the ranges of a text that go to the emoji or the mathematics fonts.
#include <cstdint>
#include <string_view>
#include <vector>

namespace vorn::text::fallback {

enum class RouteKind : uint8_t { Math = 0, Emoji = 1 };

struct Route {
  uint32_t start = 0, end = 0;
  RouteKind kind = RouteKind::Math;
  bool operator==(const Route&) const = default;
};

bool is_math_letter(uint32_t cp);
std::vector<Route> routes(std::string_view text);

}  // namespace vorn::text::fallback
