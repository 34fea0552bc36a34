// The focused input's text laid out as the edit shows it now, for caret moves that depend on
// lines: the node's own layout is from the last commit and may lag the edit by a key.
#include <algorithm>
#include <optional>
#include <string>

#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/spec_layout.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/commit/text_layout/elision.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::runtime {

std::shared_ptr<sys::paragraph::Layout> Runtime::focused_layout() {
  if (!focus.path || !text) return nullptr;
  const std::optional<size_t> i = node(*focus.path);
  if (!i) return nullptr;
  const types::Node& n = tree.nodes[*i];
  if (!n.text || !n.input) return nullptr;
  const float s = window.pixel_scale > 0 ? window.pixel_scale : 1.0f;
  const auto& r = n.layout_result;
  const float width = std::max(r[6] - r[8] - r[10], 0.0f) * s;
  // A private copy: the node keeps the text it was committed with.
  el::text_spec::TextSpec spec = *n.text;
  spec.replace_content(std::string(n.input->edit.display().text.view()));
  return el::text_spec::layout_for_spec(*text, spec, spec.wrap ? std::optional<float>(width) : std::nullopt,
                                        text_layout::engine_alignment(spec), s);
}

}  // namespace vorn::runtime
