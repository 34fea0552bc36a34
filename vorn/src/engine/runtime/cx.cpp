/*
 * Gives an embedded view its own context and folds the results back, guarding the recorded reads
 * with a reader count and a writer flag.
 */
#include "vorn/src/engine/runtime/cx.h"

#include "base/src/fatal.h"

namespace vorn::runtime::cx {

ReadList::Borrow::Borrow(ReadList& list, bool write) : list_(list), write_(write) {
  // Checked before either mark is set: a second reader may join a first, but a writer needs the
  // list to itself.
  if (list.writer_ || (write && list.readers_ > 0)) vorn::fatal("layout reads already borrowed");
  if (write) list.writer_ = true;
  else ++list.readers_;
}

ReadList::Borrow::~Borrow() {
  if (write_) list_.writer_ = false;
  else --list_.readers_;
}

Cx Cx::retype() {
  Cx out;
  out.caret = caret;
  out.paint_defaults = paint_defaults;
  out.titlebar = titlebar;
  out.pixel_scale = pixel_scale;
  out.dark = dark;
  out.rects.rects = rects.rects;
  out.rects.selection = rects.selection;  // shared, not copied
  out.accent = accent;
  {
    // The braces end both borrows before `out` is returned.
    auto source = reads.borrow();
    out.reads.borrow_mut().reads() = source.reads();
  }
  out.title_inset = title_inset;
  out.chrome_insets = chrome_insets;
  out.time_scale = time_scale;
  out.scroll_bar_style = scroll_bar_style;
  out.motion_pref = motion_pref;
  out.reduce_motion = reduce_motion;
  out.read_layout = read_layout;
  return out;
}

void Cx::absorb(Cx inner) {
  paint_defaults = inner.paint_defaults;
  time_scale = inner.time_scale;
  scroll_bar_style = inner.scroll_bar_style;
  motion_pref = inner.motion_pref;
  reduce_motion = inner.reduce_motion;
  // Sticky, unlike the settings above, which take the inner value: once either view has read
  // layout, the flag stays set.
  read_layout = read_layout || inner.read_layout;
  auto mine = reads.borrow_mut();
  for (layout_read::LayoutRead& r : inner.reads.borrow_mut().reads())
    layout_read::note_read_at(mine.reads(), r.key, std::move(r.same), r.extra);
}

}  // namespace vorn::runtime::cx
