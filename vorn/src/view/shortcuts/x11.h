#pragma once
// The global-shortcut back end of an X11 session: chords grabbed on the root window through the
// window host's own X connection. The host installs the connection before windows start and
// passes every event through `dispatch`, which turns a root key press on a grabbed chord into a
// hit. Without an installed connection the factory answers `Unsupported`.
#include <xcb/xcb.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "vorn/src/view/shortcuts/backend.h"

namespace vorn::shortcuts::x11 {

// The connection back ends are made on; null withdraws it (back ends made before keep theirs).
void use_connection(xcb_connection_t* connection);

// A back end over the installed connection, or `Unsupported` without one.
std::expected<std::unique_ptr<Backend>, ShortcutError> make(HitCallback hit);

// True when `event` was a key press on a chord some live back end grabbed; its hit was called.
bool dispatch(const xcb_generic_event_t* event);

// The X keysym of a key of the named-key table.
uint32_t keysym(parse::Shortcut shortcut);

}  // namespace vorn::shortcuts::x11
