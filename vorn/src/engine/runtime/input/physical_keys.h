#pragma once
// What the physical-key dispatch keeps between key events (input/physical_dispatch.cpp): the
// window's modifier flags, the held activation key, and the changes a consumed key showed
// without a rebuild.
#include <cstdint>
#include <optional>

#include "vorn/src/services/input_facts/physical_input.h"
#include "vorn/src/engine/runtime/input/held_key.h"

namespace vorn::runtime::physical_dispatch {

struct PhysicalKeys {
  input::physical_input::Modifiers modifiers;  // the window's modifier flags now
  bool shift_held = false;                     // the shift flag, kept for text handling
  std::optional<HeldKey> held_key;
  uint64_t live_updates = 0;  // changes shown without a rebuild (a consumed physical key)
  bool live_dirty = false;
};

}  // namespace vorn::runtime::physical_dispatch
