#pragma once
// The owner's answer to an X11 selection request: a SelectionNotify to the requestor naming the
// property the data was written to, or none when the owner does not serve the target. Both the
// clipboard owner and a drag source answer this way.
#include <xcb/xcb.h>

namespace sys::pasteboard {

inline void send_selection_reply(xcb_connection_t* c, const xcb_selection_request_event_t& r, xcb_atom_t property) {
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = r.time;
  notify.requestor = r.requestor;
  notify.selection = r.selection;
  notify.target = r.target;
  notify.property = property;
  xcb_send_event(c, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
  xcb_flush(c);
}

}  // namespace sys::pasteboard
