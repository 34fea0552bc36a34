#pragma once
// Clicks in text inputs: the pointer steps waiting for their `InputPointer` action, the text
// input's own click count (1 caret, 2 word, 3 line, then staying at 3), and the hit test and
// unit rules that treat inline chips as single characters.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace sys::paragraph { class Layout; }
namespace vorn::edit { class TextEdit; }

namespace vorn::runtime::input_click {

struct Step {
  enum Kind : uint8_t { Press = 0, Extend = 1, Drag = 2, Stale = 3 };
  uint8_t kind = Press;
  uint8_t count = 1;  // a press's click count
  friend bool operator==(Step, Step) = default;
};

struct LastClick {
  std::string key;
  double at = 0;
  float x = 0, y = 0;
  uint8_t count = 0;
};

// Units of `unit_at`.
inline constexpr uint8_t kCaret = 0, kWord = 1, kLine = 2;

struct InputClick {
  std::deque<std::pair<std::string, Step>> steps;  // front: the oldest
  std::optional<LastClick> last_click;
  std::optional<std::string> drag;  // the input a press started a selection drag in
  std::pair<uint64_t, uint64_t> anchor_range{};  // what the last press selected
  bool pressing = false;
  uint8_t unit = kCaret;  // the unit of the last press

  // A press in the text input `key` (the pointer-press entry): counts it, records it, starts
  // the drag and queues the step, which it returns; the caller queues the `InputPointer` action.
  Step press(const std::string& key, double now, float x, float y, bool shift, double interval);
  // A move while the press is held: queues a drag step.
  void drag_step(const std::string& key);

  void clear_last() { last_click.reset(); }
  void on_focus_change(const std::optional<std::string>& focused);
  void clear();
  void drop_drag();
  bool end_press();

 private:
  void stale_drags();
};

// The caret index and the cluster-start index in the edit's model for the local point (x, y).
std::pair<uint64_t, uint64_t> hit(const edit::TextEdit& edit, const sys::paragraph::Layout& layout, bool single_line,
                                  float x, float y, float scale);
// The (start, end) model range of `unit` around `index`.
std::pair<uint64_t, uint64_t> unit_at(const edit::TextEdit& edit, uint64_t index, uint8_t unit);

}  // namespace vorn::runtime::input_click
