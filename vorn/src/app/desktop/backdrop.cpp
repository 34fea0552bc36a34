/*
 * Decodes a PNG or JPEG into RGBA pixels and fits it to an output by cropping and resampling. The
 * extension picks the decoder; both decoders open the file through the same regular-file check and
 * can stop after the header, which is how image_size avoids decoding pixels. prepare runs the
 * whole path: output size check, decode, side limit, centred crop, then a move, a row copy or a
 * resample, whichever is the least work that fits. Failures come back as text in std::expected,
 * and no state is kept between calls.
 */
#include "vorn/src/app/desktop/backdrop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

#include <fmt/format.h>
#include <jpeglib.h>
#include <png.h>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>

namespace vorn::desktop::backdrop {

namespace {

enum class Kind { Png, Jpeg, Other };

// Goes by the last extension alone, in any letter case: "a.PNG" is Png and "a.png.jpg" is Jpeg.
// The content is not consulted, so PNG data named ".jpg" fails later, in the JPEG decoder.
Kind kind_of(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // The cast keeps bytes above 127 from reaching tolower as negative values, which is undefined
  // behaviour.
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".png") return Kind::Png;
  if (extension == ".jpg" || extension == ".jpeg") return Kind::Jpeg;
  return Kind::Other;
}

constexpr const char* kNotAnImage = "not a PNG or JPEG file";

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The backdrop file, read only when it is a regular file: a pipe at the path would hold the run
// for good (even its open waits for a writer) and a device may never end.
std::expected<File, std::string> open_image(const std::string& path) {
  // O_NONBLOCK lets the open of a pipe return at once, so the type check below gets a chance to
  // refuse it. O_NOCTTY keeps a terminal at the path from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  struct stat st {};
  const int flags = ::fcntl(fd, F_GETFL);
  // The check runs on the open descriptor, not the path, so the file checked is the file read.
  // O_NONBLOCK was wanted only for the open and is cleared here before any reading.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return std::unexpected(std::string("not a regular file"));
  }
  File file(::fdopen(fd, "rb"));
  if (!file) {
    // Saved first because close may overwrite errno. Until fdopen succeeds the descriptor is still
    // owned here; afterwards File closes it.
    const int err = errno;
    ::close(fd);
    return std::unexpected(std::string(std::strerror(err)));
  }
  return file;
}

// ---- PNG ----

std::expected<Image, std::string> read_png(const std::string& path, bool pixels) {
  auto opened = open_image(path);
  if (!opened) return std::unexpected(opened.error());
  File file = std::move(*opened);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_stdio(&png, file.get())) {
    std::string message = png.message[0] ? png.message : "not a PNG image";
    png_image_free(&png);
    return std::unexpected(message);
  }
  Image out{png.width, png.height, {}};
  // An image over the limit is returned with its size and an empty rgba, not as an error, so a
  // caller that wants pixels must check the size before touching them. This also keeps a huge
  // header from causing a huge allocation.
  if (!pixels || std::max(out.width, out.height) > kMaxSide) {
    png_image_free(&png);
    return out;
  }
  // Set after the header is read, since the begin call fills in the file's own format. Asking for
  // RGBA makes libpng convert grey, palette and 16-bit images, so four bytes a pixel is right for
  // them too.
  png.format = PNG_FORMAT_RGBA;
  out.rgba.resize(std::size_t(out.width) * out.height * 4);
  // A row stride of 0 means tightly packed rows. On success libpng has already released its read
  // state, so no png_image_free follows.
  if (!png_image_finish_read(&png, nullptr, out.rgba.data(), 0, nullptr)) {
    std::string message = png.message;
    png_image_free(&png);
    return std::unexpected(message);
  }
  return out;
}

// ---- JPEG ----

struct JpegError {
  jpeg_error_mgr manager{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = {};
};

// The cast works because manager is the first member of JpegError, so info->err points at the
// whole struct. libjpeg requires that error_exit does not return, hence the jump back into
// read_jpeg.
void jpeg_fail(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, error->message);
  std::longjmp(error->jump, 1);
}

// libjpeg reports a truncated or corrupt file as a warning (level -1) on stderr and fills the
// rest with grey; a backdrop that does not decode whole is refused instead, as a broken PNG is.
// Its trace messages (levels 0 and up) stay silent.
void jpeg_message(j_common_ptr info, int level) {
  if (level < 0) jpeg_fail(info);
}

std::expected<Image, std::string> read_jpeg(const std::string& path, bool pixels) {
  auto opened = open_image(path);
  if (!opened) return std::unexpected(opened.error());
  File file = std::move(*opened);
  jpeg_decompress_struct info{};
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpeg_fail;
  error.manager.emit_message = jpeg_message;
  // Everything a longjmp skips is plain data or freed by jpeg_destroy_decompress.
  Image out;
  // Armed before jpeg_create_decompress because that call can fail too. Destroying the still
  // zeroed struct is then harmless, as libjpeg skips one that has no memory manager.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return std::unexpected(std::string(error.message));
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file.get());
  jpeg_read_header(&info, TRUE);
  out.width = info.image_width;
  out.height = info.image_height;
  if (pixels && std::max(out.width, out.height) <= kMaxSide) {
    // Must come between the header read, which sets a default colour space, and the start of
    // decompression. The extended format comes from libjpeg-turbo and fills alpha with 255.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    out.rgba.resize(std::size_t(out.width) * out.height * 4);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = out.rgba.data() + std::size_t(info.output_scanline) * out.width * 4;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
  }
  jpeg_destroy_decompress(&info);
  return out;
}

std::expected<Image, std::string> read_backdrop(const std::string& path, bool pixels) {
  switch (kind_of(path)) {
    case Kind::Png: return read_png(path, pixels);
    case Kind::Jpeg: return read_jpeg(path, pixels);
    case Kind::Other: break;
  }
  return std::unexpected(std::string(kNotAnImage));
}

// Rounds to a whole side from 1 to `most`, so a crop is never empty and never larger than the
// image.
std::uint32_t nearest_side(double v, std::uint32_t most) {
  const double rounded = std::round(v);
  return std::uint32_t(std::clamp(rounded, 1.0, double(most)));
}

}  // namespace

std::expected<std::array<std::uint32_t, 2>, std::string> image_size(const std::string& path) {
  auto image = read_backdrop(path, false);
  if (!image) return std::unexpected(image.error());
  return std::array<std::uint32_t, 2>{image->width, image->height};
}

std::expected<Image, std::string> read_image(const std::string& path) { return read_backdrop(path, true); }

// Compares the shapes by cross-multiplying in 64 bits, which avoids both rounding and overflow. A
// relatively wider image loses width, any other loses height: 4000x3000 for a 1920x1080 output
// keeps the full width, takes 4000 * 1080 / 1920 = 2250 rows and starts at y = (3000 - 2250) / 2 =
// 375.
Crop cover_crop(std::uint32_t sw, std::uint32_t sh, std::uint32_t width, std::uint32_t height) {
  Crop c{0, 0, sw, sh};
  if (std::uint64_t(sw) * height > std::uint64_t(sh) * width) {
    c.width = nearest_side(double(sh) * width / height, sw);
  } else {
    c.height = nearest_side(double(sw) * height / width, sh);
  }
  c.x = (sw - c.width) / 2;
  c.y = (sh - c.height) / 2;
  return c;
}

std::expected<std::vector<std::uint8_t>, std::string> prepare(const std::string& path, std::uint32_t width,
                                                              std::uint32_t height) {
  // Two full 32-bit sides times 4 need up to 66 bits, so the product is taken in 128. Checking
  // before the file is opened also rules out the division by zero in cover_crop.
  const unsigned __int128 bytes = (unsigned __int128)width * height * 4;
  if (width == 0 || height == 0 || bytes > (unsigned __int128)std::numeric_limits<std::ptrdiff_t>::max()) {
    return std::unexpected(fmt::format("{}x{} pixels is too large", width, height));
  }
  auto image = read_image(path);
  if (!image) return std::unexpected(fmt::format("{}: {}", path, image.error()));
  // Has to precede any use of rgba, which read_image leaves empty for an image this large.
  if (std::max(image->width, image->height) > kMaxSide) {
    return std::unexpected(fmt::format("{}: {}x{} pixels; a backdrop is at most {} pixels a side", path, image->width,
                                       image->height, kMaxSide));
  }
  const Crop c = cover_crop(image->width, image->height, width, height);
  // A backdrop of the output's own size is used as it is, not copied.
  if (c.width == image->width && c.height == image->height && c.width == width && c.height == height) {
    return std::move(image->rgba);
  }
  const std::size_t stride = std::size_t(image->width) * 4;
  // Points at the crop's top left pixel. Rows are still a whole image row apart, so the steps
  // below advance by stride, not by the crop's width.
  const std::uint8_t* first = image->rgba.data() + std::size_t(c.y) * stride + std::size_t(c.x) * 4;
  std::vector<std::uint8_t> out(std::size_t(width) * height * 4);
  // The crop already has the output's size but is cut from a larger image, so its rows are copied
  // exactly, with no filtering.
  if (c.width == width && c.height == height) {
    for (std::uint32_t y = 0; y < height; ++y) {
      std::memcpy(out.data() + std::size_t(y) * width * 4, first + std::size_t(y) * stride, std::size_t(width) * 4);
    }
    return out;
  }
  // Channel 3 is named as alpha with no premultiplied flag, so colours are weighted by alpha while
  // filtering and transparent pixels do not bleed into their neighbours.
  const int done = stbir_resize_uint8_generic(first, int(c.width), int(c.height), int(stride), out.data(), int(width),
                                              int(height), int(width) * 4, 4, 3, 0, STBIR_EDGE_CLAMP,
                                              STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_SRGB, nullptr);
  if (!done) return std::unexpected(fmt::format("{}: the image could not be resized", path));
  return out;
}

}  // namespace vorn::desktop::backdrop
