#pragma once
// The retained node: the flat record of one element after flattening. Each commit turns the
// view's element tree into a list of these in document order (a node before its descendants,
// which follow it as one contiguous run). Nearly every runtime pass reads this list rather than
// the element tree.
//
// A node takes the element's shared parts without copying them (text specification, handler
// record, cold parts); a pass that must change one takes it for writing, which copies it only
// while the element or an older node still shares it. Rarely set attributes live in `NodeCold`,
// absent until one of them differs from its default.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn-motion/src/props.h"
#include "base/src/rc.h"
#include "vorn/src/el/cold.h"
#include "vorn/src/el/handler_set.h"
#include "vorn/src/el/visual.h"
#include "vorn/src/live/live_bound.h"

namespace sys::paragraph { class Layout; }
namespace vorn::el::text_spec { struct TextSpec; }

namespace vorn::runtime::types {

// The node's rarely used attributes, shared with the element's copy and copied on write.
struct NodeCold {
  // Version stamp of the live text last read into the node; absent after flattening, so the
  // first latch after a commit reads the text.
  std::optional<live::Word> live_seen;
  // The element's live bindings, each with what it last read.
  std::vector<live::Bound> live;
};

struct Node {
  // --- identity and place in the tree ---
  std::optional<size_t> parent;  // index in the same list; absent only for the root
  std::string path;              // key path: the segments of the ancestors and the node, joined by "/"
  std::optional<std::string> key;
  vorn_motion::props::NodeId id;  // 0 stands for a node without an id
  uint32_t slot = 0;              // slot in the layout store

  // --- element parts, shared with the element ---
  el::visual::Visual visual;
  const char* role = "group";
  Rc<el::text_spec::TextSpec> text;
  cold::Cold<el::handler_set::Handlers> handlers;
  cold::Cold<NodeCold> cold;

  // --- filled by later passes ---
  std::shared_ptr<sys::paragraph::Layout> text_layout;
};

}  // namespace vorn::runtime::types
