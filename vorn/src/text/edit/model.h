#pragma once
// The formatting vocabulary of a rich edit: inline marks over byte ranges and one block per line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vorn/src/core/color/color.h"

namespace vorn::edit::model {

// Kind numbers are fixed: bit positions of the allowed-marks mask, the sort key of normalised
// marks, and the numbers of the HTML probe.
enum class MarkKind : uint8_t { Strong = 0, Em = 1, Underline = 2, Strike = 3, Code = 4, Link = 5, Pill = 6 };

std::string_view mark_kind_name(MarkKind kind);

struct Mark {
  MarkKind kind = MarkKind::Strong;
  std::string payload;  // the href of a Link, the label of a Pill; empty otherwise

  static Mark strong() { return {MarkKind::Strong, {}}; }
  static Mark em() { return {MarkKind::Em, {}}; }
  static Mark underline() { return {MarkKind::Underline, {}}; }
  static Mark strike() { return {MarkKind::Strike, {}}; }
  static Mark code() { return {MarkKind::Code, {}}; }
  static Mark link(std::string href) { return {MarkKind::Link, std::move(href)}; }
  static Mark pill(std::string label) { return {MarkKind::Pill, std::move(label)}; }

  bool has_payload() const { return kind == MarkKind::Link || kind == MarkKind::Pill; }
  friend bool operator==(const Mark& a, const Mark& b) {
    return a.kind == b.kind && (!a.has_payload() || a.payload == b.payload);
  }
};

struct MarkRange {
  Mark mark;
  uint64_t start = 0;
  uint64_t end = 0;
  friend bool operator==(const MarkRange&, const MarkRange&) = default;
};

enum BlockKind : uint8_t { Paragraph = 0, Bullet = 1, Numbered = 2, Quote = 3, CodeBlock = 4 };

// Passed as the block kind for new lines: they follow the surviving line's block.
inline constexpr uint8_t kFollowLine = 255;

struct Block {
  uint8_t kind = Paragraph;
  uint8_t level = 0;  // list nesting 0–3; meaningful for Bullet and Numbered only

  bool is_list() const { return kind == Bullet || kind == Numbered; }
  // Equal as a document sees it: the level counts only for list lines.
  bool same_as(const Block& o) const { return kind == o.kind && (!is_list() || level == o.level); }
  friend bool operator==(const Block&, const Block&) = default;

  // The line indent in points for a block of this kind at this level and font size.
  static float indent_pt(uint8_t kind, uint8_t level, float size);
};

// Colours of rich editing (linear RGBA).
struct RichStyle {
  std::optional<color::Color> code_color;
  std::optional<color::Color> marker_color;
  color::Color code_background{0.14653283f, 0.16828993f, 0.20715415f, 0.16f};
  color::Color code_block_background{0.1086394f, 0.1265462f, 0.1588609f, 0.12f};
  color::Color link_color{0.04412286f, 0.33469918f, 0.9224644f, 1.0f};
  color::Color quote_bar{0.16334027f, 0.2224187f, 0.31523275f, 0.45f};
};

}  // namespace vorn::edit::model
