/*
 * Implements the device interface between callers and a back end: it checks descriptors, keeps the
 * host memory of buffers and textures, and records commands for later. Passes collect draws or
 * dispatches and hand themselves to their encoder when they end; finish turns the encoder's list
 * into a command buffer, and Queue::submit checks and runs it. A recording mistake is kept in the
 * list, which submit then refuses, while other errors go straight to the device's error scopes. On
 * the stock back end, work is complete when submit returns, but callbacks wait in the device's
 * deferred list until a poll. With a custom device or queue, most calls are handed to it instead.
 */
#include "sys/gpu/gpu.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <utility>

#include "sys/blake3/blake3.h"
#include "sys/gpu/custom_external_texture.h"
#include "sys/gpu/cpu/cpu_backend.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace gpu {

// ---- zeroed storage -----------------------------------------------------------------------------

#if defined(__linux__)
namespace {
// 2 MiB, used both as the rounding unit for sizes and as the alignment of the start address.
constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;
// Rounds up to whole huge pages: 1 byte gives 2 MiB, exactly 2 MiB stays 2 MiB, and one byte more
// gives 4 MiB. Mapping and unmapping both size themselves with this, so the two must keep using
// the same rounding.
std::size_t whole_huge_pages(std::size_t bytes) { return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE; }
}  // namespace

// A mapping one huge page longer than asked, trimmed to start on a huge page's boundary, so that
// every page of it may be a huge one; without the system's huge pages it is plain zero pages.
void* zeroed_pages(std::size_t bytes) {
  const std::size_t size = whole_huge_pages(bytes);
  // The system only promises ordinary page alignment, so the extra huge page leaves room to move
  // the start up to a boundary and still have `size` bytes behind it.
  void* mapped = mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* start = static_cast<std::uint8_t*>(mapped);
  // Rounds the address up to the next multiple of 2 MiB; an address already on a boundary stays
  // where it is.
  auto* aligned = reinterpret_cast<std::uint8_t*>(
      (reinterpret_cast<std::uintptr_t>(start) + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE);
  // The two trimmed ends add up to the extra huge page. A mapping that starts at 5 MiB is used
  // from 6 MiB, with 1 MiB cut before and 1 MiB after; one that starts on a boundary loses nothing
  // before and 2 MiB after.
  const std::size_t before = std::size_t(aligned - start), after = HUGE_PAGE - before;
  if (before > 0) munmap(start, before);
  if (after > 0) munmap(aligned + size, after);
  // Only a hint, so its result is ignored: where it is refused, the memory is still mapped and
  // zeroed, in ordinary pages.
  madvise(aligned, size, MADV_HUGEPAGE);
  return aligned;
}

// `bytes` must be the count given to zeroed_pages, because the length to unmap is worked out from
// it again; a smaller count could leave part of the mapping behind. Null is ignored.
void free_zeroed_pages(void* p, std::size_t bytes) noexcept {
  if (p) munmap(p, whole_huge_pages(bytes));
}
#else
// calloc returns zeroed memory, or null on failure, just as the mapping form does, so callers
// handle both platforms alike. The matching free needs no size.
void* zeroed_pages(std::size_t bytes) { return std::calloc(bytes, 1); }
void free_zeroed_pages(void* p, std::size_t) noexcept { std::free(p); }
#endif

// ---- formats ------------------------------------------------------------------------------------

bool is_srgb(TextureFormat format) {
  return format == TextureFormat::Rgba8UnormSrgb || format == TextureFormat::Bgra8UnormSrgb;
}

// The mapping runs both ways, so a twin's twin is the format itself. Formats without an sRGB or
// linear counterpart give nothing, which create_view relies on to refuse reinterpreting them.
std::optional<TextureFormat> srgb_twin(TextureFormat format) {
  switch (format) {
    case TextureFormat::Rgba8Unorm: return TextureFormat::Rgba8UnormSrgb;
    case TextureFormat::Rgba8UnormSrgb: return TextureFormat::Rgba8Unorm;
    case TextureFormat::Bgra8Unorm: return TextureFormat::Bgra8UnormSrgb;
    case TextureFormat::Bgra8UnormSrgb: return TextureFormat::Bgra8Unorm;
    default: return std::nullopt;
  }
}

// Bytes per texel in a copy. An empty result also serves as the test for formats that cannot be
// copied, written with write_texture or used as external textures, so giving a depth format a size
// here would open all of those paths to it.
std::optional<std::uint32_t> block_copy_size(TextureFormat format) {
  // There is no default label, so a compiler that checks enum switches can point out a format
  // added without a size; the return after the switch covers values outside the enum.
  switch (format) {
    case TextureFormat::R8Unorm: return 1;
    case TextureFormat::Rg8Unorm: return 2;
    case TextureFormat::R16Float: return 2;
    case TextureFormat::Rgba8Unorm:
    case TextureFormat::Rgba8UnormSrgb:
    case TextureFormat::Bgra8Unorm:
    case TextureFormat::Bgra8UnormSrgb: return 4;
    case TextureFormat::Rgba16Float: return 8;
    case TextureFormat::Rgba32Float: return 16;
    case TextureFormat::Depth24Plus:
    case TextureFormat::Depth24PlusStencil8: return std::nullopt;
  }
  return std::nullopt;
}

// Gives the enumerator's own spelling, used in error texts; a value outside the enum gives "?"
// instead of failing.
std::string_view format_name(TextureFormat format) {
  switch (format) {
    case TextureFormat::R8Unorm: return "R8Unorm";
    case TextureFormat::Rg8Unorm: return "Rg8Unorm";
    case TextureFormat::R16Float: return "R16Float";
    case TextureFormat::Rgba8Unorm: return "Rgba8Unorm";
    case TextureFormat::Rgba8UnormSrgb: return "Rgba8UnormSrgb";
    case TextureFormat::Bgra8Unorm: return "Bgra8Unorm";
    case TextureFormat::Bgra8UnormSrgb: return "Bgra8UnormSrgb";
    case TextureFormat::Rgba16Float: return "Rgba16Float";
    case TextureFormat::Rgba32Float: return "Rgba32Float";
    case TextureFormat::Depth24Plus: return "Depth24Plus";
    case TextureFormat::Depth24PlusStencil8: return "Depth24PlusStencil8";
  }
  return "?";
}

std::uint32_t TextureState::texel_size() const {
  // Depth formats keep 4 bytes a texel in memory though they have no single copy size.
  return block_copy_size(format).value_or(4);
}

// ---- descriptions ---------------------------------------------------------------------------------

std::string describe(const BindGroupLayoutEntry& e) {
  // Both tables are indexed by the enumerators' numeric values, so their order has to follow the
  // enums' order, and a new enumerator needs an entry here or the lookup runs past the end.
  static constexpr const char* TYPES[] = {"uniform", "storage", "texture", "sampler", "storage-texture"};
  static constexpr const char* ACCESS[] = {"write-only", "read-only", "read-write", "atomic"};
  std::string out = "binding " + std::to_string(e.binding) + " visibility " + std::to_string(e.visibility) + " " +
                    TYPES[int(e.type)] + (e.filterable ? " filterable" : "") + (e.dynamic ? " dynamic" : "");
  if (e.read_only) out += " read-only";
  // Access is written for storage textures alone; for other binding types the field has no bearing
  // on the text.
  if (e.type == BindingType::StorageTexture) out += std::string(" ") + ACCESS[int(e.access)];
  if (e.count) out += " count " + std::to_string(*e.count);
  return out;
}

std::string describe(const VertexBufferLayout& l) {
  // Indexed by the attribute format's numeric value, so the order must match the enum. Two
  // attributes in a 16-byte vertex read as "stride 16 vertex [0 Float32x2 @0] [1 Float32x2 @8]".
  static constexpr const char* FORMATS[] = {"Float32x2", "Float32x4", "Uint32x4"};
  std::string out = "stride " + std::to_string(l.stride) +
                    (l.step == StepMode::Instance ? " instance" : " vertex");
  for (const auto& a : l.attributes) {
    out += " [" + std::to_string(a.location) + " " + FORMATS[int(a.format)] + " @" +
           std::to_string(a.offset) + "]";
  }
  return out;
}

// Cull mode is written as its number, and the two flags appear only when set, so a plain list
// reads like "list ccw cull 0".
std::string describe(const PrimitiveState& p) {
  return std::string(p.topology == Topology::TriangleStrip ? "strip" : "list") +
         (p.front_face == FrontFace::Ccw ? " ccw" : " cw") + " cull " +
         std::to_string(int(p.cull)) + (p.unclipped_depth ? " unclipped" : "") +
         (p.conservative ? " conservative" : "");
}

// ---- errors ---------------------------------------------------------------------------------------

void DeviceShared::report(Error error) {
  // The handler is copied under the lock and called after it is released, so a handler may itself
  // report, push or pop scopes without waiting on a lock its own thread holds.
  ErrorHandler handler;
  {
    std::lock_guard lock(mutex_);
    // Walks from the innermost scope outwards and stops at the first whose filter matches the
    // error's kind. With a Validation scope outside an OutOfMemory one, a validation error passes
    // the inner scope and lands in the outer.
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
      if (it->filter == error.kind) {
        // A scope keeps its first error; later ones of that kind are swallowed by it and don't
        // move on to an outer scope or the handler.
        if (!it->error) it->error = std::move(error);
        return;
      }
    }
    handler = uncaptured_;
  }
  if (handler) {
    handler(error);
  } else {
    std::fprintf(stderr, "gpu: uncaptured error: %s\n", error.message.c_str());
  }
}

void DeviceShared::push_scope(ErrorFilter filter) {
  std::lock_guard lock(mutex_);
  scopes_.push_back({filter, std::nullopt});
}

// Returns the innermost scope's error, or nothing if it caught none. Popping with no scope open
// returns an error of its own to the caller and doesn't go through report.
std::optional<Error> DeviceShared::pop_scope() {
  std::lock_guard lock(mutex_);
  if (scopes_.empty()) return Error{ErrorFilter::Validation, "pop_error_scope with no open scope"};
  auto error = std::move(scopes_.back().error);
  scopes_.pop_back();
  return error;
}

// Replaces the earlier handler. Setting an empty one brings back the message on stderr for errors
// no scope takes.
void DeviceShared::set_uncaptured_handler(ErrorHandler handler) {
  std::lock_guard lock(mutex_);
  uncaptured_ = std::move(handler);
}

// Only queues the callback, whatever its delivery; it runs on the thread that later calls
// run_deferred, in the order queued among those taken together.
void DeviceShared::defer(std::function<void()> callback, Delivery delivery) {
  std::lock_guard lock(mutex_);
  deferred_.push_back({std::move(callback), delivery});
}

// Takes the due callbacks out of the list under the lock and runs them after releasing it, so a
// callback may defer another. One deferred that way isn't in `ready`, and so waits for the next
// call instead of extending this one. Returns how many ran.
std::size_t DeviceShared::run_deferred(bool any_thread_only, bool* left) {
  std::vector<Deferred> ready;
  {
    std::lock_guard lock(mutex_);
    if (any_thread_only) {
      // The owner's callbacks stay, in their order, for the owner's own poll.
      auto kept = std::stable_partition(deferred_.begin(), deferred_.end(),
                                        [](const Deferred& d) { return d.delivery != Delivery::AnyThread; });
      // With owner callbacks O1, O2 and any-thread ones A1, A2 queued as O1 A1 O2 A2, the
      // partition gives O1 O2 A1 A2: the tail is moved out to run and erased, leaving O1 O2. The
      // partition has to be stable or either group could lose its order.
      ready.assign(std::make_move_iterator(kept), std::make_move_iterator(deferred_.end()));
      deferred_.erase(kept, deferred_.end());
    } else {
      ready.swap(deferred_);
    }
  }
  for (auto& d : ready) d.callback();
  // Looked up after the callbacks have run, so callbacks they deferred count as left. An
  // any-thread poll counts only those it could have run itself.
  if (left) {
    std::lock_guard lock(mutex_);
    *left = any_thread_only ? std::any_of(deferred_.begin(), deferred_.end(),
                                          [](const Deferred& d) { return d.delivery == Delivery::AnyThread; })
                            : !deferred_.empty();
  }
  return ready.size();
}

// ---- buffers and textures ----------------------------------------------------------------------

std::span<std::uint8_t> Buffer::mapped_range() const {
  // A custom buffer's memory belongs to its back end, which is asked for the whole range. A stock
  // buffer gives an empty span unless it is Mapped, and a pending map doesn't count yet.
  if (state_ && state_->custom) return state_->custom->mapped_range(0, state_->size);
  if (!state_ || state_->map != MapState::Mapped) return {};
  return std::span(state_->bytes);
}

void Buffer::unmap() const {
  // Also withdraws a map that is still pending: when its deferred callback runs and finds the
  // state no longer Pending, it reports Failed.
  if (state_) state_->map = MapState::Unmapped;
}

// On the stock back end a refused request isn't reported as a device error; the callback hears
// Failed. The outcome arrives on a later poll, or inside this call when the buffer's device is
// gone.
void Buffer::map_async(MapMode mode, MapCallback callback, Delivery delivery) const {
  if (state_ && state_->custom) return state_->custom->map_async(mode, std::move(callback));
  std::uint32_t needed = mode == MapMode::Read ? BufferUsage::MAP_READ : BufferUsage::MAP_WRITE;
  // Decided now, against the state at the time of the request: a buffer already mapped or pending,
  // or without the usage for this direction, fails even if it is unmapped before the poll.
  const bool ok = state_ && state_->map == MapState::Unmapped && (state_->usage & needed);
  // The buffer holds its device weakly, so it can outlive the device; the lock keeps the device
  // alive for the rest of this call.
  std::shared_ptr<DeviceShared> device = state_ ? state_->device.lock() : nullptr;
  if (!device) {
    // Without a device the host memory is always current: the map completes at once.
    if (ok) state_->map = MapState::Mapped;
    if (callback) callback(ok ? MapStatus::Success : MapStatus::Failed);
    return;
  }
  // Work already submitted has completed (the queue runs it in `submit`), so the map is due on
  // the next poll, like a map requested on submit.
  if (ok) state_->map = MapState::Pending;
  // The callback captures a handle of its own, so the buffer's state still exists when the poll
  // comes, even if the caller has dropped every other handle.
  Buffer buffer = *this;
  device->defer(
      [buffer, ok, callback = std::move(callback)] {
        // Checked again because an unmap between the request and the poll cancels the map; setting
        // Mapped regardless would map a buffer its owner has just given back.
        const bool mapped = ok && buffer.map_state() == MapState::Pending;
        if (mapped) buffer.state().map = MapState::Mapped;
        if (callback) callback(mapped ? MapStatus::Success : MapStatus::Failed);
      },
      delivery);
}

TextureView Texture::create_view() const { return TextureView(*this); }

TextureView Texture::create_view(TextureFormat format) const {
  // Only the sRGB or linear twin may be asked for. An Rgba8Unorm texture can be viewed as
  // Rgba8UnormSrgb; asked for R16Float, or for its own format, it gives the plain view and reports
  // no error.
  if (format != state_->format && srgb_twin(state_->format) == format) return TextureView(*this, format);
  return TextureView(*this);
}

TextureView Texture::create_mip_view(std::uint32_t level) const {
  // Level 0 is the texture itself and level n lives at mips[n - 1], so with three entries in
  // `mips` levels 0 to 3 exist and level 4 gives an empty view. Each smaller level is a texture
  // state of its own, so the view's texture has that level's width and height.
  if (level == 0 || level > state_->mips.size()) return level == 0 ? TextureView(*this) : TextureView();
  return TextureView(Texture(state_->mips[level - 1]));
}

// Returns the first entry with this binding number, or null when there is none. The pointer goes
// into the group's own entries, so it lasts only as long as they do.
const BindingResource* BindGroupState::find(std::uint32_t binding) const {
  for (const auto& e : entries) {
    if (e.binding == binding) return &e.resource;
  }
  return nullptr;
}

// ---- command recording ----------------------------------------------------------------------------

CommandList::~CommandList() {
  // Maps of a list that never ran are abandoned.
  for (auto& m : maps) {
    if (m.callback) m.callback(MapStatus::Failed);
  }
}

// `list_` exists from here until finish moves it out. Recording calls check it and do nothing once
// it is gone.
CommandEncoder::CommandEncoder(std::shared_ptr<DeviceShared> device, std::string label)
    : device_(std::move(device)), list_(std::make_unique<CommandList>()) {
  list_->label = std::move(label);
}

CommandEncoder::~CommandEncoder() = default;

// Commands are listed in the order their passes end. A pass that ends after finish finds no list
// and its draws are dropped.
void CommandEncoder::end_pass(Command pass) {
  pass_open_ = false;
  if (list_) list_->commands.push_back(std::move(pass));
}

// Keeps the first error only, since later ones are often its consequences. Nothing is reported
// yet: finish reports it, and submit refuses the list because of it.
void CommandEncoder::fail(std::string message) {
  if (list_ && !list_->error) list_->error = Error{ErrorFilter::Validation, std::move(message)};
}

// Returns a usable pass even when a check fails, so callers can record without testing each step;
// the error noted in the list keeps it from being run.
RenderPass CommandEncoder::begin_render_pass(const RenderPassDescriptor& desc) {
  RenderPassCommand pass;
  pass.desc = desc;
  if (pass_open_) fail("begin_render_pass while another pass is open");
  pass_open_ = true;
  const auto& view = desc.color.view;
  // An index that isn't set is fine, while a set one needs a query set and must be below its
  // count: with 4 queries, 3 passes and 4 doesn't. The lambda dereferences `timestamps`, so it may
  // be called only after that is known to be present.
  const auto beyond = [&](const std::optional<std::uint32_t>& index) {
    return index && (!desc.timestamps->query_set || *index >= desc.timestamps->query_set->count);
  };
  if (desc.timestamps && (beyond(desc.timestamps->beginning) || beyond(desc.timestamps->end))) {
    fail("render pass \"" + desc.label + "\": timestamp index beyond its query set");
  } else if (!view) {
    fail("render pass \"" + desc.label + "\" has no colour attachment");
  } else if (!(view.texture().usage() & TextureUsage::RENDER_ATTACHMENT)) {
    fail("render pass \"" + desc.label + "\": attachment lacks RENDER_ATTACHMENT usage");
  }
  return RenderPass(this, std::move(pass));
}

ComputePass CommandEncoder::begin_compute_pass(const ComputePassDescriptor& desc) {
  ComputePassCommand pass;
  pass.desc = desc;
  if (pass_open_) fail("begin_compute_pass while another pass is open");
  pass_open_ = true;
  const auto& t = desc.timestamps;
  // The same rule as for render passes: an unset index passes, and a set one needs a query set
  // that reaches it.
  const auto beyond = [&](const std::optional<std::uint32_t>& index) {
    return index && (!t->query_set || *index >= t->query_set->count);
  };
  if (t && (beyond(t->beginning) || beyond(t->end))) {
    fail("compute pass \"" + desc.label + "\": timestamp index beyond its query set");
  }
  return ComputePass(this, std::move(pass));
}

// Without a size the clear runs to the end of the buffer: offset 16 in a 64-byte buffer clears 48
// bytes.
void CommandEncoder::clear_buffer(const Buffer& buffer, std::uint64_t offset, std::optional<std::uint64_t> size) {
  if (!list_) return;
  if (pass_open_) return fail("clear_buffer while a pass is open");
  if (!buffer) return fail("clear_buffer: missing buffer");
  if (!(buffer.usage() & BufferUsage::COPY_DST)) return fail("clear_buffer: buffer lacks COPY_DST usage");
  // The offset is tested first, so the subtraction can't go below zero, and comparing with what
  // remains avoids a sum that a huge size could overflow.
  if (offset > buffer.size() || (size && *size > buffer.size() - offset)) {
    return fail("clear_buffer: range beyond the buffer");
  }
  const std::uint64_t bytes = size.value_or(buffer.size() - offset);
  // Applies to the implied size too: a 10-byte buffer cleared from offset 8 leaves 2 bytes, which
  // is refused.
  if (offset % COPY_BUFFER_ALIGNMENT != 0 || bytes % COPY_BUFFER_ALIGNMENT != 0) {
    return fail("clear_buffer: offset or size not a multiple of 4");
  }
  // An empty clear must still pass the checks above, but records no command.
  if (bytes == 0) return;
  list_->commands.push_back(BufferClear{buffer, offset, bytes});
}

namespace {
// `a` must not be zero, as it is the divisor.
bool aligned(std::uint64_t v, std::uint64_t a) { return v % a == 0; }
}  // namespace

void CommandEncoder::copy_buffer_to_buffer(const Buffer& src, std::uint64_t src_offset,
                                           const Buffer& dst, std::uint64_t dst_offset,
                                           std::uint64_t size) {
  if (!list_) return;
  if (pass_open_) return fail("copy while a pass is open");
  if (!src || !dst) return fail("copy_buffer_to_buffer: missing buffer");
  if (!aligned(size, COPY_BUFFER_ALIGNMENT) || !aligned(src_offset, COPY_BUFFER_ALIGNMENT) ||
      !aligned(dst_offset, COPY_BUFFER_ALIGNMENT)) {
    return fail("copy_buffer_to_buffer: size " + std::to_string(size) + " or offsets " +
                std::to_string(src_offset) + ", " + std::to_string(dst_offset) +
                " not a multiple of 4");
  }
  if (!(src.usage() & BufferUsage::COPY_SRC) || !(dst.usage() & BufferUsage::COPY_DST)) {
    return fail("copy_buffer_to_buffer: missing COPY_SRC or COPY_DST usage");
  }
  if (src_offset + size > src.size() || dst_offset + size > dst.size()) {
    return fail("copy_buffer_to_buffer: range beyond the buffer");
  }
  // Refused even when the two ranges don't overlap, so a back end never gets a copy within one
  // buffer from here.
  if (src == dst) return fail("copy_buffer_to_buffer: source and destination are one buffer");
  list_->commands.push_back(BufferCopy{src, src_offset, dst, dst_offset, size});
}

namespace {
// The checks shared by both directions of buffer-texture copies; an error text or nothing.
std::optional<std::string> check_texel_copy(const Buffer& buffer, const TexelCopyBufferLayout& layout,
                                            const Texture& texture, Origin3d origin, Extent3d extent) {
  if (!buffer || !texture) return "texel copy: missing buffer or texture";
  auto block = block_copy_size(texture.format());
  // Depth formats stop here, before their missing texel size would be used in the sums below.
  if (!block) return std::string("texel copy: format ") + std::string(format_name(texture.format())) + " cannot be copied";
  if (extent.depth != 1 || origin.z != 0) return "texel copy: only 2-D copies";
  if (origin.x + extent.width > texture.width() || origin.y + extent.height > texture.height()) {
    return "texel copy: extent beyond the texture";
  }
  // Widened before multiplying, so a wide row of large texels can't wrap in 32 bits.
  std::uint64_t row = std::uint64_t(extent.width) * *block;
  // An absent bytes_per_row becomes 0. That is harmless because the next check allows it only for
  // copies of at most one row, where no step between rows is needed.
  std::uint32_t bpr = layout.bytes_per_row.value_or(0);
  if (extent.height > 1 && !layout.bytes_per_row) return "texel copy: bytes_per_row required";
  if (layout.bytes_per_row && bpr % COPY_BYTES_PER_ROW_ALIGNMENT != 0) {
    return "texel copy: bytes_per_row " + std::to_string(bpr) + " not a multiple of 256";
  }
  if (layout.bytes_per_row && bpr < row) return "texel copy: bytes_per_row below the row size";
  // Offsets count in whole texels of the format: 8 suits Rgba16Float at 8 bytes a texel, while 4
  // does not.
  if (layout.offset % *block != 0) return "texel copy: offset not a multiple of the texel size";
  // An empty copy is valid once its layout is. It has to return before the sum below, where a
  // height of 0 would make `height - 1` wrap around.
  if (extent.width == 0 || extent.height == 0) return std::nullopt;
  // The last row needs only its texels, not the padding up to bytes_per_row. For 100 x 3 texels of
  // Rgba8Unorm with rows 512 bytes apart, that is 512 x 2 + 400 = 1424 bytes past the offset, not
  // 1536.
  std::uint64_t needed = layout.offset + std::uint64_t(bpr) * (extent.height - 1) + row;
  if (needed > buffer.size()) return "texel copy: range beyond the buffer";
  return std::nullopt;
}
}  // namespace

void CommandEncoder::copy_buffer_to_texture(const Buffer& src, const TexelCopyBufferLayout& layout,
                                            const Texture& dst, Origin3d origin, Extent3d extent) {
  if (!list_) return;
  if (pass_open_) return fail("copy while a pass is open");
  // Geometry and layout are checked by the function both directions share; only the usages, which
  // depend on the direction, are checked here.
  if (auto e = check_texel_copy(src, layout, dst, origin, extent)) return fail(*e);
  if (!(src.usage() & BufferUsage::COPY_SRC) || !(dst.usage() & TextureUsage::COPY_DST)) {
    return fail("copy_buffer_to_texture: missing COPY_SRC or COPY_DST usage");
  }
  list_->commands.push_back(BufferToTextureCopy{src, layout, dst, origin, extent});
}

void CommandEncoder::copy_texture_to_buffer(const Texture& src, Origin3d origin, const Buffer& dst,
                                            const TexelCopyBufferLayout& layout, Extent3d extent) {
  if (!list_) return;
  if (pass_open_) return fail("copy while a pass is open");
  // The buffer is the destination here, yet it still goes first: the shared check takes buffer,
  // layout and texture in that order whichever way the texels move.
  if (auto e = check_texel_copy(dst, layout, src, origin, extent)) return fail(*e);
  if (!(src.usage() & TextureUsage::COPY_SRC) || !(dst.usage() & BufferUsage::COPY_DST)) {
    return fail("copy_texture_to_buffer: missing COPY_SRC or COPY_DST usage");
  }
  list_->commands.push_back(TextureToBufferCopy{src, origin, dst, layout, extent});
}

void CommandEncoder::copy_texture_to_texture(const Texture& src, Origin3d src_origin, const Texture& dst,
                                             Origin3d dst_origin, Extent3d extent, bool read_by_later_lists) {
  if (!list_) return;
  if (pass_open_) return fail("copy while a pass is open");
  if (!src || !dst) return fail("copy_texture_to_texture: missing texture");
  if (!(src.usage() & TextureUsage::COPY_SRC) || !(dst.usage() & TextureUsage::COPY_DST)) {
    return fail("copy_texture_to_texture: missing COPY_SRC or COPY_DST usage");
  }
  // Formats must be the same, so even an sRGB format and its linear twin are refused. As they are
  // equal, testing one for a copy size covers both.
  if (src.format() != dst.format() || !block_copy_size(src.format())) {
    return fail("copy_texture_to_texture: formats differ or cannot be copied");
  }
  if (extent.depth != 1 || src_origin.z != 0 || dst_origin.z != 0) return fail("copy_texture_to_texture: only 2-D copies");
  // Summed in 64 bits, so an origin near the 32-bit limit plus an extent can't wrap to a small
  // number and pass.
  if (std::uint64_t(src_origin.x) + extent.width > src.width() || std::uint64_t(src_origin.y) + extent.height > src.height() ||
      std::uint64_t(dst_origin.x) + extent.width > dst.width() || std::uint64_t(dst_origin.y) + extent.height > dst.height()) {
    return fail("copy_texture_to_texture: extent beyond a texture");
  }
  if (src == dst) return fail("copy_texture_to_texture: source and destination are one texture");
  // `read_by_later_lists` is only carried along for the back end; no check here depends on it.
  list_->commands.push_back(TextureToTextureCopy{src, src_origin, dst, dst_origin, extent, read_by_later_lists});
}

void CommandEncoder::map_buffer_on_submit(const Buffer& buffer, MapMode mode, MapCallback callback,
                                          Delivery delivery) {
  // After finish there is no list left to carry the map, so the callback hears Failed at once
  // instead of never being called.
  if (!list_) {
    if (callback) callback(MapStatus::Failed);
    return;
  }
  // The buffer's usage and state are not checked here but in submit after the list has run. Until
  // then the list owns the callback, and a list destroyed without running calls it with Failed.
  list_->maps.push_back(MapOnSubmit{buffer, mode, std::move(callback), delivery});
}

void CommandEncoder::resolve_query_set(const QuerySet& set, std::uint32_t first, std::uint32_t count,
                                       const Buffer& dst, std::uint64_t offset) {
  if (!list_) return;
  if (pass_open_) return fail("resolve_query_set while a pass is open");
  if (!set || !dst) return fail("resolve_query_set: missing query set or buffer");
  // Summed in 64 bits so `first` plus `count` can't wrap past the test.
  if (std::uint64_t(first) + count > set->count) return fail("resolve_query_set: queries beyond the set");
  if (!(dst.usage() & BufferUsage::QUERY_RESOLVE)) return fail("resolve_query_set: buffer lacks QUERY_RESOLVE usage");
  if (offset % 256) return fail("resolve_query_set: offset " + std::to_string(offset) + " not a multiple of 256");
  // Each query takes 8 bytes: 4 queries written at offset 256 need a buffer of at least 288 bytes.
  if (offset + std::uint64_t(count) * 8 > dst.size()) return fail("resolve_query_set: range beyond the buffer");
  list_->commands.push_back(QueryResolve{set, first, count, dst, offset});
}

// Ends recording: the list moves into the command buffer, so a second call returns an empty one,
// which submit reports as already used.
CommandBuffer CommandEncoder::finish() {
  if (!list_) return {};
  // Must come before the report below, so that a pass left open is reported along with the list
  // and makes it invalid.
  if (pass_open_) fail("finish with an open pass");
  // Reports a copy and leaves the error in the list, because submit looks for it there to refuse
  // the buffer.
  if (list_->error && device_) device_->report(*list_->error);
  return CommandBuffer(std::move(list_));
}

// ---- render passes --------------------------------------------------------------------------------

RenderPass::RenderPass(CommandEncoder* encoder, RenderPassCommand pass)
    : encoder_(encoder), pass_(std::move(pass)) {
  // Without a colour attachment there is no size to read; begin_render_pass has already noted that
  // as an error.
  if (pass_.desc.color.view) {
    width_ = pass_.desc.color.view.texture().width();
    height_ = pass_.desc.color.view.texture().height();
  }
  // Until a caller narrows them, drawing covers the whole attachment and the full depth range from
  // 0 to 1.
  state_.scissor = {0, 0, width_, height_};
  state_.viewport = {0, 0, float(width_), float(height_), 0, 1};
}

// The source gives up its encoder, so its destructor doesn't end the pass a second time and only
// the new object can hand it over.
RenderPass::RenderPass(RenderPass&& other) noexcept
    : encoder_(std::exchange(other.encoder_, nullptr)),
      pass_(std::move(other.pass_)),
      state_(std::move(other.state_)),
      width_(other.width_),
      height_(other.height_) {}

// A pass that goes out of scope is recorded as if ended by hand, so it must go before its encoder
// does: it holds a plain pointer to it.
RenderPass::~RenderPass() { end(); }

// After end there is no encoder to tell, so the message is dropped.
void RenderPass::fail(std::string message) {
  if (encoder_) encoder_->fail(std::move(message));
}

void RenderPass::set_pipeline(const RenderPipeline& pipeline) {
  // As with the setters below, a refused value leaves the earlier one in place; the list is
  // already marked invalid by then.
  if (!pipeline) return fail("set_pipeline: invalid pipeline");
  state_.pipeline = pipeline;
}

namespace {
// Why a bind group cannot be set at `index` with these offsets, if it cannot.
std::optional<std::string> check_bind_group(std::uint32_t index, const BindGroup& group,
                                            const std::vector<std::uint32_t>& dynamic_offsets) {
  // The bound comes from the size of the draw command's own group array, so the check follows if
  // that array changes.
  if (index >= DrawCommand{}.groups.size() || !group) return "set_bind_group: invalid group";
  std::size_t dynamic = 0;
  // Each dynamic entry in the layout needs exactly one offset. A group with two dynamic buffers
  // takes two, and one without any must be given an empty list.
  for (const auto& e : group->layout->entries) dynamic += e.dynamic ? 1 : 0;
  if (dynamic_offsets.size() != dynamic) return "set_bind_group: wrong number of dynamic offsets";
  for (auto offset : dynamic_offsets) {
    if (offset % 256 != 0) return "set_bind_group: dynamic offset not a multiple of 256";
  }
  return std::nullopt;
}

// Writes `bytes` into the immediate data at `offset`, or says why it may not.
std::optional<std::string> write_immediates(const DeviceShared& device, std::vector<std::uint8_t>& data,
                                            std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  if (!(device.features & Feature::IMMEDIATES)) return "set_immediates: the device lacks IMMEDIATES";
  // Computed in 64 bits so that an offset near the 32-bit limit can't wrap below the maximum.
  const std::uint64_t end = std::uint64_t(offset) + bytes.size();
  // A custom device is held to the limits it was requested with, and a stock device to those of
  // its back end.
  const std::uint32_t most = device.custom_device ? device.custom_limits.max_immediate_size
                                                  : device.backend->limits().max_immediate_size;
  if (offset % 4 != 0 || bytes.size() % 4 != 0) return "set_immediates: offset or size not a multiple of 4";
  if (end > most) return "set_immediates: " + std::to_string(end) + " bytes beyond the device's " + std::to_string(most);
  // Grows the data but doesn't shrink it, and fills gaps with zeros: 8 bytes written at offset 8
  // into empty data make 16, the first 8 of them zero. Later calls overwrite parts and keep the
  // rest.
  if (data.size() < end) data.resize(end, 0);
  std::copy(bytes.begin(), bytes.end(), data.begin() + offset);
  return std::nullopt;
}

// Why a draw or dispatch cannot use these groups and immediates under `layout`, if it cannot.
std::optional<std::string> check_bound(const char* call, const PipelineLayout& layout, const std::array<BindGroup, 4>& groups,
                                       const std::vector<std::uint8_t>& immediates) {
  if (!layout) return std::nullopt;  // the back end's own layout, checked there
  // Each group the layout names must be set before the draw. Groups set beyond the layout's are
  // left alone, so a caller may keep them across pipelines.
  for (std::size_t i = 0; i < layout->groups.size(); ++i) {
    if (i >= groups.size() || !groups[i]) return std::string(call) + ": bind group " + std::to_string(i) + " not set";
  }
  // The size is the furthest byte written so far in this pass, so a long write made for one
  // pipeline still counts against a later one with a smaller layout.
  if (immediates.size() > layout->immediate_size) {
    return std::string(call) + ": immediate data beyond the layout's " + std::to_string(layout->immediate_size) + " bytes";
  }
  return std::nullopt;
}
}  // namespace

void RenderPass::set_bind_group(std::uint32_t index, const BindGroup& group, std::vector<std::uint32_t> dynamic_offsets) {
  // Checked before anything is stored, so a refused call doesn't pair a new group with the old
  // group's offsets.
  if (auto e = check_bind_group(index, group, dynamic_offsets)) return fail(*e);
  state_.groups[index] = group;
  state_.dynamic_offsets[index] = std::move(dynamic_offsets);
}

void RenderPass::set_index_buffer(const Buffer& buffer, IndexFormat format, std::uint64_t offset) {
  if (!buffer) return fail("set_index_buffer: invalid buffer");
  if (!(buffer.usage() & BufferUsage::INDEX)) return fail("set_index_buffer: buffer lacks INDEX usage");
  // Indices take 2 or 4 bytes, and the offset must fall on a whole one: offset 6 suits Uint16 but
  // not Uint32.
  const std::uint64_t size = format == IndexFormat::Uint16 ? 2 : 4;
  if (offset % size != 0) return fail("set_index_buffer: offset not a multiple of the index size");
  state_.index = {buffer, format, offset};
}

void RenderPass::set_immediates(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  // The device is reached through the encoder, so this has to be tested before its features are
  // read; a pass that has ended ignores the call.
  if (!encoder_) return;
  if (auto e = write_immediates(*encoder_->device_, state_.immediates, offset, bytes)) return fail(*e);
}

void RenderPass::set_vertex_buffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset) {
  if (slot >= state_.vertex_buffers.size() || !buffer) return fail("set_vertex_buffer: invalid buffer");
  if (!(buffer.usage() & BufferUsage::VERTEX)) return fail("set_vertex_buffer: buffer lacks VERTEX usage");
  state_.vertex_buffers[slot] = {buffer, offset};
}

void RenderPass::set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  // Summed in 64 bits so that x + w can't wrap. A rectangle that touches the edge is allowed, and
  // so is an empty one.
  if (std::uint64_t(x) + w > width_ || std::uint64_t(y) + h > height_) {
    return fail("set_scissor_rect: rectangle beyond the attachment");
  }
  state_.scissor = {x, y, w, h};
}

void RenderPass::set_viewport(float x, float y, float w, float h, float min_depth, float max_depth) {
  // Width and height may be zero, and the depth range must lie within 0 to 1 in rising order. The
  // position isn't held to the attachment, unlike a scissor's.
  if (w < 0 || h < 0 || min_depth < 0 || max_depth > 1 || min_depth > max_depth) {
    return fail("set_viewport: invalid viewport");
  }
  state_.viewport = {x, y, w, h, min_depth, max_depth};
}

// The checks draw and draw_indexed share. `vertices` is the end of the vertex range, or empty for
// indexed draws, and `instances` the end of the instance range, both counted from element 0. On
// failure the comma expressions note the error and yield false, so the caller just returns.
bool RenderPass::ready(const char* call, std::optional<std::uint64_t> vertices, std::uint64_t instances) {
  // A pass that has ended draws nothing and says nothing, as there is no encoder to tell.
  if (!encoder_) return false;
  const auto& pipeline = state_.pipeline;
  if (!pipeline) return fail(std::string(call) + " without a pipeline"), false;
  const auto& desc = pipeline->desc;
  // The pipeline's target is compared with the texture's own format, not with the twin format a
  // view may have been made for.
  if (desc.targets.empty() || !pass_.desc.color.view ||
      desc.targets[0].format != pass_.desc.color.view.texture().format()) {
    return fail(std::string(call) + ": pipeline \"" + desc.label + "\" does not match the attachment format"), false;
  }
  if (auto e = check_bound(call, desc.layout, state_.groups, state_.immediates)) return fail(*e), false;
  // Slots are matched by position: the pipeline's layout i reads from the buffer set in slot i.
  for (std::size_t i = 0; i < desc.vertex_buffers.size(); ++i) {
    const auto& slot = state_.vertex_buffers[i];
    if (!slot.buffer) return fail(std::string(call) + ": vertex buffer " + std::to_string(i) + " not set"), false;
    const auto& layout = desc.vertex_buffers[i];
    // Indexed draws read vertices where their indices say: only per-instance buffers are checked.
    if (layout.step == StepMode::Vertex && !vertices) continue;
    // Per-instance buffers advance by instance and the others by vertex. With a stride of 16 at
    // offset 64, drawing 3 vertices from vertex 2 makes a count of 5 and needs 64 + 5 x 16 = 144
    // bytes.
    const std::uint64_t count = layout.step == StepMode::Instance ? instances : *vertices;
    if (count > 0 && slot.offset + count * layout.stride > slot.buffer.size()) {
      return fail(std::string(call) + ": vertex buffer " + std::to_string(i) + " too small"), false;
    }
  }
  return true;
}

void RenderPass::draw(std::uint32_t vertex_count, std::uint32_t instance_count,
                      std::uint32_t first_vertex, std::uint32_t first_instance) {
  // The end of each range is passed, first plus count, because the elements skipped also take up
  // room in the buffers. The sums are made in 64 bits so they can't wrap.
  if (!ready("draw", std::uint64_t(first_vertex) + vertex_count, std::uint64_t(first_instance) + instance_count)) return;
  // Tested after the checks, so an empty draw with missing state still marks the list invalid,
  // while a valid one records nothing.
  if (vertex_count == 0 || instance_count == 0) return;
  // Each draw takes a copy of the whole state, so setters called later don't affect draws already
  // recorded.
  DrawCommand d = state_;
  d.vertex_count = vertex_count;
  d.instance_count = instance_count;
  d.first_vertex = first_vertex;
  d.first_instance = first_instance;
  pass_.draws.push_back(std::move(d));
}

void RenderPass::draw_indexed(std::uint32_t index_count, std::uint32_t instance_count, std::uint32_t first_index,
                              std::int32_t base_vertex, std::uint32_t first_instance) {
  // No vertex count is passed: which vertices are read depends on the index values, which aren't
  // known here.
  if (!ready("draw_indexed", std::nullopt, std::uint64_t(first_instance) + instance_count)) return;
  const auto& index = state_.index;
  if (!index.buffer) return fail("draw_indexed without an index buffer");
  const std::uint64_t size = index.format == IndexFormat::Uint16 ? 2 : 4;
  // For Uint16 indices at offset 4, drawing 3 from index 6 needs 4 + (6 + 3) x 2 = 22 bytes.
  if (index.offset + (std::uint64_t(first_index) + index_count) * size > index.buffer.size()) {
    return fail("draw_indexed: indices beyond the index buffer");
  }
  if (index_count == 0 || instance_count == 0) return;
  DrawCommand d = state_;
  d.indexed = true;
  // For an indexed draw `vertex_count` holds the number of indices; `indexed` tells the back end
  // which meaning applies.
  d.vertex_count = index_count;
  d.instance_count = instance_count;
  d.first_index = first_index;
  d.base_vertex = base_vertex;
  d.first_instance = first_instance;
  pass_.draws.push_back(std::move(d));
}

void RenderPass::end() {
  // Clears the encoder pointer before handing the pass over, so calling end again, or the
  // destructor after it, does nothing and the pass is recorded once.
  if (encoder_) std::exchange(encoder_, nullptr)->end_pass(std::move(pass_));
}

// ---- compute passes -------------------------------------------------------------------------------

ComputePass::ComputePass(CommandEncoder* encoder, ComputePassCommand pass) : encoder_(encoder), pass_(std::move(pass)) {}

// As with render passes, the source loses its encoder so that one object alone ends the pass.
ComputePass::ComputePass(ComputePass&& other) noexcept
    : encoder_(std::exchange(other.encoder_, nullptr)), pass_(std::move(other.pass_)), state_(std::move(other.state_)) {}

// Ends the pass if the caller hasn't, so its dispatches are recorded and the encoder is free for
// the next pass.
ComputePass::~ComputePass() { end(); }

void ComputePass::fail(std::string message) {
  if (encoder_) encoder_->fail(std::move(message));
}

void ComputePass::set_pipeline(const ComputePipeline& pipeline) {
  if (!pipeline) return fail("set_pipeline: invalid compute pipeline");
  state_.pipeline = pipeline;
}

void ComputePass::set_bind_group(std::uint32_t index, const BindGroup& group, std::vector<std::uint32_t> dynamic_offsets) {
  // The same rules as in render passes: a slot within range and one offset, a multiple of 256, for
  // each dynamic entry.
  if (auto e = check_bind_group(index, group, dynamic_offsets)) return fail(*e);
  state_.groups[index] = group;
  state_.dynamic_offsets[index] = std::move(dynamic_offsets);
}

void ComputePass::set_immediates(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  if (!encoder_) return;
  if (auto e = write_immediates(*encoder_->device_, state_.immediates, offset, bytes)) return fail(*e);
}

// The compute form of RenderPass::ready: with no attachment or vertex buffers to check, it asks
// for a pipeline and what its layout needs.
bool ComputePass::ready(const char* call) {
  if (!encoder_) return false;
  if (!state_.pipeline) return fail(std::string(call) + " without a pipeline"), false;
  if (auto e = check_bound(call, state_.pipeline->desc.layout, state_.groups, state_.immediates)) {
    return fail(*e), false;
  }
  return true;
}

void ComputePass::dispatch_workgroups(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  if (!ready("dispatch_workgroups")) return;
  // A zero in any direction means no workgroups at all, so nothing is recorded, though the checks
  // above still apply.
  if (x == 0 || y == 0 || z == 0) return;
  DispatchCommand d = state_;
  d.workgroups = {x, y, z};
  pass_.dispatches.push_back(std::move(d));
}

// Records where the workgroup counts lie, not their values, so there is no test for zero counts
// here as there is in dispatch_workgroups.
void ComputePass::dispatch_workgroups_indirect(const Buffer& buffer, std::uint64_t offset) {
  if (!ready("dispatch_workgroups_indirect")) return;
  if (!buffer || !(buffer.usage() & BufferUsage::INDIRECT)) {
    return fail("dispatch_workgroups_indirect: buffer lacks INDIRECT usage");
  }
  // The counts are three 32-bit numbers, 12 bytes in all: a 16-byte buffer allows offsets 0 and 4,
  // but 8 would need 20 bytes.
  if (offset % 4 != 0 || offset + 12 > buffer.size()) {
    return fail("dispatch_workgroups_indirect: offset not a multiple of 4 or counts beyond the buffer");
  }
  DispatchCommand d = state_;
  d.indirect = buffer;
  d.indirect_offset = offset;
  pass_.dispatches.push_back(std::move(d));
}

void ComputePass::end() {
  if (encoder_) std::exchange(encoder_, nullptr)->end_pass(std::move(pass_));
}

// ---- device ----------------------------------------------------------------------------------------

Buffer Device::create_buffer(const BufferDescriptor& desc) const {
  // On the stock back end a bad descriptor is reported but a buffer is still returned, so callers
  // get an object in every case and learn of the problem through the error scopes.
  auto state = std::make_shared<BufferState>();
  state->label = desc.label;
  state->size = desc.size;
  state->usage = desc.usage;
  // Kept as a weak link, which map_async locks when it needs the device; a buffer alone doesn't
  // keep its device alive.
  state->device = shared_;
  // A custom device gets the descriptor as it is: the checks below are for the stock back end.
  if (shared_->custom_device) {
    state->custom = shared_->custom_device->create_buffer(desc);
    return Buffer(std::move(state));
  }
  // A buffer mapped for reading may otherwise only be copied into; any further usage bit is
  // reported. The next check is its mirror for writing, which allows copying out.
  if ((desc.usage & BufferUsage::MAP_READ) && (desc.usage & ~(BufferUsage::MAP_READ | BufferUsage::COPY_DST))) {
    shared_->report({ErrorFilter::Validation, "buffer \"" + desc.label + "\": MAP_READ only with COPY_DST"});
  }
  if ((desc.usage & BufferUsage::MAP_WRITE) && (desc.usage & ~(BufferUsage::MAP_WRITE | BufferUsage::COPY_SRC))) {
    shared_->report({ErrorFilter::Validation, "buffer \"" + desc.label + "\": MAP_WRITE only with COPY_SRC"});
  }
  if (desc.mapped_at_creation && desc.size % 4 != 0) {
    shared_->report({ErrorFilter::Validation, "buffer \"" + desc.label + "\": mapped size not a multiple of 4"});
  }
  if (desc.size > limits().max_buffer_size) {
    shared_->report({ErrorFilter::OutOfMemory, "buffer \"" + desc.label + "\" is too large"});
    // A size of zero avoids the huge allocation and makes later range checks refuse accesses to
    // this buffer.
    state->size = 0;
  }
  state->bytes.resize(state->size);
  // The buffer starts out mapped and must be unmapped before write_buffer accepts it or submit
  // runs a copy that uses it.
  if (desc.mapped_at_creation) state->map = MapState::Mapped;
  return Buffer(std::move(state));
}

// Numbers start at 1 and are shared by all devices in the process. The atomic counter keeps them
// distinct when textures are made on several threads.
std::uint64_t next_texture_serial() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

Texture Device::create_texture(const TextureDescriptor& desc) const {
  auto state = std::make_shared<TextureState>();
  if (shared_->custom_device) {
    state->serial = next_texture_serial();
    state->label = desc.label;
    state->format = desc.format;
    state->usage = desc.usage;
    state->width = desc.width;
    state->height = desc.height;
    // The custom device returns one object per level: the first belongs to the texture itself and
    // the rest become its mips. An empty result leaves the texture without a custom object.
    auto levels = shared_->custom_device->create_texture(desc);
    for (std::size_t level = 0; level < levels.size(); ++level) {
      if (level == 0) {
        state->custom = std::move(levels[0]);
        continue;
      }
      // Starts as a copy of the base state to take over label, format and usage, then gets its own
      // serial, size and object, so a level can be told apart from its base.
      auto mip = std::make_shared<TextureState>(*state);
      mip->serial = next_texture_serial();
      // Each level halves the size, rounding down but not below 1: 10 x 3 goes to 5 x 1, 2 x 1 and
      // 1 x 1.
      mip->width = std::max(desc.width >> level, 1u);
      mip->height = std::max(desc.height >> level, 1u);
      mip->custom = std::move(levels[level]);
      state->mips.push_back(std::move(mip));
    }
    return Texture(std::move(state));
  }
  state->serial = next_texture_serial();
  state->label = desc.label;
  state->format = desc.format;
  state->usage = desc.usage;
  std::uint32_t max = limits().max_texture_dimension_2d;
  // The bit width of the larger side is the length of a full chain down to one texel: 10 needs 4
  // bits and has the 4 levels 10, 5, 2 and 1.
  const std::uint32_t most_levels = std::uint32_t(std::bit_width(std::max(desc.width, desc.height)));
  if (desc.width == 0 || desc.height == 0 || desc.width > max || desc.height > max || desc.depth != 1 ||
      desc.mip_levels == 0 || desc.mip_levels > most_levels || desc.sample_count != 1 || desc.usage == 0) {
    shared_->report({ErrorFilter::Validation, "texture \"" + desc.label + "\": invalid descriptor"});
  }
  // An invalid size has been reported by now; clamping still gives a small or greatest allowed
  // texture, so code that goes on using it has real memory behind it.
  state->width = std::clamp(desc.width, 1u, max);
  state->height = std::clamp(desc.height, 1u, max);
  state->bytes.resize(std::size_t(state->width) * state->height * state->texel_size());
  // Worked out again from the clamped size, as the size asked for may have been 0 or beyond the
  // limit.
  const std::uint32_t levels = std::clamp(desc.mip_levels, 1u, std::uint32_t(std::bit_width(std::max(state->width, state->height))));
  for (std::uint32_t level = 1; level < levels; ++level) {
    auto mip = std::make_shared<TextureState>();
    // Each level is a full texture state with its own memory and serial, which is what lets
    // create_mip_view hand it out as a texture.
    mip->serial = next_texture_serial();
    mip->label = desc.label;
    mip->format = desc.format;
    mip->usage = desc.usage;
    mip->width = std::max(state->width >> level, 1u);
    mip->height = std::max(state->height >> level, 1u);
    mip->bytes.resize(std::size_t(mip->width) * mip->height * mip->texel_size());
    state->mips.push_back(std::move(mip));
  }
  return Texture(std::move(state));
}

Texture Device::create_external_texture(const TextureDescriptor& desc, const std::uint8_t* texels,
                                        std::shared_ptr<const void> owner) const {
  // Null both without a custom device and with one that doesn't offer external textures; the next
  // line tells the two apart.
  auto* custom = dynamic_cast<CustomExternalTextures*>(shared_->custom_device.get());
  if (shared_->custom_device && !custom) shared_->custom_device->refuse("external textures");
  auto state = std::make_shared<TextureState>();
  state->serial = next_texture_serial();
  state->label = desc.label;
  state->format = desc.format;
  state->usage = desc.usage;
  const std::uint32_t max = limits().max_texture_dimension_2d;
  // The texels belong to someone else, so binding for reading must be the only usage: an extra
  // copy or attachment bit is refused. Mips and samples are limited to one because the memory is
  // one tightly packed image.
  const bool valid = texels && desc.width > 0 && desc.height > 0 && desc.width <= max && desc.height <= max &&
                     desc.depth == 1 && desc.mip_levels == 1 && desc.sample_count == 1 &&
                     desc.usage == TextureUsage::TEXTURE_BINDING && block_copy_size(desc.format);
  if (!valid) {
    shared_->report({ErrorFilter::Validation, "external texture \"" + desc.label + "\": invalid descriptor"});
    // An invalid texture still reads as texels of its own: one zeroed texel.
    if (custom) return create_texture({desc.label, 1, 1, 1, 1, 1, desc.format, TextureUsage::TEXTURE_BINDING});
    state->bytes.resize(state->texel_size());
    return Texture(std::move(state));
  }
  state->width = desc.width;
  state->height = desc.height;
  if (custom) {
    // The owner is passed on to the back end's texture, which has to keep it for as long as it
    // reads the texels.
    state->custom = custom->create_external_texture(desc, texels, owner);
    return Texture(std::move(state));
  }
  // The texels are not copied. Holding the owner beside the pointer keeps the memory there for the
  // life of the state, so the two must be set together.
  state->external = texels;
  state->owner = std::move(owner);
  return Texture(std::move(state));
}

Sampler Device::create_sampler(std::string label, bool linear) const {
  return std::make_shared<const SamplerState>(SamplerState{std::move(label), linear});
}

BindGroupLayout Device::create_bind_group_layout(std::string label,
                                                 std::vector<BindGroupLayoutEntry> entries) const {
  return std::make_shared<const BindGroupLayoutState>(BindGroupLayoutState{std::move(label), std::move(entries)});
}

BindGroup Device::create_bind_group(std::string label, const BindGroupLayout& layout,
                                    std::vector<BindGroupEntry> entries) const {
  // Goes through the layout and looks for an entry for each binding, so entries the layout doesn't
  // name are not refused here.
  for (const auto& le : layout->entries) {
    const BindGroupEntry* found = nullptr;
    for (const auto& e : entries) {
      if (e.binding == le.binding) found = &e;
    }
    bool ok = found != nullptr;
    if (ok) {
      switch (le.type) {
        case BindingType::UniformBuffer:
        case BindingType::StorageBuffer: {
          auto* b = std::get_if<BufferBinding>(&found->resource);
          std::uint32_t usage = le.type == BindingType::UniformBuffer ? BufferUsage::UNIFORM : BufferUsage::STORAGE;
          // A missing size counts as 0 in the sum, which leaves only the offset to be checked
          // against the buffer; an offset equal to the size still passes.
          ok = b && b->buffer && (b->buffer.usage() & usage) &&
               b->offset + b->size.value_or(0) <= b->buffer.size() && b->offset <= b->buffer.size();
          break;
        }
        case BindingType::Texture: {
          auto* v = std::get_if<TextureView>(&found->resource);
          // The view must have a texture and that texture the right usage. The null test comes
          // before the view is read, since the entry may hold some other kind of resource.
          ok = v && *v && (v->texture().usage() & TextureUsage::TEXTURE_BINDING);
          break;
        }
        case BindingType::Sampler: ok = std::holds_alternative<Sampler>(found->resource); break;
        case BindingType::StorageTexture: {
          auto* v = std::get_if<TextureView>(&found->resource);
          ok = v && *v && (v->texture().usage() & TextureUsage::STORAGE_BINDING);
          break;
        }
      }
    }
    if (!ok) {
      // Reports each bad binding by itself and still makes the group, so one call can report
      // several errors.
      shared_->report({ErrorFilter::Validation, "bind group \"" + label + "\": binding " +
                                                    std::to_string(le.binding) + " missing or of the wrong kind"});
    }
  }
  return std::make_shared<const BindGroupState>(BindGroupState{std::move(label), layout, std::move(entries)});
}

PipelineLayout Device::create_pipeline_layout(std::string label, std::vector<BindGroupLayout> groups,
                                              std::uint32_t immediate_size) const {
  return std::make_shared<const PipelineLayoutState>(
      PipelineLayoutState{std::move(label), std::move(groups), immediate_size});
}

ShaderModule Device::create_shader_module(std::string label, std::string wgsl) const {
  auto state = std::make_shared<ShaderModuleState>();
  state->label = std::move(label);
  // Hashed before the source is moved into the state, after which `wgsl` no longer holds the text.
  state->digest = blake3::to_hex(blake3::hash(wgsl));
  state->source = std::move(wgsl);
  if (shared_->custom_device) {
    state->program = shared_->custom_device->create_shader_module(state->label, state->source, state->digest);
    return state;
  }
  auto compiled = shared_->backend->compile(state->label, state->source, state->digest);
  // The back end returns either a program or the text of its error.
  if (auto* program = std::get_if<std::shared_ptr<const ShaderProgram>>(&compiled)) {
    state->program = *program;
  } else {
    // The module is returned without a program. The pipeline functions test for that and refuse it
    // as an invalid module, so a failed compile can't reach a draw on the stock back end.
    shared_->report({ErrorFilter::Validation, "shader module \"" + state->label + "\": " +
                                                  std::get<std::string>(compiled)});
  }
  return state;
}

RenderPipeline Device::create_render_pipeline(RenderPipelineDescriptor desc) const {
  // The custom device judges the descriptor itself, so none of the checks below apply. It is
  // passed first and moved into the state only afterwards.
  if (shared_->custom_device) {
    auto state = std::make_shared<RenderPipelineState>();
    state->custom = shared_->custom_device->create_render_pipeline(desc);
    state->desc = std::move(desc);
    return state;
  }
  std::string problem;
  // The order matters: the back end's check comes last, so it is given only descriptors with a
  // layout, two compiled modules and one target. The first problem found is the one reported.
  if (!desc.layout) problem = "no layout";
  else if (!desc.vertex_module || !desc.vertex_module->program) problem = "invalid vertex module";
  else if (!desc.fragment_module || !desc.fragment_module->program) problem = "invalid fragment module";
  else if (desc.targets.size() != 1) problem = "exactly one colour target is supported";
  else if (auto e = shared_->backend->check_pipeline(desc)) problem = *e;
  if (!problem.empty()) {
    shared_->report({ErrorFilter::Validation, "render pipeline \"" + desc.label + "\": " + problem});
    // Null is what the failed pipeline looks like to callers; set_pipeline refuses it and marks
    // the list invalid.
    return nullptr;
  }
  return std::make_shared<const RenderPipelineState>(RenderPipelineState{std::move(desc)});
}

ComputePipeline Device::create_compute_pipeline(ComputePipelineDescriptor desc) const {
  if (shared_->custom_device) {
    auto state = std::make_shared<ComputePipelineState>();
    state->custom = shared_->custom_device->create_compute_pipeline(desc);
    state->desc = std::move(desc);
    return state;
  }
  std::string problem;
  // Cheap presence tests run first, so the back end is asked only about a descriptor with a layout
  // and a compiled module.
  if (!desc.layout) problem = "no layout";
  else if (!desc.module || !desc.module->program) problem = "invalid module";
  else if (auto e = shared_->backend->check_compute_pipeline(desc)) problem = *e;
  if (!problem.empty()) {
    shared_->report({ErrorFilter::Validation, "compute pipeline \"" + desc.label + "\": " + problem});
    return nullptr;
  }
  return std::make_shared<const ComputePipelineState>(ComputePipelineState{std::move(desc)});
}

QuerySet Device::create_query_set(std::string label, std::uint32_t count) const {
  // The state is const but its results sit behind a pointer, so they can still be written when
  // queries are resolved or timed. They start as zeros, one 64-bit value per query.
  return std::make_shared<const QuerySetState>(
      QuerySetState{std::move(label), count, std::make_shared<std::vector<std::uint64_t>>(count)});
}

CommandEncoder Device::create_command_encoder(std::string label) const {
  return CommandEncoder(shared_, std::move(label));
}

// ---- queue -----------------------------------------------------------------------------------------

namespace {
// Buffers a command list touches must not be mapped while it runs.
std::optional<std::string> find_mapped(const CommandList& list) {
  // A pending map counts as mapped: the host has already been promised the memory on the next
  // poll. Handles left empty, such as unused vertex slots, pass.
  auto check = [](const Buffer& b) { return b && b.map_state() != MapState::Unmapped; };
  for (const auto& c : list.commands) {
    if (auto* copy = std::get_if<BufferCopy>(&c)) {
      if (check(copy->src) || check(copy->dst)) return "buffer used while mapped";
    } else if (auto* up = std::get_if<BufferToTextureCopy>(&c)) {
      if (check(up->src)) return "buffer \"" + up->src.label() + "\" used while mapped";
    } else if (auto* down = std::get_if<TextureToBufferCopy>(&c)) {
      if (check(down->dst)) return "buffer \"" + down->dst.label() + "\" used while mapped";
    } else if (auto* resolve = std::get_if<QueryResolve>(&c)) {
      if (check(resolve->dst)) return "buffer \"" + resolve->dst.label() + "\" used while mapped";
    } else if (auto* pass = std::get_if<RenderPassCommand>(&c)) {
      // Each draw carries its own copy of the bindings, so a buffer set for one draw and replaced
      // later is still found.
      for (const auto& d : pass->draws) {
        for (const auto& v : d.vertex_buffers) {
          if (check(v.buffer)) return "vertex buffer used while mapped";
        }
        if (check(d.index.buffer)) return "index buffer used while mapped";
      }
    } else if (auto* compute = std::get_if<ComputePassCommand>(&c)) {
      for (const auto& d : compute->dispatches) {
        if (check(d.indirect)) return "indirect buffer used while mapped";
      }
    } else if (auto* clear = std::get_if<BufferClear>(&c)) {
      if (check(clear->buffer)) return "buffer \"" + clear->buffer.label() + "\" used while mapped";
    }
  }
  return std::nullopt;
}
}  // namespace

// Returns a number that later polls can wait on. On the stock back end it counts calls, not lists,
// and goes up even when every buffer in the call was refused.
std::uint64_t Queue::submit(std::vector<CommandBuffer> buffers) const {
  if (device_->custom_queue) {
    // An empty submission is still passed on, so the custom queue can do what it does on a submit
    // and give an index.
    if (buffers.empty()) return device_->custom_queue->submit();
    std::vector<std::unique_ptr<CommandList>> lists;
    for (auto& cb : buffers) {
      auto list = cb.take();
      if (!list) {
        device_->report({ErrorFilter::Validation, "submit: command buffer already used"});
      } else if (list->error) {
        // An invalid list is dropped here, and its destructor fails any maps it carried; the valid
        // ones still go to the queue together.
        device_->report({ErrorFilter::Validation, "submit: invalid command buffer \"" + list->label + "\""});
      } else {
        lists.push_back(std::move(list));
      }
    }
    // No index means the queue didn't take the lists, which is passed on as a refusal, with 0
    // returned.
    if (auto index = device_->custom_queue->submit(lists)) return *index;
    device_->custom_device->refuse("command buffers");
    return 0;
  }
  // Lists are checked and run one by one, so a refused one is skipped while those before and after
  // it still run.
  for (auto& cb : buffers) {
    auto list = cb.take();
    if (!list) {
      device_->report({ErrorFilter::Validation, "submit: command buffer already used"});
      continue;
    }
    if (list->error) {
      device_->report({ErrorFilter::Validation, "submit: invalid command buffer \"" + list->label + "\""});
      continue;  // the list's destructor fails its maps
    }
    // Checked just before each list runs, not once for the whole call: maps requested by an
    // earlier list in this call have made their buffers pending by now, and a later list that uses
    // them is refused.
    if (auto e = find_mapped(*list)) {
      device_->report({ErrorFilter::Validation, "submit: " + *e});
      continue;
    }
    if (auto e = device_->backend->check_list(*list)) {
      device_->report({ErrorFilter::Validation, "submit: " + *e});
      continue;
    }
    {
      // Lets one list run at a time on this device, however many threads submit.
      std::lock_guard lock(device_->submit_mutex);
      device_->backend->execute(*list);
    }
    // The work is complete once execute returns; maps complete on the next poll.
    auto maps = std::move(list->maps);
    // The destructor calls each callback left in the list with Failed. The maps must be gone from
    // it, or callbacks taken over here could be called twice.
    list->maps.clear();
    for (auto& m : maps) {
      Buffer buffer = m.buffer;
      std::uint32_t needed = m.mode == MapMode::Read ? BufferUsage::MAP_READ : BufferUsage::MAP_WRITE;
      // Judged after the list has run, with the same rules as map_async. Two maps of one buffer in
      // a list therefore make the second fail, because the first has left it pending.
      bool ok = buffer && buffer.map_state() == MapState::Unmapped && (buffer.usage() & needed);
      if (ok) buffer.state().map = MapState::Pending;
      device_->defer(
          [buffer, ok, callback = std::move(m.callback)] {
            // The buffer may have been unmapped between submit and the poll, in which case the map
            // is cancelled and reported as Failed.
            bool mapped = ok && buffer.map_state() == MapState::Pending;
            if (mapped) buffer.state().map = MapState::Mapped;
            if (callback) callback(mapped ? MapStatus::Success : MapStatus::Failed);
          },
          m.delivery);
    }
  }
  // The stock back end finishes each submission inside this call.
  return ++device_->submissions;
}

std::uint64_t Queue::submit(CommandBuffer buffer) const {
  std::vector<CommandBuffer> one;
  // Added with push_back because a braced list would have to copy its element instead of moving
  // it.
  one.push_back(std::move(buffer));
  return submit(std::move(one));
}

void Queue::on_submitted_work_done(std::function<void()> done, Delivery delivery) const {
  if (device_->custom_queue) return device_->custom_queue->on_submitted_work_done(std::move(done));
  // Stock work is finished by the time submit returns, so the callback has nothing to wait for and
  // is simply due on the next poll.
  device_->defer(std::move(done), delivery);
}

void Queue::write_texture(const Texture& texture, std::span<const std::uint8_t> bytes) const {
  if (!texture) {
    device_->report({ErrorFilter::Validation, "write_texture: no texture"});
    return;
  }
  TextureState& t = texture.state();
  const auto texel = block_copy_size(t.format);
  // The bytes must be exactly the whole texture, rows tightly packed: 64 x 32 texels of Rgba8Unorm
  // take 8192. External textures are refused because their memory belongs to their owner.
  if (!texel || t.external || !(t.usage & TextureUsage::COPY_DST) ||
      bytes.size() != std::size_t(t.width) * t.height * *texel) {
    device_->report({ErrorFilter::Validation, "write_texture: invalid write"});
    return;
  }
  // Comes after the checks, so a custom queue is given only writes of the right size to a texture
  // with COPY_DST.
  if (device_->custom_queue) return device_->custom_queue->write_texture(texture, bytes);
  // Written at once, not queued. Lists submitted earlier have already run and so have used the old
  // texels.
  std::memcpy(t.bytes.data(), bytes.data(), bytes.size());
  t.tile_marks.clear();  // its texels changed behind the marks' back
  ++t.version;
}

void Queue::write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> bytes) const {
  // Handed over before any check, unlike write_texture, so the custom queue has to judge the range
  // and usage itself.
  if (device_->custom_queue) return device_->custom_queue->write_buffer(buffer, offset, bytes);
  if (!buffer || offset % 4 || bytes.size() % 4 || offset + bytes.size() > buffer.size() ||
      !(buffer.usage() & BufferUsage::COPY_DST) || buffer.map_state() != MapState::Unmapped) {
    device_->report({ErrorFilter::Validation, "write_buffer: invalid write"});
    return;
  }
  // Skipped for an empty write, where either pointer could be null, which memcpy doesn't allow
  // even for zero bytes.
  if (!bytes.empty()) std::memcpy(buffer.state().bytes.data() + offset, bytes.data(), bytes.size());
}

std::size_t Device::poll() const {
  // The custom device's own result is dropped: this form returns only how many callbacks from the
  // shared deferred list ran.
  if (shared_->custom_device) (void)shared_->custom_device->poll(PollType{true, std::nullopt, std::nullopt});
  return shared_->run_deferred();
}

PollResult Device::poll(const PollType& type) const {
  if (shared_->custom_device) return shared_->custom_device->poll(type);
  // Work on the stock back end is complete when its submit returns: a wait finds it done.
  const std::uint64_t last = shared_->submissions;
  // Without a given submission, the wait is for the latest one.
  const std::uint64_t target = type.submission.value_or(last);
  // A number that was never handed out would never complete, so it is an error: after 5
  // submissions, waiting for 7 fails with both numbers in the error, and no callbacks are run.
  if (type.wait && target > last) {
    return std::unexpected(PollError{PollError::Kind::WrongSubmissionIndex, target, last});
  }
  bool left = false;
  shared_->run_deferred(type.any_thread_only, &left);
  // Reached when waiting for an older submission, such as 3 after 5 have been made. Waiting for
  // the latest one instead tells whether callbacks are left, since that says the queue is empty as
  // well.
  if (type.wait && target != last) return PollStatus::WaitSucceeded;
  // Callbacks the ones just run deferred are due on the next poll.
  return left ? PollStatus::Poll : PollStatus::QueueEmpty;
}

// ---- adapter and instance ---------------------------------------------------------------------

Device Adapter::request_device() const {
  if (custom_) {
    // Asks for all that the adapter offers. This form has no way to return the reason for a
    // failure, so the caller gets an empty device.
    auto made = request_device(custom_->features(), custom_->limits());
    if (auto* device = std::get_if<Device>(&made)) return *device;
    return {};
  }
  auto shared = std::make_shared<DeviceShared>();
  shared->backend = backend_;
  shared->features = backend_->features();
  return Device(std::move(shared));
}

std::variant<Device, std::string> Adapter::request_device(std::uint32_t features, const Limits& limits) const {
  if (custom_) {
    auto made = custom_->request_device(features, limits);
    if (auto* text = std::get_if<std::string>(&made)) return *text;
    auto& parts = std::get<CustomAdapter::Made>(made);
    auto shared = std::make_shared<DeviceShared>();
    shared->features = features;
    shared->custom_device = std::move(parts.device);
    shared->custom_queue = std::move(parts.queue);
    shared->custom_info = custom_->info();
    shared->custom_limits = limits;
    // Called once the shared state is complete, so the custom device finds its queue, features,
    // info and limits in place when it is handed the state.
    shared->custom_device->attached(shared);
    return Device(std::move(shared));
  }
  if (auto failure = backend_->device_failure()) return *failure;
  // Any bit left after masking out the adapter's features is one it lacks: asking for 101 in
  // binary where the adapter has 001 leaves 100.
  if (features & ~backend_->features()) return std::string("requested features the adapter lacks");
  const Limits have = backend_->limits();
  auto above = [](auto want, auto offered) { return want > offered; };
  // Maxima may be at or below the adapter's. The alignment in the last line goes the other way,
  // since a smaller one asks for more: where the adapter needs 256, asking for 64 is refused and
  // 512 is accepted.
  if (above(limits.max_texture_dimension_2d, have.max_texture_dimension_2d) ||
      above(limits.max_buffer_size, have.max_buffer_size) ||
      above(limits.max_inter_stage_shader_variables, have.max_inter_stage_shader_variables) ||
      above(limits.max_color_attachments, have.max_color_attachments) ||
      above(limits.max_compute_workgroup_storage_size, have.max_compute_workgroup_storage_size) ||
      above(limits.max_storage_buffers_per_shader_stage, have.max_storage_buffers_per_shader_stage) ||
      above(limits.max_uniform_buffer_binding_size, have.max_uniform_buffer_binding_size) ||
      above(limits.max_buffers_per_shader_stage, have.max_buffers_per_shader_stage) ||
      above(limits.max_immediate_size, have.max_immediate_size) ||
      limits.min_uniform_buffer_offset_alignment < have.min_uniform_buffer_offset_alignment) {
    return std::string("requested limits beyond the adapter's");
  }
  Device device = request_device();
  // The simple form grants all of the back end's features; narrowing them to those requested makes
  // set_immediates fail on a device that didn't ask for IMMEDIATES.
  device.shared()->features = features;
  return device;
}

Instance::Instance() : backends_{cpu::make_backend()} {}

Instance::Instance(std::vector<std::shared_ptr<Backend>> backends) : backends_(std::move(backends)) {}

std::vector<Adapter> Instance::enumerate_adapters() const {
  std::vector<Adapter> out;
  // Custom adapters replace the stock ones: when a custom instance is set, `backends_` isn't
  // looked at.
  if (custom_) {
    for (auto& adapter : custom_->enumerate_adapters()) out.emplace_back(std::move(adapter));
    return out;
  }
  for (const auto& b : backends_) out.emplace_back(b);
  return out;
}

std::optional<Adapter> Instance::request_adapter(PowerPreference preference) const {
  if (custom_) {
    auto adapter = custom_->request_adapter(preference);
    if (!adapter) return std::nullopt;
    return Adapter(std::move(adapter));
  }
  if (backends_.empty()) return std::nullopt;
  // Low power takes the first integrated adapter. If there is none, or for another preference, the
  // first in the list is used, so the order of the back ends matters.
  if (preference == PowerPreference::LowPower) {
    for (const auto& b : backends_) {
      if (b->info().integrated) return Adapter(b);
    }
  }
  return Adapter(backends_.front());
}

}  // namespace gpu
