#pragma once
// Scroll keeps and reveals: requests that the scrolling code carries out after a commit. A keep
// holds a node at its on-screen place inside a scroll viewport while content above it changes
// height; a reveal brings a target into view, or the end of a list when `at_end` is set.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::runtime::sticky {

// Where a kept node sits in a virtual list, so it can be found again when its row is not mounted.
struct KeptRow {
  std::string list_path;  // key path of the list's host
  std::string row_key;    // element key of the row holding the node ("" for a row without one)
  float within_row = 0;   // the node's layout top below the row's
};

struct Keep {
  std::string node_path;      // key path of the node held in place
  std::string viewport_path;  // key path of its scroll viewport
  float held_offset = 0;      // the node's top below the viewport's top, in points
  // The stuck sticky header above the node when the keep was made, and its top below the
  // viewport's top (screen points over the viewport's scale): while the keep holds, the header
  // stays pinned there. A growth row folding under it carries this keep along, and a growing list
  // end takes it over (see `keep_keys`).
  std::optional<std::string> sticky_path;
  float sticky_offset = 0;
  std::optional<KeptRow> row;
};

struct Reveal {
  std::string viewport_path;       // key path of the scroll viewport
  std::optional<std::string> key;  // what to bring into view: an element key or a key path (Node::named)
  bool at_end = false;             // the reveal lands at the end of the scroll range
  // A key-path prefix the target's parent must lie in, and whether to centre the target.
  std::optional<std::string> scope;
  bool center = false;
};

// Drops the keeps of `viewport` whose anchor is one of `anchors`.
void drop_keeps_anchored(std::vector<Keep>& keeps, std::string_view viewport, const std::vector<std::string_view>& anchors);
// Drops every keep of `viewport`.
void drop_keeps_of(std::vector<Keep>& keeps, std::string_view viewport);

}  // namespace vorn::runtime::sticky
