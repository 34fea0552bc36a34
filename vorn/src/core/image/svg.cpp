/*
 * Parses an SVG with librsvg, draws it scaled onto a cairo surface, then copies the pixels out as
 * R, G, B, A bytes and undoes the premultiplied alpha. Failures come back as a message, and each
 * exit releases the handle, surface and error it holds by then.
 */
#include "vorn/src/core/image/svg.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn::image {

namespace {
constexpr size_t kMaxBytes = 33554432;  // 32 MiB
constexpr uint32_t kMaxSide = 4096;
}  // namespace

void unpremultiply(std::span<uint8_t> rgba) {
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    uint8_t a = rgba[i + 3];
    if (a == 255) continue;
    // Handled apart because the division below would be by zero; invisible pixels get colour 0.
    if (a == 0) {
      rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
      continue;
    }
    for (int k = 0; k < 3; ++k) {
      // Adding 0.5 makes the cast round to nearest: 10 at alpha 51 is 10 / 0.2 = 50. The clamp
      // covers a colour byte larger than its alpha, such as 200 at alpha 100, which would give
      // 510.
      double v = double(rgba[i + k]) / (double(a) / 255) + 0.5;
      rgba[i + k] = uint8_t(std::min(255.0, std::max(0.0, v)));
    }
  }
}

std::expected<Rgba, std::string> svg_rgba(std::span<const uint8_t> data, uint32_t size) {
  if (data.size() > kMaxBytes) return std::unexpected(std::string("SVG is too large"));
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(data.data(), data.size(), &error);
  if (!handle) {
    std::string message = std::string("SVG: ") + (error ? error->message : "unreadable document");
    if (error) g_error_free(error);
    return std::unexpected(message);
  }
  double doc_w = 0, doc_h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &doc_w, &doc_h)) {
    // Without an absolute size the view box gives the proportions.
    gboolean has_w, has_h, has_view;
    RsvgLength w, h;
    RsvgRectangle view;
    rsvg_handle_get_intrinsic_dimensions(handle, &has_w, &w, &has_h, &h, &has_view, &view);
    if (has_view) {
      doc_w = view.width;
      doc_h = view.height;
    }
  }
  const double g = std::max(doc_w, doc_h);
  // Written as a negation so that NaN is refused along with 0, which is what remains when there is
  // neither a size nor a view box.
  if (!(g > 0) || !std::isfinite(g)) {
    g_object_unref(handle);
    return std::unexpected(std::string("empty SVG"));
  }
  // Explicit sizes are limited like automatic ones, so no document asks for an unbounded canvas.
  double wanted = size == 0 ? std::ceil(2 * g) : double(size);
  const uint32_t side = uint32_t(std::clamp(wanted, 1.0, double(kMaxSide)));
  const double s = side / g;
  // A 200 by 50 document with automatic size gets side 400, scale 2 and a 400 by 100 canvas. The
  // lower bound of 1 keeps very thin documents from rounding to an empty side.
  const uint32_t width = uint32_t(std::clamp(std::round(doc_w * s), 1.0, double(side)));
  const uint32_t height = uint32_t(std::clamp(std::round(doc_h * s), 1.0, double(side)));

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    return std::unexpected(std::string("empty SVG"));
  }
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport{0, 0, doc_w * s, doc_h * s};
  bool ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
  cairo_destroy(cr);
  g_object_unref(handle);
  if (!ok) {
    std::string message = std::string("SVG: ") + (error ? error->message : "cannot render");
    if (error) g_error_free(error);
    cairo_surface_destroy(surface);
    return std::unexpected(message);
  }
  // Cairo requires a flush before the pixel memory is read directly.
  cairo_surface_flush(surface);
  Rgba out;
  out.width = width;
  out.height = height;
  out.bytes.resize(size_t(width) * height * 4);
  const uint8_t* src = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t argb;
      // ARGB32 is a native-endian 32-bit word with alpha on top, so reading whole words and
      // shifting works in either byte order. Rows are stride bytes apart, which may be more than
      // width times 4.
      std::memcpy(&argb, src + size_t(y) * size_t(stride) + size_t(x) * 4, 4);
      uint8_t* d = &out.bytes[(size_t(y) * width + x) * 4];
      d[0] = uint8_t(argb >> 16);
      d[1] = uint8_t(argb >> 8);
      d[2] = uint8_t(argb);
      d[3] = uint8_t(argb >> 24);
    }
  }
  cairo_surface_destroy(surface);
  unpremultiply(out.bytes);
  return out;
}

}  // namespace vorn::image
