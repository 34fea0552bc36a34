#pragma once
// Where a window's pointer cursor goes: a cursor of the desktop's theme by name, an invisible
// one, or an image. The recording sink keeps each call as a line, for tests and headless runs.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sys::native_ui {

// Premultiplied RGBA rows and the hot spot, in pixels.
struct CursorPixels {
  uint32_t width = 0, height = 0, hot_x = 0, hot_y = 0;
  std::span<const uint8_t> rgba;
};

class CursorSink {
 public:
  virtual ~CursorSink() = default;
  virtual void show_theme(const std::string& name) = 0;
  virtual void show_hidden() = 0;
  virtual void show_image(const CursorPixels& pixels) = 0;
};

class RecordingCursorSink final : public CursorSink {
 public:
  // "theme pointer", "hidden", "image 16x16 at 3,4".
  std::vector<std::string> calls;
  void show_theme(const std::string& name) override { calls.push_back("theme " + name); }
  void show_hidden() override { calls.push_back("hidden"); }
  void show_image(const CursorPixels& p) override {
    calls.push_back("image " + std::to_string(p.width) + "x" + std::to_string(p.height) + " at " +
                    std::to_string(p.hot_x) + "," + std::to_string(p.hot_y));
  }
};

}  // namespace sys::native_ui
