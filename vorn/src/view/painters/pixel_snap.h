#pragma once
// Keeps boxes on whole device pixels without making motion jerky. A resting box lands on whole
// pixels (keeping its whole-pixel size when it grows or shrinks about a fixed centre); a moving box
// glides, its sub-pixel correction running from where the motion began to the correction that puts
// its resting place on whole pixels, in proportion to the distance still to travel; a box drawn a
// pixel or more away from its unscaled reference is left unsnapped. Layers are tracked as a whole:
// while one moves, boxes inside keep the corrections they had where it last rested, and when it
// stops a 0.1-second settle blends them onto whole pixels at the new place.
//
// Rects here are edges x0, y0, x1, y1 in frame pixels. One Glides per runtime, main thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/src/fx_hash.h"
#include "vorn-motion/src/props.h"

namespace vorn::runtime::pixel_snap {

using Rect = std::array<float, 4>;
using Edges = std::array<float, 4>;
using Offset = std::array<float, 2>;
using NodeId = vorn_motion::props::NodeId;

// The motion of one box towards its resting place.
struct GlideTarget {
  Edges d{};  // per edge: current position minus resting position, pixels
  Rect rest{};
  float weight = 1;
};

// What one box keeps from frame to frame; the caller stores it and hands it back next frame.
struct SnapState {
  Rect rest{};          // where the box comes to rest, relative to the offset origin
  Rect rest_snapped{};  // that on whole pixels
  Rect live{};          // the unsnapped box, relative
  Rect shown{};         // the box drawn, relative
  Edges fraction{};     // remaining-distance fraction per edge; all zero at rest
};

// A point p of a layer's current rect maps to p·s + t in a snapshot.
struct SnapMap {
  float sx = 1, tx = 0, sy = 1, ty = 0;
};

// One layer's record for one frame.
struct LayerSnap {
  SnapMap a;
  float a_weight = 0;
  SnapMap b;
  float b_weight = 0;
  Offset offset{};
  float settle = 0;     // 0 while moving, rising to 1 once at rest
  float sharpness = 0;  // 1 within 1/16 pixel of the reference, 0 at a pixel or more
};

struct Glide {
  Rect rest{}, rest_rel{};
  Edges start{}, end{}, initial{}, fallback{};
  Rect prev_rest{};
  float weight = 0;
  uint32_t frame = 0;
};

struct Snapshot {
  Rect rect{};
  float weight = 0;
};

struct Layer {
  Rect last{};
  double moved_at = 0;
  double settled_at = 0;
  Snapshot a, b;
  bool moving = false;
  uint32_t frame = 0;
};

// Span snapping on one axis, relative to its offset origin: spans under half a pixel keep their
// edges; others land on whole pixels and stay at least one pixel wide.
std::pair<float, float> snap_span(float lo, float hi);

// The whole-pixel span of a box that only grew or shrank about a fixed centre since `prev`: the
// previous snapped span moved by whole pixels on both sides. None when the centre moved or nothing
// of at least one pixel would be left.
std::optional<std::pair<float, float>> resting(const SnapState& prev, int axis, float lo, float hi);

// The glide target of a node from its current and rest boxes (both x, y, w, h); none when
// suppressed or the node has no rest box.
std::optional<GlideTarget> motion(const std::array<float, 4>& live, const std::optional<std::array<float, 4>>& rest,
                                  bool suppressed, bool bottom_follows_top, float scale);

class Glides {
 public:
  void begin_frame(std::array<float, 2> frame_size, double now);
  // Records a layer for this frame; answers its 1-based index.
  uint32_t layer(NodeId node, const Rect& live, const Rect& reference, Offset offset, bool instant);
  std::pair<Rect, std::optional<SnapState>> snapped(NodeId node, const std::optional<GlideTarget>& target,
                                                    const Rect& live, const Rect& reference, Offset offset,
                                                    float scale, uint32_t layer,
                                                    const std::optional<SnapState>& prev);
  std::pair<Rect, std::optional<SnapState>> at_rest(NodeId node, const Rect& rect, Offset offset,
                                                    const std::optional<SnapState>& prev);
  std::pair<Rect, SnapState> glide(NodeId node, const GlideTarget& target, const Rect& rect, Offset offset,
                                   const std::optional<SnapState>& prev);

  std::vector<LayerSnap> snaps;
  vorn::FxHashMap<uint64_t, Glide> glides;
  vorn::FxHashMap<uint64_t, Layer> layers;
  double now = 0;
  std::array<float, 2> frame_size{};
  uint32_t frame = 0;
  bool moving = false;  // some box still differs from where it settles by more than 1/128 pixel
};

}  // namespace vorn::runtime::pixel_snap
