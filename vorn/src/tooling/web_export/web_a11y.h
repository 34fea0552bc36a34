#pragma once
// What the static HTML export takes from an element's accessibility: the sectioning tag its role
// stands for, and whether its key can serve as an HTML id.
#include <optional>
#include <string>
#include <string_view>

namespace vorn::runtime::web_a11y {

// "main" for the role "main", "ul" for "list", "nav" for "navigation", ...; none for other roles.
std::optional<std::string_view> container_tag(std::string_view role);
// The key when it is non-empty, starts with an ASCII letter and holds only ASCII letters, digits,
// "-" and "_".
std::optional<std::string> anchor_id(const std::optional<std::string>& key);

}  // namespace vorn::runtime::web_a11y
