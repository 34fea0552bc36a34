// The sampler over a live runtime: the element listing and the paint probe turned into the
// sampler's plain records, the frame's paint list and the commit causes since the last frame.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/src/fx_hash.h"

#include "vorn/src/engine/motion_gate/sampler.h"
#include "vorn/src/engine/runtime/commit/elements/element_info.h"
#include "vorn/src/engine/runtime/commit/elements/listing.h"
#include "vorn/src/engine/runtime/paint/content/node_paints.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::motion_gate {

namespace {

using runtime::elements::ElementInfo;
using runtime::paint_content::NodePaint;

// A viewport moves when input moved it since the last scroll step, the last step left it moving,
// or a glide or a touch scroll is under way on it.
bool sampled_viewport_moves(const runtime::Runtime& rt, vorn_motion::props::NodeId id,
                            const runtime::types::ScrollState& s) {
  const bool touched = rt.scrolling.touch.axis != 2 && rt.scrolling.touch.node == id;
  return s.input_moved || s.moving || s.glide_velocity_y || s.glide_velocity_x || touched;
}

uint8_t sampled_flags(const runtime::Runtime& rt, const ElementInfo& e) {
  bool scrolling = e.scrolling, growing = e.growing;
  // The listing speaks of the element's ancestors; its own viewport and growth track count too.
  if (e.node && *e.node < rt.tree.nodes.size()) {
    const auto id = rt.tree.nodes[*e.node].id;
    if (const auto s = rt.scrolling.states.find(id); s != rt.scrolling.states.end())
      scrolling = scrolling || sampled_viewport_moves(rt, id, s->second);
    if (const auto g = rt.motion.grow_tracks.find(id); g != rt.motion.grow_tracks.end()) growing = growing || !g->second.at_rest();
  }
  uint8_t flags = 0;
  if (e.exiting) flags |= check::EXITING;
  if (scrolling) flags |= check::SCROLLING;
  if (growing) flags |= check::GROWING;
  if (e.intent != 0) flags |= check::INTENT;
  if (e.trace_hidden) flags |= check::BARE_LIST;
  if (e.role == "text") flags |= check::TEXT;
  return flags;
}

check::Rect sampled_rect(const runtime::elements::Rect& r) { return {r.x, r.y, r.w, r.h}; }

// The listing in the sampler's terms: parents named by node index become positions in the list.
std::vector<check::SampledElement> sampled_elements(const runtime::Runtime& rt, std::vector<ElementInfo> listed) {
  constexpr size_t kUnlisted = SIZE_MAX;
  std::vector<size_t> position(rt.tree.nodes.size(), kUnlisted);
  for (size_t k = 0; k < listed.size(); ++k)
    if (listed[k].node && *listed[k].node < position.size()) position[*listed[k].node] = k;
  std::vector<check::SampledElement> out(listed.size());
  for (size_t k = 0; k < listed.size(); ++k) {
    ElementInfo& e = listed[k];
    check::SampledElement& s = out[k];
    if (e.parent && *e.parent < position.size() && position[*e.parent] != kUnlisted) s.parent = position[*e.parent];
    s.flags = sampled_flags(rt, e);
    s.path = std::move(e.path);
    s.leaving = e.exiting;
    s.rect = sampled_rect(e.rect);
    s.visible = sampled_rect(e.visible);
    s.offset = e.offset;
    s.opacity = e.opacity;
    s.scale = e.scale;
    s.fill_alpha = e.fill.a;
    s.text = std::move(e.text);
    s.focusable = e.focusable;
    s.role = std::move(e.role);
    s.loop_phase = e.loop_phase;
  }
  return out;
}

// Each element's paint as the paint probe's map gives it: that of the first presented node with
// the element's key path and leaving state. The map itself is never built: its string-keyed tree
// of every node's paint, built and searched each frame, cost a third of the paint probe's time.
std::vector<const check::paint::Paint*> sampled_paints(const runtime::Runtime& rt,
                                                       const std::vector<std::optional<NodePaint>>& painted,
                                                       std::span<const check::SampledElement> elements) {
  constexpr uint32_t kNoNode = UINT32_MAX;
  FxHashMap<std::string_view, std::array<uint32_t, 2>> first;  // by key path: staying, exiting
  first.reserve(painted.size());
  for (size_t i = 0; i < painted.size(); ++i) {
    if (!painted[i]) continue;
    const auto at = first.try_emplace(rt.tree.nodes[i].path, std::array<uint32_t, 2>{kNoNode, kNoNode}).first;
    uint32_t& node = at->second[painted[i]->exiting ? 1 : 0];
    if (node == kNoNode) node = uint32_t(i);
  }
  std::vector<const check::paint::Paint*> out(elements.size(), nullptr);
  for (size_t k = 0; k < elements.size(); ++k) {
    const auto at = first.find(std::string_view(elements[k].path));
    if (at == first.end()) continue;
    const uint32_t node = at->second[elements[k].leaving ? 1 : 0];
    if (node != kNoNode) out[k] = &painted[node]->paint;
  }
  return out;
}

}  // namespace

Sampler::Sampler(runtime::Runtime& rt, double fps) : recording(rt.window.viewport[0], rt.window.viewport[1], fps) {
  if (!rt.output.filtered_icons) rt.output.filtered_icons.emplace();
  if (!rt.output.paint_positions) rt.output.paint_positions.emplace();
}

void Sampler::frame(runtime::Runtime& rt, bool wants_frame) {
  const uint16_t reasons = rt.take_commit_reasons();
  bool scrolling = false;
  for (const auto& [id, state] : rt.scrolling.states) scrolling = scrolling || sampled_viewport_moves(rt, id, state);
  scene_slots_.refresh(rt);
  const std::vector<check::SampledElement> elements =
      sampled_elements(rt, runtime::elements::listing(rt, runtime::elements::Fields::sampled, scene_slots_));
  const std::vector<std::optional<NodePaint>> painted = runtime::paint_content::node_paints(rt, scene_slots_);
  const std::vector<const check::paint::Paint*> paints = sampled_paints(rt, painted, elements);

  static_assert(sizeof(render::Instance) == sizeof(check::raster::Record));
  // An unchanged paint list is handed on as the copy its grid was made from, so most frames copy
  // nothing.
  std::span<const check::raster::Record> records = rasterized_;
  if (!raster || !same_as_rasterized(rt.output.instances.data(), rt.output.instances.size())) {
    records_.resize(rt.output.instances.size());
    if (!rt.output.instances.empty()) std::memcpy(records_.data(), rt.output.instances.data(), rt.output.instances.size() * sizeof(render::Instance));
    records = records_;
  }
  icon_keys_.clear();
  if (rt.output.filtered_icons) {
    for (const auto& [x, y, page] : *rt.output.filtered_icons)
      icon_keys_.push_back({std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y), std::bit_cast<uint32_t>(page)});
  }
  std::optional<check::Rect> tooltip;
  if (const auto& shown = rt.help.shown) tooltip = check::Rect{shown->x, shown->y, shown->width, shown->height};

  frame_with({.wants_frame = wants_frame,
              .reasons = reasons,
              .scrolling = scrolling,
              .elements = elements,
              .element_paints = paints,
              .records = records,
              .icon_keys = icon_keys_,
              .scale = rt.window.pixel_scale,
              .tooltip = tooltip});
}

}  // namespace vorn::motion_gate
