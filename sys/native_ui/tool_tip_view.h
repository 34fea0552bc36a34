#pragma once
// A view that shows tool tips over rectangles of a window. This desktop has no system tool tips,
// so the only view is the recording one: it hands out tags from 1 and keeps what is installed.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace sys::native_ui {

class ToolTipView {
 public:
  virtual ~ToolTipView() = default;
  // `rect`: x, y, width, height in view points (origin top left). Returns the tip's tag.
  virtual int64_t add_tool_tip(const std::array<double, 4>& rect, const std::string& text) = 0;
  virtual void remove_tool_tip(int64_t tag) = 0;
  virtual void remove_all_tool_tips() = 0;
};

class RecordingToolTipView final : public ToolTipView {
 public:
  int64_t add_tool_tip(const std::array<double, 4>& rect, const std::string& text) override {
    tips[next_tag] = {rect, text};
    return next_tag++;
  }
  void remove_tool_tip(int64_t tag) override { tips.erase(tag); }
  void remove_all_tool_tips() override {
    tips.clear();
    ++remove_all_calls;
  }

  std::map<int64_t, std::pair<std::array<double, 4>, std::string>> tips;
  int64_t next_tag = 1;
  int remove_all_calls = 0;
};

}  // namespace sys::native_ui
