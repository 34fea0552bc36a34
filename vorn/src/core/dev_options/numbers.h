#pragma once
// Reading numbers the way the developer options write them, and turning times into counts.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn::tooling::numbers {

// Without leading and trailing white space.
std::string_view trim(std::string_view text);

// The whole text as a decimal number: optional sign, fraction, exponent, or the words for
// infinity and not-a-number in any case. Hexadecimal forms and trailing text are refused.
std::optional<double> parse_f64(std::string_view text);
std::optional<float> parse_f32(std::string_view text);

// Truncates toward zero and saturates: negative and not-a-number give 0, values beyond the
// range the largest count.
uint64_t count(double value);

// The nearest whole count, halves away from zero, saturated as `count`.
uint64_t whole(double value);

}  // namespace vorn::tooling::numbers
