/*
 * Turns a window's runtime state into one ordered JSON document and, as a separate step, writes
 * such a document to disk. tree_json looks up the video snapshots once, converts each listed
 * element through element_json, then adds window, clock and overlay state and ends with the
 * accessibility tree. Geometry is rounded first and then passed through number, which turns what
 * is not finite into null. Nothing is kept between calls, so a caller can build a document without
 * touching the file system.
 */
#include "vorn/src/tooling/trace/tree.h"

#include <cmath>
#include <cstdio>

#include "base/src/output_file.h"
#include "sys/a11y_model/dump.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/window/file_dialog/file_dialog.h"
#include "vorn/src/engine/runtime/commit/elements/element_info.h"
#include "vorn/src/engine/runtime/commit/elements/elements.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/tooling/trace/numbers.h"

namespace vorn::tooling::trace {

namespace {

using json = nlohmann::ordered_json;

// The single-precision rounding: the factor and the division in single precision.
float rounded_f32(float v, int decimals) {
  // Three decimals give p = 1000, so 0.12345 becomes round(123.45) / 1000 = 0.123. Zero decimals
  // leave p at 1 and round to a whole number.
  float p = 1;
  for (int i = 0; i < decimals; ++i) p *= 10;
  return std::round(v * p) / p;
}

// The null is put into the value itself, so code reading the json object sees what a reader of the
// written text sees.
json number(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

json rect_json(const runtime::elements::Rect& r) {
  return json::array({number(rounded(r.x, 2)), number(rounded(r.y, 2)), number(rounded(r.w, 2)),
                      number(rounded(r.h, 2))});
}

// Written as a negated "all within 0.01", so a NaN, which fails every comparison, counts as far
// apart. A drift of 0.005 in x alone does not count; one of 0.02 does.
bool far_apart(const runtime::elements::Rect& a, const runtime::elements::Rect& b) {
  return !(std::fabs(a.x - b.x) <= 0.01f && std::fabs(a.y - b.y) <= 0.01f && std::fabs(a.w - b.w) <= 0.01f &&
           std::fabs(a.h - b.h) <= 0.01f);
}

// The first retained node at the path holds secret content on its input or text record.
bool secure_at(const runtime::Runtime& rt, const std::string& path) {
  // A walk over the nodes for each element dumped, so the cost grows with elements times nodes.
  for (const runtime::types::Node& n : rt.tree.nodes) {
    if (n.path != path) continue;
    return (n.input && n.input->flags[0] != 0) || (n.text && (n.text->secure || n.text->conceal_glyphs));
  }
  return false;
}

json element_json(const runtime::Runtime& rt, const runtime::elements::ElementInfo& e,
                  const FxHashMap<std::string, video::Snapshot>& videos) {
  json o;
  o["path"] = e.path;
  o["role"] = e.role;
  o["rect"] = rect_json(e.rect);
  o["opacity"] = number(rounded_f32(e.opacity, 3));
  // Scale keeps one decimal more than opacity: 1.00049 is written as 1.0005, where three decimals
  // would lose the difference from 1.
  o["scale"] = number(rounded_f32(e.scale, 4));
  o["blur"] = number(rounded(e.blur, 2));
  o["focusable"] = e.focusable;
  o["focused"] = e.focused;
  o["focusVisible"] = e.focus_visible;
  o["inert"] = e.inert;
  o["loopPhase"] = e.loop_phase ? number(*e.loop_phase) : json(nullptr);
  o["fill"] = e.fill.hex();
  // A secret field's text must not reach the dump through any member: its text, the part of it
  // selected, or help that repeats it.
  const bool secure = secure_at(rt, e.path);
  // From here on a member is written only when it has something to tell, so a missing one means
  // unset, false or at rest.
  if (e.key) o["key"] = *e.key;
  if (e.label) o["label"] = *e.label;
  if (e.text && !secure) o["text"] = *e.text;
  if (e.color) o["color"] = e.color->hex();
  if (e.help && !secure) o["help"] = *e.help;
  if (e.selected && !secure) o["selected"] = *e.selected;
  if (e.level) o["level"] = *e.level;
  if (e.expanded) o["expanded"] = *e.expanded;
  if (e.item_selected) o["itemSelected"] = true;
  // Tells a reader that a missing text, help or selected may have been withheld rather than unset.
  if (secure) o["secure"] = true;
  if (far_apart(e.rect, e.target)) o["target"] = rect_json(e.target);
  if (e.moving) o["moving"] = true;
  if (e.exiting) o["exiting"] = true;
  // The test is finer than the rounding: 0.003 passes and is written as 0, so the member's
  // presence also carries meaning.
  if (e.hover > 0.001f) o["hover"] = number(rounded(e.hover, 2));
  if (e.press > 0.001f) o["press"] = number(rounded(e.press, 2));
  if (e.drag_out) o["dragOut"] = true;
  // Spares a path lookup per element when the window has no videos.
  if (!videos.empty()) {
    if (const auto v = videos.find(e.path); v != videos.end()) o["video"] = video_json(v->second);
  }
  return o;
}

// The window's accessibility tree, hidden nodes left out, as the accessibility dump writes it.
json accessibility_json(const runtime::Runtime& rt) { return a11y::dump::json(rt.accessibility_tree()); }

}  // namespace

json video_json(const video::Snapshot& v) {
  // Indexed by the state's numeric value, so the names must keep the order of the enumerators, and
  // a new state needs a name here.
  static constexpr const char* kStates[] = {"loading", "ready", "playing", "ended", "failed"};
  json o;
  o["kind"] = v.audio ? "audio" : "video";
  o["state"] = kStates[size_t(v.state)];
  o["time"] = number(rounded(v.time, 3));
  // An unknown duration or size is null rather than left out, so only the error member comes and
  // goes.
  o["duration"] = v.duration ? number(rounded(*v.duration, 3)) : json(nullptr);
  o["size"] = v.size ? json::array({v.size->first, v.size->second}) : json(nullptr);
  o["rate"] = number(v.rate);
  o["looping"] = v.loop;
  o["muted"] = v.mute;
  if (v.state == video::Snapshot::State::Failed) o["error"] = v.error;
  return o;
}

json tree_json(const runtime::Runtime& rt, double t) {
  const FxHashMap<std::string, video::Snapshot> videos = runtime::elements::videos(rt);
  json elements = json::array();
  for (const runtime::elements::ElementInfo& e : rt.elements()) elements.push_back(element_json(rt, e, videos));
  json o;
  o["t"] = number(t);
  o["anim_t"] = number(rt.clock.motion);
  o["viewport"] = json::array({number(rt.window.viewport[0]), number(rt.window.viewport[1])});
  o["scale"] = number(rt.window.pixel_scale);
  o["dark_system"] = rt.window.dark;
  o["reduced_motion"] = rt.clock.reduced_motion;
  o["time_scale"] = number(rt.clock.time_scale);
  o["animating"] = rt.turn.animating;
  o["elements"] = std::move(elements);
  o["warnings"] = rt.commits.warnings ? json(*rt.commits.warnings) : json::array();
  // The popup arrives as text and is parsed so that it nests as a value, not as a quoted string.
  // json::parse throws on malformed text, so popup_json has to return valid JSON.
  if (const auto popup = rt.popup_json()) o["popupMenu"] = json::parse(*popup);
  if (const auto& dialog = rt.turn.latched.file_dialog) o["fileDialog"] = file_dialog::to_json(*dialog);
  if (rt.window.title.text) o["title"] = *rt.window.title.text;
  if (const auto& tag = rt.help.shown) {
    // The library reads a brace list made of pairs that each start with a string as an object, so
    // this gives text and rect members, not nested arrays.
    o["tooltip"] = {{"text", tag->text},
                    {"rect", rect_json({tag->x, tag->y, tag->width, tag->height})}};
  }
  o["accessibility"] = accessibility_json(rt);
  return o;
}

std::expected<void, std::string> write_tree_file(const std::filesystem::path& path, const json& tree) {
  // With `replace`, invalid UTF-8 in a label or title is written as the replacement character; the
  // default handler would throw instead.
  const std::string text = tree.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  return vorn::write_output_file(path, [&](std::FILE* file) -> std::string {
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) return "the write failed";
    return {};
  });
}

}  // namespace vorn::tooling::trace
