/*
 * Groups the focus callbacks, key handler, ring and flags of an element in one value that is
 * compared field by field.
 */
#pragma once
// Keyboard focus behaviour of an element, shared between the element and its node.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "vorn/src/color/color.h"
#include "vorn/src/el/callback.h"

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

struct FocusSpec {
  std::optional<std::string> name;
  std::array<Callback<void()>, 4> focus_handlers;
  KeyHandler key_handler;
  // Absent is not the same as a Ring of width 0: the two compare unequal.
  std::optional<Ring> ring;
  std::optional<color::Color> highlight;
  int32_t tab_index = 0;
  std::array<uint8_t, 2> bytes{};
  bool focusable = false;
  bool selection_scope = false;
  bool selected = false;
  uint8_t byte = 0;
  bool ring_within = false;
  bool no_ring = false;
  bool default_button = false;
  uint8_t byte2 = 0;

  // Defaulted, so a field added above joins the comparison by itself, and a difference in one
  // field makes two specs unequal.
  friend bool operator==(const FocusSpec&, const FocusSpec&) = default;
};

}  // namespace vorn::el::focus
