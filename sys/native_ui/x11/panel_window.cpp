/*
 * Gives an existing X11 window the look and behaviour of an overlay panel through window
 * properties, shapes and messages to the window manager. The properties describe the window for
 * whoever reads them, while set_skip_taskbar and activate also send client messages to the root
 * window, where the window manager listens. atom_named supplies the atoms, and each public
 * function that changes something ends with a flush so its requests leave at once. Functions that
 * read a reply wait for the server.
 */
#include "sys/native_ui/x11/panel_window.h"

#include "sys/native_ui/x11/window_identity.h"

#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

namespace sys::native_ui::x11 {

namespace {

void panel_cardinals(xcb_connection_t* c, xcb_window_t w, const char* name, xcb_atom_t type,
                     const std::vector<uint32_t>& values) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom_named(c, name), type, 32, uint32_t(values.size()),
                      values.data());
}

// _NET_WM_STATE holds a list; the panel's states are added to whatever is there.
void panel_state(xcb_connection_t* c, xcb_window_t w, const char* state, bool on) {
  const xcb_atom_t prop = atom_named(c, "_NET_WM_STATE"), value = atom_named(c, state);
  std::vector<uint32_t> states;
  // The last argument counts 32-bit units, so up to 64 states are read.
  xcb_get_property_reply_t* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, XCB_ATOM_ATOM, 0, 64), nullptr);
  if (r) {
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(r));
    for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i) {
      // Leaving out the state here serves both cases: turning it on twice does not list it twice,
      // and turning it off removes it.
      if (data[i] != value) states.push_back(data[i]);
    }
    std::free(r);
  }
  if (on) states.push_back(value);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, prop, XCB_ATOM_ATOM, 32, uint32_t(states.size()), states.data());
}

}  // namespace

void make_panel(xcb_connection_t* c, xcb_window_t w) {
  // Motif hints: decorations given (flag 2), none of them.
  panel_cardinals(c, w, "_MOTIF_WM_HINTS", atom_named(c, "_MOTIF_WM_HINTS"), {2, 0, 0, 0, 0});
  panel_cardinals(c, w, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {atom_named(c, "_NET_WM_WINDOW_TYPE_UTILITY")});
  // Each call reads the list back before rewriting it; the server handles requests in order, so
  // the second state finds the first already there.
  for (const char* state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
    panel_state(c, w, state, true);
  }
  // All bits set is the EWMH value for a window shown on every desktop.
  panel_cardinals(c, w, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL, {0xFFFFFFFFu});
  panel_cardinals(c, w, "_NET_WM_USER_TIME", XCB_ATOM_CARDINAL, {0});
  xcb_flush(c);
}

bool compositing(xcb_connection_t* c, int screen_number) {
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen_number);
  xcb_get_selection_owner_reply_t* r =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom_named(c, name.c_str())), nullptr);
  const bool owned = r && r->owner != XCB_WINDOW_NONE;
  // r may be null here, which free accepts; owned was computed before, so the reply is no longer
  // needed.
  std::free(r);
  return owned;
}

void set_opacity(xcb_connection_t* c, xcb_window_t w, double alpha) {
  const xcb_atom_t prop = atom_named(c, "_NET_WM_WINDOW_OPACITY");
  if (alpha >= 1) {
    xcb_delete_property(c, w, prop);
  } else {
    // Scales 0..1 to the full 32-bit range: 0.5 becomes 0x80000000. Negative alpha counts as 0.
    const uint32_t value = uint32_t(std::lround(std::max(alpha, 0.0) * 0xFFFFFFFFu));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, prop, XCB_ATOM_CARDINAL, 32, 1, &value);
  }
  xcb_flush(c);
}

void set_click_through(xcb_connection_t* c, xcb_window_t w, bool through) {
  // XFixes expects a client to state its version before other requests of the extension. The reply
  // itself is not used, only waited for and freed.
  xcb_xfixes_query_version_reply_t* v =
      xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr);
  std::free(v);
  // With no region the window's input shape is reset to its default; a region made from zero
  // rectangles instead leaves no pixel that takes input. The two must not be confused.
  xcb_xfixes_region_t region = XCB_NONE;
  if (through) {
    region = xcb_generate_id(c);
    xcb_xfixes_create_region(c, region, 0, nullptr);
  }
  xcb_xfixes_set_window_shape_region(c, w, XCB_SHAPE_SK_INPUT, 0, 0, region);
  // The server has applied the region to the window by now, so the client's own copy can go.
  if (through) xcb_xfixes_destroy_region(c, region);
  xcb_flush(c);
}

void shape_corners(xcb_connection_t* c, xcb_window_t w, uint16_t width, uint16_t height, uint16_t radius) {
  // At most half the shorter side, so the top and bottom bands cannot overlap.
  radius = std::min<uint16_t>(radius, std::min(width, height) / 2);
  std::vector<xcb_rectangle_t> rows;
  // One rectangle per pixel row of the rounded bands, the middle in one piece.
  for (uint16_t y = 0; y < radius; ++y) {
    // Measured at the pixel row's centre. With radius 8, row 0 has dy 7.5 and an inset of 5, so a
    // window 100 wide keeps 90 pixels there; by row 7 the inset is 0.
    const double dy = radius - y - 0.5;
    const auto inset = int16_t(std::lround(radius - std::sqrt(std::max(0.0, double(radius) * radius - dy * dy))));
    const auto w16 = uint16_t(std::max(0, width - 2 * inset));
    rows.push_back({inset, int16_t(y), w16, 1});
    rows.push_back({inset, int16_t(height - 1 - y), w16, 1});
  }
  rows.push_back({0, int16_t(radius), width, uint16_t(height - 2 * radius)});
  // Top and bottom rows were added in alternation, so the list has no order to declare.
  xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, w, 0, 0,
                       uint32_t(rows.size()), rows.data());
  xcb_flush(c);
}

void set_skip_taskbar(xcb_connection_t* c, xcb_window_t w, bool skip) {
  // A window not yet mapped carries the state in its property, which the window manager reads as
  // it maps it; a mapped one's state is the window manager's, changed by asking it (EWMH).
  panel_state(c, w, "_NET_WM_STATE_SKIP_TASKBAR", skip);
  // The geometry is asked for its root window, the message's destination; without a reply no
  // message is sent.
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  if (g) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = w;
    e.type = atom_named(c, "_NET_WM_STATE");
    const uint32_t kRemove = 0, kAdd = 1, kFromApplication = 1;
    const uint32_t data[5] = {skip ? kAdd : kRemove, atom_named(c, "_NET_WM_STATE_SKIP_TASKBAR"), 0, kFromApplication, 0};
    std::copy(std::begin(data), std::end(data), e.data.data32);
    xcb_send_event(c, 0, g->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
    std::free(g);
  }
  xcb_flush(c);
}

void activate(xcb_connection_t* c, xcb_window_t root, xcb_window_t w) {
  xcb_client_message_event_t e{};
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = w;
  e.type = atom_named(c, "_NET_ACTIVE_WINDOW");
  // The message goes to the root but names the window in e.window; whether it gets the focus is
  // the window manager's decision.
  e.data.data32[0] = 1;  // from an application
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&e));
  xcb_flush(c);
}

}  // namespace sys::native_ui::x11
