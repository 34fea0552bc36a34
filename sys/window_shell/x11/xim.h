#pragma once
// The X input method client: keys of a window whose input composes go to the method named by
// XMODIFIERS ("@im=fcitx", "@im=ibus", ...) over XIM, and what it sends back (the composition,
// committed text, keys it did not use) comes out as the window's events. Without a method
// running keys go straight to the window; one that starts later is joined when it appears.
#include <xcb/xcb.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "sys/window_shell/shell.h"
#include "sys/window_shell/x11/preedit.h"

struct _xcb_xim_t;

namespace sys::window_shell::x11 {

// The method's name in an XMODIFIERS value; none when it names none (unset, empty, "none").
std::optional<std::string_view> xim_name(const char* xmodifiers);

class Xim {
 public:
  // None when XMODIFIERS names no input method.
  static std::unique_ptr<Xim> open(xcb_connection_t* conn, int screen);
  ~Xim();

  // Every event read off the connection comes here first; true when the method took it: its
  // own messages, and the keys of a window that composes, which come back through `take` when
  // the method leaves them.
  bool filter(xcb_generic_event_t* event);
  // The window's input takes composition (a focused editable, not a secure field) or not: the
  // method is told of focus in and out, and a composition under way ends when it goes.
  void allow(xcb_window_t window, bool on);
  // Where the caret's baseline starts, in the window's pixels: the candidate window sits there.
  void spot(xcb_window_t window, int16_t x, int16_t y);
  void forget(xcb_window_t window);
  bool ready(xcb_window_t window) const {
    auto it = contexts_.find(window);
    return open_ && it != contexts_.end() && it->second.ic && it->second.allowed;
  }

  // What the method produced since the last call: window events and keys it gave back.
  std::vector<ShellEvent> take_events();
  std::vector<xcb_key_press_event_t> take_keys();

  struct Context {
    uint16_t ic = 0;      // 0 until the method made it
    bool asked = false;   // a context was asked for and not yet made
    bool allowed = false;
    bool on_the_spot = true;  // the composition drawn by the window, else by the method at the spot
    std::optional<std::array<int16_t, 2>> spot;
    Preedit preedit;
  };
  // The method's side, for the library's callbacks.
  void opened();
  void lost();
  void made(xcb_window_t window, uint16_t ic);
  Context* by_ic(uint16_t ic, xcb_window_t* window = nullptr);
  void emit(xcb_window_t window, WindowEvent event);
  void give_back(const xcb_key_press_event_t& key) { keys_.push_back(key); }
  // Text the method sent, as UTF-8.
  std::string text_of(const char* bytes, size_t length);

 private:
  Xim(_xcb_xim_t* im, xcb_connection_t* conn) : im_(im), conn_(conn) {}
  void ask_context(xcb_window_t window, Context& c);
  void send_spot(Context& c);
  void send_focus(Context& c);

  _xcb_xim_t* im_;
  xcb_connection_t* conn_;
  bool open_ = false;
  std::map<xcb_window_t, Context> contexts_;
  std::vector<ShellEvent> events_;
  std::vector<xcb_key_press_event_t> keys_;
};

}  // namespace sys::window_shell::x11
