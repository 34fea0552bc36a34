#include "vorn/src/services/platform/pointer_state.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace vorn::overlay::options {
const char* name(OverlayInput input) {
  switch (input) {
    case OverlayInput::Legacy: return "Legacy";
    case OverlayInput::None: return "None";
    case OverlayInput::Regions: return "Regions";
    case OverlayInput::All: return "All";
  }
  return "";
}
}  // namespace vorn::overlay::options

namespace vorn::platform::native {

namespace ui = sys::native_ui;

namespace {

std::function<void(const std::string&)>& pointer_trace_sink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

bool pointer_trace_on() {
  static const bool from_env = std::getenv("VORN_OVERLAY_TRACE_INPUT") != nullptr;
  return from_env || pointer_trace_sink();
}

// Shortest text that reads back the same, with at least one decimal (1.0, 0.5).
std::string pointer_decimal(double v) {
  char buf[64];
  auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  std::string s(buf, end);
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

std::string pointer_cgpoint(double x, double y) {
  return "CGPoint { x: " + pointer_decimal(x) + ", y: " + pointer_decimal(y) + " }";
}

}  // namespace

void set_trace_sink_for_tests(std::function<void(const std::string&)> sink) { pointer_trace_sink() = std::move(sink); }

LocalPoint PointerState::local(const ui::Window& panel) const {
  const ui::Server& s = ui::server();
  return {float(s.pointer_x - panel.frame.x), float(panel.frame.y + panel.frame.h - s.pointer_y)};
}

bool PointerState::in_region(LocalPoint p) const {
  for (const auto& r : regions) {
    if (p.x >= r[0] && p.x < r[2] && p.y >= r[1] && p.y < r[3]) return true;
  }
  return false;
}

bool PointerState::observe(ui::Window& panel, const Wake& wake) {
  ui::Server& server = ui::server();
  const LocalPoint point = local(panel);
  const double now = server.clock;
  if ((server.pressed_buttons & 1) || !captured) {
    release_since.reset();
  } else {
    bool saw_release = false;
    for (const Sample& s : samples) saw_release = saw_release || !s.press;
    const double threshold = saw_release ? 2.0 : 0.1;
    if (!release_since) release_since = {now, point};
    if (now - release_since->first >= threshold) {
      release = release_since->second;
      captured = false;
      samples.clear();
      release_since.reset();
    }
  }
  bool ignore = panel.ignores_mouse;
  if (captured || mode == OverlayInput::All) {
    ignore = false;
  } else if (mode == OverlayInput::Regions) {
    ignore = !in_region(point);
  } else {
    ignore = true;
  }
  if (ignore != panel.ignores_mouse) {
    panel.ignores_mouse = ignore;
    trace(panel, "flip", nullptr);
  }
  const bool was_inside = inside;
  inside = point.x >= 0 && point.x < panel.frame.w && point.y >= 0 && point.y < panel.frame.h;
  bool screen_changed = false;
  if (watch_screens) {
    for (const ui::Screen& s : server.screens) {
      const ui::Rect& f = s.frame;
      if (server.pointer_x >= f.x && server.pointer_x < f.x + f.w && server.pointer_y > f.y && server.pointer_y <= f.y + f.h) {
        screen_changed = !screen_known || screen != s.id;
        screen_known = true;
        screen = s.id;
        break;
      }
    }
  }
  if (inside || inside != was_inside || captured || screen_changed) {
    if (!last_position || *last_position != point) {
      last_position = point;
      moved = point;
      if (wake) (*wake)();
    }
  }
  return inside || inside != was_inside;
}

void PointerState::reapply_cursor(ui::Window& panel) {
  if (!cursor) return;
  const LocalPoint point = local(panel);
  const bool over = point.x >= 0 && point.x < panel.frame.w && point.y >= 0 && point.y < panel.frame.h;
  if (over && (captured || mode == OverlayInput::All || (mode == OverlayInput::Regions && in_region(point)))) {
    ui::server().cursor_log.push_back(*cursor);
    return;
  }
  cursor.reset();
  ui::server().cursor_log.push_back("Default");
}

void PointerState::local_button(ui::Window& panel, bool press, double window_x, double window_y, const Wake& wake) {
  const LocalPoint point{float(window_x), float(panel.frame.h - window_y)};
  if (captured || mode == OverlayInput::All || (mode == OverlayInput::Regions && in_region(point))) {
    if (press) {
      captured = true;
      release_since.reset();
    }
    samples.push_back({point, press});
  }
  if (wake) (*wake)();
}

void PointerState::reset() {
  captured = false;
  moved.reset();
  last_position.reset();
  inside = false;
  samples.clear();
  release_since.reset();
  release.reset();
}

void PointerState::trace(const ui::Window& panel, const char* source, const ui::KeyEvent*, int kind, double event_x,
                         double event_y) const {
  if (!pointer_trace_on()) return;
  const ui::Server& s = ui::server();
  const LocalPoint p = local(panel);
  std::string regions_text = "[";
  for (size_t i = 0; i < regions.size(); ++i) {
    if (i) regions_text += ", ";
    regions_text += "[" + pointer_decimal(regions[i][0]) + ", " + pointer_decimal(regions[i][1]) + ", " +
                    pointer_decimal(regions[i][2]) + ", " + pointer_decimal(regions[i][3]) + "]";
  }
  regions_text += "]";
  const ui::Rect& f = panel.frame;
  const std::string line =
      std::string("overlay-input source=") + source + " window=" + std::to_string(panel.number) +
      " kind=" + std::to_string(kind) + " event=" + pointer_cgpoint(event_x, event_y) +
      " cursor=" + pointer_cgpoint(s.pointer_x, s.pointer_y) + " local=(" + pointer_decimal(double(p.x)) + ", " +
      pointer_decimal(double(p.y)) + ") frame=CGRect { origin: " + pointer_cgpoint(f.x, f.y) +
      ", size: CGSize { width: " + pointer_decimal(f.w) + ", height: " + pointer_decimal(f.h) +
      " } } input=" + overlay::options::name(mode) + " buttons=" + std::to_string(s.pressed_buttons) +
      " captured=" + (captured ? "true" : "false") + " ignore=" + (panel.ignores_mouse ? "true" : "false") +
      " regions=" + regions_text + "\n";
  if (pointer_trace_sink()) {
    pointer_trace_sink()(line);
  } else {
    std::fputs(line.c_str(), stderr);
  }
}

MouseMonitors::MouseMonitors() { ui::server().monitors_added += 2; }
MouseMonitors::~MouseMonitors() { ui::server().monitors_removed += 2; }

}  // namespace vorn::platform::native
