#pragma once
// The GPU a renderer draws with: instance, adapter, device and queue; which adapter and device a
// window gets, with the fallback when a device cannot be made.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "sys/gpu/gpu.h"

namespace vorn::render {

class Renderer;

// Serialises adapter choice and device creation between the main and the prewarm thread.
extern std::mutex GPU_INIT;

struct Gpu {
  gpu::Instance instance;
  gpu::Adapter adapter;
  gpu::Device device;
  gpu::Queue queue;

  // A GPU for drawing without a window, on the first adapter the instance offers.
  static std::optional<Gpu> headless();

  // The shared stock instance, made once.
  static gpu::Instance stock_instance();
  // The instance a device with these features is made on, for a window or for drawing without
  // one (gpu_backend/backend.h says which back end either takes).
  static gpu::Instance instance_for(std::uint32_t features, bool window = false);

  // The adapter and device for a window (a surface, translucent or not) or for none.
  static std::expected<Gpu, std::string> try_for(gpu::Instance instance, const gpu::Surface* surface,
                                                 std::uint32_t features, bool translucent);
  static std::expected<Gpu, std::string> try_with_features(gpu::Instance instance, const gpu::Surface* surface,
                                                           std::uint32_t features) {
    return try_for(std::move(instance), surface, features, false);
  }
  static std::expected<std::pair<gpu::Device, gpu::Queue>, std::string> device_on(const gpu::Adapter& adapter,
                                                                                 std::uint32_t features);

  // The GPU objects of a new window: the prewarmed ones when they can serve it (with their
  // renderer), else new ones. `make_surface` makes the window's surface on an instance.
  using SurfaceFactory = std::function<std::expected<gpu::Surface, std::string>(const gpu::Instance&)>;
  static std::expected<std::tuple<Gpu, gpu::Surface, std::unique_ptr<Renderer>>, std::string> for_surface(
      std::uint32_t features, bool translucent, const SurfaceFactory& make_surface);
};

// The limits a device is asked for on an adapter offering `adapter`: the adapter's own where it
// decides, fixed values elsewhere, lower ones on a "low" adapter.
gpu::Limits required_limits(const gpu::Limits& adapter, bool immediates);

}  // namespace vorn::render
