/*
 * Reads numbers with strtod and strtof behind a check that narrows what they accept, and turns
 * doubles into unsigned counts without an out-of-range cast.
 */
#include "vorn/src/core/dev_options/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace vorn::tooling::numbers {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The C reader accepts more than the decimal grammar; refuse its extra forms before asking it.
bool decimal_shape(std::string_view text) {
  // The C readers skip leading white space themselves, so it is refused here; callers trim first.
  if (text.empty() || is_space(text.front())) return false;
  for (char c : text) {
    // Rules out "0x1A", "1p3" and "nan(1)".
    if (c == 'x' || c == 'X' || c == '(' || c == 'p' || c == 'P') return false;
  }
  return true;
}

template <class T, class Read>
std::optional<T> parse(std::string_view text, Read read) {
  if (!decimal_shape(text)) return std::nullopt;
  const std::string copy(text);
  char* end = nullptr;
  const T value = read(copy.c_str(), &end);
  // The reader stops at the first character it can't use: "12s" ends after "12" and is refused.
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return value;  // overflow gives infinity, as the decimal grammar does
}

}  // namespace

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<double> parse_f64(std::string_view text) {
  return parse<double>(text, [](const char* s, char** end) { return std::strtod(s, end); });
}

std::optional<float> parse_f32(std::string_view text) {
  return parse<float>(text, [](const char* s, char** end) { return std::strtof(s, end); });
}

uint64_t count(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  // The literal is 2^64, one above UINT64_MAX; casting a double that large would be undefined.
  if (value >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<uint64_t>(value);
}

// 2.5 gives 3, 0.4 gives 0.
uint64_t whole(double value) { return count(std::round(value)); }

}  // namespace vorn::tooling::numbers
