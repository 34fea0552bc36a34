#pragma once
// What a pushed pixel buffer is to the surface: its size, kind and colour facts, read from the
// buffer's format and attachments. Anything the surface shader cannot show is refused here,
// with a text the producer keeps as its error.
#include <cstdint>
#include <expected>
#include <string>

#include "sys/pixel_buffer/pixel_buffer.h"
#include "vorn/src/services/native_surface/native_surface.h"

namespace vorn::native_surface {

struct BufferInfo {
  uint32_t width = 0, height = 0;
  PixelKind kind = PixelKind::Bgra;
  bool bt709 = false, transfer709 = false;
  friend bool operator==(const BufferInfo&, const BufferInfo&) = default;
};

struct PixelBuffer {
  static std::expected<BufferInfo, std::string> info(const pixel_buffer::Buffer& buffer);
};

}  // namespace vorn::native_surface
