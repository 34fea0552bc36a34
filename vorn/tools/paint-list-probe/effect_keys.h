#pragma once
// The probe document's effect keys: shadows, gradients, outlines and focus rings, backdrop blur,
// system materials, cached layers, clip fades, scroll viewports, loops and help placement.
//
// "paint" keys:
//   "shadows": [{"x":X,"y":Y,"blur":B,"spread":S,"color":C,"inset":B},...]  (all but "color" optional)
//   "gradient": {"top":C,"bottom":C}
//   "linear_gradient": {"angle":RADIANS,"stops":[[OFFSET,C],...]}
//   "radial_gradient": {"center":[FX,FY],"radii":[RX,RY],"stops":[[OFFSET,C],...]}
//   "outline": {"width":W,"offset":O,"color":C}
//   "focus_ring": {"width":W,"offset":O,"color":C}   the ring shown while the element has focus
//   "ring_within": B   show that ring while focus is on the element or inside it
//   "no_focus_ring": true
//   "backdrop_blur": R
//   "material": "glass"|"visual_effect"
//   "cache": CONTENT_KEY   paint the subtree into a cached layer (an integer from 0)
//   "clip_fade": [L,T,R,B]   points; a negative width ramps linearly
//   "scroll_viewport": {"axes":"vertical"|"horizontal"|"both","edge_fade":W}
//   "loop": {"kind":K,"period":P,"delay":D,...}, K one of
//       "pulse" {"from":A,"to":B}, "spin", "float" {"from":[X,Y],"to":[X,Y]},
//       "keyframes" {"points":[[X,Y],...],"cycle":SECONDS,"rate":TICKS_PER_SECOND,"rest":V}
//   "help_above": B   the help tag prefers the space above the element
// "state" keys:
//   "scroll": {PATH:[X,Y],...}   scroll offsets of viewports by key path, points
//   "help_native": B              help goes to the system's tool tips instead of a drawn tag
#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/json_strict.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::tools::paint_list_probe {

// What the effect keys leave for the runtime rather than the element.
struct Effects {
  std::vector<std::pair<std::string, float>> viewports;  // scroll edge fade by viewport key path
  std::vector<std::pair<std::string, std::array<float, 2>>> scroll;  // offsets by viewport key path
  bool help_native = false;
};

// Applies `key` when it is an effect key (the element's key path is `path`); nothing when it is
// not one.
std::optional<std::expected<void, std::string>> apply_effect_key(el::El& e, std::string_view key,
                                                                 const json::Json& v, std::string_view path,
                                                                 Effects& effects);

// Reads `key` of "state" when it is an effect key; nothing when it is not one.
std::optional<std::expected<void, std::string>> read_effect_state(std::string_view key, const json::Json& v,
                                                                  Effects& effects);

// Once the whole document is read: every scroll offset names a scroll viewport.
std::expected<void, std::string> check_effects(const Effects& effects);

// After the commit: the scroll viewports' edge fades and offsets, and the help mode. A viewport's
// largest offsets are how far its laid-out children reach beyond it (in a live window the
// scrolling service keeps them).
void apply_effects(runtime::Runtime& rt, const Effects& effects);

}  // namespace vorn::tools::paint_list_probe
