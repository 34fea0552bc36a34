#pragma once
// What the platform's drag source does with a prepared drag-out: show the picture in its frame,
// offer the items to other applications, and say how the drag ended. The X11 drag protocol
// drives it where there is a window system; the recording stand-in keeps what it was given.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sys::dnd {

// Drag operations, as bits.
inline constexpr uint32_t kNone = 0, kCopy = 1, kLink = 2, kGeneric = 4, kMove = 16, kDelete = 32;

struct Frame {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Frame&, const Frame&) = default;
};

struct DragItem {
  std::vector<std::pair<std::string, std::string>> forms;  // (MIME type, bytes)
  Frame frame;
  friend bool operator==(const DragItem&, const DragItem&) = default;
};

// A picture as rows of straight-alpha 8-bit RGBA, for a source that draws it itself.
struct Pixels {
  uint32_t width = 0, height = 0;
  std::string rgba;
};

struct DragRequest {
  std::vector<DragItem> items;
  std::optional<std::string> picture_png;  // none: the frames show nothing
  std::optional<Pixels> picture_pixels;    // the same picture, decoded
  std::optional<std::string> icon_for;     // a file whose icon stands in for the picture
  uint32_t mask = kNone;                   // offered to other applications; none within ours
  bool ignore_modifiers = false;
};

class DragSession {
 public:
  virtual ~DragSession() = default;
  // Starts the drag; `ended` is called once with the final operation. False when it could not
  // start (then `ended` is never called).
  virtual bool begin(DragRequest request, std::function<void(uint32_t)> ended) = 0;
};

// Keeps each request and its end, for tests; the test ends the drag.
class RecordingDragSession final : public DragSession {
 public:
  bool refuse = false;
  std::vector<DragRequest> requests;
  std::function<void(uint32_t)> ended;

  bool begin(DragRequest request, std::function<void(uint32_t)> on_end) override {
    if (refuse) return false;
    requests.push_back(std::move(request));
    ended = std::move(on_end);
    return true;
  }
};

}  // namespace sys::dnd
