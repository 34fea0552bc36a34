// The process's clipboard board: the X11 CLIPBOARD selection.
#include "sys/pasteboard/x11_pasteboard.h"
#include "vorn/src/clipboard/native.h"

namespace vorn::clipboard::native {

std::unique_ptr<sys::pasteboard::Pasteboard> open_system_board() { return sys::pasteboard::open_x11(); }

}  // namespace vorn::clipboard::native
