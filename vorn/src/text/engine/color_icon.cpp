/*
 * Renders icons with their own colours to RGBA and caches the images across frames. A lookup
 * classifies the icon once, builds a key from icon, size and tint, and rasterizes only on a miss.
 * Each hit sets used, which begin_frame() reads to choose what to drop and then clears.
 */
#include "vorn/src/text/engine/color_icon.h"

#include <fmt/format.h>

#include "vorn/src/core/image/svg.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::text {

namespace color_icon {

namespace {
constexpr uint64_t kBudget = 4194304;  // 4 MiB

// Matches literal text only, so fill="red" or a colour inside a style attribute does not count.
bool has_hex_colour(std::string_view body) {
  for (std::string_view attr : {"fill=\"#", "stroke=\"#", "stop-color=\"#"}) {
    if (body.find(attr) != std::string_view::npos) return true;
  }
  return false;
}
}  // namespace

Kind kind_of(std::string_view body) {
  if (!has_hex_colour(body)) return Kind::Plain;
  return body.find("currentColor") != std::string_view::npos ? Kind::Tinted : Kind::Fixed;
}

std::string document(const icon::Icon& icon, std::string_view color_key) {
  std::string body(icon.source);
  if (!color_key.empty()) {
    constexpr std::string_view kCurrent = "currentColor";
    // The search resumes after the inserted colour, so replaced text is not scanned again.
    for (size_t at = body.find(kCurrent); at != std::string::npos; at = body.find(kCurrent, at + color_key.size()))
      body.replace(at, kCurrent.size(), color_key);
  }
  std::string v = fmt::format("{}", icon.view);
  return fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 {} {}\">{}"
      "</svg>",
      v, v, body);
}

vorn::pixels::Pixels rasterize(const icon::Icon& icon, uint32_t size, std::string_view color_key) {
  std::string doc = document(icon, color_key);
  auto rgba = vorn::image::svg_rgba({reinterpret_cast<const uint8_t*>(doc.data()), doc.size()}, size);
  vorn::pixels::Pixels out;
  if (rgba) out.set(rgba->width, rgba->height, std::move(rgba->bytes));
  return out;
}

void ColorIcons::begin_frame() {
  if (bytes > kBudget) {
    absl::erase_if(entries, [](const auto& e) { return !e.second.used; });
    bytes = 0;
    // Recounted from the survivors, which may still exceed the budget if they were all used. A 64
    // x 64 image counts 16384 bytes.
    for (const auto& [key, e] : entries) {
      if (e.pixels) {
        auto [w, h] = e.pixels->size();
        bytes += uint64_t(w) * h * 4;
      }
    }
  }
  for (auto& [key, e] : entries) e.used = false;
}

}  // namespace color_icon

const vorn::pixels::Pixels* TextSystem::color_icon(const icon::Icon& icon, uint32_t size,
                                                   const vorn::color::Color& color) {
  // Keyed by address, so an icon must stay in place with its source unchanged while cached.
  auto kind = color_icons_.kinds.find(&icon);
  if (kind == color_icons_.kinds.end()) kind = color_icons_.kinds.emplace(&icon, color_icon::kind_of(icon.source)).first;
  if (kind->second == color_icon::Kind::Plain) return nullptr;
  // Fixed icons get an empty key and share one image per size whatever the colour.
  std::string key = kind->second == color_icon::Kind::Tinted ? color.hex().substr(0, 7) : std::string();
  auto entry_key = std::make_tuple(&icon, size, key);
  auto it = color_icons_.entries.find(entry_key);
  if (it == color_icons_.entries.end()) {
    // A failed render is stored without pixels, so it is not retried on each call.
    color_icon::Entry e;
    vorn::pixels::Pixels p = color_icon::rasterize(icon, size, key);
    if (!p.empty()) {
      auto [w, h] = p.size();
      color_icons_.bytes += uint64_t(w) * h * 4;
      e.pixels = std::move(p);
    }
    it = color_icons_.entries.emplace(std::move(entry_key), std::move(e)).first;
  }
  it->second.used = true;
  // Points into a flat_hash_map slot: a later insertion or begin_frame() can invalidate it.
  return it->second.pixels ? &*it->second.pixels : nullptr;
}

}  // namespace vorn::text
