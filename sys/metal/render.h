#pragma once
// Render command encoders of the soft Metal layer. The encoder keeps the calls it is given, in
// order, as a trace: what the back end sends is what tests read. Draws are recorded, not
// rasterised.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

class RenderPipelineState {
 public:
  explicit RenderPipelineState(std::string label) : label(std::move(label)) {}
  const std::string label;
};

class RenderCommandEncoder {
 public:
  explicit RenderCommandEncoder(RenderPassDescriptor desc) : descriptor(std::move(desc)) {}
  const RenderPassDescriptor descriptor;
  std::vector<std::string> trace;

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
  void end_encoding();
  bool ended() const { return ended_; }

  // The label a test gives a Metal object, to read it back in the trace.
  static std::string name_of(const void* object);
  static void name(const void* object, std::string label);

 private:
  bool ended_ = false;
};

}  // namespace metal
