/*
 * Builds the probe's output, one JSON object per function, returned as a string without a line
 * end. Numbers mostly pass through measure_probe::number and texts through quoted, and the
 * functions share no state, so the caller decides order and line breaks. In the format strings a
 * doubled brace prints one literal brace.
 */
#include "vorn/tools/paint-list-probe/lines.h"

#include <fmt/format.h>

#include "base/src/json_strict.h"
#include "vorn/tools/measure-probe/probe.h"

namespace vorn::tools::paint_list_probe {

namespace {

using measure_probe::number;

// Writes the brackets too, so a format string needs just one {} for each group of four.
std::string four(const std::array<float, 4>& v) {
  return fmt::format("[{},{},{},{}]", number(v[0]), number(v[1]), number(v[2]), number(v[3]));
}

// Colours are written in the order red, green, blue, alpha.
std::string four(const color::Color& c) { return four(std::array<float, 4>{c.r, c.g, c.b, c.a}); }

// dump() adds the quotes and escapes what needs it, so a text holding a quote or a line break
// still gives one valid line.
std::string quoted(std::string_view text) { return json::Json(std::string(text)).dump(); }

}  // namespace

std::string frame_line(size_t frame, float time, size_t records, size_t surfaces) {
  return fmt::format(R"({{"frame":{},"time":{},"records":{},"surfaces":{}}})", frame, number(time), records, surfaces);
}

std::string record_line(const render::Instance& r) {
  // `fade` is formatted directly, unlike the other seven fields, which go through number().
  return fmt::format(R"({{"rect":{},"radii":{},"fill":{},"border":{},"params":{},"uv":{},"clip":{},"fade":[{},{},{},{}]}})",
                     four(r.rect), four(r.radii), four(r.fill), four(r.border), four(r.params), four(r.uv), four(r.clip),
                     r.fade[0], r.fade[1], r.fade[2], r.fade[3]);
}

std::string box_line(std::string_view path, const std::array<float, 4>& screen, float scale, bool on_screen) {
  // The flag is turned into 1 or 0 because fmt would print a bool as true or false.
  return fmt::format(R"({{"path":{},"screen":{},"scale":{},"on_screen":{}}})", quoted(path), four(screen), number(scale),
                     on_screen ? 1 : 0);
}

std::string hit_line(std::string_view path, const std::array<float, 4>& rect) {
  return fmt::format(R"({{"hit":{},"rect":{}}})", quoted(path), four(rect));
}

std::string paint_line(std::string_view path, bool exiting, const motion_gate::check::paint::Paint& p) {
  // A missing image or effect is written as null, so every line carries the same keys.
  const std::string image = p.image ? fmt::format("[{},{}]", p.image->first, p.image->second) : "null";
  const std::string effect = p.effect ? four(*p.effect) : "null";
  // The adjacent literals join into one format string whose placeholders are filled by position,
  // so a key and its argument must move together. Several keys differ from their fields:
  // "overlays" holds hover and press, "flags" holds marks, and "mode" is 1 when `instant` is set.
  return fmt::format(
      R"({{"path":{},"exiting":{},"image":{},"fill":{},"border":{},"text-color":{},"shadow":{},"gradient":{},)"
      R"("outline":{},"gradient-end":{},"overlays":[{},{}],"effect":{},"radius":{},"border-width":{},"blur":{},)"
      R"("backdrop-blur":{},"shadow-blur":{},"z-order":{},"flags":{},"at-once":{},"mode":{}}})",
      quoted(path), exiting, image, four(p.fill), four(p.border), four(p.text_color), four(p.shadow),
      four(p.gradient_from), four(p.outline), four(p.gradient_to), number(p.hover), number(p.press), effect,
      number(p.radius), number(p.border_width), number(p.blur), number(p.backdrop_blur), number(p.shadow_blur), p.z,
      p.marks, p.at_once, p.instant ? 1 : 0);
}

// Same shape as a hit line; only the first key tells them apart.
std::string help_region_line(std::string_view path, const std::array<float, 4>& rect) {
  return fmt::format(R"({{"help":{},"rect":{}}})", quoted(path), four(rect));
}

std::string shown_help_line(std::string_view text, const std::array<float, 4>& screen) {
  return fmt::format(R"({{"shown":{},"screen":{}}})", quoted(text), four(screen));
}

std::string tool_tip_line(std::string_view text, const std::array<float, 4>& rect) {
  return fmt::format(R"({{"tool_tip":{},"rect":{}}})", quoted(text), four(rect));
}

std::string input_method_line(const std::array<float, 4>& area) {
  return fmt::format(R"({{"input_method":{}}})", four(area));
}

}  // namespace vorn::tools::paint_list_probe
