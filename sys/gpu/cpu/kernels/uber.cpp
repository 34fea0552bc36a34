// The uber-quad shader as a CPU kernel: every record kind of the render instance list drawn as
// one instanced quad. Vertex stage: grow, band window, rotation, projection. Fragment stage: the
// per-kind colour rules, times the clip coverage.
//
// Sections, in order (each opens with a '// ---- name' line):
//   records as items: shapes, curves, storage
//   the job: setting up, linking, opaque tiles, shading a tile
//   vertex stage: placing a record's quad in pixels
//   shadow tables and solid boxes
//   rows: the per-kind fast paths over a tile's rows
//   blending
//   fragment stage: the colour of each record kind at a point
//   the program
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "sys/gpu/cpu/cpu_backend.h"
#include "sys/gpu/cpu/fill_once.h"
#include "sys/gpu/cpu/kernel.h"
#include "sys/gpu/cpu/kernels/shadow_rows.h"
#include "sys/gpu/cpu/kernels/shadow_sums.h"
#include "sys/gpu/cpu/kernels/solid_span.h"
#include "sys/gpu/cpu/kernels/uber_math.h"
#include "sys/gpu/cpu/tile_marks.h"
#include "sys/gpu/cpu/tile_store.h"
#include "sys/gpu/render_record.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define UBER_SSE2 1
#endif

namespace gpu::cpu::uber {
namespace {

// A rounded shape's inside without its corners: a wide box over the middle rows and a tall one
// over the rows near the top and bottom edges.
// ---- records as items: shapes, curves, storage --------------------------------------------------
struct Cross {
  PixelBox wide, tall;
  // Row y's stretch [first, second), empty when the row has none. Asked of every shaded row,
  // so kept inline.
  [[gnu::always_inline]] std::pair<int, int> span(int y) const {
    if (!wide.empty() && y >= wide.y0 && y < wide.y1) return {wide.x0, wide.x1};
    if (!tall.empty() && y >= tall.y0 && y < tall.y1) return {tall.x0, tall.x1};
    return {0, 0};
  }
  // The first row after y whose stretch may differ from row y's (span changes only where a
  // box's rows begin or end), or INT_MAX.
  int next_change(int y) const {
    int next = INT_MAX;
    for (const PixelBox* b : {&wide, &tall}) {
      if (b->empty()) continue;
      if (b->y0 > y) next = std::min(next, b->y0);
      if (b->y1 > y) next = std::min(next, b->y1);
    }
    return next;
  }
  bool empty() const { return wide.empty() && tall.empty(); }
  Cross intersect(const PixelBox& b) const { return {wide.intersect(b), tall.intersect(b)}; }
};

using render_record::Record;
namespace kind = render_record::kind;

// What a drop shadow's rows share, as the rule computes each from the record.
struct ShadowShape {
  V2 half, centre;
  float sigma = 0, corner = 0;
  float k = 0;          // the error functions' scale, sqrt(1/2) / sigma
  float shift = 0;      // px = x + 0.5 + shift
  float straight_weight = 0;
  bool straight_rows = false;  // straight rows take the shared row and sums (see straight_row)
};

// One record with what every pixel needs precomputed.
struct Item {
  Record r;
  int kind = -1;       // -1: draws nothing
  bool exact8 = false;  // kind 8 tested as exactly 8.0
  bool rotated = false;
  float angle = 0, cos_a = 1, sin_a = 0;
  V2 pivot;
  V2 lo, hi;  // the quad in window pixels before rotation
  PixelBox box;
  Clip clip;
  bool clip_free = false;  // the clip is 1 over the whole quad
  Cross solid;   // pixels whose colour is constant along each row, with no clip to apply
  // An opaque rounded record's fill as the target stores it, which its solid stretches take in a
  // float tile: the same bytes, and no later draw over them need round them first.
  float stored_fill[4] = {};
  Cross hidden;  // pixels the next record covers with opaque solid colour
  // Shadows drawn from shared tables (filled on first use): the erf difference across x for
  // samples clear of the corners, which every row shares, one value per pixel column of the box
  // (offset into the job's profiles; -1: no tables), followed by the straight rows' sums, and
  // one ShadowRow per pixel row, followed by the straight rows' two.
  std::ptrdiff_t profile = -1;
  float profile_curved = 0;
  std::ptrdiff_t rows = -1;     // offset into the job's shadow rows, from box.y0
  std::size_t slots = 0;        // fill slots: the rows', then the profile's, then the straight rows'
  ShadowSamples open;           // the samples of rows whose window is not clamped
  ShadowShape shape;
  // An upright glyph whose coverage is raised to a power (its record's exponent, not 1): the index
  // of the job's table of that power for each texel value (-1: none).
  int curve = -1;
  // A rounded rectangle's edge columns beside its solid middle, whose colours rounded_row reads
  // from the job's edge table on the rows between its corners (see edge_columns): the offset of
  // its colours there (-1: none), the columns [left0, left1) and [right0, right1), and the rows'
  // bound on qy + radius.
  std::ptrdiff_t edges = -1;
  int left0 = 0, left1 = 0, right0 = 0, right1 = 0;
  float edge_limit = 0;
  // A layer composite or an upright glyph whose texel columns follow the pixel columns,
  // x + column_shift (a composite through the wide lanes up to pixel column_end; see
  // composite_row and glyph_row).
  bool column_lanes = false;
  int column_shift = 0;
  double column_end = 0;
  // A composite that rounds what it blends over itself (rounds_what_it_reads).
  bool rounds_over = false;
};

constexpr int TILE_SPAN = 64;  // pixels a row is shaded in at a time
constexpr int PROFILE_SLACK = SHADOW_SUMS_SLACK;  // columns past a shadow's box for lanes that run over

int kind_of(float k) {
  // Whole-number ranges: kind n is any value within 0.5 of n.
  if (!(k > -0.5f) || k >= kind::LAST + 0.5f) return -1;
  return int(std::floor(k + 0.5f));
}

// Item storage kept between frames, so steady frames allocate (and fault in) nothing.
// pow(v / 255, e) for each texel value v: an upright glyph's coverage raised to its power.
using Curve = std::array<float, 256>;

// Curves by exponent, kept across frames: text draws the same few exponents every frame.
class CurveCache {
 public:
  std::shared_ptr<const Curve> get(float e) {
    const auto bits = std::bit_cast<std::uint32_t>(e);
    std::lock_guard lock(mutex_);
    for (const auto& [key, curve] : curves_) {
      if (key == bits) return curve;
    }
    if (curves_.size() >= 64) curves_.clear();
    auto curve = std::make_shared<Curve>();
    for (int v = 0; v < 256; ++v) (*curve)[std::size_t(v)] = std::pow(v / 255.0f, e);  // as glyph() takes it
    curves_.emplace_back(bits, curve);
    return curve;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::uint32_t, std::shared_ptr<const Curve>>> curves_;
};

// What link takes of an item, written by set_up beside it: link reads these few bytes an item
// rather than the item's own lines, which are in the caches of the cores that set them up (the
// benchmark frame's 2,000 records took 0.10-0.15 ms to link so, while the pool waited).
struct LinkNeeds {
  float exponent = 1.0f;  // an upright glyph's coverage power; 1 for every other item
  bool shadow = false;    // whether it takes shadow tables
  bool range_end = false;  // the last item of a set_up range, whose next record was set up apart
  int width = 0, height = 0;  // its box's
};

struct Storage {
  std::vector<Item> items;
  std::vector<LinkNeeds> needs;
  std::vector<float> profiles;
  std::vector<ShadowRow> shadow_rows;
  std::vector<float> edges;
  FillOnce filled;
  std::vector<std::shared_ptr<const Curve>> curves;
};

class ItemPool {
 public:
  // The free storage that fits `items` most closely (the smallest that holds them, else the
  // largest): passes drawn together take many at once, and a large draw's storage handed to a
  // small one would leave the large draw growing another, frame after frame.
  Storage take(std::size_t items) {
    std::lock_guard lock(mutex_);
    if (free_.empty()) return {};
    std::size_t best = 0;
    for (std::size_t i = 1; i < free_.size(); ++i) {
      const std::size_t have = free_[i].items.capacity(), kept = free_[best].items.capacity();
      const bool fits = have >= items, best_fits = kept >= items;
      if (fits ? !best_fits || have < kept : !best_fits && have > kept) best = i;
    }
    auto storage = std::move(free_[best]);
    free_[best] = std::move(free_.back());
    free_.pop_back();
    return storage;
  }
  void give(Storage storage) {
    std::lock_guard lock(mutex_);
    // Passes drawn together keep a job each alive at once (a frame's layers, one a card).
    if (free_.size() < 256) free_.push_back(std::move(storage));
  }

 private:
  std::mutex mutex_;
  std::vector<Storage> free_;
};

// ---- the job: setting up, linking, opaque tiles, shading a tile ---------------------------------
class UberJob final : public DrawJob {
 public:
  ~UberJob() override {
    curves_.clear();
    pool_.give({std::move(items_), std::move(needs_), std::move(profiles_), std::move(shadow_rows_), std::move(edge_colours_), std::move(filled_), std::move(curves_)});
  }

  UberJob(const DrawContext& ctx, ItemPool& pool, CurveCache& curve_cache)
      : pool_(pool), curve_cache_(curve_cache), blender_(ctx.blender) {
    Storage storage = pool_.take(ctx.draw->instance_count);
    items_ = std::move(storage.items);
    needs_ = std::move(storage.needs);
    profiles_ = std::move(storage.profiles);
    shadow_rows_ = std::move(storage.shadow_rows);
    edge_colours_ = std::move(storage.edges);
    filled_ = std::move(storage.filled);
    curves_ = std::move(storage.curves);
    auto globals = ctx.uniform(0, 0);
    float g[8] = {};
    std::memcpy(g, globals.data(), std::min<std::size_t>(globals.size(), sizeof g));
    viewport_ = {g[0], g[1]};
    srgb_blend_ = g[4] > 0.5f;
    auto proj = ctx.uniform(0, 3);
    float pr[4] = {};
    std::memcpy(pr, proj.data(), std::min<std::size_t>(proj.size(), sizeof pr));
    origin_ = {pr[0], pr[1]};
    V2 size_px = pr[2] > 0.0f ? V2{pr[2], pr[3]} : viewport_;
    const auto& vp = ctx.draw->viewport;
    vp_origin_ = {vp.x, vp.y};
    scale_ = {size_px.x > 0 ? vp.width / size_px.x : 1.0f, size_px.y > 0 ? vp.height / size_px.y : 1.0f};
    identity_ = scale_.x == 1.0f && scale_.y == 1.0f && vp.x == 0.0f && vp.y == 0.0f;
    atlas_ = ctx.texture(0, 1);
    images_ = ctx.texture(0, 2);
    target_ = {0, 0, int(ctx.target_width), int(ctx.target_height)};
    // A GPU clamps what a fragment writes to a normalised target into [0, 1] before blending.
    clamp_output_ = ctx.target_format != TextureFormat::Rgba16Float && ctx.target_format != TextureFormat::Rgba32Float;
    target_format_ = ctx.target_format;

    // The records are read and set up in set_up, spread over the pool.
    records_ = ctx.vertices(0);
    const auto& d = *ctx.draw;
    std::size_t available = 0;
    if (std::size_t(d.first_instance) * sizeof(Record) < records_.size()) {
      available = (records_.size() - std::size_t(d.first_instance) * sizeof(Record)) / sizeof(Record);
    }
    first_instance_ = d.first_instance;
    scissor_ = ctx.scissor;
    items_.resize(std::min<std::size_t>(d.instance_count, available));
    needs_.resize(items_.size());
    // A record followed directly by an opaque solid one need not shade what that one covers:
    // with premultiplied-over or replacing blends its colour is overwritten exactly.
    opaque_blend_ = blender_.write_mask == 0xF && (blender_.kind == BlendKind::Over || blender_.kind == BlendKind::Replace);
    fast_ = !per_pixel_reference();
#if UBER_SSE2
    wide_ = shadow_sums8_available();
    if (fast_) edge_colours_.resize(items_.size() * EDGE_FLOATS);
#endif
  }

  void set_up(std::size_t first, std::size_t last) override {
    for (std::size_t i = first; i < last; ++i) {
      Item& item = items_[i];
      item = Item{};
      std::memcpy(&item.r, records_.data() + (std::size_t(first_instance_) + i) * sizeof(Record), sizeof(Record));
      setup(item);
#if UBER_SSE2
      if (item.kind == kind::ROUNDED) edge_columns(item, i);
#endif
      const bool upright_glyph = item.kind == kind::GLYPH && !item.rotated && !(item.r.uv[2] > 0.0f);
      needs_[i] = {upright_glyph ? item.r.params[3] : 1.0f, item.profile >= 0, false, item.box.x1 - item.box.x0,
                   item.box.y1 - item.box.y0};
    }
    // The range set up each item's next record but the last's, here, in this core's cache.
    for (std::size_t i = first; i + 1 < last; ++i) hide_under_next(i);
    if (first < last) needs_[last - 1].range_end = true;
  }

  // What of item i the next record covers with opaque solid colour.
  void hide_under_next(std::size_t i) {
    if (!opaque_blend_) return;
    const Item& next = items_[i + 1];
    if (!next.solid.empty() && opaque_solid(next)) items_[i].hidden = next.solid.intersect(scissor_);
  }

  void link() override {
    link_curves();
    // Room for the shadows' column profiles and row tables, filled by the tiles that need them.
    std::size_t columns = 0, rows = 0;
    for (std::size_t i = 0; i < needs_.size(); ++i) {
      const LinkNeeds& need = needs_[i];
      if (need.range_end && i + 1 < items_.size()) hide_under_next(i);
      if (!need.shadow) continue;
      Item& item = items_[i];
      item.profile = std::ptrdiff_t(columns);
      item.rows = std::ptrdiff_t(rows);
      item.slots = rows + std::size_t(need.height);  // the profile's slot, after its rows
      columns += 2 * std::size_t(need.width + PROFILE_SLACK);
      rows += std::size_t(need.height) + 3;
    }
    profiles_.resize(columns);
    shadow_rows_.resize(rows);
    filled_.reset(rows);
  }

  // The curve of each exponent upright glyphs use besides 1: the rule's pow of the texel's
  // coverage, once per texel value instead of once per pixel.
  void link_curves() {
    curves_.clear();
    if (!fast_) return;
    float last = 1.0f;
    for (std::size_t i = 0; i < needs_.size(); ++i) {
      const float e = needs_[i].exponent;
      if (e == 1.0f) continue;
      if (curves_.empty() || std::bit_cast<std::uint32_t>(e) != std::bit_cast<std::uint32_t>(last)) {
        curves_.push_back(curve_cache_.get(e));
        last = e;
      }
      items_[i].curve = int(curves_.size() - 1);
    }
  }

  float cost(std::size_t i) const override { return items_[i].kind == kind::SHADOW ? 4.0f : 1.0f; }

  std::size_t count() const override { return items_.size(); }
  Opaque opaque(std::size_t i) const override {
    const Item& it = items_[i];
    // Solid stretches exist only where no clip applies, and opaque ones are written, not blended.
    if (!opaque_blend_ || !opaque_solid(it)) return {};
    return {it.solid.wide, it.solid.tall, it.kind == kind::ROUNDED};
  }
  // Its opaque pixels are the solid stretches, which `each` writes as the target's bytes.
  bool writes_opaque_bytes() const override { return true; }
  PixelBox bounds(std::size_t i) const override { return items_[i].box; }
  // An item's pixels follow from its record (with what the draw shares) and, for glyphs, images
  // and layer composites, the texture they read; what `link` takes from the next record only
  // spares shading that record covers anyway.
  std::optional<std::uint64_t> item_mark(std::size_t i) const override {
    const Item& it = items_[i];
    Mark m;
    m.add_bytes({reinterpret_cast<const std::uint8_t*>(&it.r), sizeof(Record)});
    const TextureState* read = it.kind == kind::GLYPH ? atlas_ : (it.kind == kind::IMAGE || it.kind == kind::LAYER_BEGIN) ? images_ : nullptr;
    if (read) {
      if (read->serial == 0) return 0;
      m.add(read->serial).add(read->version);
    }
    return m.value();
  }
  bool marks_samples() const override { return true; }
  // A composite that composite_row draws through the wide lanes with whole rows too: pixel (x, y)
  // inside the record reads texel (x + column_shift, y + row shift), inside the texture.
  std::optional<ShiftedRead> shifted_read(std::size_t i) const override {
    const Item& it = items_[i];
    const Record& r = it.r;
    if (it.kind != kind::LAYER_BEGIN || !fast_ || !identity_ || it.rotated || !(r.uv[2] <= 0.0f) || !it.clip_free ||
        !images_ || images_->format != TextureFormat::Rgba16Float || !it.column_lanes) {
      return std::nullopt;
    }
    constexpr float EXACT = float(COLUMN_EXACT);
    if (!(std::fabs(origin_.y) < EXACT) || !(std::fabs(r.rect[1]) < EXACT) || std::floor(origin_.y) != origin_.y ||
        std::floor(r.rect[1]) != r.rect[1] || !(r.rect[2] <= float(images_->width)) || !(r.rect[3] <= float(images_->height))) {
      return std::nullopt;
    }
    return ShiftedRead{images_, it.column_shift, int(origin_.y - r.rect[1])};
  }

  // A composite whose rows composite_row draws through the wide lanes rounds what it blends
  // over itself, into an sRGB target: the commonest case, a layer over the frame.
  bool rounds_what_it_reads(std::size_t i, TextureFormat format) const override {
    return items_[i].rounds_over && format == target_format_;
  }

  void shade(std::size_t i, const Tile& tile, const PixelBox& area) const override {
    const Item& it = items_[i];
    switch (it.kind) {
      case int(kind::ROUNDED): return each(it, tile, area, [&](V2 p, V2) { return rounded(it, p); });
      case int(kind::SHADOW): return each(it, tile, area, [&](V2 p, V2) { return drop_shadow(it, p); });
      case int(kind::GLYPH): return each(it, tile, area, [&](V2 p, V2 s) { return glyph(it, p, s); });
      case int(kind::INSET_SHADOW): return each(it, tile, area, [&](V2 p, V2) { return inset_shadow(it, p); });
      case int(kind::GRADIENT): return each(it, tile, area, [&](V2 p, V2) { return gradient(it, p); });
      case int(kind::STROKE): return each(it, tile, area, [&](V2, V2 s) { return stroke(it, s); });
      case int(kind::TRIANGLE): return each(it, tile, area, [&](V2, V2 s) { return tri(it, s); });
      case int(kind::IMAGE): return each(it, tile, area, [&](V2 p, V2) { return image(it, p); });
      case int(kind::LAYER_BEGIN):
        // With nothing to leave out, a composite's rows are drawn straight, one after another.
        if (composite_by_rows(it) && it.hidden.empty() && !tile.covered) return composite_rows(it, tile, area);
        return each(it, tile, area, [&](V2, V2 s) { return composite(it, s); });
      case int(kind::DASHED): return each(it, tile, area, [&](V2 p, V2 s) { return dashed(it, p, s); });
      case int(kind::GRADIENT_STOP): return each(it, tile, area, [&](V2 p, V2) { return stop_segment(it, p); });
      default: return;
    }
  }

 private:
  // ---- vertex stage: placing a record's quad in pixels ------------------------------------------
  // Window position of a target pixel's centre, and back.
  V2 to_window(float px, float py) const {
    if (identity_) return V2{px, py} + origin_;
    return V2{(px - vp_origin_.x) / scale_.x, (py - vp_origin_.y) / scale_.y} + origin_;
  }
  V2 to_pixels(V2 w) const {
    V2 local = w - origin_;
    return V2{vp_origin_.x + local.x * scale_.x, vp_origin_.y + local.y * scale_.y};
  }

  void setup(Item& it) {
    const Record& r = it.r;
    float k = r.params[1];
    it.exact8 = k == 8.0f;
    it.kind = kind_of(k);
    if (it.kind == kind::LAYER_BEGIN && !it.exact8) it.kind = -1;
    if (it.kind == kind::LAYER_END || it.kind >= kind::EFFECT) it.kind = -1;  // covers no pixels
    if (it.kind < 0) {
      it.box = {};
      return;
    }
    int vk = kind_of(k);
    float grow = vk == kind::SHADOW ? 3.0f * r.params[2] + 1.0f
               : vk == kind::GLYPH ? 0.0f
               : (vk == kind::INSET_SHADOW || (vk >= kind::STROKE && vk <= kind::LAYER_END)) ? 1.0f
                                                    : 1.0f + 2.0f * r.params[2];
    V2 lo{r.rect[0] - grow, r.rect[1] - grow};
    V2 hi = lo + V2{r.rect[2] + 2.0f * grow, r.rect[3] + 2.0f * grow};
    if ((vk == kind::ROUNDED || vk == kind::SHADOW) && r.uv[2] < 0.0f) {
      lo = V2{std::max(lo.x, r.rect[0] + r.uv[0]), std::max(lo.y, r.rect[1] + r.uv[1])};
      V2 end{r.rect[0] - r.uv[2], r.rect[1] + r.uv[3]};
      hi = V2{std::max(std::min(hi.x, end.x), lo.x), std::max(std::min(hi.y, end.y), lo.y)};
    }
    it.lo = lo;
    it.hi = hi;
    if (vk == kind::GLYPH && r.params[0] != 0.0f) {
      it.rotated = true;
      it.angle = r.params[0];
      it.pivot = V2{r.rect[0] + r.rect[2] / 2.0f, r.rect[1] + r.rect[3] / 2.0f};
    } else if (vk == kind::LAYER_BEGIN && r.border[1] != 0.0f) {
      it.rotated = true;
      it.angle = r.border[1];
      it.pivot = V2{r.border[2], r.border[3]};
    }
    V2 blo = lo, bhi = hi;
    if (it.rotated) {
      it.cos_a = std::cos(it.angle);
      it.sin_a = std::sin(it.angle);
      V2 corners[4] = {lo, {hi.x, lo.y}, {lo.x, hi.y}, hi};
      blo = {INFINITY, INFINITY};
      bhi = {-INFINITY, -INFINITY};
      for (V2 c : corners) {
        V2 q = c - it.pivot;
        V2 s = it.pivot + V2{it.cos_a * q.x - it.sin_a * q.y, it.sin_a * q.x + it.cos_a * q.y};
        blo = {std::min(blo.x, s.x), std::min(blo.y, s.y)};
        bhi = {std::max(bhi.x, s.x), std::max(bhi.y, s.y)};
      }
    }
    // Pixels whose centres fall in [lo, hi).
    V2 plo = to_pixels(blo), phi = to_pixels(bhi);
    auto first = [](float v) { return std::isfinite(v) ? int(std::clamp(std::ceil(v - 0.5f), -1e9f, 1e9f)) : 0; };
    it.box = PixelBox{first(plo.x), first(plo.y), first(phi.x), first(phi.y)}.intersect(target_);
    it.clip = unpack_clip(r.clip.data(), r.fade.data());
    // With a hard, square clip that holds the whole quad 0.5 pixel in, the clip is 1 everywhere.
    it.clip_free = !it.clip.faded && it.clip.radii_word == 0 && !it.rotated && blo.x >= it.clip.x0 + 0.5f &&
                   blo.y >= it.clip.y0 + 0.5f && bhi.x <= it.clip.x1 - 0.5f && bhi.y <= it.clip.y1 - 0.5f;
    if (!fast_) return;
    if (it.clip_free && identity_) it.solid = solid_box(it).intersect(it.box);
    if (it.kind == kind::ROUNDED && !it.solid.empty()) {
      std::memcpy(it.stored_fill, r.fill.data(), sizeof it.stored_fill);
      round_to_stored(target_format_, {0, 0, 1, 1}, it.stored_fill, 4);
    }
#if UBER_SSE2
    if (it.kind == kind::LAYER_BEGIN && images_) composite_columns(it);
    const bool srgb = target_format_ == TextureFormat::Rgba8UnormSrgb || target_format_ == TextureFormat::Bgra8UnormSrgb;
    it.rounds_over = srgb && it.kind == kind::LAYER_BEGIN && composite_by_rows(it) && it.column_lanes;
#endif
    if (it.kind == kind::GLYPH && !it.rotated && r.uv[2] <= 0.0f) glyph_columns(it);
    if (it.kind == kind::SHADOW && r.uv[2] <= 0.0f && identity_ && !it.box.empty()) {
      it.profile = 0;  // placed by link()
      const V2 half = half_of(r);
      const float sigma = std::max(r.params[2], 0.01f);
      const float corner = std::min(std::fabs(r.radii[0]), std::min(half.x, half.y));
      const float delta = 0.0f;
      it.profile_curved = half.x - corner + std::sqrt(std::max(0.0f, corner * corner - delta * delta));
      it.open = shadow_samples(-3.0f * sigma, 3.0f * sigma, sigma);
      ShadowShape& s = it.shape;
      s.half = half;
      s.centre = centre_of(r);
      s.sigma = sigma;
      s.corner = corner;
      s.k = std::sqrt(0.5f) / sigma;
      s.shift = origin_.x - s.centre.x;
      s.straight_weight = straight_weight(it.open);
      s.straight_rows = std::isfinite(it.profile_curved) && std::isfinite(s.straight_weight);
    }
  }

  // ---- shadow tables and solid boxes ------------------------------------------------------------
  // A shadow's row y from its table, filled by the first tile that needs it (or worked out into
  // `scratch` while another tile fills it).
  const ShadowRow& shadow_row_table(const Item& it, int y, ShadowRow& scratch) const {
    const std::size_t slot = std::size_t(it.rows + (y - it.box.y0));
    // Tiles take a record's rows in order but the tiles come in any order, so the rows a tile
    // reads next are seldom in the cache: ask for them ahead.
    constexpr std::size_t AHEAD = 4;
    if (y + int(AHEAD) < it.box.y1) {
      filled_.prefetch(slot + AHEAD);
      const char* next = reinterpret_cast<const char*>(&shadow_rows_[slot + AHEAD]);
      __builtin_prefetch(next);
      __builtin_prefetch(next + sizeof(ShadowRow) - 1);
    }
    // A straight row takes the row its kind shares (see straight_row), marked as one, so that
    // each tile's piece of it asks the table alone.
    auto work_out = [&] {
      const ShadowShape& s = it.shape;
      const float py = shadow_py(it, y);
      bool inside = false;
      if (s.straight_rows && straight_row(py, s.half, s.sigma, s.corner, it.profile_curved, it.open, inside)) {
        ShadowRow shared;
        ShadowRow row = straight_template(it, inside, py, shared);
        row.straight = true;
        return row;
      }
      return shadow_row_of(it, py);
    };
    if (filled_.ready_or_fill(slot, [&] { shadow_rows_[slot] = work_out(); })) return shadow_rows_[slot];
    scratch = work_out();
    return scratch;
  }

  float shadow_py(const Item& it, int y) const { return y + 0.5f + origin_.y - it.shape.centre.y; }

  ShadowRow shadow_row_of(const Item& it, float py) const {
    const ShadowShape& s = it.shape;
    return shadow_row_at(py, s.half, s.sigma, s.corner, s.shift, it.box.x0, it.box.x1 + PROFILE_SLACK, it.open,
                         it.profile_curved);
  }

  // The row shared by the straight rows with (or without) an inside stretch, worked out from
  // the first such row `py` to need it: any of them gives the same.
  const ShadowRow& straight_template(const Item& it, bool inside, float py, ShadowRow& scratch) const {
    const std::size_t slot = it.slots + 1 + (inside ? 1 : 0);
    if (filled_.ready_or_fill(slot, [&] { shadow_rows_[slot] = shadow_row_of(it, py); })) return shadow_rows_[slot];
    scratch = shadow_row_of(it, py);
    return scratch;
  }

  // The straight rows' sums from pixel column `base` on, n values: 0 + profile x weight, as the
  // lanes of shadow_sums build a one-group row (from the table, or into `scratch`, which holds
  // n + PROFILE_SLACK values, while another tile fills it).
  const float* straight_sums(const Item& it, int base, int n, float* scratch) const {
    const float* profile = shadow_profile(it, base, n, scratch);
    const std::ptrdiff_t width = it.box.x1 - it.box.x0 + PROFILE_SLACK;
    if (profile != scratch) return profile + width;
    for (int i = 0; i < n; ++i) scratch[i] = 0.0f + scratch[i] * it.shape.straight_weight;
    return scratch;
  }

  // The shadow's column profile from pixel column `base` on, n + PROFILE_SLACK values, from its
  // table or worked out into `scratch` while another tile fills the table.
  const float* shadow_profile(const Item& it, int base, int n, float* scratch) const {
    float* table = profiles_.data() + it.profile;
    const int end = it.box.x1 + PROFILE_SLACK;
    auto fill = [&] {
      shadow_columns(it, it.box.x0, end, table);
      float* sums = table + (end - it.box.x0);
      for (int i = 0; i < end - it.box.x0; ++i) sums[i] = 0.0f + table[i] * it.shape.straight_weight;
    };
    if (filled_.ready_or_fill(it.slots, fill)) return table + (base - it.box.x0);
    shadow_columns(it, base, std::min(end, base + n + PROFILE_SLACK), scratch);
    return scratch;
  }

  void shadow_columns(const Item& it, int x0, int x1, float* out) const {
    const float k = it.shape.k, c = it.profile_curved;
    const float shift = it.shape.shift;  // as the rows take it, so values agree exactly
    for (int x = x0; x < x1; ++x) {
      const float pxx = shadow_px(x, shift);
      *out++ = erf_approx((pxx + c) * k) - erf_approx((pxx - c) * k);
    }
  }

  // Where a record's colour is constant along each row: well inside its shape for rounded
  // rectangles and gradients, inside 6 sigma for shadows.
  Cross solid_box(const Item& it) const {
    const Record& r = it.r;
    if (it.kind == kind::ROUNDED || it.kind == kind::GRADIENT) {
      // Beyond the corner reach along one axis only the edges' distance counts.
      float reach = 0.0f;
      for (float rad : r.radii) reach = std::max(reach, rad < 0.0f ? -rad * CONTINUOUS_K : rad);
      float edge = std::max(r.params[0], 0.0f) + std::max(r.params[2], 0.5f);
      reach = std::max(reach, edge);
      return {inset_box(r, edge, reach), inset_box(r, reach, edge)};
    }
    if (it.kind == kind::SHADOW && r.uv[2] <= 0.0f) {
      V2 half = half_of(r);
      float sigma = std::max(r.params[2], 0.01f);
      float corner = std::min(std::fabs(r.radii[0]), std::min(half.x, half.y));
      return {inset_box(r, 6.0f * sigma, corner + 6.0f * sigma), {}};
    }
    return {};
  }

  PixelBox inset_box(const Record& r, float inset_x, float inset_y) const {
    if (!std::isfinite(inset_x) || !std::isfinite(inset_y)) return {};
    // Pixel centres c with lo <= c <= hi.
    V2 lo = V2{r.rect[0] + inset_x, r.rect[1] + inset_y} - origin_;
    V2 hi = V2{r.rect[0] + r.rect[2] - inset_x, r.rect[1] + r.rect[3] - inset_y} - origin_;
    auto first = [](float v) { return int(std::clamp(std::ceil(v - 0.5f), -1e9f, 1e9f)); };
    auto last = [](float v) { return int(std::clamp(std::floor(v - 0.5f), -1e9f, 1e9f)) + 1; };
    PixelBox box{first(lo.x), first(lo.y), last(hi.x), last(hi.y)};
    return box.empty() ? PixelBox{} : box;
  }

  V4 solid_colour(const Item& it, float py) const {
    const Record& r = it.r;
    if (it.kind == kind::SHADOW) return v4(r.fill) * SHADOW_INSIDE;
    if (it.kind == kind::GRADIENT && r.params[0] <= 0.0f) {
      return mix(v4(r.fill), v4(r.uv), clamp01((py - r.rect[1]) / std::max(r.rect[3], 1.0f)));
    }
    return v4(r.fill);
  }

  bool opaque_solid(const Item& it) const {
    const Record& r = it.r;
    if (it.kind == kind::ROUNDED) return r.fill[3] == 1.0f;
    if (it.kind == kind::GRADIENT) return r.fill[3] == 1.0f && (r.params[0] > 0.0f || r.uv[3] == 1.0f);
    return false;
  }

  // ---- rows: the per-kind fast paths over a tile's rows -----------------------------------------
  // Runs `colour(p, screen)` over the covered pixels of the area and blends the result. For
  // kinds 2 (rotated) and 8 the clip is taken at the screen point, else at p. Pixels hidden by
  // the next record or painted opaque by later ones (the tile's covered rows) are skipped; solid
  // stretches take their row's constant colour.
  template <class F>
  void each(const Item& it, const Tile& tile, const PixelBox& area, F colour) const {
    // A row's pieces change only where the hidden or solid stretch or the covered row does:
    // they are worked out again there, not on every row.
    struct Piece {
      int a, s0, s1, b;  // [a, s0) and [s1, b) shaded, [s0, s1) solid
    };
    Piece pieces[3];
    int count = 0;
    int band_end = area.y0;  // rows before this keep the hidden and solid stretches of the last
    std::pair<int, int> hidden{0, 0}, solid{0, 0};
    RowSpan last_later{};
    bool rework = true;
    SolidWrite write;
    const bool row_colours = solid_colour_by_row(it);
    if (!it.solid.empty() && !row_colours) write = solid_write(it, tile, solid_colour(it, 0.0f));
    for (int y = area.y0; y < area.y1; ++y) {
      const RowSpan later = tile.covered ? tile.covered[y - tile.box.y0] : RowSpan{};
      if (y >= band_end) {
        hidden = it.hidden.span(y);
        solid = it.solid.span(y);
        band_end = std::min(it.hidden.next_change(y), it.solid.next_change(y));
        rework = true;
      }
      if (rework || later.x0 != last_later.x0 || later.x1 != last_later.x1) {
        RowSpan spans[3];
        const int n = outside(area.x0, area.x1, {hidden.first, hidden.second}, later, spans);
        count = 0;
        for (int k = 0; k < n; ++k) {
          const int a = spans[k].x0, b = spans[k].x1;
          if (a >= b) continue;
          if (solid.first >= solid.second) {
            pieces[count++] = {a, b, b, b};
            continue;
          }
          const int s0 = std::clamp(solid.first, a, b), s1 = std::clamp(solid.second, s0, b);
          pieces[count++] = {a, s0, s1, b};
        }
        last_later = later;
        rework = false;
      }
      if (row_colours && solid.first < solid.second) write = solid_write(it, tile, solid_colour(it, y + 0.5f + origin_.y));
      for (int k = 0; k < count; ++k) {
        const Piece& p = pieces[k];
        if (p.a < p.s0) row(it, tile, y, p.a, p.s0, colour);
        if (p.s0 < p.s1) write_solid(tile, y, p.s0, p.s1, write);
        if (p.s1 < p.b) row(it, tile, y, p.s1, p.b, colour);
      }
    }
  }

  // How an item's solid stretch is written: as the target's bytes (blending in place), filled
  // with an opaque colour, or blended.
  struct SolidWrite {
    enum Mode { STORED_FILL, STORED_BLEND, FILL, BLEND } mode = BLEND;
    V4 colour;        // what is blended
    float fill[4] = {};  // what is filled or stored
  };

  // Whether an item's solid colour changes from row to row (a vertical gradient's).
  bool solid_colour_by_row(const Item& it) const { return it.kind == kind::GRADIENT && it.r.params[0] <= 0.0f; }

  SolidWrite solid_write(const Item& it, const Tile& tile, V4 c) const {
    SolidWrite w;
    w.colour = c;
    const float colour[4] = {c.x, c.y, c.z, c.w};
    std::copy_n(colour, 4, w.fill);
    // Blending in place, an opaque record writes its solid stretches' bytes itself.
    const bool bytes = tile.stored && opaque_blend_ && opaque_solid(it);
    if (bytes) {
      w.mode = c.w == 1.0f ? SolidWrite::STORED_FILL : SolidWrite::STORED_BLEND;
    } else if (c.w == 1.0f && opaque_blend_) {
      // Opaque over anything (finite) is the colour itself, and a rounded record's is
      // written as the target stores it (see Opaque::stored_values).
      w.mode = SolidWrite::FILL;
      if (it.kind == kind::ROUNDED) std::copy_n(it.stored_fill, 4, w.fill);
    }
    return w;
  }

  [[gnu::always_inline]] void write_solid(const Tile& tile, int y, int s0, int s1, const SolidWrite& w) const {
    float* px = tile.at(s0, y);
    switch (w.mode) {
      case SolidWrite::STORED_FILL: return fill_span(*tile.stored, s0, y, s1 - s0, w.fill);
      case SolidWrite::STORED_BLEND:
        load_span(*tile.stored, s0, y, s1 - s0, px);
        solid_blend(px, s1 - s0, w.colour);
        return store_span(*tile.stored, s0, y, s1 - s0, px);
      case SolidWrite::FILL: {
#if UBER_SSE2
        if (wide_) return fill_span8(px, s1 - s0, w.fill);
        const __m128 v = _mm_loadu_ps(w.fill);
        int x = s0;
        for (; x + 4 <= s1; x += 4, px += 16) {
          _mm_storeu_ps(px, v), _mm_storeu_ps(px + 4, v), _mm_storeu_ps(px + 8, v), _mm_storeu_ps(px + 12, v);
        }
        for (; x < s1; ++x, px += 4) _mm_storeu_ps(px, v);
#else
        for (int x = s0; x < s1; ++x, px += 4) std::copy_n(w.fill, 4, px);
#endif
        return;
      }
      case SolidWrite::BLEND: return solid_blend(px, s1 - s0, w.colour);
    }
  }

  // n pixels from px blended with one colour.
  void solid_blend(float* px, int n, V4 c) const {
    if (over()) {
      for (int x = 0; x < n; ++x, px += 4) blend_over(px, c);
    } else {
      for (int x = 0; x < n; ++x, px += 4) blender_.apply(px, c.x, c.y, c.z, c.w);
    }
  }

  template <class F>
  void row(const Item& it, const Tile& tile, int y, int x0, int x1, F& colour) const {
    if (x0 >= x1) return;
    if (it.kind == kind::SHADOW && it.r.uv[2] <= 0.0f && identity_) {
      if (it.profile >= 0) return shadow_row(it, tile, y, x0, x1);
      return shadow_reference_row(it, tile, y, x0, x1);
    }
    if (fast_ && it.kind == kind::GLYPH && !it.rotated && it.r.uv[2] <= 0.0f && (it.r.params[3] == 1.0f || it.curve >= 0) &&
        it.clip_free && atlas_ &&
        atlas_->format == TextureFormat::R8Unorm) {
      return glyph_row(it, tile, y, x0, x1);
    }
#if UBER_SSE2
    if (rounded_by_rows(it)) return rounded_row(it, tile, y, x0, x1);
#endif
    if (it.kind == kind::LAYER_BEGIN && composite_by_rows(it)) return composite_row(it, tile, y, x0, x1);
    const bool clip_at_screen = it.kind == kind::LAYER_BEGIN || (it.kind == kind::GLYPH && it.rotated);
    float* px = tile.at(x0, y);
    for (int x = x0; x < x1; ++x, px += 4) {
      V2 screen = V2{x + 0.5f, y + 0.5f} + origin_;
      V2 p = to_window(x + 0.5f, y + 0.5f);
      if (it.rotated) {
        // The quad turned about its pivot: find the unturned point of this pixel.
        V2 q = p - it.pivot;
        p = it.pivot + V2{it.cos_a * q.x + it.sin_a * q.y, -it.sin_a * q.x + it.cos_a * q.y};
        if (p.x < it.lo.x || p.x >= it.hi.x || p.y < it.lo.y || p.y >= it.hi.y) continue;
      }
      V4 c = colour(p, screen);
      if (c.x == 0.0f && c.y == 0.0f && c.z == 0.0f && c.w == 0.0f) continue;
      if (!it.clip_free) {
        float a = clip_alpha(clip_at_screen ? screen : p, it.clip);
        if (a <= 0.0f) continue;
        c = c * a;
      }
      // Only a composite, read from a float layer target, can carry colour above 1.
      if (it.kind == kind::LAYER_BEGIN && clamp_output_) c = {clamp01(c.x), clamp01(c.y), clamp01(c.z), clamp01(c.w)};
      blender_.apply(px, c.x, c.y, c.z, c.w);
    }
  }

  // Whether composite_row draws layer composite `it`.
  bool composite_by_rows(const Item& it) const {
    return fast_ && identity_ && !it.rotated && it.r.uv[2] <= 0.0f && it.clip_free && images_ &&
           images_->format == TextureFormat::Rgba16Float;
  }

  // An upright, unstretched layer composite along one row: one float texel a pixel, read from one
  // texture row, with the rule's saturation for additive layers and its opacity product. Where
  // the item rounds what it reads (rounds_what_it_reads), each pixel blended over is rounded to
  // what the target keeps first; a tile kept as the target stores it holds nothing else.
  void composite_row(const Item& it, const Tile& tile, int y, int x0, int x1) const { composite_rows(it, tile, {x0, y, x1, y + 1}); }

  // composite_row over every row of `area`, what the rows share found once: where the texels
  // come from and the stretch the wide lanes take.
  void composite_rows(const Item& it, const Tile& tile, const PixelBox& area) const {
    const TextureState& t = *images_;
    // Texel column `first` of a row: from the texture, or from the part of it the tile holds.
    const HeldTexels* held = tile.held && tile.held->texture == images_ ? tile.held : nullptr;
    if (!held) {
      return composite_texels(it, tile, area, reinterpret_cast<const std::uint16_t*>(t.bytes.data()), std::size_t(t.width) * 8, 0, 0);
    }
#if UBER_SSE2
    if (held->floats) return composite_texels(it, tile, area, reinterpret_cast<const float*>(held->bytes), held->pitch, held->x0, held->y0);
#endif
    composite_texels(it, tile, area, reinterpret_cast<const std::uint16_t*>(held->bytes), held->pitch, held->x0, held->y0);
  }

  // composite_rows over texture rows from `texels` (`pitch` bytes apart, texel (first, top)
  // first): half floats, or floats rounded to half as they are read (HeldTexels::floats).
  template <class Texel>
  void composite_texels(const Item& it, const Tile& tile, const PixelBox& area, const Texel* texels, std::size_t pitch, int first,
                        int top) const {
    const Record& r = it.r;
    const int x0 = area.x0, x1 = area.x1;
    const bool round = it.rounds_over && !tile.stored;
    // Pixels [a, b) read texel x + column_shift through the wide lanes (see composite_columns).
    int a = x1, b = x1;
#if UBER_SSE2
    if (it.column_lanes && x0 > -COLUMN_EXACT && x1 < COLUMN_EXACT) {
      a = std::max(x0, -it.column_shift);
      b = int(std::max(double(a), std::min(it.column_end, double(x1))));
      if (a >= b) a = b = x1;
    }
#endif
    for (int y = area.y0; y < area.y1; ++y) {
      const float qy = y + 0.5f + origin_.y - r.rect[1];
      if (qy < 0.0f || qy >= r.rect[3]) continue;
      const int ty = std::clamp(int(floor_exact(qy)), 0, int(images_->height) - 1);
      const Texel* row = reinterpret_cast<const Texel*>(reinterpret_cast<const std::uint8_t*>(texels) + std::size_t(ty - top) * pitch);
      if (x0 < a) composite_pixels(it, tile, y, x0, a, row, first, round);
#if UBER_SSE2
      if (a < b) {
        const Texel* from = row + 4 * std::ptrdiff_t(a + it.column_shift - first);
        // Only the row's stretch that may hold unrounded pixels is rounded: a layer composited
        // over a background alone rounds nothing.
        RowSpan rounded{a, round ? b : a};
        if (round && tile.unrounded) {
          const RowSpan u = tile.unrounded[y - tile.box.y0];
          rounded = {std::clamp(u.x0, a, b), std::clamp(u.x1, a, b)};
          if (rounded.x0 >= rounded.x1) rounded = {b, b};
        }
        if (a < rounded.x0) composite_span8(tile.at(a, y), from, rounded.x0 - a, r.fill[3]);
        if (rounded.x0 < rounded.x1) {
          composite_rounded_span8(tile.at(rounded.x0, y), from + 4 * std::ptrdiff_t(rounded.x0 - a), rounded.x1 - rounded.x0,
                                  r.fill[3], srgb_kept_values());
        }
        if (rounded.x1 < b) composite_span8(tile.at(rounded.x1, y), from + 4 * std::ptrdiff_t(rounded.x1 - a), b - rounded.x1, r.fill[3]);
      }
#endif
      if (a < b && b < x1) composite_pixels(it, tile, y, b, x1, row, first, round);
    }
  }

  static constexpr int COLUMN_EXACT = 2097152;  // 2^21: sums of these and a half stay exact

#if UBER_SSE2
  // With whole-pixel offsets a texel column follows each pixel column, x + shift, and the
  // rule's sums are exact: the stretch whose texels are in the row and the layer's width goes
  // through the wide lanes, what is left by the rule in composite_pixels.
  void composite_columns(Item& it) const {
    const Record& r = it.r;
    constexpr float EXACT = float(COLUMN_EXACT);
    const bool additive = r.params[0] == 1.0f;
    if (additive || !over() || !composite_span8_available() || !(std::fabs(origin_.x) < EXACT) ||
        !(std::fabs(r.rect[0]) < EXACT) || std::floor(origin_.x) != origin_.x || std::floor(r.rect[0]) != r.rect[0] ||
        !(r.rect[2] < EXACT)) {
      return;
    }
    it.column_lanes = true;
    it.column_shift = int(origin_.x - r.rect[0]);
    // 0 <= x + s + 0.5 < width and x + s < the texture's width.
    const int s = it.column_shift;
    it.column_end = std::min(std::ceil(double(r.rect[2]) - s - 0.5), double(std::int64_t(images_->width) - s));
  }
#endif

  // composite_row's per-pixel rule over [x0, x1), from texture row `texels` (its column `first` on).
  template <class Texel>
  void composite_pixels(const Item& it, const Tile& tile, int y, int x0, int x1, const Texel* texels, int first,
                        bool round) const {
    const Record& r = it.r;
    const TextureState& t = *images_;
    const float* halves = half_table();
    const bool additive = r.params[0] == 1.0f;
    const float opacity = r.fill[3];
    float* px = tile.at(x0, y);
    for (int x = x0; x < x1; ++x, px += 4) {
      const float qx = x + 0.5f + origin_.x - r.rect[0];
      if (qx < 0.0f || qx >= r.rect[2]) continue;
      const Texel* h = texels + 4 * std::ptrdiff_t(std::clamp(int(std::floor(qx)), 0, int(t.width) - 1) - first);
      V4 col;
      if constexpr (std::is_same_v<Texel, float>) {
        float rounded[4];
        round_to_half4(h, rounded);
        col = {rounded[0], rounded[1], rounded[2], rounded[3]};
      } else {
        col = {halves[h[0]], halves[h[1]], halves[h[2]], halves[h[3]]};
      }
      if (additive) col = {clamp01(col.x), clamp01(col.y), clamp01(col.z), clamp01(col.w)};
      col = col * opacity;
      if (col.x == 0.0f && col.y == 0.0f && col.z == 0.0f && col.w == 0.0f) continue;
      if (round) round_to_stored(target_format_, {x, y, x + 1, y + 1}, px, 4);
      blender_.apply(px, col.x, col.y, col.z, col.w);
    }
  }

  // An upright, unscaled glyph along one row: one atlas texel a pixel, from one atlas row, with
  // the rule's floor, power and products (floor_exact is std::floor; a four-lane product is the
  // V4 one; the power comes from the item's curve).
  void glyph_row(const Item& it, const Tile& tile, int y, int x0, int x1) const {
    static const auto unorm = [] {
      std::array<float, 256> t;
      for (int i = 0; i < 256; ++i) t[i] = i / 255.0f;  // as load_texel divides
      return t;
    }();
    const Record& r = it.r;
    const TextureState& atlas = *atlas_;
    const int width = int(atlas.width);
    const float sy = y + 0.5f + origin_.y;
    const int ty = std::clamp(int(r.uv[1] + floor_exact(sy - r.rect[1])), 0, int(atlas.height) - 1);
    const std::uint8_t* texels = atlas.bytes.data() + std::size_t(ty) * atlas.width;
    const float* coverage = it.curve >= 0 ? curves_[std::size_t(it.curve)]->data() : unorm.data();
    const V4 fill = v4(r.fill);
    const bool fast = over();
#if UBER_SSE2
    const __m128 fill4 = _mm_setr_ps(fill.x, fill.y, fill.z, fill.w);
#endif
    // Pixels [a, b) read texel x + column_shift straight, the rest by the rule's sums and clamp.
    int a = x1, b = x1;
    if (it.column_lanes && x0 > -COLUMN_EXACT && x1 < COLUMN_EXACT) {
      a = std::clamp(-it.column_shift, x0, x1);
      b = std::clamp(width - it.column_shift, a, x1);
    }
    auto blend = [&](int x, int tx) {
      float* px = tile.at(x, y);
#if UBER_SSE2
      blend_unless_zero(px, _mm_mul_ps(fill4, _mm_set1_ps(coverage[texels[tx]])), fast);
#else
      const V4 c = fill * coverage[texels[tx]];
      if (c.x == 0.0f && c.y == 0.0f && c.z == 0.0f && c.w == 0.0f) return;
      if (fast) blend_over(px, c);
      else blender_.apply(px, c.x, c.y, c.z, c.w);
#endif
    };
    auto by_rule = [&](int from, int to) {
      for (int x = from; x < to; ++x) {
        const float sx = x + 0.5f + origin_.x;
        blend(x, std::clamp(int(r.uv[0] + floor_exact(sx - r.rect[0])), 0, width - 1));
      }
    };
    by_rule(x0, a);
    for (int x = a; x < b; ++x) blend(x, x + it.column_shift);
    by_rule(b, x1);
  }

  // Glyphs placed on whole pixels, from whole atlas columns, in a view at a whole pixel: there
  // the rule's sums and floor are exact, so the texel column is the pixel's plus a constant and
  // glyph_row reads it without them (the benchmark frame's 1,879 glyphs are all placed so).
  void glyph_columns(Item& it) const {
    const Record& r = it.r;
    auto whole = [](float v) { return std::fabs(v) < float(COLUMN_EXACT) && std::floor(v) == v; };
    if (!whole(origin_.x) || !whole(r.rect[0]) || !whole(r.uv[0])) return;
    it.column_lanes = true;
    it.column_shift = int(origin_.x) - int(r.rect[0]) + int(r.uv[0]);
  }

#if UBER_SSE2
  // What rounded_row's lanes share along a row: the record's constants, the row's qy =
  // |p.y| - half.y and its two corner radii.
  struct RoundedLanes {
    __m128 half_x, centre_x, origin_x, right, left, vm, qy, two_soft, vbw, fill4, border4;
    bool bordered;
    // The colours of pixels x to x + 3. Each lane does the scalar rule's operations in its order
    // (std::min and std::max become minps and maxps with the operands placed so that NaN and
    // signed zeros come out alike).
    [[gnu::always_inline]] void colours(int x, __m128 out[4]) const {
      const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), halfv = _mm_set1_ps(0.5f);
      const __m128 sx = _mm_add_ps(_mm_add_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3))), halfv),
                                   origin_x);
      const __m128 pxv = _mm_sub_ps(sx, centre_x);
      const __m128 is_right = _mm_cmpgt_ps(pxv, zero);
      __m128 rad = _mm_or_ps(_mm_and_ps(is_right, right), _mm_andnot_ps(is_right, left));
      rad = _mm_min_ps(vm, rad);
      const __m128 qx = _mm_add_ps(_mm_sub_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), pxv), half_x), rad);
      const __m128 qyr = _mm_add_ps(qy, rad);
      const __m128 ox = _mm_max_ps(zero, qx), oy = _mm_max_ps(zero, qyr);
      const __m128 len = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ox, ox), _mm_mul_ps(oy, oy)));
      const __m128 d = _mm_sub_ps(_mm_add_ps(_mm_min_ps(zero, _mm_max_ps(qyr, qx)), len), rad);
      alignas(16) float cov[4], inner[4];
      _mm_store_ps(cov, _mm_min_ps(one, _mm_max_ps(zero, _mm_sub_ps(halfv, _mm_div_ps(d, two_soft)))));
      if (bordered) {
        const __m128 e = _mm_div_ps(_mm_add_ps(d, vbw), two_soft);
        _mm_store_ps(inner, _mm_min_ps(one, _mm_max_ps(zero, _mm_sub_ps(halfv, e))));
      }
      for (int i = 0; i < 4; ++i) {
        out[i] = bordered ? _mm_add_ps(_mm_mul_ps(fill4, _mm_set1_ps(inner[i])), _mm_mul_ps(border4, _mm_set1_ps(cov[i] - inner[i])))
                          : _mm_mul_ps(fill4, _mm_set1_ps(cov[i]));
      }
    }
  };

  RoundedLanes rounded_lanes(const Item& it, float qy, float right_radius, float left_radius) const {
    const Record& r = it.r;
    const V2 half = half_of(r), centre = centre_of(r);
    const float soft = std::max(r.params[2], 0.5f), bw = r.params[0];
    const V4 fill = v4(r.fill), border = v4(r.border);
    return {_mm_set1_ps(half.x),
            _mm_set1_ps(centre.x),
            _mm_set1_ps(origin_.x),
            _mm_set1_ps(right_radius),
            _mm_set1_ps(left_radius),
            _mm_set1_ps(std::min(half.x, half.y)),
            _mm_set1_ps(qy),
            _mm_set1_ps(2.0f * soft),
            _mm_set1_ps(bw),
            _mm_setr_ps(fill.x, fill.y, fill.z, fill.w),
            _mm_setr_ps(border.x, border.y, border.z, border.w),
            bw > 0.0f};
  }

  // Whether rounded_row draws rounded record `it`.
  bool rounded_by_rows(const Item& it) const {
    return fast_ && it.kind == kind::ROUNDED && identity_ && it.clip_free && !(it.r.radii[0] < 0.0f) &&
           !(it.r.radii[1] < 0.0f) && !(it.r.radii[2] < 0.0f) && !(it.r.radii[3] < 0.0f);
  }

  // Between the corners, where a row's qy + radius is at most 0 and at most every edge pixel's
  // qx (see RoundedLanes), a pixel's distance is its qx less the radius whatever the row: the
  // colours of the columns just left and right of a card's solid middle are the same on all
  // those rows. They are worked out once, with qy at -infinity (which the lanes' maxps with qx
  // and with 0 turn into qx and +0, as any such row's), into the job's edge table.
  void edge_columns(Item& it, std::size_t index) {
    const Record& r = it.r;
    const PixelBox& wide = it.solid.wide;
    const std::uint32_t radius = std::bit_cast<std::uint32_t>(r.radii[0]);
    for (int c = 1; c < 4; ++c) {
      if (std::bit_cast<std::uint32_t>(r.radii[std::size_t(c)]) != radius) return;
    }
    if (!rounded_by_rows(it) || wide.empty() || !std::isfinite(r.radii[0])) return;
    const V2 half = half_of(r), centre = centre_of(r);
    const float m = std::min(half.x, half.y);
    const float rad = m < r.radii[0] ? m : r.radii[0];  // as the lanes' minps picks
    it.left0 = it.box.x0, it.left1 = std::min(wide.x0, it.box.x0 + EDGE_COLUMNS);
    it.right0 = std::max(wide.x1, it.box.x1 - EDGE_COLUMNS), it.right1 = it.box.x1;
    float limit = 0.0f;
    for (const auto& [from, to] : {std::pair{it.left0, it.left1}, std::pair{it.right0, it.right1}}) {
      for (int x = from; x < to; ++x) {
        const float qx = (std::fabs(((float(x) + 0.5f) + origin_.x) - centre.x) - half.x) + rad;
        if (!std::isfinite(qx)) return;
        limit = std::min(limit, qx);
      }
    }
    if (!std::isfinite(half.y)) return;
    it.edge_limit = limit;
    it.edges = std::ptrdiff_t(index * EDGE_FLOATS);
    float* out = edge_colours_.data() + it.edges;
    const RoundedLanes lanes = rounded_lanes(it, -INFINITY, r.radii[0], r.radii[0]);
    for (const auto& [from, to] : {std::pair{it.left0, it.left1}, std::pair{it.right0, it.right1}}) {
      for (int x = from; x < to; x += 4) {
        __m128 c[4];
        lanes.colours(x, c);
        for (int i = 0; i < std::min(4, to - x); ++i, out += 4) _mm_storeu_ps(out, c[i]);
      }
    }
  }

  // Columns of an edge table a side, and its floats an item.
  static constexpr int EDGE_COLUMNS = 4;
  static constexpr std::size_t EDGE_FLOATS = 2 * EDGE_COLUMNS * 4;

  // A rounded rectangle with circular corners along one row, its distances four pixels at a time
  // (or its edge columns' colours from the item's table).
  void rounded_row(const Item& it, const Tile& tile, int y, int x0, int x1) const {
    const Record& r = it.r;
    const V2 half = half_of(r), centre = centre_of(r);
    const bool fast = over();
    // p.y and its corner choice are the row's.
    const float py = (y + 0.5f + origin_.y) - centre.y;
    const float right_radius = py > 0.0f ? r.radii[2] : r.radii[1], left_radius = py > 0.0f ? r.radii[3] : r.radii[0];
    const float qy = std::fabs(py) - half.y;
    if (it.edges >= 0) {
      const float m = std::min(half.x, half.y);
      const float qyr = qy + (m < right_radius ? m : right_radius);
      const bool left = x0 >= it.left0 && x1 <= it.left1, right = x0 >= it.right0 && x1 <= it.right1;
      if (qyr <= it.edge_limit && (left || right)) {
        const float* colours = edge_colours_.data() + it.edges + 4 * (left ? x0 - it.left0 : it.left1 - it.left0 + x0 - it.right0);
        float* px = tile.at(x0, y);
        for (int x = x0; x < x1; ++x, px += 4, colours += 4) blend_unless_zero(px, _mm_loadu_ps(colours), fast);
        return;
      }
    }
    const RoundedLanes lanes = rounded_lanes(it, qy, right_radius, left_radius);
    __m128 c[4];
    auto shade = [&](int from, int to) __attribute__((always_inline)) {
      float* px = tile.at(from, y);
      for (int x = from; x < to; x += 4) {
        const int n = std::min(4, to - x);
        lanes.colours(x, c);
        for (int i = 0; i < n; ++i, px += 4) blend_unless_zero(px, c[i], fast);
      }
    };
    // Along the top and bottom rows, between the corners, every pixel's lanes come out alike:
    // one colour is blended there (see even_stretch).
    const RowSpan even = x1 - x0 >= EVEN_STRETCH_MIN ? even_stretch(it, y, x0, x1, right_radius, left_radius) : RowSpan{x1, x1};
    shade(x0, even.x0);
    if (even.x0 < even.x1) {
      lanes.colours(even.x0, c);
      if (_mm_movemask_ps(_mm_cmpeq_ps(c[0], _mm_setzero_ps())) != 15) {
        float* px = tile.at(even.x0, y);
        if (fast && wide_) {
          alignas(16) float c4[4];
          _mm_store_ps(c4, c[0]);
          blend_colour_span8(px, even.x1 - even.x0, c4);
        } else {
          for (int x = even.x0; x < even.x1; ++x, px += 4) blend_unless_zero(px, c[0], fast);
        }
      }
    }
    shade(even.x1, x1);
  }

  // Rows shorter than this are shaded pixel by pixel: the stretch costs a few of them to find.
  static constexpr int EVEN_STRETCH_MIN = 16;

  // The pixels of [x0, x1) on row y whose rounded_row lanes all give one colour, or an empty
  // stretch. With the row's two corner radii alike, the lanes differ only in
  // qx = (|px| - half.x) + radius; where qx <= 0 and qx < qy + radius (between the corners of a
  // row outside the straight sides' band: the top and bottom edges and borders) the distance
  // takes qy + radius and nothing of qx. qx only falls then rises along a row (each float
  // operation is monotonic), so holding both at the stretch's ends holds them throughout. The
  // ends come from the same sums in doubles, then are stepped in until the float ones agree.
  RowSpan even_stretch(const Item& it, int y, int x0, int x1, float right_radius, float left_radius) const {
    const Record& r = it.r;
    const V2 half = half_of(r), centre = centre_of(r);
    const float m = std::min(half.x, half.y);
    // As the lanes' minps(m, radius) picks.
    auto lane_min = [m](float radius) { return m < radius ? m : radius; };
    const float rad = lane_min(right_radius);
    if (std::bit_cast<std::uint32_t>(rad) != std::bit_cast<std::uint32_t>(lane_min(left_radius))) return {x1, x1};
    const float py = (y + 0.5f + origin_.y) - centre.y;
    const float qyr = (std::fabs(py) - half.y) + rad;
    auto even = [&](int x) {
      const float pxv = ((float(x) + 0.5f) + origin_.x) - centre.x;
      const float qx = (std::fabs(pxv) - half.x) + rad;
      return qx <= 0.0f && qx < qyr;
    };
    // |px| <= half.x - radius + min(0, qyr), roughly.
    const double reach = double(half.x) - double(rad) + std::min(0.0, double(qyr));
    const double mid = double(centre.x) - double(origin_.x) - 0.5;
    if (!(reach > 0.0) || !(std::fabs(mid) < 1e9) || !(reach < 1e9)) return {x1, x1};
    int a = int(std::max(double(x0), std::ceil(mid - reach)));
    int b = int(std::min(double(x1), std::floor(mid + reach) + 1.0));
    for (int step = 0; step < 3 && a < b && !even(a); ++step) ++a;
    for (int step = 0; step < 3 && a < b && !even(b - 1); ++step) --b;
    if (a >= b || !even(a) || !even(b - 1)) return {x1, x1};
    return {a, b};
  }
#endif

  // The drop shadow along one row, from the record's row table. Where the coverage is constant
  // (inside 6 sigma, or where every error function is saturated) one colour is blended; the
  // rest evaluates the row's error functions.
  void shadow_row(const Item& it, const Tile& tile, int y, int x0, int x1) const {
    ShadowRow scratch;
    const ShadowRow& row = shadow_row_table(it, y, scratch);
    const bool straight = row.straight;
    // Walk the row in pieces that lie wholly inside or outside each constant stretch; both
    // stretches are intervals, so outside them the next change is where one begins.
    for (int x = x0; x < x1;) {
      int end = x1;
      if (x >= row.inside0 && x < row.inside1) {
        end = std::min(end, row.inside1);
        shadow_flat_span(it, tile, y, x, end, SHADOW_INSIDE);
      } else if (x >= row.flat0 && x < row.flat1) {
        end = std::min(end, row.flat1);
        if (row.inside0 > x) end = std::min(end, row.inside0);
        shadow_flat_span(it, tile, y, x, end, row.flat);
      } else {
        if (row.inside0 > x && row.inside0 < row.inside1) end = std::min(end, row.inside0);
        if (row.flat0 > x && row.flat0 < row.flat1) end = std::min(end, row.flat0);
        if (straight) shadow_straight_span(it, tile, y, x, end);
        else shadow_erf_span(it, row, tile, y, x, end);
      }
      x = end;
    }
  }

  // The same row one pixel at a time with nothing shared: what shadow_row is held to in tests.
  void shadow_reference_row(const Item& it, const Tile& tile, int y, int x0, int x1) const {
    const Record& r = it.r;
    const V2 half = half_of(r), centre = centre_of(r);
    const float sigma = std::max(r.params[2], 0.01f);
    const float corner = std::min(std::fabs(r.radii[0]), std::min(half.x, half.y));
    const float py = y + 0.5f + origin_.y - centre.y;
    float* px = tile.at(x0, y);
    for (int x = x0; x < x1; ++x, px += 4) {
      const float cov = shadow_grouped(shadow_px(x, origin_.x - centre.x), py, half, sigma, corner);
      blend_shadow_pixel(it, px, x, y, v4(r.fill) * cov);
    }
  }

  // The shadow's colour at a coverage, blended as the per-pixel rule blends it.
  void shadow_flat_span(const Item& it, const Tile& tile, int y, int x0, int x1, float cov) const {
    const V4 c = v4(it.r.fill) * cov;
    float* px = tile.at(x0, y);
    if (it.clip_free && over()) {
#if UBER_SSE2
      if (wide_) {
        const float colour[4] = {c.x, c.y, c.z, c.w};
        return blend_colour_span8(px, x1 - x0, colour);
      }
#endif
      for (int x = x0; x < x1; ++x, px += 4) blend_over(px, c);
      return;
    }
    for (int x = x0; x < x1; ++x, px += 4) blend_shadow_pixel(it, px, x, y, c);
  }

  void blend_shadow_pixel(const Item& it, float* px, int x, int y, V4 c) const {
    if (!it.clip_free) c = c * clip_alpha(V2{x + 0.5f, y + 0.5f} + origin_, it.clip);
    blender_.apply(px, c.x, c.y, c.z, c.w);
  }

  // The row's error functions over [x0, x1), each group's term added to every pixel's sum in
  // turn (the rule's order). Where the row table says a function is saturated it is +-1
  // without evaluating it; groups whose curved half width is the record's straight one read
  // the column profile instead. SSE2 lanes do the scalar rule's operations in its order.
  void shadow_erf_span(const Item& it, const ShadowRow& row, const Tile& tile, int y, int x0, int x1) const {
    const float k = it.shape.k, shift = it.shape.shift;
    const bool straight = row.reads_profile;
    alignas(32) float cov[TILE_SPAN];
    float columns[TILE_SPAN + PROFILE_SLACK];
    for (int base = x0; base < x1; base += TILE_SPAN) {
      const int n = std::min(TILE_SPAN, x1 - base);
      const float* profile = straight ? shadow_profile(it, base, n, columns) : nullptr;  // from base
#if UBER_SSE2
      if (wide_) shadow_sums8(row, profile, it.profile_curved, k, shift, base, n, cov);
      else shadow_sums4(row, profile, it.profile_curved, k, shift, base, n, cov);
#else
      for (int i = 0; i < n; ++i) cov[i] = 0.0f;
      for (int g = 0; g < row.groups; ++g) {
        const float c = row.curved[g], w = row.weight[g];
        for (int i = 0; i < n; ++i) {
          const float pxx = shadow_px(base + i, shift);
          if (c == it.profile_curved) cov[i] += profile[i] * w;
          else cov[i] += (erf_approx((pxx + c) * k) - erf_approx((pxx - c) * k)) * w;
        }
      }
#endif
      shadow_blend_span(it, tile, y, base, n, cov);
    }
  }

  // The straight rows' sums over [x0, x1): the record's one table (see straight_row).
  void shadow_straight_span(const Item& it, const Tile& tile, int y, int x0, int x1) const {
    alignas(32) float scratch[TILE_SPAN + PROFILE_SLACK];
    for (int base = x0; base < x1; base += TILE_SPAN) {
      const int n = std::min(TILE_SPAN, x1 - base);
      shadow_blend_span(it, tile, y, base, n, straight_sums(it, base, n, scratch));
    }
  }

  // The shadow's colour at coverage cov[i] blended onto pixel base + i of row y, i < n.
  void shadow_blend_span(const Item& it, const Tile& tile, int y, int base, int n, const float* cov) const {
    const Record& r = it.r;
    const V4 fill = v4(r.fill);
    float* px = tile.at(base, y);
    if (it.clip_free && over()) {
#if UBER_SSE2
      if (wide_) return blend_shadow_span8(px, cov, n, r.fill.data());
      const __m128 fill4 = _mm_setr_ps(fill.x, fill.y, fill.z, fill.w);
      for (int i = 0; i < n; ++i, px += 4) blend_over(px, _mm_mul_ps(fill4, _mm_set1_ps(cov[i])));
#else
      for (int i = 0; i < n; ++i, px += 4) blend_over(px, fill * cov[i]);
#endif
      return;
    }
    for (int i = 0; i < n; ++i, px += 4) blend_shadow_pixel(it, px, base + i, y, fill * cov[i]);
  }

// ---- blending -----------------------------------------------------------------------------------
#if UBER_SSE2
  // A colour zero in every channel is skipped, as the per-pixel rule skips it; premultiplied-over
  // (`fast`) or the pipeline's blend otherwise.
  void blend_unless_zero(float* px, __m128 c, bool fast) const {
    if (_mm_movemask_ps(_mm_cmpeq_ps(c, _mm_setzero_ps())) == 15) return;
    if (fast) return blend_over(px, c);
    alignas(16) float v[4];
    _mm_store_ps(v, c);
    blender_.apply(px, v[0], v[1], v[2], v[3]);
  }
#endif

  // Premultiplied-over with every channel written, the blend nearly every record uses.
  bool over() const { return blender_.kind == BlendKind::Over && blender_.write_mask == 0xF; }
#if UBER_SSE2
  static void blend_over(float* px, __m128 c) {
    const __m128 k = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3)));
    _mm_storeu_ps(px, _mm_add_ps(c, _mm_mul_ps(_mm_loadu_ps(px), k)));
  }
#endif
  static void blend_over(float* px, V4 c) {
#if UBER_SSE2
    blend_over(px, _mm_setr_ps(c.x, c.y, c.z, c.w));
#else
    const float k = 1.0f - c.w;
    px[0] = c.x + px[0] * k, px[1] = c.y + px[1] * k, px[2] = c.z + px[2] * k, px[3] = c.w + px[3] * k;
#endif
  }

  static V4 v4(const render_record::Vec4& f) { return {f[0], f[1], f[2], f[3]}; }
  // ---- fragment stage: the colour of each record kind at a point --------------------------------
  static V2 half_of(const Record& r) { return {r.rect[2] / 2.0f, r.rect[3] / 2.0f}; }
  static V2 centre_of(const Record& r) { return V2{r.rect[0], r.rect[1]} + half_of(r); }
  static float dist(const Record& r, V2 p) { return sd_rounded(p - centre_of(r), half_of(r), v4(r.radii)); }

  V4 rounded(const Item& it, V2 p) const {
    const Record& r = it.r;
    float d = dist(r, p);
    float soft = std::max(r.params[2], 0.5f);
    float cov = clamp01(0.5f - d / (2.0f * soft));
    float bw = r.params[0];
    if (bw > 0.0f) {
      float inner = clamp01(0.5f - (d + bw) / (2.0f * soft));
      return v4(r.fill) * inner + v4(r.border) * (cov - inner);
    }
    return v4(r.fill) * cov;
  }

  V4 drop_shadow(const Item& it, V2 p) const {
    const Record& r = it.r;
    V2 half = half_of(r);
    float sigma = std::max(r.params[2], 0.01f);
    float corner = std::min(std::fabs(r.radii[0]), std::min(half.x, half.y));
    V4 col = v4(r.fill) * shadow(p - centre_of(r), half, sigma, corner);
    if (r.uv[2] > 0.0f) {
      V2 hh{r.uv[2] / 2.0f, r.uv[3] / 2.0f};
      V2 hc = V2{r.rect[0] + r.uv[0], r.rect[1] + r.uv[1]} + hh;
      float rw = r.radii[3];
      col = col * clamp01(0.5f + sd_rounded(p - hc, hh, {rw, rw, rw, rw}));
    }
    return col;
  }

  V4 glyph(const Item& it, V2 p, V2 screen) const {
    const Record& r = it.r;
    if (!atlas_) return {};
    float cov;
    if (r.uv[2] > 0.0f || it.rotated) {
      V2 position = it.rotated ? p : screen;
      V2 span = r.uv[2] > 0.0f ? V2{r.uv[2], r.uv[3]} : V2{r.rect[2], r.rect[3]};
      V2 local = (position - V2{r.rect[0], r.rect[1]}) * span / V2{r.rect[2], r.rect[3]} - V2{0.5f, 0.5f};
      V2 base{std::floor(local.x), std::floor(local.y)};
      V2 f = local - base;
      int tx = int(r.uv[0] + base.x), ty = int(r.uv[1] + base.y);
      float a = load_texel(*atlas_, tx, ty).r, b = load_texel(*atlas_, tx + 1, ty).r;
      float c = load_texel(*atlas_, tx, ty + 1).r, d = load_texel(*atlas_, tx + 1, ty + 1).r;
      float top = a + (b - a) * f.x, bottom = c + (d - c) * f.x;
      cov = top + (bottom - top) * f.y;
    } else {
      cov = load_texel(*atlas_, int(r.uv[0] + std::floor(screen.x - r.rect[0])),
                       int(r.uv[1] + std::floor(screen.y - r.rect[1])))
                .r;
    }
    float e = r.params[3];
    float k = e == 1.0f ? cov : std::pow(cov, e);
    return v4(r.fill) * k;
  }

  V4 inset_shadow(const Item& it, V2 p) const {
    const Record& r = it.r;
    V2 half = half_of(r);
    float cov = clamp01(0.5f - dist(r, p));
    if (cov <= 0.0f) return {};
    float spread = r.params[0];
    V2 ih = vmax(half - V2{spread, spread}, 0.0f);
    V2 q = p - centre_of(r) - V2{r.uv[0], r.uv[1]};
    float lit;
    if (r.params[2] < 0.3f) {
      auto shrink = [&](float v) {
        float s = v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
        return s * std::max(std::fabs(v) - spread, 0.0f);
      };
      lit = clamp01(0.5f - sd_rounded(q, ih, {shrink(r.radii[0]), shrink(r.radii[1]), shrink(r.radii[2]), shrink(r.radii[3])}));
    } else {
      lit = shadow(q, ih, r.params[2], std::max(std::min(std::fabs(r.radii[0]) - spread, std::min(ih.x, ih.y)), 0.0f));
    }
    return v4(r.fill) * (cov * (1.0f - clamp01(lit)));
  }

  V4 gradient(const Item& it, V2 p) const {
    const Record& r = it.r;
    float t = clamp01((p.y - r.rect[1]) / std::max(r.rect[3], 1.0f));
    float soft = std::max(r.params[2], 0.5f);
    float d = dist(r, p);
    float scov = clamp01(0.5f - d / (2.0f * soft));
    float bw = r.params[0];
    if (bw > 0.0f) {
      float inner = clamp01(0.5f - (d + bw) / (2.0f * soft));
      return v4(r.fill) * inner + mix(v4(r.border), v4(r.uv), t) * (scov - inner);
    }
    return mix(v4(r.fill), v4(r.uv), t) * scov;
  }

  V4 stroke(const Item& it, V2 screen) const {
    const Record& r = it.r;
    return v4(r.fill) * segment(screen, {r.radii[0], r.radii[1]}, {r.radii[2], r.radii[3]}, r.params[0], r.params[2] > 0.5f);
  }

  V4 tri(const Item& it, V2 screen) const {
    const Record& r = it.r;
    int aa = int(std::round(r.params[0]));
    return v4(r.fill) * triangle(screen, {r.radii[0], r.radii[1]}, {r.radii[2], r.radii[3]}, {r.uv[0], r.uv[1]}, aa);
  }

  V4 image(const Item& it, V2 p) const {
    const Record& r = it.r;
    if (!images_) return {};
    float d = dist(r, p);
    float edge = clamp01(0.5f - d);
    if (edge <= 0.0f) return {};
    V2 local = (p - V2{r.rect[0], r.rect[1]}) * V2{r.uv[2], r.uv[3]} / V2{r.rect[2], r.rect[3]} - V2{0.5f, 0.5f};
    V2 base{std::floor(local.x), std::floor(local.y)};
    V2 f = local - base;
    int lo_x = int(r.uv[0]), lo_y = int(r.uv[1]);
    int hi_x = int(r.uv[0] + r.uv[2]) - 1, hi_y = int(r.uv[1] + r.uv[3]) - 1;
    bool premul = r.params[2] > 0.5f;
    auto fetch = [&](int dx, int dy) {
      int x = std::clamp(lo_x + int(base.x) + dx, lo_x, std::max(hi_x, lo_x));
      int y = std::clamp(lo_y + int(base.y) + dy, lo_y, std::max(hi_y, lo_y));
      return image_texel(load_texel(*images_, x, y), premul, srgb_blend_);
    };
    V4 top = mix(fetch(0, 0), fetch(1, 0), f.x), bottom = mix(fetch(0, 1), fetch(1, 1), f.x);
    return mix(top, bottom, f.y) * (r.fill[3] * edge);
  }

  V4 composite(const Item& it, V2 screen) const {
    const Record& r = it.r;
    if (!images_) return {};
    V2 size{r.rect[2], r.rect[3]};
    V4 col;
    auto texel = [&](int x, int y) {
      Texel t = load_texel(*images_, x, y);
      return V4{t.r, t.g, t.b, t.a};
    };
    auto bilinear = [&](V2 at, int max_x, int max_y, bool transparent_outside) {
      V2 base{std::floor(at.x), std::floor(at.y)};
      V2 f = at - base;
      auto get = [&](int x, int y) {
        if (transparent_outside) {
          if (x < 0 || y < 0 || x > max_x || y > max_y) return V4{};
          return texel(x, y);
        }
        return texel(std::clamp(x, 0, max_x), std::clamp(y, 0, max_y));
      };
      int x = int(base.x), y = int(base.y);
      V4 top = mix(get(x, y), get(x + 1, y), f.x), bottom = mix(get(x, y + 1), get(x + 1, y + 1), f.x);
      return mix(top, bottom, f.y);
    };
    if (it.rotated) {
      V2 u = screen - it.pivot;
      V2 q = it.pivot + V2{it.cos_a * u.x + it.sin_a * u.y, it.cos_a * u.y - it.sin_a * u.x} - V2{r.rect[0], r.rect[1]};
      col = bilinear(q - V2{0.5f, 0.5f}, int(std::ceil(size.x)) - 1, int(std::ceil(size.y)) - 1, true);
    } else {
      V2 q = screen - V2{r.rect[0], r.rect[1]};
      if (q.x < 0.0f || q.y < 0.0f || q.x >= size.x || q.y >= size.y) return {};
      if (r.uv[2] > 0.0f) {
        col = bilinear(q * V2{r.uv[2], r.uv[3]} / size - V2{0.5f, 0.5f}, int(r.uv[2]) - 1, int(r.uv[3]) - 1, false);
      } else {
        col = texel(int(std::floor(q.x)), int(std::floor(q.y)));
      }
    }
    if (r.params[0] == 1.0f) col = {clamp01(col.x), clamp01(col.y), clamp01(col.z), clamp01(col.w)};
    return col * r.fill[3];
  }

  V4 dashed(const Item& it, V2 p, V2 screen) const {
    const Record& r = it.r;
    float soft = std::max(r.params[2], 0.5f);
    float bw = r.params[0];
    float d = dist(r, p);
    float ring = clamp01(0.5f - d / (2.0f * soft)) - clamp01(0.5f - (d + bw) / (2.0f * soft));
    if (ring <= 0.0f) return {};
    float t = clamp01((p.y - r.rect[1]) / std::max(r.rect[3], 1.0f));
    Arc arc = ring_arc(screen - V2{r.rect[0], r.rect[1]}, {r.rect[2], r.rect[3]}, v4(r.radii), bw);
    return mix(v4(r.fill), v4(r.border), t) * (ring * dash_cov(arc.s, arc.total, r.uv[0], r.uv[1], r.uv[2]));
  }

  V4 stop_segment(const Item& it, V2 p) const {
    const Record& r = it.r;
    float soft = std::max(r.params[2], 0.5f);
    float cov = clamp01(0.5f - dist(r, p) / (2.0f * soft));
    if (cov <= 0.0f) return {};
    float t0 = r.params[0], t1 = r.params[3];
    bool open0 = t0 >= 1.5f, open1 = t1 >= 1.5f;
    if (open0) t0 -= 2.0f;
    if (open1) t1 -= 2.0f;
    float t = r.uv[2] > 0.0f ? length((p - V2{r.rect[0], r.rect[1]} - V2{r.uv[0], r.uv[1]}) / V2{r.uv[2], r.uv[3]})
                             : 0.5f + dot(p - centre_of(r), V2{r.uv[0], r.uv[1]});
    if ((open0 && t < t0) || (open1 && t >= t1)) return {};
    float u = t1 <= t0 + 0.000001f ? (t >= t0 ? 1.0f : 0.0f) : clamp01((t - t0) / (t1 - t0));
    return mix(v4(r.fill), v4(r.border), u) * cov;
  }

  ItemPool& pool_;
  CurveCache& curve_cache_;
  Blender blender_;
  V2 viewport_, origin_, vp_origin_, scale_{1, 1};
  bool identity_ = true, srgb_blend_ = false;
  bool opaque_blend_ = false;  // an opaque colour replaces what is beneath
  bool clamp_output_ = false;  // the target is normalised: colour is clamped before blending
  TextureFormat target_format_ = TextureFormat::Rgba8Unorm;
  bool fast_ = true;           // whole-row fast paths and hidden pixels skipped (off for tests)
  bool wide_ = false;          // the eight-lane forms may run
  const TextureState* atlas_ = nullptr;
  const TextureState* images_ = nullptr;
  PixelBox target_;
  std::vector<Item> items_;
  std::vector<LinkNeeds> needs_;  // by item, what link takes of it
  // Shadow tables, written by the first tile to need a slot (see FillOnce).
  mutable std::vector<float> profiles_;
  mutable std::vector<ShadowRow> shadow_rows_;
  std::vector<float> edge_colours_;  // rounded records' edge columns, EDGE_FLOATS an item
  std::vector<std::shared_ptr<const Curve>> curves_;
  FillOnce filled_;
  std::span<const std::uint8_t> records_;
  std::uint32_t first_instance_ = 0;
  PixelBox scissor_;
};

// ---- the program --------------------------------------------------------------------------------
class UberProgram final : public Program {
 public:
  bool has_entry(std::string_view name) const override { return name == "vs" || name == "fs"; }
  std::unique_ptr<DrawJob> prepare(const DrawContext& ctx) const override {
    // Each instance is one four-vertex strip; other vertex counts draw nothing sensible.
    if (ctx.draw->vertex_count != 4 || ctx.draw->first_vertex != 0) return nullptr;
    return std::make_unique<UberJob>(ctx, pool_, curves_);
  }

 private:
  mutable ItemPool pool_;
  mutable CurveCache curves_;
};

}  // namespace

std::shared_ptr<const Program> make_program() { return std::make_shared<UberProgram>(); }

}  // namespace gpu::cpu::uber
