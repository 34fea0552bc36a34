#include "vorn-layout/tools/fixture.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/src/json_keys.h"
#include "sys/layout_engine/limits.h"

#include "vorn-layout/src/store.h"
#include "vorn-layout/src/view.h"
#include "vorn-layout/tools/css_style.h"

namespace vorn_layout::tools {

using vorn::json::Json;

namespace {

// Sizes the engine lays out with; a document beyond them is refused, not clamped.
bool in_range(double v) { return std::isfinite(v) && std::fabs(v) <= layout_engine::kMaxLength; }
std::string too_large(std::string_view what) {
  return fmt::format("{} must be at most {} px", what, layout_engine::kMaxLength);
}

std::expected<FixtureNode, std::string> read_node(const Json& j, int depth) {
  if (depth >= kMaxDocumentDepth) return std::unexpected("tree is nested too deeply");
  if (!j.is_object()) return std::unexpected("a node must be an object");
  FixtureNode node;
  node.style = initial_div_style();
  for (const auto& [key, value] : j.items()) {
    if (key == "style") {
      auto style = read_style(value);
      if (!style) return std::unexpected(style.error());
      node.style = std::move(*style);
    } else if (key == "children") {
      if (!value.is_array()) return std::unexpected("\"children\" must be an array");
      // Reserved up front: growing would copy every child read so far (a style is over half a
      // kilobyte), which made a wide document's reading grow faster than its children.
      node.children.reserve(value.size());
      for (const Json& c : value) {
        auto child = read_node(c, depth + 1);
        if (!child) return std::unexpected(child.error());
        node.children.push_back(std::move(*child));
      }
    } else if (key == "content") {
      if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
        return std::unexpected("\"content\" must be [width, height]");
      double w = value[0].get<double>(), h = value[1].get<double>();
      if (!(w >= 0.0) || !(h >= 0.0)) return std::unexpected("\"content\" sizes must not be negative");
      if (!in_range(w) || !in_range(h)) return std::unexpected(too_large("\"content\" sizes"));
      node.content = std::array<float, 2>{float(w), float(h)};
    } else {
      return std::unexpected(vorn::json::unknown_key("node", key));
    }
  }
  if (node.content && !node.children.empty()) return std::unexpected("a node with children cannot have \"content\"");
  return node;
}

class ContentMeasure final : public layout_engine::MeasureFunction {
 public:
  explicit ContentMeasure(const std::vector<const FixtureNode*>& nodes) : nodes_(nodes) {}
  layout_engine::Size<float> measure(std::optional<uint32_t> node, layout_engine::Size<std::optional<float>>,
                                     layout_engine::Size<layout_engine::AvailableSpace>) const override {
    if (!node || !nodes_[*node]->content) return {0.0f, 0.0f};
    return {(*nodes_[*node]->content)[0], (*nodes_[*node]->content)[1]};
  }

 private:
  const std::vector<const FixtureNode*>& nodes_;
};

size_t count_nodes(const FixtureNode& n) {
  size_t count = 1;
  for (const FixtureNode& c : n.children) count += count_nodes(c);
  return count;
}

// Each node's parent in preorder (the root's is itself).
void parents_in_preorder(const FixtureNode& n, size_t parent, std::vector<size_t>& out) {
  size_t index = out.size();
  out.push_back(parent);
  for (const FixtureNode& c : n.children) parents_in_preorder(c, index, out);
}

// The rectangles as the browser reports them: its client rectangles are single-precision page
// coordinates (each box's edges rounded apart, its size the distance between them), which hold
// 1/64 px only below 2^18 px and lie 2 px apart past 2^24, while the layout's own lengths are
// finer, so they come in as the layout holds them. Within 2^18 px of the page's origin nothing
// changes. The offset from the parent is the difference of the two single-precision corners
// taken in double, as a script subtracts them: a box 25,987,106 px across from a parent at
// -0.734375 lies 25,987,105.265625 from it, which single precision would round to 25,987,106.
using LaidRect = std::array<double, 4>;  // x, y, width, height relative to the parent, as laid out

// A page position is the sum of the offsets down the tree, which saturates in the browser's
// 1/64 px units (2^31 of them either way): a box laid out past the longest length from its
// parent lies at that length on the page, however far its parent is from the page's origin.
double page_position(double sum) { return std::clamp(sum, -33554432.0, 33554431.984375); }
std::vector<Rect> as_page_rectangles(const FixtureNode& root, const std::vector<LaidRect>& relative) {
  std::vector<size_t> parents;
  parents.reserve(relative.size());
  parents_in_preorder(root, 0, parents);
  std::vector<double> x(relative.size()), y(relative.size());  // exact page positions
  std::vector<Rect> out(relative.size());
  for (size_t i = 0; i < relative.size(); ++i) {
    const LaidRect& r = relative[i];
    size_t p = parents[i];
    x[i] = page_position((i == 0 ? 0.0 : x[p]) + r[0]);
    y[i] = page_position((i == 0 ? 0.0 : y[p]) + r[1]);
    float left = static_cast<float>(x[i]), top = static_cast<float>(y[i]);
    float right = left + static_cast<float>(r[2]), bottom = top + static_cast<float>(r[3]);
    float parent_left = i == 0 ? 0.0f : static_cast<float>(x[p]), parent_top = i == 0 ? 0.0f : static_cast<float>(y[p]);
    out[i] = {static_cast<double>(left) - parent_left, static_cast<double>(top) - parent_top, right - left, bottom - top};
  }
  return out;
}

store::SlotId flatten(store::LayoutStore& st, const FixtureNode& n, std::vector<const FixtureNode*>& preorder,
                      std::vector<store::SlotId>& slots) {
  uint32_t index = static_cast<uint32_t>(preorder.size());
  preorder.push_back(&n);
  slots.push_back(0);
  size_t start = st.stack.size();
  std::vector<store::SlotId> kids;
  for (const FixtureNode& c : n.children) kids.push_back(flatten(st, c, preorder, slots));
  for (store::SlotId k : kids) st.push_child(k);
  auto synced = st.sync_node(index, index, style::CompactStyle::from_style(n.style), n.content.has_value(), &n, false,
                             start, false);
  slots[index] = synced.slot;
  return synced.slot;
}

}  // namespace

std::expected<layout_engine::Style, std::string> read_style(const Json& j) {
  if (!j.is_object()) return std::unexpected("\"style\" must be an object");
  layout_engine::Style style = initial_div_style();
  for (const auto& [prop, v] : j.items()) {
    if (!v.is_string()) return std::unexpected(fmt::format("style value of \"{}\" must be a string", prop));
    if (auto r = apply_css(style, prop, v.get<std::string>()); !r) return std::unexpected(r.error());
  }
  return style;
}

std::expected<Document, std::string> read_document(const Json& j) {
  if (!j.is_object()) return std::unexpected("the document must be an object");
  Document doc;
  bool has_root = false, has_width = false;
  for (const auto& [key, value] : j.items()) {
    if (key == "width") {
      if (!value.is_number() || !(value.get<double>() >= 0.0)) return std::unexpected("\"width\" must be a number");
      if (!in_range(value.get<double>())) return std::unexpected(too_large("\"width\""));
      doc.width = value.get<float>();
      has_width = true;
    } else if (key == "height") {
      if (value.is_null()) continue;
      if (!value.is_number() || !(value.get<double>() >= 0.0)) return std::unexpected("\"height\" must be a number or null");
      if (!in_range(value.get<double>())) return std::unexpected(too_large("\"height\""));
      doc.height = value.get<float>();
    } else if (key == "root") {
      auto root = read_node(value, 0);
      if (!root) return std::unexpected(root.error());
      doc.root = std::move(*root);
      has_root = true;
    } else if (key == "name" || key == "seed" || key == "expected") {
      // fixture bookkeeping, not part of the layout
    } else {
      return std::unexpected(vorn::json::unknown_key("", key));
    }
  }
  if (!has_width || !has_root) return std::unexpected("the document needs \"width\" and \"root\"");
  return doc;
}

std::expected<std::vector<Rect>, std::string> lay_out(const Document& doc) {
  store::LayoutStore st = store::LayoutStore::new_store();
  // Told the tree's size, the store fills its slots in place instead of growing them (each
  // move copies every slot into fresh pages).
  const size_t nodes = count_nodes(doc.root);
  st.begin_flatten(nodes);
  std::vector<const FixtureNode*> preorder;
  std::vector<store::SlotId> slots;
  preorder.reserve(nodes);
  slots.reserve(nodes);
  store::SlotId root = flatten(st, doc.root, preorder, slots);
  st.finish_flatten();
  ContentMeasure measure(preorder);
  using layout_engine::AvailableSpace;
  if (!view::compute_root(st, root,
                          {AvailableSpace::definite(doc.width),
                           doc.height ? AvailableSpace::definite(*doc.height) : AvailableSpace::max_content()},
                          measure))
    return std::unexpected(view::kTooDeepMessage);
  std::vector<LaidRect> out;
  out.reserve(slots.size());
  for (store::SlotId s : slots) {
    const double* l = st.slot(s).layout;
    out.push_back({l[4], l[5], l[6], l[7]});
  }
  return as_page_rectangles(doc.root, out);
}

}  // namespace vorn_layout::tools
