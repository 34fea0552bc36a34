#pragma once
// What a key on an X server means to the application: the W3C key value of a keysym, the W3C
// code of a physical key, and the modifier bits of a core event's state.
#include <cstdint>
#include <string>

namespace sys::window_shell::x11::keys {

// The key value of a keysym: the name of a key that types nothing ("Enter", "ArrowLeft",
// "Shift", "F5", ...), else the text `utf8` the key types, else "Unidentified".
std::string key_value(uint32_t keysym, const std::string& utf8);
// The physical key's W3C code from its X key code ("KeyA", "Digit1", "Space", ...), or
// "Unidentified".
std::string code(uint32_t x_keycode);
// The X key code of a W3C code, 0 when the table has none (used to type keys by name).
uint32_t keycode_of(const std::string& code);
// The modifier bits (shell constants) of a core state mask.
uint32_t modifiers(uint16_t state);

}  // namespace sys::window_shell::x11::keys
