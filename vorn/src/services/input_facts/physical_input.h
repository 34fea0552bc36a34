#pragma once
// A physical key change as the window shell reports it: which key went down or up with the
// modifier state at that moment, a change of the modifiers alone, or the loss of every key. It
// fits in one machine word and is passed by value.
#include <cstdint>
#include <variant>

namespace vorn::input::physical_input {

// The window's modifier flags; primary is the platform's shortcut modifier.
struct Modifiers {
  bool shift : 1 = false;
  bool super : 1 = false;
  bool alt : 1 = false;
  bool control : 1 = false;
  bool primary : 1 = false;
  friend bool operator==(Modifiers, Modifiers) = default;
};

struct KeyChange {
  Modifiers modifiers;
  bool pressed = false;
  bool repeat = false;  // an auto-repeat of a held key
  uint8_t code = 0;     // see `code` below
  friend bool operator==(KeyChange, KeyChange) = default;
};
struct ModifierChange {
  Modifiers modifiers;
  friend bool operator==(ModifierChange, ModifierChange) = default;
};
// Every key counts as released: the window lost focus or was hidden.
struct Lost {
  friend bool operator==(Lost, Lost) = default;
};

using PhysicalInput = std::variant<KeyChange, ModifierChange, Lost>;
static_assert(sizeof(PhysicalInput) <= sizeof(void*), "a physical input is passed in one word");

// Physical key codes. Codes below 86 are the positions of the chord grammar's key table (letters,
// digits, F1 to F24, then the named keys), so a scripted chord and a physical key speak the same
// code; the keys the grammar does not name follow it.
namespace code {
inline constexpr uint8_t kEscape = 60, kEnter = 61, kSpace = 62;
inline constexpr uint8_t kCapsLock = 86, kKeypadEnter = 87;
// The nine modifier keys in the order of `vorn::edit::keys::Modifier`: shift left and right,
// control left and right, alt left and right, super left and right, Fn.
inline constexpr uint8_t kFirstModifier = 88, kLastModifier = 96;
inline constexpr uint8_t kFn = kLastModifier;
// After Fn: the keypad's digits 0 to 9 (97 to 106), its decimal, add, subtract, multiply and
// divide keys and Num Lock (107 to 112); then the extra key beside the left Shift of ISO
// keyboards, Print Screen, Scroll Lock, Pause and the menu key (113 to 117).
inline constexpr uint8_t kKeypad0 = 97, kNumLock = 112, kIntlBackslash = 113, kContextMenu = 117;
// Stands for "no physical key, only a logical one".
inline constexpr uint8_t kNone = 255;

// A modifier key or Caps Lock: never held by the held-key gate, never a key press to the pointer.
constexpr bool is_modifier(uint8_t c) { return c == kCapsLock || (c >= kFirstModifier && c <= kLastModifier); }
}  // namespace code

}  // namespace vorn::input::physical_input
