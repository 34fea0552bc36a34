#pragma once
// The paint-list probe's input: a window and an element tree as JSON,
//   {"width":W,"height":H,"scale":S,"dark":false,"srgb_blend":false,"dilate":true,"state":{...},"root":EL}
//   EL = {"key":K,"style":{css...},"paint":{...},"text":T,"children":[EL,...]}
// (content keys and "input": content_keys.h; effect keys: effect_keys.h)
// read strictly: an unknown key or a value of the wrong kind is an error naming it.
#include <array>
#include <expected>
#include <optional>
#include <string>

#include "base/src/json_strict.h"
#include "vorn/src/view/el/el.h"
#include "vorn/tools/paint-list-probe/content_keys.h"
#include "vorn/tools/paint-list-probe/effect_keys.h"

namespace vorn::tools::paint_list_probe {

// Runtime inputs that the pointer and focus services fill in a live window.
struct State {
  std::optional<std::array<float, 2>> pointer;  // points
  std::optional<std::string> hovered;            // key paths
  std::optional<std::string> pressed;
  std::optional<std::string> focused;
  bool focus_visible = false;
};

struct Document {
  float width = 0, height = 0, scale = 1;  // points, device pixels per point
  bool dark = false;
  bool srgb_blend = false;
  // Whether glyph outlines are emboldened with the text's lightness, as a window's text system
  // starts; a window may switch it off.
  bool dilate = true;
  State state;
  el::El root;
  Content content;  // what the tree's pictures and icons need kept, and its draw progress
  Effects effects;  // scroll viewports, scroll offsets and the help mode
};

std::expected<Document, std::string> read_document(const json::Json& json);

// "#rrggbb" or "#rrggbbaa" (sRGB) as a linear colour with straight alpha.
std::optional<color::Color> read_color(std::string_view hex);

}  // namespace vorn::tools::paint_list_probe
