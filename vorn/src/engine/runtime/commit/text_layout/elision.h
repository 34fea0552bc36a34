#pragma once
// Shortened texts: a text over its line limit, or a one-line text wider than its box, is drawn
// from a copy with an ellipsis ("…", three bytes) where text was left out. `Elision` is the byte
// mapping between the full text and that copy, used to keep styling and decorations on the same
// characters.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sys/paragraph/layout.h"
#include "vorn/src/core/text_span/ranges.h"
#include "vorn/src/core/text_span/span.h"

namespace vorn::el::text_spec { struct TextSpec; }
namespace vorn::text { class TextSystem; }

namespace vorn::runtime::text_layout {

inline constexpr char kEllipsis[] = "\xE2\x80\xA6";  // U+2026
inline constexpr uint32_t kEllipsisBytes = 3;

// The shortened text is the full text up to `cut`, the ellipsis, then the full text from
// `resume` on; cut <= resume <= text length.
struct Elision {
  uint32_t cut = 0;
  uint32_t resume = 0;

  // A range of the full text as a range of the shortened text. A range reaching into the left-out
  // part covers the ellipsis, so the ellipsis takes the style of the text it replaces.
  std::pair<uint32_t, uint32_t> map(uint32_t start, uint32_t end) const;

  std::vector<text::span::Span> spans(const std::vector<text::span::Span>& in) const;
  void spans_into(const std::vector<text::span::Span>& in, std::vector<text::span::Span>& out) const;
  // Decorations whose range comes out empty are dropped.
  std::vector<text::span::TextHighlight> highlights(const std::vector<text::span::TextHighlight>& in) const;
  std::vector<text::span::Ring> rings(const std::vector<text::span::Ring>& in) const;
  std::vector<text::span::Strike> strikes(const std::vector<text::span::Strike>& in) const;
};

struct Shortened {
  std::shared_ptr<sys::paragraph::Layout> layout;
  Elision elision;
};

// Cuts a wrapped text after its last allowed line; none when `full` already keeps to the limit.
std::optional<Shortened> clamped(text::TextSystem& text, const el::text_spec::TextSpec& spec,
                                 const sys::paragraph::Layout& full, float scale, float width_px);
// Cuts a one-line text to `width_px`, keeping its head, its tail or both as the text spec (`TextSpec`) asks.
Shortened truncated(text::TextSystem& text, const el::text_spec::TextSpec& spec, float scale, float width_px);

// The text engine alignment of a spec: justified, centre and end apply only to wrapping text;
// a text that does not wrap is placed by its origin instead.
uint8_t engine_alignment(const el::text_spec::TextSpec& spec);

}  // namespace vorn::runtime::text_layout
