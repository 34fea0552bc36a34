/*
 * Turns PNG bytes into premultiplied RGBA cursors and caches the results per thread. build_cursor
 * checks the header and the drawn size, then decodes, premultiplies, resizes if needed and
 * converts the hot spot. ImageCursors::get looks in entries_ first; on a miss it runs the builder,
 * appends the result and drops entries from the front until the limits hold. The vector's order is
 * the recency order, so a hit moves its entry to the back, and total_bytes_ has to follow each
 * append and drop.
 */
#include "vorn/src/services/cursor/image_cursors.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vorn::cursor {

namespace {

// A source pixel is half a point, so 33 pixels give 33 at scale 2 and round(16.5) = 17 at scale 1.
// The result is at least 1, because the filter divides by it and hot_pixel subtracts 1 from it,
// and huge values clamp instead of overflowing the cast.
uint32_t cursor_side(uint32_t pixels, float scale) {
  const double v = std::round(double(pixels) * double(scale) / 2);  // half away from zero
  if (!(v >= 1)) return 1;
  if (v >= double(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return uint32_t(v);
}

void premultiply(std::vector<uint8_t>& rgba) {
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const uint32_t a = rgba[i + 3];
    for (size_t k = 0; k < 3; ++k) rgba[i + k] = uint8_t((rgba[i + k] * a + 127) / 255);
  }
}

void unpremultiply(std::vector<uint8_t>& rgba) {
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const uint32_t a = rgba[i + 3];
    // Alpha 0 holds no colour to recover and must not be divided by. The min keeps a colour above
    // its alpha from wrapping in the cast: 3 at alpha 2 gives 383, stored as 255.
    for (size_t k = 0; k < 3; ++k) rgba[i + k] = a == 0 ? 0 : uint8_t(std::min<uint32_t>(255, (rgba[i + k] * 255 + a / 2) / a));
  }
}

// One axis of a triangle-filter resize: for each output sample, its source samples and weights.
struct Taps {
  std::vector<uint32_t> start;
  std::vector<std::vector<float>> weights;
};

// Shrinking widens the triangle by the ratio so that no source sample is skipped; enlarging keeps
// a radius of one source sample, which is linear interpolation. From 4 to 2, output 0 has centre 1
// and support 2, so it takes samples 0 to 2 with weights 0.75, 0.75 and 0.25, divided by their sum
// of 1.75.
Taps triangle_taps(uint32_t from, uint32_t to) {
  Taps taps;
  const double ratio = double(from) / double(to);
  const double support = std::max(ratio, 1.0);
  for (uint32_t o = 0; o < to; ++o) {
    const double centre = (o + 0.5) * ratio;
    const int64_t lo = std::max<int64_t>(0, int64_t(std::floor(centre - support)));
    const int64_t hi = std::min<int64_t>(from, int64_t(std::ceil(centre + support)));
    std::vector<float> w;
    double sum = 0;
    for (int64_t i = lo; i < hi; ++i) {
      const double d = std::fabs((double(i) + 0.5 - centre) / support);
      const double v = std::max(0.0, 1.0 - d);
      w.push_back(float(v));
      sum += v;
    }
    // Samples cut off at an edge lower the sum; dividing by what is left keeps the edge pixels
    // from fading.
    if (sum > 0)
      for (float& v : w) v = float(v / sum);
    taps.start.push_back(uint32_t(lo));
    taps.weights.push_back(std::move(w));
  }
  return taps;
}

// Filters each row to the new width first, then the columns of that result. The values stay floats
// in between, so rounding happens once, at the end.
std::vector<uint8_t> resize_triangle(const std::vector<uint8_t>& src, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh) {
  const Taps tx = triangle_taps(sw, dw), ty = triangle_taps(sh, dh);
  std::vector<float> rows(size_t(dw) * sh * 4);
  for (uint32_t y = 0; y < sh; ++y)
    for (uint32_t x = 0; x < dw; ++x)
      for (size_t t = 0; t < tx.weights[x].size(); ++t) {
        const uint8_t* p = &src[(size_t(y) * sw + tx.start[x] + t) * 4];
        float* q = &rows[(size_t(y) * dw + x) * 4];
        for (int k = 0; k < 4; ++k) q[k] += tx.weights[x][t] * p[k];
      }
  std::vector<uint8_t> out(size_t(dw) * dh * 4);
  for (uint32_t y = 0; y < dh; ++y)
    for (uint32_t x = 0; x < dw; ++x) {
      float acc[4] = {};
      for (size_t t = 0; t < ty.weights[y].size(); ++t) {
        const float* p = &rows[(size_t(ty.start[y] + t) * dw + x) * 4];
        for (int k = 0; k < 4; ++k) acc[k] += ty.weights[y][t] * p[k];
      }
      for (int k = 0; k < 4; ++k) out[(size_t(y) * dw + x) * 4 + k] = uint8_t(std::clamp(std::round(acc[k]), 0.0f, 255.0f));
    }
  return out;
}

// Rounds down and stays within 0 to side - 1: 7.6 points at scale 2 is pixel 15. Negative and NaN
// values fail v > 0 and give 0, and large ones are caught as floats, before a cast that could
// overflow. side must be at least 1.
uint32_t hot_pixel(float points, float scale, uint32_t side) {
  const float v = std::floor(points * scale);
  const uint32_t at = v > 0 ? (v >= float(side) ? side : uint32_t(v)) : 0;
  return std::min(side - 1, at);
}

}  // namespace

std::expected<BuiltCursor, std::string> build_cursor(const CursorImage& image, float scale) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, image.png.data(), image.png.size()))
    return std::unexpected(std::string(png.message));
  // Refused on the header alone: a large image is never decoded.
  if (png.width > kMaxCursorSide || png.height > kMaxCursorSide) {
    // A successful begin leaves libpng state held by png, so an early return has to free it.
    png_image_free(&png);
    return std::unexpected(std::to_string(png.width) + "\u00d7" + std::to_string(png.height) + " px is over the " +
                           std::to_string(kMaxCursorSide) + " px limit");
  }
  // The display's scale comes from outside too: the drawn cursor keeps the same limit, checked
  // before anything is decoded or allocated.
  const float s = std::isfinite(scale) && scale > 0 ? scale : 2.0f;
  const uint32_t width = cursor_side(png.width, s), height = cursor_side(png.height, s);
  // The limit on the source does not bound the drawn size: 256 pixels at scale 3 would be 384.
  if (width > kMaxCursorSide || height > kMaxCursorSide) {
    png_image_free(&png);
    return std::unexpected(std::to_string(png.width) + "\u00d7" + std::to_string(png.height) + " px at this scale is " +
                           std::to_string(width) + "\u00d7" + std::to_string(height) + " px, over the " +
                           std::to_string(kMaxCursorSide) + " px limit");
  }
  // Asks for 8-bit RGBA with straight alpha whatever the file stores. It is set before
  // PNG_IMAGE_SIZE, which computes the buffer size from the format.
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) {
    std::string message(png.message);
    png_image_free(&png);
    return std::unexpected(std::move(message));
  }
  BuiltCursor out;
  out.scale = s;
  out.width = width;
  out.height = height;
  premultiply(rgba);
  if (out.width != png.width || out.height != png.height) {
    // Filtered premultiplied, so transparent pixels lend no colour to their neighbours; kept
    // premultiplied, as the window system takes it.
    rgba = resize_triangle(rgba, png.width, png.height, out.width, out.height);
    // After this round trip no colour is above its alpha and fully transparent pixels are all
    // zero.
    unpremultiply(rgba);
    premultiply(rgba);
  }
  out.rgba = std::move(rgba);
  out.hot = {hot_pixel(image.hot_spot[0], s, out.width), hot_pixel(image.hot_spot[1], s, out.height)};
  return out;
}

std::optional<ImageCursors::Lookup> ImageCursors::cached(const CursorImage& image, float scale) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    // Scales match by their bits, so a NaN scale finds its own entry again instead of being built
    // on every call.
    if (!(e.image == image) || std::bit_cast<uint32_t>(e.scale) != std::bit_cast<uint32_t>(scale)) continue;
    // Moves the hit to the back and shifts the later entries down one place. From here e may name
    // another entry, so the result is read from back().
    std::rotate(entries_.begin() + long(i), entries_.begin() + long(i) + 1, entries_.end());
    const Entry& last = entries_.back();
    return Lookup{last.cursor, last.error};
  }
  return std::nullopt;
}

ImageCursors::Lookup ImageCursors::get(const CursorImage& image, float scale) {
  if (auto hit = cached(image, scale)) return *hit;
  ++misses_;
  Entry entry{image, scale, nullptr, {}, 0};
  if (auto built = builder_(image, scale)) {
    entry.cost = uint64_t(built->width) * built->height * 4;
    // The cursor is shared, so a Lookup still held by a caller stays usable after its entry is
    // evicted.
    entry.cursor = std::make_shared<const BuiltCursor>(std::move(*built));
  } else {
    // A failure costs no bytes, so it counts only towards the entry limit.
    entry.error = built.error();
    std::fprintf(stderr, "vorn: cursor image (%zu bytes) shows the arrow instead: %s\n", image.png.size(),
                 entry.error.c_str());
  }
  const bool had_entries = !entries_.empty();
  total_bytes_ += entry.cost;
  entries_.push_back(std::move(entry));
  if (had_entries) {
    size_t drop = 0;
    // Counts the drops first so that the survivors move once, in a single erase. A 33rd small
    // entry drops one; a new entry that is over the byte limit by itself drops the others and
    // stays alone.
    while (entries_.size() - drop > 1 && (entries_.size() - drop > kMaxCursorEntries || total_bytes_ > kMaxCursorBytes)) {
      total_bytes_ -= entries_[drop].cost;
      ++drop;
    }
    entries_.erase(entries_.begin(), entries_.begin() + long(drop));
  }
  const Entry& last = entries_.back();
  return Lookup{last.cursor, last.error};
}

// Created on a thread's first call. Each thread has its own entries, so the cache takes no lock.
ImageCursors& thread_cursors() {
  thread_local ImageCursors cache;
  return cache;
}

}  // namespace vorn::cursor
