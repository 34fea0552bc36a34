/*
 * Filters a list of keeps in place by exact viewport path, one function also requiring the held
 * node to be among the given anchors, so an empty anchor list drops nothing.
 */
#include "vorn/src/engine/runtime/scroll/sticky/keep.h"

#include <algorithm>

namespace vorn::runtime::sticky {

void drop_keeps_anchored(std::vector<Keep>& keeps, std::string_view viewport,
                         const std::vector<std::string_view>& anchors) {
  std::erase_if(keeps, [&](const Keep& k) {
    return k.viewport_path == viewport && std::find(anchors.begin(), anchors.end(), k.node_path) != anchors.end();
  });
}

void drop_keeps_of(std::vector<Keep>& keeps, std::string_view viewport) {
  std::erase_if(keeps, [&](const Keep& k) { return k.viewport_path == viewport; });
}

}  // namespace vorn::runtime::sticky
