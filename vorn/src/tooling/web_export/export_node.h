#pragma once
// What the static HTML export knows about one element at one window width: its HTML tag, the
// attribute text and inner markup of that tag, and its CSS declarations. The runtime lists one per
// exported element in document order (`Runtime::export_nodes`); the page joins the lists of
// several widths into one page.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::runtime::web_export {

// One CSS declaration: a fixed property name and its value. When a name occurs twice, the later
// pair counts.
using Declaration = std::pair<std::string_view, std::string>;
using Declarations = std::vector<Declaration>;

struct ExportNode {
  std::string path;   // key path: finds the same element at another width
  std::string attrs;  // start-tag attributes, each with a leading space; empty when none
  std::string inner;  // inner markup: text runs or an inline SVG; empty for a plain box
  Declarations style;
  std::string_view tag;  // static text
  size_t depth = 0;      // exported ancestors
  float width = 0;       // laid-out width in points, not rounded
  bool text = false;     // the element has a text description
};

}  // namespace vorn::runtime::web_export
