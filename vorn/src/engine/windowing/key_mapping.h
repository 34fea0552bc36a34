#pragma once
// Keys as the window shell reports them (W3C key values and codes and a modifier state) turned
// into the framework's key events and physical key numbers, and dragged files, reported one a
// time, grouped into steps.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vorn/src/text/edit/keys.h"
#include "vorn/src/services/input_facts/physical_input.h"

namespace vorn::window::keys {

// One logical key: a named key ("Enter", "F5", " "), a character string, or neither.
struct LogicalKey {
  enum class Kind : uint8_t { Named, Character, Unidentified, Dead };
  Kind kind = Kind::Unidentified;
  std::string value;
  friend bool operator==(const LogicalKey&, const LogicalKey&) = default;
};

struct KeyInput {
  LogicalKey key;
  LogicalKey without_modifiers;
};

// How a W3C key value the shell reports reads: "Unidentified", "Dead", a named key, or text.
LogicalKey logical_key(std::string_view value);

// The framework's key event for a shell key with the modifier bits (Shift 0x4, Control 0x20,
// Alt 0x100, Super 0x800); none when the key means nothing to key handlers. Control is the
// primary modifier (the event's `cmd`), as on every Linux desktop; Super is `logo`, a modifier
// of its own.
std::optional<edit::keys::KeyEvent> map_key_event(const KeyInput& input, uint32_t modifiers);
// The key's character without modifiers: a one-character string, or a blank for Space.
std::optional<char32_t> key_base(const KeyInput& input);
// The framework's modifier flags of the shell's modifier bits; the primary shortcut modifier is
// Control.
input::physical_input::Modifiers map_mods(uint32_t modifiers);
// The framework's physical key number (`input::physical_input::code`) of the W3C code the shell
// reports for a physical key ("KeyA", "ShiftRight", "Numpad7"); `code::kNone` for a code the
// numbering has no key for, or none given.
uint8_t physical_code(std::string_view code);

}  // namespace vorn::window::keys

namespace vorn::window::file_drop {

struct FileStep {
  struct Hover { std::vector<std::string> paths; };
  struct Drop { std::vector<std::string> paths; };
  struct Cancel {};
  std::variant<Hover, Drop, Cancel> step;
};

// Files arrive one an event; consecutive hovers and consecutive drops join one step.
struct FileDrop {
  std::vector<FileStep> steps;
  void file(std::string path, bool dropped);
  void cancel() { steps.push_back({FileStep::Cancel{}}); }
};

}  // namespace vorn::window::file_drop
