#pragma once
// Paint tracks: a node's paint colours and its hover and press fades live on the node itself;
// the motion scene holds a track for one only while it moves (or once it has moved). Painting
// reads the track when it is live and the node's own value otherwise, so a colour that never
// animates costs nothing in the scene.
//
// Apply writes the tracks (`commit_paint`, `ready_from_rest`) and the paint pass reads them, so
// this module sits below both and includes neither.
#include <cstdint>
#include <optional>

#include "vorn-motion/src/props.h"
#include "vorn-motion/src/spring.h"
#include "vorn/src/core/color/color.h"
#include "vorn/src/engine/runtime/paint/tracks/last_build.h"

namespace vorn_motion::scene { class Scene; }
namespace vorn_motion::store { class AnimationStore; }

namespace vorn::runtime {
// The runtime's animated properties by name, for every part of the runtime.
using vorn_motion::props::PaintProp;
}  // namespace vorn::runtime

namespace vorn::runtime::paint_tracks {

using vorn_motion::props::NodeId;
using vorn_motion::props::PropId;

// Tags the store keeps with a track: colours, the hover and press fades, the press scale.
inline constexpr uint8_t kColorTag = 5, kFadeTag = 3, kPressScaleTag = 1;

// Brings a paint colour of `node` from `previous` (its value on the node's previous self; none
// for a new node) to `next`. With a track the track follows (jumping when `instant`); without
// one, only an animated change from a known colour creates it, starting where the last frame
// showed it.
void commit_paint(vorn_motion::scene::Scene& scene, NodeId node, PropId prop, const std::optional<color::Color>& previous,
                  const color::Color& next, bool instant, float duration, float bounce);

// Whether a fade can be animated toward `target`: true when its track exists or has just been
// created resting at `rest`; false (creating nothing) when there is no track and the target is
// the rest value.
bool ready_from_rest(vorn_motion::scene::Scene& scene, NodeId node, PropId prop, uint8_t tag, float rest,
                     float target);

// Whether the store holds a live track for (node, prop). Cheap when the store has no tracks.
bool live(const vorn_motion::store::AnimationStore& store, NodeId node, PropId prop);

// The colour painting shows: the live track's value when the scene yields one, else `own`.
color::Color current(const vorn_motion::scene::Scene& scene, NodeId node, PropId prop, const color::Color& own);

// A fade amount (hover, press): the track's value while the node is in the scene, else 0.
float fade(const vorn_motion::scene::Scene& scene, NodeId node, PropId prop);

}  // namespace vorn::runtime::paint_tracks
