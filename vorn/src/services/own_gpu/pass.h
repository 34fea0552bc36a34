#pragma once
// A render pass of the Metal back end: one render command encoder on the encoder's command
// buffer. Bind groups, storage lengths and immediate data are lazy: they reach Metal just before
// a draw that needs them, and calls that change nothing are dropped.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vorn/src/services/own_gpu/binds.h"
#include "vorn/src/services/own_gpu/encode.h"
#include "vorn/src/services/own_gpu/group.h"
#include "vorn/src/services/own_gpu/pipeline.h"
#include "vorn/src/services/own_gpu/query.h"

namespace vorn::gpu::metal::pass {

struct ColorAttachment {
  std::shared_ptr<resource::ViewRaw> view;
  ::gpu::LoadOp load = ::gpu::LoadOp::Clear;
  bool dont_care = false;  // load: neither clear nor keep
  std::array<double, 4> clear{0, 0, 0, 0};
  bool store = true;
  std::optional<std::uint32_t> depth_slice;
  bool resolve = false;  // a resolve target was given
};

struct Timestamps {
  query::QuerySet query_set;
  std::optional<std::uint32_t> beginning, end;
};

struct RenderPassDesc {
  std::vector<std::optional<ColorAttachment>> colors;
  bool depth_stencil = false;
  std::optional<Timestamps> timestamps;
};

enum class IndexFormat : std::uint8_t { Uint16, Uint32 };

class MetalPass {
 public:
  MetalPass(const encode::MetalEncoder& encoder, const RenderPassDesc& desc);
  ~MetalPass();  // ends the pass
  MetalPass(const MetalPass&) = delete;
  MetalPass& operator=(const MetalPass&) = delete;

  void set_pipeline(const std::shared_ptr<const pipeline::PipelineRaw>& pipeline);
  void set_bind_group(std::uint32_t index, const std::shared_ptr<const layout::GroupRaw>& group,
                      std::vector<std::uint32_t> offsets = {});
  void set_index_buffer(const ::gpu::Buffer& buffer, IndexFormat format, std::uint64_t offset);
  void set_vertex_buffer(std::uint32_t slot, const ::gpu::Buffer* buffer, std::uint64_t offset);
  void set_immediates(std::uint32_t offset, std::span<const std::uint8_t> bytes);
  void set_blend_constant(float r, float g, float b, float a);
  // Clamped to the attachment.
  void set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
  void set_viewport(float x, float y, float width, float height, float min_depth, float max_depth);
  void set_stencil_reference(std::uint32_t value);
  void draw(std::uint32_t first_vertex, std::uint32_t vertex_count, std::uint32_t first_instance,
            std::uint32_t instance_count);
  void draw_indexed(std::uint32_t first_index, std::uint32_t index_count, std::int32_t base_vertex,
                    std::uint32_t first_instance, std::uint32_t instance_count);
  // Operations the back end does not offer, each stopping with its refusal.
  [[noreturn]] void draw_indirect();
  [[noreturn]] void draw_mesh_tasks();
  [[noreturn]] void write_timestamp();
  [[noreturn]] void begin_occlusion_query();
  [[noreturn]] void begin_pipeline_statistics_query();
  [[noreturn]] void execute_bundles();
  void insert_debug_marker(std::string_view) {}
  void push_debug_group(std::string_view) {}
  void pop_debug_group() {}

  // Sends what is dirty; run before every draw.
  void flush();

  const std::shared_ptr<::metal::RenderCommandEncoder>& raw() const { return raw_; }
  const std::vector<std::uint8_t>& immediates() const { return binds_.immediates(); }

 private:
  struct Index {
    std::shared_ptr<store::Store> store;
    std::shared_ptr<resource::BufferRaw> buffer;
    std::uint64_t offset = 0;
    IndexFormat format = IndexFormat::Uint16;
  };
  struct Vertex {
    std::uint32_t slot = 0;
    std::shared_ptr<store::Store> store;
    std::uint64_t offset = 0;
  };
  std::shared_ptr<encode::MetalEncoder::Guarded> rec_;
  std::shared_ptr<::metal::RenderCommandEncoder> raw_;
  KeepList keep_;
  std::shared_ptr<const pipeline::PipelineRaw> pipeline_;
  LazyBinds binds_;
  std::optional<Index> index_;
  std::vector<Vertex> vertex_;
  std::uint32_t width_ = 0, height_ = 0;  // the first attachment's, for clamping scissors
};

}  // namespace vorn::gpu::metal::pass
