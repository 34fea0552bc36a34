/*
 * Turns a runtime's node tree into text lines, walking the nodes once in tree order and only
 * reading from the runtime. The small helpers each return a finished JSON token, quotes or null
 * included, so the final format string drops them in as they are. Geometry and opacity come from
 * the last drawn frame when it matches the tree, and otherwise from what the motion scene presents
 * for the node.
 */
#include "wrenly-app/tools/scene-probe/element_lines.h"

#include <cmath>

#include <fmt/format.h>

#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/commit/elements/elements.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace wrenly_app::scene_probe {

namespace {

using vorn::runtime::types::Node;

std::string json_text(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    // Where char is signed, UTF-8 bytes are negative and would pass the test for control bytes
    // without this cast.
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (byte < 0x20 || byte == 0x7f) {
      out += fmt::format("\\u{:04x}", byte);
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string quoted_or_null(const std::optional<std::string>& text) { return text ? json_text(*text) : "null"; }

// Two decimals, and never "-0.00".
std::string number(float v) {
  // JSON has no literal for NaN or infinity.
  if (!std::isfinite(v)) return "null";
  // The sign is checked after rounding: -0.004 formats as "-0.00" and is returned as "0.00", while
  // -0.006 stays "-0.01".
  const std::string out = fmt::format("{:.2f}", v);
  return out == "-0.00" ? "0.00" : out;
}

// A fill nothing can see is no fill.
std::string colour_or_null(const vorn::color::Color& c) { return c.a == 0 ? "null" : json_text(c.hex()); }

std::string family_name(const vorn::text::Family& family, const FamilyNames& names) {
  using Kind = vorn::text::Family::Kind;
  switch (family.kind) {
    case Kind::Sans: return names.sans;
    case Kind::Mono: return names.mono;
    case Kind::Named: return family.name;
    case Kind::SystemMono: return "system-mono";
  }
  // Reached only if kind holds a value outside the four cases.
  return names.sans;
}

std::string toggled(const Node& n) {
  switch (n.cold->a11y.toggled) {
    case 0: return "false";
    case 1: return "true";
    default: return "null";
  }
}

}  // namespace

std::vector<std::string> element_lines(const vorn::runtime::Runtime& rt, const FamilyNames& families) {
  std::vector<std::string> lines;
  // Drawn boxes are looked up by node index, so they are used only while the frame is current and
  // has exactly one box per node.
  const bool drawn = rt.drawn.current && rt.drawn.boxes.size() == rt.tree.nodes.size();
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
    const Node& n = rt.tree.nodes[i];
    if (n.vacated || (!n.key && !n.text) || rt.subtree_exiting(i)) continue;
    const std::optional<vorn_motion::scene::Presented> shown = rt.motion.scene.presented(n.id);
    if (!shown) continue;
    std::array<float, 4> box{shown->rect.x, shown->rect.y, shown->rect.width, shown->rect.height};
    float opacity = shown->opacity;
    if (drawn) {
      box = {rt.drawn.boxes[i][0], rt.drawn.boxes[i][1], rt.drawn.boxes[i][2], rt.drawn.boxes[i][3]};
      // The size test above covers the boxes alone, so opacity needs its own bound; past its end
      // the presented value stays.
      if (i < rt.drawn.opacity.size()) opacity = rt.drawn.opacity[i];
    }
    const bool secret = vorn::runtime::elements::concealed(n);
    // Concealed text becomes null, just as for a node without text, but its font and colour are
    // still printed.
    const std::optional<std::string> text =
        n.text && !secret ? std::optional<std::string>(n.text->content) : std::nullopt;
    const std::string font = n.text ? fmt::format("[{},{},{}]", json_text(family_name(n.text->font.family, families)),
                                                  number(n.text->font.size), std::lround(n.text->font.weight))
                                    : "null";
    // Doubled braces stand for literal ones, and arguments fill the slots by position, so a new
    // field must go into both at the same place.
    lines.push_back(fmt::format(
        R"({{"path":{},"role":{},"label":{},"help":{},"toggled":{},"text":{},"rect":[{},{},{},{}],"opacity":{},)"
        R"("fill":{},"color":{},"radius":{},"font":{}}})",
        json_text(n.path), json_text(n.role), quoted_or_null(n.cold->label),
        quoted_or_null(vorn::runtime::elements::help_of(rt, n)), toggled(n), quoted_or_null(text), number(box[0]),
        number(box[1]), number(box[2]), number(box[3]), number(opacity), colour_or_null(n.visual.fill),
        n.text ? json_text(n.text->color.hex()) : "null", number(std::abs(n.visual.radii[0])), font));
  }
  return lines;
}

}  // namespace wrenly_app::scene_probe
