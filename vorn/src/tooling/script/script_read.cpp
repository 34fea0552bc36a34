/*
 * Looks up script members by name and checks their kind before converting, so that an absent
 * member and one of the wrong kind look the same to the caller, who supplies the default.
 */
#include "vorn/src/tooling/script/script_read.h"

namespace vorn::tooling::script_read {

const Json* member(const Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

std::optional<double> number(const Json& object, std::string_view name) {
  const Json* m = member(object, name);
  // Integers pass this test too, so 2 reads as 2.0.
  if (!m || !m->is_number()) return std::nullopt;
  return m->get<double>();
}

std::optional<std::string> text(const Json& object, std::string_view name) {
  const Json* m = member(object, name);
  if (!m || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

std::optional<bool> boolean(const Json& object, std::string_view name) {
  const Json* m = member(object, name);
  // The numbers 0 and 1 are not booleans and read as missing.
  if (!m || !m->is_boolean()) return std::nullopt;
  return m->get<bool>();
}

}  // namespace vorn::tooling::script_read
