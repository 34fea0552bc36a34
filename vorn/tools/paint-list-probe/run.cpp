#include "vorn/tools/paint-list-probe/run.h"

#include <cmath>
#include <stdexcept>

#include "vorn/src/core/motion_rules/paint.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/offscreen.h"
#include "vorn/src/render/renderer/renderer.h"
#include "vorn-motion/src/scene/node.h"
#include "vorn/src/engine/runtime/commit/motion_rules.h"
#include "vorn/src/engine/runtime/paint/tracks/tracks.h"
#include "vorn/src/engine/runtime/paint/content/scene_values.h"
#include "vorn/src/text/engine/testing/geist.h"
#include "vorn/src/text/engine/text_system.h"
#include "vorn/tools/paint-list-probe/lines.h"

namespace vorn::tools::paint_list_probe {

namespace {

using vorn_motion::props::PaintProp;

// Puts a node's hover or press fade at 1, as the pointer service leaves it once it has settled.
void settle_fade(runtime::Runtime& rt, const std::optional<std::string>& path, vorn_motion::props::PropId fade) {
  if (!path) return;
  const auto id = rt.tree.node_ids.find(*path);
  if (id == rt.tree.node_ids.end()) return;
  if (runtime::paint_tracks::ready_from_rest(rt.motion.scene, id->second, fade, runtime::paint_tracks::kFadeTag, 0, 1))
    rt.motion.scene.set<float>(id->second, fade, runtime::paint_tracks::kFadeTag, 1.0f);
}

// The element's scale, rotation and blur as the scene's values. Apply does not carry these yet
// (its property phases come later), so the probe sets them at once after the commit, as apply
// will for a first mount.
void set_transforms(runtime::Runtime& rt) {
  namespace scene = vorn_motion::scene;
  namespace rules = runtime::motion_rules;
  for (const runtime::types::Node& n : rt.tree.nodes) {
    const auto& v = n.visual;
    if (v.scale != 1) rt.motion.scene.set<float>(n.id, scene::kScale, rules::kKindScale, v.scale);
    if (v.rotation != 0) rt.motion.scene.set<float>(n.id, scene::kRotation, rules::kKindAngle, v.rotation);
    if (v.blur != 0) rt.motion.scene.set<float>(n.id, scene::kBlur, rules::kKindBlur, v.blur);
  }
}

// How much of each shape is drawn, as the trim track the content painter draws from: a track
// from 0 to p draws exactly what a draw progress of p does.
void set_draw_progress(runtime::Runtime& rt, const Content& content) {
  for (const auto& [path, progress] : content.draw_progress) {
    const auto id = rt.tree.node_ids.find(path);
    if (id == rt.tree.node_ids.end()) continue;
    rt.motion.scene.set<vorn_motion::value::Vec2>(id->second, runtime::PaintProp::Trim,
                                           runtime::motion_rules::kKindFraction, {0, progress});
  }
}

void apply_state(runtime::Runtime& rt, const State& state) {
  rt.pointer.position = state.pointer;
  rt.pointer.hovered = state.hovered;
  rt.focus.path = state.focused;
  rt.paint.focus_visible = state.focus_visible;
  settle_fade(rt, state.hovered, PaintProp::Hover);
  settle_fade(rt, state.pressed, PaintProp::Press);
}

void write_boxes(const runtime::Runtime& rt, std::string& out) {
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
    const bool drew = i < rt.drawn.drew.size() && rt.drawn.drew[i] != 0;
    const auto box = i < rt.drawn.boxes.size() ? rt.drawn.boxes[i] : std::array<float, 4>{};
    const float scale = i < rt.drawn.scales.size() ? rt.drawn.scales[i] : 1.0f;
    out += box_line(rt.tree.nodes[i].path, box, scale, drew) + "\n";
  }
  for (const runtime::HitBox& hit : rt.regions.hit_boxes) {
    const auto at = rt.tree.node_index.find(hit.node);
    if (at == rt.tree.node_index.end() || at->second >= rt.tree.nodes.size()) continue;
    out += hit_line(rt.tree.nodes[at->second].path, hit.rect) + "\n";
  }
  for (const runtime::help::Region& region : rt.help.regions) {
    const auto at = rt.tree.node_index.find(region.node);
    if (at == rt.tree.node_index.end() || at->second >= rt.tree.nodes.size()) continue;
    out += help_region_line(rt.tree.nodes[at->second].path, region.rect) + "\n";
  }
  for (const runtime::help::NativeTip& tip : rt.help.native) out += tool_tip_line(tip.text, tip.rect) + "\n";
  if (const auto& shown = rt.help.shown) out += shown_help_line(shown->text, {shown->x, shown->y, shown->width, shown->height}) + "\n";
  if (rt.paint.ime_area) out += input_method_line(*rt.paint.ime_area) + "\n";
}

// The window's text system as an application builds one: Geist for both families, with the
// installed fonts behind it for what Geist lacks (a Chinese line draws its glyphs from them).
std::unique_ptr<text::TextSystem> window_text() {
  return std::make_unique<text::TextSystem>(
      text::TextSystem::for_window({text::geist::font(text::geist::kSans)}, {"Geist", "Geist"}));
}

}  // namespace

struct Screen {
  render::Gpu gpu;
  render::Renderer renderer;
  render::Offscreen target;

  // Colours blended in sRGB-encoded space are already encoded: they go into a target that does
  // not encode them again, as the window's surface is configured for that mode.
  Screen(render::Gpu g, uint32_t width, uint32_t height, bool srgb_blend)
      : gpu(std::move(g)),
        renderer(gpu.device, format(srgb_blend)),
        target(render::Offscreen::with_format(gpu.device, width, height, format(srgb_blend))) {}

  static gpu::TextureFormat format(bool srgb_blend) {
    return srgb_blend ? gpu::TextureFormat::Rgba8Unorm : gpu::TextureFormat::Rgba8UnormSrgb;
  }

  // Draws the runtime's frame; preparing it rewrites the cached layers the renderer holds.
  void draw(runtime::Runtime& rt) {
    renderer.upload_images(gpu.device, gpu.queue, rt.output.images);
    renderer.prepare_surfaces(gpu.device, gpu.queue, rt.paint.surface_draws, target.width, target.height);
    renderer.prepare(gpu.device, gpu.queue, rt.text->atlas(), rt.output.instances, target.width, target.height);
    auto encoder = gpu.device.create_command_encoder("paint-list-probe");
    renderer.draw(encoder, target.view, rt.clear_color());
    renderer.submit(gpu.queue, encoder);
    gpu.device.poll();
  }
};

Output::Output() = default;
Output::Output(Output&&) noexcept = default;
Output::~Output() = default;

Output run(Document doc, const std::vector<double>& times) {
  Output out;
  auto g = render::Gpu::headless();
  if (!g) throw std::runtime_error("no headless GPU device");
  out.screen = std::make_unique<Screen>(std::move(*g), uint32_t(std::lround(doc.width * doc.scale)),
                                        uint32_t(std::lround(doc.height * doc.scale)), doc.srgb_blend);
  auto rt = runtime::ModelRuntime<int>::with_text(
      0, [root = std::move(doc.root), kept = doc.content.kept](const int&, runtime::cx::Cx&) { return root; }, doc.dark,
      window_text(), doc.width, doc.height, doc.scale);
  rt->commits.srgb_blend = rt->output.srgb = doc.srgb_blend;
  rt->text->smoothing().dilate = doc.dilate;
  rt->commit(rt->transaction());
  set_transforms(*rt);
  set_draw_progress(*rt, doc.content);
  apply_state(*rt, doc.state);
  apply_effects(*rt, doc.effects);
  // The window draws its first frame as it opens, at time 0, whether or not that frame is asked
  // for: what waits from the first frame (a help tag's delay) counts from there.
  if (!times.empty() && times[0] > 0) {
    rt->frame(0);
    out.screen->draw(*rt);
  }
  for (size_t k = 0; k < times.size(); ++k) {
    rt->frame(times[k] - rt->clock.now);
    out.records += frame_line(k, float(times[k]), rt->output.instances.size(), rt->paint.surface_draws.size()) + "\n";
    for (const render::Instance& r : rt->output.instances) out.records += record_line(r) + "\n";
    out.screen->draw(*rt);
  }
  write_boxes(*rt, out.boxes);
  out.runtime = std::move(rt);
  return out;
}

std::string paint_lines(const runtime::Runtime& rt) {
  std::string out;
  for (const auto& [key, paint] : rt.paints()) out += paint_line(key.first, key.second, paint) + "\n";
  return out;
}

std::vector<uint8_t> draw(const Output& out) {
  return out.screen->target.read_rgba(out.screen->gpu.device, out.screen->gpu.queue);
}

}  // namespace vorn::tools::paint_list_probe
