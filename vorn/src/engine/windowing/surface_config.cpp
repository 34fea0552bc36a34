/*
 * Builds a surface configuration from what the surface and device offer, then applies it and turns
 * a refusal into one line of text. `surface_config` only fills in values; `configure` hands them
 * to the surface inside error scopes on the device that the configuration itself carries.
 * `configuration_error` appends the size, format and modes, so the message shows what was asked
 * for.
 */
#include "vorn/src/engine/windowing/surface_config.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace vorn::window {

namespace {

std::string_view alpha_name(gpu::CompositeAlphaMode mode) {
  switch (mode) {
    case gpu::CompositeAlphaMode::Auto: return "Auto";
    case gpu::CompositeAlphaMode::Opaque: return "Opaque";
    case gpu::CompositeAlphaMode::PreMultiplied: return "PreMultiplied";
    case gpu::CompositeAlphaMode::PostMultiplied: return "PostMultiplied";
    case gpu::CompositeAlphaMode::Inherit: return "Inherit";
  }
  return "?";
}

std::string_view present_name(gpu::PresentMode mode) {
  switch (mode) {
    case gpu::PresentMode::Fifo: return "Fifo";
    case gpu::PresentMode::FifoRelaxed: return "FifoRelaxed";
    case gpu::PresentMode::Immediate: return "Immediate";
    case gpu::PresentMode::Mailbox: return "Mailbox";
  }
  return "?";
}

// The result is a view into `s`, so the text behind it must outlive it; a blank line comes back
// empty.
std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

gpu::TextureFormat srgb_counterpart(gpu::TextureFormat format) {
  switch (format) {
    case gpu::TextureFormat::Rgba8UnormSrgb: return gpu::TextureFormat::Rgba8Unorm;
    case gpu::TextureFormat::Bgra8UnormSrgb: return gpu::TextureFormat::Bgra8Unorm;
    default: return format;
  }
}

uint32_t surface_side(uint32_t requested, uint32_t max_texture) {
  // The inner `max` keeps the upper bound at 1 or more, since `clamp` is undefined when its bounds
  // cross. A request of 20000 with a limit of 16384 gives 16384.
  return std::clamp<uint32_t>(requested, 1, std::max<uint32_t>(max_texture, 1));
}

std::optional<SurfaceChoice> surface_config(std::span<const gpu::TextureFormat> formats, const gpu::Device& device,
                                            uint32_t width, uint32_t height, bool blends_srgb) {
  if (formats.empty()) return std::nullopt;
  const auto srgb = std::find_if(formats.begin(), formats.end(), [](gpu::TextureFormat f) { return gpu::is_srgb(f); });
  SurfaceChoice choice;
  gpu::SurfaceConfiguration& c = choice.config;
  c.device = device;
  c.format = srgb != formats.end() ? *srgb : formats.front();
  // With only Bgra8UnormSrgb on offer, the surface keeps it and `view_format` becomes Bgra8Unorm.
  // When Bgra8Unorm is offered too, `config.format` takes it and `view_format` stays empty.
  if (blends_srgb) {
    const gpu::TextureFormat plain = srgb_counterpart(c.format);
    if (std::find(formats.begin(), formats.end(), plain) != formats.end()) c.format = plain;
    else choice.view_format = plain;
  }
  // Without a device there is no limit to ask for, so only the lower bound of 1 has an effect.
  const uint32_t max = device ? device.limits().max_texture_dimension_2d : UINT32_MAX;
  c.width = surface_side(width, max);
  c.height = surface_side(height, max);
  c.usage = gpu::TextureUsage::RENDER_ATTACHMENT | gpu::TextureUsage::COPY_SRC;
  c.present_mode = gpu::PresentMode::Fifo;
  c.desired_maximum_frame_latency = 2;
  c.alpha_mode = gpu::CompositeAlphaMode::Auto;
  return choice;
}

std::string configuration_error(std::string_view raw, const gpu::SurfaceConfiguration& config) {
  std::vector<std::string_view> kept;
  while (!raw.empty()) {
    const size_t end = raw.find('\n');
    const std::string_view line = trimmed(raw.substr(0, end));
    // On the last line `end` is npos: `substr` above took the whole rest, and emptying `raw` ends
    // the loop.
    raw = end == std::string_view::npos ? std::string_view() : raw.substr(end + 1);
    if (!line.empty() && line != "Caused by:") kept.push_back(line);
  }
  std::string text;
  for (std::string_view line : kept) {
    if (!text.empty()) text += ": ";
    text += line;
  }
  return fmt::format("{} ({}x{}, {}, {}, {})", text, config.width, config.height,
                     gpu::format_name(config.format), alpha_name(config.alpha_mode), present_name(config.present_mode));
}

std::expected<void, std::string> configure(const gpu::Surface& surface, const gpu::SurfaceConfiguration& config) {
  const gpu::Device& device = config.device;
  if (!device) return std::unexpected(configuration_error("no device", config));
  device.push_error_scope(gpu::ErrorFilter::Validation);
  device.push_error_scope(gpu::ErrorFilter::Internal);
  surface.configure(config);
  // Scopes pop in the reverse order of pushing, so the first result belongs to Internal. Both are
  // popped before any return, which keeps the device's scope stack balanced.
  const std::optional<gpu::Error> internal = device.pop_error_scope();
  const std::optional<gpu::Error> invalid = device.pop_error_scope();
  if (!internal && !invalid) return {};
  return std::unexpected(configuration_error(internal ? internal->message : invalid->message, config));
}

}  // namespace vorn::window
