#pragma once
// The drag source of an X11 session over the window host's connection: while a drag-out runs it
// holds the pointer and the keyboard, shows the picture (or, for files without one, a plain page)
// in a small window of its own that follows the pointer, finds the window under it that takes drags (XdndAware), speaks the drag protocol's
// client messages to it, and serves the dragged forms through the XdndSelection selection.
// Escape cancels. The application's own windows are passed over: a drag out of a window never
// lands on one of ours.
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sys/dnd/drag_session.h"

namespace sys::dnd {

class X11DragSession final : public DragSession {
 public:
  using Clock = std::chrono::steady_clock;
  // A target gets this long to answer the last position once the button is up, and this long
  // to say it is done after the drop (each request for the data starts it over).
  static constexpr std::chrono::milliseconds kStatusWait{1000};
  static constexpr std::chrono::milliseconds kFinishWait{10000};

  // `ours` tells the application's own windows.
  X11DragSession(xcb_connection_t* connection, std::function<bool(xcb_window_t)> ours);
  ~X11DragSession() override;

  // The window the next drag starts from and its device pixels a point: where its picture's
  // frame lies on the screen.
  void start_from(xcb_window_t window, double scale);
  bool begin(DragRequest request, std::function<void(uint32_t)> ended) override;
  // Sees every event of the connection; true when it belonged to the drag.
  bool filter(const xcb_generic_event_t* event);
  bool dragging() const { return bool(ended_); }
  // The window showing the picture under the pointer; none when the drag shows none.
  xcb_window_t picture_window() const { return picture_; }

 private:
  void motion(int16_t root_x, int16_t root_y, xcb_timestamp_t time);
  void release(xcb_timestamp_t time);
  void cancel();
  void serve(const xcb_selection_request_event_t& request);
  void finish(uint32_t operation);
  // The top-level window under the root point that takes drags, with its protocol version.
  std::optional<std::pair<xcb_window_t, uint32_t>> target_at(int16_t root_x, int16_t root_y);
  void send(xcb_window_t to, const char* type, std::array<uint32_t, 5> data);
  xcb_atom_t atom(const std::string& name);
  void show_picture(const Pixels& pixels, const Frame& frame);
  void hide_picture();
  std::vector<xcb_keycode_t> escape_keys();
  // The timer thread wakes the filter through our own window once `wait` has passed.
  void arm(std::chrono::milliseconds wait);
  void disarm();
  void run_timer();

  xcb_connection_t* conn_;
  std::function<bool(xcb_window_t)> ours_;
  xcb_window_t root_ = 0;
  xcb_window_t window_ = 0;  // ours: owns XdndSelection for the drag
  xcb_atom_t timeout_atom_ = XCB_NONE;
  std::map<std::string, xcb_atom_t> atoms_;
  std::map<std::string, std::string> forms_;  // what the drag offers, by type
  uint32_t mask_ = kNone;
  std::function<void(uint32_t)> ended_;
  xcb_window_t target_ = 0;
  uint32_t target_version_ = 0;
  bool accepted_ = false;
  xcb_atom_t accepted_action_ = XCB_NONE;
  bool waiting_status_ = false;  // a position went out and its status has not come back
  std::optional<std::array<int16_t, 2>> pending_position_;
  bool dropped_ = false;  // the drop went out: the target's finish ends the drag
  std::optional<xcb_timestamp_t> release_time_;  // released while a position waits for its answer
  xcb_timestamp_t time_ = XCB_CURRENT_TIME;
  std::vector<xcb_keycode_t> escape_;

  // Where the next drag starts, and its picture while it runs.
  xcb_window_t from_ = XCB_NONE;
  double from_scale_ = 1;
  xcb_window_t picture_ = XCB_NONE;
  xcb_colormap_t picture_colormap_ = XCB_NONE;
  std::array<int32_t, 2> picture_offset_{};  // from the pointer to the picture's corner

  std::optional<Clock::time_point> due_;  // the main thread's deadline
  std::mutex timer_mutex_;
  std::condition_variable timer_wake_;
  std::optional<Clock::time_point> timer_due_;  // the timer thread's copy
  bool timer_stop_ = false;
  std::thread timer_;
};

}  // namespace sys::dnd
