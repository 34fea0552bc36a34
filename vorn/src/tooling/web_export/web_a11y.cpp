/*
 * Turns two pieces of an element's accessibility data into HTML terms: a role is looked up in a
 * fixed table of tags, and a key is checked character by character before it may serve as an id.
 * Neither function keeps state or repairs its input; each answers none when there is no match, and
 * the caller has to deal with that.
 */
#include "vorn/src/tooling/web_export/web_a11y.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vorn::runtime::web_a11y {

std::optional<std::string_view> container_tag(std::string_view role) {
  // The views point at string literals, so a returned tag stays valid after the call.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTags{{{"main", "main"},
                                                                                       {"list", "ul"},
                                                                                       {"listitem", "li"},
                                                                                       {"banner", "header"},
                                                                                       {"contentinfo", "footer"},
                                                                                       {"navigation", "nav"},
                                                                                       {"region", "section"},
                                                                                       {"complementary", "aside"},
                                                                                       {"article", "article"},
                                                                                       {"figure", "figure"}}};
  // The match is exact and case-sensitive: "Main" finds nothing.
  for (const auto& [r, tag] : kTags)
    if (r == role) return tag;
  return std::nullopt;
}

std::optional<std::string> anchor_id(const std::optional<std::string>& key) {
  // The empty test must come first, as front() on an empty string is undefined.
  if (!key || key->empty()) return std::nullopt;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(key->front())) return std::nullopt;
  const bool plain = std::all_of(key->begin(), key->end(), [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
  // The key is returned unaltered: "nav-2" passes, "nav 2" gives none.
  return plain ? key : std::nullopt;
}

}  // namespace vorn::runtime::web_a11y
