#pragma once
// The drop target of every window on an X server, over the window host's own connection: each
// window says it takes drags (XdndAware), and the drag protocol's client messages from another
// application's drag source become the drop steps `Drops` queues for the window. The dragged
// data comes through the XdndSelection selection, in one piece or in chunks (INCR): the file
// list as soon as a drag enters (so the view can show the files hovering), an image's bytes at
// the drop. A source that promises a file (XdndDirectSave) is told where to write it: a file in
// the drop's own folder.
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vorn/src/view/drop/drop.h"

namespace vorn::platform::drop::x11 {

// The protocol version this target speaks.
inline constexpr uint32_t kXdndVersion = 5;

class Target {
 public:
  explicit Target(xcb_connection_t* connection);
  ~Target();

  // Marks the window as a drop target; `scale` is its device pixels a point.
  void install(xcb_window_t window, double scale);
  // Whether the window was installed: one of the application's own.
  bool takes(xcb_window_t window) const { return scales_.count(window) > 0; }
  // Sees every event of the connection; true when it was the drag protocol's.
  bool filter(const xcb_generic_event_t* event);
  // The steps queued for the window, oldest first.
  std::vector<Step> take(xcb_window_t window) { return drops_.take(window); }
  // The largest form taken from a drag: the largest image the drop saves (a TIFF).
  static constexpr size_t kMaxFormBytes = size_t(256) << 20;

  struct Drag;  // one drag over one window

 private:
  void enter(xcb_window_t window, const xcb_client_message_event_t& m);
  void position(xcb_window_t window, const xcb_client_message_event_t& m);
  void leave(xcb_window_t window);
  void dropped(xcb_window_t window, const xcb_client_message_event_t& m);
  void arrived(const xcb_selection_notify_event_t& n);
  // The next chunk of a form that comes in chunks.
  void chunk(xcb_window_t window);
  // The data asked for is in: ask for more, or drop, or answer the hover.
  void proceed(xcb_window_t window, uint32_t time);
  void perform(xcb_window_t window);
  // Tells the source where to write its promised file and asks it to; 1 when asked, else 0.
  size_t save_promise(xcb_window_t window, const std::string& folder,
                      std::function<void(std::optional<std::string>)> arrived);
  void saved(xcb_window_t window, const xcb_selection_notify_event_t& n);
  // Asks the source for the next type the drag still needs; false when none is left to ask.
  bool fetch_next(xcb_window_t window, uint32_t time);
  void answer(xcb_window_t window);
  void finish(xcb_window_t window, bool accepted);
  void send(xcb_window_t to, xcb_atom_t type, std::array<uint32_t, 5> data);
  xcb_atom_t atom(const std::string& name);
  std::string atom_name(xcb_atom_t atom);

  xcb_connection_t* conn_;
  std::map<xcb_window_t, double> scales_;
  std::map<std::string, xcb_atom_t> atoms_;
  std::map<xcb_window_t, Drag> drags_;  // by target window
  Drops drops_;
};

}  // namespace vorn::platform::drop::x11
