#include "sys/metal/render.h"

#include <chrono>
#include <map>
#include <mutex>

namespace metal {

namespace {
std::mutex names_mutex;
std::map<const void*, std::string>& names() {
  static auto* m = new std::map<const void*, std::string>();
  return *m;
}
}  // namespace

std::string RenderCommandEncoder::numbers(std::span<const std::uint8_t> bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::uint32_t v = std::uint32_t(bytes[i]) | std::uint32_t(bytes[i + 1]) << 8 | std::uint32_t(bytes[i + 2]) << 16 |
                      std::uint32_t(bytes[i + 3]) << 24;
    if (i) out += ",";
    out += std::to_string(v);
  }
  return out + "]";
}

void RenderCommandEncoder::name(const void* object, std::string label) {
  std::lock_guard lock(names_mutex);
  names()[object] = std::move(label);
}

std::string RenderCommandEncoder::name_of(const void* object) {
  if (!object) return "none";
  std::lock_guard lock(names_mutex);
  auto it = names().find(object);
  return it == names().end() ? "?" : it->second;
}

void RenderCommandEncoder::set_render_pipeline_state(const std::shared_ptr<RenderPipelineState>& state) {
  trace.push_back("pipeline " + (state ? state->label : std::string("none")));
}
void RenderCommandEncoder::set_cull_mode(CullMode mode) { trace.push_back("cull " + std::to_string(int(mode))); }
void RenderCommandEncoder::set_front_facing_winding(Winding w) { trace.push_back("winding " + std::to_string(int(w))); }
void RenderCommandEncoder::set_triangle_fill_mode(FillMode mode) { trace.push_back("fill " + std::to_string(int(mode))); }
void RenderCommandEncoder::set_vertex_buffer(const std::shared_ptr<Buffer>& buffer, std::uint64_t offset,
                                             std::uint32_t index) {
  trace.push_back("vertex buffer " + std::to_string(index) + " " + name_of(buffer.get()) + "@" + std::to_string(offset));
}
void RenderCommandEncoder::set_fragment_buffer(const std::shared_ptr<Buffer>& buffer, std::uint64_t offset,
                                               std::uint32_t index) {
  trace.push_back("fragment buffer " + std::to_string(index) + " " + name_of(buffer.get()) + "@" + std::to_string(offset));
}
void RenderCommandEncoder::set_vertex_texture(const std::shared_ptr<Texture>& texture, std::uint32_t index) {
  trace.push_back("vertex texture " + std::to_string(index) + " " + name_of(texture.get()));
}
void RenderCommandEncoder::set_fragment_texture(const std::shared_ptr<Texture>& texture, std::uint32_t index) {
  trace.push_back("fragment texture " + std::to_string(index) + " " + name_of(texture.get()));
}
void RenderCommandEncoder::set_vertex_sampler_state(const std::shared_ptr<SamplerState>& sampler, std::uint32_t index) {
  trace.push_back("vertex sampler " + std::to_string(index) + " " + name_of(sampler.get()));
}
void RenderCommandEncoder::set_fragment_sampler_state(const std::shared_ptr<SamplerState>& sampler, std::uint32_t index) {
  trace.push_back("fragment sampler " + std::to_string(index) + " " + name_of(sampler.get()));
}
void RenderCommandEncoder::set_vertex_bytes(std::span<const std::uint8_t> bytes, std::uint32_t index) {
  trace.push_back("vertex bytes " + std::to_string(index) + " " + numbers(bytes));
}
void RenderCommandEncoder::set_fragment_bytes(std::span<const std::uint8_t> bytes, std::uint32_t index) {
  trace.push_back("fragment bytes " + std::to_string(index) + " " + numbers(bytes));
}
void RenderCommandEncoder::set_blend_color(float, float, float, float) { trace.push_back("blend color"); }
void RenderCommandEncoder::set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  trace.push_back("scissor " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                  std::to_string(h));
}
void RenderCommandEncoder::set_viewport(double, double, double, double, double, double) { trace.push_back("viewport"); }
void RenderCommandEncoder::set_stencil_reference_value(std::uint32_t) { trace.push_back("stencil reference"); }
void RenderCommandEncoder::draw_primitives(PrimitiveType, std::uint32_t start, std::uint32_t count,
                                           std::uint32_t instances, std::uint32_t base_instance) {
  trace.push_back("draw " + std::to_string(start) + " " + std::to_string(count) + " x" + std::to_string(instances) +
                  " +" + std::to_string(base_instance));
}
void RenderCommandEncoder::draw_indexed_primitives(PrimitiveType, std::uint32_t count, IndexType type,
                                                   const std::shared_ptr<Buffer>& index_buffer, std::uint64_t offset,
                                                   std::uint32_t instances, std::int32_t base_vertex,
                                                   std::uint32_t base_instance) {
  trace.push_back("draw indexed " + std::to_string(count) + (type == IndexType::UInt16 ? " u16 " : " u32 ") +
                  name_of(index_buffer.get()) + "@" + std::to_string(offset) + " x" + std::to_string(instances) +
                  " base " + std::to_string(base_vertex) + " +" + std::to_string(base_instance));
}
void sample_counter(CommandBuffer& cb, const std::shared_ptr<CounterSampleBuffer>& samples, std::uint32_t index) {
  if (!samples || index == COUNTER_DONT_SAMPLE || index >= samples->sample_count()) return;
  // The work may run after the command buffer object is gone: it reads the clock itself.
  cb.add_work([samples, index] {
    samples->samples()[index] = std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                  std::chrono::steady_clock::now().time_since_epoch())
                                                  .count());
  });
}

RenderCommandEncoder::RenderCommandEncoder(RenderPassDescriptor desc, CommandBuffer* owner)
    : descriptor(std::move(desc)), owner_(owner) {
  if (owner_) sample_counter(*owner_, descriptor.samples, descriptor.start_of_vertex_sample);
}

void RenderCommandEncoder::end_encoding() {
  if (ended_) return;
  ended_ = true;
  if (owner_) sample_counter(*owner_, descriptor.samples, descriptor.end_of_fragment_sample);
}

std::variant<std::shared_ptr<RenderPipelineState>, std::string> new_render_pipeline_state(
    const RenderPipelineDescriptor& desc) {
  // The soft device checks what a real one would refuse outright: attributes reading buffers
  // the descriptor gives no layout for.
  if (desc.vertex) {
    for (const auto& a : desc.vertex->attributes) {
      if (a && (a->buffer_index >= desc.vertex->layouts.size() || !desc.vertex->layouts[a->buffer_index])) {
        return std::string("a vertex attribute reads buffer ") + std::to_string(a->buffer_index) +
               ", which has no layout";
      }
    }
  }
  return std::make_shared<RenderPipelineState>(desc);
}

std::shared_ptr<RenderCommandEncoder> CommandBuffer::render_command_encoder(const RenderPassDescriptor& desc) {
  if (executor_->refuses(Creation::RenderEncoder)) return nullptr;
  return std::make_shared<RenderCommandEncoder>(desc, this);
}

}  // namespace metal
