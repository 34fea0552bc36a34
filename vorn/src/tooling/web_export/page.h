#pragma once
// The static page: the exports of one screen at one to six widths joined into body markup,
// written once from the first (smallest) width, and a mobile-first style sheet. The first width's
// rules apply everywhere; each larger width adds a media block with only what changes from the
// width below it. Identical declaration blocks at one width share one short class name.
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/src/tooling/web_export/export_node.h"

namespace vorn::runtime::web_export::page {

// The exported elements of one width, in points.
using WidthExport = std::pair<float, std::vector<ExportNode>>;

struct Page {
  std::string body;   // the exported elements only: no html, head or body tags
  std::string style;  // CSS text without a style element
};

// Widths ascending; only the first six are used. No widths: both texts empty.
Page page(std::span<const WidthExport> widths);

// The value a property falls back to at a width where the element does not declare it.
std::string_view initial(std::string_view property);

}  // namespace vorn::runtime::web_export::page
