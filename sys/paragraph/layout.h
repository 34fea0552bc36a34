#pragma once
// A shaped paragraph: clusters and glyph runs in logical order, broken into lines that can be
// broken again at another width without shaping again.
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "sys/font_collection/font_collection.h"
#include "sys/paragraph/style.h"

namespace sys::paragraph {

using sys::font_collection::Face;

struct Glyph {
  uint32_t id = 0;
  float x = 0;        // offset from the cluster's pen position, pixels
  float y = 0;
  float advance = 0;
};

// One cluster: the smallest unit of text that is not split, in logical order.
struct Cluster {
  uint32_t start = 0, end = 0;      // bytes
  float advance = 0;                // pixels, spacing included
  uint32_t glyph_start = 0, glyph_count = 0;
  uint32_t run = 0;                 // shaped run it belongs to; unused for boxes
  int32_t box = -1;                 // inline box index, or -1
  bool whitespace = false;
  bool newline = false;             // a hard break ends the line after it
  bool break_before = false;        // a line may start here
  bool rtl = false;
  float justify = 0;                // extra advance from justified alignment, included in advance
};

// A stretch shaped with one face, one style, one script and one bidi level. The face belongs to
// the font collection the layout was built with, which must outlive the layout's readers.
struct ShapedRun {
  uint32_t start = 0, end = 0;      // bytes
  uint32_t cluster_start = 0, cluster_end = 0;
  const Face* face = nullptr;
  uint32_t style = 0;               // index into the layout's style table
  uint8_t level = 0;                // bidi embedding level
  float font_size = 0;              // pixels
  float ascent = 0, descent = 0, line_height = 0;  // pixels
  std::vector<int> coords;          // normalised variation coordinates (2.14)
};

// A run as placed on a line, in visual order.
struct LineRun {
  uint32_t run = 0;
  uint32_t cluster_start = 0, cluster_end = 0;  // logical cluster range on this line
  float x = 0;                                   // pen position of the visual start
  float advance = 0;
};

struct PositionedBox {
  uint64_t id = 0;
  uint32_t index = 0;
  float x = 0, y = 0, width = 0, height = 0;
};

enum BreakReason : uint8_t {
  kWrap = 0,          // at a break opportunity
  kEmergency = 1,     // no opportunity fitted: broken inside a word
  kParagraph = 2,     // hard break or end of text
  kBoxWrap = 3,       // before an inline box
  kNone = 255,
};

struct Line {
  uint32_t start = 0, end = 0;                 // bytes, trailing white space and line feed included
  uint32_t cluster_start = 0, cluster_end = 0;
  float offset = 0;                            // start offset given to the breaker (indent)
  float x = 0;                                 // offset plus alignment
  float width = 0;                             // advance without trailing white space
  float full_advance = 0;                      // advance with trailing white space
  float max_advance = 0;
  float align_width = 0;
  float top = 0, baseline = 0, bottom = 0;     // pixels
  float ascent = 0, descent = 0;
  uint8_t reason = kNone;
  std::vector<LineRun> runs;                   // visual order
  std::vector<PositionedBox> boxes;
};

class LineBreaker;

class Layout {
 public:
  const std::string& text() const { return text_; }
  float scale() const { return scale_; }
  // Whether line boxes were put on whole device pixels.
  bool quantised() const { return quantise_; }
  std::span<const Line> lines() const { return lines_; }
  std::span<const ShapedRun> runs() const { return runs_; }
  std::span<const Cluster> clusters() const { return clusters_; }
  std::span<const Glyph> glyphs() const { return glyphs_; }
  std::span<const InlineBox> inline_boxes() const { return boxes_; }
  std::span<const Style> styles() const { return styles_; }
  const Style& style_of(const ShapedRun& run) const { return styles_[run.style]; }

  // Widest line without trailing white space, and the total height, in pixels.
  float width() const;
  float height() const;
  // Widest line counting trailing white space.
  float full_width() const;

  LineBreaker break_lines();
  // Breaks every line at one maximum advance (infinity: hard breaks only) and aligns at start.
  void break_all_lines(float max_advance);
  // Places lines horizontally within their alignment widths. Justified lines that end in a soft
  // wrap share their free width among their inner white space; other lines start-align.
  void align(Alignment alignment);

 private:
  friend class Builder;
  friend class LineBreaker;
  void finish_line(Line& line);
  // Pen positions of a line's runs and inline boxes from its cluster advances.
  void place_runs(Line& line);
  // Takes back the white-space widening of justified alignment.
  void unjustify();
  void justify(Line& line);

  std::string text_;
  float scale_ = 1;
  bool quantise_ = false;
  bool no_wrap_ = false;
  std::vector<Style> styles_;
  std::vector<ShapedRun> runs_;
  std::vector<Cluster> clusters_;
  std::vector<Glyph> glyphs_;
  std::vector<InlineBox> boxes_;
  std::vector<Line> lines_;
  float empty_ascent_ = 0, empty_descent_ = 0, empty_line_height_ = 0;
  bool justified_ = false;
};

// The break loop: one line at a time, each with its own maximum advance and start offset.
class LineBreaker {
 public:
  explicit LineBreaker(Layout& layout);
  // Breaks the next line. Returns the reason it ended, kNone when nothing is left.
  uint8_t break_next(float max_advance, float start_offset, float align_width);
  // Breaks every remaining line at one maximum advance.
  void break_remaining(float max_advance);
  Layout& layout() { return layout_; }

 private:
  Layout& layout_;
  uint32_t next_ = 0;
  float y_ = 0;
  bool done_ = false;
};

// How many times any layout has called the shaper: lets tests prove re-breaking does not shape.
uint64_t shape_count();

}  // namespace sys::paragraph
