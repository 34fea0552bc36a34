#pragma once
// The view context: what the view may depend on besides the model (pixel scale, appearance,
// accents, chrome insets, the focused input's caret, last frame's element rectangles) and what it
// asks of the window beyond the element tree (paint defaults, title bar, time scale, reduced
// motion). Every layout value read through it is recorded, so the measurement can rebuild the
// view when such a value moves.
//
// One plain record rather than one per model type: the runtime core never looks at the model, so
// a view embedded for another model type gets a copy (`retype`) and is merged back (`absorb`).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorn/src/core/color/color.h"
#include "vorn/src/core/layout_read/layout_read.h"
#include "vorn/src/core/titlebar/titlebar.h"

namespace vorn::runtime::cx {

// The caret of the focused input: the key path of its element and its rectangle.
struct CaretRecord {
  std::string path;
  std::array<float, 4> rect{};
};

// The view's paint defaults: a foreground for texts, inputs and icons that set none, and a
// second optional value.
struct PaintDefaults {
  std::optional<color::Color> foreground;
  std::optional<color::Color> second;
};

// The recorded reads, borrowed one writer or any readers at a time; a clash is a broken
// invariant.
class ReadList {
 public:
  class Borrow {
   public:
    Borrow(ReadList& list, bool write);
    ~Borrow();
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    std::vector<layout_read::LayoutRead>& reads() { return list_.reads_; }

   private:
    ReadList& list_;
    bool write_;
  };
  Borrow borrow() { return Borrow(*this, false); }
  Borrow borrow_mut() { return Borrow(*this, true); }
  bool borrowed() const { return readers_ > 0 || writer_; }

 private:
  std::vector<layout_read::LayoutRead> reads_;
  int readers_ = 0;
  bool writer_ = false;
};

class Cx {
 public:
  std::optional<CaretRecord> caret;
  PaintDefaults paint_defaults;
  std::optional<titlebar::TitlebarSet> titlebar;
  float pixel_scale = 1;
  bool dark = false;
  layout_read::LayoutRects rects;
  std::array<color::Color, 4> accent{};
  ReadList reads;
  float title_inset = 0;
  titlebar::ChromeInsets chrome_insets;
  float time_scale = 1;
  std::array<uint8_t, 3> scroll_bar_style{};
  bool motion_pref = false;
  bool reduce_motion = false;
  bool read_layout = false;

  // A context for an embedded view: a copy of everything, the rectangle list shared.
  Cx retype();
  // Merges an embedded view's context back: its outputs, its layout dependence and its reads.
  void absorb(Cx inner);
};

}  // namespace vorn::runtime::cx
