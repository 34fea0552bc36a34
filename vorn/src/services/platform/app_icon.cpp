/*
 * Delivers a PNG icon to the desktop once both its bytes and the event loop's sink are there, in
 * whichever order they come. set_pending and launched each store their half under the slot's mutex
 * and queue apply, which empties the slot, then decodes and calls the sink with the lock released.
 * Newer bytes replace waiting ones, and an apply that finds the slot empty does nothing.
 */
#include "vorn/src/services/platform/app_icon.h"

#include <png.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "vorn/src/services/platform/main_queue.h"
#include "vorn/src/services/platform/main_thread.h"

namespace vorn::platform::app_icon {

namespace {
struct Slot {
  std::mutex mutex;
  std::optional<std::vector<uint8_t>> bytes;
  bool launched = false;
  std::shared_ptr<sys::native_ui::IconSink> sink;
};
Slot& slot() {
  static Slot s;
  return s;
}

void queue_apply(std::shared_ptr<sys::native_ui::IconSink> sink) {
  if (!sink) return;
  // The captured pointer keeps the sink alive until the queued work has run.
  main_queue::on_main([sink] { apply(*sink); });
}
}  // namespace

void set_pending(std::vector<uint8_t> png) {
  Slot& s = slot();
  std::shared_ptr<sys::native_ui::IconSink> sink;
  {
    std::lock_guard lock(s.mutex);
    s.bytes = std::move(png);
    // Before the launch the sink stays null and queue_apply returns; launched then queues the
    // apply for these bytes.
    if (s.launched) sink = s.sink;
  }
  queue_apply(std::move(sink));
}

void launched(std::shared_ptr<sys::native_ui::IconSink> sink) {
  Slot& s = slot();
  {
    std::lock_guard lock(s.mutex);
    s.launched = true;
    s.sink = sink;
  }
  queue_apply(std::move(sink));
}

bool pending() {
  Slot& s = slot();
  std::lock_guard lock(s.mutex);
  return s.bytes.has_value();
}

void apply(sys::native_ui::IconSink& sink) {
  if (!on_main_thread()) return;
  std::optional<std::vector<uint8_t>> bytes;
  {
    Slot& s = slot();
    std::lock_guard lock(s.mutex);
    // A plain move would leave the optional engaged, and pending would still report bytes.
    bytes = std::exchange(s.bytes, std::nullopt);
  }
  if (!bytes) return;
  if (auto icon = decode(*bytes)) sink.set_icon(*icon);
}

std::optional<std::vector<uint32_t>> decode(std::span<const uint8_t> bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return std::nullopt;
  // A side past 16384 is no icon; refusing it keeps the decode bounded.
  if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384) {
    png_image_free(&png);
    return std::nullopt;
  }
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  // The smallest whole step that brings the longer side to 256 or less: 1000 pixels give step 4
  // and 250 pixels, 257 give step 2 and 129.
  const uint32_t step = (std::max(png.width, png.height) + kMaxIconSide - 1) / kMaxIconSide;
  const uint32_t w = (png.width + step - 1) / step, h = (png.height + step - 1) / step;
  std::vector<uint32_t> out{w, h};
  out.reserve(2 + size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // The average of the source block, weighted by alpha so transparent pixels lend no colour.
      uint64_t sum[4] = {}, count = 0;
      for (uint32_t sy = y * step; sy < std::min(png.height, (y + 1) * step); ++sy)
        for (uint32_t sx = x * step; sx < std::min(png.width, (x + 1) * step); ++sx) {
          const uint8_t* p = &rgba[(size_t(sy) * png.width + sx) * 4];
          for (int k = 0; k < 3; ++k) sum[k] += uint64_t(p[k]) * p[3];
          sum[3] += p[3];
          ++count;
        }
      // Adding half the divisor rounds to nearest. A fully transparent block has no weight to
      // divide by and becomes 0.
      const auto channel = [&](int k) { return sum[3] ? uint32_t((sum[k] + sum[3] / 2) / sum[3]) : 0u; };
      const uint32_t a = uint32_t((sum[3] + count / 2) / count);
      // One opaque red and one clear pixel average to alpha 128 with red still 255, the word
      // 0x80FF0000.
      out.push_back(a << 24 | channel(0) << 16 | channel(1) << 8 | channel(2));
    }
  return out;
}

}  // namespace vorn::platform::app_icon
