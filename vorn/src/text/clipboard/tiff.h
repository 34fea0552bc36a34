#pragma once
// TIFF data from the board or a drop turned into a PNG image, after header checks that refuse
// an image too large before anything decodes it.
#include <optional>
#include <string_view>

#include "vorn/src/text/clipboard/content.h"

namespace vorn::clipboard {

inline constexpr size_t kMaxTiffBytes = 268435456;

std::optional<content::ClipboardImage> tiff_to_png(std::string_view bytes);
// The image as an uncompressed RGBA TIFF, for applications that paste TIFF only; none when the
// PNG does not decode.
std::optional<std::string> png_to_tiff(std::string_view png);

}  // namespace vorn::clipboard
