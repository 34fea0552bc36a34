/*
 * Turns a pipeline's constants into one double per override, or into a message saying what could
 * not be valued. The supplied keys are checked first, then the overrides are valued in declaration
 * order: a supplied constant wins, otherwise constant_scalar folds the default over the values
 * found so far. A value must pass fits before it is normalised and stored, so a later default
 * reads finished values. override_text turns such a double back into shader text.
 */
#include "vorn/src/services/wgsl/overrides.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace vorn::gpu::metal::wgsl {

namespace {

// A constant scalar expression over literals, constants and overrides already valued.
std::optional<double> constant_scalar(const Checked& c, const Expr& e, const OverrideValues& values) {
  const Module& m = c.module;
  switch (e.kind) {
    case ExprKind::Literal: {
      if (e.text == "true") return 1.0;
      if (e.text == "false") return 0.0;
      if (auto i = constant_integer(m, e)) return double(*i);
      std::string_view text = e.text;
      // from_chars knows no suffix, so "1.5f" is parsed as "1.5". The whole text must be consumed,
      // or the literal has no value.
      if (text.back() == 'f') text.remove_suffix(1);
      double value = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
      return value;
    }
    case ExprKind::Name:
      // The bound on values.size() limits the lookup to overrides already valued, so a default
      // can't read a later override.
      for (std::size_t i = 0; i < m.overrides.size() && i < values.size(); ++i) {
        if (m.overrides[i].name == e.text) return values[i];
      }
      for (const auto& k : m.consts) {
        if (k.name == e.text) return constant_scalar(c, *k.value, values);
      }
      return std::nullopt;
    case ExprKind::Unary: {
      auto v = constant_scalar(c, *e.args[0], values);
      if (!v) return std::nullopt;
      if (e.text == "-") return -*v;
      if (e.text == "!") return *v == 0 ? 1.0 : 0.0;
      return std::nullopt;
    }
    case ExprKind::Binary: {
      auto a = constant_scalar(c, *e.args[0], values);
      auto b = constant_scalar(c, *e.args[1], values);
      if (!a || !b) return std::nullopt;
      if (e.text == "+") return *a + *b;
      if (e.text == "-") return *a - *b;
      if (e.text == "*") return *a * *b;
      // Integer division drops the fraction: 7 / 2 gives 3 and -7 / 2 gives -3. A zero divisor
      // yields no value.
      if (e.text == "/" && *b != 0) return is_integer(*e.type) ? std::trunc(*a / *b) : *a / *b;
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

// Whether `value` is one of the type's values.
bool fits(const Type& t, double v) {
  if (!std::isfinite(v)) return false;
  switch (t.kind) {
    case TypeKind::Bool: return true;
    case TypeKind::I32: return v == std::trunc(v) && v >= -2147483648.0 && v <= 2147483647.0;
    case TypeKind::U32: return v == std::trunc(v) && v >= 0 && v <= 4294967295.0;
    // The bound is the largest finite f32, so narrowing to float afterwards can't give infinity.
    case TypeKind::F32: return std::fabs(v) <= 3.4028234663852886e38;
    default: return false;
  }
}

}  // namespace

std::variant<OverrideValues, std::string> apply_overrides(const Checked& checked,
                                                          const std::map<std::string, double>& constants) {
  const auto& overrides = checked.module.overrides;
  for (const auto& [name, value] : constants) {
    bool known = false;
    // An override with @id(7) is also known by the key "7".
    for (const auto& o : overrides) known |= o.name == name || (o.id && std::to_string(*o.id) == name);
    if (!known) return "no override named '" + name + "'";
  }
  OverrideValues values;
  for (const auto& o : overrides) {
    std::optional<double> value;
    // The name is looked up before the id, so it wins when the constants hold both.
    if (auto it = constants.find(o.name); it != constants.end()) value = it->second;
    else if (o.id) {
      if (auto by_id = constants.find(std::to_string(*o.id)); by_id != constants.end()) value = by_id->second;
    }
    if (!value && o.init) {
      value = constant_scalar(checked, *o.init, values);
      if (!value) return "the default of override '" + o.name + "' is not a constant";
    }
    if (!value) return "override '" + o.name + "' has no value";
    if (!fits(*o.type, *value)) {
      return "override '" + o.name + "' can't be " + override_text(*scalar(TypeKind::F32), *value) + " as " +
             type_text(*o.type);
    }
    // This comes after the range check. A bool of 5 becomes 1, and an f32 is rounded to float
    // precision, so defaults computed from it start from the rounded value.
    if (o.type->kind == TypeKind::Bool) *value = *value != 0 ? 1 : 0;
    if (o.type->kind == TypeKind::F32) *value = double(float(*value));
    values.push_back(*value);
  }
  return values;
}

std::string override_text(const Type& type, double value) {
  switch (type.kind) {
    case TypeKind::Bool: return value != 0 ? "true" : "false";
    case TypeKind::I32: return std::to_string(std::int64_t(value));
    case TypeKind::U32: return std::to_string(std::uint64_t(value)) + "u";
    default: {
      char buffer[64];
      const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, float(value));
      std::string text(buffer, end);
      // The shortest text for 2 is "2", which would read as an integer, so it becomes "2.0". An
      // exponent already marks a float.
      if (text.find_first_of(".en") == std::string::npos) text += ".0";
      return text;
    }
  }
}

}  // namespace vorn::gpu::metal::wgsl
