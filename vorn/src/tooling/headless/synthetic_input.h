#pragma once
// Scripted input turned into the runtime input calls a native window's events make, so that a
// script drives the application through exactly the code paths a user does. The shortcut kind
// waits for its runtime entry: until it lands it says once, on standard error, "vorn: script:
// {kind} not delivered yet".
#include <array>
#include <optional>
#include <string>

#include "vorn/src/services/input_facts/physical_input.h"
#include "vorn/src/tooling/script/script.h"

namespace vorn::runtime { class Runtime; }

namespace vorn::tooling {

// A scripted file drag, drop or leave at `at` (window points).
void file_input(runtime::Runtime& runtime, const kind::Files& files, std::array<float, 2> at);
// The kinds a canvas element can take (coded keys, phased wheels, gestures, extra buttons, key
// releases): true when `kind` is one of them, false for every other kind, left to the caller.
bool canvas_input(runtime::Runtime& runtime, const Kind& kind, std::array<float, 2> at);
// The plain scripted wheel by (dx, dy) points at `at`.
void wheel(runtime::Runtime& runtime, std::array<float, 2> at, float dx, float dy);
// One scripted input event of any input kind; an error text when the runtime refused it (a
// file-dialog answer with no dialog open).
std::optional<std::string> deliver(runtime::Runtime& runtime, const Ev& ev, std::array<float, 2> at);

// The runtime's record of a scripted key and of a scripted physical key.
edit::keys::KeyEvent key_event(const edit::keys::Key& key, const Modifiers& modifiers);
input::physical_input::PhysicalInput physical(const std::variant<PhysicalKey, ModifiersReleased>& key);

}  // namespace vorn::tooling
