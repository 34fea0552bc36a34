/*
 * Gives a window or headless drawing its instance, adapter, device and queue. For a window,
 * for_surface first tries the prewarmed GPU and otherwise makes a surface and hands it to try_for.
 * That picks an adapter, asks device_on for a device, and walks the instance's other adapters if
 * none can be made. The instances are made on first use and shared, guarded by two mutexes.
 * GPU_INIT is not recursive, so an instance has to be fetched before try_for is entered, not from
 * inside it.
 */
#include "vorn/src/render/renderer/gpu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "vorn-staging/src/lib/staging.h"
#include "vorn/src/services/frame_timing/gpu_events.h"
#include "vorn/src/services/gpu_backend/backend.h"
#include "vorn/src/services/own_gpu/device.h"
#include "vorn/src/services/own_gpu/resource.h"
#include "vorn/src/services/gpu_backend/pick.h"
#include "vorn/src/services/vulkan_gpu/backend.h"
#include "vorn/src/render/renderer/prewarm.h"
#include "vorn/src/render/renderer/renderer.h"
#include "vorn/src/render/renderer/translucency.h"

namespace vorn::render {

std::mutex GPU_INIT;

namespace {
std::mutex made_mutex;
std::optional<gpu::Instance> made;

// Inter-stage variables, colour attachments and workgroup storage below these make an adapter "low".
bool low(const gpu::Limits& l) {
  // One limit below its bound is enough, and a value equal to the bound passes. An adapter with 15
  // variables is low even if it offers 8 attachments and 16384 bytes.
  return l.max_inter_stage_shader_variables < 16 || l.max_color_attachments < 8 ||
         l.max_compute_workgroup_storage_size < 16384;
}
}  // namespace

std::optional<Gpu> Gpu::headless() {
  // The stock back end draws each headless GPU on an instance of its own, as it always has.
  auto g = try_for(gpu::backend::current() || gpu::backend::vulkan(false) ? instance_for(0) : gpu::Instance(), nullptr, 0,
                   false);
  // The error text is dropped here, so a headless caller learns only that there is no GPU.
  if (!g) return std::nullopt;
  return std::move(*g);
}

gpu::Instance Gpu::stock_instance() {
  // GPU_INIT is taken before made_mutex here and in instance_for. Keep that order, or two threads
  // could each hold the lock the other waits for.
  std::lock_guard init(GPU_INIT);
  std::lock_guard lock(made_mutex);
  if (!made) made.emplace();
  return *made;
}

namespace {
std::optional<gpu::Instance> own_made, vulkan_made;
}  // namespace

gpu::Instance Gpu::instance_for(std::uint32_t features, bool window) {
  if (gpu::backend::vulkan(window)) {
    std::lock_guard init(GPU_INIT);
    std::lock_guard lock(made_mutex);
    if (!vulkan_made) vulkan_made.emplace(std::make_shared<gpu::vulkan::VulkanInstance>());
    return *vulkan_made;
  }
  // This return comes before the locks below because stock_instance takes the same two mutexes and
  // would deadlock if they were already held.
  if (gpu::backend::stock_for(features) || !gpu::backend::current()) return stock_instance();
  // The own back end's buffers live in shared memory: the uploader writes them directly.
  vorn_staging::set_direct(gpu::metal::write_in_place);
  std::lock_guard init(GPU_INIT);
  std::lock_guard lock(made_mutex);
  if (!own_made) own_made.emplace(std::make_shared<gpu::metal::MetalInstance>());
  return *own_made;
}

gpu::Limits required_limits(const gpu::Limits& adapter, bool immediates) {
  // The class is decided once for the whole set, so an adapter that misses one bound gets the
  // lower value of every two-valued limit. With 8 attachments but 15 variables, it is still asked
  // for only 4 attachments.
  const bool is_low = low(adapter);
  gpu::Limits l;
  l.max_texture_dimension_2d = adapter.max_texture_dimension_2d;
  l.min_uniform_buffer_offset_alignment = adapter.min_uniform_buffer_offset_alignment;
  // 1 << 28 is 268435456 bytes, or 256 MiB, whatever the adapter offers.
  l.max_buffer_size = std::uint64_t(1) << 28;
  l.max_inter_stage_shader_variables = is_low ? 15 : 16;
  l.max_color_attachments = is_low ? 4 : 8;
  l.max_compute_workgroup_storage_size = is_low ? 16352 : 16384;
  l.max_storage_buffers_per_shader_stage = is_low ? 4 : 8;
  l.max_uniform_buffer_binding_size = is_low ? 16384 : 65536;
  l.max_buffers_per_shader_stage = is_low ? 24 : 28;
  l.max_immediate_size = immediates ? adapter.max_immediate_size : 0;
  return l;
}

std::expected<std::pair<gpu::Device, gpu::Queue>, std::string> Gpu::device_on(const gpu::Adapter& adapter,
                                                                             std::uint32_t features) {
  std::uint32_t wanted = features | gpu::Feature::PASSTHROUGH_SHADERS | gpu::Feature::TIMESTAMP_QUERY;
  if (adapter.info().kind == gpu::BackendKind::Metal) wanted |= gpu::Feature::IMMEDIATES;
  wanted &= adapter.features();  // what the adapter lacks is dropped, never an error
  // Immediates are tested after the mask, so max_immediate_size is nonzero only when the adapter
  // has the feature and it is being requested.
  auto got = adapter.request_device(wanted, required_limits(adapter.limits(), wanted & gpu::Feature::IMMEDIATES));
  if (auto* text = std::get_if<std::string>(&got)) return std::unexpected(*text);
  auto device = std::get<gpu::Device>(got);
  return std::pair{device, device.queue()};
}

std::expected<Gpu, std::string> Gpu::try_for(gpu::Instance instance, const gpu::Surface* surface,
                                             std::uint32_t features, bool translucent) {
  // Held until return, so adapter choice, device creation and the whole fallback loop run as one
  // step against the prewarm thread.
  std::lock_guard init(GPU_INIT);
  auto picked = gpu::pick::pick(instance, surface);
  if (!picked) return std::unexpected(picked.error());
  gpu::Adapter adapter = picked->adapter;
  // A translucent window whose adapter shows no see-through mode looks for one that does,
  // unless the user chose the adapter.
  if (surface && translucent && picked->reason == gpu::pick::Reason::LowestPower &&
      !translucency::mode(*surface, adapter)) {
    std::vector<gpu::Adapter> survivors;
    for (const auto& candidate : instance.enumerate_adapters()) {
      if (translucency::prefer_keeps(candidate, adapter, *surface)) survivors.push_back(candidate);
    }
    // The sort is stable, so candidates of equal rank keep the order in which the instance lists
    // them.
    std::stable_sort(survivors.begin(), survivors.end(), [](const auto& a, const auto& b) {
      return translucency::prefer_order(a) < translucency::prefer_order(b);
    });
    // With no survivor the first pick stays, and the window goes on with an adapter that shows no
    // see-through mode.
    if (!survivors.empty()) adapter = survivors.front();
  }
  auto made_device = device_on(adapter, features);
  if (made_device) return Gpu{std::move(instance), adapter, made_device->first, made_device->second};

  const auto failed = adapter.info();
  for (const auto& other : instance.enumerate_adapters()) {
    const auto info = other.info();
    // The adapter that just failed is recognised by name and back end together, so the same card
    // under another back end still gets its turn.
    if (info.name == failed.name && info.backend == failed.backend) continue;
    // A replacement has to meet the window's needs: it must present to the surface and, for a
    // translucent window, offer a see-through mode.
    if (surface && !surface->presentable_by(other)) continue;
    if (surface && translucent && !translucency::mode(*surface, other)) continue;
    auto next = device_on(other, features);
    if (!next) continue;
    std::fprintf(stderr, "vorn: %s (%s) made no device (%s); using %s\n", failed.name.c_str(), failed.backend.c_str(),
                 made_device.error().c_str(), info.name.c_str());
    return Gpu{std::move(instance), other, next->first, next->second};
  }
  // The caller gets the first adapter's error. Errors from the fallback attempts are not reported.
  return std::unexpected(made_device.error());
}

namespace {
// VORN_GPU_LOG set to anything but "0" names the back end and device a surface draws with.
void log_surface_device(const Gpu& g) {
  const char* v = std::getenv("VORN_GPU_LOG");
  if (!v || std::string_view(v) == "0") return;
  std::fprintf(stderr, "vorn: a surface draws with %s\n", gpu::backend::describe(g.device).c_str());
}
}  // namespace

std::expected<std::tuple<Gpu, gpu::Surface, std::unique_ptr<Renderer>>, std::string> Gpu::for_surface(
    std::uint32_t features, bool translucent, const SurfaceFactory& make_surface) {
  std::optional<gpu::Instance> instance;
  if (auto warm = prewarm::take()) {
    // Features the adapter lacks are left out of the test, since a new device on it could not have
    // them either. If 0b110 is asked for and the adapter has 0b010, the warm device needs only
    // 0b010.
    const std::uint32_t possible = features & warm->gpu.adapter.features();
    if ((warm->gpu.device.features() & possible) == possible) {
      auto surface = make_surface(warm->gpu.instance);
      if (!surface) return std::unexpected(surface.error());
      if (translucency::serves(warm->gpu, *surface, features, translucent)) {
        log_surface_device(warm->gpu);
        return std::tuple{std::move(warm->gpu), std::move(*surface), std::move(warm->renderer)};
      }
      // The surface was made on this instance, so both are kept for the new device. The instance
      // is copied out before the reset releases the rest of the prewarmed set.
      instance = warm->gpu.instance;
      warm.reset();
      frame_timing::gpu_events::starting();
      auto g = try_for(*instance, &*surface, features, translucent);
      if (!g) return std::unexpected(g.error());
      log_surface_device(*g);
      // The null renderer tells the caller that nothing prewarmed came along and that it has to
      // make its own.
      return std::tuple{std::move(*g), std::move(*surface), std::unique_ptr<Renderer>()};
    }
    instance = warm->gpu.instance;  // the same instance serves a new device
  }
  // Still empty only when there was no prewarmed GPU. Passing true asks for the back end meant for
  // windows.
  if (!instance) instance = instance_for(features, true);
  auto surface = make_surface(*instance);
  if (!surface) return std::unexpected(surface.error());
  frame_timing::gpu_events::starting();
  auto g = try_for(*instance, &*surface, features, translucent);
  if (!g) return std::unexpected(g.error());
  log_surface_device(*g);
  return std::tuple{std::move(*g), std::move(*surface), std::unique_ptr<Renderer>()};
}

}  // namespace vorn::render
