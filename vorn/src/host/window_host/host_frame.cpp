// A window's frame on its screen: where a placement puts it, the window manager's frame around
// its content, and the window-frame requests the runtime makes with their motion. Frames are in
// points on the whole screen and count the window manager's frame; the runtime's screen origin
// is its content's corner.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/tooling/headless/frame_seam.h"
#include "vorn/src/tooling/headless/loop.h"
#include "vorn/src/engine/windowing/frame_request.h"
#include "vorn/src/host/window_host/host_core.h"
#include "vorn/src/host/window_host/native_screens.h"
#include "vorn/src/services/platform/placement.h"

namespace vorn::window::host {

namespace seam = tooling::headless::frame_seam;

// The platform's placement over the monitors as screens (native_screens). The screen was settled
// when the request was made (the pointer's screen then, not now).
Placement placement_on(const windows::PlaceRequest& request, const std::vector<shell::Monitor>& monitors, float width,
                       float height) {
  const std::vector<sys::native_ui::Screen> screens = native_screens(monitors);
  const auto placed = platform::native::place_among(screens, std::nullopt, {width, height}, request.screen, request.frame);
  if (!placed) return {};
  const shell::Monitor& m = monitors[size_t(placed->screen - screens.data())];
  const double scale = m.scale > 0 ? m.scale : 1;
  // Points from the monitor's top-left corner, bottom-up to top-down, then its pixels.
  const auto pixels = [&](double points) { return std::clamp<double>(std::round(points * scale), INT32_MIN, INT32_MAX); };
  const sys::native_ui::Rect& on = placed->screen->frame;
  const double dx = placed->rect.x - on.x, dy = (on.y + on.h) - (placed->rect.y + placed->rect.h);
  Placement out;
  out.x = int32_t(std::clamp<double>(m.x + pixels(dx), INT32_MIN, INT32_MAX));
  out.y = int32_t(std::clamp<double>(m.y + pixels(dy), INT32_MIN, INT32_MAX));
  out.width = float(placed->rect.w);
  out.height = float(placed->rect.h);
  return out;
}

void HostCore::apply_placement() {
  if (!placement_ || !win_) return;
  // The window is placed with its frame: the window manager's title bar and borders count.
  const std::array<uint32_t, 2> outer = outer_pixels();
  const Placement placed =
      placement_on(*placement_, win_->shell.monitors(), float(outer[0]) / scale_, float(outer[1]) / scale_);
  // Frames given outright (or the whole screen) size the window too.
  const std::array<uint32_t, 2> inner = inner_pixels(placed.width, placed.height);
  if (inner[0] != width_ || inner[1] != height_) win_->shell.request_inner_size(win_->id, inner[0], inner[1]);
  win_->shell.set_outer_position(win_->id, placed.x, placed.y);
}

void HostCore::set_position(std::array<int32_t, 2> at) {
  placement_.reset();
  setup_.attributes.position = at;
  if (win_) win_->shell.set_outer_position(win_->id, at[0], at[1]);
}

std::array<uint32_t, 2> HostCore::outer_pixels() const {
  const shell::FrameExtents x = win_ ? win_->shell.frame_extents(win_->id) : shell::FrameExtents{};
  return shell::saturate_size(uint64_t(width_) + x.left + x.right, uint64_t(height_) + x.top + x.bottom, UINT32_MAX);
}

std::array<uint32_t, 2> HostCore::inner_pixels(float width, float height) const {
  const shell::FrameExtents x = win_ ? win_->shell.frame_extents(win_->id) : shell::FrameExtents{};
  const auto side = [&](float points, uint32_t frame) {
    const int64_t pixels = int64_t(std::max<uint32_t>(tooling::headless::pixels_of(points, scale_), 1)) - frame;
    return uint64_t(std::max<int64_t>(pixels, 1));
  };
  return shell::saturate_size(side(width, x.left + x.right), side(height, x.top + x.bottom));
}

window::frame::Size HostCore::outer_size(const window::frame::Size& content) const {
  const shell::FrameExtents x = win_ ? win_->shell.frame_extents(win_->id) : shell::FrameExtents{};
  return {content[0] + float(x.left + x.right) / scale_, content[1] + float(x.top + x.bottom) / scale_};
}

std::optional<std::array<float, 2>> HostCore::content_origin() const {
  if (!win_) return std::nullopt;
  const std::optional<std::array<int32_t, 2>> at = win_->shell.outer_position(win_->id);
  if (!at) return std::nullopt;
  const shell::FrameExtents x = win_->shell.frame_extents(win_->id);
  return std::array<float, 2>{float(double((*at)[0]) + x.left) / scale_, float(double((*at)[1]) + x.top) / scale_};
}

std::optional<HostCore::ScreenGeometry> HostCore::geometry() const {
  if (!win_) return std::nullopt;
  const std::optional<std::array<int32_t, 2>> at = win_->shell.outer_position(win_->id);
  const std::vector<shell::Monitor> monitors = win_->shell.monitors();
  if (!at || monitors.empty()) return std::nullopt;
  const std::array<uint32_t, 2> outer = outer_pixels();
  // The window's screen holds the centre of its frame; the primary when none does.
  const double cx = (*at)[0] + outer[0] * 0.5, cy = (*at)[1] + outer[1] * 0.5;
  const shell::Monitor* on = &monitors.front();
  for (const shell::Monitor& m : monitors) {
    if (cx >= m.x && cx < double(m.x) + m.width && cy >= m.y && cy < double(m.y) + m.height) {
      on = &m;
      break;
    }
  }
  const float s = scale_;
  ScreenGeometry g;
  g.frame = {float((*at)[0]) / s, float((*at)[1]) / s, float(outer[0]) / s, float(outer[1]) / s};
  // Windows are kept within the monitor's work area, clear of the desktop's panels and docks.
  const std::array<int32_t, 4> visible =
      on->work.value_or(std::array<int32_t, 4>{on->x, on->y, int32_t(on->width), int32_t(on->height)});
  g.visible = {float(visible[0]) / s, float(visible[1]) / s, float(visible[2]) / s, float(visible[3]) / s};
  return g;
}

bool HostCore::follow_origin() {
  if (!rt_) return false;
  const std::optional<std::array<float, 2>> origin = content_origin();
  return origin && rt_->set_window_origin((*origin)[0], (*origin)[1]);
}

void HostCore::set_frame(const window::frame::Rect& rect) {
  if (!win_) return;
  const std::array<uint32_t, 2> size = inner_pixels(rect[2], rect[3]);
  const auto corner = [&](float points) {
    return int32_t(std::clamp<double>(std::round(double(points) * scale_), INT32_MIN, INT32_MAX));
  };
  win_->shell.set_outer_position(win_->id, corner(rect[0]), corner(rect[1]));
  if (size[0] != width_ || size[1] != height_) win_->shell.request_inner_size(win_->id, size[0], size[1]);
  // The frame draws at the new size at once; the server's own word on it follows as an event.
  resize_to(size[0], size[1]);
  // The runtime's screen coordinates are the content's, inside the window manager's frame.
  const shell::FrameExtents x = win_->shell.frame_extents(win_->id);
  if (rt_->set_window_origin(rect[0] + float(x.left) / scale_, rect[1] + float(x.top) / scale_)) dirty_ = true;
}

void HostCore::take_frame_request(bool allow, double t) {
  if (!rt_) return;
  rt_->window.frame_request_at_rest = false;
  const std::optional<runtime::frame::FrameRequest> asked = std::exchange(rt_->turn.latched.window_frame, std::nullopt);
  if (!asked) return;
  std::optional<window::frame::Size> size;
  if (asked->size) {
    const window::frame::SizeLimits limits{setup_.attributes.min_inner_size, setup_.attributes.max_inner_size};
    size = window::frame::clamp_size(*asked->size, setup_.size, limits);
    // The window's content size from now on, also where it is made again after a release.
    setup_.size = *size;
    if (!win_) {
      width_ = tooling::headless::pixels_of((*size)[0], scale_);
      height_ = tooling::headless::pixels_of((*size)[1], scale_);
      seam::change_viewport(*rt_, (*size)[0], (*size)[1], scale_);
    }
  }
  const std::optional<ScreenGeometry> g = geometry();
  if (!g) return;  // no window or no screen: the request is dropped
  const window::frame::Rect base = frame_anim_ ? frame_anim_->target : g->frame;
  // The request sizes the window's content; its frame is that much larger.
  const std::optional<window::frame::Size> outer = size ? std::optional(outer_size(*size)) : std::nullopt;
  const window::frame::Rect target =
      window::frame::snap(window::frame::requested_frame(base, g->visible, outer, asked->centre), scale_);
  // A move alone keeps the curve of the animation under way; a new size takes only its own.
  std::optional<vorn_motion::spring::Spring> curve = asked->spring;
  if (!curve && !size && frame_anim_) curve = frame_anim_->spring;
  if (allow) {
    frame_anim_ = window::frame::FrameAnim::retarget(frame_anim_, curve, g->frame, target, t);
    last_set_origin_ = std::array<float, 2>{g->frame[0], g->frame[1]};
    dirty_ = true;
    return;
  }
  frame_anim_.reset();
  set_frame(target);
}

void HostCore::step_frame_anim(double t) {
  if (!frame_anim_) return;
  const std::optional<ScreenGeometry> g = geometry();
  if (!g) return;
  if (last_set_origin_) {
    const float dx = g->frame[0] - (*last_set_origin_)[0], dy = g->frame[1] - (*last_set_origin_)[1];
    if (std::abs(dx) > 0.5f || std::abs(dy) > 0.5f) frame_anim_->shift(dx, dy);
  }
  const window::frame::Rect at = window::frame::snap(frame_anim_->sample(t).first, scale_);
  set_frame(at);
  last_set_origin_ = std::array<float, 2>{at[0], at[1]};
  if (!frame_anim_->spring || t >= frame_anim_->end) frame_anim_.reset();
}

void HostCore::land_frame() {
  const std::optional<window::frame::FrameAnim> anim = std::exchange(frame_anim_, std::nullopt);
  if (anim && win_) set_frame(anim->target);
}

void HostCore::request_size(double width, double height) {
  if (!win_ || !shell_) return;
  const float w = win::requested_side(width, rt_->window.viewport[0]);
  const float h = win::requested_side(height, rt_->window.viewport[1]);
  const auto pixels = [&](float points) { return std::max<uint32_t>(tooling::headless::pixels_of(points, scale_), 1); };
  shell_->request_inner_size(win_->id, pixels(w), pixels(h));
}

}  // namespace vorn::window::host
