// The X11 shell over xcb: windows, input, monitors and presents.
// Sections, in order (each opens with a '// ---- name' line):
//   helpers: replies, atoms, work areas
//   the shell's state: windows, their images, places and the keyboard (keyboard.h)
//   events: the core protocol, XInput 2, keymaps, client messages
//   opening the display, monitors and scale
//   windows: creating, titles, visibility, sizes, places, states, dragging
//   cursors and the icon
//   focus, the taskbar, opacity and click-through
//   the pointer, the theme and the window's origin
//   the input method
//   presenting and capturing
//   the event pump
#include "sys/window_shell/x11/shell.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcb_cursor.h>
#include <xcb/xcb_icccm.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <utility>

#include "sys/native_ui/x11/coverage_shape.h"
#include "sys/native_ui/x11/panel_window.h"
#include "sys/native_ui/x11/window_identity.h"
#include "sys/window_shell/x11/image_cursor.h"
#include "sys/window_shell/x11/keyboard.h"
#include "sys/window_shell/x11/keys.h"
#include "sys/window_shell/x11/xi2.h"
#include "sys/window_shell/x11/xim.h"

namespace sys::window_shell::x11 {
namespace {

template <class T>
// ---- helpers: replies, atoms, work areas --------------------------------------------------------
struct Reply {
  T* p = nullptr;
  explicit Reply(T* r) : p(r) {}
  ~Reply() { std::free(p); }
  Reply(const Reply&) = delete;
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
  Reply r(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Points one wheel notch scrolls; smooth scrolling counts in the same notches.
constexpr double kNotchPoints = 40;
// A smooth scroll after this long a pause starts a new gesture.
constexpr auto kScrollGesturePause = std::chrono::milliseconds(150);

// The part of a work area on monitor `m`; none when they do not meet.
std::optional<std::array<int32_t, 4>> work_within(const std::array<int32_t, 4>& area, const Monitor& m) {
  const int64_t x0 = std::max<int64_t>(area[0], m.x), y0 = std::max<int64_t>(area[1], m.y);
  const int64_t x1 = std::min<int64_t>(int64_t(area[0]) + area[2], int64_t(m.x) + m.width);
  const int64_t y1 = std::min<int64_t>(int64_t(area[1]) + area[3], int64_t(m.y) + m.height);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return std::array<int32_t, 4>{int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

uint16_t side16(uint32_t v) { return static_cast<uint16_t>(std::clamp<uint32_t>(v, 1, kMaxWindowSide)); }
// Offsets inside a frame: positions are signed 16-bit on the wire.
uint16_t at16(uint32_t v) { return static_cast<uint16_t>(std::min<uint32_t>(v, INT16_MAX)); }

}  // namespace

// ---- the shell's state: windows, their images, places and the keyboard --------------------------
struct Shell::State {
  struct Win {
    WindowId id;
    WindowAttributes attributes;
    uint8_t depth = 24;
    xcb_gcontext_t gc = 0;
    xcb_colormap_t colormap = 0;
    bool see_through = false;
    uint32_t width = 0, height = 0;  // as the server last told
    int32_t x = 0, y = 0;            // on the root window, whoever frames the window
    // The frame shown, whole: in the shared segment when there is one, else in `mirror`.
    uint32_t frame_width = 0, frame_height = 0;
    xcb_shm_seg_t seg = 0;
    uint8_t* shm = nullptr;
    std::vector<uint8_t> mirror;
    std::vector<std::string> ime;
    std::deque<uint64_t> completions;  // serials of presents whose completion event is awaited
    xcb_size_hints_t hints{};          // as last given to the window manager
    // Mapped when shown and not faded out: without a compositing manager a panel at alpha 0 is
    // taken off the screen instead of blended away.
    bool visible = false, faded = false;
    // A transparent window that got no see-through surface: its bounding shape as last set, the
    // pixels its frames cover.
    std::optional<std::vector<xcb_rectangle_t>> shape;
    // The window takes the keyboard once it is on screen (its next expose).
    bool focus_when_shown = false;
  };

  // Events read while a present looked for its completion, for the next pump.
  std::deque<xcb_generic_event_t*> held;
  // The desktop's theme as last told, and the windows' ThemeChanged events the next pump hands out.
  std::optional<bool> theme;
  std::vector<ShellEvent> told;

  xcb_connection_t* conn = nullptr;
  xcb_screen_t* screen = nullptr;
  int screen_number = 0;
  bool has_shm = false;
  uint8_t shm_event = 0;  // the extension's first event code
  uint8_t pixmap_bpp24 = 32;
  size_t max_request_bytes = 0;
  struct {
    xcb_atom_t protocols, delete_window, motif_hints, net_state, net_fullscreen, net_max_v, net_max_h, net_above,
        moveresize, change_state, net_name, utf8, cm_owner, resources, frame_extents, net_icon, net_active, net_workarea,
        net_desktop;
  } atom{};
  std::optional<Keyboard> keyboard;  // once the display is open
  xcb_cursor_context_t* cursors = nullptr;
  int wake_fd = -1;
  // The pointer beyond the core protocol: with X Input 2 its events replace the core pointer's
  // buttons and motion on our windows, and add smooth scrolling, touches and the raw pointer.
  struct Pointer {
    bool xi2 = false;
    uint8_t opcode = 0;   // the extension's
    uint16_t device = 0;  // the master pointer of the last press
    xi2::Scrolling scrolling;
    xi2::Touches touches;
    xi2::ScrollGesture scroll_gesture{kScrollGesturePause};
    std::optional<std::array<double, 2>> last_motion;
    double notch_pixels = kNotchPoints;
    std::set<xcb_window_t> watching;  // windows told of the pointer anywhere on the screen
  } pointer;
  std::vector<EventFilter> filters;
  std::map<xcb_window_t, Win> windows;
  // The input method XMODIFIERS names; none without one, and keys go straight to the windows.
  std::unique_ptr<Xim> xim;
  double ime_scale = 1;  // pixels per point of the caret areas the windows report

  ~State() {
    xim.reset();  // it talks over the connection
    for (xcb_generic_event_t* ev : held) std::free(ev);
    for (auto& [w, win] : windows) release_frame(win);
    if (cursors) xcb_cursor_context_free(cursors);
    if (conn) xcb_disconnect(conn);
    if (wake_fd >= 0) ::close(wake_fd);
  }

  Win* find(WindowId id) {
    auto it = windows.find(static_cast<xcb_window_t>(id.value));
    return it == windows.end() ? nullptr : &it->second;
  }

  // Ends the smooth-scrolling gesture once it has been quiet for the pause.
  void end_quiet_scroll(std::vector<ShellEvent>& out, Instant now) {
    auto ended = pointer.scroll_gesture.quiet(now);
    if (!ended || !windows.count(ended->first)) return;
    ended->second.modifiers = keyboard->modifiers();
    out.push_back({WindowId{ended->first}, std::move(ended->second)});
  }

  // The window can no longer follow its touches: they end as cancelled.
  void cancel_touches(xcb_window_t window, std::vector<ShellEvent>& out, Instant at) {
    for (WindowEvent& e : pointer.touches.cancel(window, at)) out.push_back({WindowId{window}, std::move(e)});
  }

  void release_frame(Win& w) {
    if (w.seg) xcb_shm_detach(conn, w.seg);
    if (w.shm) shmdt(w.shm);
    w.seg = 0;
    w.shm = nullptr;
    w.mirror.clear();
    w.frame_width = w.frame_height = 0;
  }

  // A new segment for frames of this size; the segment is marked removed as soon as the server
  // holds it, so no crash of either side leaves it behind.
  bool make_segment(Win& w, size_t bytes) {
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
      shmctl(id, IPC_RMID, nullptr);
      return false;
    }
    const xcb_shm_seg_t seg = xcb_generate_id(conn);
    xcb_generic_error_t* error = xcb_request_check(conn, xcb_shm_attach_checked(conn, seg, id, 0));
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
      std::free(error);
      shmdt(addr);
      return false;
    }
    w.seg = seg;
    w.shm = static_cast<uint8_t*>(addr);
    return true;
  }

  uint8_t* frame_bytes(Win& w) { return w.shm ? w.shm : w.mirror.data(); }

  // `completion`: the server sends an event once it has read the shared segment.
  void put(Win& w, xcb_window_t window, Rect r, bool completion = false) {
    const size_t row = size_t(w.frame_width) * 4;
    if (w.shm) {
      xcb_shm_put_image(conn, window, w.gc, side16(w.frame_width), side16(w.frame_height), at16(r.x), at16(r.y),
                        side16(r.width), side16(r.height), int16_t(at16(r.x)), int16_t(at16(r.y)), w.depth, XCB_IMAGE_FORMAT_Z_PIXMAP,
                        completion ? 1 : 0, w.seg, 0);
      return;
    }
    // Strips of whole rows that each fit one request.
    const size_t strip_row = size_t(r.width) * 4;
    const uint32_t rows = static_cast<uint32_t>(std::max<size_t>(1, (max_request_bytes - 64) / strip_row));
    std::vector<uint8_t> strip;
    for (uint32_t y = r.y; y < r.y + r.height; y += rows) {
      const uint32_t n = std::min(rows, r.y + r.height - y);
      strip.resize(strip_row * n);
      for (uint32_t i = 0; i < n; ++i) {
        std::memcpy(strip.data() + i * strip_row, w.mirror.data() + (y + i) * row + size_t(r.x) * 4, strip_row);
      }
      xcb_put_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, w.gc, side16(r.width), side16(n), static_cast<int16_t>(r.x),
                    static_cast<int16_t>(y), 0, w.depth, static_cast<uint32_t>(strip.size()), strip.data());
    }
  }



  // The window's top-left corner on the root window; none when the server cannot tell.
  std::optional<std::array<int32_t, 2>> root_origin(xcb_window_t window) {
    Reply r(xcb_translate_coordinates_reply(conn, xcb_translate_coordinates(conn, window, screen->root, 0, 0), nullptr));
    if (!r) return std::nullopt;
    return std::array<int32_t, 2>{r->dst_x, r->dst_y};
  }

  // The window is at `place` on the root window: Moved when that is news.
  void moved(Win& w, std::array<int32_t, 2> place, std::vector<ShellEvent>& out, Instant at) {
    if (place[0] == w.x && place[1] == w.y) return;
    w.x = place[0];
    w.y = place[1];
    out.push_back({w.id, {.kind = WindowEvent::Kind::Moved, .timestamp = at, .x = double(place[0]), .y = double(place[1])}});
  }

  // What the input method sent while an event was filtered: its composition and commits, and
  // the keys it left, which the windows read as typed.
  void take_from_method(std::vector<ShellEvent>& out, Instant at) {
    if (!xim) return;
    for (xcb_key_press_event_t& k : xim->take_keys()) {
      if (windows.count(k.event)) keyboard->key(&k, (k.response_type & 0x7f) == XCB_KEY_PRESS, false, out, at);
    }
    for (ShellEvent& e : xim->take_events()) {
      if (windows.count(xcb_window_t(e.window.value))) out.push_back(std::move(e));
    }
  }

  // ---- events: the core protocol, XInput 2, keymaps, client messages ----------------------------
  // One event from the server on its way to the windows: where their events go, when it came, its
  // type and whether a client sent it (SendEvent) rather than the server.
  struct Arrival {
    std::vector<ShellEvent>& out;
    Instant at;
    uint8_t type = 0;
    bool synthetic = false;
  };
  using EventStep = void (State::*)(xcb_generic_event_t*, Arrival&);
  using XiStep = void (State::*)(xcb_ge_generic_event_t*, Arrival&);

  // Hands `e` to window `w` when it is one of ours.
  void push(Arrival& a, xcb_window_t w, WindowEvent e) {
    if (!windows.count(w)) return;
    e.timestamp = a.at;
    e.synthetic = a.synthetic;
    a.out.push_back({WindowId{w}, std::move(e)});
  }

  // Runs the step the event's type names; the keyboard extension's events, whose code the server
  // chose, refresh the keymap; others are not ours.
  void handle(xcb_generic_event_t* ev, std::vector<ShellEvent>& out, Instant at) {
    static constexpr std::pair<uint8_t, EventStep> kSteps[] = {
        {XCB_KEY_PRESS, &State::on_key},
        {XCB_KEY_RELEASE, &State::on_key},
        {XCB_BUTTON_PRESS, &State::on_button},
        {XCB_BUTTON_RELEASE, &State::on_button},
        {XCB_MOTION_NOTIFY, &State::on_motion},
        {XCB_ENTER_NOTIFY, &State::on_crossing},
        {XCB_LEAVE_NOTIFY, &State::on_crossing},
        {XCB_FOCUS_IN, &State::on_focus},
        {XCB_FOCUS_OUT, &State::on_focus},
        {XCB_CONFIGURE_NOTIFY, &State::on_configure},
        {XCB_REPARENT_NOTIFY, &State::on_reparent},
        {XCB_EXPOSE, &State::on_expose},
        {XCB_VISIBILITY_NOTIFY, &State::on_visibility},
        {XCB_MAP_NOTIFY, &State::on_map},
        {XCB_UNMAP_NOTIFY, &State::on_unmap},
        {XCB_CLIENT_MESSAGE, &State::on_client_message},
        {XCB_GE_GENERIC, &State::on_generic},
        {XCB_DESTROY_NOTIFY, &State::on_destroy},
    };
    Arrival a{out, at, uint8_t(ev->response_type & 0x7f), bool(ev->response_type & 0x80)};
    for (const auto& [type, step] : kSteps) {
      if (type == a.type) return (this->*step)(ev, a);
    }
    if (keyboard->owns(a.type)) keyboard->refresh(ev);
  }

  void on_key(xcb_generic_event_t* ev, Arrival& a) {
    auto* k = reinterpret_cast<xcb_key_press_event_t*>(ev);
    if (windows.count(k->event)) keyboard->key(k, a.type == XCB_KEY_PRESS, a.synthetic, a.out, a.at);
  }

  // Wheel notches come as presses of buttons 4 to 7: up, down, left, right.
  static bool wheel_button(uint32_t detail) { return detail >= 4 && detail <= 7; }
  static WindowEvent wheel_notch(uint32_t detail, double x, double y, uint32_t modifiers) {
    WindowEvent e{.kind = WindowEvent::Kind::Wheel, .x = x, .y = y};
    e.dx = detail == 6 ? 1 : detail == 7 ? -1 : 0;
    e.dy = detail == 4 ? 1 : detail == 5 ? -1 : 0;
    e.lines = true;
    e.modifiers = modifiers;
    return e;
  }
  // The server's buttons as the shell numbers them: primary, secondary, middle, back, forward.
  static WindowEvent button_event(uint32_t detail, double x, double y, bool down, uint32_t modifiers) {
    static constexpr uint8_t kButtons[10] = {0, 1, 3, 2, 0, 0, 0, 0, 4, 5};
    const uint8_t button = detail < 10 ? kButtons[detail] : uint8_t(detail);
    WindowEvent e{.kind = WindowEvent::Kind::PointerButton, .x = x, .y = y, .button = button, .pressed = down};
    e.modifiers = modifiers;
    return e;
  }

  void on_button(xcb_generic_event_t* ev, Arrival& a) {
    auto* b = reinterpret_cast<xcb_button_press_event_t*>(ev);
    const bool down = a.type == XCB_BUTTON_PRESS;
    const double x = b->event_x, y = b->event_y;
    if (wheel_button(b->detail)) {
      if (down) push(a, b->event, wheel_notch(b->detail, x, y, keys::modifiers(b->state)));
      return;
    }
    push(a, b->event, button_event(b->detail, x, y, down, keys::modifiers(b->state)));
  }

  void on_motion(xcb_generic_event_t* ev, Arrival& a) {
    auto* m = reinterpret_cast<xcb_motion_notify_event_t*>(ev);
    push(a, m->event, {.kind = WindowEvent::Kind::PointerMoved, .x = double(m->event_x), .y = double(m->event_y)});
  }

  void on_crossing(xcb_generic_event_t* ev, Arrival& a) {
    auto* c = reinterpret_cast<xcb_enter_notify_event_t*>(ev);
    const bool left = a.type == XCB_LEAVE_NOTIFY;
    // Another client grabbed the pointer (a window manager's move, a menu): the touches on
    // this window are its now.
    if (left && c->mode == XCB_NOTIFY_MODE_GRAB && windows.count(c->event)) cancel_touches(c->event, a.out, a.at);
    pointer.scrolling.forget();
    pointer.last_motion.reset();
    push(a, c->event, {.kind = left ? WindowEvent::Kind::PointerLeft : WindowEvent::Kind::PointerEntered,
                       .x = double(c->event_x), .y = double(c->event_y)});
  }

  void on_focus(xcb_generic_event_t* ev, Arrival& a) {
    auto* f = reinterpret_cast<xcb_focus_in_event_t*>(ev);
    // Focus moving between the pointer's windows and grabs' bookkeeping are no focus change.
    if (f->detail == XCB_NOTIFY_DETAIL_POINTER || f->mode == XCB_NOTIFY_MODE_GRAB || f->mode == XCB_NOTIFY_MODE_UNGRAB) {
      return;
    }
    push(a, f->event, {.kind = WindowEvent::Kind::Focused, .focused = a.type == XCB_FOCUS_IN});
  }

  void on_configure(xcb_generic_event_t* ev, Arrival& a) {
    auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(ev);
    auto it = windows.find(c->window);
    if (it == windows.end()) return;
    Win& w = it->second;
    if (c->width != w.width || c->height != w.height) {
      w.width = c->width;
      w.height = c->height;
      push(a, c->window, {.kind = WindowEvent::Kind::Resized, .width = c->width, .height = c->height});
    }
    // A window manager's synthetic event carries the place on the root window; the server's
    // own carries the place in the parent, which is the window manager's frame once one
    // took the window in, so the root place is asked for.
    const std::optional<std::array<int32_t, 2>> place =
        a.synthetic ? std::optional(std::array<int32_t, 2>{c->x, c->y}) : root_origin(c->window);
    if (place) moved(w, *place, a.out, a.at);
  }

  // Taken into a window manager's frame (or back out of it): the window is elsewhere on the
  // root window although nothing moved it.
  void on_reparent(xcb_generic_event_t* ev, Arrival& a) {
    auto* r = reinterpret_cast<xcb_reparent_notify_event_t*>(ev);
    auto it = windows.find(r->window);
    if (it == windows.end()) return;
    if (const auto place = root_origin(r->window)) moved(it->second, *place, a.out, a.at);
  }

  // The last frame goes back at once, whole; the application may draw a newer one.
  void on_expose(xcb_generic_event_t* ev, Arrival& a) {
    auto* x = reinterpret_cast<xcb_expose_event_t*>(ev);
    auto it = windows.find(x->window);
    if (it == windows.end() || x->count != 0) return;
    Win& w = it->second;
    // Exposed means viewable, the only time the server lets the focus move to a window.
    if (std::exchange(w.focus_when_shown, false)) {
      xcb_set_input_focus(conn, XCB_INPUT_FOCUS_POINTER_ROOT, x->window, XCB_CURRENT_TIME);
    }
    if (w.frame_width) put(w, x->window, {0, 0, w.frame_width, w.frame_height});
    push(a, x->window, {.kind = WindowEvent::Kind::RedrawRequested});
  }

  void on_visibility(xcb_generic_event_t* ev, Arrival& a) {
    auto* v = reinterpret_cast<xcb_visibility_notify_event_t*>(ev);
    push(a, v->window, {.kind = WindowEvent::Kind::Occluded, .occluded = v->state == XCB_VISIBILITY_FULLY_OBSCURED});
  }

  void on_map(xcb_generic_event_t* ev, Arrival& a) {
    push(a, reinterpret_cast<xcb_map_notify_event_t*>(ev)->window, {.kind = WindowEvent::Kind::Occluded, .occluded = false});
  }

  void on_unmap(xcb_generic_event_t* ev, Arrival& a) {
    const xcb_window_t window = reinterpret_cast<xcb_unmap_notify_event_t*>(ev)->window;
    if (windows.count(window)) cancel_touches(window, a.out, a.at);
    push(a, window, {.kind = WindowEvent::Kind::Occluded, .occluded = true});
  }

  void on_client_message(xcb_generic_event_t* ev, Arrival& a) {
    auto* m = reinterpret_cast<xcb_client_message_event_t*>(ev);
    if (m->type == atom.protocols && m->data.data32[0] == atom.delete_window) {
      push(a, m->window, {.kind = WindowEvent::Kind::CloseRequested});
    }
  }

  void on_destroy(xcb_generic_event_t* ev, Arrival& a) {
    push(a, reinterpret_cast<xcb_destroy_notify_event_t*>(ev)->window, {.kind = WindowEvent::Kind::Destroyed});
  }

  // X Input 2's events: buttons, motion with its scroll valuators, touches, the raw pointer
  // while a window watches it, and device changes. They are the server's own, never synthetic.
  void on_generic(xcb_generic_event_t* ev, Arrival& a) {
    static constexpr std::pair<uint16_t, XiStep> kSteps[] = {
        {XCB_INPUT_BUTTON_PRESS, &State::on_xi_button},
        {XCB_INPUT_BUTTON_RELEASE, &State::on_xi_button},
        {XCB_INPUT_MOTION, &State::on_xi_motion},
        {XCB_INPUT_TOUCH_BEGIN, &State::on_xi_touch},
        {XCB_INPUT_TOUCH_UPDATE, &State::on_xi_touch},
        {XCB_INPUT_TOUCH_END, &State::on_xi_touch},
        {XCB_INPUT_RAW_MOTION, &State::on_raw_pointer},
        {XCB_INPUT_RAW_BUTTON_PRESS, &State::on_raw_pointer},
        {XCB_INPUT_RAW_BUTTON_RELEASE, &State::on_raw_pointer},
        {XCB_INPUT_DEVICE_CHANGED, &State::on_devices_changed},
        {XCB_INPUT_HIERARCHY, &State::on_devices_changed},
    };
    auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(ev);
    if (!pointer.xi2 || ge->extension != pointer.opcode) return;
    Arrival xi{a.out, a.at, a.type, false};
    for (const auto& [type, step] : kSteps) {
      if (type == ge->event_type) return (this->*step)(ge, xi);
    }
  }

  void on_xi_button(xcb_ge_generic_event_t* ge, Arrival& a) {
    auto* b = reinterpret_cast<xcb_input_button_press_event_t*>(ge);
    const bool down = ge->event_type == XCB_INPUT_BUTTON_PRESS;
    const double x = xi2::fp1616(b->event_x), y = xi2::fp1616(b->event_y);
    const uint32_t modifiers = keys::modifiers(uint16_t(b->mods.effective));
    if (down) pointer.device = b->deviceid;
    if (wheel_button(b->detail)) {
      // A device that scrolls smoothly sends its notches as valuators too: those are taken,
      // and the buttons made up from them are not.
      if (down && !(b->flags & XCB_INPUT_POINTER_EVENT_FLAGS_POINTER_EMULATED)) {
        push(a, b->event, wheel_notch(b->detail, x, y, modifiers));
      }
      return;
    }
    push(a, b->event, button_event(b->detail, x, y, down, modifiers));
  }

  void on_xi_motion(xcb_ge_generic_event_t* ge, Arrival& a) {
    auto* m = reinterpret_cast<xcb_input_motion_event_t*>(ge);
    const std::array<double, 2> at_point{xi2::fp1616(m->event_x), xi2::fp1616(m->event_y)};
    // Motion comes for the scroll valuators alone too: the pointer moved only when its place did.
    if (at_point != pointer.last_motion) {
      push(a, m->event, {.kind = WindowEvent::Kind::PointerMoved, .x = at_point[0], .y = at_point[1]});
    }
    pointer.last_motion = at_point;
    const std::span<const uint32_t> mask(xcb_input_button_press_valuator_mask(m), m->valuators_len);
    const std::span<const xcb_input_fp3232_t> values(xcb_input_button_press_axisvalues(m),
                                                     size_t(xcb_input_button_press_axisvalues_length(m)));
    const auto notches = pointer.scrolling.motion(m->sourceid, mask, values);
    if (!notches) return;
    WindowEvent e{.kind = WindowEvent::Kind::Wheel, .x = at_point[0], .y = at_point[1]};
    // Valuators grow right and down; the shell's wheel is positive up and left.
    e.dx = -(*notches)[0] * pointer.notch_pixels;
    e.dy = -(*notches)[1] * pointer.notch_pixels;
    e.lines = false;
    // A gesture that went quiet ends before the next begins.
    end_quiet_scroll(a.out, a.at);
    e.modifiers = keys::modifiers(uint16_t(m->mods.effective));
    if (windows.count(m->event)) e.phase = pointer.scroll_gesture.scrolled(m->event, at_point, a.at);
    push(a, m->event, std::move(e));
  }

  void on_xi_touch(xcb_ge_generic_event_t* ge, Arrival& a) {
    auto* t = reinterpret_cast<xcb_input_touch_begin_event_t*>(ge);
    if (!windows.count(t->event)) return;
    if (auto e = pointer.touches.event(*t, a.at)) a.out.push_back({WindowId{t->event}, std::move(*e)});
  }

  void on_raw_pointer(xcb_ge_generic_event_t*, Arrival& a) {
    for (xcb_window_t w : pointer.watching) push(a, w, {.kind = WindowEvent::Kind::ScreenPointer});
  }

  void on_devices_changed(xcb_ge_generic_event_t*, Arrival&) { xi2::query_axes(conn, pointer.scrolling); }

  // Our windows take buttons, motion and touches through X Input 2; false when the server
  // refused, and the core events stay.
  bool select_xi2(xcb_window_t window) {
    struct {
      xcb_input_event_mask_t head;
      uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           XCB_INPUT_XI_EVENT_MASK_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_BUTTON_RELEASE | XCB_INPUT_XI_EVENT_MASK_MOTION |
               XCB_INPUT_XI_EVENT_MASK_TOUCH_BEGIN | XCB_INPUT_XI_EVENT_MASK_TOUCH_UPDATE | XCB_INPUT_XI_EVENT_MASK_TOUCH_END};
    xcb_generic_error_t* error = xcb_request_check(conn, xcb_input_xi_select_events_checked(conn, window, 1, &mask.head));
    if (!error) return true;
    std::free(error);
    return false;
  }

  // Raw motion and buttons of the master devices come on the root window, wherever the pointer
  // is and whoever grabbed it, while some window watches the pointer.
  void select_raw(bool on) {
    struct {
      xcb_input_event_mask_t head;
      uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           on ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                         XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE)
              : 0u};
    xcb_input_xi_select_events(conn, screen->root, 1, &mask.head);
    xcb_flush(conn);
  }

  void watch(xcb_window_t w, bool on) {
    const bool before = !pointer.watching.empty();
    if (on) pointer.watching.insert(w);
    else pointer.watching.erase(w);
    if (pointer.xi2 && before != !pointer.watching.empty()) select_raw(!pointer.watching.empty());
  }


  // The current desktop's work area as the window manager publishes it (_NET_WORKAREA holds
  // x, y, width, height for each desktop); none without one.
  std::optional<std::array<int32_t, 4>> work_area() {
    uint32_t desktop = 0;
    if (Reply d(xcb_get_property_reply(conn, xcb_get_property(conn, 0, screen->root, atom.net_desktop, XCB_ATOM_CARDINAL, 0, 1),
                                       nullptr));
        d && d->format == 32 && xcb_get_property_value_length(d.p) == 4) {
      desktop = *static_cast<const uint32_t*>(xcb_get_property_value(d.p));
    }
    Reply r(xcb_get_property_reply(conn, xcb_get_property(conn, 0, screen->root, atom.net_workarea, XCB_ATOM_CARDINAL, 0, 1024),
                                   nullptr));
    if (!r || r->format != 32) return std::nullopt;
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.p));
    const size_t areas = size_t(xcb_get_property_value_length(r.p)) / 16;
    if (areas == 0) return std::nullopt;
    const uint32_t* a = v + 4 * (desktop < areas ? desktop : 0);
    const auto coord = [](uint32_t c) { return int32_t(std::min<uint32_t>(c, INT16_MAX)); };
    return std::array<int32_t, 4>{coord(a[0]), coord(a[1]), coord(a[2]), coord(a[3])};
  }

  void client_message(xcb_window_t window, xcb_atom_t type, std::array<uint32_t, 5> data) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = window;
    m.type = type;
    std::copy(data.begin(), data.end(), m.data.data32);
    xcb_send_event(conn, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&m));
    xcb_flush(conn);
  }
};

Shell::Shell(std::unique_ptr<State> state) : state_(std::move(state)) {}
Shell::~Shell() = default;

// ---- opening the display, monitors and scale ----------------------------------------------------
std::expected<std::unique_ptr<Shell>, std::string> Shell::open(const char* display) {
  if (!display) display = std::getenv("DISPLAY");
  if (!display || !*display) return std::unexpected(std::string("no X display: DISPLAY is not set"));
  auto s = std::make_unique<State>();
  s->conn = xcb_connect(display, &s->screen_number);
  if (xcb_connection_has_error(s->conn)) return std::unexpected("no X display: cannot open \"" + std::string(display) + "\"");
  const xcb_setup_t* setup = xcb_get_setup(s->conn);
  auto screens = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < s->screen_number && screens.rem; ++i) xcb_screen_next(&screens);
  s->screen = screens.data;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
    if (f.data->depth == 24) s->pixmap_bpp24 = f.data->bits_per_pixel;
  }
  s->max_request_bytes = size_t(xcb_get_maximum_request_length(s->conn)) * 4;

  auto& a = s->atom;
  xcb_connection_t* c = s->conn;
  a.protocols = intern(c, "WM_PROTOCOLS");
  a.delete_window = intern(c, "WM_DELETE_WINDOW");
  a.motif_hints = intern(c, "_MOTIF_WM_HINTS");
  a.net_state = intern(c, "_NET_WM_STATE");
  a.net_fullscreen = intern(c, "_NET_WM_STATE_FULLSCREEN");
  a.net_max_v = intern(c, "_NET_WM_STATE_MAXIMIZED_VERT");
  a.net_max_h = intern(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
  a.net_above = intern(c, "_NET_WM_STATE_ABOVE");
  a.moveresize = intern(c, "_NET_WM_MOVERESIZE");
  a.change_state = intern(c, "WM_CHANGE_STATE");
  a.net_name = intern(c, "_NET_WM_NAME");
  a.utf8 = intern(c, "UTF8_STRING");
  a.cm_owner = intern(c, ("_NET_WM_CM_S" + std::to_string(s->screen_number)).c_str());
  a.resources = intern(c, "RESOURCE_MANAGER");
  a.frame_extents = intern(c, "_NET_FRAME_EXTENTS");
  a.net_icon = intern(c, "_NET_WM_ICON");
  a.net_active = intern(c, "_NET_ACTIVE_WINDOW");
  a.net_workarea = intern(c, "_NET_WORKAREA");
  a.net_desktop = intern(c, "_NET_CURRENT_DESKTOP");

  if (Reply v(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr)); v) s->has_shm = true;
  if (s->has_shm && std::getenv("VORN_X11_NO_SHM")) s->has_shm = false;
  if (const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id); s->has_shm && shm && shm->present)
    s->shm_event = shm->first_event;

  s->keyboard.emplace(c);
  if (const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id); xi && xi->present) {
    Reply v(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    if (v && (v->major_version > 2 || (v->major_version == 2 && v->minor_version >= 2))) {
      s->pointer.xi2 = true;
      s->pointer.opcode = xi->major_opcode;
      xi2::query_axes(c, s->pointer.scrolling);
      // Devices coming, going or changing their valuators, told on the root window.
      struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
      } mask{{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY | XCB_INPUT_XI_EVENT_MASK_DEVICE_CHANGED};
      xcb_input_xi_select_events(c, s->screen->root, 1, &mask.head);
    }
  }
  xcb_cursor_context_new(c, s->screen, &s->cursors);
  s->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  std::unique_ptr<Shell> shell(new Shell(std::move(s)));
  shell->state_->pointer.notch_pixels = kNotchPoints * shell->scale();
  shell->state_->ime_scale = shell->scale();
  shell->state_->xim = Xim::open(shell->state_->conn, shell->state_->screen_number);
  return shell;
}

xcb_connection_t* Shell::connection() const { return state_->conn; }
void Shell::add_event_filter(EventFilter filter) { state_->filters.push_back(std::move(filter)); }
bool Shell::shared_memory() const { return state_->has_shm; }

std::vector<Monitor> Shell::monitors() {
  State& s = *state_;
  xcb_connection_t* c = s.conn;
  std::vector<Monitor> list;
  // Refresh rates by the position of the screen area a mode drives.
  std::vector<std::pair<std::array<int32_t, 2>, uint32_t>> rates;
  if (Reply res(xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, s.screen->root), nullptr)); res) {
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res.p);
    const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(res.p);
    const int mode_count = xcb_randr_get_screen_resources_current_modes_length(res.p);
    for (int i = 0; i < xcb_randr_get_screen_resources_current_crtcs_length(res.p); ++i) {
      Reply crtc(xcb_randr_get_crtc_info_reply(c, xcb_randr_get_crtc_info(c, crtcs[i], res->config_timestamp), nullptr));
      if (!crtc || !crtc->mode) continue;
      for (int m = 0; m < mode_count; ++m) {
        if (modes[m].id != crtc->mode || !modes[m].htotal || !modes[m].vtotal) continue;
        const uint64_t mhz = uint64_t(modes[m].dot_clock) * 1000 / (uint64_t(modes[m].htotal) * modes[m].vtotal);
        rates.push_back({{crtc->x, crtc->y}, static_cast<uint32_t>(mhz)});
      }
    }
  }
  if (Reply mons(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, s.screen->root, 1), nullptr)); mons) {
    uint32_t n = 0;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(mons.p); it.rem; xcb_randr_monitor_info_next(&it)) {
      const xcb_randr_monitor_info_t* m = it.data;
      Monitor mon;
      if (Reply name(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, m->name), nullptr)); name) {
        mon.name.assign(xcb_get_atom_name_name(name.p), xcb_get_atom_name_name_length(name.p));
      }
      mon.id = ++n;
      mon.x = m->x;
      mon.y = m->y;
      mon.width = m->width;
      mon.height = m->height;
      mon.scale = scale();
      for (const auto& [at, mhz] : rates) {
        if (at[0] == m->x && at[1] == m->y) mon.refresh_mhz = mhz;
      }
      if (m->primary) list.insert(list.begin(), mon);
      else list.push_back(mon);
    }
  }
  if (list.empty()) {
    list.push_back({"screen", 1, 0, 0, s.screen->width_in_pixels, s.screen->height_in_pixels, scale(),
                    rates.empty() ? 0 : rates.front().second});
  }
  if (const std::optional<std::array<int32_t, 4>> area = s.work_area()) {
    for (Monitor& m : list) m.work = work_within(*area, m);
  }
  return list;
}

double Shell::scale() const {
  State& s = *state_;
  Reply p(xcb_get_property_reply(
      s.conn, xcb_get_property(s.conn, 0, s.screen->root, s.atom.resources, XCB_ATOM_STRING, 0, 1 << 16), nullptr));
  if (!p) return 1;
  const std::string db(static_cast<const char*>(xcb_get_property_value(p.p)), xcb_get_property_value_length(p.p));
  size_t at = 0;
  while (at < db.size()) {
    size_t end = db.find('\n', at);
    if (end == std::string::npos) end = db.size();
    const std::string line = db.substr(at, end - at);
    at = end + 1;
    if (line.rfind("Xft.dpi:", 0) != 0) continue;
    const double dpi = std::strtod(line.c_str() + 8, nullptr);
    if (std::isfinite(dpi) && dpi > 0) return dpi / 96;
  }
  return 1;
}

// ---- windows: creating, titles, visibility, sizes, places, states, dragging ---------------------
std::expected<WindowId, std::string> Shell::create_window(const WindowAttributes& attributes) {
  State& s = *state_;
  xcb_connection_t* c = s.conn;
  State::Win w;
  w.attributes = attributes;
  w.depth = s.screen->root_depth;
  xcb_visualid_t visual = s.screen->root_visual;
  if (attributes.transparent) {
    // A see-through window needs a 32-bit visual and a compositing manager to blend it.
    Reply owner(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, s.atom.cm_owner), nullptr));
    if (owner && owner->owner != XCB_NONE) {
      for (auto d = xcb_screen_allowed_depths_iterator(s.screen); d.rem && !w.see_through; xcb_depth_next(&d)) {
        if (d.data->depth != 32) continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
          if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR) continue;
          visual = v.data->visual_id;
          w.depth = 32;
          w.see_through = true;
          break;
        }
      }
    }
  }
  if (w.depth != 32 && (w.depth != 24 || s.pixmap_bpp24 != 32)) {
    return std::unexpected("the X screen's depth " + std::to_string(w.depth) + " is not 24 or 32 bits a pixel");
  }
  const double scale_now = scale();
  const auto size = initial_size(attributes, scale_now);
  const int16_t x = attributes.position ? int16_t(std::clamp<int32_t>((*attributes.position)[0], INT16_MIN, INT16_MAX)) : 0;
  const int16_t y = attributes.position ? int16_t(std::clamp<int32_t>((*attributes.position)[1], INT16_MIN, INT16_MAX)) : 0;

  const xcb_window_t id = xcb_generate_id(c);
  uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK;
  const uint32_t events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS |
                          XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW |
                          XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_VISIBILITY_CHANGE |
                          XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_PROPERTY_CHANGE;
  // With X Input 2 the pointer's buttons and motion come through it instead.
  constexpr uint32_t kCorePointer = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
  std::vector<uint32_t> values{XCB_BACK_PIXMAP_NONE, 0, s.pointer.xi2 ? events & ~kCorePointer : events};
  if (w.see_through) {
    w.colormap = xcb_generate_id(c);
    xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, w.colormap, s.screen->root, visual);
    mask |= XCB_CW_COLORMAP;
    values.push_back(w.colormap);
  }
  xcb_generic_error_t* error = xcb_request_check(
      c, xcb_create_window_checked(c, w.depth, id, s.screen->root, x, y, side16(size[0]), side16(size[1]), 0,
                                   XCB_WINDOW_CLASS_INPUT_OUTPUT, visual, mask, values.data()));
  if (error) {
    const int code = error->error_code;
    std::free(error);
    return std::unexpected("the X server refused the window (error " + std::to_string(code) + ")");
  }
  w.width = size[0];
  w.height = size[1];
  w.x = x;
  w.y = y;
  w.id = WindowId{id};
  w.gc = xcb_generate_id(c);
  xcb_create_gc(c, w.gc, id, 0, nullptr);
  if (s.pointer.xi2 && !s.select_xi2(id)) xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, &events);

  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, s.atom.protocols, XCB_ATOM_ATOM, 32, 1, &s.atom.delete_window);
  xcb_size_hints_t hints{};
  if (attributes.position) xcb_icccm_size_hints_set_position(&hints, 1, x, y);
  if (!attributes.resizable) {
    xcb_icccm_size_hints_set_min_size(&hints, int32_t(size[0]), int32_t(size[1]));
    xcb_icccm_size_hints_set_max_size(&hints, int32_t(size[0]), int32_t(size[1]));
  } else {
    const auto bound = [&](const std::optional<std::array<float, 2>>& b, auto set) {
      if (!b) return;
      const auto side = [&](float v) { return std::isfinite(v) && v > 0 ? int32_t(std::min<double>(v * scale_now, kMaxWindowSide)) : 1; };
      set(&hints, side((*b)[0]), side((*b)[1]));
    };
    bound(attributes.min_inner_size, xcb_icccm_size_hints_set_min_size);
    bound(attributes.max_inner_size, xcb_icccm_size_hints_set_max_size);
  }
  xcb_icccm_set_wm_normal_hints(c, id, &hints);
  w.hints = hints;
  if (!attributes.decorations) {
    const uint32_t motif[5] = {2, 0, 0, 0, 0};  // flags: decorations given; decorations: none
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, s.atom.motif_hints, s.atom.motif_hints, 32, 5, motif);
  }
  if (attributes.level == WindowLevel::AlwaysOnTop) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, s.atom.net_state, XCB_ATOM_ATOM, 32, 1, &s.atom.net_above);
  }
  static constexpr char kClass[] = "wrenly\0Wrenly";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass, kClass);
  native_ui::x11::identify(c, id, attributes.panel ? native_ui::x11::WindowType::Utility : native_ui::x11::WindowType::Normal);
  w.visible = attributes.visible;
  s.windows.emplace(id, std::move(w));
  set_title(WindowId{id}, attributes.title);
  if (attributes.panel) native_ui::x11::make_panel(c, id);
  if (attributes.visible) xcb_map_window(c, id);
  xcb_flush(c);
  return WindowId{id};
}

void Shell::destroy_window(WindowId id) {
  State& s = *state_;
  State::Win* w = s.find(id);
  if (!w) return;
  s.release_frame(*w);
  s.watch(static_cast<xcb_window_t>(id.value), false);
  if (s.xim) s.xim->forget(static_cast<xcb_window_t>(id.value));
  xcb_free_gc(s.conn, w->gc);
  if (w->colormap) xcb_free_colormap(s.conn, w->colormap);
  xcb_destroy_window(s.conn, static_cast<xcb_window_t>(id.value));
  s.windows.erase(static_cast<xcb_window_t>(id.value));
  xcb_flush(s.conn);
}

bool Shell::see_through(WindowId id) const {
  const State::Win* w = state_->find(id);
  return w && w->see_through;
}

void Shell::set_title(WindowId id, const std::string& title) {
  State& s = *state_;
  if (!s.find(id)) return;
  const auto win = static_cast<xcb_window_t>(id.value);
  const auto n = static_cast<uint32_t>(title.size());
  xcb_change_property(s.conn, XCB_PROP_MODE_REPLACE, win, s.atom.net_name, s.atom.utf8, 8, n, title.data());
  xcb_change_property(s.conn, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, n, title.data());
  xcb_flush(s.conn);
}

void Shell::set_visible(WindowId id, bool visible) {
  State& s = *state_;
  State::Win* w = s.find(id);
  if (!w) return;
  w->visible = visible;
  if (visible && !w->faded) xcb_map_window(s.conn, static_cast<xcb_window_t>(id.value));
  else xcb_unmap_window(s.conn, static_cast<xcb_window_t>(id.value));
  xcb_flush(s.conn);
}

void Shell::request_inner_size(WindowId id, uint32_t width, uint32_t height) {
  State& s = *state_;
  if (!s.find(id)) return;
  const auto size = saturate_size(width, height);
  const uint32_t values[2] = {size[0], size[1]};
  xcb_configure_window(s.conn, static_cast<xcb_window_t>(id.value), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
  xcb_flush(s.conn);
}

std::array<uint32_t, 2> Shell::inner_size(WindowId id) const {
  const State::Win* w = state_->find(id);
  return w ? std::array<uint32_t, 2>{w->width, w->height} : std::array<uint32_t, 2>{0, 0};
}

void Shell::set_outer_position(WindowId id, int32_t x, int32_t y) {
  State& s = *state_;
  State::Win* w = s.find(id);
  if (!w) return;
  const auto win = static_cast<xcb_window_t>(id.value);
  const int32_t cx = std::clamp<int32_t>(x, INT16_MIN, INT16_MAX), cy = std::clamp<int32_t>(y, INT16_MIN, INT16_MAX);
  // Marked as asked for, as at creation: window managers that place new windows themselves
  // leave such a window where it asked to be.
  xcb_icccm_size_hints_set_position(&w->hints, 1, cx, cy);
  xcb_icccm_set_wm_normal_hints(s.conn, win, &w->hints);
  const uint32_t values[2] = {uint32_t(cx), uint32_t(cy)};
  xcb_configure_window(s.conn, win, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
  xcb_flush(s.conn);
}

std::optional<std::array<int32_t, 2>> Shell::outer_position(WindowId id) {
  State& s = *state_;
  if (!s.find(id)) return std::nullopt;
  const auto win = static_cast<xcb_window_t>(id.value);
  Reply at(xcb_translate_coordinates_reply(s.conn, xcb_translate_coordinates(s.conn, win, s.screen->root, 0, 0), nullptr));
  if (!at) return std::nullopt;
  // A window manager's frame around the window starts left of and above it by its extents;
  // without one the window's own corner is the outer one.
  const FrameExtents frame = frame_extents(id);
  return std::array<int32_t, 2>{at.p->dst_x - int32_t(frame.left), at.p->dst_y - int32_t(frame.top)};
}

FrameExtents Shell::frame_extents(WindowId id) {
  State& s = *state_;
  if (!s.find(id)) return {};
  const auto win = static_cast<xcb_window_t>(id.value);
  // The window manager writes its frame's sides (left, right, top, bottom) on the window.
  Reply extents(xcb_get_property_reply(
      s.conn, xcb_get_property(s.conn, 0, win, s.atom.frame_extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
  if (!extents || extents.p->format != 32 || xcb_get_property_value_length(extents.p) != 16) return {};
  const auto* sides = static_cast<const uint32_t*>(xcb_get_property_value(extents.p));
  const auto side = [&](int i) { return std::min<uint32_t>(sides[i], INT16_MAX); };
  return {side(0), side(1), side(2), side(3)};
}

void Shell::set_minimized(WindowId id, bool minimized) {
  State& s = *state_;
  if (!s.find(id)) return;
  const auto win = static_cast<xcb_window_t>(id.value);
  if (minimized) s.client_message(win, s.atom.change_state, {XCB_ICCCM_WM_STATE_ICONIC, 0, 0, 0, 0});
  else set_visible(id, true);
}

void Shell::set_maximized(WindowId id, bool maximized) {
  State& s = *state_;
  if (!s.find(id)) return;
  s.client_message(static_cast<xcb_window_t>(id.value), s.atom.net_state, {maximized ? 1u : 0u, s.atom.net_max_v, s.atom.net_max_h, 1, 0});
}

void Shell::set_fullscreen(WindowId id, bool fullscreen) {
  State& s = *state_;
  if (!s.find(id)) return;
  s.client_message(static_cast<xcb_window_t>(id.value), s.atom.net_state, {fullscreen ? 1u : 0u, s.atom.net_fullscreen, 0, 1, 0});
}

void Shell::drag_window(WindowId id) {
  State& s = *state_;
  if (!s.find(id)) return;
  Reply p(xcb_query_pointer_reply(s.conn, xcb_query_pointer(s.conn, s.screen->root), nullptr));
  if (!p) return;
  // The window manager takes the pointer over; ours must let it go first (the press's implicit
  // grab is an X Input 2 one when our buttons come through it).
  xcb_ungrab_pointer(s.conn, XCB_CURRENT_TIME);
  if (s.pointer.xi2 && s.pointer.device) xcb_input_xi_ungrab_device(s.conn, XCB_CURRENT_TIME, s.pointer.device);
  constexpr uint32_t kMove = 8, kLeftButton = 1, kFromApplication = 1;
  s.client_message(static_cast<xcb_window_t>(id.value), s.atom.moveresize,
                   {uint32_t(p->root_x), uint32_t(p->root_y), kMove, kLeftButton, kFromApplication});
}

// ---- cursors and the icon -----------------------------------------------------------------------
void Shell::set_cursor(WindowId id, const std::string& name) {
  State& s = *state_;
  if (!s.find(id) || !s.cursors) return;
  xcb_cursor_t cursor = xcb_cursor_load_cursor(s.cursors, name.c_str());
  if (cursor == XCB_CURSOR_NONE) cursor = xcb_cursor_load_cursor(s.cursors, "left_ptr");
  xcb_change_window_attributes(s.conn, static_cast<xcb_window_t>(id.value), XCB_CW_CURSOR, &cursor);
  xcb_flush(s.conn);
}

void Shell::set_cursor_image(WindowId id, const CursorImage& image) {
  State& s = *state_;
  if (!s.find(id)) return;
  const xcb_cursor_t cursor =
      make_image_cursor(s.conn, s.screen->root, image.width, image.height, image.hot_x, image.hot_y, image.rgba);
  if (cursor == XCB_CURSOR_NONE) return set_cursor(id, "default");
  xcb_change_window_attributes(s.conn, static_cast<xcb_window_t>(id.value), XCB_CW_CURSOR, &cursor);
  xcb_free_cursor(s.conn, cursor);  // the window keeps the cursor while it shows it
  xcb_flush(s.conn);
}

void Shell::hide_cursor(WindowId id) {
  static constexpr uint8_t kClearPixel[4] = {0, 0, 0, 0};
  set_cursor_image(id, CursorImage{1, 1, 0, 0, kClearPixel});
}

void Shell::set_icon(WindowId id, std::span<const uint32_t> icon) {
  State& s = *state_;
  if (!s.find(id)) return;
  const auto win = static_cast<xcb_window_t>(id.value);
  if (icon.empty()) {
    xcb_delete_property(s.conn, win, s.atom.net_icon);
  } else {
    xcb_change_property(s.conn, XCB_PROP_MODE_REPLACE, win, s.atom.net_icon, XCB_ATOM_CARDINAL, 32,
                        uint32_t(icon.size()), icon.data());
  }
  xcb_flush(s.conn);
}

// ---- focus, the taskbar, opacity and click-through ----------------------------------------------
void Shell::activate(WindowId id) {
  State& s = *state_;
  if (!s.find(id)) return;
  // Source 1: an application asks (a pager would say 2).
  s.client_message(static_cast<xcb_window_t>(id.value), s.atom.net_active, {1, XCB_CURRENT_TIME, 0, 0, 0});
  xcb_flush(s.conn);
}

void Shell::take_focus(WindowId id) {
  State& s = *state_;
  State::Win* w = s.find(id);
  if (!w) return;
  const auto win = static_cast<xcb_window_t>(id.value);
  // Set directly rather than asked of the window manager: an activation request would also be
  // weighed against the focused window and could raise the application's other windows.
  Reply attributes(xcb_get_window_attributes_reply(s.conn, xcb_get_window_attributes(s.conn, win), nullptr));
  if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
    xcb_set_input_focus(s.conn, XCB_INPUT_FOCUS_POINTER_ROOT, win, XCB_CURRENT_TIME);
    xcb_flush(s.conn);
  } else {
    w->focus_when_shown = true;
  }
}

bool Shell::compositing() { return native_ui::x11::compositing(state_->conn, state_->screen_number); }

void Shell::set_skip_taskbar(WindowId id, bool skip) {
  if (state_->find(id)) native_ui::x11::set_skip_taskbar(state_->conn, static_cast<xcb_window_t>(id.value), skip);
}

void Shell::set_opacity(WindowId id, double alpha) {
  State& s = *state_;
  State::Win* w = s.find(id);
  if (!w) return;
  const auto win = static_cast<xcb_window_t>(id.value);
  if (native_ui::x11::compositing(s.conn, s.screen_number)) {
    native_ui::x11::set_opacity(s.conn, win, alpha);
    return;
  }
  const bool faded = !(alpha > 0);
  if (faded == w->faded) return;
  w->faded = faded;
  if (!w->visible) return;
  if (faded) xcb_unmap_window(s.conn, win);
  else xcb_map_window(s.conn, win);
  xcb_flush(s.conn);
}

void Shell::set_click_through(WindowId id, bool through) {
  State& s = *state_;
  if (!s.find(id)) return;
  native_ui::x11::set_click_through(s.conn, static_cast<xcb_window_t>(id.value), through);
}

// ---- the pointer, the theme and the window's origin ---------------------------------------------
std::optional<std::array<double, 2>> Shell::pointer(WindowId id) {
  State& s = *state_;
  if (!s.find(id)) return std::nullopt;
  Reply p(xcb_query_pointer_reply(s.conn, xcb_query_pointer(s.conn, static_cast<xcb_window_t>(id.value)), nullptr));
  if (!p || !p->same_screen) return std::nullopt;
  return std::array<double, 2>{double(p->win_x), double(p->win_y)};
}

std::optional<ScreenPointer> Shell::screen_pointer() {
  State& s = *state_;
  Reply p(xcb_query_pointer_reply(s.conn, xcb_query_pointer(s.conn, s.screen->root), nullptr));
  if (!p || !p->same_screen) return std::nullopt;
  ScreenPointer out{double(p->root_x), double(p->root_y), 0};
  if (p->mask & XCB_BUTTON_MASK_1) out.buttons |= 1;
  if (p->mask & XCB_BUTTON_MASK_3) out.buttons |= 2;
  if (p->mask & XCB_BUTTON_MASK_2) out.buttons |= 4;
  return out;
}

void Shell::watch_pointer(WindowId id, bool on) {
  if (state_->find(id)) state_->watch(static_cast<xcb_window_t>(id.value), on);
}

std::optional<uint32_t> Shell::monitor_under_pointer() {
  State& s = *state_;
  Reply p(xcb_query_pointer_reply(s.conn, xcb_query_pointer(s.conn, s.screen->root), nullptr));
  if (!p || !p->same_screen) return std::nullopt;
  const int64_t x = p->root_x, y = p->root_y;
  for (const Monitor& m : monitors()) {
    if (x >= m.x && x < m.x + int64_t(m.width) && y >= m.y && y < m.y + int64_t(m.height)) return m.id;
  }
  return std::nullopt;
}

void Shell::set_theme(std::optional<bool> dark) {
  State& s = *state_;
  s.theme = dark;
  for (const auto& [w, win] : s.windows) {
    WindowEvent changed;
    changed.kind = WindowEvent::Kind::ThemeChanged;
    changed.dark = dark.value_or(true);
    changed.timestamp = Clock::now();
    s.told.push_back({WindowId{w}, std::move(changed)});
  }
}

std::optional<bool> Shell::theme() const { return state_->theme; }

void Shell::give_back(xcb_generic_event_t* event) { state_->held.push_back(event); }

std::optional<std::array<int32_t, 2>> Shell::inner_origin(WindowId id) {
  State& s = *state_;
  if (!s.find(id)) return std::nullopt;
  xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
      s.conn, xcb_translate_coordinates(s.conn, xcb_window_t(id.value), s.screen->root, 0, 0), nullptr);
  if (!at) return std::nullopt;
  const std::array<int32_t, 2> out{at->dst_x, at->dst_y};
  std::free(at);
  return out;
}

// ---- the input method ---------------------------------------------------------------------------
void Shell::ime_request(WindowId id, std::string request) {
  State& s = *state_;
  State::Win* w = s.find(id);
  if (!w) return;
  if (s.xim) {
    const auto window = static_cast<xcb_window_t>(id.value);
    float x = 0, y = 0, width = 0, height = 0;
    if (request == "allowed true" || request == "allowed false") {
      s.xim->allow(window, request == "allowed true");
    } else if (std::sscanf(request.c_str(), "area %f %f %f %f", &x, &y, &width, &height) == 4) {
      // The method places its candidates below the caret's baseline.
      const auto pixel = [&](float v) { return int16_t(std::clamp<double>(std::lround(v * s.ime_scale), INT16_MIN, INT16_MAX)); };
      s.xim->spot(window, pixel(x), pixel(y + height));
    }
  }
  w->ime.push_back(std::move(request));
}

std::vector<std::string> Shell::ime_requests(WindowId id) const {
  const State::Win* w = state_->find(id);
  return w ? w->ime : std::vector<std::string>{};
}

bool Shell::input_method_ready(WindowId id) const {
  return state_->xim && state_->xim->ready(static_cast<xcb_window_t>(id.value));
}

// ---- presenting and capturing -------------------------------------------------------------------
void Shell::present(WindowId id, ImageView image, std::span<const Rect> damage) {
  State& s = *state_;
  State::Win* w = s.find(id);
  if (!w || !image.bytes || image.width == 0 || image.height == 0) return;
  const auto window = static_cast<xcb_window_t>(id.value);
  const size_t row = size_t(image.width) * 4;
  std::vector<Rect> rects;
  const bool resized = image.width != w->frame_width || image.height != w->frame_height;
  if (resized) {
    s.release_frame(*w);
    const size_t bytes = row * image.height;
    if (!s.has_shm || !s.make_segment(*w, bytes)) w->mirror.assign(bytes, 0);
    w->frame_width = image.width;
    w->frame_height = image.height;
  }
  rects = copied_rects(damage, image.width, image.height, resized);
  uint8_t* frame = s.frame_bytes(*w);
  // With a shared segment the last put asks for the completion event that dates the present.
  const bool dated = image.serial && w->shm && !rects.empty();
  for (size_t i = 0; i < rects.size(); ++i) {
    const Rect& r = rects[i];
    for (uint32_t y = r.y; y < r.y + r.height; ++y) {
      std::memcpy(frame + y * row + size_t(r.x) * 4, image.bytes + y * image.stride + size_t(r.x) * 4, size_t(r.width) * 4);
    }
    s.put(*w, window, r, dated && i + 1 == rects.size());
  }
  // With nothing to blend it, a transparent window shows only what it covers.
  if (w->attributes.transparent && !w->see_through) {
    std::vector<xcb_rectangle_t> covered = native_ui::x11::covered_rects(frame, image.width, image.height, row);
    const auto same = [](const std::vector<xcb_rectangle_t>& a, const std::vector<xcb_rectangle_t>& b) {
      return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
    };
    if (!w->shape || !same(*w->shape, covered)) {
      native_ui::x11::shape_bounding(s.conn, window, covered);
      w->shape = std::move(covered);
    }
  }
  if (dated) w->completions.push_back(image.serial);
  else if (image.serial && presented) presented(id, image.serial, std::nullopt);
  if (w->shm) {
    // The next frame writes into the same segment: the server must have read this one first.
    std::free(xcb_get_input_focus_reply(s.conn, xcb_get_input_focus(s.conn), nullptr));
    // Its completion event came before that reply: the present is dated now rather than at the
    // next pump. Other events wait for the pump.
    while (dated && !w->completions.empty()) {
      xcb_generic_event_t* ev = xcb_poll_for_queued_event(s.conn);
      if (!ev) break;
      if (!take_completion(ev, Clock::now())) {
        s.held.push_back(ev);
        continue;
      }
      std::free(ev);
    }
  } else {
    xcb_flush(s.conn);
  }
}

std::vector<uint8_t> Shell::capture(WindowId id) {
  State& s = *state_;
  State::Win* w = s.find(id);
  if (!w || !w->width || !w->height) return {};
  Reply img(xcb_get_image_reply(s.conn,
                                xcb_get_image(s.conn, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_window_t>(id.value), 0, 0,
                                              side16(w->width), side16(w->height), ~0u),
                                nullptr));
  if (!img) return {};
  const uint8_t* data = xcb_get_image_data(img.p);
  std::vector<uint8_t> bytes(data, data + xcb_get_image_data_length(img.p));
  // A 24-bit window has no alpha: its pixels are opaque.
  if (img->depth != 32) {
    for (size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 0xff;
  }
  return bytes;
}

// ---- the event pump -----------------------------------------------------------------------------
bool Shell::take_completion(xcb_generic_event_t* ev, Instant at) {
  State& s = *state_;
  if (!s.shm_event || (ev->response_type & 0x7f) != s.shm_event + XCB_SHM_COMPLETION) return false;
  const auto* done = reinterpret_cast<const xcb_shm_completion_event_t*>(ev);
  if (State::Win* w = s.find(WindowId{done->drawable}); w && !w->completions.empty()) {
    const uint64_t serial = w->completions.front();
    w->completions.pop_front();
    if (presented) presented(w->id, serial, at);
  }
  return true;
}

bool Shell::pump(std::vector<ShellEvent>& out, std::optional<Instant> deadline) {
  State& s = *state_;
  const size_t before = out.size();
  bool woken = false;
  const auto next_event = [&]() -> xcb_generic_event_t* {
    if (s.held.empty()) return xcb_poll_for_event(s.conn);
    xcb_generic_event_t* ev = s.held.front();
    s.held.pop_front();
    return ev;
  };
  const auto drain = [&] {
    while (xcb_generic_event_t* ev = next_event()) {
      const Instant at = Clock::now();
      bool taken = false;
      for (auto& filter : s.filters) {
        if (filter(ev)) {
          taken = true;
          break;
        }
      }
      if (!taken && s.xim) taken = s.xim->filter(ev);
      if (!taken) taken = take_completion(ev, at);
      if (!taken) s.handle(ev, out, at);
      s.take_from_method(out, at);
      std::free(ev);
    }
  };
  const auto take_wake = [&] {
    uint64_t n = 0;
    if (::read(s.wake_fd, &n, sizeof n) == sizeof n) woken = true;
  };
  xcb_flush(s.conn);
  for (ShellEvent& e : s.told) out.push_back(std::move(e));
  s.told.clear();
  drain();
  take_wake();
  // A scrolling gesture under way ends after its pause: the wait stops then to say so.
  if (const std::optional<Instant> quiet = s.pointer.scroll_gesture.ends_at(); quiet && (!deadline || *quiet < *deadline)) {
    deadline = quiet;
  }
  s.end_quiet_scroll(out, Clock::now());
  while (out.size() == before && !woken && !xcb_connection_has_error(s.conn)) {
    int timeout = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) break;
      timeout = static_cast<int>(std::min<int64_t>(left, INT32_MAX));
    }
    pollfd fds[2] = {{xcb_get_file_descriptor(s.conn), POLLIN, 0}, {s.wake_fd, POLLIN, 0}};
    if (::poll(fds, 2, timeout) == 0) break;
    drain();
    take_wake();
  }
  s.end_quiet_scroll(out, Clock::now());
  return !xcb_connection_has_error(s.conn);
}

void Shell::wake() {
  const uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(state_->wake_fd, &one, sizeof one);
}

}  // namespace sys::window_shell::x11
