#pragma once
// Read-only questions tooling asks about the window's current tree: where an element is, which
// element lies under a point, and what an element says.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/src/fx_hash.h"
#include "vorn/src/media/video/video.h"

namespace vorn::runtime { class Runtime; }
namespace vorn::runtime::types { class Node; }

namespace vorn::runtime::elements {

// Whether the key path ends with the query's segments, passing over the path's index segments
// ("#" followed by digits); query segments are never passed over.
bool keyed_suffix(std::string_view path, std::string_view query);

// The node's text is a secret (protected, concealed text or a secure input): it is neither listed
// nor offered as help.
bool concealed(const types::Node& node);

// The abrupt changes a node announces through its live bindings that land at once (an animated
// binding eases instead): 4 for opacity, 1 for offset, 1 and 2 for scale or frame.
uint32_t intent(const types::Node& node);

// The help text tooling lists for a node, when it applies now. Help filled in from the node's own
// text (it stands for text that may be cut off) is never listed for concealed text.
std::optional<std::string> help_of(const Runtime& rt, const types::Node& node);

// The box node `i`'s links and highlights are placed over (left, top, right, bottom): the drawn
// box when it has a size, else the laid-out one.
std::array<float, 4> text_box(const Runtime& rt, size_t i);

// The first node, not leaving, that the query names: a key, or with a "/" a key path or its
// suffix.
std::optional<size_t> first_named(const Runtime& rt, std::string_view query);

// Where a script or a test aims: the centre of the drawn box of the first element the query names
// (as `first_named`; none at once when it was not drawn), else of the first box of the first link
// whose target is the query, else of the first box of a keyed highlight the query selects.
std::optional<std::array<float, 2>> find(const Runtime& rt, std::string_view query);

// The key paths of the leaves that paint nothing at all: no text, input, focus stop, material,
// fill, visible border, paint of their own or hover and press colour.
FxHashSet<std::string_view> blank_leaves(const Runtime& rt);

// Whether the window's backdrop is dark: the luminance of the backdrop element's colour (its
// animated fill while that runs) when it is more than half opaque; none for a transparent window,
// an empty tree or a backdrop at most half opaque.
std::optional<bool> backdrop_dark(const Runtime& rt);

// The tracks the animation store's last tick touched that are still live, as (owner's key path,
// or "node:" and its id when it left the tree; track name; running), sorted, without repeats.
std::vector<std::tuple<std::string, std::string_view, bool>> touched_tracks(const Runtime& rt);

// A snapshot of every video the tree shows, by key path (a later node with the same path wins).
FxHashMap<std::string, video::Snapshot> videos(const Runtime& rt);

}  // namespace vorn::runtime::elements
