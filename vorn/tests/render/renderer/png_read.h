#pragma once
// Reading committed golden PNGs in tests.
#include <png.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn::render::golden {

struct PngImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // rows top to bottom, in the asked format
};

// The PNG at `path` as 8-bit RGBA (PNG_FORMAT_RGBA) or grey (PNG_FORMAT_GRAY); nothing when it
// cannot be read.
inline std::optional<PngImage> read_png(const std::string& path, std::uint32_t format = PNG_FORMAT_RGBA) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = format;
  PngImage out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return std::nullopt;
  return out;
}

}  // namespace vorn::render::golden
