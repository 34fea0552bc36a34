#pragma once
// Style properties of the paragraph engine: the defaults of a layout and the overrides a ranged
// builder applies over byte ranges.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace sys::paragraph {

// One entry of a family stack: a named family, or a generic one ("monospace", "sans-serif").
struct FamilyName {
  std::string name;
  bool generic = false;
  bool operator==(const FamilyName&) const = default;
};
using FamilyStack = std::vector<FamilyName>;

struct Feature {
  uint32_t tag = 0;
  uint32_t value = 1;
  bool operator==(const Feature&) const = default;
};

struct Variation {
  uint32_t tag = 0;
  float value = 0;
  bool operator==(const Variation&) const = default;
};

constexpr uint32_t make_tag(char a, char b, char c, char d) {
  return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint8_t(d);
}

// The resolved style of a stretch of text. Sizes and spacings are in points; the layout
// multiplies them by its scale.
struct Style {
  std::shared_ptr<const FamilyStack> families;
  std::string locale;
  float size = 16;
  float weight = 400;
  bool italic = false;
  std::shared_ptr<const std::vector<Feature>> features;
  std::shared_ptr<const std::vector<Variation>> variations;
  float line_height = 0;          // absolute, points; used when line_height_relative is 0
  float line_height_relative = 0; // multiple of the size; wins when above 0
  float letter_spacing = 0;
  float word_spacing = 0;
  uint16_t brush = 0;
  bool operator==(const Style&) const = default;
};

namespace prop {
struct Families { std::shared_ptr<const FamilyStack> value; };
struct Locale { std::string value; };
struct Size { float value; };
struct Weight { float value; };
struct Italic { bool value; };
struct Features { std::shared_ptr<const std::vector<Feature>> value; };
struct Variations { std::shared_ptr<const std::vector<Variation>> value; };
struct LineHeight { float points; };     // absolute
struct LineHeightScale { float factor; };  // relative to the font size
struct LetterSpacing { float value; };
struct WordSpacing { float value; };
struct Brush { uint16_t value; };
struct NoWrap { bool value; };           // text-wrap: nowrap (default only)
}  // namespace prop

using Property = std::variant<prop::Families, prop::Locale, prop::Size, prop::Weight, prop::Italic,
                              prop::Features, prop::Variations, prop::LineHeight, prop::LineHeightScale,
                              prop::LetterSpacing, prop::WordSpacing, prop::Brush, prop::NoWrap>;

// A box laid out inline with the text at a byte index (an image, a pill edge).
struct InlineBox {
  uint64_t id = 0;
  uint32_t index = 0;
  float width = 0;
  float height = 0;
};

enum class Alignment : uint8_t { Start = 0, End = 1, Left = 2, Middle = 3, Right = 4, Justified = 5 };

}  // namespace sys::paragraph
