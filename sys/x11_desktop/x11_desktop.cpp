/*
 * Asks the X server about windows and selections over one connection, mostly in blocking round
 * trips, where a failed request gives a null reply and so an empty answer. The window in front is
 * the one the root's active-window property names, else the keyboard focus is followed up to a top
 * level. The class and process id are then read from that window, and activation repeats the same
 * search to confirm that its request took effect.
 */
#include "sys/x11_desktop/x11_desktop.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace sys::x11_desktop {

namespace {

template <class T>
struct FreeReply {
  // xcb allocates replies with malloc, so they need free, not delete.
  void operator()(T* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply<T>>;

}  // namespace

std::unique_ptr<Desktop> Desktop::open(std::string* error, const char* display) {
  xcb_connection_t* c = xcb_connect(display, nullptr);
  if (!c || xcb_connection_has_error(c)) {
    // xcb_connect returns an object even when the connection failed, and it still has to be
    // released.
    if (c) xcb_disconnect(c);
    if (error) *error = "no X11 display";
    return nullptr;
  }
  return std::unique_ptr<Desktop>(new Desktop(c));
}

Desktop::Desktop(xcb_connection_t* connection) : c_(connection) {
  const xcb_setup_t* setup = xcb_get_setup(c_);
  root_ = xcb_setup_roots_iterator(setup).data->root;
  client_mask_ = setup->resource_id_mask;
}

Desktop::~Desktop() { xcb_disconnect(c_); }

uint32_t Desktop::atom(std::string_view name) {
  // The 0 lets the server create a name it does not know, so XCB_NONE here means the request
  // failed.
  Reply<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(name.size()), name.data()), nullptr));
  return r ? r->atom : XCB_NONE;
}

std::optional<std::string> Desktop::property(uint32_t window, uint32_t name, uint32_t type, uint32_t longs) {
  Reply<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, name, type, 0, longs), nullptr));
  // A property of another type comes back with its real type and no bytes, giving an empty string
  // instead of none, so callers check the size before copying. `longs` counts four-byte units: 256
  // reads at most 1024 bytes.
  if (!r || r->type == XCB_NONE) return std::nullopt;
  const int length = xcb_get_property_value_length(r.get());
  return std::string(static_cast<const char*>(xcb_get_property_value(r.get())), size_t(length > 0 ? length : 0));
}

std::optional<uint32_t> Desktop::top_level_of(uint32_t window) {
  // Walks up to the child of the root; a window manager's frame counts as the top level only
  // when the client window below it carries no WM_CLASS of its own, which the caller reads.
  uint32_t current = window;
  for (int depth = 0; depth < 64; ++depth) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, current), nullptr));
    if (!tree) return std::nullopt;
    if (tree->parent == root_ || tree->parent == XCB_NONE) return current;
    current = tree->parent;
  }
  return std::nullopt;
}

std::optional<uint32_t> Desktop::front_window() {
  if (std::optional<std::string> active = property(root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1)) {
    if (active->size() >= 4) {
      uint32_t window = 0;
      std::memcpy(&window, active->data(), 4);
      // A window manager that quit may leave its last answer behind: only a window that still
      // exists counts, else the keyboard focus decides.
      Reply<xcb_get_window_attributes_reply_t> alive(
          xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr));
      if (window != XCB_NONE && alive) return window;
    }
  }
  Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  // XCB_NONE and the pointer root are focus modes, not windows. Any other focus may lie deep
  // inside an application, hence the walk up.
  if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == root_) {
    return std::nullopt;
  }
  return top_level_of(focus->focus);
}

std::optional<TopLevel> Desktop::active() {
  const std::optional<uint32_t> window = front_window();
  if (!window) return std::nullopt;
  TopLevel out;
  out.window = *window;
  if (std::optional<std::string> wm_class = property(*window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256)) {
    // Two strings, each ending in a zero byte: the instance, then the class.
    const size_t cut = wm_class->find('\0');
    // With edit, zero, Editor, zero, the cut is at 4, the rest is trimmed at its own zero byte and
    // `app` becomes Editor.
    const std::string instance = wm_class->substr(0, cut);
    std::string klass = cut == std::string::npos ? std::string() : wm_class->substr(cut + 1);
    if (const size_t end = klass.find('\0'); end != std::string::npos) klass.resize(end);
    out.app = klass.empty() ? instance : klass;
  }
  if (std::optional<std::string> pid = property(*window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1)) {
    if (pid->size() >= 4) {
      uint32_t value = 0;
      std::memcpy(&value, pid->data(), 4);
      out.pid = int32_t(value);
    }
  }
  return out;
}

std::optional<uint32_t> Desktop::selection_owner(std::string_view selection) {
  Reply<xcb_get_selection_owner_reply_t> r(
      xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, atom(selection)), nullptr));
  if (!r || r->owner == XCB_NONE) return std::nullopt;
  return r->owner;
}

// The server gives each client its own high bits. With a mask of 0x1FFFFF, 0x2400001 and 0x2400007
// both reduce to 0x2400000 and match, while 0x2600003 does not.
bool Desktop::same_client(uint32_t a, uint32_t b) const { return (a & ~client_mask_) == (b & ~client_mask_); }

bool Desktop::activate(uint32_t window) {
  Reply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr));
  // The server refuses to focus a window that is not viewable.
  if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return false;
  const bool managed = property(root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1).has_value();
  if (managed) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;  // from a pager-like tool acting for the user
    message.data.data32[1] = XCB_CURRENT_TIME;
    // The request goes to the root with the substructure masks because a window manager listens
    // there.
    xcb_send_event(c_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
  }
  xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
  xcb_flush(c_);
  // A window manager takes a moment to act on the request.
  for (int tries = 0; tries < 20; ++tries) {
    if (std::optional<uint32_t> front = front_window(); front && *front == window) return true;
    // Without a manager one look is enough: the server handles a connection's requests in order,
    // so the focus change was processed before the query.
    if (!managed) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::optional<uint32_t> front = front_window();
  return front && *front == window;
}

}  // namespace sys::x11_desktop
