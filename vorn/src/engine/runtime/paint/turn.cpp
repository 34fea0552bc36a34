// Turned layers: opening the layer scopes of a turned node.
#include "vorn/src/engine/runtime/paint/turn.h"

#include "vorn/src/engine/runtime/paint/records.h"

namespace vorn::runtime::turn {

namespace {

render::Instance layer_record(const std::array<float, 4>& rect, const ClipState& clip, const std::array<float, 4>& radii) {
  render::Instance r;
  r.rect = rect;
  r.fill = {0, 0, 0, 1};
  r.params = {0, render::kind::LAYER_BEGIN, 0, 0};
  r.clip = clip.clip;
  r.fade = render::pack_fade(clip.fades, clip.fade_rect, clip.clip);
  // Overwrites the last slot of the packed fade, so it must follow `pack_fade`.
  r.fade[3] = render::pack_clip_radii(clip.clip, radii);
  return r;
}

void open_clip(ClipState& clip) {
  clip.clip = kOpenClip;
  clip.fade_rect = kOpenClip;
  clip.fades = {};
}

}  // namespace

void open_turned_layer(std::vector<render::Instance>& instances, std::vector<paint::ScopeEntry>& scopes, size_t node,
                       const std::array<float, 4>& rect, float angle, std::array<float, 2> pivot, ClipState& clip,
                       size_t surfaces) {
  if (clip.rounded) {
    const Bounds& r = clip.rounded->rect;
    // With clip {0, 0, 100, 100} and rounded rectangle {50, 0, 150, 80}, one intersection would
    // give {50, 0, 100, 80} and round the corners at x = 100 instead of 150. A plain layer takes
    // the current clip first, so the rounded one keeps its full rectangle.
    const bool inside = r[0] >= clip.clip[0] && r[1] >= clip.clip[1] && r[2] <= clip.clip[2] && r[3] <= clip.clip[3];
    if (!inside) {
      // The scope stores the index its begin record is about to get, so it is pushed first.
      scopes.push_back({node, instances.size(), surfaces});
      instances.push_back(layer_record(rect, clip, {}));
      open_clip(clip);
    }
    clip.clip = intersect(clip.clip, r);
  }
  scopes.push_back({node, instances.size(), surfaces});
  render::Instance turned = layer_record(rect, clip, clip.rounded ? clip.rounded->radii : std::array<float, 4>{});
  turned.border = {0, angle, pivot[0], pivot[1]};
  instances.push_back(turned);
  // The record has to take the clip before it is opened for the contents.
  open_clip(clip);
  clip.rounded.reset();
}

}  // namespace vorn::runtime::turn
