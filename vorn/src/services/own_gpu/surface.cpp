/*
 * Sets up a Metal layer for a device and takes one drawable from it per frame. configure stores
 * the device's shared state, which get_current_texture needs for pacing and copies into the
 * output. That output then goes to present, which shows the drawable, or to discard, which only
 * lets the frame's held commands run. An output taken before configure has no shared state, and
 * both functions ignore it.
 */
#include "vorn/src/services/own_gpu/surface.h"

#include <utility>

#include "base/src/fatal.h"
#include "vorn/src/services/own_gpu/format.h"

namespace vorn::gpu::metal::surface {

std::string_view color_space_name(ColorSpace space) {
  switch (space) {
    case ColorSpace::Auto: return "automatic";
    case ColorSpace::Srgb: return "sRGB";
    case ColorSpace::ExtendedLinearSrgb: return "extended linear sRGB";
    case ColorSpace::DisplayP3: return "Display P3";
    case ColorSpace::Bt2100Pq: return "BT.2100 PQ";
    case ColorSpace::Bt2100Hlg: return "BT.2100 HLG";
  }
  return "?";
}

// swap_chain::create tests a configuration's format against this list before it builds a chain.
Capabilities capabilities() {
  using namespace ::gpu;
  return {{"bgra8unorm", "bgra8unorm-srgb", "rgba16float", "rgb10a2unorm"},
          {PresentMode::Fifo, PresentMode::Immediate},
          {CompositeAlphaMode::Opaque, CompositeAlphaMode::PostMultiplied},
          TextureUsage::COPY_SRC | TextureUsage::COPY_DST | TextureUsage::TEXTURE_BINDING | TextureUsage::RENDER_ATTACHMENT};
}

std::shared_ptr<MetalSurface> create(std::shared_ptr<::metal::Layer> layer) {
  if (!layer) vorn::fatal("a CALayer");
  return std::make_shared<MetalSurface>(std::move(layer));
}

void MetalSurface::configure(const ::gpu::Device& device, const ::gpu::SurfaceConfiguration& config, ColorSpace space) {
  auto* own = dynamic_cast<device::MetalDevice*>(device.custom());
  if (!own) vorn::fatal("a Metal device");
  if (space != ColorSpace::Auto && space != ColorSpace::Srgb) {
    vorn::fatal("VORN_GPU_BACKEND=metal: surface color space " + std::string(color_space_name(space)));
  }
  const std::uint32_t pixel_format = resource::pixel_format(config.format);
  {
    // The lock covers only the pair that get_current_texture reads; the layer's own settings are
    // written outside it.
    std::lock_guard lock(mutex_);
    configured_ = Configured{own->shared, config.format};
  }
  auto& l = *layer;
  l.device = own->shared->device;
  l.pixel_format = pixel_format;
  l.bytes_per_texel = resource::find_format(resource::webgpu_name(config.format))->block_bytes;
  // True only if rendering is the sole usage. Adding COPY_SRC, for example, makes it false, since
  // the texture must then be readable too.
  l.framebuffer_only = config.usage == ::gpu::TextureUsage::RENDER_ATTACHMENT;
  // Any other alpha mode leaves the layer's opacity as it was.
  if (config.alpha_mode == ::gpu::CompositeAlphaMode::Opaque) l.opaque = true;
  if (config.alpha_mode == ::gpu::CompositeAlphaMode::PostMultiplied) l.opaque = false;
  l.colorspace_set = false;
  // A latency of 0 or 1 gives 2 drawables and anything higher gives 3, the two counts a Metal
  // layer accepts.
  l.maximum_drawable_count = config.desired_maximum_frame_latency <= 1 ? 2 : 3;
  l.drawable_width = config.width;
  l.drawable_height = config.height;
  l.allows_next_drawable_timeout = false;
  // Every mode except Immediate waits for the display.
  l.display_sync_enabled = config.present_mode != ::gpu::PresentMode::Immediate;
}

// Null if no layer up to the root has a delegate, or if the first delegate found has no window.
std::shared_ptr<::metal::Window> hosting_window(const ::metal::Layer& layer) {
  for (const ::metal::Layer* at = &layer; at;) {
    if (at->delegate) return at->delegate->window();  // only the first delegate is asked
    auto up = at->superlayer.lock();
    at = up.get();
    if (!up) break;
  }
  return nullptr;
}

// A layer without a window does not count as occluded, so it can be drawn with no view hosting it.
bool occluded(const ::metal::Layer& layer) {
  auto window = hosting_window(layer);
  return window && !(window->occlusion_state.load() & ::metal::WINDOW_OCCLUSION_VISIBLE);
}

CurrentTexture MetalSurface::get_current_texture() {
  ::gpu::TextureFormat format = ::gpu::TextureFormat::Bgra8Unorm;
  std::shared_ptr<device::Shared> shared;
  {
    // Copied under the lock, so the rest of the frame uses one consistent pair even if configure
    // runs meanwhile.
    std::lock_guard lock(mutex_);
    if (configured_) {
      format = configured_->format;
      shared = configured_->shared;
    }
  }
  CurrentTexture out;
  // Tested first, so a hidden window neither waits for the GPU nor takes a drawable.
  if (occluded(*layer)) {
    out.status = Status::Occluded;
    return out;
  }
  // Paced before the drawable is taken, so none is held during the wait.
  if (shared) shared->pace();
  auto drawable = layer->next_drawable();
  if (!drawable) {
    out.status = Status::Timeout;
    return out;
  }
  auto raw = std::make_shared<resource::TextureRaw>();
  raw->raw = drawable->texture();
  raw->format = resource::webgpu_name(format);
  raw->drawable = true;
  out.texture = std::move(raw);
  out.status = Status::Good;
  // The transaction flag is read here; changing it on the layer before the present does not affect
  // this frame.
  out.output = MetalOutput{std::move(drawable), layer->presents_with_transaction.load(), std::move(shared)};
  return out;
}

void present(MetalOutput& output) {
  if (!output.drawable || !output.shared) return;
  // The exchange empties the output, so presenting it a second time does nothing.
  output.shared->present(std::exchange(output.drawable, nullptr), output.transaction);
}

// The drawable is not presented; it stays in the output and is released with it.
void discard(const MetalOutput& output) {
  if (!output.shared) return;
  output.shared->commit_held();
}

}  // namespace vorn::gpu::metal::surface
