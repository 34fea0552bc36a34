#pragma once
// Icons that carry their own colours: rendered by the full SVG renderer to RGBA pixels, with
// "currentColor" replaced by the requested colour where the icon uses it, cached per frame.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "absl/container/flat_hash_map.h"
#include "vorn/src/core/pixels/pixels.h"
#include "vorn/src/text/engine/icon.h"

namespace vorn::text::color_icon {

enum class Kind : uint8_t { Plain = 0, Fixed = 1, Tinted = 2 };

// Plain without an explicit hex colour attribute; Tinted when it also uses currentColor.
Kind kind_of(std::string_view body);

// The SVG document that wraps an icon body for the renderer.
std::string document(const icon::Icon& icon, std::string_view color_key);

struct Entry {
  std::optional<vorn::pixels::Pixels> pixels;  // absent when rendering failed
  bool used = false;
};

struct ColorIcons {
  absl::flat_hash_map<const icon::Icon*, Kind> kinds;
  absl::flat_hash_map<std::tuple<const icon::Icon*, uint32_t, std::string>, Entry> entries;
  uint64_t bytes = 0;

  // Drops the entries not used since the last frame start once the images pass 4 MiB.
  void begin_frame();
};

// Empty pixels when the renderer fails.
vorn::pixels::Pixels rasterize(const icon::Icon& icon, uint32_t size, std::string_view color_key);

}  // namespace vorn::text::color_icon
