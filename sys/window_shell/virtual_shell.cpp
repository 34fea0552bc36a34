#include "sys/window_shell/virtual_shell.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sys::window_shell {

std::array<uint32_t, 2> saturate_size(uint64_t width, uint64_t height, uint32_t limit) {
  const auto side = [limit](uint64_t v) { return static_cast<uint32_t>(std::clamp<uint64_t>(v, 1, limit)); };
  return {side(width), side(height)};
}

std::vector<Rect> copied_rects(std::span<const Rect> damage, uint32_t width, uint32_t height, bool whole) {
  if (whole || damage.empty()) return {{0, 0, width, height}};
  std::vector<Rect> rects;
  for (Rect r : damage) {
    if (r.x >= width || r.y >= height) continue;
    r.width = std::min(r.width, width - r.x);
    r.height = std::min(r.height, height - r.y);
    if (r.width && r.height) rects.push_back(r);
  }
  return rects;
}

std::array<uint32_t, 2> initial_size(const WindowAttributes& attributes, double scale) {
  std::array<uint32_t, 2> size{800, 600};
  if (attributes.physical_inner_size) {
    size = *attributes.physical_inner_size;
  } else if (attributes.inner_size) {
    for (int i = 0; i < 2; ++i) {
      const double px = double((*attributes.inner_size)[i]) * scale;
      if (std::isfinite(px) && px > 0) size[i] = static_cast<uint32_t>(std::min<double>(std::round(px), kMaxWindowSide));
    }
  }
  return saturate_size(size[0], size[1]);
}

VirtualShell::VirtualShell() : monitors_{{"virtual", 1, 0, 0, 1920, 1080, 1, 60000}} {}

std::expected<WindowId, std::string> VirtualShell::create_window(const WindowAttributes& attributes) {
  Window w;
  w.attributes = attributes;
  w.title = attributes.title;
  w.visible = attributes.visible;
  const auto size = initial_size(attributes, scale_);
  w.width = size[0];
  w.height = size[1];
  if (attributes.position) {
    w.x = (*attributes.position)[0];
    w.y = (*attributes.position)[1];
  }
  const uint64_t id = next_id_++;
  windows_.emplace(id, std::move(w));
  return WindowId{id};
}

VirtualShell::Window* VirtualShell::find(WindowId id) {
  auto it = windows_.find(id.value);
  return it == windows_.end() ? nullptr : &it->second;
}

const VirtualShell::Window* VirtualShell::window(WindowId id) const {
  auto it = windows_.find(id.value);
  return it == windows_.end() ? nullptr : &it->second;
}

void VirtualShell::destroy_window(WindowId id) {
  if (windows_.erase(id.value)) inject(id, {.kind = WindowEvent::Kind::Destroyed});
}

// Memory has no compositor to refuse: a transparent window is always see-through.
bool VirtualShell::see_through(WindowId id) const {
  const Window* w = window(id);
  return w && w->attributes.transparent;
}

void VirtualShell::set_title(WindowId id, const std::string& title) {
  if (Window* w = find(id)) w->title = title;
}

void VirtualShell::set_visible(WindowId id, bool visible) {
  Window* w = find(id);
  if (!w || w->visible == visible) return;
  w->visible = visible;
  inject(id, {.kind = WindowEvent::Kind::Occluded, .occluded = !visible});
}

void VirtualShell::request_inner_size(WindowId id, uint32_t width, uint32_t height) {
  Window* w = find(id);
  if (!w) return;
  const auto size = saturate_size(width, height);
  if (size[0] == w->width && size[1] == w->height) return;
  w->width = size[0];
  w->height = size[1];
  inject(id, {.kind = WindowEvent::Kind::Resized, .width = size[0], .height = size[1]});
}

std::array<uint32_t, 2> VirtualShell::inner_size(WindowId id) const {
  const Window* w = window(id);
  return w ? std::array<uint32_t, 2>{w->width, w->height} : std::array<uint32_t, 2>{0, 0};
}

void VirtualShell::set_outer_position(WindowId id, int32_t x, int32_t y) {
  Window* w = find(id);
  if (!w || (w->x == x && w->y == y)) return;
  w->x = x;
  w->y = y;
  inject(id, {.kind = WindowEvent::Kind::Moved, .x = double(x), .y = double(y)});
}

std::optional<std::array<int32_t, 2>> VirtualShell::outer_position(WindowId id) {
  const Window* w = window(id);
  if (!w) return std::nullopt;
  return std::array<int32_t, 2>{w->x, w->y};
}

FrameExtents VirtualShell::frame_extents(WindowId id) {
  const Window* w = window(id);
  return w ? w->extents : FrameExtents{};
}

void VirtualShell::set_frame_extents(WindowId id, FrameExtents extents) {
  if (Window* w = find(id)) w->extents = extents;
}

std::unique_ptr<keyboard::KeyFlagMonitor> VirtualShell::key_flag_monitor(WindowId id) {
  return key_flag_monitors && window(id) ? key_flag_monitors(id) : nullptr;
}

void VirtualShell::set_minimized(WindowId id, bool minimized) {
  Window* w = find(id);
  if (!w || w->minimized == minimized) return;
  w->minimized = minimized;
  inject(id, {.kind = WindowEvent::Kind::Occluded, .occluded = minimized});
}

void VirtualShell::set_maximized(WindowId id, bool maximized) {
  if (Window* w = find(id)) w->maximized = maximized;
}

void VirtualShell::set_fullscreen(WindowId id, bool fullscreen) {
  if (Window* w = find(id)) w->fullscreen = fullscreen;
}

void VirtualShell::drag_window(WindowId id) {
  if (Window* w = find(id)) ++w->drags;
}

void VirtualShell::set_cursor(WindowId id, const std::string& name) {
  if (Window* w = find(id)) w->cursor = name;
}

void VirtualShell::set_cursor_image(WindowId id, const CursorImage& image) {
  if (Window* w = find(id)) {
    w->cursor = "image " + std::to_string(image.width) + "x" + std::to_string(image.height) + " at " +
                std::to_string(image.hot_x) + "," + std::to_string(image.hot_y);
  }
}

void VirtualShell::hide_cursor(WindowId id) {
  if (Window* w = find(id)) w->cursor = "hidden";
}

void VirtualShell::set_icon(WindowId id, std::span<const uint32_t> icon) {
  if (Window* w = find(id)) w->icon.assign(icon.begin(), icon.end());
}

void VirtualShell::activate(WindowId id) {
  if (Window* w = find(id)) ++w->activations;
}

void VirtualShell::set_opacity(WindowId id, double alpha) {
  if (Window* w = find(id)) w->opacity = alpha;
}

void VirtualShell::set_skip_taskbar(WindowId id, bool skip) {
  if (Window* w = find(id)) w->skip_taskbar = skip;
}

void VirtualShell::set_click_through(WindowId id, bool through) {
  if (Window* w = find(id)) w->click_through = through;
}

void VirtualShell::watch_pointer(WindowId id, bool on) {
  if (Window* w = find(id)) w->watching_pointer = on;
}

std::optional<std::array<double, 2>> VirtualShell::pointer(WindowId id) {
  if (!find(id)) return std::nullopt;
  return pointer_;
}

void VirtualShell::ime_request(WindowId id, std::string request) {
  if (Window* w = find(id)) w->ime_requests.push_back(std::move(request));
}

void VirtualShell::present(WindowId id, ImageView image, std::span<const Rect> damage) {
  Window* w = find(id);
  if (!w || !image.bytes || image.width == 0 || image.height == 0) return;
  const size_t row = size_t(image.width) * 4;
  const bool resized = w->image.size() != row * image.height;
  if (resized) w->image.assign(row * image.height, 0);
  std::vector<Rect> rects = copied_rects(damage, image.width, image.height, resized);
  for (const Rect& r : rects) {
    for (uint32_t y = r.y; y < r.y + r.height; ++y) {
      std::memcpy(w->image.data() + y * row + r.x * 4, image.bytes + y * image.stride + r.x * 4, size_t(r.width) * 4);
    }
    w->copied_pixels += uint64_t(r.width) * r.height;
  }
  w->last_damage = std::move(rects);
  ++w->presents;
  // Memory shows a frame the moment it is copied.
  if (image.serial && presented) presented(id, image.serial, Clock::now());
}

std::vector<uint8_t> VirtualShell::capture(WindowId id) {
  const Window* w = find(id);
  return w ? w->image : std::vector<uint8_t>{};
}

void VirtualShell::set_theme(std::optional<bool> dark) {
  theme_ = dark;
  for (const auto& [id, window] : windows_) {
    WindowEvent changed;
    changed.kind = WindowEvent::Kind::ThemeChanged;
    changed.dark = dark.value_or(true);
    inject(WindowId{id}, std::move(changed));
  }
}

void VirtualShell::inject(WindowId id, WindowEvent event) {
  if (event.timestamp == Instant{}) event.timestamp = Clock::now();
  using K = WindowEvent::Kind;
  if (event.kind == K::PointerMoved || event.kind == K::PointerEntered) pointer_ = std::array<double, 2>{event.x, event.y};
  if (event.kind == K::PointerLeft) pointer_.reset();
  {
    std::lock_guard lock(mutex_);
    queued_.push_back({id, std::move(event)});
  }
  cv_.notify_one();
}

bool VirtualShell::pump(std::vector<ShellEvent>& out, std::optional<Instant> deadline) {
  std::unique_lock lock(mutex_);
  const auto ready = [&] { return !queued_.empty() || woken_ || lost_; };
  if (!deadline) cv_.wait(lock, ready);
  else cv_.wait_until(lock, *deadline, ready);
  woken_ = false;
  while (!queued_.empty()) {
    out.push_back(std::move(queued_.front()));
    queued_.pop_front();
  }
  return !lost_;
}

void VirtualShell::lose() {
  {
    std::lock_guard lock(mutex_);
    lost_ = true;
  }
  cv_.notify_one();
}

void VirtualShell::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  cv_.notify_one();
}

}  // namespace sys::window_shell
