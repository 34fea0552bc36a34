#pragma once
// Cached layers: a node whose subtree is drawn into one layer that the renderer keeps between
// frames. Each frame the records of the subtree are hashed relative to the layer's origin; when
// the renderer already holds a texture with that hash only a sealed marker and the scope end are
// sent, and when nothing in the subtree can have changed the subtree is not painted at all.
//
// Everything here works on explicit inputs (the instance list, the cache map, the held-layer
// map) so the walk calls it at its seams and tests drive it without a runtime.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "base/src/fx_hash.h"
#include "vorn-motion/src/props.h"
#include "vorn/src/render/renderer/instance.h"

namespace vorn::runtime::cache_layer {

using NodeId = vorn_motion::props::NodeId;

// Textures larger than this on either side are not cached.
constexpr float kLargestSide = 4096;
// How long a held texture is drawn scaled while the raster scale settles.
constexpr double kSettleSeconds = 0.1;
constexpr float kScaleEpsilon = 0.0001f;

// What the pass remembers of one cached node between frames.
struct NodeCache {
  uint64_t hash = 1;  // of the records when last sealed; never 0
  double candidate_time = -std::numeric_limits<double>::infinity();
  render::Vec4 bounds{};  // x0, y0, x1, y1 relative to the layer origin, at `content_scale`
  uint64_t glyphs = 0;    // glyph records the content emitted when last painted
  uint64_t commit = 0;
  uint64_t subtree_key = 0;
  float content_scale = 1;
  float candidate_scale = 1;
  float pixel_scale = 1;
  bool dirty = false;
};
using CacheMap = FxHashMap<NodeId, NodeCache>;
// Node id to the content hash of the texture the renderer holds for it (rewritten by the
// renderer after each frame it prepares).
using HeldMap = absl::flat_hash_map<uint64_t, uint64_t>;

enum class State : uint8_t { Paint = 0, Reuse = 1, None = 2 };

// The cached layer open during the walk (at most one).
struct OpenLayer {
  size_t node = 0;
  NodeId id{};
  size_t marker = 0;               // index of the layer's begin record
  render::Vec4 rect{};             // origin x, y and size w, h in device pixels
  double candidate_time = 0;
  float candidate_scale = 1;
  uint64_t subtree_key = 0;
  uint64_t glyphs_at_open = 0;     // the frame's glyph counter when opened
  uint64_t stored_glyphs = 0;      // the entry's glyph count (used when reused)
  float scale = 1;                 // raster scale now
  float content_scale = 1;         // raster scale the content is (or was) painted at
  float pixel_scale = 1;
  State state = State::None;
};

// Step 1.1 and 1.2 of the candidate test for a node that has the cache-layer flag: marks the
// entry dirty when the subtree moves or the raster scale is still settling. Answers whether the
// node is settling (and then sets `still_settling`).
bool settle(NodeCache* entry, bool subtree_moving, float scale, uint64_t commit, double now, bool& still_settling);

// Step 1.3: whether a node with the cache-layer flag may open a cached layer.
struct CandidateTest {
  bool layer_open = false;  // a cached layer is already open
  bool travelling = false;
  bool skip_own_paint = false;
  bool settling = false;
  bool subtree_moving = false;
  float width = 0, height = 0;
  float opacity = 0;  // effective opacity
  float rotation = 0;
};
bool is_candidate(const CandidateTest& t);

// The subtree key stored with the layer: the pre-pass key mixed with the frame seed, then the
// inherited subtree hover bits.
uint64_t subtree_key(uint64_t pre_pass_key, uint64_t frame_seed, uint64_t hover_bits);

struct OpenInputs {
  size_t node = 0;
  NodeId id{};
  size_t marker = 0;
  render::Vec4 rect{};  // x, y, w, h of the node in device pixels
  float scale = 1;      // raster scale: device pixel scale x layer scale
  float pixel_scale = 1;
  double now = 0;       // motion clock
  uint64_t commit = 0;
  bool instant = false;        // changes are shown without animation this frame
  bool subtree_live = false;   // the subtree has content that must be painted every frame
  uint64_t subtree_key = 0;
  uint8_t scale_motion = 0;    // 2: the node's scale is moving by a motion
  uint64_t glyph_counter = 0;
};
// Step 2: the open cached layer, deciding between reuse and painting. Sets `still_settling`
// when a held texture is drawn scaled across a scale change.
OpenLayer open(const CacheMap& cache, const HeldMap& held, const OpenInputs& in, bool& still_settling);

// Writes the marker's cache fields (layer bounds in whole device pixels, node id and content hash
// as four exact 16-bit pieces, params.w = 1) and appends the scope end. `spring_ids` runs
// parallel to `instances` as far as it reaches.
void seal_cache_marker(std::vector<render::Instance>& instances, std::vector<uint64_t>& spring_ids, size_t marker,
                       const render::Vec4& rect, NodeId id, uint64_t hash);

// The layer-wide inputs of the content hash.
struct HashInputs {
  float layer_blur = 0;      // the marker's blur
  uint32_t blend_flags = 0;  // sRGB blend flag + 2 x text smoothing flag
  float content_scale = 1;
  std::optional<uint64_t> content_key;
  // The generation of a glyph atlas page: a glyph record is only known by its atlas position,
  // so when a page is emptied and its slots reused the same position shows another glyph.
  std::function<uint64_t(uint32_t page)> page_stamp;
};
// The content hash of `records` (those after the marker) relative to the layer origin
// rect (x, y) and size (w, h). Positions are quantised to 1/64 device pixel.
uint64_t content_hash(std::span<const render::Instance> records, NodeId id, const render::Vec4& rect,
                      const HashInputs& in);
// Bounds (x0, y0, x1, y1) of the layer content, starting from the node's rectangle.
render::Vec4 content_bounds(std::span<const render::Instance> records, const render::Vec4& rect);

// Everything closing touches.
struct CloseTarget {
  std::vector<render::Instance>& instances;
  std::vector<render::SurfaceDraw>& surfaces;
  std::vector<uint64_t>& spring_ids;
  CacheMap& cache;
  HeldMap& held;
  uint64_t commit = 0;
};
// Step 4: closes the cached layer at the end of the node's subtree: reused layers are sealed
// from their entry, unchanged ones cut back to marker and end, too large ones closed as plain
// layers, empty ones removed.
void close_cached_layer(CloseTarget& target, const OpenLayer& layer, const HashInputs& hash_inputs,
                        size_t surfaces_at_open, uint64_t& glyph_counter);

}  // namespace vorn::runtime::cache_layer
