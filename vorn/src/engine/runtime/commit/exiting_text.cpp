#include "vorn/src/engine/runtime/commit/exiting_text.h"

#include <algorithm>
#include <optional>
#include <string>

#include "base/src/cold.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/spec_layout.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/commit/text_layout/elision.h"
#include "vorn/src/engine/runtime/commit/text_layout/text_layout.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::runtime::exiting_text {
namespace {

using el::text_spec::TextSpec;

// The node's content width in device pixels: its box less the side insets, never negative.
float content_width_px(const types::Node& node, float scale) {
  const auto& r = node.layout_result;
  return std::max(r[6] - r[8] - r[10], 0.0f) * scale;
}

// Lays the text out anew; only wrapping text is given the width.
void relayout(types::Node& node, text::TextSystem& text, float scale) {
  const TextSpec& spec = *node.text;
  const float width = content_width_px(node, scale);
  text::SharedLayout layout = el::text_spec::layout_for_spec(
      text, spec, spec.wrap ? std::optional<float>(width) : std::nullopt, text_layout::engine_alignment(spec), scale);
  node.elided_range.reset();
  // A one-line secret cut to its box: the width counts whether or not the text wraps.
  if (spec.elide && layout->full_width() > width + 0.5f) {
    text_layout::Shortened cut = text_layout::truncated(text, spec, scale, width);
    layout = std::move(cut.layout);
    node.elided_range = std::pair<uint64_t, uint64_t>{cut.elision.cut, cut.elision.resume};
  }
  node.text_layout = std::move(layout);
}

}  // namespace

void prepare(types::Node& node, text::TextSystem* text, float scale) {
  if (node.input) {
    edit::TextEdit& edit = node.input->edit;
    const bool revealed_secret = edit.secure() && edit.revealed;
    const bool had_preedit = edit.preedit.has_value();
    node.input->edit_accessor = {};
    node.input->submit = {};
    node.input->input_key = {};
    edit.focused = false;
    edit.clear_preedit();
    edit.conceal();
    // A dropped composition must leave the drawn text too, not only the edit: the layout made
    // with it would keep showing the unfinished characters for the whole exit.
    if ((revealed_secret || had_preedit) && node.text) {
      TextSpec& spec = cold::detail::make_unique(node.text);
      spec.replace_content(std::string(edit.display().text.view()));
      if (edit.fixed_mask()) spec.wrap = false;
      if (text) {
        node.text_layout = el::text_spec::layout_for_spec(
            *text, spec, spec.wrap ? std::optional<float>(content_width_px(node, scale)) : std::nullopt,
            text_layout::engine_alignment(spec), scale);
      }
      node.elided_range.reset();
      return;
    }
  } else if (node.text && node.text->secure && node.text->revealed) {
    cold::detail::make_unique(node.text).conceal();
    if (text) relayout(node, *text, scale);
    return;
  }
  if (node.text && !node.text_layout && text) text_layout::lay_out_text_in_place(*text, node, scale);
}

}  // namespace vorn::runtime::exiting_text
