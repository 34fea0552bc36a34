#include "sys/window_shell/x11/xi2.h"

#include <cstdlib>

namespace sys::window_shell::x11::xi2 {

double fp1616(int32_t v) { return double(v) / 65536.0; }
double fp3232(const xcb_input_fp3232_t& v) { return double(v.integral) + double(v.frac) / 4294967296.0; }

void Scrolling::set_axes(uint16_t device, std::vector<ScrollAxis> axes) {
  std::erase_if(last_, [&](const auto& entry) { return entry.first.first == device; });
  if (axes.empty()) axes_.erase(device);
  else axes_[device] = std::move(axes);
}

void Scrolling::forget() { last_.clear(); }

std::optional<std::array<double, 2>> Scrolling::motion(uint16_t source, std::span<const uint32_t> mask,
                                                       std::span<const xcb_input_fp3232_t> values) {
  const auto device = axes_.find(source);
  if (device == axes_.end()) return std::nullopt;
  std::array<double, 2> notches{0, 0};
  bool moved = false;
  size_t value = 0;
  for (size_t word = 0; word < mask.size(); ++word) {
    for (uint32_t bit = 0; bit < 32; ++bit) {
      if (!(mask[word] & (1u << bit))) continue;
      if (value >= values.size()) return moved ? std::optional(notches) : std::nullopt;
      const double now = fp3232(values[value++]);
      const uint16_t number = uint16_t(word * 32 + bit);
      for (const ScrollAxis& axis : device->second) {
        if (axis.number != number) continue;
        const auto key = std::make_pair(source, number);
        const auto before = last_.find(key);
        const std::optional<double> was = before == last_.end() ? std::nullopt : std::optional(before->second);
        last_[key] = now;
        if (!was || !(axis.increment != 0)) break;
        const double step = (now - *was) / axis.increment;
        if (step == 0) break;
        notches[axis.vertical ? 1 : 0] += step;
        moved = true;
        break;
      }
    }
  }
  return moved ? std::optional(notches) : std::nullopt;
}

void query_axes(xcb_connection_t* conn, Scrolling& scrolling) {
  xcb_input_xi_query_device_reply_t* reply =
      xcb_input_xi_query_device_reply(conn, xcb_input_xi_query_device(conn, XCB_INPUT_DEVICE_ALL), nullptr);
  if (!reply) return;
  for (auto info = xcb_input_xi_query_device_infos_iterator(reply); info.rem; xcb_input_xi_device_info_next(&info)) {
    std::vector<ScrollAxis> axes;
    for (auto c = xcb_input_xi_device_info_classes_iterator(info.data); c.rem; xcb_input_device_class_next(&c)) {
      if (c.data->type != XCB_INPUT_DEVICE_CLASS_TYPE_SCROLL) continue;
      const auto* scroll = reinterpret_cast<const xcb_input_scroll_class_t*>(c.data);
      axes.push_back({scroll->number, scroll->scroll_type == XCB_INPUT_SCROLL_TYPE_VERTICAL, fp3232(scroll->increment)});
    }
    scrolling.set_axes(info.data->deviceid, std::move(axes));
  }
  std::free(reply);
}

WindowEvent touch_event(const xcb_input_touch_begin_event_t& e, Instant at) {
  WindowEvent out{.kind = WindowEvent::Kind::Touch, .timestamp = at, .x = fp1616(e.event_x), .y = fp1616(e.event_y)};
  out.touch_id = e.detail;
  out.phase = e.event_type == XCB_INPUT_TOUCH_BEGIN ? TouchPhase::Started
              : e.event_type == XCB_INPUT_TOUCH_END ? TouchPhase::Ended
                                                    : TouchPhase::Moved;
  return out;
}

TouchPhase ScrollGesture::scrolled(uint32_t window, std::array<double, 2> point, Instant at) {
  const bool going = open_ && open_->first == window && at - last_ <= pause_;
  open_ = std::pair{window, point};
  last_ = at;
  return going ? TouchPhase::Moved : TouchPhase::Started;
}

std::optional<std::pair<uint32_t, WindowEvent>> ScrollGesture::quiet(Instant now) {
  if (!open_ || now - last_ <= pause_) return std::nullopt;
  const auto [window, point] = *std::exchange(open_, std::nullopt);
  WindowEvent e{.kind = WindowEvent::Kind::Wheel, .timestamp = now, .x = point[0], .y = point[1]};
  e.lines = false;
  e.phase = TouchPhase::Ended;
  return std::pair{window, std::move(e)};
}

std::optional<Instant> ScrollGesture::ends_at() const {
  if (!open_) return std::nullopt;
  return last_ + pause_ + std::chrono::milliseconds(1);
}

std::optional<WindowEvent> Touches::event(const xcb_input_touch_begin_event_t& e, Instant at) {
  WindowEvent out = touch_event(e, at);
  if (out.phase == TouchPhase::Started) {
    open_[e.detail] = {e.event, out.x, out.y};
    return out;
  }
  const auto it = open_.find(e.detail);
  if (it == open_.end() || it->second.window != e.event) return std::nullopt;
  if (out.phase == TouchPhase::Ended) open_.erase(it);
  else it->second = {e.event, out.x, out.y};
  return out;
}

std::vector<WindowEvent> Touches::cancel(uint32_t window, Instant at) {
  std::vector<WindowEvent> out;
  for (auto it = open_.begin(); it != open_.end();) {
    if (it->second.window != window) {
      ++it;
      continue;
    }
    WindowEvent e{.kind = WindowEvent::Kind::Touch, .timestamp = at, .x = it->second.x, .y = it->second.y};
    e.phase = TouchPhase::Cancelled;
    e.touch_id = it->first;
    out.push_back(std::move(e));
    it = open_.erase(it);
  }
  return out;
}

}  // namespace sys::window_shell::x11::xi2
