#pragma once
// Keyboard focus behaviour of an element, shared between the element and its node.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "vorn/src/core/color/color.h"
#include "vorn/src/core/callback/callback.h"

namespace vorn::states { class States; }
namespace vorn::edit::keys { struct KeyEvent; }
namespace vorn::el::tx { class Tx; }

namespace vorn::el::focus {

struct Ring {
  color::Color color;
  float width = 0;
  float offset = 0;
  friend bool operator==(const Ring&, const Ring&) = default;
};

using KeyHandler = Callback<bool(states::States&, const edit::keys::KeyEvent&, tx::Tx&)>;
// Moves the element's value by a step (+1, -1, +10, -10).
using StepHandler = Callback<void(states::States&, int32_t, tx::Tx&)>;
// Moves the element's value to its start (false) or its end (true).
using JumpHandler = Callback<void(states::States&, bool, tx::Tx&)>;

struct FocusSpec {
  // Key of the element that takes focus when this one leaves while it holds or contains focus.
  std::optional<std::string> successor;
  std::array<Callback<void()>, 4> focus_handlers;
  KeyHandler key_handler;  // offered key presses while the element or a descendant has focus
  KeyHandler on_key_up;    // offered key releases, like `key_handler`
  StepHandler on_step;
  JumpHandler on_jump;
  std::optional<Ring> ring;
  std::optional<color::Color> highlight;
  int32_t tab_index = 0;
  bool group = false;    // a focus group: its focusable descendants are one Tab stop
  bool current = false;  // the group's current member; preferred when focus is handed to a successor
  bool focusable = false;
  bool keeps_selection = false;  // a press on the element or inside it leaves the text selection be
  bool selected = false;
  // On a group: focus that lands on a part of the group that cannot hold it moves to the current
  // member.
  bool enter_at_current = false;
  bool ring_within = false;
  bool no_ring = false;
  bool default_button = false;
  bool keeps_focus = false;  // a press on the element leaves focus where it is
  uint8_t byte2 = 0;

  friend bool operator==(const FocusSpec&, const FocusSpec&) = default;
};

}  // namespace vorn::el::focus
