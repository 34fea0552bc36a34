#pragma once
// A window runtime over the real fonts whose view a test sets, and helpers to find nodes in what
// a measure pass produced.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "vorn/src/view/el/el.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/commit/measure.h"
#include "vorn/src/engine/runtime/cx.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/testing/geist.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::runtime::testing {

// Geist for both faces, no installed fonts: the same metrics on every machine.
inline std::unique_ptr<text::TextSystem> geist_text() { return text::geist::make_text_system(); }

struct Window {
  using ViewFn = std::function<el::El(cx::Cx&)>;
  std::shared_ptr<ViewFn> view = std::make_shared<ViewFn>([](cx::Cx&) { return el::group(); });
  std::unique_ptr<ModelRuntime<int>> rt;

  explicit Window(float width = 400, float height = 300, float scale = 1) {
    rt = ModelRuntime<int>::with_text(
        0, [v = view](const int&, cx::Cx& cx) { return (*v)(cx); }, false, geist_text(), width, height, scale);
  }
  // Measures `view` and makes the result the applied list, as a commit would.
  commit::Measured measure(ViewFn fn) {
    *view = std::move(fn);
    return rt->measure_pass(rt->transaction(), true);
  }
  void apply(commit::Measured m) {
    rt->tree.nodes = std::move(m.nodes);
    rt->tree.layout = std::move(m.layout);
  }
};

inline const types::Node& by_key(const std::vector<types::Node>& nodes, std::string_view key) {
  for (const auto& n : nodes)
    if (n.key && *n.key == key) return n;
  throw std::runtime_error("no node keyed " + std::string(key));
}

// Where the applied list holds the node of `path`; SIZE_MAX when it holds none.
inline size_t listed_index(const Runtime& rt, std::string_view path) {
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i)
    if (rt.tree.nodes[i].path == path) return i;
  return SIZE_MAX;
}

inline std::array<float, 4> box_of(const types::Node& n) {
  return {n.layout_result[0], n.layout_result[1], n.layout_result[2], n.layout_result[3]};
}

inline text::FontSpec font(float size = 16, float line_height = 20) {
  text::FontSpec f;
  f.size = size;
  f.line_height = line_height;
  return f;
}

}  // namespace vorn::runtime::testing
