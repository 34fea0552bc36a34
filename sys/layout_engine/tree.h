#pragma once
// The host side of a layout run. The engine never owns nodes: it asks the host for children and
// styles, asks it to compute (and cache) each child's layout, and hands results back to it.
#include <cstdint>
#include <optional>

#include "sys/layout_engine/request.h"
#include "sys/layout_engine/style.h"

namespace layout_engine {

using NodeId = uint32_t;

namespace flex {
struct RunRecord;
}

// The first width a box was laid out at in a layout run: its border-box width and the width
// its own percentages resolved against.
struct FirstLayoutWidth {
  double width = 0.0;
  std::optional<double> parent_width;
};

class LayoutTree {
 public:
  virtual ~LayoutTree() = default;

  virtual uint32_t child_count(NodeId node) const = 0;
  virtual NodeId child(NodeId node, uint32_t index) const = 0;
  // The node's style. A host that keeps styles in another form may expand one into `scratch`
  // and return it; the reference is valid until the next call with the same scratch.
  virtual const Style& style(NodeId node, Style& scratch) const = 0;
  // Whether two nodes' styles are known to be equal, so that one expansion serves both. A host
  // that cannot tell cheaply answers false.
  virtual bool same_style(NodeId, NodeId) const { return false; }

  virtual void set_unrounded_layout(NodeId node, const Layout& layout) = 0;

  // Lays a child out for the given request: the host runs its cache and dispatches to one of the
  // engine's algorithms below.
  virtual LayoutOutput compute_child_layout(NodeId node, const LayoutInput& input) = 0;

  virtual std::optional<LayoutOutput> cache_get(NodeId node, const LayoutInput& input) = 0;
  virtual void cache_store(NodeId node, const LayoutInput& input, const LayoutOutput& output) = 0;
  virtual void cache_clear(NodeId node) = 0;

  // Room beside a flex container for what one of its sizing runs found, kept for the rest of
  // the layout run (see flex_run_record.h): made on first need where `create` is set, else the
  // one kept so far. A host that keeps none answers nullptr.
  virtual flex::RunRecord* run_record(NodeId, bool /*create*/) { return nullptr; }
  // Whether the node's width, whatever it is asked, is the same with or without a height given
  // and whatever its parent's height (a leaf of text that wraps to its width, say). A host that
  // cannot tell answers false.
  virtual bool width_ignores_given_height(NodeId) const { return false; }
  // Whether the node's final layout at a box its parent gives tells the parent more than that
  // box (a baseline, out-of-flow boxes below it) or lays out anything below it. A host whose
  // childless nodes answer a final layout with the box alone answers false for them, and their
  // parents place them without asking.
  virtual bool final_layout_needed(NodeId) const { return true; }
  // A grid notes each item's width as it lays the item out, to size its rows or finally; the
  // host keeps the first of the layout run per node. The browser keeps the height a stretched
  // child took in such a first layout while the child's width and the space it stretches in
  // stay the same, though its percentage margins later resolve against a wider box (see
  // `first_layout_width` in the flex and grid steps). A host that keeps none answers nothing.
  virtual void note_layout_width(NodeId, const FirstLayoutWidth&) {}
  virtual std::optional<FirstLayoutWidth> first_layout_width(NodeId) const { return std::nullopt; }
  // Whether laying the node out may note a first layout width anywhere in its subtree. A step
  // that leaves a question unasked where its answer would not change the layout still asks it
  // where it may: the widths noted on the way change later layouts of the run.
  virtual bool may_note_layout_widths(NodeId) const { return true; }
};

// Measures the content of a childless node. `known` and `available` describe the content box:
// the engine adds padding and border and applies the node's min, max and aspect-ratio styles.
class MeasureFunction {
 public:
  virtual ~MeasureFunction() = default;
  virtual Size<float> measure(std::optional<uint32_t> node, Size<std::optional<float>> known,
                              Size<AvailableSpace> available) const = 0;
  // Whether the node's measured width is the same whatever height it is given or offered (text
  // that wraps to the width, say). A host that says so lets requests differing only in the
  // height share one measurement.
  virtual bool width_ignores_height(std::optional<uint32_t>) const { return false; }
};

}  // namespace layout_engine
