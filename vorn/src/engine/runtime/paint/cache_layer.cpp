/*
 * Lets a subtree whose content has not changed be represented by a marker pair instead of its full
 * records. `open` compares a node with its stored entry and chooses between reuse and painting;
 * the caller then walks or skips the subtree, and `close_cached_layer` seals the marker. After
 * painting, closing hashes and measures the new records, stores a fresh entry, and drops the
 * records if the held map already has that hash. `settle` marks entries dirty while content or
 * scale moves, and only a newly stored entry clears that mark. The marker index from opening must
 * still be valid at closing.
 */
#include "vorn/src/engine/runtime/paint/cache_layer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "base/src/fatal.h"

namespace vorn::runtime::cache_layer {
namespace {

using render::Instance;
using render::Vec4;
namespace kind = render::kind;

uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

// v x 64 rounded half away from zero, saturated into i64, NaN as 0.
int64_t sixty_fourths(float v) {
  const double r = std::round(double(v) * 64.0);
  // Tested before the cast, since converting NaN or an out-of-range double to an integer is
  // undefined.
  if (std::isnan(r)) return 0;
  // The bound is 2^63, one more than the largest i64, so equality must saturate as well.
  if (r >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return int64_t(r);
}

// A NaN on either side compares as not different.
bool differs(float a, float b) { return std::fabs(a - b) > kScaleEpsilon; }

// An affine map (a b c d e f): x' = a x + c y + e, y' = b x + d y + f. The turns of nested
// layers inside the cached layer, so rotated content adds its rotated box to the bounds.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static Affine rotation(float angle, float px, float py) {
    // A quarter turn about (10, 0) gives e = 10 and f = -10, so the point (12, 0) lands on (10,
    // 2).
    const double co = std::cos(double(angle)), si = std::sin(double(angle));
    // Rotate about the pivot: p' = R (p - pivot) + pivot, R = [cos -sin; sin cos].
    return {co, si, -si, co, px - co * px + si * py, py - si * px - co * py};
  }
  // This map applied after `inner`.
  Affine after(const Affine& inner) const {
    // The inner translation is itself turned by this map before this map's own translation is
    // added, so the order of the operands matters.
    return {a * inner.a + c * inner.b, b * inner.a + d * inner.b, a * inner.c + c * inner.d,
            b * inner.c + d * inner.d, a * inner.e + c * inner.f + e, b * inner.e + d * inner.f + f};
  }
  // The axis-aligned box of the mapped box (x0, y0, x1, y1).
  Vec4 bbox(const Vec4& r) const {
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    // All four corners are mapped, because after a turn any of them can be the extreme one.
    for (auto [x, y] : {std::pair{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}}) {
      const float px = float(a * x + c * y + e), py = float(b * x + d * y + f);
      x0 = std::min(x0, px), y0 = std::min(y0, py), x1 = std::max(x1, px), y1 = std::max(y1, py);
    }
    return {x0, y0, x1, y1};
  }
};

// Turns a position and size into left, top, right and bottom edges, the form used by the bounds
// code.
Vec4 grown(const Instance& r, float pad) {
  return {r.rect[0] - pad, r.rect[1] - pad, r.rect[0] + r.rect[2] + pad, r.rect[1] + r.rect[3] + pad};
}

// How far a record may paint outside its rect, by kind.
float kind_pad(const Instance& r) {
  const float k = r.kind();
  if (k == kind::GLYPH) return 0;
  // A value of 8 gives a pad of 25 pixels.
  if (k == kind::SHADOW) return r.params[2] * 3 + 1;
  if (k == kind::EFFECT) return r.params[2] + 1;
  if (k == kind::ROUNDED || k == kind::GRADIENT || k == kind::DASHED || k == kind::GRADIENT_STOP)
    return r.params[2] * 2 + 1;
  return 1;
}

// The blur is capped at 64, so the pad is at most 192; a blur of 2.5 gives 8, and a negative one
// gives 0.
float layer_pad(float blur) { return std::ceil(std::clamp(blur, 0.0f, 64.0f) * 3); }

// Both maps must forget the node together; the next `open` then finds no entry and paints.
void erase_entries(CacheMap& cache, HeldMap& held, NodeId id) {
  cache.erase(id);
  held.erase(id.value);
}

}  // namespace

// Returns true while the scale has changed too recently to repaint the content at it. An entry
// stored in the current commit is left alone here, as `open` handles its scale changes.
bool settle(NodeCache* entry, bool subtree_moving, float scale, uint64_t commit, double now, bool& still_settling) {
  if (!entry) return false;
  if (subtree_moving) entry->dirty = true;
  if (entry->commit == commit || !differs(scale, entry->content_scale)) return false;
  // Each further change of scale restarts the wait, so a continuous zoom does not count as settled
  // halfway.
  if (differs(scale, entry->candidate_scale)) {
    entry->candidate_scale = scale;
    entry->candidate_time = now;
  }
  if (!(now - entry->candidate_time < kSettleSeconds)) return false;
  entry->dirty = true;
  still_settling = true;
  return true;
}

bool is_candidate(const CandidateTest& t) {
  // A tiny or non-finite rotation counts as no turn.
  const bool turns = std::isfinite(t.rotation) && std::fabs(t.rotation) > 0.000001f;
  return !t.layer_open && !t.travelling && !t.skip_own_paint && !t.settling && !t.subtree_moving && t.width > 0 &&
         t.height > 0 && t.opacity > 0.001f && !turns;
}

// The hover bits are part of the key, so a hover change inside the subtree makes `open` refuse the
// stored content.
uint64_t subtree_key(uint64_t pre_pass_key, uint64_t frame_seed, uint64_t hover_bits) {
  FxState h;
  h.add(pre_pass_key ^ frame_seed);
  h.add(hover_bits);
  return h.finish();
}

OpenLayer open(const CacheMap& cache, const HeldMap& held, const OpenInputs& in, bool& still_settling) {
  OpenLayer o;
  o.node = in.node;
  o.id = in.id;
  o.marker = in.marker;
  o.rect = in.rect;
  o.subtree_key = in.subtree_key;
  o.glyphs_at_open = in.glyph_counter;
  o.scale = in.scale;
  o.content_scale = in.scale;
  o.pixel_scale = in.pixel_scale;
  o.candidate_scale = in.scale;
  // Minus infinity makes the elapsed time infinite, so a layer without history counts as long
  // settled.
  o.candidate_time = -std::numeric_limits<double>::infinity();
  o.state = State::Paint;

  const auto found = cache.find(in.id);
  if (found == cache.end()) return o;
  const NodeCache& e = found->second;
  const auto h = held.find(in.id.value);
  const bool held_matches = h != held.end() && h->second == e.hash;
  const bool pixel_same = !differs(in.pixel_scale, e.pixel_scale) && !in.instant;
  if (pixel_same) {
    // A new scale starts the settling clock now; an unchanged one carries on with the stored time.
    if (differs(in.scale, e.candidate_scale)) {
      o.candidate_time = in.now;
    } else {
      o.candidate_time = e.candidate_time;
      o.candidate_scale = e.candidate_scale;
    }
  }
  o.stored_glyphs = e.glyphs;

  bool reuse = e.commit == in.commit;
  // Content made at another scale may be stretched for a while, during the settling time or when
  // `scale_motion` is 2. The caller is told through `still_settling` that a sharper repaint is
  // pending.
  if (reuse && differs(in.scale, e.content_scale)) {
    const bool allowed = held_matches && pixel_same && !e.dirty &&
                         (in.now - o.candidate_time < kSettleSeconds || in.scale_motion == 2);
    if (allowed) still_settling = true;
    reuse = allowed;
  } else if (reuse) {
    reuse = held_matches;
  }
  reuse = reuse && !e.dirty && in.subtree_key == e.subtree_key && !in.subtree_live;
  if (reuse) {
    o.state = State::Reuse;
    // Keeps the scale the content was made at, not the current one.
    o.content_scale = e.content_scale;
  }
  return o;
}

void seal_cache_marker(std::vector<Instance>& instances, std::vector<uint64_t>& spring_ids, size_t marker,
                       const Vec4& rect, NodeId id, uint64_t hash) {
  if (marker >= instances.size()) fatal("cache marker outside the instance list");
  // Splits 64 bits into four 16-bit pieces, lowest first, because a float holds integers of that
  // size exactly. 0x0001000200030004 becomes 4, 3, 2, 1.
  const auto pieces = [](uint64_t v) {
    return Vec4{float(v & 0xffff), float((v >> 16) & 0xffff), float((v >> 32) & 0xffff), float(v >> 48)};
  };
  // All writes through this reference come before the `push_back`, which may move the vector's
  // storage.
  Instance& m = instances[marker];
  m.rect = rect;
  m.radii = pieces(id.value);
  m.uv = pieces(hash);
  m.params[3] = 1.0f;
  Instance end;
  end.params[1] = kind::LAYER_END;
  end.clip = {};
  instances.push_back(end);
  // The spring list runs parallel to the records when it is in use, so the end record needs an
  // entry too and shares the marker's.
  if (spring_ids.size() > marker) {
    const uint64_t spring = spring_ids[marker];
    spring_ids.push_back(spring);
  }
}

uint64_t content_hash(std::span<const Instance> records, NodeId id, const Vec4& rect, const HashInputs& in) {
  FxState h;
  h.add(id.value);
  h.add(bits(in.layer_blur));
  h.add(in.blend_flags);
  h.add(bits(in.content_scale));
  h.add(bits(rect[2]));
  h.add(bits(rect[3]));
  // The presence flag keeps a missing key distinct from a key of 0.
  h.add(in.content_key ? 1 : 0);
  if (in.content_key) h.add(*in.content_key);
  const float ox = rect[0], oy = rect[1];
  for (const Instance& r : records) {
    // Positions are hashed relative to the layer, so moving it whole keeps the hash: a record at
    // 110.5 in a layer at 100 gives 672, as does 113.5 in a layer at 103.
    h.add(uint64_t(sixty_fourths(r.rect[0] - ox)));
    h.add(uint64_t(sixty_fourths(r.rect[1] - oy)));
    h.add(uint64_t(sixty_fourths(r.rect[2])));
    h.add(uint64_t(sixty_fourths(r.rect[3])));
    for (const Vec4* v : {&r.radii, &r.fill, &r.border, &r.params, &r.uv})
      for (float x : *v) h.add(bits(x));
    for (int i = 0; i < 4; ++i) {
      const float edge = r.clip[i];
      // Very large edges stand for no clip and do not move with the layer, so they are hashed as
      // they are.
      h.add(std::fabs(edge) < 1e6f ? uint64_t(sixty_fourths(edge - (i % 2 == 0 ? ox : oy))) : bits(edge));
    }
    for (uint32_t w : r.fade) h.add(w);
    // A glyph is seen only by its atlas position; the page's generation tells a reused slot.
    if (r.kind() == kind::GLYPH && in.page_stamp) {
      // The page number is clamped because casting a negative or too large float to an unsigned
      // integer is undefined.
      const float p = r.params[2];
      h.add(in.page_stamp(p > 0 ? (p < 4294967040.0f ? uint32_t(p) : 0xffffffffu) : 0));
    }
  }
  return h.finish();
}

Vec4 content_bounds(std::span<const Instance> records, const Vec4& rect) {
  // Starting from the node's own rectangle means the bounds are never smaller than it.
  Vec4 b{rect[0], rect[1], rect[0] + rect[2], rect[1] + rect[3]};
  const auto add = [&b](const Vec4& r) {
    b = {std::min(b[0], r[0]), std::min(b[1], r[1]), std::max(b[2], r[2]), std::max(b[3], r[3])};
  };
  std::vector<std::optional<Affine>> turns;
  for (const Instance& r : records) {
    const float k = r.kind();
    if (k == kind::LAYER_END) {
      if (!turns.empty()) turns.pop_back();
      continue;
    }
    const std::optional<Affine> enclosing = turns.empty() ? std::nullopt : turns.back();
    Vec4 box;
    if (k == kind::LAYER_BEGIN) {
      const float angle = r.border[1];
      box = grown(r, layer_pad(r.params[2]));
      if (angle != 0) {
        const Affine own = Affine::rotation(angle, r.border[2], r.border[3]);
        box = own.bbox(box);
        turns.push_back(enclosing ? enclosing->after(own) : own);
      } else {
        // An unturned layer still pushes an entry, so that each LAYER_END pops its own.
        turns.push_back(enclosing);
      }
    } else if (k == kind::GLYPH && r.params[0] != 0) {
      const float a = r.params[0], w = r.rect[2], hh = r.rect[3];
      // The glyph turns about its centre: a 20 by 10 glyph at a quarter turn covers 10 by 20
      // around the same point.
      const float bw = std::fabs(w * std::cos(a)) + std::fabs(hh * std::sin(a));
      const float bh = std::fabs(hh * std::cos(a)) + std::fabs(w * std::sin(a));
      const float cx = r.rect[0] + w / 2, cy = r.rect[1] + hh / 2;
      box = {cx - bw / 2, cy - bh / 2, cx + bw / 2, cy + bh / 2};
    } else {
      box = grown(r, kind_pad(r));
    }
    // Cut by the record's clip; a NaN clip edge is ignored.
    const auto cut_lo = [](float v, float c) { return std::isnan(c) ? v : std::max(v, c); };
    const auto cut_hi = [](float v, float c) { return std::isnan(c) ? v : std::min(v, c); };
    box = {cut_lo(box[0], r.clip[0]), cut_lo(box[1], r.clip[1]), cut_hi(box[2], r.clip[2]), cut_hi(box[3], r.clip[3])};
    // Written as a negation so that NaN sizes are skipped too. A layer's turn is already pushed by
    // now, so skipping its box leaves the stack balanced.
    if (!(box[2] > box[0] && box[3] > box[1])) continue;
    if (enclosing) box = enclosing->bbox(box);
    add(box);
  }
  return b;
}

void close_cached_layer(CloseTarget& t, const OpenLayer& layer, const HashInputs& hash_inputs,
                        size_t surfaces_at_open, uint64_t& glyph_counter) {
  if (layer.marker >= t.instances.size()) fatal("cache marker outside the instance list");
  const float ox = layer.rect[0], oy = layer.rect[1];
  if (layer.state == State::Reuse) {
    const auto found = t.cache.find(layer.id);
    if (found == t.cache.end()) fatal("elided cache entry");
    NodeCache& e = found->second;
    e.candidate_scale = layer.candidate_scale;
    e.candidate_time = layer.candidate_time;
    // With a ratio of 1.1, stored edges -4 and 104 in a layer at 50 become 45.6 and 164.4, which
    // round outward to 45 and 165, a width of 120.
    const float ratio =
        differs(layer.scale, e.content_scale) ? layer.scale / std::max(e.content_scale, kScaleEpsilon) : 1.0f;
    const float lx = std::floor(e.bounds[0] * ratio + ox), ly = std::floor(e.bounds[1] * ratio + oy);
    const float w = std::max(std::ceil(e.bounds[2] * ratio + ox) - lx, 0.0f);
    const float h = std::max(std::ceil(e.bounds[3] * ratio + oy) - ly, 0.0f);
    seal_cache_marker(t.instances, t.spring_ids, layer.marker, {lx, ly, w, h}, layer.id, e.hash);
    // The skipped subtree's glyphs are counted as if it had been walked.
    glyph_counter += e.glyphs;
    return;
  }
  const bool surfaces_same = t.surfaces.size() == surfaces_at_open;
  // Nothing was painted, so the marker is removed rather than closed around an empty layer.
  if (layer.marker + 1 == t.instances.size() && surfaces_same) {
    t.instances.pop_back();
    if (t.spring_ids.size() > t.instances.size()) t.spring_ids.resize(t.instances.size());
    erase_entries(t.cache, t.held, layer.id);
    return;
  }
  const std::span<const Instance> records(t.instances.data() + layer.marker + 1,
                                          t.instances.size() - layer.marker - 1);
  HashInputs in = hash_inputs;
  in.layer_blur = t.instances[layer.marker].params[2];
  in.content_scale = layer.content_scale;
  uint64_t hash = content_hash(records, layer.id, layer.rect, in);
  const Vec4 b = content_bounds(records, layer.rect);
  const float pad = layer_pad(in.layer_blur);
  const float lx = std::floor(b[0] - pad), ly = std::floor(b[1] - pad);
  const float hx = std::ceil(b[2] + pad), hy = std::ceil(b[3] + pad);
  const float w = std::max(hx - lx, 0.0f), h = std::max(hy - ly, 0.0f);
  // Too large to cache: the entry is forgotten and the records stay inside an ordinary layer.
  if (w > kLargestSide || h > kLargestSide) {
    erase_entries(t.cache, t.held, layer.id);
    render::end_layer(t.instances, t.surfaces, t.spring_ids, layer.marker, surfaces_at_open);
    return;
  }
  // Keeps 0 from ever being stored as a content hash.
  if (hash == 0) hash = 1;
  NodeCache& e = t.cache[layer.id];
  // Bounds are stored relative to the layer's origin, which lets a later reuse place them wherever
  // the node has moved.
  e = NodeCache{hash,
                layer.candidate_time,
                {lx - ox, ly - oy, hx - ox, hy - oy},
                glyph_counter - layer.glyphs_at_open,
                t.commit,
                layer.subtree_key,
                layer.content_scale,
                layer.candidate_scale,
                layer.pixel_scale,
                false};
  const auto held = t.held.find(layer.id.value);
  // The records are dropped only if no surface was added, since a surface draw refers to its place
  // by record index. The hash and bounds were taken earlier because this resize invalidates
  // `records`.
  if (held != t.held.end() && held->second == hash && surfaces_same) {
    t.instances.resize(layer.marker + 1);
    if (t.spring_ids.size() > t.instances.size()) t.spring_ids.resize(t.instances.size());
  }
  seal_cache_marker(t.instances, t.spring_ids, layer.marker, {lx, ly, w, h}, layer.id, hash);
}

}  // namespace vorn::runtime::cache_layer
