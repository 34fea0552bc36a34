// The process's boards: the X11 CLIPBOARD selection, and PRIMARY for a window's selected text.
#include "sys/pasteboard/x11_pasteboard.h"
#include "vorn/src/text/clipboard/native.h"

namespace vorn::clipboard::native {

std::unique_ptr<sys::pasteboard::Pasteboard> open_system_board() { return sys::pasteboard::open_x11(); }

std::unique_ptr<sys::pasteboard::Pasteboard> open_system_selection() {
  return sys::pasteboard::open_x11(nullptr, sys::pasteboard::Selection::Primary);
}

}  // namespace vorn::clipboard::native
