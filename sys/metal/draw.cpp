/*
 * Turns a Metal pipeline state and the resources bound for a draw into the CPU back end's
 * pipeline, bind groups and views, and runs finished command lists. Work that depends on the
 * pipeline state alone is done once in cpu_form; cpu_pipeline and cpu_groups then read that form
 * for each draw. Both the form's layouts and a draw's entries are built by walking the plan slots
 * through each_slot, so the two come out in the same order. A missing kernel, pixel format or
 * blend stops the program through vorn::fatal instead of coming back as an error.
 */
#include "sys/metal/draw.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "base/src/fatal.h"
#include "sys/gpu/cpu/cpu_backend.h"
#include "sys/gpu/cpu/kernel.h"
#include "sys/metal/library.h"
#include "sys/metal/render.h"

namespace metal {

namespace {

// One program a kernel for the life of the process: a draw's tile marks name the program that
// shades it by address, so a program made afresh for each draw would make every tile look new.
std::shared_ptr<const gpu::cpu::Program> kernel_program(const std::string& digest) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const gpu::cpu::Program>, std::less<>> programs;
  // The map is shared by every caller in the process, so the lock covers the lookup, the insertion
  // and the fill together.
  std::lock_guard lock(mutex);
  // A digest seen for the first time gets a null entry here, which the next line fills. If nothing
  // is found the entry stays null, and a later call asks again.
  auto& program = programs[digest];
  if (!program) program = gpu::cpu::find_program(digest);
  return program;
}

// The digest picks the program and the entry picks a kernel inside it. Both must exist before a
// module is made, so the failure names the function here and not later in the middle of a pass.
gpu::ShaderModule cpu_module(const Function& function) {
  auto program = kernel_program(function.digest);
  if (!program || !program->has_entry(function.entry)) {
    vorn::fatal("the soft device has no kernel for render function " + function.name + " (WGSL " + function.digest +
                ")");
  }
  auto module = std::make_shared<gpu::ShaderModuleState>();
  module->label = function.name;
  module->digest = function.digest;
  module->program = std::move(program);
  return module;
}

gpu::BlendFactor cpu_factor(BlendFactor f) {
  switch (f) {
    case BlendFactor::Zero: return gpu::BlendFactor::Zero;
    case BlendFactor::One: return gpu::BlendFactor::One;
    case BlendFactor::SourceAlpha: return gpu::BlendFactor::SrcAlpha;
    case BlendFactor::OneMinusSourceAlpha: return gpu::BlendFactor::OneMinusSrcAlpha;
    default: vorn::fatal("the soft device has no blend factor " + std::to_string(int(f)));
  }
}

gpu::BlendOperation cpu_operation(BlendOperation op) {
  if (op != BlendOperation::Add) vorn::fatal("the soft device has no blend operation " + std::to_string(int(op)));
  return gpu::BlendOperation::Add;
}

// The dereference at the end relies on vorn::fatal not returning.
gpu::TextureFormat cpu_format_or_stop(std::uint32_t pixel_format) {
  auto format = cpu_format(pixel_format);
  if (!format) vorn::fatal("the soft device draws no pixel format " + std::to_string(pixel_format));
  return *format;
}

std::optional<gpu::VertexFormat> cpu_vertex_format(VertexFormat f) {
  switch (f) {
    case VertexFormat::Float2: return gpu::VertexFormat::Float32x2;
    case VertexFormat::Float4: return gpu::VertexFormat::Float32x4;
    case VertexFormat::UInt4: return gpu::VertexFormat::Uint32x4;
    default: return std::nullopt;
  }
}

// Vertex buffer layouts by the interface's slot, from the Metal layouts by buffer index.
std::vector<gpu::VertexBufferLayout> cpu_vertex_buffers(const std::optional<VertexDescriptor>& vertex) {
  std::vector<gpu::VertexBufferLayout> out;
  if (!vertex) return out;
  // Metal index 30 is slot 0, 29 is slot 1 and 27 is slot 3; index 26 would be slot 4 and stops
  // the program. Rising indexes meet the highest slot first, so the resize below also makes the
  // lower slots, which stay default layouts if no Metal layout fills them. An index above 30 wraps
  // round to a huge unsigned slot and is stopped by the same check.
  for (std::uint32_t index = 0; index < vertex->layouts.size(); ++index) {
    const auto& l = vertex->layouts[index];
    if (!l) continue;
    const std::uint32_t slot = vertex_buffer_slot(index);
    if (slot >= 4) vorn::fatal("the soft device draws with at most 4 vertex buffers");
    if (out.size() <= slot) out.resize(slot + 1);
    auto& layout = out[slot];
    // A constant step reads one element for every vertex: the interface says that with stride 0.
    layout.stride = l->step == StepFunction::Constant ? 0 : l->stride;
    layout.step = l->step == StepFunction::PerInstance ? gpu::StepMode::Instance : gpu::StepMode::Vertex;
    for (std::uint32_t location = 0; location < vertex->attributes.size(); ++location) {
      const auto& a = vertex->attributes[location];
      if (!a || a->buffer_index != index) continue;
      // The shader location is the attribute's position in the descriptor. An attribute whose
      // format has no counterpart is left out of the layout and does not stop the program.
      if (auto f = cpu_vertex_format(a->format)) layout.attributes.push_back({*f, a->offset, location});
    }
  }
  return out;
}

}  // namespace

namespace {
// The CPU back end's samplers differ only in filtering: two serve every draw.
const gpu::Sampler& cpu_sampler(bool linear) {
  static const gpu::Sampler nearest = std::make_shared<const gpu::SamplerState>(gpu::SamplerState{"", false});
  static const gpu::Sampler filtered = std::make_shared<const gpu::SamplerState>(gpu::SamplerState{"", true});
  return linear ? filtered : nearest;
}

// The layout entry a plan slot asks for; none for a table the CPU back end does not bind.
std::optional<gpu::BindGroupLayoutEntry> layout_entry(const PlanSlot& s, std::uint32_t visibility) {
  gpu::BindGroupLayoutEntry le;
  le.binding = s.binding;
  le.visibility = visibility;
  switch (s.table) {
    case 'b': le.type = s.writable ? gpu::BindingType::StorageBuffer : gpu::BindingType::UniformBuffer; break;
    case 't': le.type = gpu::BindingType::Texture; break;
    case 's': le.type = gpu::BindingType::Sampler; break;
    default: return std::nullopt;
  }
  return le;
}

// Visits the functions' slots as draws bind them, the vertex function's first; `visit` answers
// whether it took the slot's binding, which later slots of that binding then skip.
template <class Visit>
void each_slot(const RenderPipelineState::CpuForm& form, Visit&& visit) {
  const std::uint32_t visibility[2] = {gpu::ShaderStage::VERTEX, gpu::ShaderStage::FRAGMENT};
  // Bindings below 64 as bits (every module here), others in a list: this runs for each draw.
  std::array<std::uint64_t, 4> low{};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> high;
  for (int stage = 0; stage < 2; ++stage) {
    for (const PlanSlot& s : form.slots[stage]) {
      // Only groups 0 to 3 exist, matching the arrays the callers index by group. The table test
      // mirrors layout_entry, so a visitor may dereference that function's result without checking
      // it.
      if (s.group >= low.size() || (s.table != 'b' && s.table != 't' && s.table != 's')) continue;
      const std::pair at{s.group, s.binding};
      // The shift binds tighter than the mask, so this reads bit `binding` of the group's word:
      // binding 3 tests the value 8. Shifting a 64-bit word by 64 or more is undefined, which is
      // why larger bindings go to the list.
      const bool seen = s.binding < 64 ? (low[s.group] >> s.binding & 1) != 0
                                       : std::find(high.begin(), high.end(), at) != high.end();
      // A refused slot is not marked as seen. If the vertex function's slot for a binding has
      // nothing bound, the fragment function's slot for the same binding still gets its turn.
      if (seen || !visit(s, stage, visibility[stage])) continue;
      if (s.binding < 64) low[s.group] |= std::uint64_t(1) << s.binding;
      else high.push_back(at);
    }
  }
}
}  // namespace

namespace {
gpu::RenderPipeline make_cpu_pipeline(const RenderPipelineState& state, PrimitiveType type) {
  const auto& md = state.descriptor;
  // A null pipeline is a valid result: cpu_form stores it and cpu_pipeline hands it to the caller.
  if (!md.vertex_function) return nullptr;
  gpu::RenderPipelineDescriptor d;
  d.label = state.label;
  d.vertex_module = cpu_module(*md.vertex_function);
  d.vertex_entry = md.vertex_function->entry;
  // Without a fragment function the vertex module and entry fill the fragment fields too, so the
  // descriptor is never left with a null module.
  const Function& fragment = md.fragment_function ? *md.fragment_function : *md.vertex_function;
  d.fragment_module = md.fragment_function ? cpu_module(fragment) : d.vertex_module;
  d.fragment_entry = fragment.entry;
  d.vertex_buffers = cpu_vertex_buffers(md.vertex);
  d.primitive.topology = type == PrimitiveType::TriangleStrip ? gpu::Topology::TriangleStrip : gpu::Topology::TriangleList;
  d.sample_count = md.raster_sample_count;
  d.constants = md.vertex_function->constants;
  for (const auto& c : fragment.constants) {
    // NaN is the one value that differs from itself, so the test holds when the lookup falls back
    // to the NaN passed in. A fragment constant is thus added only if the vertex function did not
    // already set that name: with 2 from the vertex function and 5 from the fragment function, 2
    // stays.
    if (d.constant(c.first, NAN) != d.constant(c.first, NAN)) d.constants.push_back(c);
  }
  const auto& color = md.colors[0];
  // Only colour attachment 0 is carried over. Pixel format 0 means there is none, and the pipeline
  // then has no targets.
  if (color.pixel_format != 0) {
    gpu::ColorTargetState target;
    target.format = cpu_format_or_stop(color.pixel_format);
    // Metal numbers red 8 .. alpha 1; the interface red 1 .. alpha 8.
    target.write_mask = (color.write_mask & ColorWriteMask::RED ? 1u : 0u) |
                        (color.write_mask & ColorWriteMask::GREEN ? 2u : 0u) |
                        (color.write_mask & ColorWriteMask::BLUE ? 4u : 0u) |
                        (color.write_mask & ColorWriteMask::ALPHA ? 8u : 0u);
    if (color.blending) {
      target.blend = gpu::BlendState{
          {cpu_factor(color.src_rgb), cpu_factor(color.dst_rgb), cpu_operation(color.rgb_op)},
          {cpu_factor(color.src_alpha), cpu_factor(color.dst_alpha), cpu_operation(color.alpha_op)}};
    }
    d.targets.push_back(target);
  }
  return std::make_shared<const gpu::RenderPipelineState>(gpu::RenderPipelineState{std::move(d)});
}
}  // namespace

// The form is built on first use and shared from then on; call_once makes other threads wait until
// it is complete. The returned reference lives as long as the state. The slots must be filled
// before each_slot runs, because it reads them from this same form.
const RenderPipelineState::CpuForm& RenderPipelineState::cpu_form() const {
  std::call_once(cpu_once_, [&] {
    cpu_.pipelines = {make_cpu_pipeline(*this, PrimitiveType::Triangle),
                      make_cpu_pipeline(*this, PrimitiveType::TriangleStrip)};
    if (descriptor.vertex_function) cpu_.slots[0] = plan_slots(descriptor.vertex_function->plan);
    if (descriptor.fragment_function) cpu_.slots[1] = plan_slots(descriptor.fragment_function->plan);
    std::array<std::vector<gpu::BindGroupLayoutEntry>, 4> layouts;
    each_slot(cpu_, [&](const PlanSlot& s, int, std::uint32_t visibility) {
      layouts[s.group].push_back(*layout_entry(s, visibility));
      // Taking every slot offered gives each binding one layout entry, from the first slot that
      // names it. This is the order cpu_groups counts on when everything is bound.
      return true;
    });
    for (std::size_t i = 0; i < layouts.size(); ++i) {
      if (!layouts[i].empty()) {
        // A group without slots keeps a null layout, which cpu_groups tests for.
        cpu_.layouts[i] = std::make_shared<const gpu::BindGroupLayoutState>(gpu::BindGroupLayoutState{"", std::move(layouts[i])});
      }
    }
  });
  return cpu_;
}

// Types other than the strip get the list pipeline, as they do in make_cpu_pipeline.
gpu::RenderPipeline cpu_pipeline(const RenderPipelineState& state, PrimitiveType type) {
  return state.cpu_form().pipelines[type == PrimitiveType::TriangleStrip ? 1 : 0];
}

// The view covers the image at (0, 0) alone and shares its record, so what a draw writes lands in
// the texture itself.
gpu::TextureView cpu_view(Texture& texture) {
  return gpu::TextureView(gpu::Texture(texture.image_state(0, 0)), cpu_format_or_stop(texture.descriptor().pixel_format));
}

// Groups with every slot bound reuse the layout cached in the form, which spares a new one for
// each draw. Once a slot turns out unbound, its group switches to a layout of its own that lists
// just the entries present. With bindings 0, 1 and 2 and nothing at 1, the entry for 0 is copied
// from the form and 2 is appended, giving 0 and 2.
std::array<gpu::BindGroup, 4> cpu_groups(const RenderPipelineState& state, const StageBindings& vertex,
                                         const StageBindings& fragment) {
  struct Group {
    std::vector<gpu::BindGroupEntry> entries;
    std::vector<gpu::BindGroupLayoutEntry> layout;  // of the entries, kept once a slot is unbound
    bool complete = true;                           // every slot bound: the form's layout serves
  };
  std::array<Group, 4> groups;
  const auto& form = state.cpu_form();
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (form.layouts[i]) groups[i].entries.reserve(form.layouts[i]->entries.size());
  }
  each_slot(form, [&](const PlanSlot& s, int stage, std::uint32_t visibility) {
    // Slot numbers are counted per stage, so the same number may mean different resources in the
    // two functions.
    const StageBindings& bound = stage == 0 ? vertex : fragment;
    auto& g = groups[s.group];
    auto unbound = [&] {
      // Only the first miss copies the prefix. Later misses must leave the layout alone, since by
      // then it is being extended beside the entries.
      if (g.complete && form.layouts[s.group]) {
        // The entries so far took the form's layout entries in order.
        g.layout.assign(form.layouts[s.group]->entries.begin(), form.layouts[s.group]->entries.begin() + g.entries.size());
      }
      g.complete = false;
      return false;
    };
    if (s.table == 'b') {
      auto it = bound.buffers.find(s.slot);
      if (it == bound.buffers.end() || !it->second.first) return unbound();
      g.entries.push_back({s.binding, gpu::BufferBinding{gpu::Buffer(it->second.first->memory()), it->second.second}});
    } else if (s.table == 't') {
      auto it = bound.textures.find(s.slot);
      if (it == bound.textures.end() || !it->second) return unbound();
      g.entries.push_back({s.binding, cpu_view(*it->second)});
    } else {
      auto it = bound.samplers.find(s.slot);
      if (it == bound.samplers.end() || !it->second) return unbound();
      const auto& sd = it->second->descriptor;
      // The back end has one filtering switch, so linear in either direction selects the filtered
      // sampler.
      g.entries.push_back({s.binding, cpu_sampler(sd.mag == Filter::Linear || sd.min == Filter::Linear)});
    }
    // From the first miss on, layout and entries grow together and must stay the same length and
    // order.
    if (!g.complete) g.layout.push_back(*layout_entry(s, visibility));
    return true;
  });
  std::array<gpu::BindGroup, 4> out;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    // A group with no entries stays null in the result, whether the plans do not name it or none
    // of its slots was bound.
    if (groups[i].entries.empty()) continue;
    auto layout = groups[i].complete ? form.layouts[i]
                                     : std::make_shared<const gpu::BindGroupLayoutState>(
                                           gpu::BindGroupLayoutState{"", std::move(groups[i].layout)});
    out[i] = std::make_shared<const gpu::BindGroupState>(gpu::BindGroupState{"", std::move(layout), std::move(groups[i].entries)});
  }
  return out;
}

void run_cpu_passes(const gpu::CommandList& passes) {
  static const std::shared_ptr<gpu::Backend> backend = gpu::cpu::make_backend();
  // The CPU back end runs one command list at a time; soft devices' executors may meet here.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  // The list is checked as a whole before any of it runs, so a refused list has drawn nothing when
  // the program stops.
  if (auto why = backend->check_list(passes)) vorn::fatal("the soft device cannot draw a pass: " + *why);
  backend->execute(passes);
}

}  // namespace metal
