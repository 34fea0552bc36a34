#pragma once
// The strict JSON reader for documents whose top-level object holds long lists: the elements of
// a named array member are handed over one at a time as each is read, instead of being kept in
// the document, so a reader that turns each element into its own record, or keeps only some,
// never holds the whole list as JSON.
#include <functional>
#include <span>
#include <string_view>

#include "base/src/json_strict.h"

namespace vorn::json {

// The document holds a streamed member as an empty array. `take` returning false ends the
// reading with an error naming the member. A member whose value is not an array stays in the
// document as it is.
struct StreamedMember {
  std::string_view key;
  std::function<bool(Json&& element)> take;
};

std::expected<Json, ParseError> parse_strict(std::string_view text, std::span<const StreamedMember> streamed);

}  // namespace vorn::json
