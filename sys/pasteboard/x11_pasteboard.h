#pragma once
// An X11 selection as a pasteboard, over a connection and an unmapped window of its own (an owner
// answers other clients whether or not any window of ours is open): CLIPBOARD for copy and
// paste, or PRIMARY, which offers the text the user has selected to a middle-button paste.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "sys/pasteboard/pasteboard.h"

namespace sys::pasteboard {

enum class Selection : uint8_t { Clipboard, Primary };

// None without a display (DISPLAY unset or unreachable) or without the XFixes extension;
// `error` then says which. A read gives up when the owner has not answered within `read_wait`.
std::unique_ptr<Pasteboard> open_x11(std::string* error = nullptr, Selection which = Selection::Clipboard,
                                     std::chrono::milliseconds read_wait = std::chrono::milliseconds(1000));

}  // namespace sys::pasteboard
