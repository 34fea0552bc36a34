#pragma once
// The loop every platform-probe mode runs: JSON lines in, one answer line out for each.
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/src/json_strict.h"

namespace platform_probe {

// A line a mode cannot read: the message names what was expected.
struct BadLine : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Refuses an object with a key outside `known`, naming it (`where` says which object: "" for the
// line itself), so that a misspelt key never passes as its default.
void known_keys(const vorn::json::Json& object, std::string_view where, std::initializer_list<std::string_view> known);

// Runs `line_fn` on every non-blank line and writes its answer as a line (an empty answer writes
// none: a menu bar without menus has no lines). A line that is no JSON, or that `line_fn` refuses
// by throwing, ends the run with status 2 and "platform-probe MODE: line N: why" on stderr.
int each_line(std::istream& in, std::ostream& out, const char* mode,
              const std::function<std::string(const vorn::json::Json&)>& line_fn);

}  // namespace platform_probe
