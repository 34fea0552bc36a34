/*
 * Turns encoder calls into CPU draw commands and queues them on a command buffer. Setters only
 * store state; each draw call copies what is bound at that moment into a draw command, and ending
 * the encoder packs the collected draws into one pass for its command buffer. The command buffer
 * joins neighbouring passes into one list that runs as a single work item. The trace switch and
 * the table of object labels are shared by all encoders in the process.
 */
#include "sys/metal/render.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

namespace metal {

namespace {
std::atomic<bool> traces_kept{false};
// Guards the map behind `names()`; hold it for the whole time a reference or iterator into the map
// is in use.
std::mutex names_mutex;
// The map is allocated once and never freed, so labels can still be read while other statics are
// being destroyed. Keys are bare addresses and keep no object alive.
std::map<const void*, std::string>& names() {
  static auto* m = new std::map<const void*, std::string>();
  return *m;
}
}  // namespace

void keep_traces(bool on) { traces_kept = on; }
// A relaxed load is enough because the flag publishes no other data, and this runs on every
// encoder call.
bool keeping_traces() { return traces_kept.load(std::memory_order_relaxed); }

// Reads whole groups of four bytes and drops a shorter tail: 01 00 00 00 00 01 00 00 gives
// "[1,256]", six bytes give one number, and an empty span gives "[]".
std::string RenderCommandEncoder::numbers(std::span<const std::uint8_t> bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    // Each byte is widened to unsigned before shifting, since a plain byte would promote to int
    // and a top byte of 0x80 or more would reach the sign bit.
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

// Null gives "none" and an object without a label gives "?". The label is returned as a copy, made
// while the lock is still held.
std::string RenderCommandEncoder::name_of(const void* object) {
  if (!object) return "none";
  std::lock_guard lock(names_mutex);
  auto it = names().find(object);
  return it == names().end() ? "?" : it->second;
}

void RenderCommandEncoder::set_render_pipeline_state(const std::shared_ptr<RenderPipelineState>& state) {
  if (keeping_traces()) trace.push_back("pipeline " + (state ? state->label : std::string("none")));
  // Compare before the assignment below, or the change would never be seen. The groups are built
  // from the pipeline as well as the bindings, so a new state makes them stale.
  if (state != pipeline_) bindings_changed_ = true;
  pipeline_ = state;
}
void RenderCommandEncoder::set_cull_mode(CullMode mode) { if (keeping_traces()) trace.push_back("cull " + std::to_string(int(mode))); }
void RenderCommandEncoder::set_front_facing_winding(Winding w) { if (keeping_traces()) trace.push_back("winding " + std::to_string(int(w))); }
void RenderCommandEncoder::set_triangle_fill_mode(FillMode mode) { if (keeping_traces()) trace.push_back("fill " + std::to_string(int(mode))); }
void RenderCommandEncoder::set_vertex_buffer(const std::shared_ptr<Buffer>& buffer, std::uint64_t offset,
                                             std::uint32_t index) {
  if (keeping_traces()) trace.push_back("vertex buffer " + std::to_string(index) + " " + name_of(buffer.get()) + "@" + std::to_string(offset));
  // The slot holds buffer and offset together, so moving the same buffer from offset 0 to 256
  // counts as a change, while repeating the same pair keeps the current groups.
  bind(vertex_.buffers[index], {buffer, offset});
}
void RenderCommandEncoder::set_fragment_buffer(const std::shared_ptr<Buffer>& buffer, std::uint64_t offset,
                                               std::uint32_t index) {
  if (keeping_traces()) trace.push_back("fragment buffer " + std::to_string(index) + " " + name_of(buffer.get()) + "@" + std::to_string(offset));
  bind(fragment_.buffers[index], {buffer, offset});
}
void RenderCommandEncoder::set_vertex_texture(const std::shared_ptr<Texture>& texture, std::uint32_t index) {
  if (keeping_traces()) trace.push_back("vertex texture " + std::to_string(index) + " " + name_of(texture.get()));
  bind(vertex_.textures[index], texture);
}
void RenderCommandEncoder::set_fragment_texture(const std::shared_ptr<Texture>& texture, std::uint32_t index) {
  if (keeping_traces()) trace.push_back("fragment texture " + std::to_string(index) + " " + name_of(texture.get()));
  bind(fragment_.textures[index], texture);
}
void RenderCommandEncoder::set_vertex_sampler_state(const std::shared_ptr<SamplerState>& sampler, std::uint32_t index) {
  if (keeping_traces()) trace.push_back("vertex sampler " + std::to_string(index) + " " + name_of(sampler.get()));
  bind(vertex_.samplers[index], sampler);
}
void RenderCommandEncoder::set_fragment_sampler_state(const std::shared_ptr<SamplerState>& sampler, std::uint32_t index) {
  if (keeping_traces()) trace.push_back("fragment sampler " + std::to_string(index) + " " + name_of(sampler.get()));
  bind(fragment_.samplers[index], sampler);
}
void RenderCommandEncoder::set_vertex_bytes(std::span<const std::uint8_t> bytes, std::uint32_t index) {
  if (keeping_traces()) trace.push_back("vertex bytes " + std::to_string(index) + " " + numbers(bytes));
  // The bytes are copied, so the caller may reuse its memory at once. Each call makes a new
  // buffer, which never equals the one in the slot, so even identical bytes cause the groups to be
  // rebuilt.
  bind(vertex_.buffers[index], {bytes_buffer(bytes), 0});
}
void RenderCommandEncoder::set_fragment_bytes(std::span<const std::uint8_t> bytes, std::uint32_t index) {
  if (keeping_traces()) trace.push_back("fragment bytes " + std::to_string(index) + " " + numbers(bytes));
  bind(fragment_.buffers[index], {bytes_buffer(bytes), 0});
}
void RenderCommandEncoder::set_blend_color(float, float, float, float) { if (keeping_traces()) trace.push_back("blend color"); }
void RenderCommandEncoder::set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  if (keeping_traces()) trace.push_back("scissor " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                  std::to_string(h));
  // Scissor and viewport are copied into each draw separately from the groups, so setting them
  // does not touch `bindings_changed_`.
  scissor_ = gpu::ScissorRect{x, y, w, h};
}
void RenderCommandEncoder::set_viewport(double x, double y, double width, double height, double znear, double zfar) {
  if (keeping_traces()) trace.push_back("viewport");
  viewport_ = gpu::Viewport{float(x), float(y), float(width), float(height), float(znear), float(zfar)};
}
void RenderCommandEncoder::set_stencil_reference_value(std::uint32_t) { if (keeping_traces()) trace.push_back("stencil reference"); }
void RenderCommandEncoder::draw_primitives(PrimitiveType type, std::uint32_t start, std::uint32_t count,
                                           std::uint32_t instances, std::uint32_t base_instance) {
  // Traced before any check, so a draw that is dropped below still shows up in the trace.
  if (keeping_traces()) trace.push_back("draw " + std::to_string(start) + " " + std::to_string(count) + " x" + std::to_string(instances) +
                  " +" + std::to_string(base_instance));
  auto d = draw_command(type, instances, base_instance);
  if (!d) return;
  d->vertex_count = count;
  d->first_vertex = start;
  draws_.push_back(std::move(*d));
}

// Builds the part common to plain and indexed draws; the callers fill in counts, start and index
// data. An empty result means the draw is dropped without an error.
std::optional<gpu::DrawCommand> RenderCommandEncoder::draw_command(PrimitiveType type, std::uint32_t instances,
                                                                   std::uint32_t base_instance) {
  const auto& target = descriptor.colors[0];
  // Only colour target 0 is drawn to. An encoder without an owner can still trace its calls but
  // produces no draws.
  if (!owner_ || !pipeline_ || !target || !target->texture) return std::nullopt;
  gpu::DrawCommand d;
  d.pipeline = cpu_pipeline(*pipeline_, type);
  if (!d.pipeline || d.pipeline->desc.targets.empty()) return std::nullopt;
  // Draws in a row with the same pipeline and resources share their groups.
  if (bindings_changed_) {
    groups_ = cpu_groups(*pipeline_, vertex_, fragment_);
    // Cleared only after a rebuild, so a draw that returned early above leaves the flag set for
    // the next one. Three draws with no binding change between them build the groups once.
    bindings_changed_ = false;
  }
  d.groups = groups_;
  for (std::uint32_t slot = 0; slot < d.vertex_buffers.size(); ++slot) {
    // `vertex_buffer_slot` translates the pipeline's slot number to the index the buffer was bound
    // at. This lookup runs for every draw, apart from the shared groups.
    auto it = vertex_.buffers.find(vertex_buffer_slot(slot));
    // An entry may exist with a null buffer, because binding null also stores a pair; it is
    // treated like an unbound slot and leaves the draw's default in place.
    if (it != vertex_.buffers.end() && it->second.first) {
      d.vertex_buffers[slot] = {gpu::Buffer(it->second.first->memory()), it->second.second};
    }
  }
  const auto& texture = *target->texture;
  const std::uint32_t w = texture.width_at(0), h = texture.height_at(0);
  // Without an explicit scissor or viewport the draw covers the whole top mip level: a 640 by 480
  // texture gives {0, 0, 640, 480}, with depth from 0 to 1.
  d.scissor = scissor_.value_or(gpu::ScissorRect{0, 0, w, h});
  d.viewport = viewport_.value_or(gpu::Viewport{0, 0, float(w), float(h), 0, 1});
  d.instance_count = instances;
  d.first_instance = base_instance;
  return d;
}

std::shared_ptr<Buffer> RenderCommandEncoder::bytes_buffer(std::span<const std::uint8_t> bytes) {
  auto buffer = std::make_shared<Buffer>(bytes.size());
  // An empty span may have a null data pointer, which `memcpy` must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(buffer->contents(), bytes.data(), bytes.size());
  return buffer;
}
void RenderCommandEncoder::draw_indexed_primitives(PrimitiveType primitive, std::uint32_t count, IndexType type,
                                                   const std::shared_ptr<Buffer>& index_buffer, std::uint64_t offset,
                                                   std::uint32_t instances, std::int32_t base_vertex,
                                                   std::uint32_t base_instance) {
  if (keeping_traces()) trace.push_back("draw indexed " + std::to_string(count) + (type == IndexType::UInt16 ? " u16 " : " u32 ") +
                  name_of(index_buffer.get()) + "@" + std::to_string(offset) + " x" + std::to_string(instances) +
                  " base " + std::to_string(base_vertex) + " +" + std::to_string(base_instance));
  auto d = draw_command(primitive, instances, base_instance);
  if (!d || !index_buffer) return;
  d->indexed = true;
  d->index = {gpu::Buffer(index_buffer->memory()), type == IndexType::UInt16 ? gpu::IndexFormat::Uint16 : gpu::IndexFormat::Uint32,
              offset};
  // For an indexed draw this field holds the number of indices, not of distinct vertices.
  d->vertex_count = count;
  d->base_vertex = base_vertex;
  draws_.push_back(std::move(*d));
}
// Nothing is queued without a sample buffer or for an index outside it, so callers can pass the
// descriptor's fields unchecked.
void sample_counter(CommandBuffer& cb, const std::shared_ptr<CounterSampleBuffer>& samples, std::uint32_t index) {
  if (!samples || index == COUNTER_DONT_SAMPLE || index >= samples->sample_count()) return;
  // The work may run after the command buffer object is gone: it reads the clock itself.
  cb.add_work([samples, index] {
    // The clock is read when the work runs, not when it is queued. The captured pointer keeps the
    // sample buffer alive until then. A steady clock has no fixed epoch, so only differences
    // between samples mean anything.
    samples->samples()[index] = std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                  std::chrono::steady_clock::now().time_since_epoch())
                                                  .count());
  });
}

RenderCommandEncoder::RenderCommandEncoder(RenderPassDescriptor desc, CommandBuffer* owner)
    : descriptor(std::move(desc)), owner_(owner) {
  // Reads the `descriptor` member because the parameter has been moved from. The owner is held as
  // a raw pointer, so the command buffer must still exist when `end_encoding` runs.
  if (owner_) sample_counter(*owner_, descriptor.samples, descriptor.start_of_vertex_sample);
}

void RenderCommandEncoder::end_encoding() {
  // A second call does nothing, so the pass and its end sample are queued at most once.
  if (ended_) return;
  ended_ = true;
  if (!owner_) return;
  const auto& target = descriptor.colors[0];
  // A clearing pass is queued even with no draws, since the clear itself changes the texture; a
  // loading pass without draws would change nothing and is skipped.
  if (target && target->texture && (!draws_.empty() || target->load == LoadAction::Clear)) {
    gpu::RenderPassCommand pass;
    pass.desc.color.view = cpu_view(*target->texture);
    // `DontCare` is handled as a load, so the old contents stay.
    pass.desc.color.load = target->load == LoadAction::Clear ? gpu::LoadOp::Clear : gpu::LoadOp::Load;
    pass.desc.color.clear = target->clear;
    pass.draws = std::move(draws_);
    owner_->add_render_pass(std::move(pass));
  }
  // Queued after the pass, so that the end time is taken once its draws have run.
  sample_counter(*owner_, descriptor.samples, descriptor.end_of_fragment_sample);
}

std::variant<std::shared_ptr<RenderPipelineState>, std::string> new_render_pipeline_state(
    const RenderPipelineDescriptor& desc) {
  // The soft device checks what a real one would refuse outright: attributes reading buffers
  // the descriptor gives no layout for.
  if (desc.vertex) {
    for (const auto& a : desc.vertex->attributes) {
      // The range test must come first, as it protects the array lookup. An attribute naming
      // buffer 3 fails when `layouts[3]` is empty, and index 31 fails because there are 31
      // layouts, 0 to 30.
      if (a && (a->buffer_index >= desc.vertex->layouts.size() || !desc.vertex->layouts[a->buffer_index])) {
        return std::string("a vertex attribute reads buffer ") + std::to_string(a->buffer_index) +
               ", which has no layout";
      }
    }
  }
  return std::make_shared<RenderPipelineState>(desc);
}

// The first pass of a run queues one work item that shares the list; later passes are appended to
// that same list and are seen when the item runs. Three passes in a row therefore add one item.
void CommandBuffer::add_render_pass(gpu::RenderPassCommand pass) {
  if (!open_passes_) {
    open_passes_ = std::make_shared<gpu::CommandList>();
    work_.push_back([passes = open_passes_] { run_cpu_passes(*passes); });
  }
  open_passes_->commands.push_back(std::move(pass));
}

void CommandBuffer::add_render_passes(std::shared_ptr<const gpu::CommandList> passes) {
  // Closes the current run to keep the order. With pass A, this list, then pass B, leaving it open
  // would put B in A's list and run it too early.
  open_passes_.reset();
  work_.push_back([passes = std::move(passes)] { run_cpu_passes(*passes); });
}

// Remembers how much work is queued. Closing the open list makes the next pass start an item of
// its own after the mark, which `take_marked_passes` relies on.
void CommandBuffer::mark_passes() {
  open_passes_.reset();
  marked_work_ = work_.size();
}

// Tells three cases apart: a null pointer when nothing was queued since the mark, the list when
// one run of passes is all that was queued, and no value for anything else. The work item itself
// stays queued.
std::optional<std::shared_ptr<const gpu::CommandList>> CommandBuffer::take_marked_passes() {
  // Taking the pointer also closes the run, so later passes cannot grow the list handed out here.
  std::shared_ptr<const gpu::CommandList> passes = std::move(open_passes_);
  open_passes_.reset();
  if (work_.size() == marked_work_) return std::shared_ptr<const gpu::CommandList>();
  // An open list must have been started after the mark, so with exactly one new item that item is
  // its own. A single item from `add_render_passes` leaves no open list and gives no value.
  if (work_.size() == marked_work_ + 1 && passes) return passes;
  return std::nullopt;
}

std::shared_ptr<RenderCommandEncoder> CommandBuffer::render_command_encoder(const RenderPassDescriptor& desc) {
  // The executor can refuse the creation, so callers must be ready for null.
  if (executor_->refuses(Creation::RenderEncoder)) return nullptr;
  return std::make_shared<RenderCommandEncoder>(desc, this);
}

}  // namespace metal
