#pragma once
// A window's pointer cursor as the desktop shows it. The window host applies the runtime's wanted
// cursor after every frame; an unchanged standard cursor costs nothing, and an image cursor is
// built once (through this thread's cache) and re-set every 50 ms while current, since desktops
// reset the cursor on their own.
#include <memory>
#include <optional>

#include "sys/native_ui/cursor_sink.h"
#include "vorn/src/services/cursor/cursor.h"

namespace vorn::cursor {

class OsCursor {
 public:
  explicit OsCursor(std::shared_ptr<sys::native_ui::CursorSink> sink) : sink_(std::move(sink)) {}

  // `in_window`: the runtime knows a pointer position in the window.
  void apply(const Cursor& wanted, bool in_window);
  // Re-sets a current image cursor from the cache; never builds.
  void reassert();
  // When the host should wake to re-set an image cursor: now + 50 ms while one is current.
  std::optional<double> reassert_at(double now) const;
  const std::optional<Cursor>& current() const { return current_; }

 private:
  void show(const Cursor& cursor);
  bool show_image(const CursorImage& image, bool build);

  std::shared_ptr<sys::native_ui::CursorSink> sink_;
  std::optional<Cursor> current_;
  float image_scale_ = 0;
};

}  // namespace vorn::cursor
