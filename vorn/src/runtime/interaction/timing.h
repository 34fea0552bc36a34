#pragma once
// Interaction timing, the runtime's side: which handled actions open a timed interaction and
// under which names, and which keyed subtrees a slow interaction rebuilt most. The tracker and
// the gate belong to the tracing service; the runtime reaches them through `Hooks`, and while no
// tracker is installed timing is off and costs one test per action.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vorn/src/input/time.h"

namespace vorn::runtime::types { class Node; }

namespace vorn::runtime::interaction_timing {

// Interaction classes: the highest class of an interaction's notes names it.
inline constexpr uint8_t kHoverLike = 1, kContinuous = 2, kDiscrete = 3;

struct Note {
  std::optional<std::string> route;  // the screen's key path, and the modal root's when one is open
  std::string control;               // the control element's key path, or "window"
  const char* action = "";
  uint8_t klass = 0;
};

// The tracing service's tracker and gate, as the runtime sees them.
struct Hooks {
  // Asked once when the gate is still undecided.
  std::function<bool()> gate;
  // A handled action: its note, its arrival, when its dispatch started and how long it took.
  std::function<void(const Note&, std::optional<input::time::Instant>, input::time::Instant,
                     std::chrono::nanoseconds)>
      noted;
};

struct Timing {
  enum class Gate : uint8_t { Off, On, Undecided };
  Gate gate = Gate::Off;
  Hooks hooks;

  bool on() {
    if (gate == Gate::Undecided) gate = hooks.gate && hooks.gate() ? Gate::On : Gate::Off;
    return gate == Gate::On;
  }
};

// The nodes a commit took over without rebuilding: (first node index, count).
using Reused = std::vector<std::pair<size_t, size_t>>;

// The keyed subtrees a slow interaction rebuilt most: at most three (key path, rebuilt count),
// largest first, tree order on ties; a subtree is left out when one keyed descendant accounts
// for 90 % or more of its rebuild.
std::vector<std::pair<std::string, size_t>> rebuilt_subtrees(std::span<const types::Node> nodes, const Reused& reused);

}  // namespace vorn::runtime::interaction_timing
