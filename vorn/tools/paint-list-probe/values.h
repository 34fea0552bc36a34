#pragma once
// Readers for the probe document's values: each takes the JSON value and the name of the key it
// came from, and refuses a value of the wrong kind or range with a message naming that key.
#include <array>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/src/json_keys.h"
#include "base/src/json_strict.h"
#include "vorn/src/core/color/color.h"

namespace vorn::tools::paint_list_probe {

using Error = std::unexpected<std::string>;

// Sizes and lengths the probe accepts: finite and within the layout engine's range.
inline constexpr double kLargest = 1.0e6;

// "\"where\" must be what".
Error bad(std::string_view where, std::string_view what);

std::expected<float, std::string> number(const json::Json& v, std::string_view where, double low, double high);
std::expected<bool, std::string> boolean(const json::Json& v, std::string_view where);
std::expected<std::string, std::string> string(const json::Json& v, std::string_view where);
std::expected<color::Color, std::string> colour(const json::Json& v, std::string_view where);

template <size_t N>
std::expected<std::array<float, N>, std::string> numbers(const json::Json& v, std::string_view where, double low,
                                                          double high) {
  const std::string what = fmt::format("an array of {} numbers from {} to {}", N, low, high);
  if (!v.is_array() || v.size() != N) return bad(where, what);
  std::array<float, N> out{};
  for (size_t i = 0; i < N; ++i) {
    if (!v[i].is_number() || !(v[i].get<double>() >= low && v[i].get<double>() <= high)) return bad(where, what);
    out[i] = v[i].get<float>();
  }
  return out;
}

}  // namespace vorn::tools::paint_list_probe
