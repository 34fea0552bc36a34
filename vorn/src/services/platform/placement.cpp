#include "vorn/src/services/platform/placement.h"

#include <algorithm>

namespace vorn::platform::native {

namespace ui = sys::native_ui;

std::optional<double> primary_height() {
  const auto& screens = ui::server().screens;
  if (screens.empty()) return std::nullopt;
  return screens.front().frame.h;
}

FRect to_framework(const Rect& r, double primary_h) {
  return {float(r.x), float(primary_h - r.y - r.h), float(r.w), float(r.h)};
}

Rect from_framework(const FRect& r, double primary_h) {
  return {double(r.x), primary_h - double(r.y) - double(r.height), double(r.width), double(r.height)};
}

namespace {

// The pointer belongs to a screen from its left edge to just before its right one, and from just
// above its bottom edge up to its top one (bottom-up coordinates).
bool placement_holds_pointer(const Rect& f, double x, double y) {
  return x >= f.x && x < f.x + f.w && y > f.y && y <= f.y + f.h;
}

const ui::Screen* placement_screen_by_id(const std::vector<ui::Screen>& screens, uint32_t id) {
  for (const ui::Screen& s : screens) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

}  // namespace

std::optional<Rect> overlay_rect_on(const Fallback& fallback, const windows::ScreenChoice& choice,
                                    const std::optional<windows::Frame>& frame, bool prefer_display,
                                    uint32_t display_id) {
  const ui::Server& server = ui::server();
  const auto placed = place_among(server.screens, std::array{server.pointer_x, server.pointer_y}, fallback, choice,
                                  frame, prefer_display, display_id);
  if (!placed) return std::nullopt;
  return placed->rect;
}

std::optional<Placed> place_among(const std::vector<ui::Screen>& screens, std::optional<std::array<double, 2>> pointer,
                                  const Fallback& fallback, const windows::ScreenChoice& choice,
                                  const std::optional<windows::Frame>& frame, bool prefer_display, uint32_t display_id) {
  if (screens.empty()) return std::nullopt;
  const ui::Screen* chosen = nullptr;
  if (const auto* on = std::get_if<windows::OnDisplay>(&choice)) {
    chosen = placement_screen_by_id(screens, on->id);
  } else if (std::holds_alternative<windows::UnderPointer>(choice)) {
    for (const ui::Screen& s : screens) {
      if (pointer && placement_holds_pointer(s.frame, (*pointer)[0], (*pointer)[1])) {
        chosen = &s;
        break;
      }
    }
    if (!chosen && prefer_display) chosen = placement_screen_by_id(screens, display_id);
  }
  if (!chosen) chosen = &screens.front();

  const double sx = chosen->frame.x, sy = chosen->frame.y, sw = chosen->frame.w, sh = chosen->frame.h;
  double dx = 0, dy = 0, w = 0, h = 0;
  const auto anchored = [&](float vertical, float horizontal, windows::Align align, bool bottom) {
    w = std::max(fallback.width, 1.0f);
    h = std::max(fallback.height, 1.0f);
    dx = align == windows::Align::Left     ? double(horizontal)
         : align == windows::Align::Centre ? (sw - w) * 0.5
                                           : sw - w - double(horizontal);
    dy = bottom ? sh - h - double(vertical) : double(vertical);
  };
  if (!frame) {
    anchored(fallback.vertical_margin, fallback.horizontal_margin, fallback.align, fallback.from_bottom);
  } else if (const auto* a = std::get_if<windows::Anchored>(&*frame)) {
    anchored(a->vertical_margin, a->horizontal_margin, a->align, a->from_bottom);
  } else if (const auto* e = std::get_if<windows::ExplicitFrame>(&*frame)) {
    dx = e->x;
    dy = e->y;
    w = std::max(e->width, 1.0f);
    h = std::max(e->height, 1.0f);
  } else {
    w = sw;
    h = sh;
  }
  return Placed{chosen, Rect{sx + dx, sy + sh - (dy + h), w, h}};
}

void place_window(ui::Window& window, const windows::PlaceRequest& request, float width, float height) {
  const Fallback fallback{width, height};
  const auto rect = overlay_rect_on(fallback, request.screen, request.frame);
  if (!rect || window.frame == *rect) return;
  window.set_frame(*rect);
}

const ui::Screen* screen_of(const ui::Window& window) {
  const auto& screens = ui::server().screens;
  const double cx = window.frame.x + window.frame.w * 0.5, cy = window.frame.y + window.frame.h * 0.5;
  for (const ui::Screen& s : screens) {
    if (cx >= s.frame.x && cx < s.frame.x + s.frame.w && cy >= s.frame.y && cy < s.frame.y + s.frame.h) return &s;
  }
  return screens.empty() ? nullptr : &screens.front();
}

std::optional<Geometry> window_geometry(const ui::Window& window) {
  const auto h = primary_height();
  const ui::Screen* screen = screen_of(window);
  if (!h || !screen) return std::nullopt;
  return Geometry{to_framework(window.frame, *h), to_framework(screen->visible, *h), 1};
}

void set_window_frame(ui::Window& window, const FRect& frame) {
  const auto h = primary_height();
  if (!h) return;
  const Rect r = from_framework(frame, *h);
  if (window.frame != r) window.set_frame(r);
}

void configure_window(ui::Window& window, const WindowOptions& options) {
  if (options.shadow) window.has_shadow = *options.shadow;
  if (options.level) window.level = *options.level;
  if (options.behavior) window.collection_behavior = *options.behavior;
  if (options.hidden_from_capture) {
    window.sharing_type = *options.hidden_from_capture ? ui::kSharingNone : ui::kSharingReadOnly;
  }
}

void set_dock_icon(bool show, const std::function<void()>& promote_menu_bar) {
  if (show && promote_menu_bar) promote_menu_bar();
  ui::server().activation_policy = show ? 0 : 1;
}

}  // namespace vorn::platform::native
