#pragma once
// CSS font-variation-settings and font-feature-settings, and the variation list of a font
// record with its optical size.
#include <string_view>
#include <vector>

#include "sys/paragraph/style.h"
#include "vorn/src/text/engine/font_spec.h"

namespace vorn::text {

using sys::paragraph::Feature;
using sys::paragraph::Variation;

// Entries that do not parse are skipped.
std::vector<Variation> parse_variation_settings(std::string_view text);
std::vector<Feature> parse_feature_settings(std::string_view text);

// The explicit variations of a font at a size: its settings, with the optical-size rule applied.
std::vector<Variation> variations(const FontSpec& font, float size);

// The settings with every 'trak' entry removed; `whole` is the tracking switch (last 'trak'
// value non-zero, or no 'trak' entry at all), `removed` tells whether one was there.
struct FeatureList {
  std::vector<Feature> features;
  bool removed_trak = false;
  bool whole = true;
};
FeatureList feature_list(std::string_view feature_settings);

}  // namespace vorn::text
