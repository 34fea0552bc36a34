/*
 * Labels a window with its process, host and type, and offers the atom lookup the other X11 code
 * uses. identify only queues its property changes and does not flush at the end, so the caller
 * flushes once it has finished setting up the window.
 */
#include "sys/native_ui/x11/window_identity.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace sys::native_ui::x11 {

xcb_atom_t atom_named(xcb_connection_t* c, const char* name) {
  // The 0 makes the server create a missing atom. Each call waits for a reply, as nothing is
  // cached here.
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  return atom;
}

const char* window_type_name(WindowType type) {
  switch (type) {
    case WindowType::Utility: return "_NET_WM_WINDOW_TYPE_UTILITY";
    case WindowType::PopupMenu: return "_NET_WM_WINDOW_TYPE_POPUP_MENU";
    case WindowType::Normal: break;
  }
  return "_NET_WM_WINDOW_TYPE_NORMAL";
}

std::string client_machine() {
  // Zero-filled and one byte longer than gethostname is told, so the name is terminated even when
  // cut off.
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

void identify(xcb_connection_t* c, xcb_window_t window, WindowType type) {
  // A pid is only meaningful with the machine it runs on: a window manager that cannot match
  // the machine ignores it.
  const std::string machine = client_machine();
  if (!machine.empty()) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8,
                        uint32_t(machine.size()), machine.data());
  }
  const uint32_t pid = uint32_t(getpid());
  // Format 32 makes the server read one 32-bit value, hence the fixed-width copy of the pid.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom_named(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
  const xcb_atom_t kind = atom_named(c, window_type_name(type));
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom_named(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &kind);
}

}  // namespace sys::native_ui::x11
