/*
 * Each reader tests the JSON kind before it calls get, so a wrong kind comes back as an error
 * value and not as an exception from the JSON library. Refusals all go through one message
 * builder, and a successful value is returned in the same expected.
 */
#include "vorn/tools/paint-list-probe/values.h"

#include "vorn/tools/paint-list-probe/document.h"

namespace vorn::tools::paint_list_probe {

using json::Json;

Error bad(std::string_view where, std::string_view what) { return Error(fmt::format("\"{}\" must be {}", where, what)); }

std::expected<float, std::string> number(const Json& v, std::string_view where, double low, double high) {
  if (!v.is_number()) return bad(where, "a number");
  const double x = v.get<double>();
  // The negated test also refuses NaN, for which both comparisons are false. The bounds themselves
  // pass.
  if (!(x >= low && x <= high)) return bad(where, fmt::format("a number from {} to {}", low, high));
  return float(x);
}

std::expected<bool, std::string> boolean(const Json& v, std::string_view where) {
  if (!v.is_boolean()) return bad(where, "true or false");
  return v.get<bool>();
}

std::expected<std::string, std::string> string(const Json& v, std::string_view where) {
  if (!v.is_string()) return bad(where, "a string");
  return v.get<std::string>();
}

std::expected<color::Color, std::string> colour(const Json& v, std::string_view where) {
  if (v.is_string()) {
    if (auto c = read_color(v.get<std::string>())) return *c;
  }
  return bad(where, "a colour \"#rrggbb\" or \"#rrggbbaa\"");
}

}  // namespace vorn::tools::paint_list_probe
