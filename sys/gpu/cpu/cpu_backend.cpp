#include "sys/gpu/cpu/cpu_backend.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <immintrin.h>

#include "sys/gpu/cpu/compute.h"
#include "sys/gpu/cpu/chain_order.h"
#include "sys/gpu/cpu/follow_order.h"
#include "sys/gpu/cpu/kernel.h"
#include "sys/gpu/cpu/key_sort.h"
#include "sys/gpu/cpu/kernels/shadow_sums.h"
#include "sys/gpu/cpu/kernels/solid_span.h"
#include "sys/gpu/cpu/pass_wave.h"
#include "sys/gpu/cpu/texture_versions.h"
#include "sys/gpu/cpu/thread_pool.h"
#include "sys/gpu/cpu/tile_store.h"
#include "sys/gpu/cpu/tile_marks.h"
#include "sys/gpu/cpu/tile_shape.h"

namespace gpu::cpu {


const float* half_table() {
  static const std::vector<float> table = [] {
    std::vector<float> t(65536);
    for (std::uint32_t i = 0; i < t.size(); ++i) t[i] = half_to_float(std::uint16_t(i));
    return t;
  }();
  return table.data();
}

namespace {
std::atomic<bool> per_pixel_reference_on{false}, wide_simd_on{true}, widest_simd_on{true}, damage_redraws_on{true},
    pass_waves_on{true}, waves_in_one_loop_on{true};
// A benchmark's child process starts blending in place when its parent asks it to (the variable
// set to anything but "0").
bool stored_tiles_asked() {
  const char* v = std::getenv("VORN_CPU_STORED_TILES");
  return v && std::string_view(v) != "0";
}
std::atomic<bool> in_place_blending_on{stored_tiles_asked()};
std::atomic<bool> held_layers_on{true};
std::atomic<std::uint64_t> held_layer_count{0};
}  // namespace

void set_held_layers(bool on) { held_layers_on = on; }
bool held_layers() { return held_layers_on; }
std::uint64_t layers_held() { return held_layer_count.load(std::memory_order_relaxed); }

void set_waves_in_one_loop(bool on) { waves_in_one_loop_on = on; }
bool waves_in_one_loop() { return waves_in_one_loop_on; }

void set_in_place_blending(bool on) { in_place_blending_on = on; }
bool in_place_blending() { return in_place_blending_on; }

void set_pass_waves(bool on) { pass_waves_on = on; }
bool pass_waves() { return pass_waves_on; }

void set_damage_redraws(bool on) { damage_redraws_on = on; }
bool damage_redraws() { return damage_redraws_on; }

void set_per_pixel_reference(bool on) { per_pixel_reference_on = on; }
bool per_pixel_reference() { return per_pixel_reference_on; }
void set_wide_simd(bool on) { wide_simd_on = on; }
bool wide_simd() { return wide_simd_on; }
void set_widest_simd(bool on) { widest_simd_on = on; }
bool widest_simd() { return widest_simd_on && wide_simd_on; }

}  // namespace gpu::cpu

namespace gpu {

float half_to_float(std::uint16_t h) {
  std::uint32_t sign = std::uint32_t(h & 0x8000) << 16;
  std::uint32_t exp = (h >> 10) & 0x1F, man = h & 0x3FF;
  std::uint32_t bits;
  if (exp == 0) {
    if (man == 0) {
      bits = sign;
    } else {
      float f = std::ldexp(float(man), -24);
      std::memcpy(&bits, &f, 4);
      bits |= sign;
    }
  } else if (exp == 31) {
    bits = sign | 0x7F800000 | (man << 13);
  } else {
    bits = sign | ((exp + 112) << 23) | (man << 13);
  }
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

std::uint16_t float_to_half(float f) {
  std::uint32_t x;
  std::memcpy(&x, &f, 4);
  std::uint16_t sign = std::uint16_t((x >> 16) & 0x8000);
  std::uint32_t exp = (x >> 23) & 0xFF, man = x & 0x7FFFFF;
  if (exp == 0xFF) return sign | 0x7C00 | (man ? 0x200 : 0);
  int e = int(exp) - 127 + 15;
  if (e >= 31) return sign | 0x7C00;
  if (e <= 0) {
    if (e < -10) return sign;
    man |= 0x800000;
    int shift = 14 - e;
    std::uint32_t half = man >> shift, rest = man & ((1u << shift) - 1), mid = 1u << (shift - 1);
    if (rest > mid || (rest == mid && (half & 1))) ++half;
    return sign | std::uint16_t(half);
  }
  std::uint32_t half = (std::uint32_t(e) << 10) | (man >> 13), rest = man & 0x1FFF;
  if (rest > 0x1000 || (rest == 0x1000 && (half & 1))) ++half;  // may carry into the exponent
  return sign | std::uint16_t(half);
}

}  // namespace gpu

namespace gpu::cpu {

// ---- draw context ------------------------------------------------------------------------------------

namespace {
// The bytes of the buffer bound at (group, binding), from its offset; empty when unbound.
std::span<std::uint8_t> bound_bytes(const std::array<BindGroup, 4>& groups,
                                    const std::array<std::vector<std::uint32_t>, 4>& dynamic_offsets,
                                    std::uint32_t group, std::uint32_t binding) {
  if (group >= groups.size() || !groups[group]) return {};
  const auto* r = groups[group]->find(binding);
  const auto* b = r ? std::get_if<BufferBinding>(r) : nullptr;
  if (!b || !b->buffer) return {};
  // A dynamic buffer moves by the offset given for it: the dynamic entries count in binding order.
  std::uint64_t moved = 0;
  std::size_t nth = 0;
  bool dynamic = false;
  for (const auto& e : groups[group]->layout->entries) {
    if (!e.dynamic) continue;
    if (e.binding == binding) dynamic = true;
    else if (e.binding < binding) ++nth;
  }
  const auto& offsets = dynamic_offsets[group];
  if (dynamic && nth < offsets.size()) moved = offsets[nth];
  auto& bytes = b->buffer.state().bytes;
  std::uint64_t offset = std::min<std::uint64_t>(b->offset + moved, bytes.size());
  std::uint64_t size = std::min<std::uint64_t>(b->size.value_or(bytes.size() - offset), bytes.size() - offset);
  return std::span(bytes).subspan(offset, size);
}

std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  std::uint32_t v = 0;
  for (int b = 0; b < 4; ++b) v |= std::uint32_t(bytes[at + b]) << (8 * b);
  return v;
}
}  // namespace

std::span<const std::uint8_t> DrawContext::uniform(std::uint32_t group, std::uint32_t binding) const {
  return bound_bytes(draw->groups, draw->dynamic_offsets, group, binding);
}

namespace {
// The kernels expand each primitive from consecutive vertex indices, so an indexed draw runs when
// its indices (each plus the base vertex) count up by one: it is then the plain draw from the
// first of them.
std::optional<std::uint32_t> index_run(const DrawCommand& d) {
  const auto& bytes = d.index.buffer.state().bytes;
  const std::uint64_t size = d.index.format == IndexFormat::Uint16 ? 2 : 4;
  std::int64_t first = 0;
  for (std::uint32_t i = 0; i < d.vertex_count; ++i) {
    const std::uint64_t at = d.index.offset + (std::uint64_t(d.first_index) + i) * size;
    if (at + size > bytes.size()) return std::nullopt;
    const std::uint32_t index = size == 2 ? std::uint32_t(bytes[at] | bytes[at + 1] << 8) : read_u32(bytes, at);
    const std::int64_t vertex = std::int64_t(index) + d.base_vertex;
    if (i == 0) first = vertex;
    if (vertex < 0 || vertex > std::int64_t(UINT32_MAX) || vertex != first + i) return std::nullopt;
  }
  return std::uint32_t(first);
}
}  // namespace

const TextureState* DrawContext::texture(std::uint32_t group, std::uint32_t binding) const {
  if (group >= draw->groups.size() || !draw->groups[group]) return nullptr;
  const auto* r = draw->groups[group]->find(binding);
  const auto* v = r ? std::get_if<TextureView>(r) : nullptr;
  return v && *v ? &v->texture().state() : nullptr;
}

std::span<const std::uint8_t> DrawContext::vertices(std::uint32_t slot) const {
  const auto& vb = draw->vertex_buffers[slot];
  if (!vb.buffer) return {};
  const auto& bytes = vb.buffer.state().bytes;
  return std::span(bytes).subspan(std::min<std::uint64_t>(vb.offset, bytes.size()));
}

// ---- the back end --------------------------------------------------------------------------------------

namespace {

constexpr int INLINE_TILES = 2;  // tiles' worth of plain fills a pass draws on its own thread

Blender make_blender(const ColorTargetState& target) {
  Blender b;
  b.write_mask = target.write_mask;
  if (!target.blend) {
    b.kind = BlendKind::Replace;
  } else {
    b.state = *target.blend;
    if (b.state == BlendState::premultiplied_over()) b.kind = BlendKind::Over;
    else if (b.state == BlendState::additive()) b.kind = BlendKind::Add;
    else b.kind = BlendKind::General;
  }
  return b;
}

// n pixels of one colour into a float tile row.
void fill_row(float* p, int n, const float colour[4]) {
  if (uber::shadow_sums8_available()) return uber::fill_span8(p, n, colour);
  const __m128 c = _mm_loadu_ps(colour);
  for (int i = 0; i < n; ++i, p += 4) _mm_storeu_ps(p, c);
}

void load_tile(const TextureState& t, TextureFormat format, const PixelBox& box, float* out, int stride) {
  // Whole rows a register at a time where the processor has the lanes, with load_texel_as's
  // values: a pass that loads (each part of a frame split around a backdrop blur) read its
  // tiles a texel a call.
  if (!per_pixel_reference() && blends_in_place(format)) {
    const StoredPixels texels{const_cast<std::uint8_t*>(t.texels()), std::size_t(t.width) * t.texel_size(), 0, 0, format,
                              t.texel_size()};
    for (int y = box.y0; y < box.y1; ++y) load_span(texels, box.x0, y, box.x1 - box.x0, out + (y - box.y0) * stride);
    return;
  }
  for (int y = box.y0; y < box.y1; ++y) {
    float* row = out + (y - box.y0) * stride;
    for (int x = box.x0; x < box.x1; ++x) {
      Texel v = load_texel_as(t, format, x, y);
      float* p = row + (x - box.x0) * 4;
      p[0] = v.r, p[1] = v.g, p[2] = v.b, p[3] = v.a;
    }
  }
}

class CpuBackend final : public Backend {
 public:
  explicit CpuBackend(unsigned threads) : pool_(threads) {}

  AdapterInfo info() const override {
    AdapterInfo info;
    info.name = "CPU rasteriser (" + std::to_string(pool_.size()) + " threads)";
    info.backend = "cpu";
    info.kind = BackendKind::Cpu;
    info.integrated = true;
    info.device_type = DeviceType::Cpu;
    return info;
  }

  std::uint32_t features() const override { return Feature::TIMESTAMP_QUERY | Feature::IMMEDIATES; }
  // The in-memory surface takes premultiplied pixels as they are.
  std::vector<CompositeAlphaMode> alpha_modes() const override {
    return {CompositeAlphaMode::Opaque, CompositeAlphaMode::PreMultiplied};
  }

  // Immediate data reaches kernels with the draw or dispatch.
  Limits limits() const override {
    Limits l;
    l.max_immediate_size = 4096;
    return l;
  }

  std::variant<std::shared_ptr<const ShaderProgram>, std::string> compile(std::string_view, std::string_view,
                                                                         std::string_view digest) override {
    if (auto program = find_program(digest)) return std::shared_ptr<const ShaderProgram>(program);
    if (auto kernel = find_compute_kernel(digest)) return std::make_shared<const ComputeProgram>(std::move(kernel));
    return "no kernel for the module's source (digest " + std::string(digest) + ")";
  }

  std::optional<std::string> check_compute_pipeline(const ComputePipelineDescriptor& desc) override {
    auto* program = dynamic_cast<const ComputeProgram*>(desc.module->program.get());
    if (!program || !program->kernel().has_entry(desc.entry)) return "no compute entry \"" + desc.entry + "\"";
    return std::nullopt;
  }

  std::optional<std::string> check_list(const CommandList& list) override {
    for (const auto& command : list.commands) {
      const auto* pass = std::get_if<RenderPassCommand>(&command);
      if (!pass) continue;
      for (const auto& draw : pass->draws) {
        if (draw.indexed && !index_run(draw)) {
          return "draw_indexed in \"" + pass->desc.label + "\": the CPU back end draws only indices that count up by one";
        }
      }
    }
    return std::nullopt;
  }

  std::optional<std::string> check_pipeline(const RenderPipelineDescriptor& desc) override {
    auto* vs = dynamic_cast<const Program*>(desc.vertex_module->program.get());
    auto* fs = dynamic_cast<const Program*>(desc.fragment_module->program.get());
    if (!vs || !vs->has_entry(desc.vertex_entry)) return "no vertex entry \"" + desc.vertex_entry + "\"";
    if (!fs || !fs->has_entry(desc.fragment_entry)) return "no fragment entry \"" + desc.fragment_entry + "\"";
    if (vs != fs) return "vertex and fragment stages must come from one module";
    return std::nullopt;
  }

  // The render passes between two other commands are sorted into waves (pass_wave.h), and the
  // passes of a wave that do not depend on each other (layer targets and their blurs, mostly) are
  // drawn together: their tiles go to the pool as one loop, so small passes keep every thread busy.
  void execute(const CommandList& list) override {
    std::lock_guard lock(pass_mutex_);  // one list at a time uses the scratch below
    // A list like the one before, which kept the pool busy, wakes the workers now: they are awake
    // by the first loop, after this thread has sorted and planned the passes.
    const bool wake_early = many_tiles_;
    if (wake_early) pool_.keep_awake();
    many_tiles_ = false;
    segment_ = 0;
    count_list_uses(list);
    pooled_until_ = 0;
    for (std::size_t c = 0; c < list.commands.size(); ++c) {
      if (takes_pool(list.commands[c])) pooled_until_ = c + 1;
    }
    for (std::size_t c = 0; c < list.commands.size(); ++c) {
      const auto& command = list.commands[c];
      if (const auto* pass = std::get_if<RenderPassCommand>(&command)) {
        steps_.push_back({pass, nullptr});
        if (!pass_waves()) run_waves(c + 1);
        continue;
      }
      // A copy between textures waits in the waves for the tiles it reads.
      if (const auto* copy = std::get_if<TextureToTextureCopy>(&command); copy && pass_waves() && copies_in_waves(*copy)) {
        steps_.push_back({nullptr, copy});
        continue;
      }
      run_waves(c);
      last_loop_ = c + 1 >= pooled_until_;
      std::visit([this](const auto& c) { run(c); }, command);
    }
    run_waves(list.commands.size());
    if (wake_early) pool_.let_sleep();
    versions_.end_list();
  }

 private:
  // An item of a pass's jobs, in the pass's items where its job's items start (job_first) plus
  // its index; one whose box the scissor leaves empty keeps its place and is binned nowhere.
  struct Item {
    const DrawJob* job;
    std::uint32_t draw;  // the job's place in the pass's jobs
    float cost;          // the job's cost per pixel of it
    std::size_t index;
    PixelBox box;
    std::uint64_t mark;  // 0: unknown
    // What the item paints opaque, asked of its job once: every tile it reaches asks again, and
    // the job's records are far from the cache by then.
    DrawJob::Opaque opaque;
    bool rounds_itself = false;  // DrawJob::rounds_what_it_reads, asked once as well
  };

  // What later items of a tile's bin paint opaque, row by row, gathered from the last item back:
  // item j (counted from the first drawn) is shaded with the stretches the items after it cover.
  struct CoverRows {
    std::vector<RowSpan> rows;  // a tile's rows per set of stretches
    std::vector<std::ptrdiff_t> from;  // by item, where its set starts in `rows` (-1: none)

    void gather(const std::vector<Item>& items, const std::vector<std::uint32_t>& bin, std::size_t first, const PixelBox& box) {
      const int height = box.y1 - box.y0;
      rows.clear();
      from.assign(bin.size() - first, -1);
      std::ptrdiff_t current = -1;
      for (std::size_t j = bin.size(); j-- > first + 1;) {
        const auto& item = items[bin[j]];
        const auto& opaque = item.opaque;
        const PixelBox wide = opaque.wide.intersect(item.box).intersect(box);
        const PixelBox tall = opaque.tall.intersect(item.box).intersect(box);
        if (!wide.empty() || !tall.empty()) {
          const std::size_t at = rows.size();
          rows.resize(at + std::size_t(height));
          if (current >= 0) std::copy_n(rows.begin() + current, height, rows.begin() + std::ptrdiff_t(at));
          for (const PixelBox& cover : {wide, tall}) {
            if (cover.empty()) continue;
            for (int y = cover.y0; y < cover.y1; ++y) widen(rows[at + std::size_t(y - box.y0)], cover.x0, cover.x1);
          }
          current = std::ptrdiff_t(at);
        }
        from[j - 1 - first] = current;
      }
    }
    // Per row from the tile's top, or null.
    const RowSpan* of(std::size_t j) const { return from[j] >= 0 ? rows.data() + from[j] : nullptr; }
  };

  // Per row of a tile, the stretch holding pixels items drew that are not yet rounded to what
  // the target keeps (one stretch a row, so it may also hold pixels that are: rounding those
  // again changes nothing).
  struct UnroundedRows {
    // A row holding no such stretch: any stretch's union with it is that stretch.
    static constexpr RowSpan NONE{INT_MAX, INT_MIN};
    PixelBox box;
    std::array<RowSpan, TILE_HEIGHT> rows;
    int y0 = 0, y1 = 0;  // the rows that may hold a stretch (none after a background)
    RoundRow round = nullptr;  // the target format's row form
    void reset(const PixelBox& tile, TextureFormat format) {
      box = tile;
      rows.fill(NONE);
      y0 = y1 = tile.y0;
      round = round_row_of(format);
    }
    // Before an item draws over `area`: rounds what it may read, its part of each row's stretch
    // but for what later items paint opaque (the tile's covered rows) and what the item itself
    // paints opaque whatever lies beneath.
    void round_reads(const Tile& tile, const DrawJob::Opaque& opaque, const PixelBox& area) {
      const DrawJob::Opaque own{opaque.wide.intersect(area), opaque.tall.intersect(area)};
      RowSpan pieces[3];
      for (int y = std::max(area.y0, y0), end = std::min(area.y1, y1); y < end; ++y) {
        RowSpan& row = rows[std::size_t(y - box.y0)];
        const int x0 = std::max(row.x0, area.x0), x1 = std::min(row.x1, area.x1);
        if (x0 >= x1) continue;
        const RowSpan later = tile.covered ? tile.covered[y - box.y0] : RowSpan{};
        const int count = outside(x0, x1, later, own.row(y), pieces);
        for (int k = 0; k < count; ++k) round(tile.at(pieces[k].x0, y), pieces[k].x1 - pieces[k].x0);
        if (x0 == row.x0 && x1 == row.x1) row = NONE;
      }
    }
    // Once an item has drawn over `area`: marks what it drew as not yet rounded, less what it
    // paints opaque in the values the target stores: a background or a card's middle is then
    // never rounded again by the shadows and glyphs drawn over it. (Opaque pixels it left to
    // later items are painted by them before anything reads them.) A row keeps one stretch, so a
    // hole in its middle stays. An item that rounds what it reads reads these marks as they
    // stood before it.
    void mark_drawn(const PixelBox& area, const DrawJob::Opaque& opaque) {
      RowSpan* const first = rows.data() + (area.y0 - box.y0);
      const int height = area.y1 - area.y0;
      bool any = true;
      if (!opaque.stored_values) {
        for (int i = 0; i < height; ++i) first[i] = {std::min(first[i].x0, area.x0), std::max(first[i].x1, area.x1)};
      } else {
        any = false;
        // The painted stretch changes only where the opaque boxes' rows begin or end.
        for (int y = area.y0; y < area.y1;) {
          const RowSpan painted = opaque.row(y);
          int end = area.y1;
          for (const PixelBox* b : {&opaque.wide, &opaque.tall}) {
            if (b->empty()) continue;
            if (b->y0 > y) end = std::min(end, b->y0);
            if (b->y1 > y) end = std::min(end, b->y1);
          }
          const RowSpan drawn = trimmed({area.x0, area.x1}, painted);
          const bool draws = drawn.x0 < drawn.x1;
          any = any || draws;
          for (; y < end; ++y) {
            RowSpan& row = first[y - area.y0];
            row = trimmed(row, painted);
            if (row.x0 >= row.x1) row = NONE;
            if (draws) row = {std::min(row.x0, drawn.x0), std::max(row.x1, drawn.x1)};
          }
        }
      }
      if (!any) return;
      if (y0 == y1) y0 = area.y0, y1 = area.y1;
      else y0 = std::min(y0, area.y0), y1 = std::max(y1, area.y1);
    }
    // `span` less `hole` where that leaves one stretch (or none); else `span` itself.
    static RowSpan trimmed(RowSpan span, RowSpan hole) {
      if (hole.x0 >= hole.x1 || hole.x1 <= span.x0 || hole.x0 >= span.x1) return span;
      if (hole.x0 <= span.x0) return hole.x1 >= span.x1 ? RowSpan{} : RowSpan{hole.x1, span.x1};
      if (hole.x1 >= span.x1) return {span.x0, hole.x0};
      return span;
    }
  };

  // One render pass binned and ready to draw tile by tile, or a copy between textures drawn in
  // bands of rows (`copy`; its tiles are the bands).
  struct PassWork {
    const TextureToTextureCopy* copy = nullptr;
    TextureState* target = nullptr;
    TextureFormat format = TextureFormat::Rgba8Unorm;
    int width = 0, height = 0, tiles_x = 0;
    bool clear = false, direct_clear = false, zero_texel = true;
    bool in_place = false;  // tile_store.h's blends_in_place
    // Where the target may hold anything but zero before the pass: a clear to zero writes only there.
    PixelBox was{};
    float clear_colour[4] = {};
    std::size_t texel = 0;
    std::array<std::uint8_t, TILE_WIDTH * 16> clear_row{};
    std::vector<std::unique_ptr<DrawJob>> jobs;
    std::deque<DrawCommand> resolved;  // indexed draws as plain ones, which the jobs point into
    std::vector<const DrawCommand*> job_draws;  // by job, its draw
    // By job, what gather reads besides the job: its draw's context, the mark its items share
    // (0: none) and the place of its first item in `items`.
    std::vector<DrawContext> job_contexts;
    std::vector<std::uint64_t> job_marks;
    std::vector<std::size_t> job_first;
    bool marking = false;  // whether the pass keeps its target's tile marks
    std::atomic<std::uint32_t> ranges_left{0};   // ranges of its items still to set up (plan_passes)
    std::vector<Item> items;
    std::vector<std::vector<std::uint32_t>> bins;
    bool binned = false;  // whether set_up binned the items as they were gathered (plan_pass)
    PixelBox items_box{};  // the items' boxes binned so far, united
    // By tile, the jobs its items come from, bit k for job k, while the pass has at most 64 jobs
    // (empty otherwise): what a tile waits for follows from its jobs, not from every item.
    std::vector<std::uint64_t> tile_jobs;
    std::vector<float> tile_cost;
    std::vector<std::uint32_t> active;  // the tiles to draw, dearest first
    // The keys of the last sort of `active` by bytes (dearest_first), before and after: a frame
    // drawn again alike sorts its thousand tiles as the one before, in a compare and a copy.
    std::vector<std::uint64_t> keys_before_sort, sorted_keys;
    std::vector<std::uint64_t> next_marks;  // each tile's mark after the pass, while it is planned
    // The textures each job's draw samples, and all of them.
    std::vector<std::vector<const TextureState*>> draw_samples;
    std::vector<const TextureState*> sampled;
    std::vector<std::uint32_t> whole_waits;  // passes every tile waits for (tile_waits)
    std::atomic<std::uint32_t> left{0};      // tiles (or bands) still to draw
    // By tile, its bands still to draw, while a loop whose tasks wait for single tiles runs.
    std::unique_ptr<std::atomic<std::uint32_t>[]> tile_left;
    std::size_t tile_left_size = 0;
    std::int32_t last_task = -1;             // the place of its last tile in the loop, -1: none
    // Drawn part by part by the tiles of the one pass that reads it, never stored (hold_layers).
    bool held = false;
    bool tracked = false;  // whether maybe_set_ follows its target
    PixelBox was_before{};  // where the target may hold anything but zero before the pass
    // By item, the held pass whose texels it reads, drawn just before it; empty when none.
    std::vector<const PassWork*> held_from;
    // By tile (or band), whether the loop draws it, while the loop's waits are worked out: a
    // wait for a tile the pass does not draw would end at once.
    std::vector<std::uint8_t> draws_tile;
  };
  // A single tile (or a copy's band) of a pass that a task waits for.
  using TileWait = TileRef;
  // Rows [first_row, last_row) of a tile, once the passes waits_[waits_at, waits_at + waits)
  // and the tiles tile_waits_[tile_waits_at, tile_waits_at + tile_waits) are drawn.
  struct Task {
    std::uint32_t pass, tile;
    std::uint16_t first_row = 0, last_row = TILE_HEIGHT;
    std::uint32_t waits_at = 0, waits = 0;
    std::uint32_t tile_waits_at = 0, tile_waits = 0;
    std::int32_t ready_after = -1;  // the last task of those it waits for, -1: none
    bool operator==(const Task&) const = default;
  };
  // What a loop's order is worked out from (same_order_inputs).
  struct OrderInputs {
    bool inline_draw = false, by_tile = false;
    std::vector<std::uint32_t> wave_starts;
    std::vector<std::size_t> pending_starts;
    std::vector<std::uint32_t> pass_kinds, costs, waits;
    std::vector<Task> pending;
    std::vector<TileWait> tile_waits;
  };

  void run(const BufferCopy& c) {
    std::memcpy(c.dst.state().bytes.data() + c.dst_offset, c.src.state().bytes.data() + c.src_offset, c.size);
  }

  void run(const BufferClear& c) { std::memset(c.buffer.state().bytes.data() + c.offset, 0, c.size); }

  // Dispatches run one after another on this thread, each over its whole grid.
  void run(const ComputePassCommand& pass) {
    const auto& timestamps = pass.desc.timestamps;
    stamp(timestamps, timestamps ? timestamps->beginning : std::nullopt);
    for (const auto& d : pass.dispatches) {
      std::array<std::uint32_t, 3> groups = d.workgroups;
      if (d.indirect) {
        const auto& bytes = d.indirect.state().bytes;
        for (int i = 0; i < 3; ++i) groups[i] = read_u32(bytes, d.indirect_offset + 4 * i);
      }
      if (groups[0] == 0 || groups[1] == 0 || groups[2] == 0) continue;
      const auto& desc = d.pipeline->desc;
      const auto& kernel = static_cast<const ComputeProgram*>(desc.module->program.get())->kernel();
      ComputeDispatch dispatch;
      dispatch.groups = groups;
      dispatch.workgroup = kernel.workgroup_size(desc.entry);
      dispatch.buffer = [&d](std::uint32_t group, std::uint32_t binding) {
        return bound_bytes(d.groups, d.dynamic_offsets, group, binding);
      };
      dispatch.immediates = d.immediates;
      kernel.dispatch(desc.entry, dispatch);
    }
    stamp(timestamps, timestamps ? timestamps->end : std::nullopt);
  }

  // A copy into a texture changes its texels behind the marks' back.
  static void written(TextureState& t) {
    t.tile_marks.clear();
    ++t.version;
  }

  void run(const BufferToTextureCopy& c) {
    auto& t = c.dst.state();
    written(t);
    std::size_t texel = t.texel_size(), row = std::size_t(c.extent.width) * texel;
    std::size_t pitch = c.layout.bytes_per_row.value_or(std::uint32_t(row));
    copy_rows(c.extent.height, row, [&](std::uint32_t y) {
      std::memcpy(t.bytes.data() + ((std::size_t(c.origin.y) + y) * t.width + c.origin.x) * texel,
                  c.src.state().bytes.data() + c.layout.offset + y * pitch, row);
    });
  }

  void run(const TextureToBufferCopy& c) {
    const auto& t = c.src.state();
    std::size_t texel = t.texel_size(), row = std::size_t(c.extent.width) * texel;
    std::size_t pitch = c.layout.bytes_per_row.value_or(std::uint32_t(row));
    copy_rows(c.extent.height, row, [&](std::uint32_t y) {
      std::memcpy(c.dst.state().bytes.data() + c.layout.offset + y * pitch,
                  t.bytes.data() + ((std::size_t(c.origin.y) + y) * t.width + c.origin.x) * texel, row);
    });
  }

  void run(const TextureToTextureCopy& c) {
    const auto& src = c.src.state();
    auto& dst = c.dst.state();
    written(dst);
    const std::size_t texel = src.texel_size(), row = std::size_t(c.extent.width) * texel;
    copy_rows(c.extent.height, row, [&](std::uint32_t y) {
      std::memcpy(dst.bytes.data() + ((std::size_t(c.dst_origin.y) + y) * dst.width + c.dst_origin.x) * texel,
                  src.bytes.data() + ((std::size_t(c.src_origin.y) + y) * src.width + c.src_origin.x) * texel, row);
    });
  }

  // copy_row(0) .. copy_row(rows - 1), each copying `row_bytes`: a large copy in bands across the
  // pool. A backdrop blur's copy of what lies behind it took 0.2-0.75 ms on this thread alone
  // while the pool waited (1.9 ms of the benchmark's backdrop frame); a small one (a glyph page's
  // update, a damage frame's) is copied here, in less time than waking a thread takes.
  template <class CopyRow>
  void copy_rows(std::uint32_t rows, std::size_t row_bytes, const CopyRow& copy_row) {
    constexpr std::size_t SPREAD_BYTES = 256 << 10;  // ~20-40 µs of copying on one thread
    constexpr std::uint32_t BAND = 16;               // rows a band
    const std::uint32_t bands = (rows + BAND - 1) / BAND;
    if (std::size_t(rows) * row_bytes < SPREAD_BYTES || bands < 2) {
      for (std::uint32_t y = 0; y < rows; ++y) copy_row(y);
      return;
    }
    pool_.parallel_for(
        bands,
        [&](std::size_t b) {
          for (std::uint32_t y = std::uint32_t(b) * BAND, end = std::min(rows, y + BAND); y < end; ++y) copy_row(y);
        },
        after_loop());
  }

  // Timestamps are the monotonic clock in nanoseconds (a period of 1), taken as the pass
  // starts and once its tiles are done.
  static void stamp(const std::optional<PassTimestamps>& t, const std::optional<std::uint32_t>& index) {
    if (!t || !index || !t->query_set) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    (*t->query_set->values)[*index] = std::uint64_t(ns.count());
  }

  void run(const QueryResolve& r) {
    for (std::uint32_t i = 0; i < r.count; ++i) {
      const std::uint64_t v = (*r.set->values)[r.first + i];
      for (int b = 0; b < 8; ++b) r.dst.state().bytes[r.offset + i * 8 + b] = std::uint8_t(v >> (8 * b));
    }
  }

  void run(const RenderPassCommand&) {}  // passes are drawn by run_passes

  // Commands that may run loops on the pool: passes and copies between textures and buffers.
  static bool takes_pool(const Command& command) {
    return std::holds_alternative<RenderPassCommand>(command) || std::holds_alternative<TextureToTextureCopy>(command) ||
           std::holds_alternative<BufferToTextureCopy>(command) || std::holds_alternative<TextureToBufferCopy>(command);
  }

  // The waves gathered so far, `next` being the list's first command after them.
  void run_waves(std::size_t next) {
    // Steps writing a texture that earlier steps still read draw into versions of their own
    // where what follows allows: a frame's backdrop blurs so draw side by side.
    versions_.apply(
        steps_, [this](const RenderPassCommand& pass, const TextureState& t) { return draws_read_within(pass, t); },
        [&](const TextureState& t) { return maybe_used_from(t, next); });
    for (const WaveStep& step : steps_) {
      if (step.pass) waves_.add(*step.pass);
      else waves_.add(*step.copy);
    }
    steps_.clear();
    const bool last = next >= pooled_until_;
    loop_end_ = next;
    if (waves_in_one_loop()) {
      last_loop_ = last;
      if (waves_.count() > 0) run_passes(0, waves_.count());
    } else {
      for (std::size_t i = 0; i < waves_.count(); ++i) {
        last_loop_ = last && i + 1 == waves_.count();
        run_passes(i, i + 1);
      }
    }
    waves_.clear();
    versions_.clear();
  }

  // Whether a command of the list from `next` on may use `t`: any may where uses are not
  // counted (count_list_uses).
  bool maybe_used_from(const TextureState& t, std::size_t next) const {
    if (damage_redraws() || per_pixel_reference()) return true;
    const auto uses = list_uses_.find(&t);
    return uses != list_uses_.end() && uses->second.last >= next;
  }

  // A box holding every texel of `t` the draws of `pass` may read, or none where a kernel cannot
  // tell.
  std::optional<PixelBox> draws_read_within(const RenderPassCommand& pass, const TextureState& t) {
    const TextureState& target = pass.desc.color.view.texture().state();
    const TextureFormat format = pass.desc.color.view.format();
    std::optional<PixelBox> box;
    for (const auto& draw : pass.draws) {
      draw_reads_.clear();
      sampled_textures(draw, draw_reads_);
      if (!holds(draw_reads_, &t)) continue;
      if (draw.indexed) return std::nullopt;
      const auto* program = static_cast<const Program*>(draw.pipeline->desc.vertex_module->program.get());
      const auto job = program->prepare(draw_context(draw, target, format));
      if (!job) continue;  // it draws nothing
      const std::optional<PixelBox> b = job->reads_within(t);
      if (!b) return std::nullopt;
      if (b->empty()) continue;
      box = !box ? *b : PixelBox{std::min(box->x0, b->x0), std::min(box->y0, b->y0), std::max(box->x1, b->x1), std::max(box->y1, b->y1)};
    }
    return box.value_or(PixelBox{});
  }

  // What the workers do after a list's loop: sleep after the last, which nothing follows soon.
  ThreadPool::After after_loop() const { return last_loop_ ? ThreadPool::After::sleep : ThreadPool::After::watch; }

  // The passes of waves [first_wave, last_wave), planned wave after wave, then the tiles of all of
  // them in one loop: wave after wave, each wave's dearest tiles first. A tile waits only for the
  // earlier passes it needs (tile_waits), so the tiles of the frame's pass that composite nothing
  // start while the layers are still drawn. A pass's timestamps are taken as the waves start and
  // once all tiles are done.
  void run_passes(std::size_t first_wave, std::size_t last_wave) {
    passes_.clear();
    wave_starts_.clear();
    for (std::size_t i = first_wave; i < last_wave; ++i) {
      wave_starts_.push_back(std::uint32_t(passes_.size()));
      passes_.insert(passes_.end(), waves_.wave(i).begin(), waves_.wave(i).end());
    }
    wave_starts_.push_back(std::uint32_t(passes_.size()));
    while (works_.size() < passes_.size()) works_.push_back(std::make_unique<PassWork>());
    for (const WaveStep& step : passes_) {
      const auto& timestamps = step.pass ? step.pass->desc.timestamps : std::nullopt;
      stamp(timestamps, timestamps ? timestamps->beginning : std::nullopt);
    }
    // Waves are planned in order where the planning of one moves on what a later one reads:
    // see plans_beside.
    for (std::size_t v = 0; v + 1 < wave_starts_.size();) {
      std::size_t end = v + 1;
      while (end + 1 < wave_starts_.size() && plans_beside(wave_starts_[v], wave_starts_[end], wave_starts_[end + 1])) ++end;
      plan_passes(wave_starts_[v], wave_starts_[end]);
      v = end;
    }
    if (first_wave == 0 && last_wave == waves_.count()) draw_only_what_is_read();
    hold_layers();
    float cost = 0;  // the rough cost of every tile to draw, a tile's plain fill being TILE_WIDTH * TILE_HEIGHT
    wave_costs_.assign(wave_starts_.size() - 1, 0.0f);
    for (std::size_t v = 0; v + 1 < wave_starts_.size(); ++v) {
      for (std::uint32_t i = wave_starts_[v]; i < wave_starts_[v + 1]; ++i) {
        for (const std::uint32_t t : works_[i]->active) {
          wave_costs_[v] += std::max(works_[i]->tile_cost[t], float(TILE_WIDTH * TILE_HEIGHT) / 4);  // a tile cleared only is a few row copies
        }
      }
      cost += wave_costs_[v];
    }
    // A few tiles of plain fills take less time than waking a thread for them; drawn in order,
    // every tile comes after those it waits for.
    const bool inline_draw = cost <= float(INLINE_TILES * TILE_WIDTH * TILE_HEIGHT);
    // With a copy among the waves the tasks wait for single tiles where they can: a pass drawing
    // into a target again for the same tile of the passes before it, a copy for the tiles it
    // reads. So a backdrop blur's copy and pyramid start once the tiles behind it are drawn, not
    // the whole frame before it.
    by_tile_ = !inline_draw && std::any_of(passes_.begin(), passes_.end(), [](const WaveStep& s) { return s.copy; });
    // Every tile with what it waits for, wave after wave.
    pending_.clear();
    pending_starts_.clear();
    pending_costs_.clear();
    pass_kinds_.clear();
    waits_.clear();
    tile_waits_.clear();
    writers_.clear();
    for (std::size_t v = 0; v + 1 < wave_starts_.size(); ++v) {
      pending_starts_.push_back(pending_.size());
      for (std::uint32_t i = wave_starts_[v]; i < wave_starts_[v + 1]; ++i) {
        PassWork& w = *works_[i];
        w.last_task = -1;
        pass_kinds_.push_back(w.copy != nullptr);
        pass_kinds_.push_back(std::uint32_t(w.tiles_x));
        w.draws_tile.assign(w.bins.size(), 0);
        for (const std::uint32_t t : w.active) w.draws_tile[t] = 1;
        if (v > 0 && !inline_draw) whole_pass_waits(i), pass_waits(i);
        for (const std::uint32_t t : w.active) {
          Task task{i, t};
          if (v > 0 && !inline_draw) tile_waits(i, t, task);
          pending_.push_back(task);
          pending_costs_.push_back(std::bit_cast<std::uint32_t>(w.tile_cost[t]));
        }
      }
      // A reader waits only for the last pass drawing what it samples, which waits for the ones
      // before it. A pass with no tile to draw (its target already holds what it would draw
      // there) waits for nothing when the loop runs, so it cannot stand for the ones before it:
      // the same layer drawn again unchanged later in the list would let its second reader run
      // while the first drawing is still under way.
      for (std::uint32_t i = wave_starts_[v]; i < wave_starts_[v + 1]; ++i) {
        if (!works_[i]->active.empty() || works_[i]->held) writers_[works_[i]->target] = i;
      }
    }
    pending_starts_.push_back(pending_.size());
    // The order follows from the tiles, what each waits for and what each costs: a list like the
    // one before (the same frame redrawn) takes the order worked out then.
    OrderCache& cache = order_caches_[std::min(segment_++, order_caches_.size() - 1)];
    if (same_order_inputs(cache.inputs, inline_draw)) {
      tasks_.assign(cache.tasks.begin(), cache.tasks.end());
      region_starts_.assign(cache.regions.begin(), cache.regions.end());
    } else {
      order_tasks(inline_draw);
      keep_order_inputs(cache.inputs, inline_draw);
      cache.tasks.assign(tasks_.begin(), tasks_.end());
      cache.regions.assign(region_starts_.begin(), region_starts_.end());
    }
    if (inline_draw) {
      for (const Task& task : tasks_) draw_tile(*works_[task.pass], task.tile, task.first_row, task.last_row);
    } else {
      // Counted here and stored once a pass: an atomic add a task took the loop's start 5-10 µs.
      pass_tasks_.assign(passes_.size(), 0);
      for (const Task& task : tasks_) ++pass_tasks_[task.pass];
      for (std::size_t i = 0; i < passes_.size(); ++i) works_[i]->left.fetch_add(pass_tasks_[i], std::memory_order_relaxed);
      if (by_tile_) count_tile_tasks();
      if (taken_.size() < tasks_.size()) taken_ = std::vector<std::atomic<std::uint8_t>>(tasks_.size());
      for (std::size_t n = 0; n < tasks_.size(); ++n) taken_[n].store(0, std::memory_order_relaxed);
      first_open_.store(0, std::memory_order_relaxed);
      for (std::size_t r = 0; r + 1 < region_starts_.size(); ++r) {
        regions_[r].next.store(region_starts_[r], std::memory_order_relaxed);
        regions_[r].back.store(region_starts_[r + 1], std::memory_order_relaxed);
      }
      many_tiles_ = many_tiles_ || tasks_.size() >= 4 * std::size_t(pool_.size());
      // Each turn of the loop draws one task, so every task is drawn once (take_task).
      pool_.parallel_for(tasks_.size(), [&](std::size_t) {
        const Task& task = tasks_[take_task()];
        for (std::uint32_t k = task.waits_at; k < task.waits_at + task.waits; ++k) wait_until_drawn(works_[waits_[k]]->left);
        for (std::uint32_t k = task.tile_waits_at; k < task.tile_waits_at + task.tile_waits; ++k) {
          wait_until_drawn(works_[tile_waits_[k].pass]->tile_left[tile_waits_[k].tile]);
        }
        PassWork& w = *works_[task.pass];
        draw_tile(w, task.tile, task.first_row, task.last_row);
        if (by_tile_ && w.tile_left[task.tile].fetch_sub(1, std::memory_order_release) == 1) w.tile_left[task.tile].notify_all();
        if (w.left.fetch_sub(1, std::memory_order_release) == 1) w.left.notify_all();
      }, after_loop());
    }
    for (std::size_t i = 0; i < passes_.size(); ++i) {
      works_[i]->jobs.clear();
      const auto& timestamps = passes_[i].pass ? passes_[i].pass->desc.timestamps : std::nullopt;
      stamp(timestamps, timestamps ? timestamps->end : std::nullopt);
    }
  }

  // Into tasks_, the loop's order of the tiles in pending_.
  void order_tasks(bool inline_draw) {
    // Then the loop's order: the first wave's tiles with every later tile that waits for
    // nothing (the records after a backdrop blur beside its composite, the frame's tiles
    // outside its layers), which so draw beside the first wave rather than after a chain of
    // blur levels; then each later wave's waiting tiles.
    tasks_.clear();
    task_starts_.clear();
    for (std::size_t v = 0; v + 1 < wave_starts_.size(); ++v) {
      const std::size_t first_task = tasks_.size();
      task_starts_.push_back(first_task);
      bool mixed = wave_starts_[v + 1] - wave_starts_[v] > 1 || v > 0;
      // Drawn on this thread, the tiles keep their waves' order: their waits are not worked out.
      const bool hoist = !inline_draw;
      auto waits_for_nothing = [](const Task& t) { return t.waits == 0 && t.tile_waits == 0; };
      for (std::size_t n = pending_starts_[v]; n < pending_starts_[v + 1]; ++n) {
        if (v == 0 || !hoist || !waits_for_nothing(pending_[n])) tasks_.push_back(pending_[n]);
      }
      if (v == 0 && hoist) {
        for (std::size_t n = pending_starts_[1]; n < pending_.size(); ++n) {
          if (waits_for_nothing(pending_[n])) tasks_.push_back(pending_[n]), mixed = true;
        }
      }
      for (std::size_t n = first_task; n < tasks_.size(); ++n) {
        Task& task = tasks_[n];
        for (std::uint32_t k = task.waits_at; k < task.waits_at + task.waits; ++k) {
          task.ready_after = std::max(task.ready_after, works_[waits_[k]]->last_task);
        }
      }
      // Tiles that can start soonest first, the dearest of those first (one pass's tiles are in
      // that order already): a tile handed out before what it waits for is drawn holds a thread.
      if (mixed) {
        std::stable_sort(tasks_.begin() + std::ptrdiff_t(first_task), tasks_.end(), [&](const Task& a, const Task& b) {
          if (a.ready_after != b.ready_after) return a.ready_after < b.ready_after;
          return works_[a.pass]->tile_cost[a.tile] > works_[b.pass]->tile_cost[b.tile];
        });
      }
      // A wave too small to be worth waking a thread for (a pyramid's coarse levels) is not
      // split either: one thread draws it while the next wave's first tile waits.
      if (!inline_draw && wave_costs_[v] > float(INLINE_TILES * TILE_WIDTH * TILE_HEIGHT)) split_into_bands(first_task);
      for (std::size_t n = first_task; n < tasks_.size(); ++n) works_[tasks_[n].pass]->last_task = std::int32_t(n);
    }
    task_starts_.push_back(tasks_.size());
    // follow_order keeps readers after the passes they wait for as wholes only.
    if (!inline_draw && !by_tile_) follow_reads();
    if (!inline_draw && by_tile_) chain_first();
    else if (!inline_draw) fill_gaps_of_chains();
    region_starts_.clear();
    if (!inline_draw) by_regions();
  }

  // A loop of many tasks that wait for nothing (a frame drawn straight into its target) goes out
  // by regions: its tasks in reading order (pass by pass, each pass's tiles row after row), cut
  // into one run of about equal planned cost for each thread, which takes its own run from the
  // front and, once that is done, the ends of the others (take_task). A thread so draws tiles
  // beside those it drew before, whose records, shadow tables and glyphs are in its own caches:
  // handed out dearest first, neighbouring tiles went to different threads at once, each reading
  // what another core had just written.
  void by_regions() {
    constexpr std::size_t TASKS_A_THREAD = 16;  // fewer, and one dear tile stolen last holds the loop up
    const std::size_t threads = pool_.size();
    if (threads == 1 || tasks_.size() < TASKS_A_THREAD * threads) return;
    if (std::any_of(tasks_.begin(), tasks_.end(), [](const Task& t) { return t.waits > 0 || t.tile_waits > 0; })) return;
    std::stable_sort(tasks_.begin(), tasks_.end(), [](const Task& a, const Task& b) {
      return a.pass != b.pass ? a.pass < b.pass : a.tile != b.tile ? a.tile < b.tile : a.first_row < b.first_row;
    });
    double total = 0;
    for (const Task& task : tasks_) total += planned_cost(task);
    region_starts_.push_back(0);
    double cost = 0;
    for (std::size_t n = 0; n < tasks_.size() && region_starts_.size() < threads; ++n) {
      cost += planned_cost(tasks_[n]);
      if (cost >= total * double(region_starts_.size()) / double(threads)) region_starts_.push_back(n + 1);
    }
    while (region_starts_.size() <= threads) region_starts_.push_back(tasks_.size());
    for (std::size_t r = 0; r < threads; ++r) cheapest_last(region_starts_[r], region_starts_[r + 1]);
    for (std::size_t n = 0; n < tasks_.size(); ++n) works_[tasks_[n].pass]->last_task = std::int32_t(n);
    if (region_count_ < threads) {
      regions_ = std::make_unique<Region[]>(threads);
      region_count_ = threads;
    }
  }

  // The region tasks_[first, last) ends with its cheapest tasks, a quarter of its cost, dearest
  // of those first: the last tasks a loop by regions hands out (the owner's last, and those the
  // other threads take from the end) are short, so no thread draws a dear tile while the rest
  // are done.
  void cheapest_last(std::size_t first, std::size_t last) {
    constexpr double SHARE = 0.25;
    by_cost_.clear();
    double total = 0;
    for (std::size_t n = first; n < last; ++n) {
      by_cost_.push_back(std::uint32_t(n));
      total += planned_cost(tasks_[n]);
    }
    std::stable_sort(by_cost_.begin(), by_cost_.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return planned_cost(tasks_[a]) < planned_cost(tasks_[b]); });
    std::size_t cheap = 0;
    for (double cost = 0; cheap < by_cost_.size() && cost + planned_cost(tasks_[by_cost_[cheap]]) <= SHARE * total; ++cheap) {
      cost += planned_cost(tasks_[by_cost_[cheap]]);
    }
    if (cheap == 0) return;
    is_cheap_.assign(last - first, 0);
    for (std::size_t k = 0; k < cheap; ++k) is_cheap_[by_cost_[k] - first] = 1;
    banded_.clear();
    for (std::size_t n = first; n < last; ++n) {
      if (!is_cheap_[n - first]) banded_.push_back(tasks_[n]);
    }
    for (std::size_t k = cheap; k-- > 0;) banded_.push_back(tasks_[by_cost_[k]]);
    std::copy(banded_.begin(), banded_.end(), tasks_.begin() + std::ptrdiff_t(first));
  }

  // Whether `in` holds what order_tasks reads now: the waves, each tile with what it waits for
  // and its cost, and each pass's kind and width in tiles. Compared where they lie: gathered
  // into one key first, the backdrop frame's 1,850 tiles and their waits took 115-160 µs on
  // this thread a frame while the pool waited, against 15-25 µs so (a loaded machine).
  bool same_order_inputs(const OrderInputs& in, bool inline_draw) const {
    return in.inline_draw == inline_draw && in.by_tile == by_tile_ && in.wave_starts == wave_starts_ &&
           in.pending_starts == pending_starts_ && in.pass_kinds == pass_kinds_ && in.costs == pending_costs_ &&
           in.pending == pending_ && in.waits == waits_ && in.tile_waits == tile_waits_;
  }
  void keep_order_inputs(OrderInputs& in, bool inline_draw) const {
    in.inline_draw = inline_draw;
    in.by_tile = by_tile_;
    in.wave_starts.assign(wave_starts_.begin(), wave_starts_.end());
    in.pending_starts.assign(pending_starts_.begin(), pending_starts_.end());
    in.pass_kinds.assign(pass_kinds_.begin(), pass_kinds_.end());
    in.costs.assign(pending_costs_.begin(), pending_costs_.end());
    in.pending.assign(pending_.begin(), pending_.end());
    in.waits.assign(waits_.begin(), waits_.end());
    in.tile_waits.assign(tile_waits_.begin(), tile_waits_.end());
  }

  // How many of the list's commands use each texture (a pass drawing into it, a pass sampling it,
  // a copy from or into it) and the last of them, where layers may be held (hold_layers) and
  // passes may draw only what is read of them (draw_only_what_is_read).
  void count_list_uses(const CommandList& list) {
    list_uses_.clear();
    if (damage_redraws() || per_pixel_reference()) return;
    std::size_t at = 0;
    auto use = [&](const TextureState* t) {
      ListUses& uses = list_uses_[t];
      ++uses.count;
      uses.last = at;
    };
    for (; at < list.commands.size(); ++at) {
      const Command& command = list.commands[at];
      if (const auto* pass = std::get_if<RenderPassCommand>(&command)) {
        if (pass->desc.color.view) use(&pass->desc.color.view.texture().state());
        list_reads_.clear();
        for (const auto& draw : pass->draws) sampled_textures(draw, list_reads_);
        for (const TextureState* t : list_reads_) use(t);
      } else if (const auto* copy = std::get_if<TextureToTextureCopy>(&command)) {
        use(&copy->src.state());
        use(&copy->dst.state());
      } else if (const auto* down = std::get_if<TextureToBufferCopy>(&command)) {
        use(&down->src.state());
      } else if (const auto* up = std::get_if<BufferToTextureCopy>(&command)) {
        use(&up->dst.state());
      }
    }
  }

  // A pass that clears its target whole, where no later list reads the target
  // (ColorAttachment::read_by_later_lists) and no command after the loop uses it, draws only
  // what the loop's later steps read of it: a backdrop blur's upsamples cover the blur's whole
  // region (480 by 420 texels at half size for the benchmark's radius of 100), while its
  // composite reads what lies under its panel (180 by 120) and each coarser upsample only what
  // the finer one reads. Worked out from the loop's last step back, the draws of each step asked
  // what they read of the area their items cover (DrawJob::reads_for). The pass's tiles outside
  // what is read are not drawn and its items are cut to it; the texels so left keep what they
  // held, and the target is taken to maybe hold them still.
  void draw_only_what_is_read() {
    if (damage_redraws() || per_pixel_reference() || passes_.size() < 2) return;
    read_boxes_.clear();
    for (std::size_t i = passes_.size(); i-- > 0;) {
      PassWork& w = *works_[i];
      if (w.copy) {
        const TextureToTextureCopy& c = *w.copy;
        const int x0 = int(c.src_origin.x), y0 = int(c.src_origin.y);
        read_boxes_[&c.src.state()].add({x0, y0, x0 + int(c.extent.width), y0 + int(c.extent.height)});
        continue;
      }
      const ColorAttachment& color = passes_[i].pass->desc.color;
      if (!color.store) continue;  // it keeps nothing
      ReadBox& read = read_boxes_[w.target];
      if (color.load == LoadOp::Clear) {
        if (!read.all && drawn_for_this_list_only(w, color)) cut_to(w, read.box);
        read = {};  // the steps before it write what only the steps between read
      } else {
        read.all = true;  // what the steps before it leave shows through
      }
      if (w.jobs.empty() || w.active.empty()) continue;
      job_areas_.assign(w.jobs.size(), PixelBox{});
      for (const Item& item : w.items) job_areas_[item.draw] = job_areas_[item.draw].united(item.box);
      for (std::size_t k = 0; k < w.jobs.size(); ++k) {
        if (job_areas_[k].empty()) continue;
        for (const TextureState* t : w.draw_samples[k]) {
          const std::optional<PixelBox> box = w.jobs[k]->reads_for(*t, job_areas_[k]);
          ReadBox& of = read_boxes_[t];
          if (box) of.add(*box);
          else of.all = true;
        }
      }
    }
  }

  // Whether what the pass `w` stores is read only by the steps of this loop.
  bool drawn_for_this_list_only(const PassWork& w, const ColorAttachment& color) const {
    if (color.read_by_later_lists || w.marking || w.jobs.empty() || w.active.empty()) return false;
    // A texture no command of the list names is a version of one (texture_versions.h), drawn and
    // read in this loop alone.
    const auto uses = list_uses_.find(w.target);
    return uses == list_uses_.end() || uses->second.last < loop_end_;
  }

  // The pass `w` drawn only over `keep`: its tiles outside it are dropped and its items cut to it.
  void cut_to(PassWork& w, const PixelBox& keep) {
    bool cut = false;
    for (Item& item : w.items) {
      if (item.box.empty()) continue;
      const PixelBox b = item.box.intersect(keep);
      if (b == item.box) continue;
      item.box = b.empty() ? PixelBox{} : b;
      cut = true;
    }
    const std::size_t before = w.active.size();
    std::erase_if(w.active, [&](std::uint32_t t) { return tile_box(w, t).intersect(keep).empty(); });
    if (!cut && w.active.size() == before) return;
    for (const std::uint32_t t : w.active) {
      const PixelBox tile = tile_box(w, t);
      float cost = 0;
      for (const std::uint32_t k : w.bins[t]) {
        const PixelBox part = w.items[k].box.intersect(tile);
        if (!part.empty()) cost += w.items[k].cost * float((part.x1 - part.x0) * (part.y1 - part.y0));
      }
      w.tile_cost[t] = cost;
    }
    dearest_first(w);
    if (w.tracked) {
      set_maybe_set(*w.target, maybe_set(*w.target, {0, 0, w.width, w.height}).united(w.was_before));
    }
  }

  static PixelBox tile_box(const PassWork& w, std::uint32_t t) {
    const int tx = int(t % std::uint32_t(w.tiles_x)), ty = int(t / std::uint32_t(w.tiles_x));
    return {tx * TILE_WIDTH, ty * TILE_HEIGHT, std::min(w.width, tx * TILE_WIDTH + TILE_WIDTH), std::min(w.height, ty * TILE_HEIGHT + TILE_HEIGHT)};
  }

  // Layers drawn by the one tile of their reader that reads each part, not tile by tile: a
  // layer's texels were stored as half floats and read back once, about 46 MB each way for the
  // benchmark's frame of 120 layers, most of it through memory once many threads draw; a blurred
  // layer's last pass, scaling it back up, 6.5 MB each way for the blurred frame's four. A pass
  // (but of the last wave) that clears a half-float target to zero is held when the list uses
  // its target after it only in one item of a later pass of the loop, which reads it straight
  // (DrawJob::shifted_read), when no later list reads what it stores
  // (ColorAttachment::read_by_later_lists) and no marks keep it for the next frame's damage
  // redraw, and when nothing after it draws into a texture it samples. The reader's tile then
  // draws the part it reads just before the read, into a tile that stays in cache (draw_held),
  // once what the held pass samples is drawn (pass_waits); the layer's target is left as it was.
  void hold_layers() {
    if (!held_layers() || damage_redraws() || per_pixel_reference() || wave_starts_.size() < 3) return;
    if (std::any_of(passes_.begin(), passes_.end(), [](const WaveStep& s) { return s.copy != nullptr; })) return;
    held_.clear();
    for (std::size_t v = 0; v + 2 < wave_starts_.size(); ++v) {
      for (std::uint32_t i = wave_starts_[v]; i < wave_starts_[v + 1]; ++i) {
        const PassWork& w = *works_[i];
        const RenderPassCommand* pass = passes_[i].pass;
        if (!pass || pass->desc.color.read_by_later_lists || w.format != TextureFormat::Rgba16Float || !w.clear ||
            !w.direct_clear || !w.zero_texel || w.jobs.empty()) {
          continue;
        }
        // Every later use of the target is in this loop, where the passes after this one's wave
        // are searched for them below.
        const auto uses = list_uses_.find(w.target);
        if (uses != list_uses_.end() && uses->second.count >= 2 && uses->second.last < loop_end_) {
          held_.push_back({w.target, i, wave_starts_[v + 1]});
        }
      }
    }
    if (held_.empty()) return;
    std::sort(held_.begin(), held_.end(), [](const HeldLayer& a, const HeldLayer& b) { return a.target < b.target; });
    // A target drawn by two such passes is held by neither.
    for (std::size_t k = 1; k < held_.size(); ++k) {
      if (held_[k].target == held_[k - 1].target) held_[k].ok = held_[k - 1].ok = false;
    }
    auto find = [&](const TextureState* t) {
      const auto at = std::lower_bound(held_.begin(), held_.end(), t, [](const HeldLayer& h, const TextureState* k) { return h.target < k; });
      return at != held_.end() && at->target == t ? std::ptrdiff_t(at - held_.begin()) : std::ptrdiff_t(-1);
    };
    for (std::uint32_t q = wave_starts_[1]; q < passes_.size(); ++q) {
      const PassWork& r = *works_[q];
      // A later pass drawing into what a held layer samples would draw over it before the read,
      // and one drawing into the layer's target again would want what it left there.
      for (HeldLayer& h : held_) {
        if (q >= h.after && (holds(works_[h.pass]->sampled, r.target) || r.target == h.target)) h.ok = false;
      }
      if (r.jobs.empty()) continue;
      // The draws sampling a held layer's target, found once a draw: most of a frame's records
      // (its glyphs) are in draws that sample none, and this thread asks before the loop starts.
      reads_held_.assign(r.draw_samples.size(), 0);
      bool any = false;
      for (std::size_t d = 0; d < r.draw_samples.size(); ++d) {
        for (const TextureState* t : r.draw_samples[d]) {
          if (find(t) >= 0) reads_held_[d] = 1, any = true;
        }
      }
      if (!any) continue;
      for (std::uint32_t k = 0; k < r.items.size(); ++k) {
        const Item& item = r.items[k];
        if (!reads_held_[item.draw] || item.box.empty()) continue;
        for (const TextureState* t : r.draw_samples[item.draw]) {
          const std::ptrdiff_t h = find(t);
          if (h < 0 || q < held_[std::size_t(h)].after) continue;  // read before it is drawn again
          HeldLayer& f = held_[std::size_t(h)];
          const auto read = item.job->shifted_read(item.index);
          if (f.reader != HeldLayer::NONE || !read || read->texture != t) f.ok = false;
          f.reader = q, f.item = k;
        }
      }
    }
    // In the passes' order: a layer reading one held already is stored (draw_held's scratch is
    // one layer's).
    std::sort(held_.begin(), held_.end(), [](const HeldLayer& a, const HeldLayer& b) { return a.pass < b.pass; });
    for (const HeldLayer& f : held_) {
      if (!f.ok || f.reader == HeldLayer::NONE || !works_[f.pass]->held_from.empty()) continue;
      PassWork& layer = *works_[f.pass];
      PassWork& reader = *works_[f.reader];
      if (reader.held_from.empty()) reader.held_from.assign(reader.items.size(), nullptr);
      reader.held_from[f.item] = &layer;
      // The reader's tiles take on the layer's cost, by the share of its area each reads.
      float cost = 0;
      for (const std::uint32_t t : layer.active) cost += std::max(layer.tile_cost[t], float(TILE_WIDTH * TILE_HEIGHT) / 4);
      const PixelBox& b = reader.items[f.item].box;
      const float area = float(b.x1 - b.x0) * float(b.y1 - b.y0);
      for (int ty = b.y0 / TILE_HEIGHT; ty <= (b.y1 - 1) / TILE_HEIGHT; ++ty) {
        for (int tx = b.x0 / TILE_WIDTH; tx <= (b.x1 - 1) / TILE_WIDTH; ++tx) {
          const PixelBox part = b.intersect({tx * TILE_WIDTH, ty * TILE_HEIGHT, tx * TILE_WIDTH + TILE_WIDTH, ty * TILE_HEIGHT + TILE_HEIGHT});
          reader.tile_cost[std::size_t(ty) * std::size_t(reader.tiles_x) + std::size_t(tx)] +=
              cost * float(part.x1 - part.x0) * float(part.y1 - part.y0) / area;
        }
      }
      layer.active.clear();
      layer.held = true;
      if (layer.tracked) set_maybe_set(*layer.target, layer.was_before);  // its texels stay as they were
      held_layer_count.fetch_add(1, std::memory_order_relaxed);
    }
  }

  // Each tile's tasks, counted into its pass's tile_left before the loop.
  void count_tile_tasks() {
    for (std::size_t i = 0; i < passes_.size(); ++i) {
      PassWork& w = *works_[i];
      if (w.tile_left_size < w.bins.size()) {
        w.tile_left = std::make_unique<std::atomic<std::uint32_t>[]>(w.bins.size());
        w.tile_left_size = w.bins.size();
      }
      for (std::size_t t = 0; t < w.bins.size(); ++t) w.tile_left[t].store(0, std::memory_order_relaxed);
    }
    for (const Task& task : tasks_) works_[task.pass]->tile_left[task.tile].fetch_add(1, std::memory_order_relaxed);
  }

  // With more passes in the first wave than threads (a frame's layers), its tiles and the second
  // wave's tiles that wait for them go in follow_order's order.
  void follow_reads() {
    if (task_starts_.size() < 3 || wave_starts_[1] - wave_starts_[0] <= pool_.size()) return;
    // Layers held by their readers leave the first wave no tiles of its own to follow.
    if (std::none_of(tasks_.begin(), tasks_.begin() + std::ptrdiff_t(task_starts_[1]),
                     [&](const Task& t) { return t.pass < wave_starts_[1]; })) {
      return;
    }
    const std::size_t first_end = task_starts_[1], readers_end = task_starts_[2];
    // The first wave's tasks, then the fillers (later tiles that wait for nothing), then the
    // second wave's readers; `follow_from_` holds each one's place in tasks_. The first wave's
    // passes come first in passes_, so their indices are those the readers' waits name.
    follow_.clear();
    follow_from_.clear();
    std::size_t first_wave = 0;
    for (const bool fillers : {false, true}) {
      for (std::size_t n = 0; n < first_end; ++n) {
        if ((tasks_[n].pass >= wave_starts_[1]) != fillers) continue;
        follow_.push_back({tasks_[n].pass, 0, {}});
        follow_from_.push_back(std::uint32_t(n));
      }
      if (!fillers) first_wave = follow_.size();
    }
    for (std::size_t n = first_end; n < readers_end; ++n) {
      const Task& task = tasks_[n];
      const std::uint32_t tiles_x = std::uint32_t(works_[task.pass]->tiles_x);
      follow_.push_back({task.pass, tile_place(task.tile % tiles_x, task.tile / tiles_x) * TILE_HEIGHT + task.first_row,
                         std::span<const std::uint32_t>(waits_).subspan(task.waits_at, task.waits)});
      follow_from_.push_back(std::uint32_t(n));
    }
    follow_order(follow_, first_wave, first_end - first_wave, 2 * pool_.size(), follow_places_);
    banded_.assign(tasks_.begin(), tasks_.begin() + std::ptrdiff_t(readers_end));
    for (std::size_t k = 0; k < follow_places_.size(); ++k) {
      tasks_[k] = banded_[follow_from_[follow_places_[k]]];
      works_[tasks_[k].pass]->last_task = std::int32_t(k);
    }
  }

  // Later waves' tiles that wait for nothing go where the chains of waves would leave threads
  // waiting (fill_gaps), each task costing what the planning put on its tile.
  void fill_gaps_of_chains() {
    if (wave_starts_.size() < 3) return;
    gaps_.clear();
    bool fillers = false, waiting = false;
    for (const Task& task : tasks_) {
      const bool filler = task.pass >= wave_starts_[1] && task.waits == 0 && task.tile_waits == 0;
      fillers = fillers || filler;
      waiting = waiting || task.waits > 0 || task.tile_waits > 0;
      gaps_.push_back({task.pass, planned_cost(task), filler, std::span<const std::uint32_t>(waits_).subspan(task.waits_at, task.waits)});
    }
    if (!fillers || !waiting) return;
    fill_gaps(gaps_, pool_.size(), follow_places_);
    banded_.assign(tasks_.begin(), tasks_.end());
    for (std::size_t k = 0; k < follow_places_.size(); ++k) tasks_[k] = banded_[follow_places_[k]];
  }

  // What the planning put on the task's tile, by the share of its rows the task draws.
  float planned_cost(const Task& task) const {
    const float rows = float(task.last_row - task.first_row) / float(TILE_HEIGHT);
    return std::max(works_[task.pass]->tile_cost[task.tile], float(TILE_WIDTH * TILE_HEIGHT) / 4) * rows;  // a cleared tile is a few row copies
  }

  // In a loop by tile, the tiles a backdrop blur's chain reads first, then the chain's tasks as
  // soon as what they wait for would be drawn, the frame's other tiles in the gaps
  // (chain_first_order), each task costing what the planning put on its tile.
  void chain_first() {
    chain_tasks_.clear();
    for (const Task& task : tasks_) {
      chain_tasks_.push_back({{task.pass, task.tile}, planned_cost(task), std::span<const std::uint32_t>(waits_).subspan(task.waits_at, task.waits),
                              std::span<const TileWait>(tile_waits_).subspan(task.tile_waits_at, task.tile_waits)});
    }
    chain_first_order(chain_tasks_, pool_.size(), follow_places_);
    banded_.assign(tasks_.begin(), tasks_.end());
    for (std::size_t k = 0; k < follow_places_.size(); ++k) tasks_[k] = banded_[follow_places_[k]];
  }

  // The task a thread draws next: the first in the loop's order whose passes it waits for are
  // drawn, among the next LOOK_AHEAD not yet taken; failing that, the first not yet taken, whose
  // wait ends: each task comes after all it waits for, those before the first not yet taken are
  // all taken, and a task taken out of order waits for nothing. So a thread held up (a loaded
  // machine takes threads away for milliseconds) does not hold up the threads after it, which
  // draw what is ready instead: handed out strictly in order, every thread given a tile that
  // composites a layer still being drawn waited for it. A loop by regions (by_regions) hands out
  // from the thread's region first.
  std::size_t take_task() {
    constexpr std::size_t LOOK_AHEAD = 64;
    const std::size_t count = tasks_.size();
    if (!region_starts_.empty()) {
      if (const std::size_t n = take_in_regions(); n != count) return n;
    }
    std::size_t first = first_open_.load(std::memory_order_relaxed);
    while (first < count && taken_[first].load(std::memory_order_relaxed)) ++first;
    for (std::size_t seen = first_open_.load(std::memory_order_relaxed); seen < first;) {
      if (first_open_.compare_exchange_weak(seen, first, std::memory_order_relaxed)) break;
    }
    auto take = [&](std::size_t n) {
      return !taken_[n].load(std::memory_order_relaxed) && !taken_[n].exchange(1, std::memory_order_acq_rel);
    };
    for (std::size_t n = first, end = std::min(count, first + LOOK_AHEAD); n < end; ++n) {
      if (ready(tasks_[n]) && take(n)) return n;
    }
    // Not yet taken tasks only ever get fewer, and this turn is one of as many as there are
    // tasks: one is left here.
    for (std::size_t n = first; n < count; ++n) {
      if (take(n)) return n;
    }
    std::abort();
  }

  // In a loop by regions (by_regions), the next task of the thread's own region, or failing
  // that the last of the region with the most left; tasks_.size() when none is found (every task
  // is then taken, or about to be: take_task looks through them all).
  std::size_t take_in_regions() {
    auto take = [&](std::size_t n) {
      return !taken_[n].load(std::memory_order_relaxed) && !taken_[n].exchange(1, std::memory_order_acq_rel);
    };
    const std::size_t own = pool_.place();
    Region& mine = regions_[own];
    for (std::size_t n = mine.next.load(std::memory_order_relaxed), end = region_starts_[own + 1]; n < end; ++n) {
      if (take(n)) {
        mine.next.store(n + 1, std::memory_order_relaxed);
        return n;
      }
    }
    mine.next.store(region_starts_[own + 1], std::memory_order_relaxed);
    for (;;) {
      std::size_t most = 0, victim = 0;
      for (std::size_t r = 0; r + 1 < region_starts_.size(); ++r) {
        const std::size_t next = regions_[r].next.load(std::memory_order_relaxed);
        const std::size_t back = regions_[r].back.load(std::memory_order_relaxed);
        if (back > next && back - next > most) most = back - next, victim = r;
      }
      if (most == 0) return tasks_.size();
      Region& theirs = regions_[victim];
      const std::size_t next = theirs.next.load(std::memory_order_relaxed);
      std::size_t n = theirs.back.load(std::memory_order_relaxed);
      while (n > next && !take(n - 1)) --n;
      theirs.back.store(n > next ? n - 1 : next, std::memory_order_relaxed);
      if (n > next) return n - 1;
    }
  }

  bool ready(const Task& task) const {
    for (std::uint32_t k = task.waits_at; k < task.waits_at + task.waits; ++k) {
      if (works_[waits_[k]]->left.load(std::memory_order_acquire) != 0) return false;
    }
    for (std::uint32_t k = task.tile_waits_at; k < task.tile_waits_at + task.tile_waits; ++k) {
      if (works_[tile_waits_[k].pass]->tile_left[tile_waits_[k].tile].load(std::memory_order_acquire) != 0) return false;
    }
    return true;
  }

  // Returns once `left` (the tiles of a pass, or the bands of a tile, still to draw) is zero:
  // watching for a while, then asleep. A pyramid's coarse levels take 5-30 µs each once every
  // thread is awake, while a thread that slept takes
  // up to a millisecond to wake on a loaded machine: the benchmark's backdrop frame took 22-29 ms
  // with a watch of 100-300 µs against 31-34 ms with one of 30 µs, its CPU time the same (load
  // 10). Watching without end, the threads of a loaded machine doubled that CPU time.
  static void wait_until_drawn(const std::atomic<std::uint32_t>& left) {
    constexpr auto WATCH_PASS = std::chrono::microseconds(200);
    if (left.load(std::memory_order_acquire) == 0) return;
    const auto until = std::chrono::steady_clock::now() + WATCH_PASS;
    do {
      for (int i = 0; i < 32; ++i) {
        if (left.load(std::memory_order_acquire) == 0) return;
        _mm_pause();
      }
    } while (std::chrono::steady_clock::now() < until);
    for (std::uint32_t now; (now = left.load(std::memory_order_acquire)) != 0;) left.wait(now, std::memory_order_acquire);
  }

  // Into passes_[i]'s whole_waits, the passes of earlier waves every tile of it waits for: those
  // drawing into its target or sampling it. Those whose targets only its draws sample are
  // waited for tile by tile, and so, in a loop by tile, are earlier passes drawing into its
  // target (tile for tile) and, for a copy, those drawing what it reads.
  void whole_pass_waits(std::uint32_t i) {
    PassWork& w = *works_[i];
    w.whole_waits.clear();
    for (std::uint32_t q = 0; q < wave_of(i); ++q) {
      const PassWork& earlier = *works_[q];
      if (by_tile_ && same_tiles(earlier, w)) continue;
      if (earlier.target == w.target || holds(earlier.sampled, w.target)) w.whole_waits.push_back(q);
    }
  }

  // Two passes drawing into one target: the second's tile waits only for the first's same tile.
  static bool same_tiles(const PassWork& earlier, const PassWork& later) {
    return earlier.target == later.target && !earlier.copy && !later.copy;
  }

  // What task's tile of passes_[i] waits for. Appended to waits_, the whole-pass ones and, of the
  // earlier waves' passes drawing each texture one of the tile's draws samples, the last (one
  // drawing it before that is waited for by that one) or, in a loop by tile, where a pass waits
  // for only some tiles of the one before, all of them. Appended to tile_waits_, in a loop by
  // tile, the same tile of earlier passes drawing into its target, and for a copy's band the
  // tiles it reads of the earlier passes drawing its source.
  void tile_waits(std::uint32_t i, std::uint32_t tile, Task& task) {
    const PassWork& w = *works_[i];
    task.waits_at = std::uint32_t(waits_.size());
    waits_.insert(waits_.end(), w.whole_waits.begin(), w.whole_waits.end());
    auto wait_for_pass = [&](std::uint32_t q) {
      if (std::find(waits_.begin() + task.waits_at, waits_.end(), q) == waits_.end()) waits_.push_back(q);
    };
    auto wait_for_job = [&](std::uint32_t job) {
      for (std::size_t n = job_wait_starts_[job]; n < job_wait_starts_[job + 1]; ++n) wait_for_pass(job_waits_[n]);
    };
    // The tile's jobs in order, as their items come in its bin.
    if (!w.tile_jobs.empty()) {
      for (std::uint64_t jobs = w.tile_jobs[tile]; jobs != 0; jobs &= jobs - 1) wait_for_job(std::uint32_t(std::countr_zero(jobs)));
    } else {
      std::uint32_t last_job = UINT32_MAX;
      for (const std::uint32_t k : w.bins[tile]) {
        if (w.items[k].draw != last_job) wait_for_job(last_job = w.items[k].draw);
      }
    }
    read_tile_waits_.clear();
    if (by_tile_ && !job_tile_reads_.empty()) read_waits(w, tile, wait_for_pass);
    task.waits = std::uint32_t(waits_.size()) - task.waits_at;
    task.tile_waits_at = std::uint32_t(tile_waits_.size());
    if (by_tile_) {
      for (const std::uint32_t q : same_tile_passes_) {
        if (works_[q]->draws_tile[tile]) tile_waits_.push_back({q, tile});
      }
      tile_waits_.insert(tile_waits_.end(), read_tile_waits_.begin(), read_tile_waits_.end());
      if (w.copy) copy_waits(w, tile, wave_of(i), task);
    }
    task.tile_waits = std::uint32_t(tile_waits_.size()) - task.tile_waits_at;
  }

  // Into read_tile_waits_, the tiles (or a copy's bands) of the earlier passes drawing a texture
  // that the jobs of tile `tile` of `w` read only in part (pass_waits' job_tile_reads_): those
  // holding what the tile's items read of it (DrawJob::reads_for). A pyramid level's tile so
  // starts once the tiles of the level before that it reads are drawn, not the whole level, and
  // the first level's once the bands of the copy it reads are copied. Where a tile's reads
  // cannot be bounded, `wait_for_pass` is given each writer whole.
  template <class WaitForPass>
  void read_waits(const PassWork& w, std::uint32_t tile, const WaitForPass& wait_for_pass) {
    const PixelBox box = tile_box(w, tile);
    std::fill(tile_job_areas_.begin(), tile_job_areas_.end(), PixelBox{});
    for (const std::uint32_t k : w.bins[tile]) {
      const Item& item = w.items[k];
      if (job_tile_read_starts_[item.draw] != job_tile_read_starts_[item.draw + 1]) tile_job_areas_[item.draw] = tile_job_areas_[item.draw].united(item.box.intersect(box));
    }
    for (std::size_t job = 0; job + 1 < job_tile_read_starts_.size(); ++job) {
      if (tile_job_areas_[job].empty()) continue;
      for (std::size_t n = job_tile_read_starts_[job]; n < job_tile_read_starts_[job + 1]; ++n) {
        const TileReads& reads = job_tile_reads_[n];
        const std::optional<PixelBox> read = w.jobs[job]->reads_for(*reads.texture, tile_job_areas_[job]);
        for (std::uint32_t q = 0; q <= reads.last_writer; ++q) {
          const PassWork& writer = *works_[q];
          if (writer.target != reads.texture) continue;
          if (!read) {
            wait_for_pass(q);
          } else if (writer.copy) {
            const TextureToTextureCopy& c = *writer.copy;
            const int y0 = std::max(read->y0, int(c.dst_origin.y)), y1 = std::min(read->y1, int(c.dst_origin.y + c.extent.height));
            const int x0 = std::max(read->x0, int(c.dst_origin.x)), x1 = std::min(read->x1, int(c.dst_origin.x + c.extent.width));
            if (x0 >= x1 || y0 >= y1) continue;
            for (int b = (y0 - int(c.dst_origin.y)) / COPY_BAND, last = (y1 - 1 - int(c.dst_origin.y)) / COPY_BAND; b <= last; ++b) {
              if (writer.draws_tile[std::size_t(b)]) read_tile_waits_.push_back({q, std::uint32_t(b)});
            }
          } else {
            const PixelBox part = read->intersect({0, 0, writer.width, writer.height});
            if (part.empty()) continue;
            for (int ty = part.y0 / TILE_HEIGHT; ty <= (part.y1 - 1) / TILE_HEIGHT; ++ty) {
              for (int tx = part.x0 / TILE_WIDTH; tx <= (part.x1 - 1) / TILE_WIDTH; ++tx) {
                const std::uint32_t t = std::uint32_t(ty * writer.tiles_x + tx);
                if (writer.draws_tile[t]) read_tile_waits_.push_back({q, t});
              }
            }
          }
        }
      }
    }
  }

  // What tile_waits asks of passes_[i] alike for each of its tiles, worked out once before them:
  // by job, the passes a tile with an item of the job waits for on its account (of the earlier
  // waves' passes drawing each texture the job's draw samples, the last, or in a loop by tile
  // all of them), into job_waits_ from job_wait_starts_[job]; and in a loop by tile the earlier
  // passes drawing into its target, whose same tile each tile waits for.
  void pass_waits(std::uint32_t i) {
    const PassWork& w = *works_[i];
    job_waits_.clear();
    job_wait_starts_.clear();
    // A held layer is drawn by the task itself, once what the layer samples is drawn: nothing
    // after the layer's wave draws into that (hold_layers), so its last writer now is the one
    // the layer would have waited for.
    auto wait_for_writer = [&](const TextureState* t, auto& wait_for_writer) -> void {
      const auto writer = writers_.find(t);
      if (writer == writers_.end()) return;
      const PassWork& drawn_by = *works_[writer->second];
      if (drawn_by.held) {
        for (const TextureState* s : drawn_by.sampled) wait_for_writer(s, wait_for_writer);
        return;
      }
      if (!by_tile_) {
        job_waits_.push_back(writer->second);
        return;
      }
      for (std::uint32_t q = 0; q <= writer->second; ++q) {
        if (works_[q]->target == t) job_waits_.push_back(q);
      }
    };
    // In a loop by tile, a texture a job reads only in part is waited for tile by tile
    // (read_waits).
    job_tile_reads_.clear();
    job_tile_read_starts_.clear();
    const PixelBox whole{0, 0, w.width, w.height};
    for (std::size_t k = 0; k < w.draw_samples.size(); ++k) {
      job_wait_starts_.push_back(job_waits_.size());
      job_tile_read_starts_.push_back(job_tile_reads_.size());
      for (const TextureState* t : w.draw_samples[k]) {
        const auto writer = writers_.find(t);
        const bool in_part = by_tile_ && k < w.jobs.size() && writer != writers_.end() && !works_[writer->second]->held &&
                             w.jobs[k]->reads_for(*t, whole).has_value();
        if (in_part) job_tile_reads_.push_back({t, writer->second});
        else wait_for_writer(t, wait_for_writer);
      }
    }
    job_wait_starts_.push_back(job_waits_.size());
    job_tile_read_starts_.push_back(job_tile_reads_.size());
    if (job_tile_reads_.empty()) job_tile_read_starts_.clear();
    tile_job_areas_.assign(w.draw_samples.size(), PixelBox{});
    same_tile_passes_.clear();
    if (!by_tile_) return;
    for (std::uint32_t q = 0, before = wave_of(i); q < before; ++q) {
      if (same_tiles(*works_[q], w)) same_tile_passes_.push_back(q);
    }
  }

  // A copy's band waits for the tiles it reads of the passes before it drawing its source, and
  // for the whole of any copy into the source.
  void copy_waits(const PassWork& w, std::uint32_t band, std::uint32_t before, Task& task) {
    const TextureToTextureCopy& c = *w.copy;
    const std::uint32_t y0 = c.src_origin.y + band * COPY_BAND;
    const std::uint32_t y1 = c.src_origin.y + std::min(c.extent.height, (band + 1) * COPY_BAND);
    const std::uint32_t x0 = c.src_origin.x, x1 = c.src_origin.x + c.extent.width;
    const TextureState* src = &c.src.state();
    for (std::uint32_t q = 0; q < before; ++q) {
      const PassWork& earlier = *works_[q];
      if (earlier.target != src) continue;
      if (earlier.copy) {
        if (std::find(waits_.begin() + task.waits_at, waits_.end(), q) == waits_.end()) waits_.push_back(q), ++task.waits;
        continue;
      }
      for (std::uint32_t ty = y0 / TILE_HEIGHT; ty <= (y1 - 1) / TILE_HEIGHT; ++ty) {
        for (std::uint32_t tx = x0 / TILE_WIDTH; tx <= (x1 - 1) / TILE_WIDTH; ++tx) {
          const std::uint32_t tile = ty * std::uint32_t(earlier.tiles_x) + tx;
          if (earlier.draws_tile[tile]) tile_waits_.push_back({q, tile});
        }
      }
    }
  }

  // The first pass of the wave passes_[i] is in.
  std::uint32_t wave_of(std::uint32_t i) const {
    return *std::prev(std::upper_bound(wave_starts_.begin(), wave_starts_.end(), i));
  }

  static bool holds(const std::vector<const TextureState*>& list, const TextureState* t) {
    return std::find(list.begin(), list.end(), t) != list.end();
  }

  // Whether the passes [from, to) (a wave) can be planned beside those of [first, from) (the
  // waves before it): planning a pass moves on its target's marks, version and where it may hold
  // anything but zero, and a pass's marks take in the versions of the textures it samples. So a
  // pass drawing into a target of those before waits for them, and so does one sampling such a
  // target while marks are kept. Nothing is drawn until every wave is planned, so planning reads
  // no texels. The frame that composites 120 layers was planned after them, its 2,000 records
  // set up once the layers were done.
  bool plans_beside(std::uint32_t first, std::uint32_t from, std::uint32_t to) {
    const bool marks = damage_redraws() && !per_pixel_reference();
    planned_targets_.clear();
    for (std::uint32_t i = first; i < from; ++i) planned_targets_.push_back(step_target(passes_[i]));
    for (std::uint32_t i = from; i < to; ++i) {
      if (holds(planned_targets_, step_target(passes_[i]))) return false;
      if (!marks) continue;
      step_reads_.clear();
      if (passes_[i].copy) step_reads_.push_back(&passes_[i].copy->src.state());
      else for (const auto& draw : passes_[i].pass->draws) sampled_textures(draw, step_reads_);
      if (std::any_of(step_reads_.begin(), step_reads_.end(), [&](const TextureState* t) { return holds(planned_targets_, t); })) {
        return false;
      }
    }
    return true;
  }

  static const TextureState* step_target(const WaveStep& step) {
    return step.copy ? &step.copy->dst.state() : &step.pass->desc.color.view.texture().state();
  }

  // Passes that plans_beside lets be planned together draw into textures of their own, so they
  // are planned side by side: a wave of a frame's 120 layers took about 1.1 ms planned one after
  // another, 0.55-0.65 ms on 8 threads. A pass of many records is begun here and its items set
  // up in ranges before the other passes are planned, each whole on one thread, those with the
  // most records first; the thread that sets up a pass's last range finishes it. Planned whole
  // on one thread, the frame's 2,000 records held up the layers it composites or the blurred
  // layers drawn beside it.
  void plan_passes(std::uint32_t first, std::uint32_t last) {
    constexpr std::size_t SIDE_BY_SIDE = 4;  // fewer passes plan faster than threads wake
    if (last - first < SIDE_BY_SIDE || pool_.size() == 1 || !waves_in_one_loop()) {
      for (std::uint32_t i = first; i < last; ++i) plan_step(passes_[i], *works_[i], true);
      return;
    }
    plan_tasks_.clear();
    plan_order_.clear();
    const std::uint64_t spread_records = 4 * std::uint64_t(pool_.size()) * SET_UP_RANGE;
    for (std::uint32_t i = first; i < last; ++i) {
      const std::uint64_t records = records_of(passes_[i]);
      if (!passes_[i].pass || records < spread_records) {
        plan_order_.push_back({records, i});
        continue;
      }
      PassWork& w = *works_[i];
      begin_pass(*passes_[i].pass, w);
      std::uint32_t ranges = 0;
      for (std::uint32_t j = 0; j < w.jobs.size(); ++j) {
        for (std::size_t at = 0, n = w.jobs[j]->count(); at < n; at += SET_UP_RANGE, ++ranges) {
          plan_tasks_.push_back({i, j, at, std::min(n, at + SET_UP_RANGE)});
        }
      }
      w.ranges_left.store(ranges, std::memory_order_relaxed);
      if (ranges == 0) finish_set_up(i);
    }
    std::stable_sort(plan_order_.begin(), plan_order_.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [records, i] : plan_order_) plan_tasks_.push_back({i, PlanTask::WHOLE, 0, 0});
    pool_.parallel_for(plan_tasks_.size(), [&](std::size_t k) {
      const PlanTask& task = plan_tasks_[k];
      PassWork& w = *works_[task.pass];
      if (task.job == PlanTask::WHOLE) return plan_step(passes_[task.pass], w, false);
      w.jobs[task.job]->set_up(task.first, task.last);
      gather(w, task.job, task.first, task.last);
      if (w.ranges_left.fetch_sub(1, std::memory_order_acq_rel) == 1) finish_set_up(task.pass);
    });
  }

  // A pass begun by plan_passes, once every item of its jobs is set up.
  void finish_set_up(std::uint32_t i) {
    PassWork& w = *works_[i];
    for (const auto& job : w.jobs) job->link();
    finish_pass(*passes_[i].pass, w);
  }

  // The records a step's draws set up, roughly what planning it costs.
  static std::uint64_t records_of(const WaveStep& step) {
    std::uint64_t records = 0;
    if (step.pass) {
      for (const auto& draw : step.pass->draws) records += draw.instance_count;
    }
    return records;
  }

  void plan_step(const WaveStep& step, PassWork& w, bool spread) {
    if (step.copy) return plan_copy(*step.copy, w);
    w.copy = nullptr;
    plan_pass(*step.pass, w, spread);
  }

  // A copy between textures as a pass of bands of COPY_BAND rows, each a tile with no items.
  // Its destination changes behind the marks' back.
  void plan_copy(const TextureToTextureCopy& c, PassWork& w) {
    auto& dst = c.dst.state();
    written(dst);
    w.copy = &c;
    w.held = false;
    w.held_from.clear();
    w.target = &dst;
    w.jobs.clear();
    w.items.clear();
    w.resolved.clear();
    w.draw_samples.clear();
    w.sampled.assign(1, &c.src.state());
    w.width = int(c.extent.width), w.height = int(c.extent.height), w.tiles_x = 1;
    const std::uint32_t bands = c.extent.width == 0 ? 0 : (c.extent.height + COPY_BAND - 1) / COPY_BAND;
    w.bins.resize(bands);
    for (auto& bin : w.bins) bin.clear();
    w.tile_jobs.clear();
    // A row copied costs about an eighth of a row of plain fills.
    w.tile_cost.assign(bands, float(c.extent.width) * float(COPY_BAND) / 8);
    w.active.clear();
    for (std::uint32_t b = 0; b < bands; ++b) w.active.push_back(b);
  }

  // Band `band` of a copy planned by plan_copy.
  static void copy_band(const PassWork& w, std::size_t band) {
    const TextureToTextureCopy& c = *w.copy;
    const auto& src = c.src.state();
    auto& dst = c.dst.state();
    const std::size_t texel = src.texel_size(), row = std::size_t(c.extent.width) * texel;
    const std::uint32_t end = std::min(c.extent.height, std::uint32_t(band + 1) * COPY_BAND);
    for (std::uint32_t y = std::uint32_t(band) * COPY_BAND; y < end; ++y) {
      std::memcpy(dst.bytes.data() + ((std::size_t(c.dst_origin.y) + y) * dst.width + c.dst_origin.x) * texel,
                  src.bytes.data() + ((std::size_t(c.src_origin.y) + y) * src.width + c.src_origin.x) * texel, row);
    }
  }

  // A wave of fewer tiles than a few a thread (a blur level, a small layer) would leave most of the
  // pool idle while the last tiles are drawn: each of its tiles, from tasks_[first] on, becomes
  // bands of rows, dearest tiles still first, so every thread takes a share.
  void split_into_bands(std::size_t first) {
    constexpr int MOST_BANDS = TILE_HEIGHT / 16;  // a band of fewer rows costs more in set-up than it saves
    const std::size_t enough = 4 * std::size_t(pool_.size()), tiles = tasks_.size() - first;
    int bands = 1;
    while (bands < MOST_BANDS && tiles * std::size_t(bands) < enough) bands *= 2;
    if (bands == 1) return;
    banded_.assign(tasks_.begin() + std::ptrdiff_t(first), tasks_.end());
    tasks_.resize(first);
    const int rows = TILE_HEIGHT / bands;
    for (const Task& task : banded_) {
      if (works_[task.pass]->copy) {  // a copy's tasks are bands already
        tasks_.push_back(task);
        continue;
      }
      for (int b = 0; b < bands; ++b) {
        Task band = task;
        band.first_row = std::uint16_t(b * rows);
        band.last_row = std::uint16_t(b * rows + rows);
        tasks_.push_back(band);
      }
    }
  }

  // Prepares a pass into `w`: its draws' jobs, the items binned into tiles, the tiles to draw.
  // `spread` lets a large draw's set-up take the pool, which a pass planned on it may not.
  void plan_pass(const RenderPassCommand& pass, PassWork& w, bool spread) {
    begin_pass(pass, w);
    if (spread) start_bins(w);
    for (std::uint32_t k = 0; k < w.jobs.size(); ++k) set_up(w, k, spread);
    finish_pass(pass, w);
  }

  // What a draw's kernel is given of it and of the pass's target.
  static DrawContext draw_context(const DrawCommand& draw, const TextureState& target, TextureFormat format) {
    DrawContext ctx;
    ctx.draw = &draw;
    ctx.target_width = target.width;
    ctx.target_height = target.height;
    ctx.target_format = format;
    ctx.blender = make_blender(draw.pipeline->desc.targets[0]);
    ctx.scissor = PixelBox{int(draw.scissor.x), int(draw.scissor.y), int(draw.scissor.x + draw.scissor.width),
                           int(draw.scissor.y + draw.scissor.height)}
                      .intersect({0, 0, int(target.width), int(target.height)});
    return ctx;
  }

  // The first part of plan_pass: a job for every draw, its items not yet set up.
  void begin_pass(const RenderPassCommand& pass, PassWork& w) {
    w.active.clear();
    w.held = false;
    w.held_from.clear();
    auto& target = pass.desc.color.view.texture().state();
    const TextureFormat format = pass.desc.color.view.format();  // a plain view of an sRGB texture stores unencoded
    w.jobs.clear();
    w.job_draws.clear();
    w.resolved.clear();
    w.target = &target;
    for (const auto& recorded : pass.draws) {
      const DrawCommand* draw_at = &recorded;
      if (recorded.indexed) {
        // check_list let only runs of indices through: each is drawn as the plain draw it is.
        DrawCommand& plain = w.resolved.emplace_back(recorded);
        plain.indexed = false;
        plain.first_vertex = index_run(recorded).value_or(0);
        draw_at = &plain;
      }
      auto* program = static_cast<const Program*>(draw_at->pipeline->desc.vertex_module->program.get());
      auto job = program->prepare(draw_context(*draw_at, target, format));
      if (!job) continue;
      w.jobs.push_back(std::move(job));
      w.job_draws.push_back(draw_at);
    }
    // Marks are kept for formats the tiles are stored in; the reference rule draws everything.
    w.marking = damage_redraws() && !per_pixel_reference() && stored_format(format);
    w.job_contexts.clear();
    w.job_marks.clear();
    w.job_first.clear();
    std::size_t items = 0;
    for (std::size_t k = 0; k < w.jobs.size(); ++k) {
      const DrawContext ctx = draw_context(*w.job_draws[k], target, format);
      w.job_contexts.push_back(ctx);
      w.job_marks.push_back(w.marking ? draw_mark(ctx, !w.jobs[k]->marks_samples()) : 0);
      w.job_first.push_back(items);
      items += w.jobs[k]->count();
    }
    w.items.resize(items);
  }

  // Items [first, last) of job k into their places in w.items, on the thread that has just set
  // up their records: read here, the records come from this core's cache; read once every range
  // is set up, from the caches of the cores that wrote them (the benchmark frame's 2,000 records
  // took 0.12-0.15 ms so on the planning thread while the pool waited).
  static void gather(PassWork& w, std::uint32_t k, std::size_t first, std::size_t last) {
    const DrawJob* job = w.jobs[k].get();
    const DrawContext& ctx = w.job_contexts[k];
    const std::uint64_t shared = w.job_marks[k];
    std::uint64_t vertices = 0;  // worked out for the first item its kernel cannot mark
    Item* out = w.items.data() + w.job_first[k];
    for (std::size_t i = first; i < last; ++i) {
      const PixelBox box = job->bounds(i).intersect(ctx.scissor);
      if (box.empty()) {
        out[i] = {job, k, 0.0f, i, {}, 0, {}};
        continue;
      }
      std::uint64_t mark = 0;
      if (shared != 0) {
        const std::optional<std::uint64_t> own = job->item_mark(i);
        if (!own && vertices == 0) vertices = vertex_mark(ctx);
        // Items a kernel cannot mark alone share the draw's bytes; their index tells them apart.
        if (own) mark = *own == 0 ? 0 : Mark(shared).add(*own).value();
        else mark = Mark(shared).add(vertices).add(i).value();
      }
      out[i] = {job, k, job->cost(i), i, box, mark, job->opaque(i), job->rounds_what_it_reads(i, ctx.target_format)};
    }
  }

  // Empty bins, costs and job bits for every tile of the target of the pass begun in `w`.
  static void start_bins(PassWork& w) {
    const int tiles_x = (int(w.target->width) + TILE_WIDTH - 1) / TILE_WIDTH, tiles_y = (int(w.target->height) + TILE_HEIGHT - 1) / TILE_HEIGHT;
    const std::size_t tile_count = std::size_t(tiles_x) * std::size_t(tiles_y);
    w.tiles_x = tiles_x;
    w.bins.resize(tile_count);
    for (auto& bin : w.bins) bin.clear();
    w.tile_cost.assign(tile_count, 0.0f);
    w.tile_jobs.assign(w.jobs.size() <= 64 ? tile_count : 0, 0);
    w.items_box = {};
    w.binned = true;
  }

  // Items [first, last) of the pass, gathered, into the bins of the tiles they reach, after those
  // binned before them: binned in the pass's order, each bin holds its items in draw order.
  static void bin_items(PassWork& w, std::size_t first, std::size_t last) {
    const bool by_jobs = !w.tile_jobs.empty();
    const std::size_t tiles_x = std::size_t(w.tiles_x);
    for (std::size_t k = first; k < last; ++k) {
      const Item& item = w.items[k];
      const PixelBox& b = item.box;
      if (b.empty()) continue;
      w.items_box = w.items_box.united(b);
      const std::uint64_t job_bit = by_jobs ? std::uint64_t(1) << item.draw : 0;
      for (int ty = b.y0 / TILE_HEIGHT; ty <= (b.y1 - 1) / TILE_HEIGHT; ++ty) {
        for (int tx = b.x0 / TILE_WIDTH; tx <= (b.x1 - 1) / TILE_WIDTH; ++tx) {
          const std::size_t t = std::size_t(ty) * tiles_x + std::size_t(tx);
          w.bins[t].push_back(std::uint32_t(k));
          if (by_jobs) w.tile_jobs[t] |= job_bit;
          const PixelBox part = b.intersect({tx * TILE_WIDTH, ty * TILE_HEIGHT, tx * TILE_WIDTH + TILE_WIDTH, ty * TILE_HEIGHT + TILE_HEIGHT});
          w.tile_cost[t] += item.cost * float((part.x1 - part.x0) * (part.y1 - part.y0));
        }
      }
    }
  }

  // The rest of plan_pass, once every job's items are set up and linked: the items binned into
  // tiles in draw order (unless set_up binned them), the tiles to draw.
  void finish_pass(const RenderPassCommand& pass, PassWork& w) {
    auto& target = pass.desc.color.view.texture().state();
    const TextureFormat format = pass.desc.color.view.format();
    const int width = int(target.width), height = int(target.height);
    const PixelBox whole{0, 0, width, height};

    const bool marking = w.marking;
    if (!marking) target.tile_marks.clear();

    w.draw_samples.clear();
    w.sampled.clear();
    for (std::size_t k = 0; k < w.jobs.size(); ++k) {
      w.draw_samples.emplace_back();
      sampled_textures(*w.job_draws[k], w.draw_samples.back());
      for (const TextureState* t : w.draw_samples.back()) {
        if (!holds(w.sampled, t)) w.sampled.push_back(t);
      }
    }

    const int tiles_x = (width + TILE_WIDTH - 1) / TILE_WIDTH, tiles_y = (height + TILE_HEIGHT - 1) / TILE_HEIGHT;
    const std::size_t tile_count = std::size_t(tiles_x) * tiles_y;
    if (!w.binned) {
      start_bins(w);
      bin_items(w, 0, w.items.size());
    }
    w.binned = false;
    const bool clear = pass.desc.color.load == LoadOp::Clear;
    const float clear_colour[4] = {float(pass.desc.color.clear[0]), float(pass.desc.color.clear[1]),
                                   float(pass.desc.color.clear[2]), float(pass.desc.color.clear[3])};
    if (!pass.desc.color.store) return w.jobs.clear();  // nothing would be kept

    // The tiles to visit: those with items, and those a clear changes. For a
    // texture only passes write (copies may read it), the back end knows where it may hold
    // anything but zero, so a clear to zero skips empty tiles outside that.
    const bool tracked = !(target.usage & TextureUsage::COPY_DST) && !per_pixel_reference();
    const bool zero_clear = clear && std::all_of(std::begin(clear_colour), std::end(clear_colour), [](float c) {
                              return std::bit_cast<std::uint32_t>(c) == 0;
                            });
    const PixelBox was = tracked ? maybe_set(target, whole) : whole;
    w.tracked = tracked;
    w.was_before = was;
    const bool marked = mark_tiles(w, target, format, marking, clear, clear_colour, tile_count);
    // After a clear to zero only the records' boxes may hold anything else, not the whole tiles
    // they reach: a layer's texture is larger than what it draws.
    // (The items' boxes, clipped to the target as they are gathered, united as they are binned.)
    PixelBox now{width, height, 0, 0};
    if (zero_clear && !w.items_box.empty()) now = w.items_box;
    w.active.clear();
    for (std::uint32_t t = 0; t < tile_count; ++t) {
      const int tx = int(t % tiles_x), ty = int(t / tiles_x);
      const PixelBox box{tx * TILE_WIDTH, ty * TILE_HEIGHT, std::min(width, tx * TILE_WIDTH + TILE_WIDTH), std::min(height, ty * TILE_HEIGHT + TILE_HEIGHT)};
      const bool drawn = !w.bins[t].empty();
      if (!drawn && (!clear || (zero_clear && tracked && box.intersect(was).empty()))) continue;
      if (!zero_clear) {
        now = now.united(box);
      }
      // The tile already holds what this pass would draw there.
      if (marked && w.next_marks[t] != 0 && w.next_marks[t] == target.tile_marks[t]) continue;
      w.active.push_back(t);
    }
    dearest_first(w);
    if (marking) target.tile_marks.swap(w.next_marks);
    if (!w.active.empty()) ++target.version;
    if (!clear && !was.empty()) {
      now = now.united(was);
    }
    if (tracked) set_maybe_set(target, now);
    // A tile that nothing draws on holds the clear colour: its bytes are written straight, as
    // the one texel the float tile would store in every place.
    w.target = &target;
    w.format = format;
    w.width = width, w.height = height, w.tiles_x = tiles_x;
    w.clear = clear;
    w.was = zero_clear && tracked ? was : whole;
    std::copy_n(clear_colour, 4, w.clear_colour);
    round_to_stored(format, {0, 0, 1, 1}, w.clear_colour, 4);  // what the first draw blends over
    std::array<std::uint8_t, 16> clear_texel{};
    w.texel = target.texel_size();
    w.direct_clear = clear && !per_pixel_reference() && stored_format(format);
    w.in_place = in_place_blending() && !per_pixel_reference() && blends_in_place(format);
    if (w.direct_clear) {
      TextureState one;
      one.width = one.height = 1;
      one.format = format;
      one.bytes.assign(w.texel, 0);
      store_tile(one, format, {0, 0, 1, 1}, clear_colour, 4);
      std::memcpy(clear_texel.data(), one.bytes.data(), w.texel);
    }
    w.zero_texel = std::all_of(clear_texel.begin(), clear_texel.end(), [](std::uint8_t b) { return b == 0; });
    // A tile row's worth of the clear texel, so a row of any colour is one copy, not a copy a texel.
    w.clear_row.fill(0);
    if (w.direct_clear && !w.zero_texel) {
      for (std::size_t i = 0; i < std::size_t(TILE_WIDTH); ++i) std::memcpy(w.clear_row.data() + i * w.texel, clear_texel.data(), w.texel);
    }
    if (w.active.empty()) w.jobs.clear();
  }

  // The pass's tiles to draw, dearest first, so no thread is left with a heavy tile at the end;
  // tiles of equal cost keep their order. Only the tiles drawn are sorted (a damage frame draws
  // a few of a thousand). Each tile is sorted as one number, its cost's bits above its index: a
  // cost is never below zero, so its bits order as it does, and the frame's thousand tiles sort
  // by their bytes (sort_keys) in a fraction of the time the comparisons through tile_cost took.
  static void dearest_first(PassWork& w) {
    constexpr std::size_t BY_BYTES = 64;  // fewer keys sort faster compared than counted
    thread_local std::vector<std::uint64_t> keys, spare;  // passes planned side by side sort on their own threads
    keys.clear();
    for (const std::uint32_t t : w.active) {
      const std::uint32_t cost = std::bit_cast<std::uint32_t>(w.tile_cost[t] + 0.0f);  // -0 as +0
      keys.push_back(std::uint64_t(~cost) << 32 | t);
    }
    if (keys.size() < BY_BYTES) {
      std::sort(keys.begin(), keys.end());
    } else if (keys == w.keys_before_sort) {  // the tiles and costs of the last time: its order
      keys.assign(w.sorted_keys.begin(), w.sorted_keys.end());
    } else {
      w.keys_before_sort.assign(keys.begin(), keys.end());
      sort_keys(keys, spare);
      w.sorted_keys.assign(keys.begin(), keys.end());
    }
    for (std::size_t n = 0; n < keys.size(); ++n) w.active[n] = std::uint32_t(keys[n]);
  }

  // What drawing the items over a tile takes besides the pass: its float pixels and the rows of
  // what later items cover and what is not yet rounded.
  struct TileScratch {
    std::vector<float> buffer = std::vector<float>(std::size_t(TILE_WIDTH) * TILE_HEIGHT * 4);
    CoverRows covers;
    UnroundedRows unrounded;
    std::vector<std::uint8_t> stored;  // the tile as its target stores it, blending in place
    std::array<RowPiece, 3 * TILE_HEIGHT> read_pieces, written_pieces;  // an item's stretches read in and written back there
  };

  // Where a drawn box's texels go: into `texels` with the box's pixel (x, y) at (x - x0, y - y0),
  // the pass's own target (x0 = y0 = 0) or a part of it held for its reader.
  // With `floats`, the texels are left in the float tile as the items drew them, for a reader
  // that rounds them as it reads them (HeldTexels::floats), and nothing is written to `texels`.
  struct TexelsOut {
    TextureState& texels;
    int x0 = 0, y0 = 0;
    bool own = true;
    bool floats = false;
    std::uint8_t* at(std::size_t texel, int x, int y) const {
      return texels.bytes.data() + (std::size_t(y - y0) * texels.width + std::size_t(x - x0)) * texel;
    }
  };

  // Draws rows [first_row, last_row) of tile t of a planned pass, counted from the tile's top.
  void draw_tile(const PassWork& w, std::size_t t, int first_row = 0, int last_row = TILE_HEIGHT) const {
    if (w.copy) return copy_band(w, t);
    const int tx = int(t % w.tiles_x), ty = int(t / w.tiles_x);
    const PixelBox box{tx * TILE_WIDTH, ty * TILE_HEIGHT + first_row, std::min(w.width, tx * TILE_WIDTH + TILE_WIDTH),
                       std::min(w.height, ty * TILE_HEIGHT + last_row)};
    if (box.empty()) return;  // a band below the target's last row
    thread_local TileScratch scratch;
    draw_box(w, w.bins[t], box, TexelsOut{*w.target}, scratch);
  }

  // Draws the items of `bin` over `box` (at most a tile) and writes the box's texels to `out`.
  void draw_box(const PassWork& w, const std::vector<std::uint32_t>& bin, const PixelBox& box, const TexelsOut& out,
                TileScratch& scratch) const {
    TextureState& target = *w.target;
    const TextureFormat format = w.format;
    const bool clear = w.clear, direct_clear = w.direct_clear, zero_texel = w.zero_texel;
    const float* clear_colour = w.clear_colour;
    const std::size_t texel = w.texel;
    const auto& clear_row = w.clear_row;
    const auto& items = w.items;
    {
      // The clear colour's bytes written straight over a part of the box nothing draws on.
      auto clear_bytes = [&](PixelBox part) {
        if (out.own) part = part.intersect(w.was);  // the rest holds zero already
        if (part.empty()) return;
        for (int y = part.y0; y < part.y1; ++y) {
          std::uint8_t* p = out.at(texel, part.x0, y);
          const std::size_t n = std::size_t(part.x1 - part.x0);
          if (zero_texel) std::memset(p, 0, n * texel);
          else std::memcpy(p, clear_row.data(), n * texel);
        }
      };
      if (bin.empty() && direct_clear && !out.floats) return clear_bytes(box);
      Tile tile{box, scratch.buffer.data(), TILE_WIDTH * 4};
      // Start at the last item that paints the whole tile opaque: nothing before it shows.
      std::size_t first = 0;
      bool covered = false;
      for (std::size_t j = bin.size(); j-- > 0 && !covered;) {
        if (covers(items[bin[j]], box)) first = j, covered = true;
      }
      // Only the pixels inside the drawn items' boxes go through the float tile; a load leaves
      // the rest as it is and a clear writes its bytes there straight.
      PixelBox used = box;
      if (!covered && (!clear || direct_clear)) {
        used = {box.x1, box.y1, box.x0, box.y0};
        for (std::size_t j = first; j < bin.size(); ++j) {
          const PixelBox b = items[bin[j]].box.intersect(box);
          used = used.united(b);
        }
        if (used.empty()) used = {box.x0, box.y0, box.x0, box.y0};
      }
      // Texels left in floats are all read from the float tile: its clear reaches the whole box.
      if (out.floats) used = box;
      if (clear && (used.x0 != box.x0 || used.y0 != box.y0 || used.x1 != box.x1 || used.y1 != box.y1)) {
        clear_bytes({box.x0, box.y0, box.x1, used.y0});
        clear_bytes({box.x0, used.y0, used.x0, used.y1});
        clear_bytes({used.x1, used.y0, box.x1, used.y1});
        clear_bytes({box.x0, used.y1, box.x1, box.y1});
      }
      if (w.in_place) return blend_in_place(w, bin, tile, first, covered, used, out, scratch);
      if (covered) {
        // Its colour replaces the tile's: no clear or load needed.
      } else if (clear) {
        for (int y = used.y0; y < used.y1; ++y) fill_row(tile.at(used.x0, y), used.x1 - used.x0, clear_colour);
      } else {
        load_tile(target, format, used, tile.at(used.x0, used.y0), tile.stride);
      }
      CoverRows& covers = scratch.covers;
      covers.gather(items, bin, first, box);
      // Each item blends over what the target would hold after the items before it: just before
      // it draws, the pixels it may read that earlier items of the tile wrote are rounded to the
      // target's format (what no later item reads goes straight to the store, which rounds it
      // alike). Rounding where the items are, not where the boxes of what follows reach, keeps a
      // shadow under scattered glyphs from being rounded across the whole tile.
      UnroundedRows& unrounded = scratch.unrounded;
      unrounded.reset(box, format);
      for (std::size_t j = first; j < bin.size(); ++j) {
        const auto& item = items[bin[j]];
        PixelBox area = item.box.intersect(box);
        if (area.empty()) continue;
        Tile shaded = tile;
        shaded.covered = covers.of(j - first);
        if (item.rounds_itself) shaded.unrounded = unrounded.rows.data();
        else unrounded.round_reads(shaded, item.opaque, area);
        // A layer only this item reads is drawn over the part it reads here, just before it.
        HeldTexels held;
        if (const PassWork* layer = w.held_from.empty() ? nullptr : w.held_from[bin[j]]) {
          held = draw_held(*layer, *item.job->shifted_read(item.index), area);
          shaded.held = &held;
        }
        item.job->shade(item.index, shaded, area);
        unrounded.mark_drawn(area, item.opaque);
      }
      if (out.floats) return;
      const PixelBox stored{used.x0 - out.x0, used.y0 - out.y0, used.x1 - out.x0, used.y1 - out.y0};
      store_tile(out.texels, format, stored, tile.at(used.x0, used.y0), tile.stride);
    }
  }

  // The texels of held pass `layer` that `read` takes over `area` of its reader's tile, drawn
  // into this thread's float tile and left there for the read that follows, which rounds each
  // to half as it reads it (HeldTexels::floats); where the reader's wide lanes are missing or
  // the layer blends in place, stored into a tile's worth of half floats. Either way the values
  // the target would store, as every texel's value follows from the items over it whichever box
  // they are drawn in.
  HeldTexels draw_held(const PassWork& layer, const DrawJob::ShiftedRead& read, const PixelBox& area) const {
    thread_local TileScratch scratch;
    thread_local TextureState part = [] {
      TextureState t;
      t.width = TILE_WIDTH;
      t.height = TILE_HEIGHT;
      t.format = TextureFormat::Rgba16Float;
      t.bytes.assign(std::size_t(TILE_WIDTH) * TILE_HEIGHT * 8, 0);
      return t;
    }();
    thread_local std::vector<std::uint32_t> bin;
    const PixelBox box =
        PixelBox{area.x0 + read.dx, area.y0 + read.dy, area.x1 + read.dx, area.y1 + read.dy}.intersect({0, 0, layer.width, layer.height});
    const HeldTexels held{layer.target, part.bytes.data(), std::size_t(TILE_WIDTH) * 8, box.x0, box.y0};
    if (box.empty()) return held;
    // The items of the layer's tiles the box reaches, in draw order.
    bin.clear();
    for (int ty = box.y0 / TILE_HEIGHT; ty <= (box.y1 - 1) / TILE_HEIGHT; ++ty) {
      for (int tx = box.x0 / TILE_WIDTH; tx <= (box.x1 - 1) / TILE_WIDTH; ++tx) {
        const auto& tile_bin = layer.bins[std::size_t(ty) * std::size_t(layer.tiles_x) + std::size_t(tx)];
        bin.insert(bin.end(), tile_bin.begin(), tile_bin.end());
      }
    }
    std::sort(bin.begin(), bin.end());
    bin.erase(std::unique(bin.begin(), bin.end()), bin.end());
    // Left in floats, the part is neither stored as half floats nor widened again as it is read.
    if (!layer.in_place && uber::composite_span8_available()) {
      draw_box(layer, bin, box, TexelsOut{part, box.x0, box.y0, false, true}, scratch);
      return {layer.target, reinterpret_cast<const std::uint8_t*>(scratch.buffer.data()), std::size_t(TILE_WIDTH) * 4 * sizeof(float),
              box.x0, box.y0, true};
    }
    draw_box(layer, bin, box, TexelsOut{part, box.x0, box.y0, false}, scratch);
    return held;
  }

  // Draws the items of `bin` from `first` over `used` (the part of the tile they reach) in a
  // tile kept as the target stores its pixels, small enough to stay in the nearest cache: each
  // item's area read into the float tile, shaded and written back, so the next item blends over
  // what the target would hold. Stretches that later items paint opaque are left to them; what
  // the item itself paints opaque is not read in, nor written back where its job writes those
  // bytes. The tile starts as the clear colour or the target's bytes (unless an item covers it)
  // and is copied to `out` at the end. A layer only one item reads is drawn over the part it
  // reads just before that item, as draw_box draws it.
  void blend_in_place(const PassWork& w, const std::vector<std::uint32_t>& bin, Tile tile, std::size_t first, bool covered,
                      const PixelBox& used, const TexelsOut& out, TileScratch& scratch) const {
    std::vector<std::uint8_t>& bytes = scratch.stored;
    bytes.resize(std::size_t(TILE_WIDTH) * TILE_HEIGHT * w.texel);
    const StoredPixels stored{bytes.data(), std::size_t(TILE_WIDTH) * w.texel, tile.box.x0, tile.box.y0, w.format, std::uint32_t(w.texel)};
    auto target_row = [&](int x, int y) { return out.at(w.texel, x, y); };
    const std::size_t row_bytes = std::size_t(used.x1 - used.x0) * w.texel;
    if (!covered) {
      for (int y = used.y0; y < used.y1; ++y) {
        if (!w.clear) std::memcpy(stored.at(used.x0, y), target_row(used.x0, y), row_bytes);
        else if (w.zero_texel) std::memset(stored.at(used.x0, y), 0, row_bytes);
        else std::memcpy(stored.at(used.x0, y), w.clear_row.data(), row_bytes);
      }
    }
    CoverRows& covers = scratch.covers;
    covers.gather(w.items, bin, first, tile.box);
    tile.stored = &stored;
    // The item's area row by row, less what later items paint opaque and, for what is read in,
    // what the item itself paints opaque; at most three stretches a row.
    std::array<RowPiece, 3 * TILE_HEIGHT>& read = scratch.read_pieces;
    std::array<RowPiece, 3 * TILE_HEIGHT>& written = scratch.written_pieces;
    auto pieces_of = [&](const PixelBox& area, const RowSpan* later, const DrawJob::Opaque& own, RowPiece* out) {
      int n = 0;
      RowSpan row[3];
      for (int y = area.y0; y < area.y1; ++y) {
        const int count = outside(area.x0, area.x1, later ? later[y - tile.box.y0] : RowSpan{}, own.row(y), row);
        for (int k = 0; k < count; ++k) out[n++] = {y, row[k].x0, row[k].x1};
      }
      return n;
    };
    for (std::size_t j = first; j < bin.size(); ++j) {
      const auto& item = w.items[bin[j]];
      const PixelBox area = item.box.intersect(tile.box);
      if (area.empty()) continue;
      Tile shaded = tile;
      shaded.covered = covers.of(j - first);
      const auto& opaque = item.opaque;
      const DrawJob::Opaque own{opaque.wide.intersect(area), opaque.tall.intersect(area)};
      const int reads = pieces_of(area, shaded.covered, own, read.data());
      load_spans(stored, read.data(), reads, tile);
      HeldTexels held;
      if (const PassWork* layer = w.held_from.empty() ? nullptr : w.held_from[bin[j]]) {
        held = draw_held(*layer, *item.job->shifted_read(item.index), area);
        shaded.held = &held;
      }
      item.job->shade(item.index, shaded, area);
      // What is written back: what was read in, and the opaque rows too unless the job writes
      // those bytes itself.
      if (item.job->writes_opaque_bytes() || (own.wide.empty() && own.tall.empty())) {
        store_spans(stored, read.data(), reads, tile);
      } else {
        store_spans(stored, written.data(), pieces_of(area, shaded.covered, DrawJob::Opaque{}, written.data()), tile);
      }
    }
    // The target is written once a frame and read much later: aligned stretches bypass the cache.
    // A held part is read next, from the cache.
    for (int y = used.y0; y < used.y1; ++y) {
      std::uint8_t* to = target_row(used.x0, y);
      const std::uint8_t* from = stored.at(used.x0, y);
      std::size_t k = 0;
      if (out.own && (reinterpret_cast<std::uintptr_t>(to) & 15) == 0) {
        for (; k + 16 <= row_bytes; k += 16) {
          _mm_stream_si128(reinterpret_cast<__m128i*>(to + k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
        }
      }
      std::memcpy(to + k, from + k, row_bytes - k);
    }
    _mm_sfence();
  }

  static bool covers(const Item& item, const PixelBox& box) {
    for (const PixelBox& part : {item.opaque.wide, item.opaque.tall}) {
      const PixelBox cover = part.intersect(item.box);
      if (cover.x0 <= box.x0 && cover.y0 <= box.y0 && cover.x1 >= box.x1 && cover.y1 >= box.y1) return true;
    }
    return false;
  }

  // Where a tracked texture may hold anything but zero (`unknown` for one not seen yet), and
  // setting it after a pass; passes planned side by side ask at once, each for its own target.
  PixelBox maybe_set(const TextureState& target, const PixelBox& unknown) {
    std::lock_guard lock(maybe_set_mutex_);
    const auto known = maybe_set_.find(&target);
    return known != maybe_set_.end() ? known->second : unknown;
  }
  void set_maybe_set(const TextureState& target, const PixelBox& box) {
    std::lock_guard lock(maybe_set_mutex_);
    // Forgetting is safe (an unknown texture counts as set throughout), and so is a texture
    // made later at a freed one's address: it starts all zero.
    if (maybe_set_.size() >= 4096) maybe_set_.clear();
    maybe_set_[&target] = box;
  }

  // Each tile's mark after this pass into w.next_marks: where it starts (the clear colour, or for
  // a load what the tile holds) folded with the marks of the items drawn over it in order; 0
  // where any of them is unknown. A load tile nothing draws on keeps its mark, as its texels
  // stay. Answers whether the target's marks are known, so that equal marks may be skipped.
  bool mark_tiles(PassWork& w, const TextureState& target, TextureFormat format, bool marking, bool clear,
                  const float clear_colour[4], std::size_t tile_count) {
    if (!marking) return false;
    const bool known = target.tile_marks.size() == tile_count;
    Mark start;
    start.add(std::uint64_t(format)).add(wide_simd());
    if (clear) {
      start.add(1);
      for (int c = 0; c < 4; ++c) start.add_float(clear_colour[c]);
    }
    w.next_marks.resize(tile_count);
    for (std::size_t t = 0; t < tile_count; ++t) {
      const auto& bin = w.bins[t];
      std::uint64_t mark = clear ? start.value() : known ? target.tile_marks[t] : 0;
      if (mark != 0 && !bin.empty()) {
        Mark folded = clear ? start : Mark(start).add(2).add(mark);
        for (const std::uint32_t k : bin) {
          if (w.items[k].mark == 0) {
            folded = Mark(0);
            mark = 0;
            break;
          }
          folded.add(w.items[k].mark);
        }
        if (mark != 0) mark = folded.value();
      }
      w.next_marks[t] = mark;
    }
    return known;
  }

  // A row's covered stretch joined with [x0, x1) where the two meet; otherwise the wider of them,
  // since one stretch a row is all that is kept.
  static void widen(RowSpan& span, int x0, int x1) {
    if (span.x0 >= span.x1) {
      span = {x0, x1};
    } else if (x0 <= span.x1 && span.x0 <= x1) {
      span = {std::min(span.x0, x0), std::max(span.x1, x1)};
    } else if (x1 - x0 > span.x1 - span.x0) {
      span = {x0, x1};
    }
  }

  // A job's per-item set-up and the gathering of its items, then its links. Ranges of items are spread across the pool when
  // there are several for every thread, and kept small, so that a worker woken late holds up the
  // pass by one short range at most: the benchmark frame's 2,000 records took 0.5-0.7 ms on this
  // thread alone and 0.45-1.1 ms in ranges of 256 over 8 threads, against 0.24-0.32 ms in ranges
  // of 32 (load 10 on 15 cores).
  //
  // With the pass's bins started (start_bins), the calling thread bins each range once it and
  // those before it are gathered, between the ranges it sets up itself: binned after the set-up,
  // the frame's 2,000 records took this thread 0.09-0.1 ms while the pool watched (bins of tile
  // rows spread over the pool took 0.1-0.15 ms, each thread reading the items from the caches of
  // the cores that gathered them).
  void set_up(PassWork& w, std::uint32_t k, bool spread) {
    DrawJob& job = *w.jobs[k];
    const std::size_t n = job.count(), ranges = (n + SET_UP_RANGE - 1) / SET_UP_RANGE;
    const std::size_t job_first = w.job_first[k];
    if (!spread || ranges < 4 * std::size_t(pool_.size())) {
      job.set_up(0, n);
      gather(w, k, 0, n);
      if (w.binned) bin_items(w, job_first, job_first + n);
    } else {
      if (range_gathered_.size() < ranges) range_gathered_ = std::vector<std::atomic<bool>>(ranges);
      for (std::size_t r = 0; r < ranges; ++r) range_gathered_[r].store(false, std::memory_order_relaxed);
      std::size_t binned = 0;  // ranges binned so far, by the calling thread only
      auto bin_gathered = [&] {
        for (; binned < ranges && range_gathered_[binned].load(std::memory_order_acquire); ++binned) {
          bin_items(w, job_first + binned * SET_UP_RANGE, job_first + std::min(n, (binned + 1) * SET_UP_RANGE));
        }
      };
      pool_.parallel_for(ranges, [&](std::size_t r) {
        const std::size_t first = r * SET_UP_RANGE, last = std::min(n, first + SET_UP_RANGE);
        job.set_up(first, last);
        gather(w, k, first, last);
        range_gathered_[r].store(true, std::memory_order_release);
        if (w.binned && pool_.place() == 0) bin_gathered();
      });
      if (w.binned) bin_gathered();
    }
    job.link();
  }

  std::vector<WaveStep> steps_;  // the steps between two other commands of the list
  std::vector<std::uint32_t> pass_tasks_;  // by pass, its tasks in the loop (run_passes)
  std::vector<std::atomic<bool>> range_gathered_;  // set_up's: by range, whether it is gathered
  TextureVersions versions_;
  std::vector<const TextureState*> draw_reads_;  // draws_read_within's scratch
  ThreadPool pool_;
  // The list's commands before this may take the pool; a loop run for none of them is its last.
  std::size_t pooled_until_ = 0;
  bool last_loop_ = false;  // whether the loop of the passes or copy now run is the list's last
  bool many_tiles_ = false;  // whether the last list drew a loop with work for every thread
  std::mutex pass_mutex_;
  // Kept between lists so that steady frames allocate nothing.
  PassWaves waves_;
  static constexpr std::uint32_t COPY_BAND = 16;  // rows a band of a copy in the waves
  std::vector<WaveStep> passes_;  // every wave's passes and copies, wave after wave
  std::vector<std::uint32_t> wave_starts_;        // each wave's first pass, then their count
  std::vector<float> wave_costs_;                 // each wave's rough cost (run_passes)
  std::vector<std::uint32_t> waits_;              // the passes tasks wait for, task after task
  std::vector<TileWait> tile_waits_;              // the single tiles tasks wait for, task after task
  std::vector<std::uint32_t> job_waits_, same_tile_passes_;  // pass_waits' answers for one pass
  std::vector<std::size_t> job_wait_starts_;
  // By job of the pass pass_waits looks at, the textures it reads in part, each with the last of
  // the earlier passes drawing it, from job_tile_read_starts_[job] (empty: none); and by job the
  // box its items cover in the tile read_waits looks at, and the tiles found there.
  struct TileReads {
    const TextureState* texture = nullptr;
    std::uint32_t last_writer = 0;
  };
  std::vector<TileReads> job_tile_reads_;
  std::vector<std::size_t> job_tile_read_starts_;
  std::vector<PixelBox> tile_job_areas_;
  std::vector<TileWait> read_tile_waits_;
  bool by_tile_ = false;                          // whether the loop's tasks wait for single tiles
  std::unordered_map<const TextureState*, std::uint32_t> writers_;  // the last pass drawing each, so far
  std::vector<std::unique_ptr<PassWork>> works_;
  std::vector<Task> tasks_, banded_;
  std::vector<std::atomic<std::uint8_t>> taken_;  // by task, while the loop runs
  std::atomic<std::size_t> first_open_{0};        // no task before it is left to take
  // In a loop by regions (by_regions), each thread's first task in tasks_, then their count (empty:
  // not by regions); and while the loop runs, each region's next task from the front, taken by its
  // own thread, and its end, from which the others take once theirs are done.
  std::vector<std::size_t> region_starts_;
  std::vector<std::uint32_t> by_cost_;     // cheapest_last's scratch
  std::vector<std::uint8_t> is_cheap_;
  struct alignas(64) Region {
    std::atomic<std::size_t> next{0}, back{0};
  };
  std::unique_ptr<Region[]> regions_;
  std::size_t region_count_ = 0;
  std::vector<std::size_t> task_starts_;  // each wave's first in tasks_, then their count
  std::vector<FollowTask> follow_;        // follow_reads' scratch
  std::vector<GapTask> gaps_;             // fill_gaps_of_chains' scratch
  std::vector<ChainTask> chain_tasks_;    // chain_first's scratch
  std::vector<std::uint32_t> follow_from_, follow_places_;
  std::vector<Task> pending_;                // every tile of the waves, wave after wave
  std::vector<const TextureState*> planned_targets_, step_reads_;  // plans_beside's scratch
  // plan_passes' scratch: the passes planned whole (records, pass), and the loop's tasks: a range
  // of a job's items to set up, or a pass to plan whole.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> plan_order_;
  struct PlanTask {
    static constexpr std::uint32_t WHOLE = UINT32_MAX;
    std::uint32_t pass = 0, job = WHOLE;
    std::size_t first = 0, last = 0;
  };
  std::vector<PlanTask> plan_tasks_;
  static constexpr std::size_t SET_UP_RANGE = 32;  // items a range of a job's set-up (set_up)
  // The loop's order of the waves run together, by their place in the list (the last entry
  // serves the later ones), and what it was worked out from (same_order_inputs).
  struct OrderCache {
    OrderInputs inputs;
    std::vector<Task> tasks;
    std::vector<std::size_t> regions;
  };
  std::array<OrderCache, 4> order_caches_;
  std::size_t segment_ = 0;  // the waves run together so far in this list
  std::vector<std::size_t> pending_starts_;  // each wave's first in pending_, then their count
  // By pass, whether it is a copy and its width in tiles; by task of pending_, its tile's cost's
  // bits: what order_tasks reads besides the tasks and their waits.
  std::vector<std::uint32_t> pass_kinds_, pending_costs_;
  // Per texture that only passes reach: where it may hold anything but zero.
  std::mutex maybe_set_mutex_;
  std::unordered_map<const TextureState*, PixelBox> maybe_set_;
  // By texture, how many of the list's commands use it (count_list_uses).
  struct ListUses {
    std::uint32_t count = 0;
    std::size_t last = 0;  // the list's last command using the texture
  };
  std::unordered_map<const TextureState*, ListUses> list_uses_;
  std::size_t loop_end_ = 0;  // the list's first command after the waves being run
  std::vector<const TextureState*> list_reads_;
  // A layer hold_layers may hold: its target, its pass, the one item reading it, if any.
  struct HeldLayer {
    static constexpr std::uint32_t NONE = UINT32_MAX;
    const TextureState* target = nullptr;
    std::uint32_t pass = 0;
    std::uint32_t after = 0;  // the first pass of the next wave: readers are searched from there
    std::uint32_t reader = NONE, item = 0;
    bool ok = true;  // whether nothing else reads it
  };
  std::vector<HeldLayer> held_;
  // By texture, what the loop's steps after the one draw_only_what_is_read has come to read of
  // it: a box, or all of it.
  struct ReadBox {
    bool all = false;
    PixelBox box{};
    void add(const PixelBox& b) { box = box.united(b); }
  };
  std::unordered_map<const TextureState*, ReadBox> read_boxes_;
  std::vector<PixelBox> job_areas_;  // by job of a pass, the box its items cover
  std::vector<std::uint8_t> reads_held_;  // hold_layers' scratch: by draw of a reader, whether it samples one
};

}  // namespace

std::shared_ptr<Backend> make_backend(unsigned threads) { return std::make_shared<CpuBackend>(threads); }

}  // namespace gpu::cpu
