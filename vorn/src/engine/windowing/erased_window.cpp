#include "vorn/src/engine/windowing/erased_window.h"

#include <set>

#include "base/src/quoted.h"

namespace vorn::windows {

std::vector<AnyWindowSpec> flatten(std::vector<AnyWindowSpec> specs) {
  std::vector<AnyWindowSpec> out;
  for (AnyWindowSpec& spec : specs) {
    std::vector<AnyWindowSpec> children = spec->take_windows();
    out.push_back(std::move(spec));
    for (AnyWindowSpec& child : flatten(std::move(children))) out.push_back(std::move(child));
  }
  return out;
}

std::expected<void, std::string> validate(const std::vector<AnyWindowSpec>& specs) {
  std::set<std::string> seen;
  for (const AnyWindowSpec& spec : specs) {
    const std::string key = spec->key();
    if (key.empty() || !seen.insert(key).second) {
      return std::unexpected("empty or duplicate window key: " + vorn::quoted(key));
    }
  }
  return {};
}

}  // namespace vorn::windows
