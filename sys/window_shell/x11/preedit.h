#pragma once
// The composition an X input method draws: each draw replaces a run of the composition's
// characters (counted in characters, not bytes) and moves the method's caret; the window hears
// the whole composition after every change, as the edit model wants it.
#include <cstdint>
#include <string>
#include <string_view>

#include "sys/window_shell/window_shell.h"

namespace sys::window_shell::x11 {

class Preedit {
 public:
  // Characters [first, first + length) give way to `text` (UTF-8; bytes that are not become
  // U+FFFD); `caret` is a character offset. Runs past the end are cut to the composition.
  WindowEvent draw(uint32_t first, uint32_t length, std::string_view text, uint32_t caret);
  // The composition ended or was cancelled: the window's marked text goes.
  WindowEvent clear();
  // The method committed `text`, which replaces any composition.
  WindowEvent commit(std::string_view text);
  bool empty() const { return chars_.empty(); }

 private:
  std::u32string chars_;
};

}  // namespace sys::window_shell::x11
