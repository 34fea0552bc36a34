#include "vorn/src/view/text_flight/selects.h"

namespace vorn::flight {

namespace {

// `text` ends with "/" + `tail` and is longer than it; returns what precedes the "/".
std::optional<std::string_view> before_tail(std::string_view text, std::string_view tail) {
  if (text.size() <= tail.size() || !text.ends_with(tail)) return std::nullopt;
  const size_t cut = text.size() - tail.size() - 1;
  if (text[cut] != '/') return std::nullopt;
  return text.substr(0, cut);
}

// The "/"-separated components of a text, from the last to the first ("" is one empty component).
class FromBack {
 public:
  explicit FromBack(std::string_view text) : rest_(text) {}

  std::optional<std::string_view> next() {
    if (done_) return std::nullopt;
    const size_t slash = rest_.rfind('/');
    if (slash == std::string_view::npos) {
      done_ = true;
      return rest_;
    }
    const std::string_view last = rest_.substr(slash + 1);
    rest_ = rest_.substr(0, slash);
    return last;
  }

 private:
  std::string_view rest_;
  bool done_ = false;
};

bool generated(std::string_view component) { return !component.empty() && component.front() == '#'; }

// Every component of `selector`, from the back, equals the next component of `path` from the
// back that is not generated; `path` may have components left over.
bool matches_from_back(std::string_view selector, std::string_view path) {
  FromBack wanted(selector), offered(path);
  while (const auto want = wanted.next()) {
    std::optional<std::string_view> have;
    do {
      have = offered.next();
      if (!have) return false;
    } while (generated(*have));
    if (*have != *want) return false;
  }
  return true;
}

}  // namespace

bool selects(std::string_view selector, std::string_view path, std::optional<std::string_view> key) {
  if (!key) return false;
  if (selector == *key) return true;
  const auto scope = before_tail(selector, *key);
  const auto parents = before_tail(path, *key);
  if (!scope || !parents) return false;
  return matches_from_back(*scope, *parents);
}

bool selects_under(std::string_view selector, std::string_view path, std::string_view item) {
  if (selector == item) return true;
  const auto scope = before_tail(selector, item);
  if (!scope) return false;
  return matches_from_back(*scope, path);
}

}  // namespace vorn::flight
