#pragma once
// The runtime's steps the headless frame loop drives, in one place: the frame turn, the viewport
// and focus entries, element look-ups and listing, the clear colour and the paint list. While
// the paint pass draws nothing the frame is cleared only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sys/gpu/gpu.h"
#include "vorn/src/services/frame_timing/clock.h"

namespace vorn::runtime { class Runtime; }
namespace vorn::render { class Renderer; }

namespace vorn::tooling::headless::frame_seam {

// One element of the runtime's listing, in tree order.
struct Listed {
  std::string path;
  std::optional<std::string> key;
  std::string role;
  float opacity = 1;
  float x = 0, y = 0, w = 0, h = 0;  // window points
  bool exiting = false;
  std::optional<size_t> parent;  // index in the listing
};

// Advances the runtime through the window's frame clock to the virtual instant `at`, by exactly
// `elapsed` seconds, and builds the frame; true when the frame needed drawing (something changed
// or animates).
bool frame_step(runtime::Runtime& runtime, frame::clock::FrameClock& clock, frame::Instant at, double elapsed);
// The earliest time (on the runtime's clock) at which the runtime asked to be woken: a timer
// or a motion deadline; none when it waits for nothing.
std::optional<double> next_wake(const runtime::Runtime& runtime);
// The window's content size in points and its pixel scale changed.
void change_viewport(runtime::Runtime& runtime, float width, float height, float scale);
// The window gained or lost focus; the application's own focus handler has already run.
void window_focus(runtime::Runtime& runtime, bool focused);
// An application update ran; the view must be rebuilt.
void mark_changed(runtime::Runtime& runtime);
// The centre of the first element whose key or key path is `key`, in window points.
std::optional<std::array<float, 2>> find(runtime::Runtime& runtime, const std::string& key);
std::vector<Listed> elements(runtime::Runtime& runtime);
// The runtime's remembered pointer position, if any.
std::optional<std::array<float, 2>> pointer(runtime::Runtime& runtime);
// The colour the frame is cleared to before its paint list (premultiplied RGBA, 0 to 1).
std::array<float, 4> clear_color(runtime::Runtime& runtime);
// Hands the frame's paint list to the renderer; false while the runtime has no paint list.
bool prepare_paint(runtime::Runtime& runtime, render::Renderer& renderer, const gpu::Device& device,
                   const gpu::Queue& queue, std::uint32_t width, std::uint32_t height);
// Window settings a host copies into a new window's runtime. Each marks the frame changed when
// it changes something.
void set_transparent(runtime::Runtime& runtime, bool transparent);
// The scroll-bar visibility (0 automatic, 1 when scrolling, 2 always) in place of the system's.
void show_scroll_bars(runtime::Runtime& runtime, std::uint8_t shown);
// The window's origin on the desktop, in points; a change reports element rectangles.
void set_window_origin(runtime::Runtime& runtime, float x, float y);
// Whether the window's height follows its content.
void set_fit_height(runtime::Runtime& runtime, bool fit);
// The height the content asks for at the current width, in points (a measurement that leaves
// no trace).
float content_height(runtime::Runtime& runtime);
// The window was sized to `height` from outside: a content height the runtime asked for that
// differs by more than half a point is dropped.
void drop_content_height(runtime::Runtime& runtime, float height);
// Opens the pop-up menus the frame asked for, without showing anything.
void open_popups(runtime::Runtime& runtime);
// Answers the open pop-up menu with an entry's value, or cancels it; the refusal's text.
std::optional<std::string> resolve_popup(runtime::Runtime& runtime, const std::optional<std::string>& pick);
// Whether the frame blends in sRGB-encoded values (the target then stores them unconverted).
bool srgb_blend(runtime::Runtime& runtime);
// For the run summary.
std::size_t instance_count(runtime::Runtime& runtime);
std::size_t layout_node_count(runtime::Runtime& runtime);
std::size_t glyph_count(runtime::Runtime& runtime);

}  // namespace vorn::tooling::headless::frame_seam
