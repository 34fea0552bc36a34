/*
 * Presents Metal devices as adapters and turns a granted request into a device and a queue. Both
 * hold the same Shared record, so uploads, submissions and completion tracking meet in one
 * submission state. The device's creation calls mostly forward to the handles, shader and swap
 * chain code with that record. The record picks its shading-language version once, from the
 * operating system's version, and teardown drains submitted work before the conversion caches are
 * emptied.
 */
#include "vorn/src/services/own_gpu/device.h"

#include <cctype>
#include <charconv>

#include "base/src/fatal.h"
#include "sys/blake3/blake3.h"
#include "vorn/src/services/own_gpu/builtin.h"
#include "vorn/src/services/own_gpu/encode.h"
#include "vorn/src/services/own_gpu/handles.h"
#include "vorn/src/services/own_gpu/refusal.h"
#include "vorn/src/services/own_gpu/resource.h"
#include "vorn/src/services/own_gpu/swap_chain.h"
#include "vorn/src/services/own_gpu/shader.h"

namespace vorn::gpu::metal {

// Reads the major number before the first dot and maps it to a language version. The third value
// packs the version as major in the high 16 bits and minor in the low ones: "15.4" gives major 15,
// hence 3.2 and 0x30002. A text that is absent or does not parse takes the 3.0 fallback.
MslVersion msl_for_os(const std::optional<std::string>& os_version) {
  std::uint32_t major = 0;
  bool parsed = false;
  if (os_version) {
    std::string_view text = *os_version;
    // Without a dot, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find('.'));
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    // from_chars does not accept a leading plus sign, so it is dropped here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), major);
    // The number must fill the whole piece, so "15beta" is rejected, and a value too large for 32
    // bits fails through ec.
    parsed = !text.empty() && ec == std::errc() && end == text.data() + text.size();
  }
  if (parsed && major >= 26) return {4, 0, 0x40000};
  if (parsed && major == 15) return {3, 2, 0x30002};
  if (parsed && major == 14) return {3, 1, 0x30001};
  return {3, 0, 0x30000};
}

::gpu::AdapterInfo info(const ::metal::Device& device) {
  ::gpu::AdapterInfo i;
  i.name = device.name();
  i.backend = "metal";
  i.kind = ::gpu::BackendKind::Metal;
  i.integrated = device.has_unified_memory();
  i.device_type = device.has_unified_memory() ? ::gpu::DeviceType::IntegratedGpu : ::gpu::DeviceType::DiscreteGpu;
  i.driver = "vorn metal";
  return i;
}

::gpu::Limits adapter_limits() {
  ::gpu::Limits l;
  l.max_texture_dimension_2d = 16384;
  l.min_uniform_buffer_offset_alignment = 256;
  // The cast comes before the shift so that it is done in 64 bits; the result is 1 GiB.
  l.max_buffer_size = std::uint64_t(1) << 30;
  l.max_inter_stage_shader_variables = 16;
  l.max_color_attachments = 8;
  l.max_compute_workgroup_storage_size = 16384;
  l.max_storage_buffers_per_shader_stage = 8;
  l.max_uniform_buffer_binding_size = 65536;
  l.max_buffers_per_shader_stage = 28;
  l.max_immediate_size = 4096;
  return l;
}

::gpu::AdapterInfo MetalAdapter::info() const { return metal::info(*device); }

std::uint32_t MetalAdapter::features() const {
  std::uint32_t f = ::gpu::Feature::IMMEDIATES;
  // Timestamps depend on the device being able to sample counters at the edges of a pass, so this
  // bit varies by device.
  if (device->supports_counter_sampling_at_stage_boundary()) f |= ::gpu::Feature::TIMESTAMP_QUERY;
  return f;
}

::gpu::Limits MetalAdapter::limits() const { return adapter_limits(); }

std::variant<::gpu::CustomAdapter::Made, std::string> MetalAdapter::request_device(std::uint32_t wanted,
                                                                                   const ::gpu::Limits& l) {
  // Masking with the complement leaves just the bits the adapter does not offer; one such bit
  // fails the request.
  if (wanted & ~features()) return std::string("requested features the adapter lacks");
  const ::gpu::Limits have = adapter_limits();
  // For the maximums a larger request is the stronger one. Alignment runs the other way: asking
  // for 128 when the adapter needs 256 must fail, while 512 passes. A limit added to
  // adapter_limits needs its own comparison here to be enforced.
  if (l.max_texture_dimension_2d > have.max_texture_dimension_2d || l.max_buffer_size > have.max_buffer_size ||
      l.max_inter_stage_shader_variables > have.max_inter_stage_shader_variables ||
      l.max_color_attachments > have.max_color_attachments ||
      l.max_compute_workgroup_storage_size > have.max_compute_workgroup_storage_size ||
      l.max_storage_buffers_per_shader_stage > have.max_storage_buffers_per_shader_stage ||
      l.max_uniform_buffer_binding_size > have.max_uniform_buffer_binding_size ||
      l.max_buffers_per_shader_stage > have.max_buffers_per_shader_stage ||
      l.max_immediate_size > have.max_immediate_size ||
      l.min_uniform_buffer_offset_alignment < have.min_uniform_buffer_offset_alignment) {
    return std::string("requested limits beyond the adapter's");
  }
  // One record goes to both objects; two records would give the device and the queue separate
  // command queues and stamps.
  auto shared = device::make_shared_record(device);
  return Made{std::make_shared<device::MetalDevice>(shared, wanted, l), std::make_shared<submit::MetalQueue>(shared)};
}

namespace {
std::vector<std::shared_ptr<::metal::Device>> all_devices() {
  auto devices = ::metal::copy_all_devices();
  // Stopping here is what lets request_adapter call front() without a check.
  if (devices.empty()) vorn::fatal("Vorn's Metal backend needs a Metal device");
  return devices;
}
}  // namespace

std::vector<std::shared_ptr<::gpu::CustomAdapter>> MetalInstance::enumerate_adapters() {
  std::vector<std::shared_ptr<::gpu::CustomAdapter>> out;
  for (auto& d : all_devices()) out.push_back(std::make_shared<MetalAdapter>(d));
  return out;
}

std::shared_ptr<::gpu::CustomAdapter> MetalInstance::request_adapter(::gpu::PowerPreference preference) {
  const auto devices = all_devices();
  // Unified memory stands for the low-power choice. On a machine with one device the fallback
  // below returns it whatever the preference.
  const bool want_unified = preference != ::gpu::PowerPreference::HighPerformance;
  for (const auto& d : devices) {
    if (d->has_unified_memory() == want_unified) return std::make_shared<MetalAdapter>(d);
  }
  return std::make_shared<MetalAdapter>(devices.front());
}

namespace device {

std::shared_ptr<Shared> make_shared_record(std::shared_ptr<::metal::Device> d) {
  return std::make_shared<Shared>(std::move(d), msl_for_os(::metal::os_product_version()));
}

namespace {
std::shared_ptr<::metal::CommandQueue> new_queue(::metal::Device& d) {
  auto q = d.new_command_queue();
  if (!q) vorn::fatal("a Metal command queue");
  return q;
}
std::shared_ptr<::metal::SharedEvent> new_event(::metal::Device& d) {
  auto e = d.new_shared_event();
  if (!e) vorn::fatal("a Metal shared event");
  return e;
}
}  // namespace

// Members are initialized in declaration order, and device is declared before queue and event.
// Their initializers read the member because the parameter d has already been moved from.
Shared::Shared(std::shared_ptr<::metal::Device> d, MslVersion version)
    : device(std::move(d)), queue(new_queue(*device)), event(new_event(*device)), msl(version) {}

std::shared_ptr<::gpu::CustomBuffer> MetalDevice::create_buffer(const ::gpu::BufferDescriptor& desc) {
  return std::make_shared<resource::MetalBuffer>(shared, desc.size);
}

MetalDevice::~MetalDevice() {
  // Finished work is retired just when the wait succeeded; after a timeout the GPU may still be
  // using the kept resources.
  if (shared->finish_all()) shared->retire();
  // The queue holds the record too, so it can outlive this device. Emptying the caches here
  // releases the converted groups and counter buffers without waiting for the record to go. Both
  // maps are guarded by this one mutex.
  std::lock_guard lock(shared->groups_mutex);
  shared->converted_groups.clear();
  shared->converted_query_sets.clear();
}

// The qualified name is needed, since an unqualified call would find this method again.
void MetalDevice::refuse(std::string_view operation) { metal::refuse(operation); }

// The last argument goes unused: the library lookup hashes the source itself, so the key matches
// the text that would be compiled.
std::shared_ptr<const ::gpu::ShaderProgram> MetalDevice::create_shader_module(const std::string& label,
                                                                           const std::string& source,
                                                                           const std::string&) {
  std::array<bool, 6> checks;
  // The array starts uninitialized, so this fill is what gives the checks their values.
  checks.fill(true);
  // A source the embedded library knows is parsed only if one of its stages misses the table.
  return shader::create_wgsl(label, source, checks, builtin::known(blake3::hash(source)));
}

std::vector<std::shared_ptr<::gpu::CustomObject>> MetalDevice::create_texture(const ::gpu::TextureDescriptor& desc) {
  return handles::create_texture(*shared, desc);
}

std::shared_ptr<const ::gpu::CustomObject> MetalDevice::create_render_pipeline(
    const ::gpu::RenderPipelineDescriptor& desc) {
  return handles::create_render_pipeline(*shared, desc);
}

std::shared_ptr<const ::gpu::CustomObject> MetalDevice::create_compute_pipeline(
    const ::gpu::ComputePipelineDescriptor& desc) {
  return handles::create_compute_pipeline(*shared, desc);
}

// The descriptor is ignored, so cache data passed in by the caller has no effect.
std::shared_ptr<::gpu::CustomPipelineCache> MetalDevice::create_pipeline_cache(const ::gpu::PipelineCacheDescriptor&) {
  return std::make_shared<encode::Inert>();
}

std::shared_ptr<::gpu::CustomObject> MetalDevice::create_external_texture(const ::gpu::TextureDescriptor& desc,
                                                                        const std::uint8_t* texels,
                                                                        std::shared_ptr<const void> owner) {
  // The owner is passed along with the texels because the texture reads that memory in place and
  // needs it to stay alive.
  return handles::create_external_texture(*shared, desc, texels, std::move(owner));
}

std::variant<std::shared_ptr<::gpu::CustomSwapChain>, std::string> MetalDevice::create_swap_chain(
    const ::gpu::SurfaceConfiguration& config, Shown shown) {
  return swap_chain::create(config, std::move(shown));
}

}  // namespace device

namespace submit {
std::optional<std::uint64_t> MetalQueue::submit(std::vector<std::unique_ptr<::gpu::CommandList>>& lists) {
  return handles::submit(shared, lists);
}
void MetalQueue::write_texture(const ::gpu::Texture& texture, std::span<const std::uint8_t> bytes) {
  handles::write_texture(*shared, texture, bytes);
}
}  // namespace submit
}  // namespace vorn::gpu::metal
