#pragma once
// Dragging an element out of a window into another application: what the element offers, the
// picture under the pointer (its own, or a snapshot of the element, optionally flattened onto a
// colour), and how the drag ended, reported to the element exactly once.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sys/dnd/drag_session.h"
#include "vorn/src/core/color/color.h"
#include "vorn/src/view/el/drag_item.h"
#include "vorn/src/view/el/drag_outcome.h"

namespace vorn::drag_out {

struct DragOutStart {
  std::string key;
  DragItem item;
  Size visible_origin{}, visible_size{};
  Size rect_origin{}, rect_size{};
  Size press_point{};
};


using OutcomeCallback = std::function<void(DragOutcome)>;

// ---- the picture ----
struct PixelRect {
  uint32_t x0 = 0, y0 = 0, width = 0, height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};
// The pixels an element's rectangle (points) covers at `scale`, clamped to the surface.
std::optional<PixelRect> pixel_rect(std::array<float, 4> rect, float scale, uint32_t surface_width, uint32_t surface_height);
// Premultiplied pixels back to straight alpha; fully transparent and opaque pixels stay.
void unpremultiply(std::vector<uint8_t>& rgba);
// Straight RGBA picture of one rectangle as a drag image placed exactly over it.
std::optional<DragImage> picture_of(const PixelRect& rect, float scale, std::vector<uint8_t> rgba);
std::optional<std::string> encode_png(uint32_t width, uint32_t height, std::string_view rgba);
// The picture over an opaque background (linear colour), mixed in linear light; none when it
// cannot be decoded or encoded.
std::optional<std::string> flatten(std::string_view png, const color::Color& background);

// ---- the session ----
uint32_t operation_mask(uint8_t operations);
DragOutcome outcome_for(uint32_t final_operation);
// The fanned frames: item i moved right and down by 3 x min(i, 4) points.
float fan_offset(size_t index);
// Calls the callback with the outcome; a failing callback is contained and reported.
void report(OutcomeCallback callback, DragOutcome outcome);
// Prepares and starts the drag; the callback hears the outcome exactly once on every path.
void begin(sys::dnd::DragSession& session, DragOutStart start, std::optional<DragImage> snapshot, OutcomeCallback on_end);

}  // namespace vorn::drag_out
