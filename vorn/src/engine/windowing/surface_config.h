#pragma once
// How a window's drawing surface is configured: the format (sRGB, or its plain counterpart when
// the view blends in sRGB-encoded values), the size a device can hold, and reconfiguring with an
// error a person can read.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sys/gpu/gpu.h"

namespace vorn::window {

struct SurfaceChoice {
  gpu::SurfaceConfiguration config;
  // The format the renderer draws through when the surface keeps an sRGB format it cannot leave.
  std::optional<gpu::TextureFormat> view_format;
  friend bool operator==(const SurfaceChoice& a, const SurfaceChoice& b) {
    return a.view_format == b.view_format && a.config.format == b.config.format && a.config.width == b.config.width &&
           a.config.height == b.config.height && a.config.usage == b.config.usage &&
           a.config.desired_maximum_frame_latency == b.config.desired_maximum_frame_latency;
  }
};

// The plain counterpart of an sRGB format; every other format is its own.
gpu::TextureFormat srgb_counterpart(gpu::TextureFormat format);

// A surface side: 0 counts as 1, and a side beyond the device's largest texture is cut to it
// (the content keeps its top-left corner).
uint32_t surface_side(uint32_t requested, uint32_t max_texture);

// The configuration for a surface offering `formats` (in preference order) at `width` by
// `height` pixels: the first sRGB format, or its plain counterpart when `blends_srgb` and the
// surface offers it; none when the surface offers no format.
std::optional<SurfaceChoice> surface_config(std::span<const gpu::TextureFormat> formats, const gpu::Device& device,
                                            uint32_t width, uint32_t height, bool blends_srgb);

// The error a configuration raised as one line: each line of `raw` trimmed, empty ones and
// "Caused by:" dropped, the rest joined by ": ", then the configuration in parentheses.
std::string configuration_error(std::string_view raw, const gpu::SurfaceConfiguration& config);

// Configures `surface`, capturing what the device refuses as `configuration_error` text.
std::expected<void, std::string> configure(const gpu::Surface& surface, const gpu::SurfaceConfiguration& config);

}  // namespace vorn::window
