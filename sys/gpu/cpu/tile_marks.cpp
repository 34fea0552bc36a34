/*
 * Boils down what a draw depends on to 64-bit values that can be compared in place of the inputs.
 * One function takes the pipeline state, target, immediates and bound resources, the other the
 * draw's counts and the vertex bytes in its range. Both feed a Mark in a fixed order, and
 * variable-length data goes through add_bytes.
 */
#include "sys/gpu/cpu/tile_marks.h"

#include <bit>
#include <cstring>
#include <string_view>
#include <variant>

namespace gpu::cpu {

Mark& Mark::add_float(float v) { return add(std::bit_cast<std::uint32_t>(v)); }

Mark& Mark::add_bytes(std::span<const std::uint8_t> bytes) {
  // The length goes in first, so "ab" then "c" adds other words than "a" then "bc", and a
  // zero-padded tail differs from real zero bytes.
  add(bytes.size());
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    add(word);
  }
  if (i < bytes.size()) {
    // Zeroed first, as the copy fills only part of it: of 11 bytes, 8 went in above and 3 land
    // here.
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, bytes.size() - i);
    add(word);
  }
  return *this;
}

namespace {

void add_text(Mark& m, std::string_view text) {
  m.add_bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace

// Needs a draw with a pipeline. With `textures` false, texture bindings add their slot but not
// which texture is bound.
std::uint64_t draw_mark(const DrawContext& ctx, bool textures) {
  const DrawCommand& d = *ctx.draw;
  const RenderPipelineDescriptor& p = d.pipeline->desc;
  Mark m;
  // Kernels live as long as the process, so the module's program names the code that shades.
  m.add(reinterpret_cast<std::uintptr_t>(p.vertex_module->program.get()));
  add_text(m, p.vertex_entry);
  add_text(m, p.fragment_entry);
  for (const auto& [name, value] : p.constants) {
    add_text(m, name);
    m.add(std::bit_cast<std::uint64_t>(value));
  }
  m.add(std::uint64_t(p.primitive.topology));
  const Blender& b = ctx.blender;
  m.add(std::uint64_t(b.kind) | std::uint64_t(b.write_mask) << 8);
  for (const BlendComponent& c : {b.state.color, b.state.alpha}) {
    m.add(std::uint64_t(c.src) | std::uint64_t(c.dst) << 8 | std::uint64_t(c.op) << 16);
  }
  for (float v : {d.viewport.x, d.viewport.y, d.viewport.width, d.viewport.height}) m.add_float(v);
  // Narrowed to 32 bits before widening, so a negative x0 cannot spread its sign bits into y0's
  // half.
  m.add(std::uint64_t(std::uint32_t(ctx.scissor.x0)) | std::uint64_t(std::uint32_t(ctx.scissor.y0)) << 32);
  m.add(std::uint64_t(std::uint32_t(ctx.scissor.x1)) | std::uint64_t(std::uint32_t(ctx.scissor.y1)) << 32);
  m.add(std::uint64_t(ctx.target_width) | std::uint64_t(ctx.target_height) << 32);
  m.add(std::uint64_t(ctx.target_format));
  m.add(d.immediates.size()).add_bytes(d.immediates);

  for (std::uint32_t g = 0; g < d.groups.size(); ++g) {
    if (!d.groups[g]) continue;
    for (const BindGroupEntry& e : d.groups[g]->entries) {
      m.add(std::uint64_t(g) << 32 | e.binding);
      if (std::holds_alternative<BufferBinding>(e.resource)) {
        // The bytes themselves are marked, not the buffer holding them, so equal contents in
        // another buffer add the same.
        m.add_bytes(ctx.uniform(g, e.binding));
      } else if (const auto* view = std::get_if<TextureView>(&e.resource)) {
        if (!*view || !textures) continue;
        const TextureState& t = view->texture().state();
        // A texture with serial 0 has nothing to be told apart by, so the whole result is 0,
        // whatever was added before.
        if (t.serial == 0) return 0;
        m.add(t.serial).add(t.version);
      } else if (const auto* sampler = std::get_if<Sampler>(&e.resource)) {
        // A null sampler adds the same as one that is not linear.
        m.add(*sampler && (*sampler)->linear ? 2 : 1);
      }
    }
  }
  return m.value();
}

std::uint64_t vertex_mark(const DrawContext& ctx) {
  const DrawCommand& d = *ctx.draw;
  const auto& layouts = d.pipeline->desc.vertex_buffers;
  Mark m;
  m.add(std::uint64_t(d.vertex_count) | std::uint64_t(d.instance_count) << 32);
  m.add(std::uint64_t(d.first_vertex) | std::uint64_t(d.first_instance) << 32);
  for (std::uint32_t slot = 0; slot < d.vertex_buffers.size(); ++slot) {
    const auto bytes = ctx.vertices(slot);
    if (bytes.empty()) continue;
    if (slot >= layouts.size() || layouts[slot].stride == 0) {
      m.add_bytes(bytes);  // no layout to bound the range: all of it
      continue;
    }
    const bool instanced = layouts[slot].step == StepMode::Instance;
    const std::uint64_t first = instanced ? d.first_instance : d.first_vertex;
    const std::uint64_t count = instanced ? d.instance_count : d.vertex_count;
    // Both ends are clamped to the buffer: with stride 16, first 4 and count 6 the range is 64 to
    // 160, cut to 64 to 100 in a 100-byte buffer and empty in a 40-byte one.
    const std::uint64_t begin = std::min<std::uint64_t>(first * layouts[slot].stride, bytes.size());
    const std::uint64_t end = std::min<std::uint64_t>(begin + count * layouts[slot].stride, bytes.size());
    m.add(slot).add_bytes(bytes.subspan(begin, end - begin));
  }
  return m.value();
}

}  // namespace gpu::cpu
