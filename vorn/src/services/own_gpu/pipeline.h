#pragma once
// What a render pipeline of the Metal back end keeps beside its Metal state: its slot plan, the
// fixed-function settings Metal takes on the encoder, and which runtime-sized arrays each stage
// reads lengths of.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/metal/render.h"
#include "vorn/src/services/own_gpu/layout.h"
#include "vorn/src/services/own_gpu/shader.h"

namespace vorn::gpu::metal::pipeline {

struct PipelineRaw {
  std::shared_ptr<::metal::RenderPipelineState> state;
  std::shared_ptr<const layout::LayoutRaw> layout;
  ::metal::PrimitiveType primitive = ::metal::PrimitiveType::Triangle;
  ::metal::CullMode cull = ::metal::CullMode::None;
  ::metal::Winding winding = ::metal::Winding::CounterClockwise;
  bool fill = false;  // lines instead of filled triangles
  // Per stage (vertex, fragment): the (group, binding) of each runtime-sized array it reads.
  std::array<std::vector<std::pair<std::uint32_t, std::uint32_t>>, 2> sizes;
};

enum class Topology : std::uint8_t { PointList, LineList, LineStrip, TriangleList, TriangleStrip };
enum class CullMode : std::uint8_t { None, Front, Back };
enum class FrontFace : std::uint8_t { Ccw, Cw };
enum class PolygonMode : std::uint8_t { Fill, Line, Point };

// The WebGPU vertex formats; the back end takes those with a Metal counterpart.
enum class VertexFormat : std::uint8_t {
  Uint8, Uint8x2, Uint8x4, Sint8, Sint8x2, Sint8x4, Unorm8, Unorm8x2, Unorm8x4, Snorm8x2, Snorm8x4, Uint16, Uint16x2,
  Uint16x4, Sint16x2, Sint16x4, Unorm16x2, Unorm16x4, Snorm16x2, Snorm16x4, Float16, Float16x2, Float16x4, Float32,
  Float32x2, Float32x3, Float32x4, Uint32, Uint32x2, Uint32x3, Uint32x4, Sint32, Sint32x2, Sint32x3, Sint32x4,
  Unorm10_10_10_2
};
std::string_view vertex_format_name(VertexFormat format);
// Component count times component width.
std::uint32_t vertex_format_size(VertexFormat format);

// The interface's vertex layouts name three formats; these name every WebGPU one, so that the
// back end's table decides what it takes.
using ::gpu::StepMode;
using VertexAttribute = ::gpu::BasicVertexAttribute<VertexFormat>;
using VertexBufferLayout = ::gpu::BasicVertexBufferLayout<VertexFormat>;

enum class BlendFactor : std::uint8_t {
  Zero, One, Src, OneMinusSrc, SrcAlpha, OneMinusSrcAlpha, Dst, OneMinusDst, DstAlpha, OneMinusDstAlpha,
  SrcAlphaSaturated, Constant, OneMinusConstant, Src1, OneMinusSrc1, Src1Alpha, OneMinusSrc1Alpha
};
enum class BlendOperation : std::uint8_t { Add, Subtract, ReverseSubtract, Min, Max };
struct BlendComponent {
  BlendOperation op = BlendOperation::Add;
  BlendFactor src = BlendFactor::One, dst = BlendFactor::Zero;
};
struct Blend {
  BlendComponent color, alpha;
};
struct ColorTarget {
  std::string format;  // the WebGPU name
  std::optional<Blend> blend;
  std::uint32_t write_mask = 0xF;  // red 1, green 2, blue 4, alpha 8
};

struct RenderPipelineDesc {
  std::string label;
  std::shared_ptr<const layout::LayoutRaw> layout;
  Topology topology = Topology::TriangleList;
  CullMode cull = CullMode::None;
  FrontFace front = FrontFace::Ccw;
  PolygonMode polygon = PolygonMode::Fill;
  bool depth_stencil = false;
  std::vector<std::optional<VertexBufferLayout>> buffers;  // by slot; an empty slot keeps its index
  bool fragment = true;
  std::vector<std::optional<ColorTarget>> targets;
  std::uint32_t samples = 1;
  bool alpha_to_coverage = false;
  std::array<std::vector<std::pair<std::uint32_t, std::uint32_t>>, 2> sizes;  // from the shaders
  std::shared_ptr<::metal::Function> vertex_function, fragment_function;
};

// The Metal descriptor of everything but the shader functions.
::metal::RenderPipelineDescriptor metal_descriptor(const RenderPipelineDesc& desc);
std::shared_ptr<const PipelineRaw> create_render(const RenderPipelineDesc& desc);
// Compiles the stages against the descriptor's layout (derived from the stages when it has none)
// and builds the pipeline; a stage that does not compile stops the program with the label and why.
std::shared_ptr<const PipelineRaw> create_render_pipeline(const device::Shared& device, RenderPipelineDesc desc,
                                                          const shader::Stage& vertex,
                                                          const std::optional<shader::Stage>& fragment);

}  // namespace vorn::gpu::metal::pipeline
