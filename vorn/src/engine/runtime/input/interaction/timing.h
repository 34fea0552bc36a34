#pragma once
// Interaction timing, the runtime's side: which handled actions open a timed interaction and
// under which names, when the frame and the present close it, and which keyed subtrees a slow
// one rebuilt most. The tracker, its name table and the gate belong to the tracing service; the
// runtime reaches them through `Hooks`, and while no tracker is installed timing is off and costs
// one test per action and per frame.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/src/services/input_facts/time.h"
#include "vorn/src/engine/runtime/input/interaction/records.h"

namespace vorn::runtime::types { class Node; }

namespace vorn::runtime::interaction_timing {

// The tracing service's tracker, its name table and its gate, as the runtime sees them. Every
// hook but the gate is asked only while timing is on; one left empty does nothing (a name hook
// left empty names by the raw text).
struct Hooks {
  // Asked once when the gate is still undecided.
  std::function<bool()> gate;

  // The name table: a screen's key path (none: no screen) with the open modal's root key path,
  // an element's key path, and a fixed word.
  std::function<Name(std::optional<std::string_view> screen, std::optional<std::string_view> modal)> route;
  std::function<Name(std::string_view key_path)> control;
  std::function<Name(std::string_view word)> fixed;

  // A handled action: its note, its arrival, when its dispatch started and how long it took.
  std::function<void(const Note&, std::optional<input::time::Instant>, input::time::Instant,
                     std::chrono::nanoseconds)>
      noted;
  // A commit the frame step runs for a reason (the reason bits); settling commits are not told.
  std::function<void(uint16_t reasons)> committed;
  // The frame's build is done (`shaped`: text layouts shaped in it); the open interaction can close.
  std::function<void(uint32_t shaped)> built;
  // A frame begins (`measure`: input is queued for it); closes an interaction built but never
  // presented.
  std::function<std::optional<Finished>(bool measure)> frame_begins;
  // A frame was presented: closes the built interaction.
  std::function<std::optional<Finished>(input::time::Instant presented, std::optional<input::time::Instant> display)>
      finish;
  // Sends the per-name rollup when it is due, or at once when forced.
  std::function<void(bool force)> roll;
  // Hands a slow interaction to the exporter.
  std::function<void(Slow)> send;
  // Waits (with a time-out) until the exporter has posted what it was handed.
  std::function<void()> flush;
};

struct Timing {
  enum class Gate : uint8_t { Off, On, Undecided };
  Gate gate = Gate::Off;
  Hooks hooks;

  bool on() {
    if (gate == Gate::Undecided) gate = hooks.gate && hooks.gate() ? Gate::On : Gate::Off;
    return gate == Gate::On;
  }

  // Names through the name table's hooks.
  Name route(std::optional<std::string_view> screen, std::optional<std::string_view> modal) const;
  Name control(std::string_view key_path) const;
  Name fixed(std::string_view word) const;
};

// The nodes a commit took over without rebuilding: (first node index, count).
using Reused = std::vector<std::pair<size_t, size_t>>;

// The keyed subtrees a slow interaction rebuilt most: at most three (key path, rebuilt count),
// largest first, tree order on ties; a subtree is left out when one keyed descendant accounts
// for 90 % or more of its rebuild.
std::vector<std::pair<std::string, size_t>> rebuilt_subtrees(std::span<const types::Node> nodes, const Reused& reused);

}  // namespace vorn::runtime::interaction_timing
