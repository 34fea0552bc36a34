#pragma once
// The records memo reuse and the memo cache pass between commits: what a memo subtree inherited
// where it was flattened, where its nodes lie in a node list, and which runs of nodes a
// flattening carried over from the previous list.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "base/src/rc.h"
#include "vorn-layout/src/slot_run.h"
#include "vorn-motion/src/curve.h"
#include "vorn-motion/src/props.h"
#include "vorn/src/core/color/color.h"

namespace vorn::runtime::memo_reuse {

using HoverPair = std::pair<vorn_motion::curve::Anim, vorn_motion::curve::Anim>;

// The flattener's state at a memo's position on which the memo's nodes depend.
struct InheritedFlatten {
  std::optional<std::pair<const char*, const char*>> parent_texts;
  std::array<float, 2> motion_in{};
  uint32_t scale_in = 0;  // bit pattern of the pixel scale: NaN scales with equal bits match
  std::optional<color::Color> foreground_in;
  uint8_t growth_in = 0;
  bool parent_growth = false;
  bool parent_instant = false;
  bool parent_inert = false;
  Rc<HoverPair> hover_anims;  // shared, not part of equality

  // IEEE equality for floats (NaN never equal, 0.0 == -0.0), bytes for the texts.
  friend bool operator==(const InheritedFlatten& a, const InheritedFlatten& b) {
    const auto same_text = [](const char* x, const char* y) { return x == y || (x && y && std::strcmp(x, y) == 0); };
    const bool texts = a.parent_texts.has_value() == b.parent_texts.has_value() &&
                       (!a.parent_texts || (same_text(a.parent_texts->first, b.parent_texts->first) &&
                                            same_text(a.parent_texts->second, b.parent_texts->second)));
    return texts && a.parent_growth == b.parent_growth && a.parent_instant == b.parent_instant &&
           a.parent_inert == b.parent_inert && a.growth_in == b.growth_in && a.scale_in == b.scale_in &&
           a.motion_in[0] == b.motion_in[0] && a.motion_in[1] == b.motion_in[1] && a.foreground_in == b.foreground_in;
  }
};

// What the nodes of a memo run hold that reuse would otherwise read node by node, taken from the
// run as it was last written into a list. A run carried whole keeps its record, shared: its nodes
// share their parts with the ones the record was taken from.
struct RunNodes {
  std::vector<uint32_t> slots;  // each node's layout slot, in list order
  std::vector<uint32_t> texts;  // the offsets of the nodes that show text
  // No node's text is live or secret, and no node past the first holds the carried element flag:
  // carrying the run in place leaves every node past the first as it is.
  bool steady = false;
  // No node has an input, a fit or an anchor: placing it again only gives back the boxes it
  // holds, text aside.
  bool places_plain = false;
  // A number no other record takes: the layout store knows the run of slots it claimed from this
  // record by it, and claims the run again without reading its slots (`LayoutStore::claim_run`).
  uint64_t claim_key = 0;
};

// Where a memo subtree lies in the last committed node list.
struct FlattenedMemo {
  uint32_t start = 0;
  uint32_t len = 0;
  vorn_motion::props::NodeId first_id;
  vorn_motion::props::NodeId last_id;
  Rc<HoverPair> hover_anims;
  InheritedFlatten inherited;
  // Where the flattening that listed the span put its slots' child lists.
  vorn_layout::store::SlotRun slots;
  Rc<RunNodes> nodes;  // absent where nothing recorded them
  uint64_t recorded = 0;  // the memo cache's hand-over that recorded it as it stands
  // Where the layout store kept the run of its slots claimed under the record (the hint of
  // `LayoutStore::claim_run`); ~0 for nowhere known.
  uint32_t claimed_run = ~uint32_t{0};
};

// A memo span recorded by the latest flattening, in the new list.
struct PendingFlat {
  uint64_t memo_id = 0;
  uint32_t start = 0;
  uint32_t len = 0;
  Rc<HoverPair> hover_anims;
  InheritedFlatten inherited;
  vorn_layout::store::SlotRun slots;
  Rc<RunNodes> nodes;
  // The ids of its first and last nodes, where the flattening knew them; empty ids are read from
  // the list it installs.
  vorn_motion::props::NodeId first_id;
  vorn_motion::props::NodeId last_id;
  uint32_t claimed_run = ~uint32_t{0};  // as `FlattenedMemo::claimed_run`
};

// A run of nodes the latest flattening carried over from the previous list.
struct MovedSpan {
  uint32_t new_start = 0;
  uint32_t old_start = 0;
  uint32_t len = 0;
  bool path_kept = false;  // the nodes kept their key paths and ids
  bool taken = false;      // moved out of the previous list rather than copied
  bool boxes_kept = false;  // every node's box relative to its parent ([4..7]) equals the previous list's
  // At its old place with its old paths and ids, holding no input, fit, anchor or text that the
  // solve would lay out again: if none of its layout slots moved, placing it gives every node the
  // box it carried, so the pass may leave the run as it is.
  bool placed_as_before = false;
};

}  // namespace vorn::runtime::memo_reuse
