#pragma once
// Where a node's text starts horizontally: the content edges inside the text insets, the
// alignment of a text that does not wrap, and the scroll of a single-line input. Content painting
// and the caret share it, so the caret always sits on the drawn text.
#include <cstdint>
#include <string>

#include "base/src/fx_hash.h"

#include "vorn/src/engine/runtime/types.h"

namespace vorn::edit { class TextEdit; }
namespace vorn::runtime::paint_content {

struct TextEdges {
  float left = 0, top = 0, right = 0;
  float x = 0;  // where the text's first line starts, after alignment and scroll
};

// The runtime's horizontal scroll offsets of focused single-line inputs, points, by key path.
using LineScrolls = FxHashMap<std::string, float>;

// `origin` is the box origin the insets count from, `right_edge` the unscaled right edge; insets
// are scaled by `inset_factor` · `scale`, the text by `zoom`. A single-line input scrolls by the
// offset `scrolls` remembers for it, updated to keep its caret in view.
TextEdges text_edges(const types::Node& node, float origin_x, float origin_y, float right_edge, float inset_factor,
                     float zoom, float scale, LineScrolls* scrolls);

// The horizontal text scroll of a single-line input in device pixels, given the visible width
// in layout units: the least move from the remembered offset that keeps the caret in view, or
// from the text's start when nothing is remembered (`scrolls` null: nothing is recorded either).
float single_line_scroll(LineScrolls* scrolls, const types::Node& node, float scale, float width);

}  // namespace vorn::runtime::paint_content
