#pragma once
// Text for layout: the layout engine measures text leaves through the text engine, and after the
// final layout every text node is laid out once more at the width its box received (shortened
// with an ellipsis where its spec asks). Layout works in points, the text engine in device
// pixels: widths go in times the pixel scale and sizes come back divided by it.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sys/layout_engine/geometry.h"
#include "sys/layout_engine/tree.h"
#include "vorn-layout/src/store.h"
#include "vorn/src/engine/runtime/commit/text_layout/elision.h"
#include "vorn/src/engine/runtime/types.h"
#include "vorn/src/view/memo/memo_reuse_records.h"

namespace vorn::text { class TextSystem; }

namespace vorn::runtime::text_layout {

using layout_engine::AvailableSpace;
using layout_engine::Size;

// The measure the layout engine calls for its leaves: a leaf whose slot carries a node index is
// measured from that node's text; any other leaf is empty.
class TextMeasure final : public layout_engine::MeasureFunction {
 public:
  TextMeasure(std::span<const types::Node> nodes, text::TextSystem& text, float scale)
      : nodes_(nodes), text_(text), scale_(scale) {}
  Size<float> measure(std::optional<uint32_t> node, Size<std::optional<float>> known,
                      Size<AvailableSpace> available) const override;
  // A text's width follows only the width it is given or offered, never the height. (An image's
  // ratio lives in its style, which the engine applies itself; it never measures through here.)
  bool width_ignores_height(std::optional<uint32_t>) const override { return true; }

 private:
  std::span<const types::Node> nodes_;
  text::TextSystem& text_;
  float scale_;
};

// Lays the store out from `root` with the text measure; results land in the slots. A tree too
// deep for the engine stops the program.
void compute_layout(vorn_layout::store::LayoutStore& store, vorn_layout::store::SlotId root,
                    Size<AvailableSpace> available, std::span<const types::Node> nodes, text::TextSystem& text,
                    float scale);

// The node's drawn layout at `width` points of content: the full layout, or a shortened one
// with its elided range.
void lay_out_text(text::TextSystem& text, types::Node& node, float width, float scale);
// The same at the node's laid-out content width.
void lay_out_text_in_place(text::TextSystem& text, types::Node& node, float scale);

// Where a laid-out text's ink lies in its node's box (x, y, width, height in points) and where
// its origin is drawn. Everything that places glyphs or boxes over a text uses this origin.
struct Extent {
  std::array<float, 4> ink{};
  std::array<float, 2> origin{};
};
Extent text_extent(const types::Node& node, const el::text_spec::TextSpec& spec, const sys::paragraph::Layout& layout,
                   std::array<float, 4> rect, float scale);

// One line box of a spec in device pixels: its line height, else 1.25 times its size.
float line_box_px(const el::text_spec::TextSpec& spec, float scale);
// A measured width in points: whole device pixels, a width a hair (0.001 px) above one not
// growing by a pixel.
float width_points(float w_px, float scale);
// A height in device pixels on the pixel grid: whole pixels, or 1/64 pixels (halves away from
// zero) for texts that ask for sub-pixel heights.
float grid_height(bool subpixel, float h_px);

// After flattening: the previous nodes that continue into the new list let go of their drawn
// layouts, and texts that were edited since (a shared prefix and suffix covering half the longer
// text) hand their old shape keys to the text system to be swept at the end of the commit.
// `reused` are the runs of previous nodes carried whole into the new list: a run moved out
// (`taken`) left entries holding no layout, which are not looked at; a copied run still lets go.
// New nodes are found through the store that flattening just filled (node id to slot to index).
void release_kept_layouts(std::span<types::Node> previous, std::span<const types::Node> fresh,
                          const vorn_layout::store::LayoutStore& store, text::TextSystem& text,
                          std::span<const memo_reuse::MovedSpan> reused);

}  // namespace vorn::runtime::text_layout
