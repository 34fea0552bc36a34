/*
 * Turns a pixel buffer's format, size and colour attachments into a BufferInfo, or into an error
 * text at the first fact that is not supported. The kind is settled first because the plane checks
 * and the default transfer depend on it.
 */
#include "vorn/src/services/native_surface/pixel_buffer_info.h"

#include <fmt/format.h>

namespace vorn::native_surface {

std::expected<BufferInfo, std::string> PixelBuffer::info(const pixel_buffer::Buffer& buffer) {
  BufferInfo out;
  switch (buffer.format()) {
    case pixel_buffer::FORMAT_420_FULL: out.kind = PixelKind::Nv12Full; break;
    case pixel_buffer::FORMAT_420_VIDEO: out.kind = PixelKind::Nv12Video; break;
    case pixel_buffer::FORMAT_BGRA: out.kind = PixelKind::Bgra; break;
    default:
      return std::unexpected(fmt::format("unsupported CVPixelBuffer format {:#x}; use BGRA, 420v or 420f",
                                         buffer.format()));
  }
  out.width = buffer.width();
  out.height = buffer.height();
  if (out.width < 1 || out.width > 16384 || out.height < 1 || out.height > 16384)
    return std::unexpected("invalid video dimensions");
  const bool planar = out.kind != PixelKind::Bgra;
  // Chroma is stored at half size both ways, so an odd width or height would leave it without a
  // whole number of samples.
  if (planar && (out.width % 2 != 0 || out.height % 2 != 0 || buffer.plane_count() != 2))
    return std::unexpected("NV12 requires two planes and even dimensions");
  // Without a matrix, HD sizes are taken as BT.709 and SD as BT.601, as players guess.
  if (const auto matrix = buffer.matrix()) {
    if (*matrix == pixel_buffer::Matrix::Bt2020) return std::unexpected("unsupported YCbCr matrix; use BT.601 or BT.709");
    out.bt709 = *matrix == pixel_buffer::Matrix::Bt709;
  } else {
    // A height of 576 still counts as SD; 720 gives BT.709.
    out.bt709 = out.height > 576;
  }
  if (const auto transfer = buffer.transfer()) {
    if (*transfer != pixel_buffer::Transfer::Srgb && *transfer != pixel_buffer::Transfer::Bt709)
      return std::unexpected("unsupported transfer function; use sRGB or BT.709 (HDR is not supported)");
    out.transfer709 = *transfer == pixel_buffer::Transfer::Bt709;
  } else {
    // With no transfer attached, YCbCr buffers are taken as BT.709 and BGRA ones as sRGB, which is
    // what false stands for.
    out.transfer709 = planar;
  }
  return out;
}

}  // namespace vorn::native_surface
