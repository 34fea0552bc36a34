/*
 * Builds Metal render pipelines from the interface's descriptions. create_render_pipeline derives
 * a layout if none was given, compiles the stages against that layout's slots and passes the
 * completed description to create_render. That one has metal_descriptor translate the fixed state,
 * checks that bound buffers and vertex buffers do not collide, and creates the Metal state object.
 * Unsupported requests end in a refusal and Metal's own errors stop the program, so a caller gets
 * back a finished pipeline. The result also carries what a pass sets or uses per draw, such as
 * primitive type, culling and winding.
 */
#include "vorn/src/services/own_gpu/pipeline.h"

#include <algorithm>
#include <iterator>
#include <variant>

#include "base/src/fatal.h"
#include "vorn/src/services/own_gpu/derive.h"
#include "vorn/src/services/own_gpu/format.h"
#include "vorn/src/services/own_gpu/refusal.h"

namespace vorn::gpu::metal::pipeline {

namespace {

// A format without a Metal counterpart here still has its name and size, so both can be queried;
// metal_descriptor refuses it once a pipeline uses it.
struct VertexFormatEntry {
  VertexFormat format;
  const char* name;
  std::uint8_t size;
  ::metal::VertexFormat metal;  // Invalid: none
};

using MV = ::metal::VertexFormat;
// Rows must stand in the enum's order, because entry_of uses the format's value as the index. A
// format added to the enum needs its row at the same position.
constexpr VertexFormatEntry VERTEX_FORMATS[] = {
    {VertexFormat::Uint8, "uint8", 1, MV::Invalid},          {VertexFormat::Uint8x2, "uint8x2", 2, MV::UChar2},
    {VertexFormat::Uint8x4, "uint8x4", 4, MV::UChar4},       {VertexFormat::Sint8, "sint8", 1, MV::Invalid},
    {VertexFormat::Sint8x2, "sint8x2", 2, MV::Invalid},      {VertexFormat::Sint8x4, "sint8x4", 4, MV::Invalid},
    {VertexFormat::Unorm8, "unorm8", 1, MV::Invalid},        {VertexFormat::Unorm8x2, "unorm8x2", 2, MV::UChar2Normalized},
    {VertexFormat::Unorm8x4, "unorm8x4", 4, MV::UChar4Normalized},
    {VertexFormat::Snorm8x2, "snorm8x2", 2, MV::Invalid},    {VertexFormat::Snorm8x4, "snorm8x4", 4, MV::Invalid},
    {VertexFormat::Uint16, "uint16", 2, MV::Invalid},        {VertexFormat::Uint16x2, "uint16x2", 4, MV::UShort2},
    {VertexFormat::Uint16x4, "uint16x4", 8, MV::UShort4},    {VertexFormat::Sint16x2, "sint16x2", 4, MV::Invalid},
    {VertexFormat::Sint16x4, "sint16x4", 8, MV::Invalid},
    {VertexFormat::Unorm16x2, "unorm16x2", 4, MV::UShort2Normalized},
    {VertexFormat::Unorm16x4, "unorm16x4", 8, MV::UShort4Normalized},
    {VertexFormat::Snorm16x2, "snorm16x2", 4, MV::Short2Normalized},
    {VertexFormat::Snorm16x4, "snorm16x4", 8, MV::Short4Normalized},
    {VertexFormat::Float16, "float16", 2, MV::Invalid},      {VertexFormat::Float16x2, "float16x2", 4, MV::Half2},
    {VertexFormat::Float16x4, "float16x4", 8, MV::Half4},    {VertexFormat::Float32, "float32", 4, MV::Float},
    {VertexFormat::Float32x2, "float32x2", 8, MV::Float2},   {VertexFormat::Float32x3, "float32x3", 12, MV::Float3},
    {VertexFormat::Float32x4, "float32x4", 16, MV::Float4},  {VertexFormat::Uint32, "uint32", 4, MV::UInt},
    {VertexFormat::Uint32x2, "uint32x2", 8, MV::UInt2},      {VertexFormat::Uint32x3, "uint32x3", 12, MV::UInt3},
    {VertexFormat::Uint32x4, "uint32x4", 16, MV::UInt4},     {VertexFormat::Sint32, "sint32", 4, MV::Int},
    {VertexFormat::Sint32x2, "sint32x2", 8, MV::Int2},       {VertexFormat::Sint32x3, "sint32x3", 12, MV::Int3},
    {VertexFormat::Sint32x4, "sint32x4", 16, MV::Int4},      {VertexFormat::Unorm10_10_10_2, "unorm10-10-10-2", 4, MV::Invalid},
};

// Evaluated at compile time: swapping two rows breaks the build instead of giving formats the
// wrong size or Metal type.
constexpr bool vertex_formats_in_order() {
  for (std::size_t i = 0; i < std::size(VERTEX_FORMATS); ++i) {
    if (std::size_t(VERTEX_FORMATS[i].format) != i) return false;
  }
  return true;
}
static_assert(vertex_formats_in_order(), "the table is indexed by format");

const VertexFormatEntry& entry_of(VertexFormat format) { return VERTEX_FORMATS[int(format)]; }

::metal::BlendFactor metal_factor(BlendFactor f) {
  using MF = ::metal::BlendFactor;
  switch (f) {
    case BlendFactor::Zero: return MF::Zero;
    case BlendFactor::One: return MF::One;
    case BlendFactor::Src: return MF::SourceColor;
    case BlendFactor::OneMinusSrc: return MF::OneMinusSourceColor;
    case BlendFactor::SrcAlpha: return MF::SourceAlpha;
    case BlendFactor::OneMinusSrcAlpha: return MF::OneMinusSourceAlpha;
    case BlendFactor::Dst: return MF::DestinationColor;
    case BlendFactor::OneMinusDst: return MF::OneMinusDestinationColor;
    case BlendFactor::DstAlpha: return MF::DestinationAlpha;
    case BlendFactor::OneMinusDstAlpha: return MF::OneMinusDestinationAlpha;
    case BlendFactor::SrcAlphaSaturated: return MF::SourceAlphaSaturated;
    // The constant is the color that MetalPass::set_blend_constant sets on the encoder.
    case BlendFactor::Constant: return MF::BlendColor;
    case BlendFactor::OneMinusConstant: return MF::OneMinusBlendColor;
    case BlendFactor::Src1: return MF::Source1Color;
    case BlendFactor::OneMinusSrc1: return MF::OneMinusSource1Color;
    case BlendFactor::Src1Alpha: return MF::Source1Alpha;
    case BlendFactor::OneMinusSrc1Alpha: return MF::OneMinusSource1Alpha;
  }
  // Reached just for a value that matches none of the cases above.
  return MF::Zero;
}

}  // namespace

std::string_view vertex_format_name(VertexFormat format) { return entry_of(format).name; }
std::uint32_t vertex_format_size(VertexFormat format) { return entry_of(format).size; }

::metal::RenderPipelineDescriptor metal_descriptor(const RenderPipelineDesc& desc) {
  const std::string label = desc.label.empty() ? "pipeline" : desc.label;
  if (desc.depth_stencil) refuse("depth and stencil");
  ::metal::RenderPipelineDescriptor md;
  md.label = label;
  // Metal's descriptor wants the broad class alone, so strips and lists share one. The exact
  // primitive type is chosen in create_render and used by the draws.
  md.topology = desc.topology == Topology::PointList                                           ? ::metal::PrimitiveTopologyClass::Point
                : desc.topology == Topology::LineList || desc.topology == Topology::LineStrip ? ::metal::PrimitiveTopologyClass::Line
                                                                                               : ::metal::PrimitiveTopologyClass::Triangle;
  // Color targets are translated just for a pipeline with a fragment stage; without one, the
  // descriptor's colors stay at their defaults.
  if (desc.fragment) {
    if (desc.targets.size() > 4) refuse("more than four color targets");
    for (std::size_t i = 0; i < desc.targets.size(); ++i) {
      // An empty target still takes its index, so later targets keep matching the pass's
      // attachments, which skip empty entries the same way.
      if (!desc.targets[i]) continue;
      const auto& t = *desc.targets[i];
      auto& c = md.colors[i];
      c.pixel_format = resource::pixel_format(t.format);
      // WebGPU numbers red 1 .. alpha 8; Metal red 8 .. alpha 1.
      c.write_mask = (t.write_mask & 1 ? ::metal::ColorWriteMask::RED : 0) | (t.write_mask & 2 ? ::metal::ColorWriteMask::GREEN : 0) |
                     (t.write_mask & 4 ? ::metal::ColorWriteMask::BLUE : 0) | (t.write_mask & 8 ? ::metal::ColorWriteMask::ALPHA : 0);
      if (t.blend) {
        c.blending = true;
        // The cast relies on the interface's blend operations having the same numeric values as
        // Metal's, unlike the factors, which are mapped by name. Reordering either enum would
        // silently change the blending.
        c.rgb_op = ::metal::BlendOperation(int(t.blend->color.op));
        c.src_rgb = metal_factor(t.blend->color.src);
        c.dst_rgb = metal_factor(t.blend->color.dst);
        c.alpha_op = ::metal::BlendOperation(int(t.blend->alpha.op));
        c.src_alpha = metal_factor(t.blend->alpha.src);
        c.dst_alpha = metal_factor(t.blend->alpha.dst);
      }
    }
  }
  // When no slot has a buffer, md.vertex is left unset, as for a shader that makes its vertices
  // without vertex inputs.
  if (std::any_of(desc.buffers.begin(), desc.buffers.end(), [](const auto& b) { return b.has_value(); })) {
    ::metal::VertexDescriptor vd;
    for (std::uint32_t i = 0; i < desc.buffers.size(); ++i) {
      if (!desc.buffers[i]) continue;
      const auto& b = *desc.buffers[i];
      // MetalPass::set_vertex_buffer uses the same mapping, so the two agree on the index. Empty
      // slots are skipped but not closed up: buffers in slots 0 and 2 get 30 and 28.
      const std::uint8_t index = layout::vertex_buffer_index(i);
      ::metal::VertexDescriptor::Layout l;
      if (b.stride != 0) {
        l.stride = b.stride;
        l.step = b.step == StepMode::Instance ? ::metal::StepFunction::PerInstance : ::metal::StepFunction::PerVertex;
      } else {
        // A zero stride reads the same element for every vertex: Metal wants a real stride
        // with a constant step.
        std::uint64_t end = 0;
        // The stride must cover the furthest attribute end, rounded up to a multiple of 4 as Metal
        // requires. A float32x3 at offset 0 and a unorm8x2 at offset 12 end at 14, which gives a
        // stride of 16.
        for (const auto& a : b.attributes) end = std::max(end, a.offset + vertex_format_size(a.format));
        l.stride = (end + 3) / 4 * 4;
        l.step = ::metal::StepFunction::Constant;
        // Metal expects a step rate of zero with the constant step function.
        l.step_rate = 0;
      }
      vd.layouts[index] = l;
      for (const auto& a : b.attributes) {
        const auto& e = entry_of(a.format);
        if (e.metal == MV::Invalid) refuse(std::string("vertex format ") + e.name);
        // The location indexes a fixed-size table, so it is checked before the write below.
        if (a.location >= vd.attributes.size()) refuse("vertex attribute location " + std::to_string(a.location));
        // The buffer index ties the attribute to the layout entry stored just above; both have to
        // use the mapped index, not the interface's slot.
        vd.attributes[a.location] = ::metal::VertexDescriptor::Attribute{e.metal, a.offset, index};
      }
    }
    md.vertex = vd;
  }
  md.vertex_function = desc.vertex_function;
  md.fragment_function = desc.fragment_function;
  md.raster_sample_count = desc.samples;
  md.alpha_to_coverage = desc.alpha_to_coverage;
  return md;
}

// Expects the shader functions and sizes to be in the description already, as
// create_render_pipeline leaves them. It derives no layout itself and refuses a description
// without one.
std::shared_ptr<const PipelineRaw> create_render(const RenderPipelineDesc& desc) {
  const std::string label = desc.label.empty() ? "pipeline" : desc.label;
  if (!desc.layout) refuse(label + ": a layout derived from its shaders");
  auto md = metal_descriptor(desc);
  std::uint32_t vertex_buffers = 0;
  for (std::uint32_t i = 0; i < desc.buffers.size(); ++i) {
    // This is the highest used slot plus one, not a count of buffers. Slots 0 and 3 give 4,
    // because slot 3 sits at index 27 and that is the lowest index the bound buffers must stay
    // clear of.
    if (desc.buffers[i]) vertex_buffers = i + 1;
  }
  layout::check_vertex_buffers(*desc.layout, vertex_buffers);
  auto made = ::metal::new_render_pipeline_state(md);
  // The result holds either an error text or the state object, so the error has to be ruled out
  // before the std::get below.
  if (auto* error = std::get_if<std::string>(&made)) vorn::fatal(label + ": " + *error);
  auto raw = std::make_shared<PipelineRaw>();
  raw->state = std::get<std::shared_ptr<::metal::RenderPipelineState>>(made);
  raw->layout = desc.layout;
  // Draws pass this type to Metal themselves, since the state object knows just the topology
  // class.
  switch (desc.topology) {
    case Topology::PointList: raw->primitive = ::metal::PrimitiveType::Point; break;
    case Topology::LineList: raw->primitive = ::metal::PrimitiveType::Line; break;
    case Topology::LineStrip: raw->primitive = ::metal::PrimitiveType::LineStrip; break;
    case Topology::TriangleList: raw->primitive = ::metal::PrimitiveType::Triangle; break;
    case Topology::TriangleStrip: raw->primitive = ::metal::PrimitiveType::TriangleStrip; break;
  }
  raw->cull = desc.cull == CullMode::Front ? ::metal::CullMode::Front
              : desc.cull == CullMode::Back ? ::metal::CullMode::Back
                                            : ::metal::CullMode::None;
  raw->winding = desc.front == FrontFace::Ccw ? ::metal::Winding::CounterClockwise : ::metal::Winding::Clockwise;
  // Despite its name, true means wireframe: MetalPass::set_pipeline turns it into the Lines fill
  // mode.
  raw->fill = desc.polygon == PolygonMode::Line;
  raw->sizes = desc.sizes;
  return raw;
}

// The description is taken by value because the layout, functions and sizes are filled in here
// before it goes on to create_render.
std::shared_ptr<const PipelineRaw> create_render_pipeline(const device::Shared& device, RenderPipelineDesc desc,
                                                          const shader::Stage& vertex,
                                                          const std::optional<shader::Stage>& fragment) {
  const std::string label = desc.label.empty() ? "pipeline" : desc.label;
  // Checked ahead of the shader compiles, so an unsupported pipeline is refused before that work
  // starts. metal_descriptor repeats the test for callers that go to create_render directly.
  if (desc.depth_stencil) refuse("depth and stencil");
  // This has to come before the compiles, which need the layout's slot numbers. The fragment stage
  // is included when there is one, so a single layout covers both stages.
  if (!desc.layout) {
    std::vector<derive::Use> uses{{vertex.module, vertex.entry, layout::VERTEX}};
    if (fragment) uses.push_back({fragment->module, fragment->entry, layout::FRAGMENT});
    desc.layout = derive::layout(label, uses);
  }
  const bool points = desc.topology == Topology::PointList;
  // Compiles one stage against its own slot map, so the numbers in the shader match those the pass
  // binds to. It also stores the stage's sizes in the description, which create_render copies into
  // the pipeline for flush to use.
  auto stage_function = [&](const shader::Stage& stage, layout::Stage which) {
    auto compiled = shader::compile(device, stage, desc.layout->stages[which], points);
    if (auto* error = std::get_if<std::string>(&compiled)) vorn::fatal(label + ": " + *error);
    auto& c = std::get<shader::Compiled>(compiled);
    desc.sizes[which] = std::move(c.sizes);
    return c.function;
  };
  desc.vertex_function = stage_function(vertex, layout::VERTEX);
  // Overwrites whatever the caller set, so the flag that makes metal_descriptor fill the color
  // targets always agrees with the stage given.
  desc.fragment = fragment.has_value();
  if (fragment) desc.fragment_function = stage_function(*fragment, layout::FRAGMENT);
  return create_render(desc);
}

}  // namespace vorn::gpu::metal::pipeline
