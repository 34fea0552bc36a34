#pragma once
// The drag source of an X11 session over the window host's connection: while a drag-out runs it
// holds the pointer, finds the window under it that takes drags (XdndAware), speaks the drag
// protocol's client messages to it, and serves the dragged forms through the XdndSelection
// selection. The application's own windows are passed over: a drag out of a window never lands
// on one of ours. The picture under the pointer is not shown.
#include <xcb/xcb.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "sys/dnd/drag_session.h"

namespace sys::dnd {

class X11DragSession final : public DragSession {
 public:
  // `ours` tells the application's own windows.
  X11DragSession(xcb_connection_t* connection, std::function<bool(xcb_window_t)> ours);
  ~X11DragSession() override;

  bool begin(DragRequest request, std::function<void(uint32_t)> ended) override;
  // Sees every event of the connection; true when it belonged to the drag.
  bool filter(const xcb_generic_event_t* event);
  bool dragging() const { return bool(ended_); }

 private:
  void motion(int16_t root_x, int16_t root_y, xcb_timestamp_t time);
  void release(xcb_timestamp_t time);
  void serve(const xcb_selection_request_event_t& request);
  void finish(uint32_t operation);
  // The top-level window under the root point that takes drags, with its protocol version.
  std::optional<std::pair<xcb_window_t, uint32_t>> target_at(int16_t root_x, int16_t root_y);
  void send(xcb_window_t to, const char* type, std::array<uint32_t, 5> data);
  xcb_atom_t atom(const std::string& name);

  xcb_connection_t* conn_;
  std::function<bool(xcb_window_t)> ours_;
  xcb_window_t root_ = 0;
  xcb_window_t window_ = 0;  // ours: owns XdndSelection for the drag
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
};

}  // namespace sys::dnd
