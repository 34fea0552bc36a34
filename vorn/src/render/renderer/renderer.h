#pragma once
// One window's renderer: the uber pipeline per target format, the glyph and image atlas
// textures, the instance buffer with its CPU shadow, the per-frame plan and the frame encoder.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sys/gpu/gpu.h"
#include "vorn-staging/src/lib/staging.h"
#include "vorn/src/render/renderer/instance.h"
#include "vorn/src/render/renderer/backdrop_blur.h"
#include "vorn/src/render/renderer/layers.h"
#include "vorn/src/render/renderer/pass.h"

namespace vorn::native_surface::pipeline { class SurfaceRenderer; }

namespace vorn::text::atlas {
class Atlas;
}
namespace vorn::pixels {
class ImageAtlas;
}

namespace vorn::render {

// Layer targets and backdrop copies keep half floats, so blending inside them does not band.
inline constexpr gpu::TextureFormat FLOAT = gpu::TextureFormat::Rgba16Float;

using GlyphAtlas = vorn::text::atlas::Atlas;
using ImageAtlas = vorn::pixels::ImageAtlas;

// Where the drawing of an effect slot stands when its callback runs.
enum class EffectPhase : std::uint8_t {
  Encoder = 0,  // outside any pass, after the backdrop copy
  Pass = 1,     // inside the pass, scissor set to the slot's site
};

struct EffectSite {
  Vec4 params{};  // the slot record's uv
  float origin_x = 0, origin_y = 0;
  std::uint32_t width = 0, height = 0;
  std::optional<gpu::TextureView> backdrop;
  Instance record;
  std::uint32_t index = 0;
  std::uint32_t effect_id = 0;
  float scale = 1;
  gpu::TextureFormat format = gpu::TextureFormat::Rgba8UnormSrgb;
  bool in_layer = false;
  bool srgb_blend = false;
};

// Phase Encoder passes the encoder, phase Pass the open pass.
using EffectCallback =
    std::function<void(EffectPhase, const EffectSite&, gpu::CommandEncoder*, gpu::RenderPass*)>;

enum class RunBinding : std::uint8_t { ImageSlot = 0, ExtraGlyphPage = 1 };

struct Run {
  std::uint32_t start = 0, end = 0;
  RunBinding binding = RunBinding::ImageSlot;
  std::uint64_t page = 0;
  friend bool operator==(const Run&, const Run&) = default;
};

struct EffectRecord {
  std::uint32_t index = 0;
  Instance record;
};

// A GPU timestamp request for a frame.
struct Timestamps {
  gpu::QuerySet query_set;
  std::optional<std::uint32_t> beginning, end;
};

struct DrawLoad {
  bool clear = true;
  std::array<float, 4> colour{0, 0, 0, 0};  // premultiplied
};

class Renderer {
 public:
  Renderer(const gpu::Device& device, gpu::TextureFormat format);
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
  ~Renderer();

  // ---- formats and bindings
  void set_format(const gpu::Device& device, gpu::TextureFormat format);
  void add_format(const gpu::Device& device, gpu::TextureFormat format);
  gpu::BindGroup bind_group(const gpu::Device& device, const gpu::BindGroupLayout& layout,
                            const gpu::Buffer& uniforms, const gpu::Texture& glyph_atlas,
                            const gpu::Texture& images, const std::optional<gpu::Buffer>& projection) const;

  // ---- per-frame preparation, in this order
  void upload_images(const gpu::Device& device, const gpu::Queue& queue, ImageAtlas& images);
  void prepare_surfaces(const gpu::Device& device, const gpu::Queue& queue, std::span<const SurfaceDraw> surfaces,
                        std::uint32_t width, std::uint32_t height);
  void prepare(const gpu::Device& device, const gpu::Queue& queue, GlyphAtlas& glyph_atlas,
               std::span<const Instance> instances, std::uint32_t width, std::uint32_t height);

  // ---- drawing
  void draw(gpu::CommandEncoder& encoder, const gpu::TextureView& target, const std::array<float, 4>& clear_colour);
  void draw_over(gpu::CommandEncoder& encoder, const gpu::TextureView& target);
  void draw_load(gpu::CommandEncoder& encoder, const gpu::TextureView& target, const DrawLoad& load,
                 const std::optional<Timestamps>& timestamps, const EffectCallback& callback = {});
  void draw_range(gpu::RenderPass& pass, gpu::TextureFormat format, std::uint32_t start, std::uint32_t end);
  void submit(const gpu::Queue& queue, gpu::CommandEncoder& encoder);

  // ---- layer targets
  // Encodes the passes of the layer targets that need drawing, inner before outer, with their
  // blurs; the first pass carries the request's beginning timestamp.
  void encode_layers_timed(gpu::CommandEncoder& encoder, const std::optional<Timestamps>& timestamps,
                           const EffectCallback& callback = {});
  void refresh_layer_bindings(const gpu::Device& device);
  void add_layer_format(const gpu::Device& device, gpu::TextureFormat format);
  layers::Stats layer_stats() const;

  // ---- backdrops
  // Makes or replaces the backdrop copy of `format` at the given size (each side at least 1).
  void ensure_backdrop(const gpu::Device& device, gpu::TextureFormat format, std::uint32_t width, std::uint32_t height);
  const std::vector<backdrop_blur::Entry>& backdrop_entries() const { return backdrop_entries_; }
  const backdrop_blur::BackdropBlur* backdrop_blur() const { return backdrop_.get(); }
  const layers::Layers& layer_state() const { return layers_; }
  // The layer memory budget, for tests of its eviction rules.
  void set_layer_budget(std::uint64_t bytes) { layers_.budget = bytes; }

  // The sRGB-blend switch: record colours are already sRGB-encoded and the target is not sRGB.
  bool srgb_blend = false;

  // ---- state, for the owner and for tests
  gpu::TextureFormat format() const { return format_; }
  std::size_t pipeline_count() const { return 1 + other_formats_.size(); }
  std::uint32_t draw_count() const { return draw_count_; }
  std::uint64_t instance_capacity() const { return instance_capacity_; }
  const gpu::Buffer& instance_buffer() const { return instance_buffer_; }
  const std::vector<Run>& runs() const { return runs_; }
  const std::vector<EffectRecord>& effect_records() const { return effects_; }
  bool plan_valid() const { return plan_valid_; }
  bool has_layers() const { return has_layers_; }
  std::uint64_t binding_generation() const { return binding_generation_; }
  std::optional<vorn_staging::Staging>& staging() { return staging_; }
  const gpu::Buffer& uniforms() const { return uniforms_; }
  std::uint64_t uniform_alignment() const { return uniform_align_; }
  std::size_t image_slot_count() const { return image_slots_.size(); }
  bool image_slot_filled(std::size_t i) const { return image_slots_.at(i).has_value(); }
  std::size_t extra_glyph_page_count() const { return extra_glyph_pages_.size(); }
  // Records written to the instance buffer by the last prepare, as [start, end) stretches.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& last_uploads() const { return last_uploads_; }

 private:
  struct Page {
    gpu::Texture texture;
    gpu::BindGroup group;
  };

  gpu::RenderPipelineDescriptor pipeline_descriptor(gpu::TextureFormat format) const;
  gpu::RenderPipeline make_pipeline(const gpu::Device& device, gpu::TextureFormat format) const;
  void format_follow_ups(const gpu::Device& device, gpu::TextureFormat format);
  vorn_staging::Staging& ensure_staging(const gpu::Device& device, const gpu::Queue& queue);
  // Uploads rows [first, end) of a page whose rows fill the texture's width, and clears `dirty`.
  void upload_rows(bool& dirty, std::uint32_t first, std::uint32_t end, std::span<const std::uint8_t> pixels,
                   const gpu::Texture& texture);
  void rebuild_plan(std::span<const Instance> instances);

  // Where a range is drawn: the frame's target, or the target of layer `layer`.
  struct Into {
    gpu::TextureFormat format;
    std::optional<std::uint32_t> layer;
  };
  void draw_layer_range(pass::ActivePass& pass, const Into& into, std::uint32_t start, std::uint32_t end,
                        const EffectCallback& callback);
  void draw_plain(pass::ActivePass& pass, const Into& into, std::uint32_t start, std::uint32_t end,
                  const EffectCallback& callback);
  void draw_with_effects(pass::ActivePass& pass, const Into& into, std::uint32_t start, std::uint32_t end,
                         const EffectCallback& callback);
  void draw_instances(pass::ActivePass& pass, const Into& into, std::uint32_t start, std::uint32_t end);
  void draw_composite(pass::ActivePass& pass, const Into& into, const layers::Target& target);
  void draw_in_place(pass::ActivePass& pass, const Into& into, const layers::Layer& layer, const EffectCallback& callback);
  void draw_effect_slot(pass::ActivePass& pass, const Into& into, const EffectRecord& effect, const EffectCallback& callback);
  // The target being drawn: its window origin and size in pixels.
  struct Frame {
    float x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
  };
  Frame frame_of(const Into& into) const;

  // Backdrop blurs: planning (the last step of prepare), the split around each, the pyramid.
  void plan_backdrops(const gpu::Device& device);
  const pass::Backdrop* backdrop_copy(gpu::TextureFormat format) const;
  // Ends the pass and copies the target's texels within [lo, hi) (window pixels) into the
  // backdrop copy (`read_by_later_lists` as TextureToTextureCopy's); false, with the pass left
  // open, when the target cannot be copied.
  bool split_and_copy(pass::ActivePass& pass, const Into& into, std::array<float, 2> lo, std::array<float, 2> hi,
                      bool read_by_later_lists = true);
  void draw_backdrop_blur(pass::ActivePass& pass, const Into& into, const backdrop_blur::Entry& entry,
                          const Instance& record, std::uint32_t index);
  void encode_pyramid(gpu::CommandEncoder& encoder, gpu::TextureFormat copy_format, const backdrop_blur::Entry& entry);
  const gpu::RenderPipeline& pipeline_for(gpu::TextureFormat format) const;

  // Layer planning, the last step of prepare.
  void plan_layers(const gpu::Device& device, GlyphAtlas& glyph_atlas, std::span<const Instance> instances);
  void collect_layers(std::span<const Instance> instances);
  std::unique_ptr<layers::Target> make_target(const gpu::Device& device, std::uint32_t width, std::uint32_t height);
  void write_composite(layers::Target& target, const layers::Layer& layer, std::optional<std::array<float, 2>> stretch);
  void place_composites(const gpu::Device& device);

  gpu::BindGroupLayout group0_layout_;
  gpu::PipelineLayout pipeline_layout_;
  gpu::ShaderModule module_;
  std::string vertex_entry_ = "vs";
  gpu::Buffer uniforms_;
  std::uint64_t uniform_align_ = 256;
  gpu::Texture glyph_atlas_;
  gpu::BindGroup default_group_;
  gpu::Buffer instance_buffer_;
  std::uint64_t instance_capacity_ = 256;
  gpu::TextureFormat format_;
  gpu::RenderPipeline pipeline_;
  std::vector<std::pair<gpu::TextureFormat, gpu::RenderPipeline>> other_formats_;

  std::optional<vorn_staging::Staging> staging_;
  std::uint64_t lost_seen_records_ = 0, lost_seen_images_ = 0;
  std::vector<Instance> shadow_;
  std::uint32_t draw_count_ = 0;
  std::vector<Page> extra_glyph_pages_;
  std::vector<std::optional<Page>> image_slots_;
  std::uint64_t binding_generation_ = 0;
  std::atomic<std::uint64_t> last_viewport_{~std::uint64_t(0)};
  std::uint8_t last_srgb_ = 2;
  bool plan_valid_ = false;
  bool has_layers_ = false;
  std::vector<Run> runs_;
  std::vector<EffectRecord> effects_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> scopes_;  // layer scopes: begin, end index
  std::vector<std::uint32_t> layer_marks_;                        // kind-8 and kind-9 records
  std::uint32_t target_width_ = 0, target_height_ = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> last_uploads_;
  layers::Layers layers_;
  std::unique_ptr<backdrop_blur::BackdropBlur> backdrop_;
  // The frame's native surfaces, made with the first frame that has one.
  std::unique_ptr<native_surface::pipeline::SurfaceRenderer> surfaces_;
  std::vector<std::pair<gpu::TextureFormat, pass::Backdrop>> backdrops_;
  std::vector<backdrop_blur::Entry> backdrop_entries_;
};

// The render record as the vertex stage reads it: one 128-byte record per instance.
gpu::VertexBufferLayout instance_vertex_layout();

// Whether the environment leaves the precompiled shader library allowed.
bool metallib_allowed(const char* disable_value);
// The text describing the uber pipeline's interface, hashed to guard a precompiled library.
std::string pipeline_interface_text(const gpu::BindGroupLayoutState& group0, const gpu::VertexBufferLayout& vertices,
                                    const gpu::PrimitiveState& primitive);
// 64-bit FNV-1a of that text.
std::uint64_t interface_hash(std::string_view text);

}  // namespace vorn::render
