#pragma once
// Where the application's icon goes: the windows' icon property on X11, or a record for tests.
// The icon is given as the window-manager convention has it: width, height, then one 0xAARRGGBB
// word per pixel, rows top down, alpha not premultiplied.
#include <cstdint>
#include <vector>

namespace sys::native_ui {

class IconSink {
 public:
  virtual ~IconSink() = default;
  virtual void set_icon(const std::vector<uint32_t>& icon) = 0;
};

class RecordingIconSink final : public IconSink {
 public:
  void set_icon(const std::vector<uint32_t>& icon) override { icons.push_back(icon); }
  std::vector<std::vector<uint32_t>> icons;
};

}  // namespace sys::native_ui
