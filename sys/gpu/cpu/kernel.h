#pragma once
// What a shader kernel of the CPU back end implements. A kernel is the hand-ported C++ form of
// one WGSL module; it is chosen by the BLAKE3 digest of the module's source. A draw is split
// into items (a kernel's unit of coverage, usually one instance); the rasteriser bins items
// into tiles and shades each tile on a worker thread, in draw order.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "sys/gpu/gpu.h"

namespace gpu::cpu {

struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  PixelBox intersect(const PixelBox& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
  // The smallest box holding both; an empty box adds nothing.
  PixelBox united(const PixelBox& o) const {
    if (o.empty()) return *this;
    if (empty()) return o;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
  }
  bool operator==(const PixelBox&) const = default;
};

// A stretch [x0, x1) of one pixel row; empty when x0 >= x1.
struct RowSpan {
  int x0 = 0, x1 = 0;
};

// The stretches of [x0, x1) outside both holes, in order, into `out`; returns how many.
// Asked of every shaded row, so kept inline.
[[gnu::always_inline]] inline int outside(int x0, int x1, RowSpan a, RowSpan b, RowSpan out[3]) {
  a = {std::max(a.x0, x0), std::min(a.x1, x1)};
  b = {std::max(b.x0, x0), std::min(b.x1, x1)};
  const bool has_a = a.x0 < a.x1, has_b = b.x0 < b.x1;
  if (!has_a && !has_b) {
    out[0] = {x0, x1};
    return 1;
  }
  if (!has_a) a = b;
  else if (has_b && b.x0 < a.x0) std::swap(a, b);
  // a starts first; b is a second hole only where it lies clear of a.
  int count = 0;
  if (a.x0 > x0) out[count++] = {x0, a.x0};
  int x = a.x1;
  if (has_a && has_b) {
    if (b.x0 > x) out[count++] = {x, b.x0};
    x = std::max(x, b.x1);
  }
  if (x < x1) out[count++] = {x, x1};
  return count;
}

// A tile's pixels as its target stores them: rows of `pitch` bytes from `bytes`, pixel (x0, y0)
// first, `texel` bytes a pixel in `format` (the format the pass's view writes).
struct StoredPixels {
  std::uint8_t* bytes = nullptr;
  std::size_t pitch = 0;
  int x0 = 0, y0 = 0;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::uint32_t texel = 4;
  std::uint8_t* at(int x, int y) const { return bytes + std::ptrdiff_t(y - y0) * std::ptrdiff_t(pitch) + std::ptrdiff_t(x - x0) * texel; }
};

enum class BlendKind : std::uint8_t { Replace, Over, Add, General };

// Part of a texture's texels held outside it: rows of `pitch` bytes from `bytes`, texel (x0, y0)
// first, in the texture's format. A layer that only one straight read of the list takes is drawn
// into such a part just before that read, while it is still in the nearest caches, instead of
// being stored and read back.
// With `floats` the part holds four floats a texel as the layer's items drew them, not yet
// rounded to the texture's half floats: the reader rounds each texel as it reads it, which
// spares the part's store and the read's widening and keeps a third fewer bytes in cache.
struct HeldTexels {
  const TextureState* texture = nullptr;
  const std::uint8_t* bytes = nullptr;
  std::size_t pitch = 0;
  int x0 = 0, y0 = 0;
  bool floats = false;
};

// One tile of the pass's colour target as float RGBA (linear light for sRGB targets), as each
// item sees it: held in float while the pass runs and rounded between items to what the target
// keeps (tile_store.h's round_to_stored), or, with set_in_place_blending on, read in over the
// item's area from a tile kept as the target stores it and written back after the item
// (blends_in_place). Either way each item blends over the value a GPU would have stored.
struct Tile {
  PixelBox box;
  float* rgba = nullptr;
  int stride = 0;  // floats per row
  // Per row from box.y0, or null: a stretch that later items paint opaque whatever lies beneath,
  // so a kernel may leave it unshaded.
  const RowSpan* covered = nullptr;
  // While the pass keeps its tiles as the target stores them (tile_store.h's
  // blends_in_place), those pixels: a job that writes_opaque_bytes() fills its opaque
  // stretches there itself.
  const StoredPixels* stored = nullptr;
  // For the item being shaded, the texels of the texture it reads straight (DrawJob::shifted_read)
  // over the part this tile's area reads, standing in for the texture's own bytes; or null.
  const HeldTexels* held = nullptr;
  // For an item that rounds what it reads (DrawJob::rounds_what_it_reads), per row from box.y0,
  // the stretch that may hold pixels not yet rounded to what the target keeps: the rest holds
  // the target's values already, and rounding them again changes nothing. Null: any pixel may.
  const RowSpan* unrounded = nullptr;
  float* at(int x, int y) const { return rgba + (y - box.y0) * stride + (x - box.x0) * 4; }
};

struct Blender {
  BlendKind kind = BlendKind::Replace;
  BlendState state;
  std::uint32_t write_mask = 0xF;

  void apply(float* dst, float r, float g, float b, float a) const {
    float s[4] = {r, g, b, a};
    if (write_mask == 0xF) {
      switch (kind) {
        case BlendKind::Over: {
          float k = 1.0f - a;
          dst[0] = r + dst[0] * k;
          dst[1] = g + dst[1] * k;
          dst[2] = b + dst[2] * k;
          dst[3] = a + dst[3] * k;
          return;
        }
        case BlendKind::Replace:
          dst[0] = r, dst[1] = g, dst[2] = b, dst[3] = a;
          return;
        case BlendKind::Add:
          dst[0] += r, dst[1] += g, dst[2] += b, dst[3] += a;
          return;
        case BlendKind::General: break;
      }
    }
    float out[4];
    for (int c = 0; c < 4; ++c) {
      const auto& comp = c < 3 ? state.color : state.alpha;
      out[c] = kind == BlendKind::Replace ? s[c]
                                          : s[c] * factor(comp.src, a) + dst[c] * factor(comp.dst, a);
    }
    for (int c = 0; c < 4; ++c) {
      if (write_mask & (1u << c)) dst[c] = out[c];
    }
  }

  static float factor(BlendFactor f, float src_alpha) {
    switch (f) {
      case BlendFactor::Zero: return 0;
      case BlendFactor::One: return 1;
      case BlendFactor::SrcAlpha: return src_alpha;
      case BlendFactor::OneMinusSrcAlpha: return 1 - src_alpha;
    }
    return 0;
  }
};

// Everything a kernel sees of one draw.
struct DrawContext {
  const DrawCommand* draw = nullptr;
  std::uint32_t target_width = 0, target_height = 0;
  TextureFormat target_format = TextureFormat::Rgba8Unorm;
  Blender blender;
  PixelBox scissor;

  // The bytes of a bound uniform buffer (group, binding), from its offset; empty when unbound.
  std::span<const std::uint8_t> uniform(std::uint32_t group, std::uint32_t binding) const;
  // The texture bound at (group, binding), or null.
  const TextureState* texture(std::uint32_t group, std::uint32_t binding) const;
  // The bytes of vertex buffer `slot` from its bound offset.
  std::span<const std::uint8_t> vertices(std::uint32_t slot) const;
};

class DrawJob {
 public:
  virtual ~DrawJob() = default;
  virtual std::size_t count() const = 0;
  // Per-item set-up that bounds() and shade() rely on, done before binning: `set_up` runs over
  // ranges of items spread across the pool (an item's work must not touch another item's), then
  // `link` on one thread, for work that looks at several items. An item's bounds(), cost(),
  // opaque() and item_mark() hold once its range is set up (they are asked then, on the thread
  // that set it up); link adds only what shade() needs.
  virtual void set_up(std::size_t /*first*/, std::size_t /*last*/) {}
  virtual void link() {}
  // A rough cost per pixel of item `i` (1 for a plain fill), to start the dearest tiles first.
  virtual float cost(std::size_t) const { return 1.0f; }
  // Target pixels item `i` may touch (before the scissor); empty boxes are skipped.
  virtual PixelBox bounds(std::size_t i) const = 0;
  // Shades item `i` over `area` (inside the tile, its bounds and the scissor) and blends it.
  virtual void shade(std::size_t i, const Tile& tile, const PixelBox& area) const = 0;
  // Pixels item `i` sets to an opaque colour whatever lies beneath, as two boxes (a rounded
  // shape's middle rows and its middle columns); nothing earlier need be drawn there.
  struct Opaque {
    PixelBox wide, tall;
    // In a float tile, the opaque pixels hold what the target stores of them (their colour
    // rounded to its format), so a later draw over them reads them without rounding them first.
    bool stored_values = false;
    // Row y's stretch: wide's where the row crosses it, else tall's (empty if neither).
    RowSpan row(int y) const {
      if (!wide.empty() && y >= wide.y0 && y < wide.y1) return {wide.x0, wide.x1};
      if (!tall.empty() && y >= tall.y0 && y < tall.y1) return {tall.x0, tall.x1};
      return {};
    }
  };
  virtual Opaque opaque(std::size_t) const { return {}; }
  // Whether, given a tile with stored pixels (a pass blending in place), shade writes the pixels of
  // its opaque rows (Opaque::row of opaque(i) inside the area) straight into those bytes rather
  // than into the float tile, so the pass neither reads nor writes them there.
  virtual bool writes_opaque_bytes() const { return false; }
  // A mark (tile_marks.h) of everything besides what the whole draw shares that decides item
  // `i`'s pixels (0: unknown), or none where the kernel cannot tell: the draw's vertex bytes
  // stand in then.
  virtual std::optional<std::uint64_t> item_mark(std::size_t) const { return std::nullopt; }
  // Whether item marks include the textures their items sample, so that the draw's shared mark
  // leaves textures out and a changed texture redraws only the items that read it.
  virtual bool marks_samples() const { return false; }
  // Where item `i` reads one texture texel for pixel: texel (x + dx, y + dy) for its pixel (x, y),
  // each inside the texture, and no other texel of any texture (a layer composited on whole
  // pixels, unscaled and upright). Shaded with Tile::held for that texture, it reads the held
  // texels instead.
  struct ShiftedRead {
    const TextureState* texture = nullptr;
    int dx = 0, dy = 0;
  };
  virtual std::optional<ShiftedRead> shifted_read(std::size_t) const { return std::nullopt; }
  // Whether item i, drawn into a float tile of a `format` target, rounds each pixel it blends
  // over to what the target keeps as it reads it (tile_store.h's round_to_stored), so the pass
  // need not round its area first: one pass over the pixels instead of two.
  virtual bool rounds_what_it_reads(std::size_t, TextureFormat) const { return false; }
  // A box holding every texel of `t` any item of the draw may read, or none where the kernel
  // cannot tell (texture_versions.h: a copy's readers that stay inside what it wrote).
  virtual std::optional<PixelBox> reads_within(const TextureState&) const { return std::nullopt; }
  // A box holding every texel of `t` the draw's items may read while shading pixels of `area`
  // alone, or none where the kernel cannot tell: a pass whose target only this list reads draws
  // no more of it than its readers read.
  virtual std::optional<PixelBox> reads_for(const TextureState&, const PixelBox& /*area*/) const { return std::nullopt; }
};

class Program : public ShaderProgram {
 public:
  virtual bool has_entry(std::string_view name) const = 0;
  virtual std::unique_ptr<DrawJob> prepare(const DrawContext& context) const = 0;
};

// A module drawing one full-screen triangle ("vs") shaded by "fs" over the viewport; `Job` is made
// from each draw's context.
template <class Job>
class FullScreenProgram final : public Program {
 public:
  bool has_entry(std::string_view name) const override { return name == "vs" || name == "fs"; }
  std::unique_ptr<DrawJob> prepare(const DrawContext& ctx) const override {
    if (ctx.draw->vertex_count != 3) return nullptr;
    return std::make_unique<Job>(ctx);
  }
};

// The pixels of the draw's viewport inside its target.
inline PixelBox viewport_box(const DrawContext& ctx) {
  const auto& vp = ctx.draw->viewport;
  return PixelBox{int(vp.x), int(vp.y), int(vp.x + vp.width), int(vp.y + vp.height)}.intersect(
      {0, 0, int(ctx.target_width), int(ctx.target_height)});
}

// Whether the draw's colour replaces what lies beneath in every channel.
inline bool replaces(const DrawContext& ctx) { return ctx.blender.kind == BlendKind::Replace && ctx.blender.write_mask == 0xF; }

// The kernel whose WGSL source has this digest, or none.
std::shared_ptr<const Program> find_program(std::string_view digest);

// ---- texel access shared by kernels ---------------------------------------------------------------

float srgb_to_linear(std::uint8_t v);  // exact table of the sRGB decode
// Every 16-bit float by its bit pattern: float textures are read many times a pixel.
const float* half_table();

struct Texel {
  float r = 0, g = 0, b = 0, a = 0;
};

// textureLoad: the texel at (x, y) as the shader sees it through a view of `format` (sRGB
// formats decoded to linear).
inline Texel load_texel_as(const TextureState& t, TextureFormat format, int x, int y) {
  x = std::clamp(x, 0, int(t.width) - 1);
  y = std::clamp(y, 0, int(t.height) - 1);
  std::size_t i = std::size_t(y) * t.width + std::size_t(x);
  const std::uint8_t* p = t.texels();
  switch (format) {
    case TextureFormat::R8Unorm: return {p[i] / 255.0f, 0, 0, 1};
    case TextureFormat::Rg8Unorm: return {p[2 * i] / 255.0f, p[2 * i + 1] / 255.0f, 0, 1};
    case TextureFormat::Rgba8Unorm:
      return {p[4 * i] / 255.0f, p[4 * i + 1] / 255.0f, p[4 * i + 2] / 255.0f, p[4 * i + 3] / 255.0f};
    case TextureFormat::Bgra8Unorm:
      return {p[4 * i + 2] / 255.0f, p[4 * i + 1] / 255.0f, p[4 * i] / 255.0f, p[4 * i + 3] / 255.0f};
    case TextureFormat::Rgba8UnormSrgb:
      return {srgb_to_linear(p[4 * i]), srgb_to_linear(p[4 * i + 1]), srgb_to_linear(p[4 * i + 2]),
              p[4 * i + 3] / 255.0f};
    case TextureFormat::Bgra8UnormSrgb:
      return {srgb_to_linear(p[4 * i + 2]), srgb_to_linear(p[4 * i + 1]), srgb_to_linear(p[4 * i]),
              p[4 * i + 3] / 255.0f};
    case TextureFormat::Rgba16Float: {
      const auto* h = reinterpret_cast<const std::uint16_t*>(p) + 4 * i;
      const float* table = half_table();
      return {table[h[0]], table[h[1]], table[h[2]], table[h[3]]};
    }
    case TextureFormat::Rgba32Float: {
      float f[4];
      std::memcpy(f, p + 16 * i, sizeof f);
      return {f[0], f[1], f[2], f[3]};
    }
    case TextureFormat::R16Float: return {half_table()[reinterpret_cast<const std::uint16_t*>(p)[i]], 0, 0, 1};
    default: return {};
  }
}

// textureLoad through the texture's own view.
inline Texel load_texel(const TextureState& t, int x, int y) { return load_texel_as(t, t.format, x, y); }

// A filtering sampler's read at (px, py) in texels (texel centres at half-integers) from the
// texels `load(x, y)` gives, clamped to the edge as it clamps them.
template <class Load>
inline Texel sample_linear_from(const Load& load, float px, float py) {
  const float ax = px - 0.5f, ay = py - 0.5f;
  const float bx = std::floor(ax), by = std::floor(ay);
  const float fx = ax - bx, fy = ay - by;
  const int x = int(bx), y = int(by);
  const Texel a = load(x, y), b = load(x + 1, y);
  const Texel c = load(x, y + 1), d = load(x + 1, y + 1);
  auto lerp = [](float p, float q, float k) { return p + (q - p) * k; };
  auto row = [&](const Texel& l, const Texel& r) {
    return Texel{lerp(l.r, r.r, fx), lerp(l.g, r.g, fx), lerp(l.b, r.b, fx), lerp(l.a, r.a, fx)};
  };
  const Texel top = row(a, b), bottom = row(c, d);
  return {lerp(top.r, bottom.r, fy), lerp(top.g, bottom.g, fy), lerp(top.b, bottom.b, fy), lerp(top.a, bottom.a, fy)};
}

// The filtering sampler's read through the texture's own view, clamped to its edge.
inline Texel sample_linear(const TextureState& t, float px, float py) {
  return sample_linear_from([&](int x, int y) { return load_texel(t, x, y); }, px, py);
}

}  // namespace gpu::cpu
