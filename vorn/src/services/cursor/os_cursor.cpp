/*
 * Remembers the cursor last applied to a window and calls the sink when the desktop needs to be
 * told. apply compares the wanted cursor with current_, and show chooses between image, hidden and
 * theme cursors. The host asks reassert_at when to wake and calls reassert then. Images go through
 * the thread's cache at one fixed scale.
 */
#include "vorn/src/services/cursor/os_cursor.h"

#include <utility>

#include "vorn/src/services/cursor/image_cursors.h"

namespace vorn::cursor {

namespace {
constexpr float kImageScale = 2;
constexpr double kReassertEvery = 0.05;
}  // namespace

std::string_view theme_name(uint8_t kind) {
  switch (kind) {
    case Cursor::kPointingHand: return "pointer";
    case Cursor::kText: return "text";
    case Cursor::kOpenHand: return "grab";
    case Cursor::kClosedHand: return "grabbing";
    case Cursor::kNotAllowed: return "not-allowed";
    case Cursor::kMove: return "move";
    case Cursor::kResizeLeftRight: return "col-resize";
    case Cursor::kResizeUpDown: return "row-resize";
    case Cursor::kCrosshair: return "crosshair";
    default: return "default";
  }
}

// With build set, a cache miss decodes the image; without it, a miss gives false. A remembered
// failure gives false too, as its cursor is null.
bool OsCursor::show_image(const CursorImage& image, bool build) {
  ImageCursors& cache = thread_cursors();
  std::optional<ImageCursors::Lookup> found = build ? cache.get(image, kImageScale) : cache.cached(image, kImageScale);
  if (!found || !found->cursor) return false;
  const BuiltCursor& c = *found->cursor;
  sink_->show_image({c.width, c.height, c.hot[0], c.hot[1], c.rgba});
  return true;
}

void OsCursor::show(const Cursor& cursor) {
  if (cursor.kind == Cursor::kImage && cursor.image && show_image(*cursor.image, true)) return;
  if (cursor.kind == Cursor::kHidden) {
    sink_->show_hidden();
    return;
  }
  // A failed image shows the arrow.
  sink_->show_theme(std::string(theme_name(cursor.kind == Cursor::kImage ? Cursor::kArrow : cursor.kind)));
}

void OsCursor::apply(const Cursor& wanted, bool in_window) {
  if (!in_window) {
    // Leaving the window shows the default cursor once; later calls from outside find current_
    // empty and send nothing.
    if (current_.has_value()) show(Cursor{});
    current_.reset();
    return;
  }
  const std::optional<Cursor> previous = std::exchange(current_, wanted);
  if (wanted.kind == Cursor::kImage) {
    const float previous_scale = std::exchange(image_scale_, kImageScale);
    // The same image again is only re-set from the cache, without going through the builder.
    if (previous && previous->kind == Cursor::kImage && previous->image && wanted.image &&
        *previous->image == *wanted.image && previous_scale == kImageScale) {
      reassert();
      return;
    }
    show(wanted);
    return;
  }
  // Kinds are enough here because images, which also differ by content, were handled above.
  if (previous && previous->kind == wanted.kind) return;  // the desktop still shows it
  show(wanted);
}

void OsCursor::reassert() {
  // A miss sends nothing, so this cannot replace the image with the arrow.
  if (current_ && current_->kind == Cursor::kImage && current_->image) show_image(*current_->image, false);
}

std::optional<double> OsCursor::reassert_at(double now) const {
  if (current_ && current_->kind == Cursor::kImage) return now + kReassertEvery;
  return std::nullopt;
}

}  // namespace vorn::cursor
