#pragma once
// The X11 CLIPBOARD selection as a pasteboard, over a connection and an unmapped window of its
// own (an owner answers other clients whether or not any window of ours is open).
#include <memory>
#include <string>

#include "sys/pasteboard/pasteboard.h"

namespace sys::pasteboard {

// None without a display (DISPLAY unset or unreachable) or without the XFixes extension;
// `error` then says which.
std::unique_ptr<Pasteboard> open_x11(std::string* error = nullptr);

}  // namespace sys::pasteboard
