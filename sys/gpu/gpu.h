#pragma once
// A WebGPU-style GPU interface: instance, adapter, device, queue, buffers, textures, samplers,
// bind groups, pipelines, command encoders, render and compute passes, with error scopes and pluggable
// back ends. Objects are reference-counted handles; resources keep their contents in host
// memory, which the back end executes submitted command buffers against.
//
// Sections, in order (each opens with a '// ---- name' line):
//   formats and usages
//   errors
//   resources
//   binding
//   shaders and pipelines
//   commands
//   back ends
//   custom back ends
//   device, queue, adapter, instance
//   surfaces
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace gpu {

// ---- formats and usages ---------------------------------------------------------------------

enum class TextureFormat : std::uint8_t {
  R8Unorm,
  Rgba8Unorm,
  Rgba8UnormSrgb,
  Bgra8Unorm,
  Bgra8UnormSrgb,
  Rgba16Float,
  Depth24Plus,
  Depth24PlusStencil8,
  Rgba32Float,  // four f32 a texel: what a pass computes, unrounded
  Rg8Unorm,     // two 8-bit channels: the interleaved chroma plane of 4:2:0 video
  R16Float,     // one 16-bit float channel: coverage masks that blur without banding
};

bool is_srgb(TextureFormat format);
// The same texel bytes read without (or with) the sRGB encoding: Rgba8Unorm and Rgba8UnormSrgb,
// Bgra8Unorm and Bgra8UnormSrgb; none for other formats.
std::optional<TextureFormat> srgb_twin(TextureFormat format);
// Bytes per texel for copies; none for formats without a single block copy size.
std::optional<std::uint32_t> block_copy_size(TextureFormat format);
std::string_view format_name(TextureFormat format);

// IEEE 754 binary16 conversions (16-bit float textures); float_to_half rounds to nearest even.
float half_to_float(std::uint16_t h);
std::uint16_t float_to_half(float f);

namespace BufferUsage {
constexpr std::uint32_t MAP_READ = 1, MAP_WRITE = 2, COPY_SRC = 4, COPY_DST = 8, INDEX = 16,
                        VERTEX = 32, UNIFORM = 64, STORAGE = 128, INDIRECT = 256, QUERY_RESOLVE = 512;
}
namespace TextureUsage {
constexpr std::uint32_t COPY_SRC = 1, COPY_DST = 2, TEXTURE_BINDING = 4, STORAGE_BINDING = 8,
                        RENDER_ATTACHMENT = 16;
}
namespace ShaderStage {
constexpr std::uint32_t VERTEX = 1, FRAGMENT = 2, COMPUTE = 4;
}

// Copy alignments the interface enforces.
constexpr std::uint64_t COPY_BUFFER_ALIGNMENT = 4;
constexpr std::uint32_t COPY_BYTES_PER_ROW_ALIGNMENT = 256;

// ---- errors -----------------------------------------------------------------------------------

enum class ErrorFilter : std::uint8_t { Validation, OutOfMemory, Internal };

struct Error {
  ErrorFilter kind = ErrorFilter::Validation;
  std::string message;
};

// ---- resources ----------------------------------------------------------------------------------

enum class MapMode : std::uint8_t { Read, Write };
enum class MapState : std::uint8_t { Unmapped, Pending, Mapped };
enum class MapStatus : std::uint8_t { Success, Failed };
using MapCallback = std::function<void(MapStatus)>;

// Which polls may run a callback. `Caller` callbacks expect the poll of the thread that drives
// the device (the renderer's), as they may touch its state unguarded; `AnyThread` callbacks
// touch only what they hold, so a helper thread polling for its own work may run them too.
enum class Delivery : std::uint8_t { Caller, AnyThread };

class DeviceShared;
class CustomBuffer;
class CustomObject;

// Blocks of at least HUGE_PAGES_FROM bytes as fresh zero pages of the system's, asked for in
// huge pages where it has them: a tile of a 2560-pixel-wide target spans 64 rows 10 KB apart, so
// in 4 KB pages each of its rows is a page of its own, and the frame's 16 MB target took a
// translation miss a row stored (about half of the time the 8-bit store took, on a virtual
// machine). Released by free_zeroed_pages with the same size.
inline constexpr std::size_t HUGE_PAGES_FROM = std::size_t(4) << 20;
void* zeroed_pages(std::size_t bytes);
void free_zeroed_pages(void* p, std::size_t bytes) noexcept;

// Storage whose elements start as zero without being written: calloc and zeroed_pages hand out
// large blocks as fresh zero pages from the system, so a render target or read-back buffer costs
// nothing until it is drawn into. Sized once: growing within the capacity would leave old bytes,
// not zeros.
template <class T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    void* p = n * sizeof(T) >= HUGE_PAGES_FROM ? zeroed_pages(n * sizeof(T)) : std::calloc(n, sizeof(T));
    if (p) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) >= HUGE_PAGES_FROM) return free_zeroed_pages(p, n * sizeof(T));
    std::free(p);
  }
  // Value-initialising construction leaves the zeros calloc gave.
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const ZeroedAllocator<U>&) const noexcept { return true; }
};
using Bytes = std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>>;

struct BufferState {
  std::string label;
  std::uint64_t size = 0;
  std::uint32_t usage = 0;
  Bytes bytes;
  MapState map = MapState::Unmapped;
  bool destroyed = false;
  // The device that made the buffer: its poll delivers map callbacks. Empty for buffers made
  // without one, which map at once.
  std::weak_ptr<DeviceShared> device;
  // The custom back end's buffer; `bytes` stay empty then.
  std::shared_ptr<CustomBuffer> custom;
};

class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(std::shared_ptr<BufferState> state) : state_(std::move(state)) {}
  explicit operator bool() const { return bool(state_); }
  std::uint64_t size() const { return state_->size; }
  std::uint32_t usage() const { return state_->usage; }
  const std::string& label() const { return state_->label; }
  MapState map_state() const { return state_->map; }
  // The whole buffer while mapped; empty otherwise.
  std::span<std::uint8_t> mapped_range() const;
  void unmap() const;
  // Asks for a mapping; the callback runs from the device's next poll, never from this call
  // (a buffer made without a device maps at once).
  void map_async(MapMode mode, MapCallback callback, Delivery delivery = Delivery::Caller) const;
  BufferState& state() const { return *state_; }
  CustomBuffer* custom() const { return state_ ? state_->custom.get() : nullptr; }
  bool operator==(const Buffer& o) const { return state_ == o.state_; }

 private:
  friend class Device;
  std::shared_ptr<BufferState> state_;
};

struct TextureState {
  std::string label;
  std::uint32_t width = 1, height = 1;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::uint32_t usage = 0;
  Bytes bytes;  // row-major, block_copy_size bytes a texel, no row padding
  // An external texture reads texels its owner keeps elsewhere (same layout as `bytes`, which
  // stays empty); the owner lives as long as the texture. Such a texture is only sampled.
  const std::uint8_t* external = nullptr;
  std::shared_ptr<const void> owner;
  const std::uint8_t* texels() const { return external ? external : bytes.data(); }
  // Mip levels 1 and up, each held as a texture of its own size (half the level above, at least 1).
  std::vector<std::shared_ptr<TextureState>> mips;
  std::uint32_t texel_size() const;

  // Kept by the back end that writes the texture. `serial` names this texture alone for the
  // life of the process (0: a texture the device did not make, whose texels count as unknown);
  // `version` counts the writes that changed its texels, so a draw sampling it can tell when
  // they did.
  std::uint64_t serial = 0, version = 0;
  // Per tile of TILE_MARK_WIDTH x TILE_MARK_HEIGHT pixels, row-major: a mark standing for
  // everything that decided the tile's texels when they were last drawn, 0 where unknown. A pass
  // whose mark for a tile matches leaves the tile as it is. Whoever writes `bytes` by any other
  // means clears it.
  std::vector<std::uint64_t> tile_marks;
  // The custom back end's texture; `bytes` stay empty then.
  std::shared_ptr<CustomObject> custom;
};

// The tiles the CPU back end draws a pass in, and keeps tile_marks for: wide and low rather than
// square (see cpu/tile_shape.h).
inline constexpr std::uint32_t TILE_MARK_WIDTH = 128, TILE_MARK_HEIGHT = 32;

// A serial no texture of the process had before (TextureState::serial), for back ends that keep
// texels in texture records of their own making.
std::uint64_t next_texture_serial();

class TextureView;

class Texture {
 public:
  Texture() = default;
  explicit Texture(std::shared_ptr<TextureState> state) : state_(std::move(state)) {}
  explicit operator bool() const { return bool(state_); }
  std::uint32_t width() const { return state_->width; }
  std::uint32_t height() const { return state_->height; }
  TextureFormat format() const { return state_->format; }
  std::uint32_t usage() const { return state_->usage; }
  std::uint32_t mip_level_count() const { return 1 + std::uint32_t(state_->mips.size()); }
  TextureView create_view() const;
  // A view that reads and writes the texels as `format`: an 8-bit RGBA texture is viewable as
  // plain or sRGB (the bytes stay; only the encoding on read and write changes). Any other
  // format than the texture's own or its plain/sRGB twin gives the texture's own view.
  TextureView create_view(TextureFormat format) const;
  // A view of one mip level alone: drawing into it or sampling it sees that level's texels.
  TextureView create_mip_view(std::uint32_t level) const;
  CustomObject* custom() const { return state_ ? state_->custom.get() : nullptr; }
  TextureState& state() const { return *state_; }
  bool operator==(const Texture& o) const { return state_ == o.state_; }

 private:
  std::shared_ptr<TextureState> state_;
};

class TextureView {
 public:
  TextureView() = default;
  explicit TextureView(Texture texture) : texture_(std::move(texture)) {}
  TextureView(Texture texture, TextureFormat format) : texture_(std::move(texture)), format_(format) {}
  explicit operator bool() const { return bool(texture_); }
  const Texture& texture() const { return texture_; }
  // The format the view reads and writes the texels as.
  TextureFormat format() const { return format_.value_or(texture_.format()); }

 private:
  Texture texture_;
  std::optional<TextureFormat> format_;
};

struct SamplerState {
  std::string label;
  bool linear = false;
};
using Sampler = std::shared_ptr<const SamplerState>;

// ---- binding ------------------------------------------------------------------------------------

enum class BindingType : std::uint8_t { UniformBuffer, StorageBuffer, Texture, Sampler, StorageTexture };
enum class StorageAccess : std::uint8_t { WriteOnly, ReadOnly, ReadWrite, Atomic };

struct BindGroupLayoutEntry {
  std::uint32_t binding = 0;
  std::uint32_t visibility = 0;
  BindingType type = BindingType::UniformBuffer;
  bool filterable = false;  // textures: whether a filtering sampler may read it
  bool dynamic = false;     // uniform buffers: the offset is given when the group is set
  bool read_only = false;   // storage buffers: the shader only reads it
  StorageAccess access = StorageAccess::WriteOnly;  // storage textures
  std::optional<std::uint32_t> count;  // a binding array's element count
};

struct BindGroupLayoutState {
  std::string label;
  std::vector<BindGroupLayoutEntry> entries;
};
using BindGroupLayout = std::shared_ptr<const BindGroupLayoutState>;

struct BufferBinding {
  Buffer buffer;
  std::uint64_t offset = 0;
  std::optional<std::uint64_t> size;  // none: to the end of the buffer
};
using BindingResource = std::variant<BufferBinding, TextureView, Sampler>;

struct BindGroupEntry {
  std::uint32_t binding = 0;
  BindingResource resource;
};

struct BindGroupState {
  std::string label;
  BindGroupLayout layout;
  std::vector<BindGroupEntry> entries;
  const BindingResource* find(std::uint32_t binding) const;
};
using BindGroup = std::shared_ptr<const BindGroupState>;

struct PipelineLayoutState {
  std::string label;
  std::vector<BindGroupLayout> groups;
  std::uint32_t immediate_size = 0;
};
using PipelineLayout = std::shared_ptr<const PipelineLayoutState>;

// ---- shaders and pipelines ----------------------------------------------------------------------

// A back end's compiled form of a shader module.
class ShaderProgram {
 public:
  virtual ~ShaderProgram() = default;
};

struct ShaderModuleState {
  std::string label;
  std::string source;
  std::string digest;  // BLAKE3 of the source, 64 lowercase hex characters
  std::shared_ptr<const ShaderProgram> program;  // none when the back end could not compile it
};
using ShaderModule = std::shared_ptr<const ShaderModuleState>;

enum class VertexFormat : std::uint8_t { Float32x2, Float32x4, Uint32x4 };
enum class StepMode : std::uint8_t { Vertex, Instance };

// A vertex buffer's layout over a list of formats: the interface's own three here, every WebGPU
// format in a back end that takes more.
template <class Format>
struct BasicVertexAttribute {
  Format format = Format::Float32x4;
  std::uint64_t offset = 0;
  std::uint32_t location = 0;
};

template <class Format>
struct BasicVertexBufferLayout {
  std::uint64_t stride = 0;
  StepMode step = StepMode::Vertex;
  std::vector<BasicVertexAttribute<Format>> attributes;
};

using VertexAttribute = BasicVertexAttribute<VertexFormat>;
using VertexBufferLayout = BasicVertexBufferLayout<VertexFormat>;

enum class Topology : std::uint8_t { TriangleList, TriangleStrip };
enum class FrontFace : std::uint8_t { Ccw, Cw };
enum class CullMode : std::uint8_t { None, Front, Back };

struct PrimitiveState {
  Topology topology = Topology::TriangleList;
  FrontFace front_face = FrontFace::Ccw;
  CullMode cull = CullMode::None;
  bool unclipped_depth = false;
  bool conservative = false;
};

enum class BlendFactor : std::uint8_t { Zero, One, SrcAlpha, OneMinusSrcAlpha };
enum class BlendOperation : std::uint8_t { Add };

struct BlendComponent {
  BlendFactor src = BlendFactor::One;
  BlendFactor dst = BlendFactor::Zero;
  BlendOperation op = BlendOperation::Add;
  bool operator==(const BlendComponent&) const = default;
};

struct BlendState {
  BlendComponent color;
  BlendComponent alpha;
  bool operator==(const BlendState&) const = default;
  static BlendState premultiplied_over() {
    BlendComponent c{BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add};
    return {c, c};
  }
  static BlendState additive() {
    BlendComponent c{BlendFactor::One, BlendFactor::One, BlendOperation::Add};
    return {c, c};
  }
};

struct ColorTargetState {
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::optional<BlendState> blend;  // none: replace
  std::uint32_t write_mask = 0xF;
};

struct RenderPipelineDescriptor {
  std::string label;
  PipelineLayout layout;
  ShaderModule vertex_module;
  std::string vertex_entry;
  std::vector<VertexBufferLayout> vertex_buffers;
  PrimitiveState primitive;
  std::uint32_t sample_count = 1;
  ShaderModule fragment_module;
  std::string fragment_entry;
  std::vector<ColorTargetState> targets;
  // Pipeline-overridable constants of the module, by name; others keep their defaults.
  std::vector<std::pair<std::string, double>> constants;
  double constant(std::string_view name, double fallback) const {
    for (const auto& [key, value] : constants) {
      if (key == name) return value;
    }
    return fallback;
  }
};

struct RenderPipelineState {
  RenderPipelineDescriptor desc;
  // The custom back end's pipeline, when a custom device made it.
  std::shared_ptr<const CustomObject> custom;
};
using RenderPipeline = std::shared_ptr<const RenderPipelineState>;

struct ComputePipelineDescriptor {
  std::string label;
  PipelineLayout layout;  // none: derived from the entry point, where a back end reads it (the stock one does not)
  ShaderModule module;
  std::string entry;
  std::vector<std::pair<std::string, double>> constants;
};

struct ComputePipelineState {
  ComputePipelineDescriptor desc;
  // The custom back end's pipeline, when a custom device made it.
  std::shared_ptr<const CustomObject> custom;
};
using ComputePipeline = std::shared_ptr<const ComputePipelineState>;

// Stable text of the parts of a pipeline interface, for hashing and diagnostics.
std::string describe(const BindGroupLayoutEntry& entry);
std::string describe(const VertexBufferLayout& layout);
std::string describe(const PrimitiveState& primitive);

// ---- commands -----------------------------------------------------------------------------------

enum class LoadOp : std::uint8_t { Clear, Load };

struct ColorAttachment {
  TextureView view;
  LoadOp load = LoadOp::Clear;
  std::array<double, 4> clear{0, 0, 0, 0};
  bool store = true;
  // Whether a later command list may read what the pass stores without drawing the target again
  // first (a layer kept across frames). When not, a back end may keep the texels only as long as
  // this list's own commands read them.
  bool read_by_later_lists = true;
};

struct QuerySetState {
  std::string label;
  std::uint32_t count = 0;
  // The timestamps, in nanoseconds of the monotonic clock, written by the back end as passes
  // run (0 until written).
  std::shared_ptr<std::vector<std::uint64_t>> values;
};
using QuerySet = std::shared_ptr<const QuerySetState>;

struct PassTimestamps {
  QuerySet query_set;
  std::optional<std::uint32_t> beginning;
  std::optional<std::uint32_t> end;
};

struct RenderPassDescriptor {
  std::string label;
  ColorAttachment color;
  std::optional<PassTimestamps> timestamps;
};

struct ScissorRect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
};
struct Viewport {
  float x = 0, y = 0, width = 0, height = 0, min_depth = 0, max_depth = 1;
};

struct VertexBufferSlot {
  Buffer buffer;
  std::uint64_t offset = 0;
};

enum class IndexFormat : std::uint8_t { Uint16, Uint32 };

struct IndexBufferSlot {
  Buffer buffer;
  IndexFormat format = IndexFormat::Uint16;
  std::uint64_t offset = 0;
};

// One draw with the pass state it was recorded under.
struct DrawCommand {
  RenderPipeline pipeline;
  std::array<BindGroup, 4> groups;
  // Per group, the offsets of its dynamic uniform buffers in binding order.
  std::array<std::vector<std::uint32_t>, 4> dynamic_offsets;
  std::array<VertexBufferSlot, 4> vertex_buffers;
  ScissorRect scissor;
  Viewport viewport;
  std::uint32_t vertex_count = 0, instance_count = 0, first_vertex = 0, first_instance = 0;
  // An indexed draw takes `vertex_count` indices from `first_index` of the index buffer, each
  // plus `base_vertex`; `first_vertex` is unused then.
  bool indexed = false;
  IndexBufferSlot index;
  std::uint32_t first_index = 0;
  std::int32_t base_vertex = 0;
  std::vector<std::uint8_t> immediates;  // as set, from offset 0
};

struct RenderPassCommand {
  RenderPassDescriptor desc;
  std::vector<DrawCommand> draws;
};

struct BufferCopy {
  Buffer src;
  std::uint64_t src_offset = 0;
  Buffer dst;
  std::uint64_t dst_offset = 0;
  std::uint64_t size = 0;
};

struct TexelCopyBufferLayout {
  std::uint64_t offset = 0;
  std::optional<std::uint32_t> bytes_per_row;
  std::optional<std::uint32_t> rows_per_image;
};

struct Origin3d {
  std::uint32_t x = 0, y = 0, z = 0;
};
struct Extent3d {
  std::uint32_t width = 1, height = 1, depth = 1;
};

struct BufferToTextureCopy {
  Buffer src;
  TexelCopyBufferLayout layout;
  Texture dst;
  Origin3d origin;
  Extent3d extent;
};

struct TextureToBufferCopy {
  Texture src;
  Origin3d origin;
  Buffer dst;
  TexelCopyBufferLayout layout;
  Extent3d extent;
};

struct TextureToTextureCopy {
  Texture src;
  Origin3d src_origin;
  Texture dst;
  Origin3d dst_origin;
  Extent3d extent;
  // Whether a later command list may read the texels the copy writes (as
  // ColorAttachment::read_by_later_lists). When not, a back end may keep them only as long as
  // this list's own commands read them.
  bool read_by_later_lists = true;
};

// Queries [first, first + count) written into `dst` from `offset` as little-endian 64-bit
// numbers.
struct QueryResolve {
  QuerySet set;
  std::uint32_t first = 0, count = 0;
  Buffer dst;
  std::uint64_t offset = 0;
};

struct ComputePassDescriptor {
  std::string label;
  std::optional<PassTimestamps> timestamps;
};

// One dispatch with the pass state it was recorded under. An indirect dispatch reads its three
// workgroup counts (little-endian 32-bit) from `indirect` at `indirect_offset` when it runs.
struct DispatchCommand {
  ComputePipeline pipeline;
  std::array<BindGroup, 4> groups;
  std::array<std::vector<std::uint32_t>, 4> dynamic_offsets;  // as a draw's
  std::vector<std::uint8_t> immediates;
  std::array<std::uint32_t, 3> workgroups{0, 0, 0};
  Buffer indirect;
  std::uint64_t indirect_offset = 0;
};

struct ComputePassCommand {
  ComputePassDescriptor desc;
  std::vector<DispatchCommand> dispatches;
};

// Zeroes [offset, offset + size) of the buffer.
struct BufferClear {
  Buffer buffer;
  std::uint64_t offset = 0, size = 0;
};

using Command = std::variant<RenderPassCommand, BufferCopy, BufferToTextureCopy, TextureToBufferCopy,
                             TextureToTextureCopy, QueryResolve, ComputePassCommand, BufferClear>;

// A map requested for after the command buffer's work completed. If the command buffer is
// dropped without being submitted, or its submission fails, the callback gets Failed.
struct MapOnSubmit {
  Buffer buffer;
  MapMode mode = MapMode::Write;
  MapCallback callback;
  Delivery delivery = Delivery::Caller;
};

class DeviceShared;

struct CommandList {
  std::string label;
  std::vector<Command> commands;
  std::vector<MapOnSubmit> maps;
  std::optional<Error> error;  // first validation failure; the list is then invalid
  ~CommandList();
};

class CommandBuffer {
 public:
  CommandBuffer() = default;
  explicit CommandBuffer(std::unique_ptr<CommandList> list) : list_(std::move(list)) {}
  CommandList* list() const { return list_.get(); }
  std::unique_ptr<CommandList> take() { return std::move(list_); }

 private:
  std::unique_ptr<CommandList> list_;
};

class CommandEncoder;

class RenderPass {
 public:
  void set_pipeline(const RenderPipeline& pipeline);
  void set_bind_group(std::uint32_t index, const BindGroup& group, std::vector<std::uint32_t> dynamic_offsets = {});
  void set_vertex_buffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset = 0);
  void set_index_buffer(const Buffer& buffer, IndexFormat format, std::uint64_t offset = 0);
  // Writes immediate data from `offset`; offset and size are multiples of 4, within the device's
  // max_immediate_size and, when drawn, the pipeline layout's immediate_size.
  void set_immediates(std::uint32_t offset, std::span<const std::uint8_t> bytes);
  void set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
  void set_viewport(float x, float y, float width, float height, float min_depth, float max_depth);
  void draw(std::uint32_t vertex_count, std::uint32_t instance_count, std::uint32_t first_vertex = 0,
            std::uint32_t first_instance = 0);
  void draw_indexed(std::uint32_t index_count, std::uint32_t instance_count, std::uint32_t first_index = 0,
                    std::int32_t base_vertex = 0, std::uint32_t first_instance = 0);
  // Ends the pass; also done by the destructor.
  void end();
  ~RenderPass();
  RenderPass(RenderPass&& other) noexcept;
  RenderPass& operator=(RenderPass&&) = delete;

  std::uint32_t target_width() const { return width_; }
  const ScissorRect& scissor() const { return state_.scissor; }
  std::uint32_t target_height() const { return height_; }

 private:
  friend class CommandEncoder;
  RenderPass(CommandEncoder* encoder, RenderPassCommand pass);
  void fail(std::string message);
  // Whether a draw may be recorded: pipeline, groups and the vertex buffers' reach (vertices
  // only for non-indexed draws).
  bool ready(const char* call, std::optional<std::uint64_t> vertices, std::uint64_t instances);
  CommandEncoder* encoder_ = nullptr;
  RenderPassCommand pass_;
  DrawCommand state_;
  std::uint32_t width_ = 0, height_ = 0;
};

class ComputePass {
 public:
  void set_pipeline(const ComputePipeline& pipeline);
  void set_bind_group(std::uint32_t index, const BindGroup& group, std::vector<std::uint32_t> dynamic_offsets = {});
  // As a render pass's.
  void set_immediates(std::uint32_t offset, std::span<const std::uint8_t> bytes);
  void dispatch_workgroups(std::uint32_t x, std::uint32_t y = 1, std::uint32_t z = 1);
  // The counts come from `buffer` (usage INDIRECT) at `offset`, a multiple of 4, when the work runs.
  void dispatch_workgroups_indirect(const Buffer& buffer, std::uint64_t offset);
  // Ends the pass; also done by the destructor.
  void end();
  ~ComputePass();
  ComputePass(ComputePass&& other) noexcept;
  ComputePass& operator=(ComputePass&&) = delete;

 private:
  friend class CommandEncoder;
  ComputePass(CommandEncoder* encoder, ComputePassCommand pass);
  void fail(std::string message);
  bool ready(const char* call);
  CommandEncoder* encoder_ = nullptr;
  ComputePassCommand pass_;
  DispatchCommand state_;
};

class CommandEncoder {
 public:
  CommandEncoder() = default;
  CommandEncoder(std::shared_ptr<DeviceShared> device, std::string label);
  CommandEncoder(CommandEncoder&&) noexcept = default;
  CommandEncoder& operator=(CommandEncoder&&) noexcept = default;
  ~CommandEncoder();

  RenderPass begin_render_pass(const RenderPassDescriptor& desc);
  ComputePass begin_compute_pass(const ComputePassDescriptor& desc = {});
  // Zeroes `size` bytes from `offset` (none: to the end); both multiples of 4, usage COPY_DST.
  void clear_buffer(const Buffer& buffer, std::uint64_t offset = 0, std::optional<std::uint64_t> size = std::nullopt);
  void copy_buffer_to_buffer(const Buffer& src, std::uint64_t src_offset, const Buffer& dst,
                             std::uint64_t dst_offset, std::uint64_t size);
  void copy_buffer_to_texture(const Buffer& src, const TexelCopyBufferLayout& layout,
                              const Texture& dst, Origin3d origin, Extent3d extent);
  void copy_texture_to_buffer(const Texture& src, Origin3d origin, const Buffer& dst,
                              const TexelCopyBufferLayout& layout, Extent3d extent);
  void copy_texture_to_texture(const Texture& src, Origin3d src_origin, const Texture& dst, Origin3d dst_origin,
                               Extent3d extent, bool read_by_later_lists = true);
  // Maps `buffer` once the work of this encoder has been submitted and completed.
  void map_buffer_on_submit(const Buffer& buffer, MapMode mode, MapCallback callback,
                            Delivery delivery = Delivery::Caller);
  // Writes timestamps [first, first + count) of `set` into `dst` (usage QUERY_RESOLVE) at
  // `offset`, a multiple of 256, eight bytes each.
  void resolve_query_set(const QuerySet& set, std::uint32_t first, std::uint32_t count, const Buffer& dst,
                         std::uint64_t offset);
  CommandBuffer finish();

  bool valid() const { return list_ != nullptr; }

 private:
  friend class RenderPass;
  friend class ComputePass;
  void fail(std::string message);
  // A pass has ended: its commands join the list.
  void end_pass(Command pass);
  std::shared_ptr<DeviceShared> device_;
  std::unique_ptr<CommandList> list_;
  bool pass_open_ = false;
};

// ---- back ends ----------------------------------------------------------------------------------

enum class BackendKind : std::uint8_t { Cpu, Metal, Vulkan, Other };
enum class DeviceType : std::uint8_t { Other, IntegratedGpu, DiscreteGpu, VirtualGpu, Cpu };

struct AdapterInfo {
  std::string name;
  std::string backend;  // "cpu", ...
  BackendKind kind = BackendKind::Other;
  bool integrated = false;
  DeviceType device_type = DeviceType::Other;
  std::string pci_bus_id;  // empty where the adapter has none
  std::string driver;
};

// The limits a device is asked for and an adapter offers (the ones the framework sets).
struct Limits {
  std::uint32_t max_texture_dimension_2d = 8192;
  std::uint32_t min_uniform_buffer_offset_alignment = 256;
  std::uint64_t max_buffer_size = std::uint64_t(1) << 30;
  std::uint32_t max_inter_stage_shader_variables = 16;
  std::uint32_t max_color_attachments = 8;
  std::uint32_t max_compute_workgroup_storage_size = 16384;
  std::uint32_t max_storage_buffers_per_shader_stage = 8;
  std::uint32_t max_uniform_buffer_binding_size = 65536;
  std::uint32_t max_buffers_per_shader_stage = 28;
  std::uint32_t max_immediate_size = 0;
  friend bool operator==(const Limits&, const Limits&) = default;
};

// How a surface's pixels are blended with what lies behind the window.
enum class CompositeAlphaMode : std::uint8_t { Auto, Opaque, PreMultiplied, PostMultiplied, Inherit };

namespace Feature {
constexpr std::uint32_t TIMESTAMP_QUERY = 1, PASSTHROUGH_SHADERS = 2, IMMEDIATES = 4;
}

// What a back end does: compile shader modules and execute command buffers against the
// resources' memory. The stock back end is the CPU rasteriser (sys/gpu/cpu).
class Backend {
 public:
  virtual ~Backend() = default;
  virtual AdapterInfo info() const = 0;
  virtual Limits limits() const { return {}; }
  virtual std::uint32_t features() const { return 0; }
  // The composite alpha modes a window surface offers on this back end, and whether it can
  // present to one at all.
  virtual std::vector<CompositeAlphaMode> alpha_modes() const { return {CompositeAlphaMode::Opaque}; }
  virtual bool can_present() const { return true; }
  // Why a device request fails on this back end, if it does.
  virtual std::optional<std::string> device_failure() const { return std::nullopt; }
  // The compiled program, or an error message.
  virtual std::variant<std::shared_ptr<const ShaderProgram>, std::string> compile(
      std::string_view label, std::string_view source, std::string_view digest) = 0;
  // Checks a pipeline against its module's program; an error message when it cannot run.
  virtual std::optional<std::string> check_pipeline(const RenderPipelineDescriptor&) { return {}; }
  virtual std::optional<std::string> check_compute_pipeline(const ComputePipelineDescriptor&) { return {}; }
  // Why a valid command list cannot run on this back end, if it cannot; it is then not run.
  virtual std::optional<std::string> check_list(const CommandList&) { return {}; }
  virtual void execute(const CommandList& list) = 0;
};

enum class PowerPreference : std::uint8_t { None, LowPower, HighPerformance };

struct BufferDescriptor;
struct TextureDescriptor;

// ---- custom back ends ----------------------------------------------------------------------------

// A back end living outside this library (the framework's own) plugs in by giving each handle an
// object of its own that answers the handle's operations; a handle of the stock back end holds
// none. Callers tell the back ends apart by the object's run-time type (dynamic_cast on
// `custom()`). Operations a custom back end has not taken over go to `CustomDevice::refuse`.
class CustomObject {
 public:
  virtual ~CustomObject() = default;
};

// A device poll: look (`wait` false) or wait for a submission (the last one when none is named),
// at most `timeout` (none: without limit). A helper thread's poll sets `any_thread_only`, so it
// runs only callbacks registered with Delivery::AnyThread and leaves the others for their owner.
struct PollType {
  bool wait = false;
  std::optional<std::uint64_t> submission;
  std::optional<std::chrono::nanoseconds> timeout;
  bool any_thread_only = false;
};
enum class PollStatus : std::uint8_t { QueueEmpty, WaitSucceeded, Poll };
struct PollError {
  enum class Kind : std::uint8_t { Timeout, WrongSubmissionIndex };
  Kind kind = Kind::Timeout;
  std::uint64_t requested = 0, last = 0;  // for a wrong submission index
};
using PollResult = std::expected<PollStatus, PollError>;

class Buffer;

class CustomBuffer : public CustomObject {
 public:
  // The bytes [start, end) of the buffer's memory, valid while the buffer lives.
  virtual std::span<std::uint8_t> mapped_range(std::uint64_t start, std::uint64_t end) = 0;
  virtual void map_async(MapMode mode, MapCallback callback) = 0;
};

class CustomDevice : public CustomObject {
 public:
  virtual std::shared_ptr<CustomBuffer> create_buffer(const BufferDescriptor& desc) = 0;
  // The back end's form of a WGSL module; `digest` is the BLAKE3 of the source in hex.
  virtual std::shared_ptr<const ShaderProgram> create_shader_module(const std::string& label, const std::string& source,
                                                                    const std::string& digest) {
    (void)source, (void)digest, (void)label;
    refuse("shader modules");
    return nullptr;
  }
  // The back end's texture for the interface's record: one object a mip level, level 0 first (the
  // interface holds each level as a texture of its own, as the stock back end does).
  virtual std::vector<std::shared_ptr<CustomObject>> create_texture(const TextureDescriptor& desc) {
    (void)desc;
    refuse("textures");
    return {};
  }
  virtual std::shared_ptr<const CustomObject> create_render_pipeline(const RenderPipelineDescriptor& desc) {
    (void)desc;
    refuse("render pipelines");
    return nullptr;
  }
  virtual std::shared_ptr<const CustomObject> create_compute_pipeline(const ComputePipelineDescriptor& desc) {
    (void)desc;
    refuse("compute pipelines");
    return nullptr;
  }
  virtual PollResult poll(const PollType& type) = 0;
  // Hears of the interface's record of the device once it is made: where errors are reported.
  virtual void attached(const std::weak_ptr<DeviceShared>& shared) { (void)shared; }
  // Called for an operation the back end does not offer; `operation` names it.
  virtual void refuse(std::string_view operation) = 0;
};

class CustomQueue : public CustomObject {
 public:
  virtual void write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
  // Runs `done` once all work submitted before the call has completed.
  virtual void on_submitted_work_done(std::function<void()> done) = 0;
  virtual std::uint64_t submit() = 0;  // with no command buffers: flushes, returns the last index
  // Runs the recorded lists in order (their maps once their work is done); the submission index,
  // or none for a back end that takes no command lists.
  virtual std::optional<std::uint64_t> submit(std::vector<std::unique_ptr<CommandList>>& lists) {
    (void)lists;
    return std::nullopt;
  }
  // Writes a whole texture (level 0) from tight rows.
  virtual void write_texture(const Texture& texture, std::span<const std::uint8_t> bytes) {
    (void)texture, (void)bytes;
  }
};

class CustomAdapter : public CustomObject {
 public:
  struct Made {
    std::shared_ptr<CustomDevice> device;
    std::shared_ptr<CustomQueue> queue;
  };
  virtual AdapterInfo info() const = 0;
  virtual std::uint32_t features() const = 0;
  virtual Limits limits() const = 0;
  virtual std::variant<Made, std::string> request_device(std::uint32_t features, const Limits& limits) = 0;
};

class CustomInstance : public CustomObject {
 public:
  virtual std::vector<std::shared_ptr<CustomAdapter>> enumerate_adapters() = 0;
  // None when the instance has no adapter.
  virtual std::shared_ptr<CustomAdapter> request_adapter(PowerPreference preference) = 0;
};

// ---- device, queue, adapter, instance ----------------------------------------------------------

using ErrorHandler = std::function<void(const Error&)>;

// State shared by a device, its queue and its encoders.
class DeviceShared {
 public:
  std::shared_ptr<Backend> backend;  // the stock back end's; none on a custom device
  std::uint32_t features = 0;  // enabled on the device
  std::shared_ptr<CustomDevice> custom_device;
  std::shared_ptr<CustomQueue> custom_queue;
  AdapterInfo custom_info;
  Limits custom_limits;
  // Submit calls on the stock back end, the last submission index; read by polls on any thread.
  std::atomic<std::uint64_t> submissions = 0;
  // Held while the stock back end runs a submission: threads may submit (a helper thread its
  // query resolves) while others record.
  std::mutex submit_mutex;
  void report(Error error);
  void push_scope(ErrorFilter filter);
  std::optional<Error> pop_scope();
  void set_uncaptured_handler(ErrorHandler handler);
  void defer(std::function<void()> callback, Delivery delivery = Delivery::Caller);
  // Runs the callbacks due (only the AnyThread ones when `any_thread_only`), including those
  // they defer in turn for a later poll; returns how many ran. `left` gets whether callbacks
  // such a poll could run are still waiting.
  std::size_t run_deferred(bool any_thread_only = false, bool* left = nullptr);

 private:
  std::mutex mutex_;
  struct Scope {
    ErrorFilter filter;
    std::optional<Error> error;
  };
  std::vector<Scope> scopes_;
  ErrorHandler uncaptured_;
  struct Deferred {
    std::function<void()> callback;
    Delivery delivery;
  };
  std::vector<Deferred> deferred_;
};

struct BufferDescriptor {
  std::string label;
  std::uint64_t size = 0;
  std::uint32_t usage = 0;
  bool mapped_at_creation = false;
};

struct TextureDescriptor {
  std::string label;
  std::uint32_t width = 1, height = 1, depth = 1;
  std::uint32_t mip_levels = 1, sample_count = 1;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::uint32_t usage = 0;
};

class Queue {
 public:
  Queue() = default;
  explicit Queue(std::shared_ptr<DeviceShared> device) : device_(std::move(device)) {}
  // Each returns the submission index of the last work submitted.
  std::uint64_t submit(std::vector<CommandBuffer> buffers) const;
  std::uint64_t submit(CommandBuffer buffer) const;
  void write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> bytes) const;
  // Runs `done` once all work submitted before the call has completed (from a later poll).
  void on_submitted_work_done(std::function<void()> done, Delivery delivery = Delivery::Caller) const;
  // Nanoseconds a timestamp tick stands for.
  float timestamp_period() const { return 1.0f; }
  CustomQueue* custom() const { return device_->custom_queue.get(); }
  // Writes a whole texture (level 0) from tight rows, as the texture's format lays them out.
  void write_texture(const Texture& texture, std::span<const std::uint8_t> bytes) const;

 private:
  std::shared_ptr<DeviceShared> device_;
};

class Device {
 public:
  Device() = default;
  explicit Device(std::shared_ptr<DeviceShared> shared) : shared_(std::move(shared)) {}
  explicit operator bool() const { return bool(shared_); }

  Buffer create_buffer(const BufferDescriptor& desc) const;
  Texture create_texture(const TextureDescriptor& desc) const;
  // A texture over texels that already exist in host memory (tight rows in the descriptor's
  // format), read in place without a copy; `owner` keeps them alive while the texture lives.
  // Only sampling is allowed (usage TEXTURE_BINDING, one mip level).
  Texture create_external_texture(const TextureDescriptor& desc, const std::uint8_t* texels,
                                  std::shared_ptr<const void> owner) const;
  Sampler create_sampler(std::string label, bool linear) const;
  BindGroupLayout create_bind_group_layout(std::string label, std::vector<BindGroupLayoutEntry> entries) const;
  BindGroup create_bind_group(std::string label, const BindGroupLayout& layout,
                              std::vector<BindGroupEntry> entries) const;
  PipelineLayout create_pipeline_layout(std::string label, std::vector<BindGroupLayout> groups,
                                        std::uint32_t immediate_size = 0) const;
  ShaderModule create_shader_module(std::string label, std::string wgsl) const;
  RenderPipeline create_render_pipeline(RenderPipelineDescriptor desc) const;
  ComputePipeline create_compute_pipeline(ComputePipelineDescriptor desc) const;
  QuerySet create_query_set(std::string label, std::uint32_t count) const;
  CommandEncoder create_command_encoder(std::string label = {}) const;

  void push_error_scope(ErrorFilter filter) const { shared_->push_scope(filter); }
  std::optional<Error> pop_error_scope() const { return shared_->pop_scope(); }
  void on_uncaptured_error(ErrorHandler handler) const { shared_->set_uncaptured_handler(std::move(handler)); }
  // Delivers completed map callbacks; returns how many ran. A custom device first waits for the
  // work submitted so far, as the stock back end's has finished when its submit returns.
  std::size_t poll() const;
  // Looks or waits for submitted work (a wait for an index beyond the last one fails), then
  // delivers the callbacks that are due.
  PollResult poll(const PollType& type) const;

  Limits limits() const { return shared_->custom_device ? shared_->custom_limits : shared_->backend->limits(); }
  std::uint32_t features() const { return shared_->features; }
  AdapterInfo info() const { return shared_->custom_device ? shared_->custom_info : shared_->backend->info(); }
  CustomDevice* custom() const { return shared_ ? shared_->custom_device.get() : nullptr; }
  Queue queue() const { return Queue(shared_); }
  const std::shared_ptr<DeviceShared>& shared() const { return shared_; }
  bool operator==(const Device& o) const { return shared_ == o.shared_; }

 private:
  std::shared_ptr<DeviceShared> shared_;
};

class Adapter {
 public:
  Adapter() = default;
  explicit Adapter(std::shared_ptr<Backend> backend) : backend_(std::move(backend)) {}
  explicit Adapter(std::shared_ptr<CustomAdapter> custom) : custom_(std::move(custom)) {}
  explicit operator bool() const { return backend_ || custom_; }
  AdapterInfo info() const { return custom_ ? custom_->info() : backend_->info(); }
  Limits limits() const { return custom_ ? custom_->limits() : backend_->limits(); }
  std::uint32_t features() const { return custom_ ? custom_->features() : backend_->features(); }
  CustomAdapter* custom() const { return custom_.get(); }
  // A new device with its queue.
  Device request_device() const;
  // A device with these features and limits, or why none can be made: a feature the adapter
  // lacks, a limit beyond the adapter's, or the back end's own failure.
  std::variant<Device, std::string> request_device(std::uint32_t features, const Limits& limits) const;
  bool operator==(const Adapter& o) const { return backend_ == o.backend_ && custom_ == o.custom_; }
  // The stock back end's; none for a custom adapter.
  const std::shared_ptr<Backend>& backend() const { return backend_; }

 private:
  std::shared_ptr<Backend> backend_;
  std::shared_ptr<CustomAdapter> custom_;
};

// ---- surfaces ----------------------------------------------------------------------------------

// A window's drawing surface. Here it presents into an image in memory: each acquired texture is
// numbered 1, 2, 3, ..., and each present copies the texture into the image and reports the
// texture's number and present time; a texture acquired and never presented is reported with no
// time. A custom back end that presents to windows itself shows a surface made for an X window
// there instead (custom_surface.h). Copies of a Surface share one surface.
struct SurfaceCapabilities {
  std::vector<TextureFormat> formats;
  std::vector<CompositeAlphaMode> alpha_modes;
};

enum class PresentMode : std::uint8_t { Fifo, FifoRelaxed, Immediate, Mailbox };

struct SurfaceConfiguration {
  Device device;
  TextureFormat format = TextureFormat::Bgra8Unorm;
  std::uint32_t usage = TextureUsage::RENDER_ATTACHMENT;
  std::uint32_t width = 0, height = 0;
  PresentMode present_mode = PresentMode::Fifo;
  CompositeAlphaMode alpha_mode = CompositeAlphaMode::Auto;
  std::uint32_t desired_maximum_frame_latency = 2;
};

// Why acquiring failed; the texture is empty for every kind but Good and Suboptimal.
enum class SurfaceStatus : std::uint8_t { Good, Suboptimal, Timeout, Outdated, Lost, OutOfMemory, Other };

struct SurfaceTexture {
  Texture texture;
  SurfaceStatus status = SurfaceStatus::Other;
  std::uint64_t number = 0;  // 0 when nothing was acquired
};

// A rectangle of texels.
struct PixelRect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

struct PresentedImage {
  std::uint32_t width = 0, height = 0;
  TextureFormat format = TextureFormat::Bgra8Unorm;
  std::vector<std::uint8_t> bytes;  // as the texture held them, no row padding
  std::uint64_t number = 0;         // the texture shown; 0 before the first present
  // Where this image differs from the one shown before it, in rows of tiles joined left to
  // right; the whole image after a resize or when the texture's tiles are unknown. A window
  // copies just these to the screen.
  std::vector<PixelRect> damage;
  std::vector<std::uint64_t> tile_marks;  // the shown texture's marks, to compare the next with
  // The back end showed the frame on the surface's window itself: `bytes` stay empty and there is
  // nothing to copy; only a new frame shows the window's pixels again.
  bool on_window = false;
};

// The X window a surface belongs to: its xcb connection (an xcb_connection_t*) and its id. A back
// end that presents to windows itself shows the surface's frames there; the others present into
// the surface's image, which the window's shell copies.
struct XcbWindow {
  void* connection = nullptr;
  std::uint32_t window = 0;
};

class SurfaceState;

class Surface {
 public:
  using Clock = std::chrono::steady_clock;
  using PresentHandler = std::function<void(std::uint64_t number, std::optional<Clock::time_point> at)>;

  Surface();
  explicit Surface(XcbWindow window);
  // The window the surface belongs to, if it was made for one.
  std::optional<XcbWindow> window() const;
  SurfaceCapabilities capabilities(const Adapter& adapter) const;
  bool presentable_by(const Adapter& adapter) const { return !adapter.backend() || adapter.backend()->can_present(); }

  // A bad configuration (no device, a zero or oversized extent, a format or alpha mode the
  // surface does not offer, a usage without RENDER_ATTACHMENT) is a validation error on the device
  // and leaves the surface unconfigured.
  void configure(const SurfaceConfiguration& config) const;
  void unconfigure() const;
  // The next texture to draw into, or why there is none.
  SurfaceTexture get_current_texture() const;
  // Shows the texture last acquired. Presenting with none acquired is a validation error.
  void present() const;

  PresentedImage image() const;
  // Hands `look` the image last presented without copying it, under the surface's lock (so
  // `look` must not call back into the surface).
  void with_image(const std::function<void(const PresentedImage&)>& look) const;
  std::uint64_t presents() const;
  // Hears of every present and of every texture dropped unpresented, from the presenting thread.
  void on_present(PresentHandler handler) const;
  // For tests: the next acquire fails this way; the present time comes from this clock.
  void fail_next_acquire(SurfaceStatus status) const;
  void set_clock(std::function<Clock::time_point()> now) const;

  bool operator==(const Surface& o) const { return state_ == o.state_; }

 private:
  std::shared_ptr<SurfaceState> state_;
};

// The entry point: holds the back ends the process offers, the stock CPU one first.
class Instance {
 public:
  Instance();  // with the stock back end
  explicit Instance(std::vector<std::shared_ptr<Backend>> backends);
  explicit Instance(std::shared_ptr<CustomInstance> custom) : custom_(std::move(custom)) {}
  std::vector<Adapter> enumerate_adapters() const;
  std::optional<Adapter> request_adapter(PowerPreference preference = PowerPreference::None) const;
  CustomInstance* custom() const { return custom_.get(); }

 private:
  std::vector<std::shared_ptr<Backend>> backends_;
  std::shared_ptr<CustomInstance> custom_;
};

}  // namespace gpu
