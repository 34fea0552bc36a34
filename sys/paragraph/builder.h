#pragma once
// The ranged builder: a text, default properties, properties over byte ranges and inline boxes
// in; a shaped Layout out. Itemises by style, bidi level, script and font coverage (with the
// collection's fallback lists), shapes each item and finds the line-break opportunities.
#include <memory>
#include <string_view>
#include <vector>

#include "sys/font_collection/font_collection.h"
#include "sys/paragraph/layout.h"
#include "sys/paragraph/style.h"

namespace sys::paragraph {

// Scratch state reused across builds (shaping buffer, break iterators) and the shaped words
// of earlier builds. One per thread. A context made with `keep_words` false keeps no text
// after a build, for texts that must not linger (secure entry).
class LayoutContext {
 public:
  explicit LayoutContext(bool keep_words = true);
  ~LayoutContext();
  LayoutContext(const LayoutContext&) = delete;
  LayoutContext& operator=(const LayoutContext&) = delete;
  struct Scratch;
  Scratch& scratch() { return *scratch_; }
  // Drops the shaped words, so the next builds shape everything again.
  void forget_words();

 private:
  std::unique_ptr<Scratch> scratch_;
};

class Builder {
 public:
  // `quantise`: each line's baseline and bottom land on whole device pixels (the line's height
  // rounded, its baseline rounded within it), as a renderer that snaps text to pixels draws it.
  Builder(LayoutContext& context, const sys::font_collection::FontCollection& fonts, std::string_view text,
          float scale, bool quantise);
  void push_default(Property property);
  void push(Property property, uint32_t start, uint32_t end);
  void push_inline_box(InlineBox box);
  // Shapes the text. The layout has no lines until it is broken.
  Layout build();

  // A property over a byte range, as pushed.
  struct Ranged {
    Property property;
    uint32_t start, end;
  };

 private:
  LayoutContext& context_;
  const sys::font_collection::FontCollection& fonts_;
  std::string text_;
  float scale_;
  bool quantise_;
  bool no_wrap_ = false;
  Style defaults_;
  std::vector<Ranged> ranged_;
  std::vector<InlineBox> boxes_;
};

}  // namespace sys::paragraph
