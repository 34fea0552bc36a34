/*
 * Records one render pass onto a Metal render encoder. The constructor opens the encoder on the
 * shared recording's command buffer and the destructor ends it. Setters for pipelines and vertex
 * buffers go to Metal at once, while bind groups and immediates collect in the lazy binder and the
 * index buffer is remembered for the draw. Each non-empty draw calls flush first, which also binds
 * vertex and index buffers again when a store has changed its Metal buffer. Whatever the pass uses
 * is added to a keep list that the recording takes over at the end.
 */
#include "vorn/src/services/own_gpu/pass.h"

#include <algorithm>
#include <cstring>

#include "base/src/fatal.h"
#include "vorn/src/services/own_gpu/refusal.h"

namespace vorn::gpu::metal::pass {

namespace {

constexpr std::size_t MOST_COLOR_ATTACHMENTS = 4;

// The lock covers just the read. The caller gets its own reference, so the buffer stays alive even
// if the store moves on to another one afterwards.
std::shared_ptr<resource::BufferRaw> current_of(store::Store& store) {
  std::lock_guard lock(store.mutex);
  return store.slots.current;
}

// The cast yields null for a buffer of another back end, and the program then stops instead of
// reading a foreign object.
resource::MetalBuffer& own_buffer(const ::gpu::Buffer& buffer) {
  auto* b = dynamic_cast<resource::MetalBuffer*>(buffer.custom());
  if (!b) vorn::fatal("a Metal buffer");
  return *b;
}

std::uint8_t vertex_index(std::uint32_t slot) { return layout::vertex_buffer_index(slot); }

}  // namespace

MetalPass::MetalPass(const encode::MetalEncoder& encoder, const RenderPassDesc& desc) : rec_(encoder.rec) {
  if (desc.depth_stencil) refuse("depth and stencil");
  if (desc.colors.size() > MOST_COLOR_ATTACHMENTS) refuse("more than four color attachments");
  ::metal::RenderPassDescriptor md;
  keep_ = rec_->rec.shared->keep_list();
  // A missing beginning or end becomes the "don't sample" value, so a pass may time just one of
  // its edges. The query set joins the keep list because the encoder writes into its samples.
  if (desc.timestamps) {
    if (!desc.timestamps->query_set.raw) vorn::fatal("a Metal query set");
    md.samples = desc.timestamps->query_set.raw->samples;
    md.start_of_vertex_sample = desc.timestamps->beginning.value_or(::metal::COUNTER_DONT_SAMPLE);
    md.end_of_fragment_sample = desc.timestamps->end.value_or(::metal::COUNTER_DONT_SAMPLE);
    keep_.push_back(desc.timestamps->query_set.raw);
  }
  bool drawable = false;
  for (std::size_t i = 0; i < desc.colors.size(); ++i) {
    if (!desc.colors[i]) continue;  // an empty entry still takes its index
    const auto& c = *desc.colors[i];
    if (c.resolve) refuse("multisample resolves");
    if (!c.view) vorn::fatal("a Metal texture view");
    ::metal::RenderPassDescriptor::Color color;
    color.texture = c.view->raw;
    color.depth_plane = c.depth_slice.value_or(0);
    color.load = c.dont_care ? ::metal::LoadAction::DontCare
                             : c.load == ::gpu::LoadOp::Clear ? ::metal::LoadAction::Clear : ::metal::LoadAction::Load;
    color.clear = c.clear;
    color.store = c.store ? ::metal::StoreAction::Store : ::metal::StoreAction::DontCare;
    md.colors[i] = color;
    // The first attachment present sets the size that set_scissor_rect clamps to; a pass with none
    // leaves it at zero.
    if (!width_) {
      width_ = c.view->raw->descriptor().width;
      height_ = c.view->raw->descriptor().height;
    }
    drawable = drawable || c.view->drawable;
    keep_.push_back(c.view);
  }
  // The recording is shared with the encoder, so its lock is held while the command buffer
  // changes. Metal allows one open encoder at a time on a command buffer, so a running blit
  // encoder has to end before the render encoder is made.
  std::lock_guard lock(rec_->mutex);
  auto& r = rec_->rec;
  r.end_blit();
  if (drawable) r.drawable = true;
  raw_ = r.command_buffer().render_command_encoder(md);
  if (!raw_) vorn::fatal("a Metal render encoder");
}

MetalPass::~MetalPass() {
  // Encoding must end before another encoder can open on the same command buffer. The keep list
  // then moves into the recording, so the resources outlive this object.
  raw_->end_encoding();
  rec_->absorb(std::move(keep_));
}

void MetalPass::set_pipeline(const std::shared_ptr<const pipeline::PipelineRaw>& pipeline) {
  if (!pipeline) vorn::fatal("a Metal render pipeline");
  // Binding the same pipeline object again costs nothing. The test compares pointers, so an equal
  // pipeline made separately is still sent.
  if (pipeline == pipeline_) return;
  raw_->set_render_pipeline_state(pipeline->state);
  raw_->set_cull_mode(pipeline->cull);
  raw_->set_front_facing_winding(pipeline->winding);
  raw_->set_triangle_fill_mode(pipeline->fill ? ::metal::FillMode::Lines : ::metal::FillMode::Fill);
  // The binder gets the outgoing layout, or null for the first pipeline, together with the new
  // one, so this must run before pipeline_ is replaced.
  binds_.pipeline_bound(pipeline_ ? pipeline_->layout.get() : nullptr, *pipeline->layout);
  keep_.push_back(pipeline);
  pipeline_ = pipeline;
}

void MetalPass::set_bind_group(std::uint32_t index, const std::shared_ptr<const layout::GroupRaw>& group,
                               std::vector<std::uint32_t> offsets) {
  binds_.set_bind_group(index, group, std::move(offsets), keep_);
}

void MetalPass::set_index_buffer(const ::gpu::Buffer& buffer, IndexFormat format, std::uint64_t offset) {
  auto& b = own_buffer(buffer);
  auto raw = current_of(*b.store);
  keep_.push_back(raw);
  // Nothing goes to Metal here, since the index buffer travels with the draw call. The store is
  // kept beside the buffer so that flush can fetch a newer one.
  index_ = Index{b.store, raw, offset, format};
}

void MetalPass::set_vertex_buffer(std::uint32_t slot, const ::gpu::Buffer* buffer, std::uint64_t offset) {
  const std::uint8_t at = vertex_index(slot);
  // Dropping the old entry keeps at most one per slot, and flush will not bind a buffer again that
  // was replaced or unset.
  std::erase_if(vertex_, [&](const Vertex& v) { return v.slot == slot; });
  if (!buffer) {
    raw_->set_vertex_buffer(nullptr, offset, at);
    return;
  }
  auto& b = own_buffer(*buffer);
  auto raw = current_of(*b.store);
  raw_->set_vertex_buffer(raw->buffer, offset, at);
  keep_.push_back(raw);
  // The store is remembered and not its current Metal buffer, because flush has to look that up
  // again after a swap.
  vertex_.push_back({slot, b.store, offset});
}

void MetalPass::set_immediates(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  binds_.set_immediates(offset, bytes);
}

void MetalPass::draw_indirect() { refuse("indirect draws"); }
void MetalPass::draw_mesh_tasks() { refuse("mesh shaders"); }
void MetalPass::write_timestamp() { refuse("timestamps"); }
void MetalPass::begin_occlusion_query() { refuse("occlusion queries"); }
void MetalPass::begin_pipeline_statistics_query() { refuse("query sets"); }
void MetalPass::execute_bundles() { refuse("render bundles"); }

void MetalPass::set_blend_constant(float r, float g, float b, float a) { raw_->set_blend_color(r, g, b, a); }

void MetalPass::set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  // A rectangle reaching past the attachment is cut to it: Metal does not allow one outside.
  const std::uint32_t cx = std::min(x, width_), cy = std::min(y, height_);
  // Since cx and cy never exceed the attachment's size, the subtractions cannot wrap. On an
  // attachment 100 wide, x 90 with width 50 becomes 90 with width 10, and x 120 becomes 100 with
  // width 0.
  raw_->set_scissor_rect(cx, cy, std::uint32_t(std::min<std::uint64_t>(width, width_ - cx)),
                         std::uint32_t(std::min<std::uint64_t>(height, height_ - cy)));
}

void MetalPass::set_viewport(float x, float y, float width, float height, float min_depth, float max_depth) {
  raw_->set_viewport(x, y, width, height, min_depth, max_depth);
}

void MetalPass::set_stencil_reference(std::uint32_t value) { raw_->set_stencil_reference_value(value); }

void MetalPass::draw(std::uint32_t first_vertex, std::uint32_t vertex_count, std::uint32_t first_instance,
                     std::uint32_t instance_count) {
  if (vertex_count == 0 || instance_count == 0) return;
  // flush runs before the pipeline test, so buffer swaps are picked up even when no pipeline is
  // set and the draw is dropped.
  flush();
  if (!pipeline_) return;
  raw_->draw_primitives(pipeline_->primitive, first_vertex, vertex_count, instance_count, first_instance);
}

void MetalPass::draw_indexed(std::uint32_t first_index, std::uint32_t index_count, std::int32_t base_vertex,
                             std::uint32_t first_instance, std::uint32_t instance_count) {
  if (index_count == 0 || instance_count == 0) return;
  // flush may replace index_->buffer, so the range check below has to come after it to measure the
  // buffer that is really drawn from.
  flush();
  if (!pipeline_ || !index_) return;
  const std::uint64_t size = index_->format == IndexFormat::Uint16 ? 2 : 4;
  // Start is in bytes and includes the bound offset. With 16-bit indices, offset 16 and first
  // index 10 it is 36; in a 64-byte buffer that leaves 28 bytes, so 14 indices fit and 15 stop the
  // program. Testing start against the size first keeps the subtraction from wrapping.
  const std::uint64_t start = std::uint64_t(first_index) * size + index_->offset;
  // Indices read past the index buffer used to go unchecked.
  if (start > index_->buffer->size || std::uint64_t(index_count) * size > index_->buffer->size - start) {
    vorn::fatal("an index range past the end of a buffer");
  }
  raw_->draw_indexed_primitives(pipeline_->primitive, index_count,
                                index_->format == IndexFormat::Uint16 ? ::metal::IndexType::UInt16 : ::metal::IndexType::UInt32,
                                index_->buffer->buffer, start, instance_count, base_vertex, first_instance);
}

namespace {
// The render encoder's vertex or fragment calls.
class RenderStageSink final : public StageSink {
 public:
  RenderStageSink(::metal::RenderCommandEncoder& raw, bool vertex) : raw_(raw), vertex_(vertex) {}
  void buffer(const std::shared_ptr<::metal::Buffer>& b, std::uint64_t offset, std::uint32_t index) override {
    if (vertex_) raw_.set_vertex_buffer(b, offset, index);
    else raw_.set_fragment_buffer(b, offset, index);
  }
  void texture(const std::shared_ptr<::metal::Texture>& t, std::uint32_t index) override {
    if (vertex_) raw_.set_vertex_texture(t, index);
    else raw_.set_fragment_texture(t, index);
  }
  void sampler(const std::shared_ptr<::metal::SamplerState>& s, std::uint32_t index) override {
    if (vertex_) raw_.set_vertex_sampler_state(s, index);
    else raw_.set_fragment_sampler_state(s, index);
  }
  void bytes(std::span<const std::uint8_t> bytes, std::uint32_t index) override {
    if (vertex_) raw_.set_vertex_bytes(bytes, index);
    else raw_.set_fragment_bytes(bytes, index);
  }

 private:
  ::metal::RenderCommandEncoder& raw_;
  bool vertex_;
};
}  // namespace

void MetalPass::flush() {
  if (binds_.take_swaps()) {
    // Some storage replaced its Metal buffer: everything bound by buffer goes again.
    for (const auto& v : vertex_) {
      auto raw = current_of(*v.store);
      raw_->set_vertex_buffer(raw->buffer, v.offset, vertex_index(v.slot));
      keep_.push_back(raw);
    }
    if (index_) {
      index_->buffer = current_of(*index_->store);
      keep_.push_back(index_->buffer);
    }
  }
  if (!pipeline_) return;
  // Both sinks hold the encoder by reference and live for this call alone. Each stage is paired
  // with the sizes its shader compile reported, which the binder receives along with the
  // pipeline's layout.
  RenderStageSink vertex(*raw_, true), fragment(*raw_, false);
  const SinkStage stages[] = {{layout::VERTEX, &vertex, &pipeline_->sizes[layout::VERTEX]},
                              {layout::FRAGMENT, &fragment, &pipeline_->sizes[layout::FRAGMENT]}};
  binds_.flush(*pipeline_->layout, stages, keep_);
}

}  // namespace vorn::gpu::metal::pass
