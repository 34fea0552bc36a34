#include "vorn/src/services/own_gpu/handles.h"

#include <algorithm>
#include <map>

#include "base/src/fatal.h"
#include "vorn/src/services/own_gpu/encode.h"
#include "vorn/src/services/own_gpu/format.h"
#include "vorn/src/services/own_gpu/group.h"
#include "vorn/src/services/own_gpu/pass.h"
#include "vorn/src/services/own_gpu/query.h"
#include "vorn/src/services/own_gpu/refusal.h"
#include "vorn/src/services/own_gpu/resource.h"
#include "vorn/src/services/own_gpu/shader.h"

namespace vorn::gpu::metal::handles {

std::vector<std::shared_ptr<::gpu::CustomObject>> create_texture(device::Shared& shared,
                                                                 const ::gpu::TextureDescriptor& desc) {
  resource::TextureDesc td;
  td.width = desc.width;
  td.height = desc.height;
  td.depth_or_layers = desc.depth;
  td.mips = desc.mip_levels;
  td.samples = desc.sample_count;
  td.format = resource::webgpu_name(desc.format);
  td.usage = desc.usage;
  // The interface views an 8-bit RGBA texture as plain or sRGB.
  if (auto twin = ::gpu::srgb_twin(desc.format)) td.view_formats.push_back(resource::webgpu_name(*twin));
  auto texture = resource::create_texture(shared, td);
  std::vector<std::shared_ptr<::gpu::CustomObject>> levels{std::make_shared<MetalTexture>(texture)};
  for (std::uint32_t level = 1; level < texture->mips; ++level) {
    auto one = std::make_shared<resource::TextureRaw>(*texture);
    one->live = nullptr;  // counted once, as the texture
    one->mips = 1;
    one->owner = texture;
    one->raw = resource::create_view(shared, *texture, {std::nullopt, std::nullopt, level, 0, 1u, std::nullopt})->raw;
    levels.push_back(std::make_shared<MetalTexture>(std::move(one)));
  }
  return levels;
}

std::shared_ptr<::gpu::CustomObject> create_external_texture(device::Shared& shared, const ::gpu::TextureDescriptor& desc,
                                                             const std::uint8_t* texels, std::shared_ptr<const void> owner) {
  const std::string name = resource::webgpu_name(desc.format);
  const resource::FormatEntry* format = resource::find_format(name);
  if (!format) refuse("texture format " + name);
  ::metal::TextureDescriptor md;
  md.pixel_format = format->pixel_format;
  md.width = desc.width;
  md.height = desc.height;
  md.bytes_per_texel = format->block_bytes;
  md.shader_read = true;
  auto texture = shared.device->new_texture_with_memory(md, texels, std::move(owner));
  if (!texture) vorn::fatal("a Metal texture");
  auto raw = std::make_shared<resource::TextureRaw>();
  raw->raw = std::move(texture);
  raw->format = name;
  raw->live = shared.textures;
  *raw->live += 1;
  return std::make_shared<MetalTexture>(std::move(raw));
}

::gpu::Texture surface_texture(std::shared_ptr<resource::TextureRaw> raw, ::gpu::TextureFormat format,
                               std::uint32_t usage) {
  auto state = std::make_shared<::gpu::TextureState>();
  state->label = "surface texture";
  state->width = raw->raw->width_at(0);
  state->height = raw->raw->height_at(0);
  state->format = format;
  state->usage = usage;
  state->custom = std::make_shared<MetalTexture>(std::move(raw));
  return ::gpu::Texture(std::move(state));
}

const std::shared_ptr<resource::TextureRaw>& texture_of(const ::gpu::Texture& texture) {
  auto* own = dynamic_cast<MetalTexture*>(texture.custom());
  if (!own) vorn::fatal("a Metal texture");
  return own->raw;
}

namespace {

pipeline::VertexFormat vertex_format(::gpu::VertexFormat f) {
  switch (f) {
    case ::gpu::VertexFormat::Float32x2: return pipeline::VertexFormat::Float32x2;
    case ::gpu::VertexFormat::Float32x4: return pipeline::VertexFormat::Float32x4;
    case ::gpu::VertexFormat::Uint32x4: return pipeline::VertexFormat::Uint32x4;
  }
  return pipeline::VertexFormat::Float32x4;
}

pipeline::BlendFactor blend_factor(::gpu::BlendFactor f) {
  switch (f) {
    case ::gpu::BlendFactor::Zero: return pipeline::BlendFactor::Zero;
    case ::gpu::BlendFactor::One: return pipeline::BlendFactor::One;
    case ::gpu::BlendFactor::SrcAlpha: return pipeline::BlendFactor::SrcAlpha;
    case ::gpu::BlendFactor::OneMinusSrcAlpha: return pipeline::BlendFactor::OneMinusSrcAlpha;
  }
  return pipeline::BlendFactor::Zero;
}

pipeline::BlendComponent blend_component(const ::gpu::BlendComponent& c) {
  return {pipeline::BlendOperation::Add, blend_factor(c.src), blend_factor(c.dst)};
}

std::shared_ptr<const shader::ShaderModule> module_of(const ::gpu::ShaderModule& module) {
  auto own = module ? std::dynamic_pointer_cast<const shader::ShaderModule>(module->program) : nullptr;
  if (!own) vorn::fatal("a Metal shader module");
  return own;
}

}  // namespace

std::shared_ptr<const ::gpu::CustomObject> create_render_pipeline(const device::Shared& shared,
                                                                 const ::gpu::RenderPipelineDescriptor& desc) {
  pipeline::RenderPipelineDesc rd;
  rd.label = desc.label;
  if (desc.layout) rd.layout = layout::PipelineLayout::from_interface(*desc.layout);
  rd.topology = desc.primitive.topology == ::gpu::Topology::TriangleStrip ? pipeline::Topology::TriangleStrip
                                                                          : pipeline::Topology::TriangleList;
  rd.cull = desc.primitive.cull == ::gpu::CullMode::Front  ? pipeline::CullMode::Front
            : desc.primitive.cull == ::gpu::CullMode::Back ? pipeline::CullMode::Back
                                                           : pipeline::CullMode::None;
  rd.front = desc.primitive.front_face == ::gpu::FrontFace::Cw ? pipeline::FrontFace::Cw : pipeline::FrontFace::Ccw;
  for (const auto& b : desc.vertex_buffers) {
    pipeline::VertexBufferLayout l;
    l.stride = b.stride;
    l.step = b.step;
    for (const auto& a : b.attributes) l.attributes.push_back({vertex_format(a.format), a.offset, a.location});
    rd.buffers.push_back(std::move(l));
  }
  for (const auto& t : desc.targets) {
    pipeline::ColorTarget target;
    target.format = resource::webgpu_name(t.format);
    target.write_mask = t.write_mask;
    if (t.blend) target.blend = pipeline::Blend{blend_component(t.blend->color), blend_component(t.blend->alpha)};
    rd.targets.push_back(std::move(target));
  }
  rd.samples = desc.sample_count;
  const shader::Stage vertex{module_of(desc.vertex_module), desc.constants, desc.vertex_entry, layout::VERTEX};
  std::optional<shader::Stage> fragment;
  if (desc.fragment_module) {
    fragment = shader::Stage{module_of(desc.fragment_module), desc.constants, desc.fragment_entry, layout::FRAGMENT};
  }
  return std::make_shared<MetalPipeline>(pipeline::create_render_pipeline(shared, std::move(rd), vertex, fragment));
}

std::shared_ptr<const ::gpu::CustomObject> create_compute_pipeline(const device::Shared& shared,
                                                                  const ::gpu::ComputePipelineDescriptor& desc) {
  auto plan = desc.layout ? layout::PipelineLayout::from_interface(*desc.layout) : nullptr;
  const shader::Stage stage{module_of(desc.module), desc.constants, desc.entry, layout::COMPUTE};
  return std::make_shared<MetalComputePipeline>(compute::create_compute(shared, desc.label, std::move(plan), stage));
}

void write_texture(device::Shared& shared, const ::gpu::Texture& texture, std::span<const std::uint8_t> bytes) {
  const std::uint32_t texel = ::gpu::block_copy_size(texture.format()).value_or(4);
  resource::write_texture(shared, texture_of(texture), 0, {0, 0, 0}, bytes,
                          {0, texture.width() * texel, texture.height()}, {texture.width(), texture.height(), 1});
}

namespace {

// The back end's form of the interface objects a list uses: bind groups once while they live
// (the device keeps them), samplers once a list.
class Converted {
 public:
  explicit Converted(device::Shared& shared) : shared_(shared) {}

  std::shared_ptr<resource::ViewRaw> view(const ::gpu::TextureView& view) {
    resource::ViewDesc vd;
    if (view.format() != view.texture().format()) vd.format = resource::webgpu_name(view.format());
    return resource::create_view(shared_, *texture_of(view.texture()), vd);
  }

  std::shared_ptr<resource::SamplerRaw> sampler(const ::gpu::Sampler& sampler) {
    auto& made = samplers_[sampler && sampler->linear];
    if (!made) {
      resource::SamplerDesc sd;
      if (sampler && sampler->linear) sd.mag = sd.min = resource::FilterMode::Linear;
      made = resource::create_sampler(shared_, sd);
    }
    return made;
  }

  // The interface query set's timestamps, as a counter sample buffer of its size.
  query::QuerySet query_set(const ::gpu::QuerySet& set) {
    if (!set) vorn::fatal("a query set");
    std::lock_guard lock(shared_.groups_mutex);
    auto& made = shared_.converted_query_sets[set.get()];
    if (!made.raw || made.from.expired()) {
      made = {set, query::QuerySet::create(shared_, query::QueryType::Timestamp, set->count, set->label).raw};
    }
    return {made.raw};
  }

  std::shared_ptr<const layout::GroupRaw> group(const ::gpu::BindGroup& group) {
    {
      std::lock_guard lock(shared_.groups_mutex);
      auto it = shared_.converted_groups.find(group.get());
      // A live entry is this group's; an expired one was a group freed at the same address.
      if (it != shared_.converted_groups.end() && !it->second.from.expired()) return it->second.raw;
    }
    std::vector<layout::GroupEntry> entries;
    for (const auto& e : group->entries) {
      layout::GroupEntry ge;
      ge.binding = e.binding;
      if (const auto* b = std::get_if<::gpu::BufferBinding>(&e.resource)) ge.resource = *b;
      else if (const auto* v = std::get_if<::gpu::TextureView>(&e.resource)) ge.resource = view(*v);
      else ge.resource = sampler(std::get<::gpu::Sampler>(e.resource));
      entries.push_back(std::move(ge));
    }
    auto group_layout = layout::BindGroupLayout::create(group->layout->entries);
    auto made = layout::BindGroup::create(shared_, *group_layout, entries).raw;
    std::lock_guard lock(shared_.groups_mutex);
    shared_.converted_groups[group.get()] = {group, made};
    return made;
  }

 private:
  device::Shared& shared_;
  std::map<bool, std::shared_ptr<resource::SamplerRaw>> samplers_;
};

const std::shared_ptr<const pipeline::PipelineRaw>& pipeline_of(const ::gpu::RenderPipeline& pipeline) {
  const auto* own = pipeline ? dynamic_cast<const MetalPipeline*>(pipeline->custom.get()) : nullptr;
  if (!own) vorn::fatal("a Metal render pipeline");
  return own->raw;
}

const std::shared_ptr<const compute::ComputeRaw>& compute_pipeline_of(const ::gpu::ComputePipeline& pipeline) {
  const auto* own = pipeline ? dynamic_cast<const MetalComputePipeline*>(pipeline->custom.get()) : nullptr;
  if (!own) vorn::fatal("a Metal compute pipeline");
  return own->raw;
}

// The interface's query set also holds its values as the passes leave them: once the pass has
// run, its samples are copied there.
void copy_samples_out(encode::MetalEncoder& encoder, const query::QuerySet& samples_from,
                      std::initializer_list<std::optional<std::uint32_t>> at, const ::gpu::QuerySet& set) {
  std::vector<std::uint32_t> indices;
  for (const auto& i : at) {
    if (i && *i < set->count) indices.push_back(*i);
  }
  if (indices.empty()) return;
  std::lock_guard lock(encoder.rec->mutex);
  encoder.rec->rec.command_buffer().add_work(
      [samples = samples_from.raw->samples, values = set->values, indices = std::move(indices)] {
        for (const std::uint32_t i : indices) (*values)[i] = samples->samples()[i];
      });
}

// The interface keeps a pass's immediate data whole; the pass is told only when it differs.
template <class Pass>
void send_immediates(Pass& pass, const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& sent) {
  if (bytes.empty()) return;
  if (sent.size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), sent.begin())) return;
  pass.set_immediates(0, bytes);
}

void record_draws(pass::MetalPass& pass, Converted& converted, const ::gpu::RenderPassCommand& command) {
  for (const auto& draw : command.draws) {
    pass.set_pipeline(pipeline_of(draw.pipeline));
    for (std::uint32_t i = 0; i < draw.groups.size(); ++i) {
      if (draw.groups[i]) pass.set_bind_group(i, converted.group(draw.groups[i]), draw.dynamic_offsets[i]);
    }
    for (std::uint32_t slot = 0; slot < draw.vertex_buffers.size(); ++slot) {
      const auto& vb = draw.vertex_buffers[slot];
      if (vb.buffer) pass.set_vertex_buffer(slot, &vb.buffer, vb.offset);
    }
    pass.set_scissor_rect(draw.scissor.x, draw.scissor.y, draw.scissor.width, draw.scissor.height);
    const auto& vp = draw.viewport;
    pass.set_viewport(vp.x, vp.y, vp.width, vp.height, vp.min_depth, vp.max_depth);
    send_immediates(pass, draw.immediates, pass.immediates());
    if (!draw.indexed) {
      pass.draw(draw.first_vertex, draw.vertex_count, draw.first_instance, draw.instance_count);
      continue;
    }
    const auto& index = draw.index;
    pass.set_index_buffer(index.buffer, index.format == ::gpu::IndexFormat::Uint16 ? pass::IndexFormat::Uint16 : pass::IndexFormat::Uint32,
                          index.offset);
    pass.draw_indexed(draw.first_index, draw.vertex_count, draw.base_vertex, draw.first_instance, draw.instance_count);
  }
}

void record_compute_pass(encode::MetalEncoder& encoder, Converted& converted, const ::gpu::ComputePassCommand& command) {
  compute::ComputePassDesc desc;
  const auto& stamps = command.desc.timestamps;
  if (stamps) desc = {converted.query_set(stamps->query_set), stamps->beginning, stamps->end};
  {
    compute::MetalComputePass pass(encoder, desc);
    for (const auto& d : command.dispatches) {
      pass.set_pipeline(compute_pipeline_of(d.pipeline));
      for (std::uint32_t i = 0; i < d.groups.size(); ++i) {
        if (d.groups[i]) pass.set_bind_group(i, converted.group(d.groups[i]), d.dynamic_offsets[i]);
      }
      send_immediates(pass, d.immediates, pass.immediates());
      if (d.indirect) refuse("indirect dispatches");
      pass.dispatch_workgroups(d.workgroups[0], d.workgroups[1], d.workgroups[2]);
    }
  }
  if (stamps) copy_samples_out(encoder, *desc.timestamps, {stamps->beginning, stamps->end}, stamps->query_set);
}

void record_pass(encode::MetalEncoder& encoder, Converted& converted, const ::gpu::RenderPassCommand& command) {
  pass::RenderPassDesc desc;
  const auto& stamps = command.desc.timestamps;
  if (stamps) desc.timestamps = pass::Timestamps{converted.query_set(stamps->query_set), stamps->beginning, stamps->end};
  pass::ColorAttachment color;
  color.view = converted.view(command.desc.color.view);
  color.load = command.desc.color.load;
  color.clear = command.desc.color.clear;
  color.store = command.desc.color.store;
  desc.colors.push_back(color);
  {
    pass::MetalPass pass(encoder, desc);
    record_draws(pass, converted, command);
  }  // the pass's end is sampled as it closes
  if (stamps) copy_samples_out(encoder, desc.timestamps->query_set, {stamps->beginning, stamps->end}, stamps->query_set);
}

// Consecutive passes that may be reused: those of the run submitted before with the same shape
// run again as the soft device's passes made then; others are translated, and kept for next time.
void record_pass_run(encode::MetalEncoder& encoder, Converted& converted,
                     std::span<const ::gpu::RenderPassCommand* const> passes, replay::Shape& shape) {
  auto& shared = *encoder.rec->rec.shared;
  const std::uint64_t swaps = store::SWAPS.load();
  replay::shape_of(passes, shape, false);
  if (auto run = shared.pass_runs.find(shape, swaps)) {
    std::lock_guard lock(encoder.rec->mutex);
    auto& r = encoder.rec->rec;
    r.end_blit();
    if (run->passes) r.command_buffer().add_render_passes(run->passes);
    for (const auto& kept : run->kept) {
      if (auto object = kept.lock()) r.keep.push_back(std::move(object));
    }
    return;
  }
  {
    std::lock_guard lock(encoder.rec->mutex);
    encoder.rec->rec.end_blit();
    encoder.rec->rec.command_buffer().mark_passes();
  }
  for (const auto* pass : passes) record_pass(encoder, converted, *pass);
  auto run = std::make_shared<replay::Run>();
  {
    std::lock_guard lock(encoder.rec->mutex);
    auto made = encoder.rec->rec.command_buffer().take_marked_passes();
    if (!made) return;
    run->passes = std::move(*made);
  }
  // The soft passes hold the images and memory they draw with; what a run again must keep besides
  // is the storage it reads, so that writes see it busy (stores judge that by its references).
  std::vector<const resource::BufferRaw*> seen;
  auto keep_current = [&](store::Store& store) {
    std::shared_ptr<resource::BufferRaw> raw;
    {
      std::lock_guard lock(store.mutex);
      raw = store.slots.current;
    }
    if (std::find(seen.begin(), seen.end(), raw.get()) != seen.end()) return;
    seen.push_back(raw.get());
    run->kept.emplace_back(std::shared_ptr<const void>(std::move(raw)));
  };
  for (const auto* pass : passes) {
    for (const auto& draw : pass->draws) {
      for (const auto& vb : draw.vertex_buffers) {
        if (auto* b = vb.buffer ? dynamic_cast<resource::MetalBuffer*>(vb.buffer.custom()) : nullptr) keep_current(*b->store);
      }
      if (auto* b = draw.index.buffer ? dynamic_cast<resource::MetalBuffer*>(draw.index.buffer.custom()) : nullptr) {
        keep_current(*b->store);
      }
      for (const auto& g : draw.groups) {
        if (!g) continue;
        for (const auto& stage : converted.group(g)->stages) {
          for (const auto& b : stage.buffers) keep_current(*b.store);
        }
      }
    }
  }
  replay::shape_of(passes, run->shape, true);
  run->swaps = swaps;
  shared.pass_runs.keep(std::move(run));
}

encode::TextureLocation location(const ::gpu::Texture& texture, ::gpu::Origin3d origin) {
  return {texture_of(texture), 0, origin};
}

}  // namespace

namespace {
// Forgets the conversions of groups and query sets the interface no longer holds.
void forget_freed_conversions(device::Shared& shared) {
  std::lock_guard lock(shared.groups_mutex);
  std::erase_if(shared.converted_groups, [](const auto& entry) { return entry.second.from.expired(); });
  std::erase_if(shared.converted_query_sets, [](const auto& entry) { return entry.second.from.expired(); });
}
}  // namespace

std::uint64_t submit(const std::shared_ptr<device::Shared>& shared, std::vector<std::unique_ptr<::gpu::CommandList>>& lists) {
  forget_freed_conversions(*shared);
  std::vector<std::shared_ptr<device::Recorded>> recorded;
  std::vector<const ::gpu::RenderPassCommand*> run;
  replay::Shape shape;
  for (auto& list : lists) {
    encode::MetalEncoder encoder(shared);
    Converted converted(*shared);
    const auto& commands = list->commands;
    for (std::size_t at = 0; at < commands.size(); ++at) {
      const auto& command = commands[at];
      if (const auto* pass = std::get_if<::gpu::RenderPassCommand>(&command)) {
        // Traces are what tests read of every call: a run made again would send none.
        if (!replay::reusable(*pass) || ::metal::keeping_traces()) {
          record_pass(encoder, converted, *pass);
          continue;
        }
        run.clear();
        for (; at < commands.size(); ++at) {
          const auto* next = std::get_if<::gpu::RenderPassCommand>(&commands[at]);
          if (!next || !replay::reusable(*next)) break;
          run.push_back(next);
        }
        --at;
        record_pass_run(encoder, converted, run, shape);
      } else if (const auto* c = std::get_if<::gpu::BufferCopy>(&command)) {
        encoder.copy_buffer_to_buffer(c->src, c->src_offset, c->dst, c->dst_offset, c->size);
      } else if (const auto* up = std::get_if<::gpu::BufferToTextureCopy>(&command)) {
        encoder.copy_buffer_to_texture(up->src, up->layout, location(up->dst, up->origin), up->extent);
      } else if (const auto* down = std::get_if<::gpu::TextureToBufferCopy>(&command)) {
        encoder.copy_texture_to_buffer(location(down->src, down->origin), down->dst, down->layout, down->extent);
      } else if (const auto* t = std::get_if<::gpu::TextureToTextureCopy>(&command)) {
        encoder.copy_texture_to_texture(location(t->src, t->src_origin), location(t->dst, t->dst_origin), t->extent);
      } else if (const auto* r = std::get_if<::gpu::QueryResolve>(&command)) {
        encoder.resolve_query_set(converted.query_set(r->set), r->first, r->count, r->dst, r->offset);
      } else if (const auto* compute = std::get_if<::gpu::ComputePassCommand>(&command)) {
        record_compute_pass(encoder, converted, *compute);
      } else if (const auto* clear = std::get_if<::gpu::BufferClear>(&command)) {
        encoder.clear_buffer(clear->buffer, clear->offset, clear->size);
      }
    }
    if (auto r = encoder.finish()) recorded.push_back(std::move(r));
  }
  const std::uint64_t index = shared->submit(recorded);
  shared->pass_runs.submitted(store::SWAPS.load());
  for (auto& list : lists) {
    for (auto& m : list->maps) m.buffer.map_async(m.mode, std::move(m.callback));
    list->maps.clear();
  }
  return index;
}

}  // namespace vorn::gpu::metal::handles
