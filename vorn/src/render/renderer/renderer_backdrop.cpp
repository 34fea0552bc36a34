// Backdrop blurs in a frame: planning (which records, which pyramid level, which region) as the
// last step of prepare, and the drawing side: the pass split around each backdrop blur, the copy
// of what lies behind it, the pyramid passes and the composite.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/src/fatal.h"
#include "vorn/src/render/renderer/renderer.h"

namespace vorn::render {
namespace {

constexpr std::size_t MOST_BACKDROP_BLURS = 4;

std::uint32_t ceil64(std::uint32_t v) { return (v + 63) / 64 * 64; }

}  // namespace

void Renderer::ensure_backdrop(const gpu::Device& device, gpu::TextureFormat format, std::uint32_t width,
                               std::uint32_t height) {
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  auto it = std::find_if(backdrops_.begin(), backdrops_.end(), [&](const auto& b) { return b.first == format; });
  if (it != backdrops_.end() && it->second.texture.width() == width && it->second.texture.height() == height) return;
  pass::Backdrop copy;
  copy.texture = device.create_texture({"effect backdrop", width, height, 1, 1, 1, format,
                                        gpu::TextureUsage::COPY_DST | gpu::TextureUsage::TEXTURE_BINDING |
                                            gpu::TextureUsage::RENDER_ATTACHMENT});
  copy.view = copy.texture.create_view();
  if (backdrop_) backdrop_->bind_backdrop(device, format, copy.view);
  if (it != backdrops_.end()) it->second = std::move(copy);
  else backdrops_.emplace_back(format, std::move(copy));
}

const pass::Backdrop* Renderer::backdrop_copy(gpu::TextureFormat format) const {
  for (const auto& [f, b] : backdrops_) {
    if (f == format) return &b;
  }
  return nullptr;
}

void Renderer::plan_backdrops(const gpu::Device& device) {
  const bool layer_targets =
      std::any_of(layers_.slots.begin(), layers_.slots.end(), [](const auto& t) { return bool(t); });
  auto each_format = [&](auto&& f) {
    f(format_);
    for (const auto& [other, _] : other_formats_) f(other);
    if (layer_targets) f(FLOAT);
  };
  const auto is_blur = [](const EffectRecord& e) { return e.record.kind() == kind::BACKDROP_BLUR; };
  const bool any_blur = std::any_of(effects_.begin(), effects_.end(), is_blur);
  if (any_blur || std::any_of(effects_.begin(), effects_.end(), [](const auto& e) { return e.record.params[0] != 0; })) {
    each_format([&](gpu::TextureFormat f) { ensure_backdrop(device, f, target_width_, target_height_); });
  }
  if (backdrop_) backdrop_entries_.clear();
  if (!any_blur || target_width_ == 0 || target_height_ == 0) return;

  if (!backdrop_) {
    backdrop_ = std::make_unique<backdrop_blur::BackdropBlur>(device, group0_layout_);
    for (const auto& [f, copy] : backdrops_) backdrop_->bind_backdrop(device, f, copy.view);
  }
  each_format([&](gpu::TextureFormat f) { backdrop_->ensure_composite(device, f); });

  // The first four backdrop blurs of the frame, each with a slot of its own.
  std::vector<backdrop_blur::Entry> entries;
  std::size_t found = 0;
  std::array<std::uint32_t, 2> needed{64, 64};
  for (const auto& e : effects_) {
    if (e.record.kind() != kind::BACKDROP_BLUR) continue;
    if (found++ == MOST_BACKDROP_BLURS) break;
    auto entry = backdrop_blur::plan_entry(e.record.rect, e.record.params[0], target_width_, target_height_);
    if (!entry) continue;
    entry->index = e.index;
    entry->slot = std::uint32_t(entries.size());
    const auto size = backdrop_blur::needed_size(*entry);
    needed = {std::max(needed[0], size[0]), std::max(needed[1], size[1])};
    entries.push_back(*entry);
  }
  const std::array<std::uint32_t, 2> allowed = {ceil64((target_width_ + 1) / 2) + 64, ceil64((target_height_ + 1) / 2) + 64};
  backdrop_->ensure_pyramid(device, needed, allowed);
  if (!backdrop_->pyramid() || entries.empty()) return;

  std::vector<std::uint8_t> block(std::size_t(entries.back().slot + 1) * backdrop_blur::SLOT_BYTES, 0);
  for (const auto& e : entries) {
    const auto records = backdrop_blur::level_records(e, backdrop_->pyramid()->size, {target_width_, target_height_});
    for (std::size_t i = 0; i < records.size(); ++i) {
      std::memcpy(block.data() + e.slot * backdrop_blur::SLOT_BYTES + i * backdrop_blur::RECORD_BYTES, &records[i],
                  sizeof(backdrop_blur::Level));
    }
  }
  backdrop_entries_ = std::move(entries);
  staging_->write_buffer(backdrop_->levels(), 0, block);
}

bool Renderer::split_and_copy(pass::ActivePass& pass, const Into& into, std::array<float, 2> lo, std::array<float, 2> hi,
                              bool read_by_later_lists) {
  if (!pass.splittable()) return false;
  const gpu::Texture target = pass.target().texture();
  const auto* copy = backdrop_copy(target.format());
  if (!(target.usage() & gpu::TextureUsage::COPY_SRC) || !copy) return false;
  const Frame frame = frame_of(into);
  pass.end();
  auto& encoder = pass.encoder();
  if (into.layer) {
    // Only part of the copy is written: the rest must read as transparent.
    gpu::RenderPassDescriptor clear;
    clear.label = "backdrop clear";
    clear.color.view = copy->view;
    encoder.begin_render_pass(clear).end();
  }
  const float ox = std::ceil(frame.x), oy = std::ceil(frame.y);
  const float x0 = std::max({std::floor(lo[0]), ox, 0.0f}), y0 = std::max({std::floor(lo[1]), oy, 0.0f});
  const float x1 = std::min({std::ceil(hi[0]), frame.x + float(frame.width), float(copy->texture.width()), ox + float(target.width())});
  const float y1 = std::min({std::ceil(hi[1]), frame.y + float(frame.height), float(copy->texture.height()), oy + float(target.height())});
  if (x1 > x0 && y1 > y0) {
    encoder.copy_texture_to_texture(target, {std::uint32_t(x0 - ox), std::uint32_t(y0 - oy), 0}, copy->texture,
                                    {std::uint32_t(x0), std::uint32_t(y0), 0},
                                    {std::uint32_t(x1 - x0), std::uint32_t(y1 - y0), 1}, read_by_later_lists);
  }
  return true;
}

void Renderer::encode_pyramid(gpu::CommandEncoder& encoder, gpu::TextureFormat copy_format, const backdrop_blur::Entry& e) {
  const auto& pyramid = *backdrop_->pyramid();
  const auto* level0 = backdrop_->level0_group(copy_format);
  if (!level0) return;
  auto run = [&](const gpu::TextureView& view, std::uint32_t level, const gpu::BindGroup& group, std::uint32_t record,
                 const gpu::RenderPipeline& pipeline) {
    gpu::RenderPassDescriptor desc;
    desc.label = "backdrop blur";
    desc.color.view = view;
    // Each blur draws the levels it reads first: what a level holds is read in this frame alone.
    desc.color.read_by_later_lists = false;
    auto pass = encoder.begin_render_pass(desc);
    // Only the region's footprint at this level, with the texel past each edge: every read of a
    // level is clamped to the region, and a bilinear read at an edge at v texels takes texels
    // floor(v - 0.5) and one more, never further out. Texels past those are drawn for nothing.
    const float k = float(1u << (level + 1));
    const std::uint32_t w = view.texture().width(), h = view.texture().height();
    auto low = [&](float v, std::uint32_t size) { return std::uint32_t(std::clamp(std::floor(v / k) - 1, 0.0f, float(size - 1))); };
    auto high = [&](float v, std::uint32_t size) { return std::uint32_t(std::clamp(std::ceil(v / k) + 1, 0.0f, float(size))); };
    const std::uint32_t x0 = low(e.lo[0] - e.origin[0], w), y0 = low(e.lo[1] - e.origin[1], h);
    const std::uint32_t x1 = std::max(high(e.hi[0] - e.origin[0], w), x0 + 1), y1 = std::max(high(e.hi[1] - e.origin[1], h), y0 + 1);
    pass.set_scissor_rect(x0, y0, x1 - x0, y1 - y0);
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, group, {std::uint32_t(e.slot * backdrop_blur::SLOT_BYTES + record * backdrop_blur::RECORD_BYTES)});
    pass.draw(3, 1);
    pass.end();
  };
  const std::uint32_t L = e.levels;
  run(pyramid.down_views[0], 0, *level0, backdrop_blur::FIRST_DOWN_RECORD, backdrop_->down());
  for (std::uint32_t i = 1; i <= L; ++i) run(pyramid.down_views[i], i, pyramid.down_groups[i], i, backdrop_->down());
  run(pyramid.up_views[L - 1], L - 1, pyramid.up_start[L - 1], L - 1, backdrop_->up());
  for (std::uint32_t m = L - 1; m-- > 0;) run(pyramid.up_views[m], m, pyramid.up_continue[m], m, backdrop_->up());
}

void Renderer::draw_backdrop_blur(pass::ActivePass& pass, const Into& into, const backdrop_blur::Entry& entry,
                                  const Instance& r, std::uint32_t index) {
  const Frame frame = frame_of(into);
  auto clamp_to = [](float v, std::uint32_t size) { return std::clamp(v, 0.0f, float(size)); };
  const float x0 = clamp_to(std::floor(std::fmax(r.rect[0], r.clip[0])) - frame.x, frame.width);
  const float y0 = clamp_to(std::floor(std::fmax(r.rect[1], r.clip[1])) - frame.y, frame.height);
  const float x1 = clamp_to(std::ceil(std::fmin(r.rect[0] + r.rect[2], r.clip[2])) - frame.x, frame.width);
  const float y1 = clamp_to(std::ceil(std::fmin(r.rect[1] + r.rect[3], r.clip[3])) - frame.y, frame.height);
  if (!(x1 > x0) || !(y1 > y0)) return;
  const gpu::TextureFormat copy_format = pass.target().texture().format();
  // The taps are clamped to the region, but a bilinear tap at its edge takes a share of the texel
  // just past it: copy a texel more either way, or that texel holds what an earlier blur of the
  // shared copy left there (nothing, in a fresh one). Only this blur's first level reads the copy:
  // what it holds is read in this frame alone.
  if (!split_and_copy(pass, into, {entry.lo[0] - 1, entry.lo[1] - 1}, {entry.hi[0] + 1, entry.hi[1] + 1}, false)) return;
  encode_pyramid(pass.encoder(), copy_format, entry);
  pass.begin(float(frame.width), float(frame.height));

  const auto saved = pass.scissor();
  gpu::ScissorRect box{std::uint32_t(x0), std::uint32_t(y0), std::uint32_t(x1 - x0), std::uint32_t(y1 - y0)};
  if (saved) {
    const std::uint32_t bx0 = std::max(box.x, saved->x), by0 = std::max(box.y, saved->y);
    const std::uint32_t bx1 = std::min(box.x + box.width, saved->x + saved->width);
    const std::uint32_t by1 = std::min(box.y + box.height, saved->y + saved->height);
    box = {bx0, by0, bx1 > bx0 ? bx1 - bx0 : 0, by1 > by0 ? by1 - by0 : 0};
  }
  if (box.width > 0 && box.height > 0) {
    auto& p = pass.get();
    p.set_scissor_rect(box.x, box.y, box.width, box.height);
    p.set_pipeline(*backdrop_->composite(into.format));
    p.set_bind_group(0, into.layer ? layers_.target(*into.layer)->draw_group : default_group_);
    p.set_bind_group(1, backdrop_->pyramid()->result, {std::uint32_t(entry.slot * backdrop_blur::SLOT_BYTES)});
    p.set_vertex_buffer(0, instance_buffer_);
    p.draw(4, 1, 0, index);
  }
  pass.restore_scissor(saved);
}

}  // namespace vorn::render
