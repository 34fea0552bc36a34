#pragma once
// The application's icon as the windows of the event loop show it: the icon sink the loop hands
// to the application icon keeps the words here, and each window host puts them on its window
// when they change (main thread only).
#include <cstdint>
#include <vector>

#include "sys/native_ui/icon_sink.h"

namespace vorn::window {

struct WindowIcon {
  std::vector<uint32_t> words;  // width, height, then ARGB words
  uint64_t generation = 0;      // 0: no icon was set
};
inline WindowIcon& window_icon() {
  static WindowIcon icon;
  return icon;
}

class WindowIconSink final : public sys::native_ui::IconSink {
 public:
  void set_icon(const std::vector<uint32_t>& icon) override {
    WindowIcon& shown = window_icon();
    shown.words = icon;
    ++shown.generation;
  }
};

}  // namespace vorn::window
