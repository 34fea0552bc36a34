#include "vorn/src/render/renderer/png.h"

#include <png.h>


#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <optional>
#include <vector>

#include "base/src/output_file.h"

namespace vorn::render {
namespace {

struct Writer {
  std::FILE* file = nullptr;
  std::string error;  // the first encoder error
};

void on_error(png_structp png, png_const_charp message) {
  auto* w = static_cast<Writer*>(png_get_error_ptr(png));
  if (w->error.empty()) w->error = message;
  std::longjmp(png_jmpbuf(png), 1);
}

void on_warning(png_structp, png_const_charp) {}

// Encodes into an open file; the encoder's error text, or empty on success.
std::string encode(Writer& w, std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, on_error, on_warning);
  if (!png) return "cannot create the PNG encoder";
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return "cannot create the PNG encoder";
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return w.error;
  }
  png_init_io(png, w.file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  // What is drawn here is interface: flat colour runs, which deflate finds unfiltered. Trying
  // every row filter and deflating at level 6 took 150 ms for a 2560 x 1600 snapshot, most of a
  // first picture's time; unfiltered rows at level 3 take about 30 ms and the file grows about a
  // tenth.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  const std::size_t row = std::size_t(width) * 4;
  for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, rgba.data() + row * y);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return {};
}

std::optional<IoError> check_image(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  if (width != 0 && height != 0 && rgba.size() == std::size_t(width) * height * 4) return std::nullopt;
  return IoError{std::make_error_code(std::errc::invalid_argument), "PNG image data: " + std::to_string(rgba.size()) +
                                                                        " bytes for " + std::to_string(width) + " x " +
                                                                        std::to_string(height) + " pixels"};
}

}  // namespace

std::expected<void, IoError> write_png_to(std::FILE* file, std::uint32_t width, std::uint32_t height,
                                          std::span<const std::uint8_t> rgba) {
  if (auto bad = check_image(width, height, rgba)) return std::unexpected(*bad);
  Writer w;
  w.file = file;
  if (std::string failure = encode(w, width, height, rgba); !failure.empty())
    return std::unexpected(IoError{std::make_error_code(std::errc::io_error), "PNG encoder: " + failure});
  return {};
}

std::expected<void, IoError> write_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                                       std::span<const std::uint8_t> rgba) {
  if (auto bad = check_image(width, height, rgba)) return std::unexpected(*bad);
  auto written = vorn::write_output_file(path, [&](std::FILE* file) -> std::string {
    Writer w;
    w.file = file;
    std::string failure = encode(w, width, height, rgba);
    if (failure.empty()) return failure;
    // A failed write of the file says why (a full disk, a file-size limit), not just that it failed.
    if (std::ferror(file) && errno != 0) return std::generic_category().message(errno);
    return "PNG encoder: " + failure;
  });
  if (!written) return std::unexpected(IoError{std::make_error_code(std::errc::io_error), written.error()});
  return {};
}

}  // namespace vorn::render
