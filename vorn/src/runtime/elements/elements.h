#pragma once
// Read-only questions tooling asks about the window's current tree: where an element is, which
// element lies under a point, and what an element says.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::runtime { class Runtime; }
namespace vorn::runtime::types { class Node; }

namespace vorn::runtime::elements {

// Whether the key path ends with the query's segments, passing over the path's index segments
// ("#" followed by digits); query segments are never passed over.
bool keyed_suffix(std::string_view path, std::string_view query);

// The node's text is a secret: it is neither listed nor offered as help.
bool concealed(const types::Node& node);

// The help text tooling lists for a node, when it applies now. Help filled in from the node's own
// text (it stands for text that may be cut off) is never listed for concealed text.
std::optional<std::string> help_of(const Runtime& rt, const types::Node& node);

// The first node, not leaving, that the query names: a key, or with a "/" a key path or its
// suffix.
std::optional<size_t> first_named(const Runtime& rt, std::string_view query);

// The centre of the drawn box of the first element the query names (as `first_named`); none when
// it names nothing or was not drawn.
std::optional<std::array<float, 2>> find(const Runtime& rt, std::string_view query);

}  // namespace vorn::runtime::elements
