#pragma once
// Identities of animated properties: which node, which property of it.
#include <cstddef>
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

// The runtime's paint properties, ids 64 to 95. The scene's own properties (ids 0 to 11, cached
// in every scene node) are named where the scene keeps their lanes, `vorn-motion/src/scene/node.h`.
// A range holds one id a slot: four shadow colours, eight radial stops, four shadows.
enum class PaintProp : uint16_t {
  FillColor = 64,
  BorderColor = 65,
  TextColor = 66,
  HoverColor = 67,
  PressColor = 68,
  ShadowColor = 69,  // to 72
  Hover = 73,
  Press = 74,
  GradientTop = 75,
  GradientBottom = 76,
  OutlineColor = 77,
  BorderBottomColor = 78,
  PressScale = 79,
  RadialColor = 80,  // to 87
  IconTurn = 88,
  Zoom = 89,
  Shadow = 90,  // to 93
  GroupRest = 94,
  Trim = 95,
};

// The trace names of the paint properties, in id order, a range under one name.
struct PaintPropName {
  PaintProp first;
  uint16_t count;
  std::string_view name;
};
inline constexpr PaintPropName kPaintPropNames[] = {
    {PaintProp::FillColor, 1, "fill-color"},     {PaintProp::BorderColor, 1, "border-color"},
    {PaintProp::TextColor, 1, "text-color"},     {PaintProp::HoverColor, 1, "hover-color"},
    {PaintProp::PressColor, 1, "press-color"},   {PaintProp::ShadowColor, 4, "shadow-color"},
    {PaintProp::Hover, 1, "hover"},              {PaintProp::Press, 1, "press"},
    {PaintProp::GradientTop, 1, "gradient-color"}, {PaintProp::GradientBottom, 1, "gradient-color"},
    {PaintProp::OutlineColor, 1, "outline-color"}, {PaintProp::BorderBottomColor, 1, "border-bottom-color"},
    {PaintProp::PressScale, 1, "press-scale"},   {PaintProp::RadialColor, 8, "radial-color"},
    {PaintProp::IconTurn, 1, "icon-turn"},       {PaintProp::Zoom, 1, "scale"},
    {PaintProp::Shadow, 4, "shadow"},            {PaintProp::GroupRest, 1, "group-rest"},
    {PaintProp::Trim, 1, "trim"},
};
inline constexpr uint16_t kFirstPaintProp = 64, kLastPaintProp = 95;

// The table runs from the first paint id to the last with no gap or overlap.
constexpr bool paint_names_cover_ids() {
  uint16_t next = kFirstPaintProp;
  for (const PaintPropName& n : kPaintPropNames) {
    if (static_cast<uint16_t>(n.first) != next || n.count == 0) return false;
    next = static_cast<uint16_t>(next + n.count);
  }
  return next == kLastPaintProp + 1;
}
static_assert(paint_names_cover_ids(), "every paint property id has one name");

// One animated property of a node. Ids 0 to 11 are the scene's own, 64 to 95 the runtime's paint
// properties; everything else is free for custom use.
struct PropId {
  uint16_t value = 0;
  constexpr PropId() = default;
  constexpr PropId(uint16_t id) : value(id) {}
  constexpr PropId(PaintProp id) : value(static_cast<uint16_t>(id)) {}  // a paint id by its name
  friend constexpr bool operator==(PropId, PropId) = default;
  friend constexpr auto operator<=>(PropId, PropId) = default;
};

// The label of a property in traces: fixed names, with shared names for the ranges of shadow
// colours, radial colours and shadows, and "custom" for everything unassigned.
std::string_view prop_name(PropId id);

// Slot k of a range of paint properties (a shadow's colour, a radial stop, a shadow).
constexpr PropId prop_slot(PaintProp first, std::size_t k) {
  return PropId{static_cast<uint16_t>(static_cast<std::size_t>(first) + k)};
}

std::string debug_text(NodeId id);  // "NodeId(42)"
std::string debug_text(PropId id);  // "PropId(7)"

template <class State>
void fx_hash_value(State& state, NodeId id) { state.add(id.value); }
template <class State>
void fx_hash_value(State& state, PropId id) { state.add(id.value); }

}  // namespace vorn_motion::props
