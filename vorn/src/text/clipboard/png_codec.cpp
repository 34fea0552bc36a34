/*
 * Converts between raw RGBA pixels and PNG bytes held in memory, with libpng callbacks that append
 * to a string or copy out of a view. Both directions check their input, create the libpng structs,
 * set the setjmp point and only then code the image. A libpng error after that point jumps back to
 * it, where the structs are freed and nothing is returned.
 */
#include "vorn/src/text/clipboard/png_codec.h"

#include <csetjmp>
#include <cstring>

#include <png.h>

namespace vorn::clipboard {

namespace {

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void no_flush(png_structp) {}

struct Reader {
  std::string_view bytes;
  size_t at = 0;
};
void read_bytes(png_structp png, png_bytep out, png_size_t length) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  // `at` never passes the end, so the subtraction cannot wrap. With 10 bytes left, a request for
  // 12 ends the decode instead of copying part of it.
  if (r->bytes.size() - r->at < length) png_error(png, "short PNG");
  std::memcpy(out, r->bytes.data() + r->at, length);
  r->at += length;
}
void quiet(png_structp, png_const_charp) {}
// Errors end the coding silently: straight back to the setjmp point.
[[noreturn]] void fail_quietly(png_structp png, png_const_charp) { png_longjmp(png, 1); }

}  // namespace

std::optional<std::string> encode_png(uint32_t width, uint32_t height, std::string_view rgba) {
  // Multiplied in 64 bits, since 65536 x 65536 would come out as 0 in 32. A 2 x 3 image must bring
  // exactly 24 bytes, which the row pointers below rely on.
  if (width == 0 || height == 0 || uint64_t(width) * height * 4 != rgba.size()) return std::nullopt;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail_quietly, quiet);
  if (!png) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  std::string out;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return std::nullopt;
  }
  png_set_write_fn(png, &out, append_bytes, no_flush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) {
    png_write_row(png, reinterpret_cast<png_const_bytep>(rgba.data() + size_t(y) * width * 4));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::optional<RgbaPixels> decode_png(std::string_view bytes, size_t max_bytes) {
  // The length test comes first because the signature compare reads eight bytes.
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail_quietly, quiet);
  if (!png) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  Reader reader{bytes, 0};
  RgbaPixels out;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return std::nullopt;
  }
  png_set_read_fn(png, &reader, read_bytes);
  // A side above 1048576 fails while the header is read, which keeps the size product below within
  // 2^42.
  png_set_user_limits(png, 1u << 20, 1u << 20);
  png_read_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  // Tested before the pixel buffer is allocated; the error lands in the cleanup branch above.
  if (uint64_t(out.width) * out.height * 4 > max_bytes) png_error(png, "too large");
  // These requests bring every source layout to four 8-bit channels, with opaque alpha added where
  // the file has none. They must come before png_read_update_info, and the row stride of width x 4
  // depends on them.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  out.rgba.resize(size_t(out.width) * out.height * 4);
  std::vector<png_bytep> rows(out.height);
  for (uint32_t y = 0; y < out.height; ++y) rows[y] = out.rgba.data() + size_t(y) * out.width * 4;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

}  // namespace vorn::clipboard
