#pragma once
// The probe's input file: one JSON object a line, each at a time `t` in seconds from the start,
//   {"t":0.5,"key":"shift+a"}  {"t":1,"click":[x,y]}  {"t":1,"move":[x,y]}  {"t":1,"wheel":[0,-3]}
//   {"t":2,"resize":[w,h]}     {"t":2,"focus":false}   {"t":3,"close":true}
// (places and sizes in window pixels, wheels in notches), and the ways to play it: as the
// events an X server would give (for the memory shell), or typed into a real window through XTEST.
#include <array>
#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "sys/window_shell/virtual_shell.h"
#include "sys/window_shell/x11/xtest.h"

namespace window_probe {

struct KeyPart {
  std::string code;     // W3C physical code
  std::string plain;    // the key value without modifiers
  std::string shifted;  // with Shift
};

struct Input {
  double t = 0;
  struct Key {
    std::vector<KeyPart> modifiers;  // held around the key, in order
    KeyPart key;
  };
  struct Click { std::array<int32_t, 2> at; };
  struct Move { std::array<int32_t, 2> at; };
  struct Wheel { std::array<int32_t, 2> notches; };
  struct Resize { std::array<uint32_t, 2> size; };
  struct Focus { bool focused; };
  struct Close {};
  std::variant<Key, Click, Move, Wheel, Resize, Focus, Close> what;
};

// The file's inputs in time order, or the first problem with its line number.
std::expected<std::vector<Input>, std::string> read_inputs(const std::string& text);
// A key chord ("shift+a", "ctrl+enter", "space") as physical keys, or why not.
std::expected<Input::Key, std::string> parse_chord(const std::string& chord);

// Plays one input on the memory shell as the X11 shell would report it.
void play_virtual(sys::window_shell::VirtualShell& shell, sys::window_shell::WindowId id, const Input& input);
// Plays one input into an X window through XTEST (resizes go through `shell`, as a window
// manager would make them).
void play_x11(sys::window_shell::x11::Typist& typist, sys::window_shell::Shell& shell, sys::window_shell::WindowId id,
              const Input& input);

}  // namespace window_probe
