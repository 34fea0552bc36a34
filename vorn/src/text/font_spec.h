#pragma once
// The base font of a text and the shaping-relevant view of its spans and pill chips: what the
// text system needs to shape, key and break a styled text.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vorn::text {

// The family kind of a font: the sans family, the mono family, a named family, or the system's
// monospaced family. The two monospaced kinds are Mono and SystemMono.
struct Family {
  enum class Kind : uint8_t { Sans = 0, Mono = 1, Named = 2, SystemMono = 3 };
  Kind kind = Kind::Sans;
  std::string name;  // only for Named
  bool monospaced() const { return kind == Kind::Mono || kind == Kind::SystemMono; }
  bool operator==(const Family&) const = default;
};

// Optical size: automatic (follows the size), none, or fixed at `optical_size`.
enum class OpticalSize : uint32_t { Auto = 0, None = 1, Fixed = 2 };

struct FontSpec {
  Family family;
  OpticalSize optical_mode = OpticalSize::Auto;
  float optical_size = 0;
  std::string variation_settings;  // CSS font-variation-settings
  std::string feature_settings;    // CSS font-feature-settings; 'trak' is the tracking switch
  float size = 16;
  float weight = 400;
  float line_height = 0;           // points; 0 or less: 1.25 x size
  float letter_spacing = 0;        // points
  bool italic = false;
};

// The parts of a styled span that change shaping. Colours and decorations stay with the caller
// and are found again through the run's brush (span index + 1).
struct ShapeSpan {
  uint32_t start = 0, end = 0;
  std::optional<float> weight;
  std::optional<float> size;
  bool mono = false;
  bool italic = false;
};

// An inline chip over a label range: a leading and a trailing zero-height box around it.
struct PillChip {
  uint32_t start = 0, end = 0;
  bool icon = false;
  // A chip with its own side widths (a bare icon): leading = sum, trailing = 0.
  std::optional<std::pair<float, float>> bare;
};

// One paragraph block: kind 0 paragraph, 1 and 2 list items (with level), 3 quote, 4 code.
struct Block {
  uint8_t kind = 0;
  uint8_t level = 0;
};

}  // namespace vorn::text
