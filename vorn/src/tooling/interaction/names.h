#pragma once
// Names of interactions: a route (the screen, and the open modal), a control (the element that
// took the input) and an action. Key paths carry list indices, identifiers and user text that
// change from run to run; normalising keeps their stable shape, and the interner gives every
// equal name one shared text and one hash.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/fx_hash.h"
#include "vorn/src/engine/runtime/input/interaction/records.h"

namespace vorn::tooling::interaction::names {

using Name = runtime::interaction_timing::Name;

// Appends the last `keep` counted segments of `path` (those not empty and not starting with "#"),
// each made stable: a segment with white space becomes "~"; runs of letters and digits holding a
// digit become "*" (eight bytes or more) or have each digit written "*"; "-", ".", ":" and "_"
// stay, any other character becomes "_"; no "*" follows a "*"; a segment is cut to 32 bytes.
void normalize(std::string_view path, size_t keep, std::string& out);

class Names {
 public:
  // The text as it is.
  Name fixed(std::string_view text);
  // The screen's path keeping 3 segments ("root" when nothing is left), then "+modal:" and the
  // modal's path keeping 1 ("*" when nothing is left).
  Name route(std::optional<std::string_view> route_path, std::optional<std::string_view> modal_path);
  // The element's key path keeping 4 segments.
  Name control(std::string_view key_path);

 private:
  Name intern();

  std::string buffer_;
  FxHashMap<uint64_t, std::shared_ptr<const std::string>> interned_;
};

}  // namespace vorn::tooling::interaction::names
