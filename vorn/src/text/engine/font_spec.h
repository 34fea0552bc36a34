#pragma once
// The base font of a text, with the span, pill chip and block types the text system shapes,
// keys and breaks a styled text by.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "vorn/src/text/edit/model.h"
#include "vorn/src/core/text_span/pill_chip.h"
#include "vorn/src/core/text_span/span.h"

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

// Styled ranges, pill chips and paragraph blocks come from their owners.
using span::PillChip;
using span::Span;
using edit::model::Block;

}  // namespace vorn::text
