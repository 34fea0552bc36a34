#pragma once
// Typed field reading over the strict JSON reader, for records where a missing key takes its
// default and a value of the wrong type makes the whole document unreadable.
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/src/json_streamed.h"

namespace wrenly_app::json_in {

using Json = vorn::json::Json;

// Thrown inside a decoder when the document does not have the expected shape; decoders catch it
// and report "unreadable".
struct BadShape {};

inline const Json& object(const Json& value) {
  if (!value.is_object()) throw BadShape{};
  return value;
}

// The value under `key`, or null when missing; with `required`, a missing key is a bad shape.
inline const Json* field(const Json& obj, std::string_view key, bool required = false) {
  const auto it = obj.find(key);
  if (it == obj.end()) {
    if (required) throw BadShape{};
    return nullptr;
  }
  return &*it;
}

inline std::string as_string(const Json& value) {
  if (!value.is_string()) throw BadShape{};
  return value.get<std::string>();
}

inline bool as_bool(const Json& value) {
  if (!value.is_boolean()) throw BadShape{};
  return value.get<bool>();
}

// An integer in [0, max]; floats and negative numbers are bad shapes.
inline uint64_t as_unsigned(const Json& value, uint64_t max = std::numeric_limits<uint64_t>::max()) {
  if (!value.is_number_integer()) throw BadShape{};
  if (!value.is_number_unsigned() && value.get<int64_t>() < 0) throw BadShape{};  // "-0" is still 0
  const uint64_t n = value.is_number_unsigned() ? value.get<uint64_t>() : 0;
  if (n > max) throw BadShape{};
  return n;
}

inline int64_t as_signed(const Json& value) {
  if (value.is_number_unsigned()) {
    const uint64_t n = value.get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) throw BadShape{};
    return static_cast<int64_t>(n);
  }
  if (!value.is_number_integer()) throw BadShape{};
  return value.get<int64_t>();
}

inline double as_number(const Json& value) {
  if (!value.is_number()) throw BadShape{};
  return value.get<double>();
}

inline std::string string_or(const Json& obj, std::string_view key, std::string fallback = {}) {
  const Json* v = field(obj, key);
  return v ? as_string(*v) : fallback;
}

inline bool bool_or(const Json& obj, std::string_view key, bool fallback) {
  const Json* v = field(obj, key);
  return v ? as_bool(*v) : fallback;
}

// Parses one strict JSON document whose top level is an object and reads it with `read`;
// none when the text is not JSON or does not have the shape `read` expects.
// Members named in `streamed` are handed over element by element while reading (see
// vorn::json::StreamedMember); a `take` that throws BadShape makes the document unreadable.
template <class Read>
auto read_document(std::string_view text, Read read, std::span<const vorn::json::StreamedMember> streamed = {})
    -> std::optional<decltype(read(std::declval<const Json&>()))> {
  std::expected<Json, vorn::json::ParseError> doc;
  try {
    doc = vorn::json::parse_strict(text, streamed);
  } catch (const BadShape&) {
    return std::nullopt;
  }
  if (!doc) return std::nullopt;
  try {
    return read(object(*doc));
  } catch (const BadShape&) {
    return std::nullopt;
  }
}

}  // namespace wrenly_app::json_in
