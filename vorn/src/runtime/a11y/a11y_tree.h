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
#include "vorn/src/a11y/model.h"
#include "vorn/src/runtime/scene_slots.h"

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
  std::vector<uint64_t> texts;
  std::vector<Walk> walks;
};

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
  Found found;  // the last walk, its lists reused by the next
  uint32_t epoch = 0;
  bool full = false;
};

// The walk over the runtime's nodes into `found`, asking the scene through `slots` (refreshed by
// the caller).
void walk(const Runtime& rt, const SceneSlots& slots, Found& found);

using Built = std::vector<std::tuple<NodeId, vorn::a11y::Node, uint64_t>>;

}  // namespace vorn::runtime::a11y_tree
