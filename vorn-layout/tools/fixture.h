#pragma once
// A layout document as the probe reads it: {"width": W, "height": H or null, "root": NODE},
// NODE = {"style": {css property: value}, "children": [NODE...], "content": [w, h]}.
#include <array>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "sys/layout_engine/style.h"
#include "base/src/json_strict.h"

namespace vorn_layout::tools {

struct FixtureNode {
  layout_engine::Style style;
  std::vector<FixtureNode> children;
  std::optional<std::array<float, 2>> content;
};

struct Document {
  float width = 0.0f;
  std::optional<float> height;
  FixtureNode root;
};

using Rect = std::array<double, 4>;  // x, y, width, height

// The deepest document the probe reads (it reads nodes recursively, on the caller's stack). Each
// box is two JSON levels (its object and its children), so this keeps every accepted document
// within the JSON reader's nesting limit; the engine itself takes deeper trees.
inline constexpr int kMaxDocumentDepth = 255;

std::expected<Document, std::string> read_document(const vorn::json::Json& json);
// A node's "style" object: CSS property names with text values over a div's initial style.
std::expected<layout_engine::Style, std::string> read_style(const vorn::json::Json& style);
// Lays the document out through a layout store; one rectangle per node in preorder, relative
// to the parent's border box as the browser reports it (from single-precision page
// coordinates); an error where the engine refuses the tree.
std::expected<std::vector<Rect>, std::string> lay_out(const Document& doc);

}  // namespace vorn_layout::tools
