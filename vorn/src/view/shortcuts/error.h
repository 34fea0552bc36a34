#pragma once
// The errors of the whole shortcut subsystem, with the texts shown to people.
#include <cstdint>
#include <string>

namespace vorn::shortcuts {

struct ShortcutError {
  enum class Kind : uint8_t { Conflict, Unsupported, InvalidAccelerator, NotRunning, UnknownId, PermissionDenied, Backend };
  Kind kind = Kind::Conflict;
  std::string text;  // InvalidAccelerator and Backend only

  static ShortcutError invalid_accelerator(std::string text) { return {Kind::InvalidAccelerator, std::move(text)}; }
  static ShortcutError backend(std::string text) { return {Kind::Backend, std::move(text)}; }

  std::string display() const;
  // The variant's name, with the text in parentheses for the two that carry one.
  std::string debug() const;

  friend bool operator==(const ShortcutError&, const ShortcutError&) = default;
};

}  // namespace vorn::shortcuts
