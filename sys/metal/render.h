#pragma once
// Render command encoders of the soft Metal layer. The encoder keeps the calls it is given, in
// order, as a trace: what the back end sends is what tests read. A pass with a colour target runs
// its draws through the CPU back end's kernels (draw.h) when its command buffer runs.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "sys/metal/draw.h"
#include "sys/metal/library.h"
#include "sys/metal/metal.h"

namespace metal {

inline constexpr std::uint32_t COUNTER_DONT_SAMPLE = ~0u;

enum class LoadAction : std::uint8_t { DontCare, Load, Clear };
enum class StoreAction : std::uint8_t { DontCare, Store };
enum class CullMode : std::uint8_t { None, Front, Back };
enum class Winding : std::uint8_t { Clockwise, CounterClockwise };
enum class FillMode : std::uint8_t { Fill, Lines };
enum class PrimitiveType : std::uint8_t { Point, Line, LineStrip, Triangle, TriangleStrip };
enum class IndexType : std::uint8_t { UInt16, UInt32 };

struct RenderPassDescriptor {
  struct Color {
    std::shared_ptr<Texture> texture;
    LoadAction load = LoadAction::Load;
    std::array<double, 4> clear{0, 0, 0, 1};
    StoreAction store = StoreAction::Store;
    std::uint32_t depth_plane = 0;
  };
  std::array<std::optional<Color>, 8> colors;
  std::shared_ptr<CounterSampleBuffer> samples;
  std::uint32_t start_of_vertex_sample = COUNTER_DONT_SAMPLE, end_of_vertex_sample = COUNTER_DONT_SAMPLE;
  std::uint32_t start_of_fragment_sample = COUNTER_DONT_SAMPLE, end_of_fragment_sample = COUNTER_DONT_SAMPLE;
};

enum class VertexFormat : std::uint8_t {
  Invalid, UChar2, UChar4, UChar2Normalized, UChar4Normalized, UShort2, UShort4, UShort2Normalized, UShort4Normalized,
  Short2Normalized, Short4Normalized, Half2, Half4, Float, Float2, Float3, Float4, UInt, UInt2, UInt3, UInt4, Int, Int2,
  Int3, Int4
};
enum class StepFunction : std::uint8_t { Constant, PerVertex, PerInstance };
enum class BlendOperation : std::uint8_t { Add, Subtract, ReverseSubtract, Min, Max };
enum class BlendFactor : std::uint8_t {
  Zero, One, SourceColor, OneMinusSourceColor, SourceAlpha, OneMinusSourceAlpha, DestinationColor,
  OneMinusDestinationColor, DestinationAlpha, OneMinusDestinationAlpha, SourceAlphaSaturated, BlendColor,
  OneMinusBlendColor, BlendAlpha, OneMinusBlendAlpha, Source1Color, OneMinusSource1Color, Source1Alpha,
  OneMinusSource1Alpha
};
enum class PrimitiveTopologyClass : std::uint8_t { Unspecified, Point, Line, Triangle };
// Colour write mask bits as Metal numbers them.
namespace ColorWriteMask {
constexpr std::uint32_t ALPHA = 1, BLUE = 2, GREEN = 4, RED = 8;
}

struct VertexDescriptor {
  struct Layout {
    std::uint64_t stride = 0;
    StepFunction step = StepFunction::PerVertex;
    std::uint32_t step_rate = 1;
  };
  struct Attribute {
    VertexFormat format = VertexFormat::Invalid;
    std::uint64_t offset = 0;
    std::uint32_t buffer_index = 0;
  };
  std::array<std::optional<Layout>, 31> layouts;     // by buffer index
  std::array<std::optional<Attribute>, 31> attributes;  // by shader location
};

struct RenderPipelineDescriptor {
  std::string label;
  std::shared_ptr<Function> vertex_function, fragment_function;
  struct Color {
    std::uint32_t pixel_format = 0;  // 0: invalid, an empty target
    std::uint32_t write_mask = 0;
    bool blending = false;
    BlendOperation rgb_op = BlendOperation::Add, alpha_op = BlendOperation::Add;
    BlendFactor src_rgb = BlendFactor::One, dst_rgb = BlendFactor::Zero, src_alpha = BlendFactor::One,
                dst_alpha = BlendFactor::Zero;
  };
  std::array<Color, 8> colors;
  std::optional<VertexDescriptor> vertex;
  PrimitiveTopologyClass topology = PrimitiveTopologyClass::Unspecified;
  std::uint32_t raster_sample_count = 1;
  bool alpha_to_coverage = false;
};

class RenderPipelineState {
 public:
  explicit RenderPipelineState(std::string label) : label(std::move(label)) {}
  RenderPipelineState(RenderPipelineDescriptor desc) : label(desc.label), descriptor(std::move(desc)) {}
  const std::string label;
  const RenderPipelineDescriptor descriptor;

  // What draws need of the state on the CPU back end, made on the first draw (draw.h): its
  // pipelines for triangle lists and strips, and the vertex and fragment functions' plan slots.
  struct CpuForm {
    std::array<gpu::RenderPipeline, 2> pipelines;
    std::array<std::vector<PlanSlot>, 2> slots;
    // Per group, the layout of a draw that binds every slot the plans name.
    std::array<gpu::BindGroupLayout, 4> layouts;
  };
  const CpuForm& cpu_form() const;

 private:
  mutable std::once_flag cpu_once_;
  mutable CpuForm cpu_;
};

// The pipeline state, or the error's description.
// Whether render and compute encoders keep the trace of their calls: tests read it; frames would
// pay a string and a lock a call for it, so it is off until a test switches it on.
void keep_traces(bool on);
bool keeping_traces();

std::variant<std::shared_ptr<RenderPipelineState>, std::string> new_render_pipeline_state(
    const RenderPipelineDescriptor& desc);

class RenderCommandEncoder {
 public:
  // Samples the pass's start (when asked) as the command buffer reaches it.
  RenderCommandEncoder(RenderPassDescriptor desc, CommandBuffer* owner);
  const RenderPassDescriptor descriptor;
  std::vector<std::string> trace;  // kept only while `keep_traces` is on

  void set_render_pipeline_state(const std::shared_ptr<RenderPipelineState>& state);
  void set_cull_mode(CullMode mode);
  void set_front_facing_winding(Winding winding);
  void set_triangle_fill_mode(FillMode mode);
  void set_vertex_buffer(const std::shared_ptr<Buffer>& buffer, std::uint64_t offset, std::uint32_t index);
  void set_fragment_buffer(const std::shared_ptr<Buffer>& buffer, std::uint64_t offset, std::uint32_t index);
  void set_vertex_texture(const std::shared_ptr<Texture>& texture, std::uint32_t index);
  void set_fragment_texture(const std::shared_ptr<Texture>& texture, std::uint32_t index);
  void set_vertex_sampler_state(const std::shared_ptr<SamplerState>& sampler, std::uint32_t index);
  void set_fragment_sampler_state(const std::shared_ptr<SamplerState>& sampler, std::uint32_t index);
  void set_vertex_bytes(std::span<const std::uint8_t> bytes, std::uint32_t index);
  void set_fragment_bytes(std::span<const std::uint8_t> bytes, std::uint32_t index);
  void set_blend_color(float r, float g, float b, float a);
  void set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
  void set_viewport(double x, double y, double width, double height, double znear, double zfar);
  void set_stencil_reference_value(std::uint32_t value);
  void draw_primitives(PrimitiveType type, std::uint32_t start, std::uint32_t count, std::uint32_t instances,
                       std::uint32_t base_instance);
  void draw_indexed_primitives(PrimitiveType type, std::uint32_t count, IndexType index_type,
                               const std::shared_ptr<Buffer>& index_buffer, std::uint64_t offset,
                               std::uint32_t instances, std::int32_t base_vertex, std::uint32_t base_instance);
  // Samples the pass's end (when asked).
  void end_encoding();
  bool ended() const { return ended_; }

  // The label a test gives a Metal object, to read it back in the trace.
  static std::string name_of(const void* object);
  static void name(const void* object, std::string label);
  // Bytes as little-endian 32-bit numbers, "[1,0]".
  static std::string numbers(std::span<const std::uint8_t> bytes);

 private:
  bool ended_ = false;
  CommandBuffer* owner_;
  std::shared_ptr<RenderPipelineState> pipeline_;
  StageBindings vertex_, fragment_;
  std::optional<gpu::ScissorRect> scissor_;
  std::optional<gpu::Viewport> viewport_;
  std::vector<gpu::DrawCommand> draws_;
  // The groups of the last draw, while nothing bound since differs.
  std::array<gpu::BindGroup, 4> groups_;
  bool bindings_changed_ = true;
  template <class T>
  void bind(T& slot, const T& value) {
    if (slot == value) return;
    slot = value;
    bindings_changed_ = true;
  }
  // The CPU back end's draw of what is bound, or none when nothing can be drawn.
  std::optional<gpu::DrawCommand> draw_command(PrimitiveType type, std::uint32_t instances, std::uint32_t base_instance);
  // Bytes set on the encoder, kept as buffers of their own so that draws read them in place.
  std::shared_ptr<Buffer> bytes_buffer(std::span<const std::uint8_t> bytes);
};

// Adds a timestamp sample at `index` to the command buffer's work (none for the don't-sample
// value).
void sample_counter(CommandBuffer& cb, const std::shared_ptr<CounterSampleBuffer>& samples, std::uint32_t index);

}  // namespace metal
