#pragma once
// Backdrop images of the desktop run, by the file name's extension: ".png" through libpng,
// ".jpg" and ".jpeg" through libjpeg. One reader answers both the image's size (for the default
// display) and its pixels (for the compositor), which it scales to cover the output.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace vorn::desktop::backdrop {

// A backdrop is at most this many pixels a side.
inline constexpr std::uint32_t kMaxSide = 16384;

struct Image {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // tight rows, straight alpha, sRGB-encoded
};

// The image's pixel size from its header; the error text names neither the path nor the size.
std::expected<std::array<std::uint32_t, 2>, std::string> image_size(const std::string& path);
std::expected<Image, std::string> read_image(const std::string& path);

// The centred part of an image of sw x sh that has the output's shape.
struct Crop {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(Crop, Crop) = default;
};
Crop cover_crop(std::uint32_t sw, std::uint32_t sh, std::uint32_t width, std::uint32_t height);

// The output's backdrop of width x height pixels: the image cropped to cover the output and,
// unless the crop already has its size, resized with a Catmull-Rom filter in linear light. The
// error is the whole message: "{path}: {error}", the size limit, or an output too large to hold.
std::expected<std::vector<std::uint8_t>, std::string> prepare(const std::string& path, std::uint32_t width,
                                                              std::uint32_t height);

}  // namespace vorn::desktop::backdrop
