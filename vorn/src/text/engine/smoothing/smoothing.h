#pragma once
// The glyph rasteriser that gives text its smoothed look in software: outlines slightly
// emboldened by a dilation that grows with the text's lightness, small TrueType sizes hinted
// vertically, curves flattened, coverage anti-aliased into the glyph atlas.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "vorn/src/core/color/color.h"
#include "vorn/src/text/engine/atlas.h"
#include "vorn/src/text/engine/smoothing/hint.h"
#include "vorn/src/text/engine/smoothing/outline.h"

namespace vorn::text::macos::smoothing {

struct GlyphRequest {
  sys::font_collection::FontBytes data;
  uint64_t font = 0;
  uint32_t index = 0;
  uint64_t coords_key = 0;
  std::span<const int16_t> coords;
  double dilation = 0;
  float size = 0;
  float x_offset = 0;  // multiple of 1/60 pixel
  float y_offset = 0;  // multiple of 1/4 pixel
  uint32_t glyph = 0;
  uint8_t skew = 0;
};

struct Rasterized {
  enum Kind : uint8_t { Empty, Placed, NotPlaced, Failed };
  Kind kind = Empty;
  atlas::AtlasGlyph glyph;
};

struct MaskOut {
  int32_t left = 0, top = 0;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> coverage;
};

// Ink level 0 (dark) to 4 (light) of a linear colour.
uint8_t ink_of(const vorn::color::Color& color);

class Smoothing {
 public:
  Smoothing();
  ~Smoothing();
  Smoothing(Smoothing&&) noexcept = default;
  Smoothing& operator=(Smoothing&&) noexcept = default;

  // Entry 0 for the text's default colour, then one per span (its own colour or the default).
  void set_inks(const vorn::color::Color& default_color, std::span<const std::optional<vorn::color::Color>> spans);
  Rasterized rasterize(const GlyphRequest& request, atlas::Atlas& atlas);
  // The opened face for a font instance; none when its data cannot be read.
  FontFace* face(const sys::font_collection::FontBytes& data, uint64_t font, uint32_t index);
  // The coverage mask alone, before it goes into the atlas (tests and tools).
  std::optional<MaskOut> render(const GlyphRequest& request);

  uint64_t rasterize_calls() const { return calls_; }
  uint8_t flags() const { return uint8_t((dilate ? 1 : 0) | (flatten ? 2 : 0) | (hint ? 4 : 0)); }

  std::vector<uint8_t> inks{0};
  bool dilate = true;
  bool flatten = true;
  bool hint = true;

 private:
  struct FaceKey {
    uint64_t font;
    uint32_t index;
    bool operator==(const FaceKey&) const = default;
    template <class H>
    friend H AbslHashValue(H h, const FaceKey& k) { return H::combine(std::move(h), k.font, k.index); }
  };
  struct HintKey {
    uint64_t font;
    uint32_t index;
    uint64_t coords;
    bool operator==(const HintKey&) const = default;
    template <class H>
    friend H AbslHashValue(H h, const HintKey& k) { return H::combine(std::move(h), k.font, k.index, k.coords); }
  };
  uint64_t calls_ = 0;
  absl::flat_hash_map<FaceKey, std::unique_ptr<FontFace>> faces_;
  absl::flat_hash_map<HintKey, std::optional<hint::HintMetrics>> hint_metrics_;
};

// The outline steps, exposed for tests.
void orient(std::vector<Cmd>& cmds);
std::vector<Cmd> dilate(const std::vector<Cmd>& cmds, float amount);
std::vector<Cmd> flatten(const std::vector<Cmd>& cmds);

}  // namespace vorn::text::macos::smoothing
