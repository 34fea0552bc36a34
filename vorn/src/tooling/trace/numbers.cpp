/*
 * Turns doubles into trace text and into rounded integers that compare exactly. Both writers
 * append to the caller's string and use std::to_chars, which ignores the locale. json_number then
 * places the digits itself, while plain_decimal takes them as they come.
 */
#include "vorn/src/tooling/trace/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vorn::tooling::trace {

namespace {

double power_of_ten(int decimals) {
  double p = 1;
  for (int i = 0; i < decimals; ++i) p *= 10;
  return p;
}

}  // namespace

void json_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // The shortest digits that read back exactly, then placed: plain decimals from 1e-5 up to
  // 1e16, an exponent outside that range.
  char buffer[40];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  const std::string_view text(buffer, size_t(end - buffer));
  const size_t e = text.find('e');
  const bool negative = text[0] == '-';
  std::string digits;
  for (const char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
    if (c != '.') digits += c;
  int exponent = 0;
  // std::from_chars accepts a minus but no plus, so a plus is stepped over.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  if (negative) out += '-';
  if (exponent >= 16 || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) out += '.', out.append(digits, 1);
    out += 'e';
    out += std::to_string(exponent);
  } else if (exponent < 0) {
    out += "0.";
    // 0.00123 arrives as 1.23e-03: digits 123 and exponent -3 give two zeros after the point.
    out.append(size_t(-exponent - 1), '0');
    out += digits;
  } else {
    const size_t whole = size_t(exponent) + 1;
    // 1500 arrives as 1.5e+03: digits 15 are padded to 1500, and with none left over the fraction
    // becomes 0.
    if (digits.size() < whole) digits.append(whole - digits.size(), '0');
    out.append(digits, 0, whole);
    out += '.';
    out += digits.size() > whole ? std::string_view(digits).substr(whole) : std::string_view("0");
  }
}

void plain_decimal(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // The shortest fixed-point text that reads back exactly: up to 309 digits before the point and
  // 1074 after it.
  char buffer[1100];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
  out.append(buffer, size_t(end - buffer));
}

double rounded(double value, int decimals) {
  const double p = power_of_ten(decimals);
  return std::round(value * p) / p;
}

long long scaled(double value, int decimals) {
  const double v = std::round(value * power_of_ten(decimals));
  if (std::isnan(v)) return 0;
  // Range and NaN are settled before the cast, because converting a double that does not fit is
  // undefined. The limit is 2^63, the first double above the largest long long.
  if (v >= 9.2233720368547758e18) return std::numeric_limits<long long>::max();
  if (v <= -9.2233720368547758e18) return std::numeric_limits<long long>::min();
  return static_cast<long long>(v);
}

}  // namespace vorn::tooling::trace
