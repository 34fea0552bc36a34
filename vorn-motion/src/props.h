#pragma once
// Identities of animated properties: which node, which property of it.
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn_motion::props {

// One retained node across frames; the key of its animated properties, flights, scroll state
// and caches throughout the framework.
struct NodeId {
  uint64_t value = 0;
  friend constexpr bool operator==(NodeId, NodeId) = default;
  friend constexpr auto operator<=>(NodeId, NodeId) = default;
};

// One animated property of a node. Ids 0 to 11 are the scene's own, 64 to 95 the runtime's paint
// properties; everything else is free for custom use.
struct PropId {
  uint16_t value = 0;
  friend constexpr bool operator==(PropId, PropId) = default;
  friend constexpr auto operator<=>(PropId, PropId) = default;
};

// The label of a property in traces: fixed names, with shared names for the ranges of shadow
// colours, radial colours and shadows, and "custom" for everything unassigned.
std::string_view prop_name(PropId id);

std::string debug_text(NodeId id);  // "NodeId(42)"
std::string debug_text(PropId id);  // "PropId(7)"

template <class State>
void fx_hash_value(State& state, NodeId id) { state.add(id.value); }
template <class State>
void fx_hash_value(State& state, PropId id) { state.add(id.value); }

}  // namespace vorn_motion::props
