#pragma once
// A window's accessibility state: what was sent to the platform, node by node with a fingerprint,
// so that each update after a frame carries only what changed. Absent until an assistive
// technology asks for the tree.
#include <array>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/src/fx_hash.h"
#include "vorn-motion/src/props.h"
#include "sys/a11y_model/model.h"
#include "vorn/src/engine/runtime/a11y/a11y_marks.h"
#include "vorn/src/engine/runtime/scene_slots.h"

namespace vorn::runtime::types { class Node; }

namespace vorn::runtime::a11y_tree {

using vorn::a11y::NodeId;

inline constexpr NodeId kWindowId = 1;
inline constexpr NodeId kTooltipId = 2;

inline NodeId element_id(vorn_motion::props::NodeId id) { return id.value << 16; }
// A text line's identifier. Lines from 32,766 on share one low part: the line list folds them
// into one (see `a11y_text::fold_lines`), so no identifier names two nodes.
inline NodeId line_id(vorn_motion::props::NodeId id, size_t line) {
  return element_id(id) | NodeId(line + 1 < 0x7fff ? line + 1 : 0x7fff);
}
// An inline link's identifier; links past 32,767 get no node of their own.
inline NodeId link_id(vorn_motion::props::NodeId id, size_t link) {
  return element_id(id) | NodeId(link + 0x8000 < 0xffff ? link + 0x8000 : 0xffff);
}
inline constexpr size_t kMaxLines = 0x7fff;   // lines 0 to 32,766 have identifiers of their own
inline constexpr size_t kMaxLinks = 0x8000;   // links 0 to 32,767 likewise

// One step of the fold every hash here uses.
inline uint64_t fold(uint64_t h, uint64_t v) {
  return ((h << 5 | h >> 59) ^ v) * 0x517cc1b727220a95ull;
}
// A text hashed as a string key is: its bytes, then one 0xff byte.
uint64_t hash_str(std::string_view text);

// What the walk hands from a node to its children.
struct Walk {
  uint32_t parent = 0;              // slot the children attach under
  std::array<float, 2> offset{};    // painted offset of the enclosing scroll viewports
  bool hidden = false;
  bool in_viewport = false;
};

struct Slot {
  std::optional<uint32_t> node;     // none: the window
  std::optional<uint64_t> set_size;  // declared by an included child
  Walk walk;
  NodeId id = kWindowId;
  uint64_t fingerprint = 0;
  vorn::a11y::Role role = vorn::a11y::Role::Window;
};

struct Found {
  std::vector<Slot> slots;
  std::vector<std::pair<size_t, NodeId>> edges;  // (parent slot, child identifier)
  std::vector<std::pair<size_t, Walk>> viewports;  // (node index, walk context)
  NodeId focus = kWindowId;
  // Per-node working lists of the walk, kept with its result so that a walk after each frame
  // reuses their memory.
  std::vector<uint64_t> texts;  // after the walk: the exposable texts of the node's whole subtree
  std::vector<Walk> walks;
  // What an update needs to patch this walk for a few changed nodes rather than repeat it.
  std::vector<uint64_t> own_texts;  // by node: its own exposable text
  std::vector<uint32_t> slot_of;    // by node: its slot, or kNoSlot
  std::vector<uint32_t> parents;    // by node: its parent's index, or kNoSlot at the root
  std::vector<uint64_t> ids;        // by node
  std::vector<const void*> layouts;  // by node: its text layout
  std::vector<uint64_t> kid_prints;  // by slot: the fold of its children's identifiers
  // Some node was left out because the scene did not hold it or it was leaving: whether it shows
  // next time depends on the scene, which the commit's marks do not follow.
  bool scene_hidden = false;
};

inline constexpr uint32_t kNoSlot = UINT32_MAX;

// The node as last sent, kept out of line: every update looks up each walked slot here, and the
// map's slots then stay small enough to be read without a cache miss each.
struct Sent {
  uint64_t fingerprint = 0;
  uint32_t epoch = 0;
  bool parts = false;  // the node has line, link or tooltip children
  std::unique_ptr<vorn::a11y::Node> node;

  Sent() = default;
  Sent(vorn::a11y::Node sent, uint64_t print, uint32_t seen);
};

// The window-level facts whose equality lets an update send nothing.
struct WindowPrint {
  uint64_t applies = 0, scroll_hash = 0, focus_hash = 0, title_hash = 0, tooltip_hash = 0;
  uint32_t width = 0, height = 0, scale = 0;
  uint8_t settling = 2;  // 2: nothing sent since activation
  friend bool operator==(const WindowPrint&, const WindowPrint&) = default;
};

struct A11yTree {
  std::vector<std::pair<size_t, Walk>> viewports;  // of the last full walk
  std::string name;
  WindowPrint print;
  FxHashMap<NodeId, Sent> sent;
  // The last full walk's slots in order, each with the fingerprint it was sent with: a walk that
  // finds the same slots again compares them here rather than looking each up in `sent`.
  std::vector<std::pair<NodeId, uint64_t>> walked;
  SceneSlots scene_slots;
  Found found;  // the last walk (as patched since), its lists reused by the next
  // What the nodes were drawn at, and the window-wide facts beside the print, when `found` was
  // last made or patched.
  std::vector<std::array<float, 4>> drawn_boxes;
  std::vector<float> drawn_scales;
  std::vector<uint8_t> modal_reach;
  uint64_t facts = 0;
  // Where the nodes were drawn at the last update, whichever way it was made.
  std::vector<std::array<float, 4>> boxes_seen;
  std::vector<float> scales_seen;
  // What the commits since the last update changed, noted once there is a walk to patch.
  a11y_marks::Marks marks;
  uint64_t patches = 0;  // updates made by patching the last walk (read by tests)
  uint32_t epoch = 0;
  bool full = false;
};

// The walk over the runtime's nodes into `found`, asking the scene through `slots` (refreshed by
// the caller).
void walk(const Runtime& rt, const SceneSlots& slots, Found& found);

using Built = std::vector<std::tuple<NodeId, vorn::a11y::Node, uint64_t>>;

// Everything node `i`'s accessibility content is made from, hashed; equal facts, equal values.
uint64_t node_print(const Runtime& rt, size_t i, vorn::a11y::Role role, const Walk& walk);
// The node's own text as it counts toward names from content; 0 when it is not exposed.
uint64_t own_text(const types::Node& n);
// The window's own facts (size, scale, tooltip, title).
uint64_t window_print(const Runtime& rt);
// A slot's fingerprint from its own print, its subtree's texts, its children and its set size.
inline uint64_t slot_print(uint64_t own, uint64_t kids, const std::optional<uint64_t>& set_size) {
  return fold(fold(fold(0, own), kids), set_size ? *set_size + 1 : 0);
}

// Brings `st.found` up to date from the commit's marks and the nodes drawn elsewhere since, when
// that is sure to give the fingerprints a new walk would; false when the walk must run.
bool patch(const Runtime& rt, A11yTree& st, const WindowPrint& now);
// Records the frame's drawn boxes and window-wide facts beside a new walk.
void keep_frame(const Runtime& rt, A11yTree& st);

}  // namespace vorn::runtime::a11y_tree
